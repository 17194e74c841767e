#pragma once

// Text pasted and dropped into the program's text boxes as a user does it: data from another program on the clipboard
// or dragged into the box, and the refusals the box tells.

#include "controls/PlainTextEdit.h"
#include "support/Wait.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStringList>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

inline QMimeData* TextData(const QString& Text) {
  auto* data = new QMimeData;
  data->setText(Text);
  return data;
}

inline QMimeData* HtmlData(const QString& Html) {
  auto* data = new QMimeData;
  data->setHtml(Html);
  return data;
}

// Data that says it holds text and brings none, as a drop whose text Qt gave up waiting for (5 seconds) does.
class TLostTextData : public QMimeData {
public:
  QStringList formats() const override { return {QStringLiteral("text/plain")}; }
  bool hasFormat(const QString& MimeType) const override { return MimeType == QLatin1String("text/plain"); }

protected:
  QVariant retrieveData(const QString&, QMetaType) const override { return {}; }
};

// Data dragged into the middle of Editor's view and dropped there (Editor takes the drag).
inline void DropInMiddle(QAbstractScrollArea& Editor, QMimeData* Data) {
  const std::unique_ptr<QMimeData> owned(Data);
  const QPoint at = Editor.viewport()->rect().center();
  QDragEnterEvent enter(at, Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Editor.viewport(), &enter);
  ASSERT_TRUE(enter.isAccepted()) << "the editor takes the drag";
  QDropEvent drop(QPointF(at), Qt::CopyAction, Data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Editor.viewport(), &drop);
}

// The messages of the refusals a spy on an editor's PasteRefused recorded.
inline QStringList Refusals(const QSignalSpy& Spy) {
  QStringList messages;
  for (const QList<QVariant>& signal : Spy)
    messages << signal[0].toString();
  return messages;
}

// What a plain text box of the program does with pastes, pasted at its end by Paste (a user's Ctrl+V, or the box's
// paste): a log of 1,000,000 lines (19 MB) is decided off the GUI thread and refused with the rich text box's words in
// a message (Asked, the messages the test's message function was given) once the paste has ended, the box and what it
// edits (Kept) as they were; two lines pasted then go in and are kept.
inline void ExpectPastesWithinTheBounds(TPlainTextEdit& Box, const QStringList& Asked,
                                        const std::function<QString()>& Kept, const std::function<void()>& Paste) {
  const QString shown = Box.toPlainText();
  const QString kept = Kept();
  const int asked = int(Asked.size());
  QApplication::clipboard()->setMimeData(TextData(QStringLiteral("12:00:00 INFO line\n").repeated(1000000)));
  Box.moveCursor(QTextCursor::End);
  Paste();
  EXPECT_EQ(Asked.size(), asked) << "no box inside the paste";
  ASSERT_TRUE(WaitUntil([&Asked, asked] { return Asked.size() > asked; }));
  EXPECT_EQ(Asked.mid(asked),
            QStringList{"The text is too long to go in here: at most 262,144 characters go in at once."});
  EXPECT_NE(Box.PasteDecidedOn(), nullptr);
  EXPECT_NE(Box.PasteDecidedOn(), QCoreApplication::instance()->thread()) << "decided on the GUI thread";
  EXPECT_EQ(Box.toPlainText(), shown);
  EXPECT_EQ(Kept(), kept);

  QApplication::clipboard()->setMimeData(TextData(QStringLiteral("first pasted line\nsecond pasted line")));
  Box.moveCursor(QTextCursor::End);
  Paste();
  ASSERT_TRUE(WaitUntil([&Box] { return !Box.PastePending(); }));
  QApplication::clipboard()->clear();
  EXPECT_TRUE(Kept().endsWith("first pasted line\r\nsecond pasted line")) << Kept().toStdString();
  EXPECT_EQ(Asked.size(), asked + 1);
}

// What a plain text box of the program does with a text of its data file longer than it edits (a log of 1,000,000
// lines, 19 MB), which Show puts into the box as the page shows it: the box says so and shows the text's beginning,
// read-only, and what it edits (Kept) stays whole, also when Change changes another field of its page.
inline void ExpectALongTextShownInPart(TPlainTextEdit& Box, const std::function<void(const QString&)>& Show,
                                       const std::function<QString()>& Kept, const std::function<void()>& Change) {
  const QString log = QStringLiteral("06:00 INFO 0000001\r\n").repeated(1000000);
  Show(log);
  EXPECT_TRUE(Box.HoldsPart());
  EXPECT_TRUE(Box.isReadOnly());
  EXPECT_TRUE(Box.toPlainText().startsWith(QLatin1String("Too long to edit here (20,000,000 characters)")))
      << Box.toPlainText().left(100).toStdString();
  EXPECT_TRUE(Box.toPlainText().contains(QLatin1String("06:00 INFO 0000001\n06:00 INFO 0000001")));
  Change();
  EXPECT_TRUE(Kept() == log) << "the text was not kept whole";
}
