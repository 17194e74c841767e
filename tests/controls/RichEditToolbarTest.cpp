/*
 * Tests the rich edit toolbar against a QTextEdit loaded with the three-paragraph Notes document.
 * RichTextOf and SetRichText convert between the editor's document and TRichText values, so whole
 * documents can be compared with ==. The fixture lays the toolbar and editor out in one window,
 * loads the text and then attaches the toolbar with SetEditor. Tests move the caret with Caret and
 * check three things: the toolbar's buttons and boxes mirror the format at the caret, formatting
 * commands change only the selection, and the compressed string restores the rich text.
 */
#include "controls/RichEditToolbar.h"

#include "graphics/RichTextStorage.h"

#include <QAction>
#include <QComboBox>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

namespace {

// halfPoints counts half points: 20 shows as 10 in the font size box and 28 as 14.
TRichCharFormat Format(int halfPoints, bool bold = false) {
  TRichCharFormat f;
  f.fontName = QStringLiteral("Arial");
  f.halfPoints = halfPoints;
  f.bold = bold;
  return f;
}

// "plain line" / centred "big bold tail" / a bullet "point".
TRichText Notes() {
  TRichText text;
  // Each paragraph is an alignment, a numbering and a list of text runs, each run with its own
  // format.
  text.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnNone, {{u"plain line"_qs, Format(20)}}});
  text.paragraphs.push_back({TRichAlignment::raCenter, TRichNumbering::rnNone,
                             {{u"big bold"_qs, Format(28, true)}, {u" tail"_qs, Format(20)}}});
  text.paragraphs.push_back({TRichAlignment::raLeft, TRichNumbering::rnBullet, {{u"point"_qs, Format(20)}}});
  return text;
}

class RichEditToolbarTest : public ::testing::Test {
protected:
  void SetUp() override {
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    toolbar = new TRichEditToolbar(window.get());
    editor = new QTextEdit(window.get());
    layout->addWidget(toolbar);
    layout->addWidget(editor);
    SetRichText(*editor->document(), Notes());
    toolbar->SetEditor(editor);
    window->show();
  }

  // The window is parent of the toolbar and editor, so resetting it deletes all three before the
  // next test.
  void TearDown() override { window.reset(); }

  // Puts the caret at a position (or selects from it to `to`).
  void Caret(int position, int to = -1) {
    QTextCursor cursor(editor->document());
    cursor.setPosition(position);
    if (to >= 0)
      cursor.setPosition(to, QTextCursor::KeepAnchor);
    editor->setTextCursor(cursor);
  }

  // indexOf gives -1 for absent text; the tests only look up words that Notes contains.
  int PositionOf(const QString& text) const { return static_cast<int>(editor->toPlainText().indexOf(text)); }

  std::unique_ptr<QWidget> window;
  TRichEditToolbar* toolbar = nullptr;
  QTextEdit* editor = nullptr;
};

}  // namespace

TEST_F(RichEditToolbarTest, ButtonsFollowTheCaretWithoutChangingTheText) {
  QSignalSpy changes(editor, &QTextEdit::textChanged);
  // One character into "bold" lies inside the bold 28-half-point run of the centred paragraph,
  // hence size 14.
  Caret(PositionOf(u"bold"_qs) + 1);
  EXPECT_TRUE(toolbar->BoldButton->isChecked());
  EXPECT_TRUE(toolbar->CenterAlign->isChecked());
  EXPECT_FALSE(toolbar->BulletsButton->isChecked());
  EXPECT_EQ(toolbar->FontSize->value(), 14);
  EXPECT_EQ(toolbar->FontName->currentText(), u"Arial"_qs);

  Caret(PositionOf(u"plain"_qs) + 2);
  EXPECT_FALSE(toolbar->BoldButton->isChecked());
  EXPECT_TRUE(toolbar->LeftAlign->isChecked());
  EXPECT_EQ(toolbar->FontSize->value(), 10);

  Caret(PositionOf(u"point"_qs) + 2);
  EXPECT_TRUE(toolbar->BulletsButton->isChecked());
  EXPECT_FALSE(toolbar->EditCutCmd->isEnabled());
  EXPECT_FALSE(toolbar->EditCopyCmd->isEnabled());
  Caret(PositionOf(u"point"_qs), PositionOf(u"point"_qs) + 5);
  EXPECT_TRUE(toolbar->EditCutCmd->isEnabled());
  EXPECT_TRUE(toolbar->EditCopyCmd->isEnabled());

  // Moving the caret only updates the toolbar: no textChanged is emitted and the document is
  // unchanged.
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(RichTextOf(*editor->document()), Notes());
}

TEST_F(RichEditToolbarTest, FormattingCommandsChangeTheSelection) {
  QSignalSpy changes(editor, &QTextEdit::textChanged);
  const int plain = PositionOf(u"plain"_qs);
  // Bold applies to the five selected characters only, splitting the run, while centring and
  // bullets apply to the whole first paragraph.
  Caret(plain, plain + 5);
  toolbar->BoldButton->trigger();
  toolbar->CenterAlign->trigger();
  toolbar->BulletsButton->trigger();
  TRichText expected = Notes();
  expected.paragraphs[0] = {TRichAlignment::raCenter, TRichNumbering::rnBullet,
                            {{u"plain"_qs, Format(20, true)}, {u" line"_qs, Format(20)}}};
  EXPECT_EQ(RichTextOf(*editor->document()), expected);
  EXPECT_TRUE(toolbar->BoldButton->isChecked());
  // A second bullets trigger removes the list and sets the indent back to 0.
  toolbar->BulletsButton->trigger();
  EXPECT_EQ(editor->document()->begin().textList(), nullptr);
  EXPECT_EQ(editor->document()->begin().blockFormat().indent(), 0);
  // A lower bound, because one command may emit textChanged more than once.
  EXPECT_GE(changes.count(), 4);
}

TEST_F(RichEditToolbarTest, BoldWithoutASelectionChangesTheDefaultAttributes) {
  editor->document()->clear();
  // The typed text carries no font of its own, so bold with no selection changes the document's
  // default font and that shows in the run's format, with exactly one textChanged.
  QTest::keyClicks(editor, QStringLiteral("typed"));  // text without a font of its own
  QSignalSpy changes(editor, &QTextEdit::textChanged);
  ASSERT_FALSE(toolbar->BoldButton->isChecked());
  toolbar->BoldButton->trigger();
  EXPECT_TRUE(editor->document()->defaultFont().bold());
  EXPECT_TRUE(RichTextOf(*editor->document()).paragraphs[0].runs[0].format.bold);
  EXPECT_EQ(changes.count(), 1);
}

// Ctrl+B, Ctrl+I and Ctrl+U at the caret switch the style of the text typed next and leave the rest; with a
// selection they format it as the buttons do.
TEST_F(RichEditToolbarTest, StyleKeysSwitchTheStyleOfTheTextTypedNext) {
  editor->document()->clear();
  QTest::keyClicks(editor, QStringLiteral("Pays "));
  QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(toolbar->BoldButton->isChecked());
  QTest::keyClicks(editor, QStringLiteral("late"));
  QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_I, Qt::ControlModifier);
  QTest::keyClick(editor, Qt::Key_U, Qt::ControlModifier);
  QTest::keyClicks(editor, QStringLiteral(" now"));
  // The keys at the caret change only the format of what is typed next, never the default font.
  EXPECT_FALSE(editor->document()->defaultFont().bold());
  struct Run {
    QString text;
    bool bold, italic, underline;
    bool operator==(const Run&) const = default;
  };
  const auto runs = [this] {
    std::vector<Run> out;
    const TRichText text = RichTextOf(*editor->document());
    for (const TRichRun& run : text.paragraphs.at(0).runs)
      out.push_back({run.text, run.format.bold, run.format.italic, run.format.underline});
    return out;
  };
  EXPECT_EQ(runs(), (std::vector<Run>{{u"Pays "_qs, false, false, false},
                                      {u"late"_qs, true, false, false},
                                      {u" now"_qs, false, true, true}}));

  // Selecting "Pays" and pressing Ctrl+B bolds just those four characters, splitting off the
  // trailing space.
  Caret(0, 4);
  QTest::keyClick(editor, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(toolbar->BoldButton->isChecked());
  EXPECT_EQ(runs().at(0), (Run{u"Pays"_qs, true, false, false}));
}

TEST_F(RichEditToolbarTest, FontBoxesApplyToTheSelectionAndASizeBoxWithoutANumberDoesNothing) {
  const int tail = PositionOf(u"tail"_qs);
  Caret(tail, tail + 4);
  // Ctrl+A then Backspace empties the spin box; an empty size must leave the document as it was.
  QTest::keyClick(toolbar->FontSize, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(toolbar->FontSize, Qt::Key_Backspace);
  EXPECT_TRUE(toolbar->FontSize->cleanText().isEmpty());
  EXPECT_EQ(RichTextOf(*editor->document()), Notes());
  QTest::keyClicks(toolbar->FontSize, QStringLiteral("18"));
  // Uses the first installed family; the assertion fails if the combo box does not list it.
  const int family = toolbar->FontName->findText(QFontDatabase::families().value(0));
  ASSERT_GE(family, 0);
  toolbar->FontName->setCurrentIndex(family);
  // Placing the caret inside the reformatted tail shows that both size 18 and the family were
  // applied.
  Caret(tail + 1, tail + 3);
  const QFont font = editor->currentCharFormat().font();
  EXPECT_EQ(font.pointSize(), 18);
  EXPECT_EQ(font.family(), toolbar->FontName->itemText(family));
}

TEST_F(RichEditToolbarTest, CompressedStringRestoresTheRichText) {
  const QString stored = toolbar->GetCompressedString();
  EXPECT_FALSE(stored.isEmpty());
  // Decompressing yields the plain text, paragraphs joined by '\n'.
  EXPECT_EQ(TRichEditToolbar::DecompressString(stored), u"plain line\nbig bold tail\npoint"_qs);

  QTextEdit other;
  TRichEditToolbar second;
  // Without an editor the compressed string is empty and SetCompressedString does nothing.
  EXPECT_EQ(second.GetCompressedString(), QString());
  second.SetCompressedString(stored);  // no editor: nothing happens
  second.SetEditor(&other);
  EXPECT_EQ(second.GetCompressedString(), QString());
  second.SetCompressedString(stored);
  EXPECT_EQ(RichTextOf(*other.document()), Notes());
  EXPECT_FALSE(other.document()->isUndoAvailable());  // loading is no step to undo
  // A string that is not in compressed form goes in as plain text; an empty one clears the editor.
  second.SetCompressedString(QStringLiteral("typed before the notes were rich"));
  EXPECT_EQ(other.toPlainText(), u"typed before the notes were rich"_qs);
  second.SetCompressedString(QString());
  EXPECT_TRUE(other.toPlainText().isEmpty());
}

TEST_F(RichEditToolbarTest, AnotherEditorReplacesTheFirst) {
  QTextEdit other;
  other.setPlainText(QStringLiteral("other"));
  Caret(PositionOf(u"bold"_qs) + 1);
  ASSERT_TRUE(toolbar->BoldButton->isChecked());
  // Switching editors reads the new editor's caret (not bold) and stops following the first
  // editor's caret.
  toolbar->SetJVEditor(&other);
  EXPECT_EQ(toolbar->Editor(), &other);
  EXPECT_FALSE(toolbar->BoldButton->isChecked());
  Caret(PositionOf(u"bold"_qs) + 2);  // in the first editor: the toolbar no longer follows it
  EXPECT_FALSE(toolbar->BoldButton->isChecked());
}
