#pragma once

// Money amounts. Every amount is worked out once, on its exact figure, and rounded to whole cents, halves away from
// zero: half up on the amount's size (1.665 gives 1.67, 0.075 gives 0.08, -1.665 gives -1.67, so that a credit is
// the mirror of its charge). A price, a quantity and a VAT rate count as the decimal they were typed as, to six
// decimals (3.33 is 3.33, not the binary number nearest to it); a length of time counts in whole seconds, an hour
// being 3600 of them. Worked out in whole numbers, an amount does not depend on the last binary digits of its
// inputs, so it is the same before and after a save and a load.

#include <cstdint>
#include <map>

// A number to six decimals, in millionths (0 for a number that is none; held within about nine trillion).
int64_t Millionths(double Value);
// Whole seconds of a number of hours that was made of whole seconds (seconds / 3600).
int64_t HoursToSeconds(double Hours);

// Cents of Price per hour over Seconds.
int64_t HourlyCents(int64_t Seconds, double Price);
// Cents of Quantity times Price.
int64_t QuantityCents(double Quantity, double Price);
// Cents of an amount as it stands (a fixed price, a lump sum, an amount already in cents).
int64_t AmountCents(double Amount);
// Cents of a rate (a fraction: 0.21 for 21 %) of Cents.
int64_t RateCents(int64_t Cents, double Rate);
// Cents as money: the double nearest to the amount.
inline double CentsToMoney(int64_t Cents) {
  return static_cast<double>(Cents) / 100;
}

// The totals of lines of money, each line an amount (whole cents) and a VAT rate: the net is the sum of the lines'
// amounts; the VAT is worked out per rate, on the net of that rate's lines, and rounded to cents; the gross is the
// net and the VAT together. So what is printed adds up: the lines to the net, the net and the VAT to the gross.
class TVATTotals {
public:
  void Add(double Amount, double Rate);
  double Net() const { return CentsToMoney(NetCents()); }
  double VAT() const { return CentsToMoney(VATCents()); }
  double Gross() const { return CentsToMoney(NetCents() + VATCents()); }

private:
  int64_t NetCents() const;
  int64_t VATCents() const;

  std::map<int64_t, int64_t> fNetByRate;  // rate in millionths: cents
};
