/*
 * Converts between a QTextDocument and the TRichText model, and packs RTF into storage text.
 * CompressedString saves by turning the document into TRichText, writing it as RTF, compressing it
 * with zlib and encoding it as Base64. Loading reverses these steps, then either fills a document
 * through SetRichText or flattens the text through PlainText. The file-local helpers map list
 * styles, alignments and character formats between Qt and the model in both directions.
 */
#include "RichTextStorage.h"

#include "base/Base64.h"
#include "base/Inflate.h"
#include "base/MathUtils.h"

#include <QScopeGuard>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <zlib.h>

namespace {

// Both directions use this table: NumberingOf searches it by style, ListStyleOf by numbering.
constexpr std::pair<TRichNumbering, QTextListFormat::Style> ListStyles[] = {
    {TRichNumbering::rnBullet, QTextListFormat::ListDisc},
    {TRichNumbering::rnArabic, QTextListFormat::ListDecimal},
    {TRichNumbering::rnLowerLetter, QTextListFormat::ListLowerAlpha},
    {TRichNumbering::rnUpperLetter, QTextListFormat::ListUpperAlpha},
    {TRichNumbering::rnLowerRoman, QTextListFormat::ListLowerRoman},
    {TRichNumbering::rnUpperRoman, QTextListFormat::ListUpperRoman},
};

TRichNumbering NumberingOf(const QTextBlock& block) {
  const QTextList* list = block.textList();
  if (!list)
    return TRichNumbering::rnNone;
  for (const auto& [numbering, style] : ListStyles)
    if (style == list->format().style())
      return numbering;
  // A list in a style the table lacks, such as circle or square, is reported as a bullet list.
  return TRichNumbering::rnBullet;
}

QTextListFormat::Style ListStyleOf(TRichNumbering numbering) {
  for (const auto& [n, style] : ListStyles)
    if (n == numbering)
      return style;
  return QTextListFormat::ListDisc;
}

TRichAlignment AlignmentOf(Qt::Alignment alignment) {
  // Only the horizontal bits count. Left, leading and any combination not listed, such as right
  // together with AlignAbsolute, map to raLeft.
  switch (alignment & Qt::AlignHorizontal_Mask) {
  case Qt::AlignRight:
    return TRichAlignment::raRight;
  case Qt::AlignHCenter:
    return TRichAlignment::raCenter;
  case Qt::AlignJustify:
    return TRichAlignment::raJustify;
  default:
    return TRichAlignment::raLeft;
  }
}

Qt::Alignment QtAlignmentOf(TRichAlignment alignment) {
  switch (alignment) {
  case TRichAlignment::raRight:
    return Qt::AlignRight;
  case TRichAlignment::raCenter:
    return Qt::AlignHCenter;
  case TRichAlignment::raJustify:
    return Qt::AlignJustify;
  case TRichAlignment::raLeft:
    break;
  }
  return Qt::AlignLeft;
}

TRichCharFormat RichFormatOf(const QTextCharFormat& format, const QFont& defaultFont) {
  // Resolving against the default font fills in every property that the fragment's format leaves
  // unset.
  const QFont font = format.font().resolve(defaultFont);
  TRichCharFormat f;
  f.fontName = font.family();
  // A font sized in pixels is converted at 96 pixels per inch: 16 px gives 12 pt, stored as 24
  // half points.
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : font.pixelSize() * 72.0 / 96.0;
  f.halfPoints = static_cast<int>(Round(points * 2));
  f.bold = font.weight() >= QFont::Bold;
  f.italic = font.italic();
  f.underline = font.underline();
  f.strikeOut = font.strikeOut();
  // Only an explicit, non-empty foreground brush becomes a colour; otherwise clNone keeps the
  // automatic colour.
  if (format.hasProperty(QTextFormat::ForegroundBrush) && format.foreground().style() != Qt::NoBrush)
    f.color = FromQColor(format.foreground().color());
  return f;
}

QTextCharFormat QtFormatOf(const TRichCharFormat& f) {
  QTextCharFormat format;
  // An empty name or a zero size leaves that property unset, so the document default applies. The
  // other properties are always set explicitly; for example, 25 half points give 12.5 pt.
  if (!f.fontName.isEmpty())
    format.setFontFamilies({f.fontName});
  if (f.halfPoints > 0)
    format.setFontPointSize(f.halfPoints / 2.0);
  format.setFontWeight(f.bold ? QFont::Bold : QFont::Normal);
  format.setFontItalic(f.italic);
  format.setFontUnderline(f.underline);
  format.setFontStrikeOut(f.strikeOut);
  if (f.color != clNone)
    format.setForeground(ToQColor(f.color));
  return format;
}

QByteArray Compress(const QByteArray& bytes) {
  // compressBound is zlib's worst-case output size; the buffer is cut to the real length
  // afterwards. A zlib failure yields an empty array.
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  QByteArray out(static_cast<qsizetype>(size), Qt::Uninitialized);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(bytes.constData()),
                static_cast<uLong>(bytes.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
    return {};
  out.truncate(static_cast<qsizetype>(size));
  return out;
}

}  // namespace

QString PlainText(const TRichText& text) {
  QString out;
  for (size_t i = 0; i < text.paragraphs.size(); ++i) {
    if (i > 0)
      out += u'\n';
    for (const TRichRun& run : text.paragraphs[i].runs)
      out += run.text;
  }
  // Line breaks inside a paragraph also become newlines. Paragraphs "a", "" and "b" give "a", an
  // empty line and "b".
  out.replace(QChar(0x2028), u'\n');
  return out;
}

TRichText RichTextOf(const QTextDocument& document) {
  TRichText text;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    TRichParagraph p;
    p.alignment = AlignmentOf(block.blockFormat().alignment());
    p.numbering = NumberingOf(block);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      QString chars = fragment.text();
      // Object replacement characters stand for embedded objects, which a run's text cannot hold.
      chars.remove(QChar::ObjectReplacementCharacter);
      if (chars.isEmpty())
        continue;
      TRichCharFormat format = RichFormatOf(fragment.charFormat(), document.defaultFont());
      // Fragments can differ only in properties the model does not keep, so neighbours with equal
      // model formats merge into one run.
      if (!p.runs.empty() && p.runs.back().format == format)
        p.runs.back().text += chars;
      else
        p.runs.push_back({chars, std::move(format)});
    }
    text.paragraphs.push_back(std::move(p));
  }
  return text;
}

void SetRichText(QTextDocument& document, const TRichText& text) {
  // Undo is switched off while the content is replaced, so the load is not recorded. The scope
  // guard restores the previous setting on every exit, including an exception.
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  const auto restoreUndo = qScopeGuard([&] { document.setUndoRedoEnabled(undo); });
  document.clear();
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  QTextList* list = nullptr;
  TRichNumbering listNumbering = TRichNumbering::rnNone;
  for (size_t i = 0; i < text.paragraphs.size(); ++i) {
    const TRichParagraph& p = text.paragraphs[i];
    QTextBlockFormat blockFormat;
    blockFormat.setAlignment(QtAlignmentOf(p.alignment));
    // The first run's format becomes the block's character format, so an empty paragraph still
    // keeps its font and size.
    const QTextCharFormat first = p.runs.empty() ? QTextCharFormat() : QtFormatOf(p.runs.front().format);
    // clear() leaves one empty block, which the first paragraph reuses; each later paragraph
    // inserts a new block.
    if (i == 0) {
      cursor.setBlockFormat(blockFormat);
      cursor.setBlockCharFormat(first);
    } else
      cursor.insertBlock(blockFormat, first);
    // Consecutive paragraphs with the same numbering share one QTextList. An unnumbered paragraph
    // or a change of numbering ends it, so the next numbered paragraph starts a new list and its
    // count restarts.
    if (p.numbering == TRichNumbering::rnNone)
      list = nullptr;
    else if (list && listNumbering == p.numbering)
      list->add(cursor.block());
    else
      list = cursor.createList(ListStyleOf(listNumbering = p.numbering));
    for (const TRichRun& run : p.runs)
      cursor.insertText(run.text, QtFormatOf(run.format));
  }
  cursor.endEditBlock();
}

std::optional<QByteArray> StorageRtf(const QString& value) {
  return InflateZlib(MimeBase64Decode(value), MaxStorageRtfSize);
}

QString StorageTextOf(const QByteArray& rtf) {
  return MimeBase64Encode(Compress(rtf));
}

QString CompressedString(const QTextDocument& document) {
  if (document.toPlainText().isEmpty())
    return {};
  // A document whose plain text is empty is stored as the empty string rather than as RTF.
  return StorageTextOf(WriteRtf(RichTextOf(document)));
}

std::optional<TRichText> StoredRichText(const QString& value) {
  if (value.isEmpty())
    return std::nullopt;
  if (const auto rtf = StorageRtf(value))
    return ReadRtf(*rtf);
  return std::nullopt;
}

void SetCompressedString(QTextDocument& document, const QString& value) {
  if (value.isEmpty()) {
    document.clear();
    return;
  }
  // Any value that StoredRichText rejects is loaded verbatim as plain text.
  if (const std::optional<TRichText> text = StoredRichText(value))
    SetRichText(document, *text);
  else
    document.setPlainText(value);
}

QString DecompressString(const QString& memo) {
  if (memo.isEmpty())
    return {};
  const auto rtf = StorageRtf(memo);
  return rtf ? PlainText(ReadRtf(*rtf)) : memo;
}
