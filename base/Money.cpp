#include "Money.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int64_t OneMillion = 1000000;
// The most millionths a number is held to (a hundred billion): far beyond any price or quantity, and the products
// below stay well within 128 bits.
constexpr double MostMillionths = 1.0e17;
// The most seconds a length is held to: three million years.
constexpr double MostSeconds = 1.0e14;

// Numerator / Denominator (above 0) to the nearest whole number, halves away from zero.
int64_t DivideRounded(__int128 Numerator, __int128 Denominator) {
  const bool negative = Numerator < 0;
  const __int128 size = negative ? -Numerator : Numerator;
  const __int128 quotient = (2 * size + Denominator) / (2 * Denominator);
  return static_cast<int64_t>(negative ? -quotient : quotient);
}

// Cents of a rate given in millionths.
int64_t RateCentsOf(int64_t Cents, int64_t RateMillionths) {
  return DivideRounded(static_cast<__int128>(Cents) * RateMillionths, OneMillion);
}

}  // namespace

int64_t Millionths(double Value) {
  const double scaled = Value * OneMillion;
  if (std::isnan(scaled))
    return 0;
  return std::llround(std::clamp(scaled, -MostMillionths, MostMillionths));
}

int64_t HoursToSeconds(double Hours) {
  const double seconds = Hours * 3600;
  if (std::isnan(seconds))
    return 0;
  return std::llround(std::clamp(seconds, -MostSeconds, MostSeconds));
}

int64_t HourlyCents(int64_t Seconds, double Price) {
  return DivideRounded(static_cast<__int128>(Seconds) * Millionths(Price) * 100,
                       static_cast<__int128>(3600) * OneMillion);
}

int64_t QuantityCents(double Quantity, double Price) {
  return DivideRounded(static_cast<__int128>(Millionths(Quantity)) * Millionths(Price) * 100,
                       static_cast<__int128>(OneMillion) * OneMillion);
}

int64_t AmountCents(double Amount) {
  return DivideRounded(static_cast<__int128>(Millionths(Amount)) * 100, OneMillion);
}

int64_t RateCents(int64_t Cents, double Rate) {
  return RateCentsOf(Cents, Millionths(Rate));
}

// ---------------------------------------------------------------------------------------------------------------

void TVATTotals::Add(double Amount, double Rate) {
  fNetByRate[Millionths(Rate)] += AmountCents(Amount);
}

int64_t TVATTotals::NetCents() const {
  int64_t net = 0;
  for (const auto& [rate, cents] : fNetByRate)
    net += cents;
  return net;
}

int64_t TVATTotals::VATCents() const {
  int64_t vat = 0;
  for (const auto& [rate, cents] : fNetByRate)
    vat += RateCentsOf(cents, rate);
  return vat;
}
