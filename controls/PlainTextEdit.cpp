/*
 * Sends pastes, drops and whole-text replacements through one TOutsidePaste, which reports a
 * refusal as PasteRefused, and switches the editor between editing a whole field and showing only
 * its start, read-only. Every paste is laid out by PlainLayout: the document's default font, no
 * images, plain text only.
 */
#include "PlainTextEdit.h"

#include "OutsideText.h"
#include "base/ShownText.h"

#include <QMimeData>
#include <utility>

TPlainTextEdit::TPlainTextEdit(QWidget* Parent)
    : QPlainTextEdit(Parent),
      fPaste(*this, [this] { return document(); }, [this](const QString& Message) { emit PasteRefused(Message); }) {}

bool TPlainTextEdit::ShowEdited(const QString& Text) {
  // The same text is recognised by its data pointer and size, so only the very string or an
  // implicitly shared copy of it counts. An equal text held in other storage is shown again.
  if (HoldsPart() && Text.constData() == fPartOf.constData() && Text.size() == fPartOf.size())
    return false;
  const TEditedText edited = EditedText(Text);
  // A null fPartOf marks the whole text (HoldsPart reads it); while only part shows, it keeps the
  // given text for the comparison above.
  fPartOf = edited.Whole ? QString() : Text;
  setReadOnly(!edited.Whole);
  setPlainText(edited.Shown);
  return edited.Whole;
}

bool TPlainTextEdit::canInsertFromMimeData(const QMimeData* Source) const {
  // Accepts HTML that has no plain text as well, so such a drop is taken in rather than refused by
  // Qt.
  return Source && (Source->hasText() || Source->hasHtml());
}

void TPlainTextEdit::insertFromMimeData(const QMimeData* Source) {
  // A read-only box, one showing part of a text, takes nothing. Otherwise the paste replaces the
  // current selection.
  if (!Source || isReadOnly())
    return;
  fPaste.Start(OutsideTextOf(*Source, PlainTextOfData), textCursor(), PlainLayout());
}

void TPlainTextEdit::ReplaceWithOutsideText(std::function<TOutsideText()> Read) {
  // A cursor that selects the whole document, so the text that is read replaces all of it.
  QTextCursor all(document());
  all.select(QTextCursor::Document);
  fPaste.Start(std::move(Read), all, PlainLayout());
}

TOutsideLayout TPlainTextEdit::PlainLayout() const {
  TOutsideLayout layout = OutsideLayoutOf(*this, document()->defaultFont(), TOutsideImages::None);
  layout.PlainOnly = true;
  return layout;
}
