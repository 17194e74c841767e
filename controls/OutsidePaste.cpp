#include "OutsidePaste.h"

#include "Dialogs.h"
#include "OutsideText.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <utility>

namespace {

// While it lives, View shows its vertical scroll bar where text taller than the view goes in and the bar is not shown
// yet: the text is laid out once, at the width the bar leaves (a bar that came with the text would lay the whole text
// out again).
class TScrollBarFirst {
public:
  TScrollBarFirst(QAbstractScrollArea& View, bool Tall) {
    if (!Tall || View.verticalScrollBar()->isVisible() || View.verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded)
      return;
    fView = &View;
    View.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  }
  ~TScrollBarFirst() {
    if (fView)
      fView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  }
  TScrollBarFirst(const TScrollBarFirst&) = delete;
  TScrollBarFirst& operator=(const TScrollBarFirst&) = delete;

private:
  QAbstractScrollArea* fView = nullptr;  // while its bar is shown first
};

}  // namespace

TOutsidePaste::TOutsidePaste(QAbstractScrollArea& Editor, TShown Shown, TRefused Refused, TInsertRich InsertRich)
    : fEditor(Editor), fShown(std::move(Shown)), fRefused(std::move(Refused)), fInsertRich(std::move(InsertRich)) {}

void TOutsidePaste::Start(std::function<TOutsideText()> Read, const QTextCursor& At, const TOutsideLayout& Layout) {
  const quint64 serial = ++fSerial;
  fPending = TTarget{serial, At, At.document()->rootFrame()};
  BuildOutsideText(std::move(Read), {}, Layout, &fEditor,
                   [this, serial](TBuiltText Built) { this->Built(serial, std::move(Built)); });
}

void TOutsidePaste::Built(quint64 Serial, TBuiltText Built) {
  if (!fPending || fPending->Serial != Serial)
    return;
  fDecidedOn = Built.DecidedOn;
  const TTarget pending = std::move(*fPending);
  fPending.reset();
  // The whole text replaced meanwhile, or another document shown: the paste is dropped.
  const QTextDocument* shown = fShown();
  if (pending.At.document() != shown || !pending.Root || pending.Root != shown->rootFrame())
    return;
  QTextCursor at = pending.At;
  const TScrollBarFirst bar(fEditor, Built.Tall);
  switch (Built.Bounded.Form) {
    case TBoundedText::Rich:
      if (fInsertRich)
        fInsertRich(*Built.Document, at);
      break;
    case TBoundedText::Plain:
      if (!Built.Bounded.Text.isEmpty())
        at.insertFragment(QTextDocumentFragment::fromPlainText(Built.Bounded.Text));
      break;
    case TBoundedText::Refused:
      fRefused(Built.Bounded.Refusal);
      break;
  }
}

void TellRefusedPaste(const QString& Message, QWidget& Owner) {
  QMetaObject::invokeMethod(&Owner, [Message, &Owner] { ShowMessage(Message, &Owner); }, Qt::QueuedConnection);
}
