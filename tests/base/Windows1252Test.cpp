/*
 * Checks the single-byte code page conversion both ways: each of the 256 byte values survives a
 * decode and re-encode, typographic characters map to their bytes, and each character outside the
 * code page, a surrogate pair included, encodes as one question mark.
 */
#include "base/Windows1252.h"

#include <gtest/gtest.h>

TEST(Windows1252, EveryByteDecodesAndEncodesBack) {
  QByteArray all;
  for (int b = 0; b < 256; ++b)
    all += static_cast<char>(b);
  const QString text = DecodeWindows1252(all);
  // One character per byte, so no byte is dropped or merged while decoding.
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(EncodeWindows1252(text), all);
}

TEST(Windows1252, TypographicCharactersAndWhatTheCodePageLacks) {
  struct Case {
    const char16_t* text;
    QByteArray bytes;
  };
  const Case cases[] = {
      {u"\u20AC 10", "\x80 10"},                    // euro
      {u"\u201Cquoted\u201D \u2013 \u2026", "\x93quoted\x94 \x96 \x85"},
      {u"caf\u00E9 \u00FF", "caf\xE9 \xFF"},         // Latin-1 stays itself
      {u"\u0416\u03A9", "??"},                       // Cyrillic, Greek
      {u"a\U0001F600b", "a?b"},                      // one "?" for a surrogate pair
  };
  for (const Case& c : cases) {
    const QString text = QString::fromUtf16(c.text);
    EXPECT_EQ(EncodeWindows1252(text), c.bytes) << text.toStdString();
  }
  // Byte 0x81 is undefined in the code page and decodes to the control character of the same
  // number, while 0x80 and 0x9F decode to typographic letters, so decoding is not plain Latin-1.
  EXPECT_EQ(DecodeWindows1252("\x80\x81\x9F"), QString::fromUtf16(u"\u20AC\u0081\u0178"));
}
