/*
 * Tests reading numbers a person types. LocaleSettings starts from invariant settings and lays a
 * QLocale's separators over them, leaving dates alone. Each text is then read by ReadTypedNumber
 * in four locales. A read must give the value and an empty reason, and a refusal must give a
 * reason. A final set pins the reason texts and shows a cell's unit standing with the number.
 */
#include "base/TypedNumber.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

namespace {

TFormatSettings LocaleSettings(const char* Name) {
  TFormatSettings settings = TFormatSettings::Invariant();
  TakeLocaleNumbers(settings, QLocale(QString::fromLatin1(Name)));
  return settings;
}

}  // namespace

TEST(TypedNumber, LocalesTakeTheirSeparators) {
  struct Case {
    const char* locale;
    // French Qt data groups thousands with U+202F, a narrow no-break space.
    char16_t decimal, thousands, list;
  } const cases[] = {
      {"C", u'.', u',', u','},
      {"en_US", u'.', u',', u','},
      {"de_DE", u',', u'.', u';'},
      {"fr_FR", u',', u'\u202f', u';'},
  };
  for (const Case& c : cases) {
    const TFormatSettings s = LocaleSettings(c.locale);
    EXPECT_EQ(s.DecimalSeparator, QChar(c.decimal)) << c.locale;
    EXPECT_EQ(s.ThousandSeparator, QChar(c.thousands)) << c.locale;
    EXPECT_EQ(s.ListSeparator, QChar(c.list)) << c.locale;
    EXPECT_EQ(s.ShortDateFormat, TFormatSettings::Invariant().ShortDateFormat) << "dates are left alone";
  }
}

// What a person types in four locales: the locale's own forms read, the point where it cannot separate
// thousands, and every other text refused with its reason (NaN: refused).
TEST(TypedNumber, InputsByLocale) {
  // NaN marks a refusal, since no read value could equal it.
  const double no = std::nan("");
  const char* locales[] = {"C", "en_US", "de_DE", "fr_FR"};
  struct Case {
    const char16_t* text;
    // One expected value per locale, in the order of the locales above.
    double values[4];
  } const cases[] = {
      {u"12,5", {no, no, 12.5, 12.5}},
      {u"12.5", {12.5, 12.5, 12.5, 12.5}},
      {u"1.234,5", {no, no, 1234.5, no}},
      {u"1,234.5", {1234.5, 1234.5, no, no}},
      {u"\u20ac 7,25", {no, no, 7.25, 7.25}},
      {u"", {no, no, no, no}},
      {u"zw\u00f6lf", {no, no, no, no}},
      // Beyond the table: thousands, signs, currency after the number, exponents, blanks.
      {u"1.234", {1.234, 1.234, 1234, 1.234}},
      {u"1,234", {1234, 1234, 1.234, 1.234}},
      {u"12.345.678", {no, no, 12345678, no}},
      {u"1.2345", {1.2345, 1.2345, 1.2345, 1.2345}},
      {u"-\u20ac 7,25", {no, no, -7.25, -7.25}},
      {u"7,25 \u20ac", {no, no, 7.25, 7.25}},
      {u"$ -3.5", {-3.5, -3.5, -3.5, -3.5}},
      {u" +12 ", {12, 12, 12, 12}},
      {u"1e3", {1000, 1000, 1000, 1000}},
      {u"1,5E-1", {no, no, 0.15, 0.15}},
      {u"1 234,5", {no, no, no, 1234.5}},
      {u"1\u202f234,5", {no, no, no, 1234.5}},
      {u",5", {no, no, 0.5, 0.5}},
      {u"12,5,0", {no, no, no, no}},
      {u"-", {no, no, no, no}},
      {u"7 eur", {no, no, no, no}},
  };
  for (const Case& c : cases)
    for (int l = 0; l < 4; ++l) {
      const TFormatSettings settings = LocaleSettings(locales[l]);
      // Starts at -99 so that a refused text which still wrote a value shows it in the failure
      // message.
      double value = -99;
      QString reason;
      // No unit here, so any letters left in the text count against it.
      const bool read = ReadTypedNumber(QString::fromUtf16(c.text), settings, {}, value, reason);
      const std::string what = QString::fromUtf16(c.text).toStdString() + " in " + locales[l];
      if (std::isnan(c.values[l])) {
        EXPECT_FALSE(read) << what << " read as " << value;
        EXPECT_FALSE(reason.isEmpty()) << what;
      } else {
        EXPECT_TRUE(read) << what << ": " << reason.toStdString();
        EXPECT_DOUBLE_EQ(value, c.values[l]) << what;
        EXPECT_TRUE(reason.isEmpty()) << what;
      }
    }
}

TEST(TypedNumber, ReasonsSayWhatIsWrong) {
  struct Case {
    const char* locale;
    const char16_t* text;
    const char16_t* unit;
    const char16_t* reason;
  } const cases[] = {
      {"en_US", u"12,5", u"", u"a thousands separator \",\" must be followed by three digits"},
      {"en_US", u"1.234,5", u"", u"only digits may follow the decimal separator \".\""},
      {"de_DE", u"1,234.5", u"", u"only digits may follow the decimal separator \",\""},
      {"fr_FR", u"1.234,5", u"", u"a \".\" cannot stand beside the decimal separator \",\""},
      {"de_DE", u"12,5,0", u"", u"the decimal separator \",\" stands in it more than once"},
      {"de_DE", u"zw\u00f6lf", u"", u"it holds \"zw\u00f6lf\""},
      {"de_DE", u"12 Euro", u"", u"it holds \"Euro\""},
      {"de_DE", u"", u"", u"it holds no digits"},
      {"de_DE", u"EUR", u"EUR", u"it holds no digits"},
  };
  for (const Case& c : cases) {
    double value = 0;
    QString reason;
    EXPECT_FALSE(ReadTypedNumber(QString::fromUtf16(c.text), LocaleSettings(c.locale), QString::fromUtf16(c.unit),
                                 value, reason));
    EXPECT_EQ(reason, QString::fromUtf16(c.reason)) << c.locale << " " << QString::fromUtf16(c.text).toStdString();
  }
  // The unit a cell shows may stand with the number.
  double value = 0;
  QString reason;
  EXPECT_TRUE(ReadTypedNumber(u"EUR 12,50", LocaleSettings("de_DE"), u"EUR", value, reason));
  EXPECT_DOUBLE_EQ(value, 12.5);
  // The unit may follow the number as well as precede it.
  EXPECT_TRUE(ReadTypedNumber(u"21 %", LocaleSettings("en_US"), u"%", value, reason));
  EXPECT_DOUBLE_EQ(value, 21);
}
