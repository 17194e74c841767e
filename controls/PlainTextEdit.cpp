#include "PlainTextEdit.h"

#include "OutsideText.h"

#include <QCoreApplication>
#include <QMimeData>
#include <QPointer>
#include <utility>

TPlainTextEdit::TPlainTextEdit(QWidget* Parent) : QPlainTextEdit(Parent) {}

bool TPlainTextEdit::canInsertFromMimeData(const QMimeData* Source) const {
  return Source && (Source->hasText() || Source->hasHtml());
}

void TPlainTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (!Source || isReadOnly())
    return;
  // A paste or drop supersedes one still being read.
  fPending.reset();
  if (Source->hasText() || !Source->hasHtml()) {
    QPlainTextEdit::insertFromMimeData(Source);
    return;
  }
  const quint64 serial = ++fPasteSerial;
  fPending = TPasteTarget{serial, textCursor(), document()->rootFrame()};
  QPointer<TPlainTextEdit> self(this);
  StartOutsideWork([self, serial, html = Source->html()] {
    QString text = TextOfOutsideHtml(html);
    QMetaObject::invokeMethod(QCoreApplication::instance(), [self, serial, text = std::move(text)] {
      if (self)
        self->PasteRead(serial, text);
    });
  });
}

void TPlainTextEdit::PasteRead(quint64 Serial, const QString& Text) {
  if (!fPending || fPending->Serial != Serial)
    return;
  TPasteTarget pending = std::move(*fPending);
  fPending.reset();
  if (pending.In(document()))
    pending.At.insertText(Text);
}
