// A plain text editor takes pasted and dropped text as the rich text editor does: decided and laid out on a worker
// while the GUI thread goes on, put in where the caret was as one step to undo, and within the bounds of plain text or
// refused with the reason; HTML without a plain text of its own goes in as the text a browser shows of it.

#include "controls/OutsideText.h"
#include "controls/PlainTextEdit.h"
#include "support/LineShapes.h"
#include "support/Pasting.h"
#include "support/TableRows.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

const QString Line = QStringLiteral("A line of plain text of fifty characters, it is.\n");

// The longest plain text that goes in: lines of 50 characters.
QString Longest() {
  return Line.repeated(int(MaxPastedTextLength / Line.size())) + QString(MaxPastedTextLength % Line.size(), u'x');
}

class PlainTextEditTest : public ::testing::Test {
protected:
  void SetUp() override {
    editor = std::make_unique<TPlainTextEdit>();
    editor->resize(400, 300);
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get(), WaitDeadlineMs));
  }
  void TearDown() override {
    editor.reset();
    ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
    QApplication::clipboard()->clear();
  }
  // "Before after", the caret before "after".
  void Reset() {
    editor->setPlainText(QStringLiteral("Before after"));
    QTextCursor caret(editor->document());
    caret.setPosition(7);
    editor->setTextCursor(caret);
  }
  // The data through the clipboard and the editor's paste.
  void StartPaste(QMimeData* Data) {
    QApplication::clipboard()->setMimeData(Data);
    editor->paste();
  }
  // The data dragged into the editor and dropped there.
  void StartDrop(QMimeData* Data) { DropInMiddle(*editor, Data); }
  void WaitPasted() { ASSERT_TRUE(WaitUntil([this] { return !editor->PastePending(); })); }
  // Pasted, once it is in: the refusals the editor told.
  QStringList Paste(QMimeData* Data) {
    const QSignalSpy refused(editor.get(), &TPlainTextEdit::PasteRefused);
    StartPaste(Data);
    WaitPasted();
    return Refusals(refused);
  }

  // What a paste becomes depends on its bounds alone, not on how fast a busy machine lays it out.
  TOutsideBudgetWaiver waiver;
  std::unique_ptr<TPlainTextEdit> editor;
};

// A paste or a drop, plain text or HTML alone, waits for its worker: while the worker is held the GUI thread has
// decided and laid out nothing (the text is as it was, the paste pending); once it is let go the text goes in, decided
// off the GUI thread. A paste put in on the GUI thread (as Qt's plain text editor does) fails here.
struct THeldRow {
  const char* what;
  std::function<QMimeData*()> data;
  bool dropped;
  QString text;  // once it has gone in
};

class PlainTextEditHeld : public PlainTextEditTest, public ::testing::WithParamInterface<THeldRow> {};

TEST_P(PlainTextEditHeld, APasteWaitsForItsWorkerAndGoesInOnceItIsLetGo) {
  const THeldRow& row = GetParam();
  Reset();
  std::optional<TOutsideBuildHold> hold(std::in_place);
  if (row.dropped)
    StartDrop(row.data());
  else
    StartPaste(row.data());
  ASSERT_TRUE(editor->PastePending()) << "went in on the GUI thread";
  ASSERT_TRUE(WaitUntil([] { return TOutsideBuildHold::Waiting() == 1; })) << "the worker lays the text out";
  QCoreApplication::processEvents();
  EXPECT_TRUE(editor->PastePending());
  EXPECT_EQ(editor->toPlainText(), "Before after") << "nothing went in on the GUI thread";
  hold.reset();
  WaitPasted();
  EXPECT_EQ(editor->toPlainText(), row.text);
  EXPECT_NE(editor->PasteDecidedOn(), nullptr);
  EXPECT_NE(editor->PasteDecidedOn(), QCoreApplication::instance()->thread());
  editor->undo();
  EXPECT_EQ(editor->toPlainText(), "Before after") << "one step to undo";
}

INSTANTIATE_TEST_SUITE_P(
    EachWay, PlainTextEditHeld,
    ::testing::Values(
        THeldRow{"plain text pasted", [] { return TextData(QStringLiteral("pasted ")); }, false, "Before pasted after"},
        THeldRow{"the longest plain text pasted", [] { return TextData(Longest()); }, false,
                 "Before " + Longest() + "after"},
        THeldRow{"8,192 lines, each ended by a line break, pasted (a final line break opens no line)",
                 [] { return TextData(QStringLiteral("06:00 INFO 0000001\n").repeated(int(MaxPastedTextLines))); },
                 false, "Before " + QStringLiteral("06:00 INFO 0000001\n").repeated(int(MaxPastedTextLines)) + "after"},
        THeldRow{"HTML alone pasted", [] { return HtmlData(QStringLiteral("<p><b>pasted</b></p>")); }, false,
                 "Before pastedafter"},
        THeldRow{"plain text dropped below the text", [] { return TextData(QStringLiteral(" dropped")); }, true,
                 "Before after dropped"}),
    TRowNames());

// HTML alone goes in as the text a browser shows of it; data with a plain text of its own as that text.
struct TShownRow {
  const char* what;
  QString html, text;
  QString shown;
};

class PlainTextEditShown : public PlainTextEditTest, public ::testing::WithParamInterface<TShownRow> {};

TEST_P(PlainTextEditShown, PastedDataGoesInAsTheTextABrowserShows) {
  const TShownRow& row = GetParam();
  Reset();
  auto* data = new QMimeData;
  if (!row.html.isEmpty())
    data->setHtml(row.html);
  if (!row.text.isEmpty())
    data->setText(row.text);
  EXPECT_EQ(Paste(data), QStringList());
  EXPECT_EQ(editor->toPlainText(), row.shown);
}

INSTANTIATE_TEST_SUITE_P(
    EachForm, PlainTextEditShown,
    ::testing::Values(
        TShownRow{"a style sheet linked between two paragraphs",
                  "<p>First.</p><link rel=stylesheet href=\"https://cdn.example/s.css\"><p>Second.</p>", {},
                  "Before First.\nSecond.after"},
        TShownRow{"past the bounds of its reading (6,000 bold words): its plain text",
                  QStringLiteral("<b>w</b> ").repeated(6000), {},
                  "Before " + QStringLiteral("w ").repeated(5999) + "wafter"},
        TShownRow{"with a plain text of its own, which goes in", "<p>First.</p><p>Second.</p>", "own text ",
                  "Before own text after"}),
    TRowNames());

// Past the bounds of plain text, or laid out past its budget, a paste is refused with the rich text editor's words:
// the text stays as it was, nothing is left to undo, and the refusal was decided off the GUI thread.
struct TRefusedRow {
  const char* what;
  std::function<QMimeData*()> data;
  const char* refusal;
};

class PlainTextEditRefused : public PlainTextEditTest, public ::testing::WithParamInterface<TRefusedRow> {};

TEST_P(PlainTextEditRefused, APastePastTheBoundsIsRefusedAndChangesNothing) {
  const TRefusedRow& row = GetParam();
  Reset();
  const QStringList refused = Paste(row.data());
  EXPECT_EQ(editor->toPlainText(), "Before after");
  EXPECT_FALSE(editor->document()->isUndoAvailable());
  ASSERT_EQ(refused.size(), 1);
  EXPECT_TRUE(refused[0].startsWith(QLatin1String(row.refusal))) << refused[0].toStdString();
  EXPECT_NE(editor->PasteDecidedOn(), nullptr);
  EXPECT_NE(editor->PasteDecidedOn(), QCoreApplication::instance()->thread());
}

INSTANTIATE_TEST_SUITE_P(
    EachBound, PlainTextEditRefused,
    ::testing::Values(
        TRefusedRow{"one character past the longest", [] { return TextData(Longest() + "x"); },
                    "The text is too long to go in here: at most 262,144 characters go in at once."},
        TRefusedRow{"a log of 1,000,000 lines (19 MB)",
                    [] { return TextData(QStringLiteral("12:00:00 INFO line\n").repeated(1000000)); },
                    "The text is too long to go in here"},
        TRefusedRow{"one line past the most lines", [] { return TextData(QString(MaxPastedTextLines + 1, u'\n')); },
                    "The text has too many lines to go in here: at most 8,192 lines go in at once."},
        TRefusedRow{"100,000 characters without a space", [] { return TextData(QString(100000, u'w')); },
                    "A line of the text is too long"},
        TRefusedRow{"HTML of 1,000,000 bold words without a plain text",
                    [] { return HtmlData(QStringLiteral("<b>w</b> ").repeated(1000000)); },
                    "The text is too long to go in here"},
        TRefusedRow{"data that says it holds text and brings none", [] { return new TLostTextData; },
                    "No text came: the program it comes from did not hand it over. Nothing went in."}),
    TRowNames());

// A drop whose text never comes (Qt gives up waiting for it after 5 seconds) is told as a paste that brings none is.
TEST_F(PlainTextEditTest, ADropWhoseTextNeverComesIsTold) {
  Reset();
  const QSignalSpy refused(editor.get(), &TPlainTextEdit::PasteRefused);
  StartDrop(new TLostTextData);
  WaitPasted();
  EXPECT_EQ(Refusals(refused), QStringList{NoTextCame});
  EXPECT_EQ(editor->toPlainText(), "Before after");
}

// What the text becomes is counted: the lines of each shape, at the bound, go in whole; one line past it, or 1,000,000
// lines, are refused and told.
class PlainTextEditLines : public PlainTextEditTest, public ::testing::WithParamInterface<TLineRow> {};

TEST_P(PlainTextEditLines, TheLinesOfAPasteAreCounted) {
  const TLineRow& row = GetParam();
  editor->clear();
  const QString text = row.Text();
  const QStringList refused = Paste(row.shape->html ? HtmlData(text) : TextData(text));
  if (row.within) {
    EXPECT_EQ(refused, QStringList());
    const QString shown = editor->toPlainText();
    EXPECT_TRUE(shown.startsWith("First")) << shown.left(100).toStdString();
    EXPECT_TRUE(shown.endsWith("Second")) << shown.right(100).toStdString();
    EXPECT_EQ(LinesShown(shown), row.lines);
  } else {
    EXPECT_EQ(editor->toPlainText(), QString());
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].contains("too long") || refused[0].contains("too many lines")) << refused[0].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(EachShape, PlainTextEditLines, ::testing::ValuesIn(LineRows()), TRowNames());

// Pasted text waits for its worker while the user goes on: it goes in where the caret was, as one step to undo; it is
// dropped when the whole text is replaced first or the editor goes, and a later paste goes in instead.
struct TMeanwhileRow {
  const char* what;
  std::function<void(std::unique_ptr<TPlainTextEdit>&)> meanwhile;
  QString text;  // once the paste has gone in or been dropped; none where the editor went
};

class PlainTextEditMeanwhile : public PlainTextEditTest, public ::testing::WithParamInterface<TMeanwhileRow> {};

TEST_P(PlainTextEditMeanwhile, APasteBeingLaidOutGoesInWhereItWasPastedOrIsDropped) {
  const TMeanwhileRow& row = GetParam();
  Reset();
  {
    const TOutsideBuildHold hold;
    StartPaste(TextData(QStringLiteral("pasted")));
    ASSERT_TRUE(editor->PastePending());
    row.meanwhile(editor);
  }
  // A result that would still come has come.
  ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
  QCoreApplication::processEvents();
  if (!editor)
    return;
  EXPECT_FALSE(editor->PastePending());
  EXPECT_EQ(editor->toPlainText(), row.text);
}

INSTANTIATE_TEST_SUITE_P(
    EachChange, PlainTextEditMeanwhile,
    ::testing::Values(
        TMeanwhileRow{"typed at the start",
                      [](std::unique_ptr<TPlainTextEdit>& e) {
                        QTextCursor(e->document()).insertText(QStringLiteral("Typed. "));
                      },
                      "Typed. Before pastedafter"},
        TMeanwhileRow{"setPlainText",
                      [](std::unique_ptr<TPlainTextEdit>& e) { e->setPlainText(QStringLiteral("Other project")); },
                      "Other project"},
        TMeanwhileRow{"clear", [](std::unique_ptr<TPlainTextEdit>& e) { e->clear(); }, ""},
        TMeanwhileRow{"a later paste",
                      [](std::unique_ptr<TPlainTextEdit>& e) {
                        QApplication::clipboard()->setMimeData(TextData(QStringLiteral("later ")));
                        e->paste();
                      },
                      "Before later after"},
        TMeanwhileRow{"the editor gone", [](std::unique_ptr<TPlainTextEdit>& e) { e.reset(); }, {}}),
    TRowNames());

}  // namespace
