// A plain text editor takes HTML without a plain text of its own as the text a browser shows of it, read on a worker;
// data with a plain text goes in as that text at once.

#include "controls/OutsideText.h"
#include "controls/PlainTextEdit.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PlainTextEditTest : public ::testing::Test {
protected:
  void SetUp() override { editor = std::make_unique<TPlainTextEdit>(); }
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
  // Pasted, and read where it is HTML alone.
  void Paste(const QString& Html, const QString& Text = {}) {
    StartPaste(Html, Text);
    ASSERT_TRUE(WaitUntil([this] { return !editor->PastePending(); }));
  }
  void StartPaste(const QString& Html, const QString& Text = {}) {
    auto* data = new QMimeData;
    if (!Html.isEmpty())
      data->setHtml(Html);
    if (!Text.isEmpty())
      data->setText(Text);
    QApplication::clipboard()->setMimeData(data);
    editor->paste();
  }

  std::unique_ptr<TPlainTextEdit> editor;
};

TEST_F(PlainTextEditTest, HtmlAloneGoesInAsTheTextABrowserShows) {
  const struct {
    const char* what;
    QString html, text;
    QString shown;
  } cases[] = {
      {"a style sheet linked between two paragraphs",
       "<p>First.</p><link rel=stylesheet href=\"https://cdn.example/s.css\"><p>Second.</p>", {},
       "Before First.\nSecond.after"},
      {"past the bounds of its reading (6,000 bold words): its plain text",
       QStringLiteral("<b>w</b> ").repeated(6000), {}, "Before " + QStringLiteral("w ").repeated(5999) + "wafter"},
      {"with a plain text of its own, which goes in", "<p>First.</p><p>Second.</p>", "own text ",
       "Before own text after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Paste(c.html, c.text);
    EXPECT_EQ(editor->toPlainText(), c.shown);
  }
}

// Read while the user goes on: it goes in where the caret was, as one step to undo; it is dropped when the whole text
// is replaced first, and a later paste goes in instead.
TEST_F(PlainTextEditTest, HtmlBeingReadGoesInWhereItWasPastedOrIsDropped) {
  const QString html = QStringLiteral("<p>pasted</p>");
  const struct {
    const char* what;
    std::function<void(TPlainTextEdit&)> meanwhile;
    QString text;
  } cases[] = {
      {"typed at the start", [](TPlainTextEdit& e) { QTextCursor(e.document()).insertText(QStringLiteral("Typed. ")); },
       "Typed. Before pastedafter"},
      {"setPlainText", [](TPlainTextEdit& e) { e.setPlainText(QStringLiteral("Other project")); }, "Other project"},
      {"a later plain paste",
       [](TPlainTextEdit& e) {
         auto* data = new QMimeData;
         data->setText(QStringLiteral("plain "));
         QApplication::clipboard()->setMimeData(data);
         e.paste();
       },
       "Before plain after"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    StartPaste(html);
    ASSERT_TRUE(editor->PastePending());
    c.meanwhile(*editor);
    ASSERT_TRUE(WaitUntil([] { return OutsideWorkRunning() == 0; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->toPlainText(), c.text);
  }
  editor->undo();
  EXPECT_EQ(editor->toPlainText(), "Before after");
}

}  // namespace
