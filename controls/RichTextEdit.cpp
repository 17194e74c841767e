#include "RichTextEdit.h"

#include "OutsideText.h"

#include <QMimeData>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <utility>

namespace {

const QString QtRichTextFormat = QStringLiteral("application/x-qrichtext");
const QString MarkdownFormat = QStringLiteral("text/markdown");

}  // namespace

TRichTextEdit::TRichTextEdit(QWidget* Parent)
    : QTextEdit(Parent),
      fPaste(
          *this, [this] { return document(); }, [this](const QString& Message) { emit PasteRefused(Message); },
          [this](const TOutsideDocument& Built, QTextCursor& At) { InsertRich(Built, At); }) {}

QVariant TRichTextEdit::loadResource(int Type, const QUrl& Name) {
  if (fKeepsImages && Type == QTextDocument::ImageResource)
    if (const QImage image = DataUrlImage(Name); !image.isNull())
      return image;
  return UnreadResource(Type);
}

bool TRichTextEdit::canInsertFromMimeData(const QMimeData* Source) const {
  if (!Source)
    return false;
  if (Source->hasText())
    return true;
  return acceptRichText() &&
         (Source->hasHtml() || Source->hasFormat(QtRichTextFormat) || Source->formats().value(0) == MarkdownFormat);
}

void TRichTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (!Source || isReadOnly())
    return;
  // The rich form QTextEdit takes: Markdown when the data gives it first, else Qt's own rich text, else HTML; else
  // the plain text. Each is read once; what goes in is built from what was read. Beyond the bounds, the data's own
  // plain text or, without one, that of its rich form.
  const bool rich = acceptRichText();
  const auto read = [rich](const QMimeData& Data) {
    TOutsideText text;
    text.OwnPlain = Data.text();
    if (rich && Data.formats().value(0) == MarkdownFormat)
      text = {TOutsideText::Markdown, QString::fromUtf8(Data.data(MarkdownFormat)), std::move(text.OwnPlain)};
    else if (rich && Data.hasFormat(QtRichTextFormat))
      text = {TOutsideText::Html, QString::fromUtf8(Data.data(QtRichTextFormat)), std::move(text.OwnPlain)};
    else if (rich && Data.hasHtml())
      text = {TOutsideText::Html, Data.html(), std::move(text.OwnPlain)};
    return text;
  };
  fPaste.Start(OutsideTextOf(*Source, read), textCursor(),
               OutsideLayoutOf(*this, document()->defaultFont(),
                               fKeepsImages ? TOutsideImages::Carried : TOutsideImages::None));
}

void TRichTextEdit::InsertRich(const TOutsideDocument& Built, QTextCursor& At) {
  // The images it carries, as it loaded them: the editor reads none of them again.
  for (const QUrl& name : Built.CarriedImages())
    document()->addResource(QTextDocument::ImageResource, name, Built.resource(QTextDocument::ImageResource, name));
  // The inserted text and its kept form are one step to undo.
  At.beginEditBlock();
  const int from = At.selectionStart();
  const int kept = document()->characterCount() - (At.selectionEnd() - from);
  At.insertFragment(QTextDocumentFragment(&Built));
  if (fKeptForm) {
    QTextCursor inserted(document());
    inserted.setPosition(from);
    inserted.setPosition(from + document()->characterCount() - kept, QTextCursor::KeepAnchor);
    TRichTextEdit scratch;  // a document that reads no file either
    QTextCursor(scratch.document()).insertFragment(inserted.selection());
    fKeptForm(*scratch.document());
    inserted.insertFragment(QTextDocumentFragment(scratch.document()));
  }
  At.endEditBlock();
}
