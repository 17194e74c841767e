#include "PlainTextEdit.h"

#include "OutsideText.h"

#include <QMimeData>
#include <utility>

TPlainTextEdit::TPlainTextEdit(QWidget* Parent)
    : QPlainTextEdit(Parent),
      fPaste(*this, [this] { return document(); }, [this](const QString& Message) { emit PasteRefused(Message); }) {}

bool TPlainTextEdit::canInsertFromMimeData(const QMimeData* Source) const {
  return Source && (Source->hasText() || Source->hasHtml());
}

void TPlainTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (!Source || isReadOnly())
    return;
  TOutsideLayout layout = OutsideLayoutOf(*this, document()->defaultFont(), TOutsideImages::None);
  layout.PlainOnly = true;
  fPaste.Start(OutsideTextOf(*Source, PlainTextOfData), textCursor(), layout);
}
