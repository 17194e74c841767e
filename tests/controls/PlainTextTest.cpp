// Texts from files and other users in message boxes and hints: shown as the characters they hold, their line breaks
// kept, cut to what the screen shows, and never read as markup (no file an image of theirs names is opened).

#include "controls/PlainText.h"
#include "controls/QuickHelpBalloon.h"
#include "support/FifoWatch.h"
#include "support/Wait.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const QString Question = QStringLiteral("Delete project \"%1\"? This cannot be undone.");

// An outside value and what a window shows of it: the value itself with LF line breaks, or (Cut) a part of it; where
// it is too wide for the window as the test's folder makes it (WhereWide), a part of it as well.
struct Value {
  const char* kind;
  QString text;
  QString shown;
  bool cut = false;
  bool cutWhereWide = false;
};

QString Lines(int count) {
  QString text;
  for (int i = 0; i < count; ++i)
    text += QStringLiteral("line %1\n").arg(i);
  return text + QStringLiteral("end");
}

std::vector<Value> Values(const QString& fifo) {
  const QString image = QStringLiteral("<img src=\"%1\">").arg(fifo);
  return {
      {"bold", "<b>B</b>", "<b>B</b>"},
      {"a link", "<a href=\"x\">y</a>", "<a href=\"x\">y</a>"},
      {"an image of a FIFO", image, image, false, true},
      {"line breaks", "first\nsecond\r\nthird\rfourth", "first\nsecond\nthird\nfourth"},
      {"1 MB in one word", QString(1 << 20, u'x'), {}, true},
      {"1 MB of words", QStringLiteral("lorem ipsum ").repeated((1 << 20) / 12), {}, true},
      {"1 MB of lines", Lines(110'000), {}, true},
  };
}

// What a window shows of the question about Value: the whole question, or its start and its end with "..." in
// what it leaves out.
void ExpectShown(const QString& shown, const Value& value) {
  if (!value.cut && !(value.cutWhereWide && shown != Question.arg(value.shown))) {
    EXPECT_EQ(shown, Question.arg(value.shown));
    return;
  }
  const QString whole = Question.arg(value.text);
  EXPECT_LT(shown.size(), 100'000);
  EXPECT_TRUE(shown.startsWith(whole.left(20))) << shown.left(40).toStdString();
  EXPECT_TRUE(shown.endsWith(whole.right(40))) << shown.right(60).toStdString();
  EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << "the cut is marked";
}

// The window and each of its buttons lie on the screen.
void ExpectOnScreen(const QWidget& window) {
  const QRect screen = window.screen()->availableGeometry();
  EXPECT_TRUE(screen.contains(window.frameGeometry()))
      << window.frameGeometry().width() << "x" << window.frameGeometry().height();
  for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
    EXPECT_TRUE(screen.contains(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
        << button->text().toStdString();
}

TEST(PlainText, AMessageBoxShowsOutsideTextAsPlainTextThatFitsTheScreen) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  for (const Value& value : Values(fifo.Path())) {
    SCOPED_TRACE(value.kind);
    TMessageBox box(QMessageBox::Question, QStringLiteral("Quillon"), Question.arg(value.text),
                    QMessageBox::Yes | QMessageBox::No);
    // Checked before the box is shown: taken as rich text, its image would be read as it is laid out.
    ASSERT_EQ(box.textFormat(), Qt::PlainText);
    ExpectShown(box.text(), value);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box, WaitDeadlineMs));
    ExpectOnScreen(box);
    box.close();
  }
  EXPECT_EQ(fifo.Opened(), 0) << "no file the text names is read";
}

TEST(PlainText, AHintShowsOutsideTextAsPlainTextThatFitsTheScreen) {
  TFifoWatch fifo;
  ASSERT_TRUE(fifo.Made());
  QWidget window;
  window.setGeometry(10, 10, 200, 100);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WaitDeadlineMs));
  for (const Value& value : Values(fifo.Path())) {
    SCOPED_TRACE(value.kind);
    window.setToolTip(PlainHint(Question.arg(value.text)));
    const QString hint = window.toolTip();
    ExpectShown(HintText(hint), value);
    // Rich text of just these characters: Qt shows what the document holds.
    ASSERT_TRUE(Qt::mightBeRichText(hint));
    QTextDocument document;
    document.setHtml(hint);
    ExpectShown(document.toPlainText(), value);

    QToolTip::showText(window.mapToGlobal(QPoint(5, 5)), hint, &window);
    ASSERT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    QWidget* tip = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
        tip = w;
    ASSERT_TRUE(tip);
    ExpectOnScreen(*tip);
    QToolTip::hideText();
  }
  EXPECT_EQ(fifo.Opened(), 0) << "no file the text names is read";
  EXPECT_EQ(PlainHint(QString()), QString()) << "no text, no hint";
  EXPECT_EQ(HintText(QStringLiteral("A & B <c>")), "A & B <c>") << "another hint as it is";
}

TEST(PlainText, TheBalloonOfAPlainHintShowsItsText) {
  QWidget window;
  auto* control = new QWidget(&window);
  control->setGeometry(10, 10, 50, 20);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, WaitDeadlineMs));
  control->setToolTip(PlainHint(QStringLiteral("Rename \"<b>B</b> & co\"\nin the cloud~Rename")));
  TQuickHelpBalloonHint balloons;
  balloons.SetUseBalloonAsApplicationHint(true);
  QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), control->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(control, &help);
  const TQuickHelpBalloonWindow* shown = GetGlobalCtrl()->ApplicationHintWindow();
  ASSERT_TRUE(shown && shown->isVisible());
  EXPECT_EQ(shown->Msg(), "Rename \"<b>B</b> & co\"\nin the cloud");
  EXPECT_EQ(shown->Header(), "Rename");
}

// A text longer than the rows keeps its first lines and as many of its last ones as half the rows hold, with a line
// "..." for those between; a line too long, and a word too wide, keep their start and their end.
TEST(PlainText, AFittedTextKeepsItsStartAndItsEnd) {
  QFont font;
  font.setPixelSize(12);
  const int rows = 10;
  const TTextRoom room{font, 300, rows, 600};
  const auto lines = [](const QString& text) { return text.split(u'\n'); };

  EXPECT_EQ(FittedText("one\r\ntwo\rthree\n", room), "one\ntwo\nthree\n");

  const QStringList many = lines(FittedText(Lines(100), room));
  ASSERT_EQ(many.size(), rows);
  EXPECT_EQ(many.first(), "line 0");
  EXPECT_TRUE(many.contains("..."));
  EXPECT_EQ(many.mid(rows / 2), QStringList({"line 96", "line 97", "line 98", "line 99", "end"}));

  const QString words = QStringLiteral("word ").repeated(2000) + u'z';
  const QString path = "/home/" + QString(300, u'd') + "/QuillonData.xml";
  const QStringList around = lines(FittedText("before\n" + words + "\n" + path + "\nafter", room));
  ASSERT_EQ(around.size(), 4);
  EXPECT_EQ(around[0], "before");
  EXPECT_TRUE(around[1].startsWith("word word") && around[1].contains("...") && around[1].endsWith("word z"))
      << around[1].toStdString();
  EXPECT_TRUE(around[2].startsWith("/home/ddd") && around[2].contains("...") && around[2].endsWith("Data.xml"))
      << around[2].toStdString();
  EXPECT_LE(QFontMetrics(font).horizontalAdvance(around[2]), 600) << "a word no wider than the room's widest";
  EXPECT_EQ(around[3], "after");
  const QString shortPath = "/home/alice/Documents/Quillon/QuillonData.xml";
  EXPECT_EQ(FittedText(shortPath, room), shortPath) << "a word wider than a row but not than the widest stays";

  const QString pair = QString::fromUcs4(U"\U0001F600");
  const QString emoji = FittedText(pair.repeated(5000), room);
  EXPECT_TRUE(emoji.contains("..."));
  for (qsizetype i = 0; i < emoji.size(); ++i)
    ASSERT_FALSE(emoji[i].isHighSurrogate() && (i + 1 == emoji.size() || !emoji[i + 1].isLowSurrogate()))
        << "no pair split at " << i;
}

}  // namespace
