/*
 * Tests the SysUtils and MathUtils helpers: integer and float parsing with their failures,
 * rounding and MulDiv, trimming, case and replacing, line-break forms, and file-name parts.
 */
#include "base/Exception.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

#include <gtest/gtest.h>

// "$" and "0x" mark hex. A hex text fills 32 bits, so "$FFFFFFFF" reads as -1, while a decimal
// past INT32_MAX fails. Leading blanks are skipped, but a trailing blank fails.
TEST(SysUtils, IntegerTexts) {
  struct Case {
    const char* text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},           {"-12", true, -12},        {"+7", true, 7},
      {"  3", true, 3},           {"$FF", true, 255},        {"0x1f", true, 31},
      {"$FFFFFFFF", true, -1},    {"2147483647", true, 2147483647}, {"-2147483648", true, INT32_MIN},
      {"2147483648", false, 0},   {"4294967296", false, 0},  {"$100000000", false, 0},
      {"12a", false, 0},          {"", false, 0},            {"-", false, 0},
      {"3 ", false, 0},
  };
  for (const Case& c : cases) {
    int32_t v = 0;
    EXPECT_EQ(TryStrToInt(QString(c.text), v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  int64_t v64;
  // The 64-bit reader wraps hex the same way: sixteen F digits give -1.
  ASSERT_TRUE(TryStrToInt64(u"$FFFFFFFFFFFFFFFF", v64));
  EXPECT_EQ(v64, -1);
  ASSERT_TRUE(TryStrToInt64(u"4294967296", v64));
  EXPECT_EQ(v64, 4294967296LL);
  try {
    StrToInt(u"x1y");
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'x1y' is not a valid integer value");
  }
}

TEST(SysUtils, FloatTexts) {
  double v = 0;
  // Surrounding blanks and an exponent are accepted. The decimal separator is the one passed in,
  // so "1,5" reads only with a comma.
  EXPECT_TRUE(TryStrToFloat(u" 1.5e3 ", v, u'.'));
  EXPECT_EQ(v, 1500);
  EXPECT_FALSE(TryStrToFloat(u"1,5", v, u'.'));
  EXPECT_TRUE(TryStrToFloat(u"1,5", v, u','));
  EXPECT_EQ(v, 1.5);
  EXPECT_FALSE(TryStrToFloat(u"inf", v, u'.'));
  EXPECT_FALSE(TryStrToFloat(u"nan", v, u'.'));
  EXPECT_FALSE(TryStrToFloat(u"0x10", v, u'.'));
  // Reads the longest leading number and gives 0 when there is none. "3e" stops before the lone e,
  // and "1,5" stops at the comma.
  EXPECT_EQ(StrToFloatPrefix(u"12abc"), 12);
  EXPECT_EQ(StrToFloatPrefix(u"abc"), 0);
  EXPECT_EQ(StrToFloatPrefix(u"1,5"), 1);
  EXPECT_EQ(StrToFloatPrefix(u"  -2.5E2x"), -250);
  EXPECT_EQ(StrToFloatPrefix(u"3e"), 3);
}

TEST(SysUtils, Rounding) {
  struct Case {
    double value;
    int64_t round, trunc;
  } cases[] = {{2.5, 2, 2}, {3.5, 4, 3}, {-2.5, -2, -2}, {-3.7, -4, -3}, {0.49999, 0, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Round(c.value), c.round) << c.value;
    EXPECT_EQ(Trunc(c.value), c.trunc) << c.value;
  }
  // Unlike Round, MulDiv sends halves away from zero.
  EXPECT_EQ(MulDiv(3, 1, 2), 2);    // 1.5 away from zero
  EXPECT_EQ(MulDiv(-3, 1, 2), -2);
  EXPECT_EQ(MulDiv(5, 144, 96), 8);  // 7.5
  // The product 10^10 does not fit in 32 bits, yet the quotient comes out right.
  EXPECT_EQ(MulDiv(100000, 100000, 100000), 100000);
  // A zero divisor gives -1.
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
}

TEST(SysUtils, TrimCaseAndReplace) {
  EXPECT_EQ(Trim(QString("\t a b \r\n")), "a b");
  EXPECT_EQ(TrimLeft(QString(" x ")), "x ");
  EXPECT_EQ(TrimRight(QString(" x ")), " x");
  // Case folding matches É with é but does not turn ß into SS.
  EXPECT_TRUE(SameText(u"Straße", u"STRASSE") == false);
  EXPECT_TRUE(SameText(u"Élan", u"élan"));
  // LowerCase lowers only ASCII letters: Ä stays as it is.
  EXPECT_EQ(LowerCase("ÄBC"), "Äbc");
  // Without rfReplaceAll only the first match is replaced, and without rfIgnoreCase only the exact
  // case matches.
  EXPECT_EQ(StringReplace("a-A-a", "a", "x", int(TReplaceFlag::rfReplaceAll) | int(TReplaceFlag::rfIgnoreCase)),
            "x-x-x");
  EXPECT_EQ(StringReplace("a-A-a", "A", "x", 0), "a-x-a");
}

TEST(SysUtils, LineBreakForms) {
  struct Case {
    // Each of LF, CR LF and a lone CR counts as one break, so "\n\r\n\r" holds three.
    QString text, lf, crlf;
  } cases[] = {
      {"a\nb\n\nc", "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {"a\r\nb\r\n\r\nc", "a\nb\n\nc", "a\r\nb\r\n\r\nc"},
      {"a\rb\r\rc\r", "a\nb\n\nc\n", "a\r\nb\r\n\r\nc\r\n"},
      {"\n\r\n\r", "\n\n\n", "\r\n\r\n\r\n"},
      {"no break", "no break", "no break"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LFLineBreaks(c.text), c.lf) << c.text.toStdString();
    EXPECT_EQ(CRLFLineBreaks(c.text), c.crlf) << c.text.toStdString();
  }
}

TEST(SysUtils, FileNames) {
  // The dot in the directory "b.c" is not read as an extension. A name with none gets the new
  // extension appended.
  EXPECT_EQ(ExtractFileName("/a/b.c/d.xml"), "d.xml");
  EXPECT_EQ(ExtractFilePath("/a/b.c/d.xml"), "/a/b.c/");
  EXPECT_EQ(ExtractFileExt("/a/b.c/d"), "");
  EXPECT_EQ(ChangeFileExt("/a/b.c/QuillonData.xml", ".bin"), "/a/b.c/QuillonData.bin");
  EXPECT_EQ(ChangeFileExt("/a/b.c/data", ".recovery"), "/a/b.c/data.recovery");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/x"), "/x/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/x/"), "/x");
}
