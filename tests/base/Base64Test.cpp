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
  EXPECT_EQ(Base64Decode(u"Zm é"), QByteArray("f"));
}
