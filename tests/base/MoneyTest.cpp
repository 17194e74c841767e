#include "base/Money.h"

#include <QString>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

// Half a cent rounds up on the exact figure, whatever binary value the price or the length would give.
TEST(Money, AmountsRoundHalfUpOnTheExactFigure) {
  struct Case {
    int64_t seconds;
    double price;
    int64_t cents;
  } const cases[] = {
      {1800, 3.33, 167},                  // 1.665
      {540, 0.50, 8},                     // 9 minutes: 0.075
      {5400, 0.01, 2},                    // 90 minutes: 0.015
      {1800, 0.01, 1},                    // 0.005
      {1799, 0.01, 0},                    // 0.0049972...
      {1800, -3.33, -167},                // a credit mirrors its charge
      {3600, 0.005, 1},                   // a half-cent price
      {3600, 0, 0},
      {0, 50, 0},
      {3600000000LL, 50, 5000000000LL},   // a line of a million hours
      {3600000001LL, 0.01, 1000000},      // one second more: 0.0000028 of a cent
      {1, 3600.005, 100},                 // 1.0000013...
  };
  for (const Case& c : cases)
    EXPECT_EQ(HourlyCents(c.seconds, c.price), c.cents) << c.seconds << " s at " << c.price;

  EXPECT_EQ(QuantityCents(2.5, 3.33), 833);   // 8.325
  EXPECT_EQ(QuantityCents(0.1, 0.05), 1);     // 0.005
  EXPECT_EQ(QuantityCents(-3, 0.335), -101);  // -1.005
  EXPECT_EQ(AmountCents(1.005), 101);         // binary 1.00499999999999989...
  EXPECT_EQ(AmountCents(0.005), 1);
  EXPECT_EQ(AmountCents(-2.675), -268);
  EXPECT_EQ(AmountCents(1000.0), 100000);
  EXPECT_EQ(RateCents(949, 0.21), 199);       // 199.29
  EXPECT_EQ(RateCents(1000, 0.155), 155);
  EXPECT_EQ(RateCents(10, 0.075), 1);         // 0.75 of a cent
}

// What a save and a load do to a length or a price cannot move an amount: a time written to fifteen digits, a
// number of hours read back from its shortest text.
TEST(Money, AmountsDoNotFollowTheLastBinaryDigits) {
  const double start = 45930.479166666664;
  const double end = start + 1800.0 / 86400;
  const double startRead = 45930.4791666667;
  const double endRead = 45930.5000000000;
  const auto seconds = [](double a, double b) { return std::llround((b - a) * 86400); };
  EXPECT_EQ(HourlyCents(seconds(start, end), 3.33), HourlyCents(seconds(startRead, endRead), 3.33));
  for (const int64_t s : {1LL, 540LL, 1800LL, 5400LL, 86399LL, 3600000001LL}) {
    const double hours = static_cast<double>(s) / 3600;
    EXPECT_EQ(HoursToSeconds(hours), s);
    EXPECT_EQ(HoursToSeconds(QString::number(hours, 'g', 15).toDouble()), s);
  }
  EXPECT_EQ(Millionths(3.33), 3330000);
  EXPECT_EQ(Millionths(0.1 + 0.2), 300000);
  EXPECT_EQ(Millionths(std::nan("")), 0);
}

// The lines add up to the net; the VAT is one rounding per rate, on the net of that rate.
TEST(Money, TotalsAddUpPerRate) {
  struct Line {
    double amount;
    double rate;
  };
  struct Case {
    std::vector<Line> lines;
    double net, vat, gross;
  } const cases[] = {
      {{}, 0, 0, 0},
      {{{100, 0.21}}, 100, 21, 121},
      // Three lines of 0.05 VAT each: 0.15 on their net of 0.70, not 3 x 0.0735 rounded.
      {{{0.35, 0.21}, {0.35, 0.21}}, 0.70, 0.15, 0.85},
      {{{10.01, 0.21}, {10.01, 0.21}, {10.01, 0.21}}, 30.03, 6.31, 36.34},
      {{{100, 0.075}, {33.33, 0.155}, {50, 0}}, 183.33, 12.67, 196.00},
      // An overspend: the work less the budget billed, at one rate.
      {{{4537.71, 0.21}, {-1000, 0.21}}, 3537.71, 742.92, 4280.63},
      {{{-10.05, 0.25}}, -10.05, -2.51, -12.56},
  };
  for (const Case& c : cases) {
    TVATTotals totals;
    for (const Line& line : c.lines)
      totals.Add(line.amount, line.rate);
    EXPECT_DOUBLE_EQ(totals.Net(), c.net);
    EXPECT_DOUBLE_EQ(totals.VAT(), c.vat);
    EXPECT_DOUBLE_EQ(totals.Gross(), c.gross);
  }
}
