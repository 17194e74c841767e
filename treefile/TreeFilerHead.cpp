// The first node of a tree file, read from the file's first bytes alone.

#include "TreeFiler.h"

#include <QStringView>
#include <zlib.h>

namespace {

// The element that stands for a node whose name is no plain XML name, or that has none.
const QString NodeElement = QStringLiteral("NODE");

bool IsBlank(QChar c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// The text of an attribute value with the writer's escapes undone.
QString Unescaped(QStringView value) {
  QString text = value.toString();
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  text.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return text;
}

// The end of the markup at `at` that comes before the first element (a declaration, processing instruction,
// comment or document type), past its last character; -1 where it ends beyond the text.
qsizetype PrologMarkupEnd(const QString& text, qsizetype at) {
  const QStringView rest = QStringView(text).mid(at);
  const auto past = [&](QStringView close, qsizetype from) {
    const qsizetype found = text.indexOf(close, at + from);
    return found < 0 ? -1 : found + close.size();
  };
  if (rest.startsWith(u"<!--"))
    return past(u"-->", 4);
  if (rest.startsWith(u"<?"))
    return past(u"?>", 2);
  // A document type: its ">", after its internal subset where it has one.
  qsizetype close = text.indexOf(u'>', at);
  const qsizetype subset = text.indexOf(u'[', at);
  if (subset >= 0 && subset < close) {
    const qsizetype subsetEnd = text.indexOf(u']', subset);
    close = subsetEnd < 0 ? -1 : text.indexOf(u'>', subsetEnd);
  }
  return close < 0 ? -1 : close + 1;
}

// The ">" that closes the tag at `at`: the first outside quoted attribute values; -1 where the text ends first.
qsizetype TagClose(const QString& text, qsizetype at) {
  QChar quote;
  for (qsizetype i = at + 1; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!quote.isNull())
      quote = c == quote ? QChar() : quote;
    else if (c == u'"' || c == u'\'')
      quote = c;
    else if (c == u'>')
      return i;
  }
  return -1;
}

// The first element after the declaration, comments, processing instructions and document type.
TTreeHead ReadXMLHead(const QByteArray& head) {
  const QString text = XMLHeadText(head);
  qsizetype at = 0;
  for (;;) {
    while (at < text.size() && IsBlank(text[at]))
      ++at;
    if (at >= text.size() || text[at] != u'<')
      return {};
    if (text.mid(at + 1, 1) == u"?" || text.mid(at + 1, 1) == u"!") {
      at = PrologMarkupEnd(text, at);
      if (at <= 0)
        return {};
      continue;
    }
    const qsizetype close = TagClose(text, at);
    if (close < 0)
      return {};
    const QStringView tag = QStringView(text).mid(at + 1, close - at - 1);
    at = close + 1;
    if (tag.startsWith(u'/'))
      return {};
    // The element's name, then its attributes.
    qsizetype end = 0;
    while (end < tag.size() && !IsBlank(tag[end]) && tag[end] != u'/')
      ++end;
    const QStringView element = tag.left(end);
    if (element.isEmpty())
      return {};
    if (element != NodeElement)
      return {true, element.toString()};
    for (qsizetype i = end; i < tag.size();) {
      while (i < tag.size() && (IsBlank(tag[i]) || tag[i] == u'/'))
        ++i;
      const qsizetype equals = tag.indexOf(u'=', i);
      if (i >= tag.size() || equals < 0 || equals + 1 >= tag.size())
        break;
      const QStringView name = tag.mid(i, equals - i).trimmed();
      const QChar quote = tag[equals + 1];
      const qsizetype closing = tag.indexOf(quote, equals + 2);
      if ((quote != u'"' && quote != u'\'') || closing < 0)
        return {};
      if (name == u"Name")
        return {true, Unescaped(tag.mid(equals + 2, closing - equals - 2))};
      i = closing + 1;
    }
    return {true, {}};
  }
}

// The first record of the binary form: the marker "<>" and the node's name, each an int32 count of UTF-16LE units
// followed by the units, at the start of the inflated stream.
TTreeHead ReadBinaryHead(const QByteArray& head) {
  constexpr qsizetype Room = 16 + 2 * 256;  // the marker and a name of up to 256 units
  QByteArray out(Room, Qt::Uninitialized);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK)
    return {};
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(head.constData()));
  stream.avail_in = static_cast<uInt>(head.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = inflate(&stream, Z_SYNC_FLUSH);
  const qsizetype made = out.size() - stream.avail_out;
  inflateEnd(&stream);
  if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
    return {};
  const auto count = [&](qsizetype at) {
    return qint64(uchar(out[at])) | qint64(uchar(out[at + 1])) << 8 | qint64(uchar(out[at + 2])) << 16 |
           qint64(qint8(out[at + 3])) << 24;
  };
  if (made < 12 || count(0) != 2 || out.mid(4, 4) != QByteArray("<\0>\0", 4))
    return {};
  const qint64 units = count(8);
  if (units < 0 || 12 + 2 * units > made)
    return {};
  QString name;
  for (qsizetype i = 0; i < units; ++i)
    name += QChar(static_cast<char16_t>(uchar(out[12 + 2 * i]) | (uchar(out[13 + 2 * i]) << 8)));
  return {true, name};
}

}  // namespace

TTreeHead ReadTreeHead(const QByteArray& head) {
  return IsXMLData(head) ? ReadXMLHead(head) : ReadBinaryHead(head);
}
