/*
 * Checks two encoders against fixed cases. The plain pair writes no padding, and its decoder stops
 * at the first character outside the alphabet. The MIME pair pads, ends every 76-character line
 * with CR LF, and decodes while skipping anything foreign.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

TEST(Base64, EncodesWithoutPaddingAndDecodesBack) {
  struct Case {
    QByteArray bytes;
    const char* text;
  } cases[] = {{"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {QByteArray("\0\xff", 2), "AP8"}};
  for (const Case& c : cases) {
    EXPECT_EQ(Base64Encode(c.bytes), c.text);
    EXPECT_EQ(Base64Decode(QString(c.text)), c.bytes);
  }
}

TEST(Base64, DecodingStopsAtTheFirstForeignCharacter) {
  EXPECT_EQ(Base64Decode(u"Zm9v=Zm9v"), QByteArray("foo"));
  EXPECT_EQ(Base64Decode(u"Zm9vYg==" ), QByteArray("foob"));
  // The space ends decoding after "Zm", whose 12 bits hold one whole byte, "f"; the leftover bits
  // are dropped.
  EXPECT_EQ(Base64Decode(u"Zm é"), QByteArray("f"));
}

TEST(MimeBase64, PadsAndBreaksAfterEvery76Characters) {
  // 57 bytes fill exactly 76 characters. So 56 and 57 both give one full line with a break after
  // it, 54 stays at 72, and 58 spills 4 characters onto a second line.
  struct Case {
    int size;
    const char* layout;  // line lengths of the text, "+" marking a CR LF after the line
  } cases[] = {{0, ""}, {1, "4"}, {54, "72"}, {56, "76+"}, {57, "76+"}, {58, "76+4"}, {114, "76+76+"}, {115, "76+76+4"}};
  for (const Case& c : cases) {
    QByteArray bytes(c.size, Qt::Uninitialized);
    for (int i = 0; i < c.size; ++i)
      bytes[i] = static_cast<char>(i * 37 + 11);
    const QString text = MimeBase64Encode(bytes);
    QString layout;
    for (QStringView rest(text); !rest.isEmpty();) {
      const qsizetype end = rest.indexOf(u"\r\n");
      layout += QString::number(end < 0 ? rest.size() : end);
      if (end < 0)
        break;
      layout += u'+';
      rest = rest.mid(end + 2);
    }
    EXPECT_EQ(layout, QString::fromLatin1(c.layout)) << c.size;
    QString flat = text;
    flat.remove(QStringLiteral("\r\n"));
    EXPECT_EQ(flat, QString::fromLatin1(bytes.toBase64())) << c.size;
    EXPECT_EQ(MimeBase64Decode(text), bytes) << c.size;
  }
}

TEST(MimeBase64, DecodingSkipsForeignCharacters) {
  EXPECT_EQ(MimeBase64Decode(u"Zm9v\r\nYg=="), QByteArray("foob"));
  EXPECT_EQ(MimeBase64Decode(u" Zm é9v\tY g=="), QByteArray("foob"));
  EXPECT_EQ(MimeBase64Decode(u"=\r\n"), QByteArray());
}
