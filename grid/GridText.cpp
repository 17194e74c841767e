/*
 * Quotes grid fields and splits delimited text back into records and fields, so that
 * QuoteGridField and SplitGridText round-trip cell text. GridTextDelimiter chooses which delimiter
 * a pasted text uses by skipping quoted fields. The width helpers pass the text through ShownPart
 * before asking QFontMetrics, so that huge texts are measured only as far as they can show.
 */
#include "GridText.h"

#include "base/ShownText.h"

#include <QFontMetrics>
#include <QScreen>
#include <QWidget>

QString QuoteGridField(const QString& Field, QChar Delimiter) {
  // A quote inside a field does not force quoting; only a leading one does. For example `a"b`
  // stays as it is, while `"x` becomes `"""x"`.
  const bool quote = (!Delimiter.isNull() && Field.contains(Delimiter)) || Field.startsWith(u'"') ||
                     Field.contains(u'\t') || Field.contains(u'\r') || Field.contains(u'\n');
  if (!quote)
    return Field;
  QString quoted = Field;
  quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + quoted + u'"';
}

namespace {

bool IsLineBreak(QChar c) {
  return c == u'\r' || c == u'\n';
}

// Reads a quoted field that starts at pos (on its opening quote). On success the field ends right after its
// closing quote, which is followed by the delimiter, a line break or the end of the text.
bool ReadQuoted(const QString& text, qsizetype pos, QChar delimiter, QString& field, qsizetype& end) {
  QString value;
  qsizetype i = pos + 1;
  while (i < text.size()) {
    // A doubled quote is read as one literal quote. A single quote ends the field only when the
    // delimiter, a line break or the end of the text follows it.
    if (text[i] == u'"') {
      if (i + 1 < text.size() && text[i + 1] == u'"') {
        value += u'"';
        i += 2;
        continue;
      }
      const qsizetype next = i + 1;
      if (next == text.size() || IsLineBreak(text[next]) || (!delimiter.isNull() && text[next] == delimiter)) {
        field = value;
        end = next;
        return true;
      }
      // A closing quote followed by other text makes the caller reread the whole field unquoted,
      // opening quote included.
      return false;
    }
    value += text[i];
    ++i;
  }
  return false;
}

}  // namespace

QList<QStringList> SplitGridText(const QString& Text, QChar Delimiter) {
  QList<QStringList> records;
  QStringList fields;
  qsizetype pos = 0;
  const qsizetype size = Text.size();
  while (pos < size) {
    QString field;
    qsizetype end = pos;
    // When ReadQuoted fails, end is reset and the field is read raw up to the next delimiter or
    // line break.
    if (Text[pos] == u'"' && ReadQuoted(Text, pos, Delimiter, field, end)) {
      pos = end;
    } else {
      end = pos;
      while (end < size && !IsLineBreak(Text[end]) && (Delimiter.isNull() || Text[end] != Delimiter))
        ++end;
      field = Text.mid(pos, end - pos);
      pos = end;
    }
    fields << field;
    // Text ending without a line break still yields its last record.
    if (pos >= size) {
      records << fields;
      break;
    }
    if (Text[pos] == Delimiter && !Delimiter.isNull()) {
      ++pos;
      // A delimiter at the very end of the text adds an empty last field, so "a," gives the record
      // a and an empty field.
      if (pos == size)
        records << (fields << QString());
      continue;
    }
    // A line break ends the record.
    if (Text[pos] == u'\r' && pos + 1 < size && Text[pos + 1] == u'\n')
      ++pos;
    ++pos;
    records << fields;
    fields.clear();
  }
  return records;
}

QChar GridTextDelimiter(const QString& Text, QChar ListSeparator) {
  bool listSeparator = false;
  bool fieldStart = true;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const QChar c = Text[i];
    // Only a quote at the start of a field opens a quoted field, so tabs and separators inside it
    // are not counted.
    if (fieldStart && c == u'"') {
      // Skips a quoted field up to its closing quote (doubled quotes stand for one).
      for (++i; i < Text.size(); ++i)
        if (Text[i] == u'"') {
          if (i + 1 < Text.size() && Text[i + 1] == u'"')
            ++i;
          else
            break;
        }
      fieldStart = false;
      continue;
    }
    // A tab outside quotes settles the answer at once, even after list separators were seen.
    if (c == u'\t')
      return c;
    if (c == ListSeparator)
      listSeparator = true;
    fieldStart = c == ListSeparator || IsLineBreak(c);
  }
  return listSeparator ? ListSeparator : QChar();
}

QString ElideCellText(const QFontMetrics& Metrics, const QString& Text, Qt::TextElideMode Mode, int Width) {
  // ShownPart cuts the text to what Width can show before elidedText measures it.
  return Metrics.elidedText(ShownPart(Text, Width, Mode), Mode, Width);
}

bool CellTextWider(const QFontMetrics& Metrics, const QString& Text, int Width) {
  // A negative width is clamped to 0 for the cut, but the comparison still uses the original
  // Width.
  return Metrics.horizontalAdvance(ShownPart(Text, std::max(Width, 0))) > Width;
}

int ScreenTextWidth(const QWidget& Widget, const QFontMetrics& Metrics, const QString& Text) {
  const QScreen* screen = Widget.screen();
  // Without a screen, 4096 pixels is used as the width limit for the cut.
  return Metrics.horizontalAdvance(ShownPart(Text, screen ? screen->geometry().width() : 4096));
}
