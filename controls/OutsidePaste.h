#pragma once

// Text pasted or dropped into a text editor (TRichTextEdit, TPlainTextEdit) from outside. It is decided, built and
// laid out on a worker thread (OutsideText.h) while the user goes on working, and goes in where the caret or
// selection was when it came, as one step to undo; a refusal is told. It is dropped when the editor's whole text is
// replaced before it is built (setHtml, setPlainText, clear, another document), when the editor goes, and when a later
// paste or drop comes, which goes in instead. GUI thread only.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextCursor>
#include <QTextFrame>
#include <functional>
#include <optional>

class QAbstractScrollArea;
class QTextDocument;
class QThread;
class QWidget;
class TOutsideDocument;
struct TBuiltText;
struct TOutsideLayout;
struct TOutsideText;

class TOutsidePaste {
public:
  // The document Editor shows now.
  using TShown = std::function<QTextDocument*()>;
  // Tells that a paste was refused, and why.
  using TRefused = std::function<void(const QString& Message)>;
  // Puts rich text in at At, as one step to undo.
  using TInsertRich = std::function<void(const TOutsideDocument& Built, QTextCursor& At)>;
  // The pastes of Editor (a QTextEdit or a QPlainTextEdit, which outlives this), which shows Shown. Plain text goes in
  // without formatting of its own; rich text, which only an editor with InsertRich is given, by InsertRich; a refusal
  // is told by Refused.
  TOutsidePaste(QAbstractScrollArea& Editor, TShown Shown, TRefused Refused, TInsertRich InsertRich = {});
  TOutsidePaste(const TOutsidePaste&) = delete;
  TOutsidePaste& operator=(const TOutsidePaste&) = delete;

  // Reads the text (Read, OutsideText.h) and builds it, laid out as Layout says, to go in at At (the editor's caret or
  // selection); a paste still being built is dropped.
  void Start(std::function<TOutsideText()> Read, const QTextCursor& At, const TOutsideLayout& Layout);
  // Whether a paste is being built.
  bool Pending() const { return fPending.has_value(); }
  // The thread that decided and built the last paste that was not superseded by a later one (whether it went in, was
  // refused, or found the text it came into replaced); none before one came.
  QThread* DecidedOn() const { return fDecidedOn; }

private:
  // Where a paste goes once it is built: the caret or selection as it was when the text came, while the editor still
  // shows the text it came into (a replacement of the whole text deletes its root frame).
  struct TTarget {
    quint64 Serial = 0;
    QTextCursor At;
    QPointer<QTextFrame> Root;
  };
  void Built(quint64 Serial, TBuiltText Built);

  QAbstractScrollArea& fEditor;
  const TShown fShown;
  const TRefused fRefused;
  const TInsertRich fInsertRich;
  std::optional<TTarget> fPending;
  quint64 fSerial = 0;
  QThread* fDecidedOn = nullptr;
};

// Tells the user in a message box over Owner why a paste or drop was refused, once the event that brought it has been
// handled (a box inside a drop would hold the program the text was dragged from).
void TellRefusedPaste(const QString& Message, QWidget& Owner);
// Tells each refusal of the pastes and drops into Editor (a TRichTextEdit or a TPlainTextEdit) over Owner.
template <class TEditor>
void ShowRefusedPastes(TEditor& Editor, QWidget& Owner) {
  QObject::connect(&Editor, &TEditor::PasteRefused, &Owner,
                   [&Owner](const QString& Message) { TellRefusedPaste(Message, Owner); });
}
