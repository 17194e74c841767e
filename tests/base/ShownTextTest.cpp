/*
 * Tests three ways of cutting text for display. ShownPart keeps one character more than the limit
 * from the side the elide mode keeps. CutInMiddle keeps both ends around a marker. ShownLines
 * keeps the first lines and marks what it drops with an ellipsis. Cases check that a surrogate
 * pair is never split and that huge input comes back at a bounded size.
 */
#include "base/ShownText.h"

#include <gtest/gtest.h>

namespace {

TEST(ShownText, ALongTextIsCutToOneMoreCharacterThanALineShowsFromTheKeptSide) {
  const QString pair = QString::fromUcs4(U"\U0001F600");  // one character of two UTF-16 units
  struct Case {
    QString text;
    qsizetype max;
    Qt::TextElideMode mode;
    QString shown;
  };
  // Keeping four units of "abc", pair, "x" would take half the pair, so only "abc" is kept. A
  // limit of -1 still keeps one character.
  const Case cases[] = {
      {"short", 5, Qt::ElideRight, "short"},
      {"abcdefgh", 3, Qt::ElideRight, "abcd"},
      {"abcdefgh", 3, Qt::ElideNone, "abcd"},
      {"abcdefgh", 3, Qt::ElideLeft, "efgh"},
      {"abcdefgh", 3, Qt::ElideMiddle, "abgh"},
      {"abc" + pair + "x", 3, Qt::ElideRight, "abc"},
      {"x" + pair + "abc", 3, Qt::ElideLeft, "abc"},
      {"abc", -1, Qt::ElideRight, "a"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownPart(c.text, c.max, c.mode), c.shown) << c.text.toStdString() << " " << c.max;
  EXPECT_EQ(ShownPart(QString(12'000'000, u'-'), 300).size(), 301);
}

TEST(ShownText, ACutInTheMiddleKeepsBothEndsAndNoHalfOfAPair) {
  const QString pair = QString::fromUcs4(U"\U0001F600");
  struct Case {
    QString text;
    qsizetype max;
    QString cut;
  };
  // The kept characters are split between the ends, with an odd one going to the front: 5 gives
  // "abc" and "gh". A pair that would be halved at either end is dropped.
  const Case cases[] = {
      {"short", 5, "short"},
      {"abcdefgh", 4, "ab...gh"},
      {"abcdefgh", 5, "abc...gh"},
      {"abcdefgh", 0, "..."},
      {"a" + pair + "cdefg", 4, "a...fg"},
      {"abcd" + pair + "e", 4, "ab...e"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CutInMiddle(c.text, c.max, "..."), c.cut) << c.text.toStdString() << " " << c.max;
  // 300 kept characters plus the three marker characters.
  EXPECT_EQ(CutInMiddle(QString(12'000'000, u'-'), 300, "...").size(), 303);
}

TEST(ShownText, AHintShowsTheFirstLinesAndMarksWhatItLeavesOut) {
  const QString e(QChar(0x2026));
  struct Case {
    QString text;
    qsizetype lines, chars;
    QString shown;
  };
  const Case cases[] = {
      {"one\r\ntwo\nthree", 5, 10, "one\ntwo\nthree"},
      {"one\ntwo\nthree\n", 2, 10, "one\ntwo\n" + e},
      {"one\nlong line\nthree", 5, 4, "one\nlong" + e},
      {"", 3, 3, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ShownLines(c.text, c.lines, c.chars), c.shown) << c.text.toStdString();
  QString log;
  for (int i = 0; i < 160'000; ++i)
    log += QStringLiteral("2024-05-01 12:00:00 INFO worker processed request %1\n").arg(i);
  // Forty lines of a large log give forty breaks, with the mark after the last one, in well under
  // its full size.
  const QString shown = ShownLines(log, 40, 200);
  EXPECT_EQ(shown.count(u'\n'), 40);
  EXPECT_LT(shown.size(), 40 * 60);
}

}  // namespace
