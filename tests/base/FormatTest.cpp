/*
 * Tests the text formatting and parsing routines, mostly under the invariant settings: "." for
 * decimals, "," for thousands and dd-mm-yyyy dates. Format fills printf-style specifiers from an
 * argument list and raises EConvertError on a mismatch. The float routines round the 15-digit
 * reading of a value half away from zero, and FormatDateTime and FormatFloat expand pattern
 * letters. The TryStrTo readers report success through their result and take missing date parts
 * from the replaceable clock.
 */
#include "base/Exception.h"
#include "base/Format.h"

#include <gtest/gtest.h>

TEST(Format, IntegerAndTextSpecifiers) {
  const TFormatSettings s = TFormatSettings::Invariant();
  // Precision on %d is a minimum digit count written after the sign, so -5 gives "-05" and 123 is
  // kept whole. %x and %u read an int -1 as unsigned, while a long long -1 gives sixteen hex
  // digits.
  struct Case {
    QString expected, actual;
  } cases[] = {
      {"Project[3]", Format("%s[%d]", {"Project", 3}, s)},
      {"05", Format("%.2d", {5}, s)},
      {"-05", Format("%.2d", {-5}, s)},
      {"123", Format("%.2d", {123}, s)},
      {"0012", Format("%0.4d", {12}, s)},
      {"$000000FF", Format("$%.8x", {255}, s)},
      {"$FFFFFFFF", Format("$%.8x", {-1}, s)},
      {"$FFFFFFFFFFFFFFFF", Format("$%.8x", {-1LL}, s)},
      {"$123456789ABC", Format("$%.8x", {0x123456789ABCLL}, s)},
      {"4294967295", Format("%u", {-1}, s)},
      {"   ab|", Format("%5s|", {"ab"}, s)},
      {"ab   |", Format("%-5s|", {"ab"}, s)},
      {"abc", Format("%.3s", {"abcdef"}, s)},
      {"100%", Format("%d%%", {100}, s)},
      {"b a", Format("%1:s %0:s", {"a", "b"}, s)},
      {"   7", Format("%*d", {4, 7}, s)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.actual, c.expected);
}

// Money: the cents a person computes, whatever the binary value below them.
TEST(Format, DecimalTextRoundsTheFifteenDigitValueHalvesAwayFromZero) {
  // The double nearest 1.005 lies just below it, but read at 15 significant digits it is
  // 1.00500000000000 and rounds up to 1.01. 9.995 carries into a new digit, and -0.004 drops its
  // minus sign.
  struct Case {
    double value;
    int decimals;
    const char* text;
  } const cases[] = {
      {2.675, 2, "2.68"},        {0.125, 2, "0.13"},       {-2.675, 2, "-2.68"},   {1.005, 2, "1.01"},
      {0.1 + 0.2, 2, "0.30"},    {19.99 * 3, 2, "59.97"},  {9.995, 2, "10.00"},    {0.9995, 3, "1.000"},
      {0.004, 2, "0.00"},        {-0.004, 2, "0.00"},      {0.005, 2, "0.01"},     {1e20, 2, "100000000000000000000.00"},
      {123456.785, 2, "123456.79"}, {2.5, 0, "3"},         {-2.5, 0, "-3"},        {0.0, 2, "0.00"},
      {1234.5, 0, "1235"},       {0.00012345, 6, "0.000123"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecimalText(c.value, c.decimals), c.text) << c.value;
  const TFormatSettings s = TFormatSettings::Invariant();
  EXPECT_EQ(FormatFloat("0.00", 0.125, s), "0.13");
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.565, s), "1,234.57");
  EXPECT_EQ(FloatToStrF(2.675, TFloatFormat::ffFixed, 15, 2, s), "2.68");
}

TEST(Format, FloatSpecifiersUseTheDecimalSeparator) {
  TFormatSettings s = TFormatSettings::Invariant();
  EXPECT_EQ(Format("%.3f", {1.0 / 3}, s), "0.333");
  EXPECT_EQ(Format("%.2f", {2.675}, s), "2.68");  // read at 15 digits, then halves away from zero
  EXPECT_EQ(Format("%f", {-0.001}, s), "0.00");
  EXPECT_EQ(Format("%.0f", {2.5}, s), "3");
  // %n groups thousands, and both %f and %n default to two decimals; %e writes 15 significant
  // digits and a signed three-digit exponent.
  EXPECT_EQ(Format("%n", {1234567.891}, s), "1,234,567.89");
  EXPECT_EQ(Format("%e", {12345.678}, s), "1.23456780000000E+004");
  EXPECT_EQ(Format("%g", {0.1}, s), "0.1");
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  EXPECT_EQ(Format("%.1f", {1.25}, s), "1,3");
  EXPECT_EQ(Format("%n", {-1234.5}, s), "-1.234,50");
}

TEST(Format, MismatchedArgumentsRaise) {
  // The text argument fails %d, the second %s has no argument left, and %k is no specifier; each
  // message quotes the whole format.
  for (const QString bad : {"%d", "%s %s", "%k"}) {
    try {
      Format(bad, {"text"});
      FAIL() << bad.toStdString();
    } catch (const EConvertError& e) {
      EXPECT_EQ(e.Message(), QString("Format '%1' invalid or incompatible with argument").arg(bad));
    }
  }
}

TEST(Format, FloatToStrGeneralForm) {
  // General form keeps fixed notation from 0.0001 up to 15 integer digits, and otherwise switches
  // to exponent form with no plus sign or leading zeros, as 1E15 and 1E-5 show.
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},       {0, "0"},           {-2.5, "-2.5"},       {1e15, "1E15"},
      {123456789012345.0, "123456789012345"}, {0.0001, "0.0001"},   {0.00001, "1E-5"},
      {1.5e-7, "1.5E-7"}, {1.0 / 3, "0.333333333333333"},           {45657.5, "45657.5"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrDot(c.value), c.text) << c.value;
  TFormatSettings comma = TFormatSettings::Invariant();
  comma.DecimalSeparator = u',';
  EXPECT_EQ(FloatToStr(0.5, comma), "0,5");
}

// The "/" in a pattern prints the settings' date separator, giving "5-3-24". am/pm switches to a
// 12-hour clock, keeps the pattern's letter case, and shows hour 0 as 12.
TEST(FormatDateTime, PatternsOfTheProgram) {
  const TFormatSettings s = TFormatSettings::Invariant();
  const TDateTime v = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);
  struct Case {
    const char* format;
    const char* text;
  } cases[] = {
      {"yyyymmdd-hh", "20240305-14"},
      {"dd-mm-yyyy hh:nn:ss", "05-03-2024 14:07:09"},
      {"hh:mm", "14:07"},  // "mm" right after "h" is minutes
      {"h:mm d/m/yy", "14:07 5-3-24"},
      {"yyyy-mm-dd", "2024-03-05"},
      {"d-mmm-yyyy", "5-Mar-2024"},
      {"dddd d mmmm", "Tuesday 5 March"},
      {"ddd", "Tue"},
      {"h:nn am/pm", "2:07 pm"},
      {"hh:nn AM/PM", "02:07 PM"},
      {"h a/p", "2 p"},
      {"hh:nn:ss.zzz", "14:07:09.045"},
      {"\"Week\" yyyy", "Week 2024"},
      {"'mm' mm", "mm 03"},
      {"c", "05-03-2024 14:07:09"},
      {"ddddd", "05-03-2024"},
      {"t", "14:07"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatDateTime(c.format, v, s), c.text) << c.format;
  // "c" drops the time part when the value falls exactly on midnight.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 3, 5), s), "05-03-2024");
  EXPECT_EQ(FormatDateTime("h:nn am/pm", EncodeTime(0, 5, 0, 0), s), "12:05 am");
}

TEST(Format, FloatToStrFGeneralPrecisionAndExponentDigits) {
  const TFormatSettings s = TFormatSettings::Invariant();
  // Precision is the count of significant digits, and the output switches to exponent form once
  // the integer part needs more, as with 12345678.9 at 7. Digits sets the minimum exponent width,
  // so 1.5e-7 with 4 shows "E-0007".
  struct Case {
    double value;
    int precision, digits;
    const char* text;
  } cases[] = {
      {1234567.89, 7, 0, "1234568"},        {1234567.89, 15, 0, "1234567.89"},  {0.123456789, 7, 0, "0.1234568"},
      {12345678.9, 7, 0, "1.234568E7"},     {1.5e-7, 16, 4, "1.5E-0007"},        {1e20, 16, 4, "1E0020"},
      {0.1 + 0.2, 15, 0, "0.3"},            {0.1 + 0.2, 17, 0, "0.30000000000000004"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatToStrF(c.value, TFloatFormat::ffGeneral, c.precision, c.digits, s), c.text) << c.value;
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffNumber, 15, 2, s), "1,234.50");
  // For ffExponent, precision counts the mantissa digits and digits the exponent digits, which
  // here carry a plus sign.
  EXPECT_EQ(FloatToStrF(1234.5, TFloatFormat::ffExponent, 3, 2, s), "1.23E+03");
}

TEST(Format, FormatFloatMasks) {
  TFormatSettings s = TFormatSettings::Invariant();
  // "0" forces a digit and "#" writes one only when needed, so 0.5 under "#.##" loses its leading
  // zero and 3 loses its point. "%" is copied without scaling by 100.
  struct Case {
    const char* mask;
    double value;
    const char* text;
  } cases[] = {
      {"0.00", 1.5, "1.50"},
      {"0.00", -1.5, "-1.50"},
      {"0.00", 0, "0.00"},
      {"0.00", -0.001, "0.00"},
      {"0.0", 0.0625 * 24, "1.5"},
      {"0.0h", 0.0625, "0.1h"},
      {"0.0 kb", 12.34, "12.3 kb"},
      {"#.##", 0.5, ".5"},
      {"#.##", 3, "3"},
      {"0.##", 3.1, "3.1"},
      {"000", 7, "007"},
      {"0", 1234, "1234"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", -1234, "-1,234"},
      {"0.0%", 150, "150.0%"},
      {"\"EUR\" 0.00", 3, "EUR 3.00"},
      {"0.00E+00", 12345, "1.23E+04"},
      {"0.0E-0", 0.00015, "1.5E-4"},
      {"0.00;(0.00)", -2, "(2.00)"},
      {"0.00;;zero", 0.001, "zero"},
      {"", 2.5, "2.5"},
  };
  // A second ";" section formats negatives without their sign, and a third formats values that
  // round to zero under the first, as 0.001 does at two decimals.
  for (const Case& c : cases)
    EXPECT_EQ(FormatFloat(c.mask, c.value, s), c.text) << c.mask << " " << c.value;
  s.DecimalSeparator = u',';
  s.ThousandSeparator = u'.';
  EXPECT_EQ(FormatFloat("#,##0.00", 1234.5, s), "1.234,50");
}

TEST(Format, DateAndTimeTextReaders) {
  // The fixed clock supplies the year 2024 for "25-12", and the cases place two-digit years near
  // it: 24 reads as 2024 but 80 as 1980.
  SetNowFunction([] { return EncodeDateTime(2024, 6, 15, 12, 0, 0, 0); });
  TFormatSettings s = TFormatSettings::Invariant();  // dd-mm-yyyy, "-" and ":"
  struct Case {
    const char* text;
    bool ok;
    TDateTime value;
  } dates[] = {
      {"25-12-2024", true, EncodeDate(2024, 12, 25)}, {" 1-2-2020 ", true, EncodeDate(2020, 2, 1)},
      {"25-12", true, EncodeDate(2024, 12, 25)},      {"25-12-24", true, EncodeDate(2024, 12, 25)},
      {"1-1-80", true, EncodeDate(1980, 1, 1)},       {"31-2-2024", false, 0},
      {"25/12/2024", false, 0},                       {"25-12-2024 10:00", false, 0},
      {"", false, 0},
  };
  for (const Case& c : dates) {
    TDateTime v = -1;
    EXPECT_EQ(TryStrToDate(c.text, v, s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
  // A lone hour is rejected unless am or pm follows it, and hours past 23 fail.
  const Case times[] = {
      {"10:30", true, EncodeTime(10, 30, 0, 0)},    {"10:30:15", true, EncodeTime(10, 30, 15, 0)},
      {"2:05 PM", true, EncodeTime(14, 5, 0, 0)},   {"12:00 am", true, 0},
      {"10 pm", true, EncodeTime(22, 0, 0, 0)},     {"10", false, 0},
      {"25:00", false, 0},                          {"36:00", false, 0},
  };
  for (const Case& c : times) {
    TDateTime v = -1;
    EXPECT_EQ(TryStrToTime(c.text, v, s), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    }
  }
  TDateTime v = 0;
  ASSERT_TRUE(TryStrToDateTime("25-12-2024 10:30", v, s));
  EXPECT_NEAR(v, EncodeDateTime(2024, 12, 25, 10, 30, 0, 0), 1e-9);
  // A time with no date gives a value on day zero.
  ASSERT_TRUE(TryStrToDateTime("10:30", v, s));
  EXPECT_NEAR(v, EncodeTime(10, 30, 0, 0), 1e-9);
  EXPECT_FALSE(TryStrToDateTime("25-12-2024 x", v, s));
  s.ShortDateFormat = "yyyy/mm/dd";
  s.DateSeparator = u'/';
  ASSERT_TRUE(TryStrToDate("2024/12/25", v, s));
  EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 12, 25));
  // Field order follows ShortDateFormat while the separator stays "/", so "12/25/2024" reads month
  // first.
  s.ShortDateFormat = "m/d/yyyy";
  ASSERT_TRUE(TryStrToDate("12/25/2024", v, s));
  EXPECT_DOUBLE_EQ(v, EncodeDate(2024, 12, 25));
  SetNowFunction({});
}
