#include "RichTextEdit.h"

#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <utility>
#include <vector>

QVariant UnreadResource(int Type) {
  // Empty, not invalid: for an invalid answer the document would read a local file of that name itself.
  if (Type != QTextDocument::ImageResource)
    return QByteArray();
  QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  return blank;
}

QImage DataUrlImage(const QUrl& Name) {
  if (Name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
    return {};
  // data:[<media type>][;base64],<data>
  const QByteArray rest = Name.toEncoded(QUrl::RemoveScheme);
  const qsizetype comma = rest.indexOf(',');
  if (comma < 0)
    return {};
  QByteArray data = QByteArray::fromPercentEncoding(rest.mid(comma + 1));
  if (rest.left(comma).toLower().endsWith(";base64"))
    data = QByteArray::fromBase64(data);
  return QImage::fromData(data);
}

TRichTextEdit::TRichTextEdit(QWidget* Parent) : QTextEdit(Parent) {}

QVariant TRichTextEdit::loadResource(int Type, const QUrl& Name) {
  if (Type == QTextDocument::ImageResource)
    if (const QImage image = DataUrlImage(Name); !image.isNull())
      return image;
  return UnreadResource(Type);
}

void TRichTextEdit::insertFromMimeData(const QMimeData* Source) {
  // The inserted text and the images taken out of it are one step to undo.
  QTextCursor edit = textCursor();
  edit.beginEditBlock();
  const int from = edit.selectionStart();
  const int kept = document()->characterCount() - (edit.selectionEnd() - from);
  QTextEdit::insertFromMimeData(Source);
  RemoveUncarriedImages(from, from + document()->characterCount() - kept);
  edit.endEditBlock();
}

void TRichTextEdit::RemoveUncarriedImages(int From, int To) {
  std::vector<std::pair<int, int>> spans;
  for (QTextBlock block = document()->findBlock(From); block.isValid() && block.position() < To; block = block.next())
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const QTextCharFormat format = fragment.charFormat();
      if (!format.isImageFormat() || !DataUrlImage(QUrl(format.toImageFormat().name())).isNull())
        continue;
      const int start = std::max(fragment.position(), From);
      const int end = std::min(fragment.position() + fragment.length(), To);
      if (start < end)
        spans.emplace_back(start, end);
    }
  QTextCursor cursor(document());
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    cursor.setPosition(span->first);
    cursor.setPosition(span->second, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  }
}
