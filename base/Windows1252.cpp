/*
 * Converts between text and Windows-1252 bytes. Encoding maps each code point through ByteOf, and
 * decoding maps each byte through Windows1252Char; both use the High table for bytes 0x80 to 0x9F.
 * DecodeAnsiText first looks for a UTF-8 or UTF-16 byte-order mark and uses Windows-1252 only when
 * there is none.
 */
#include "Windows1252.h"

#include <QList>
#include <QStringDecoder>
#include <array>

namespace {

// The characters of bytes 0x80 to 0x9F; a free byte maps to the control character of its own number.
constexpr std::array<char16_t, 32> High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178};

char ByteOf(char32_t c) {
  // Code points below 0x80 and from 0xA0 to 0xFF match their bytes one to one, as in Latin-1.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
    return static_cast<char>(c);
  // A linear search of the table; because the free bytes hold their own code points, U+0081 maps
  // back to 0x81.
  for (size_t i = 0; i < High.size(); ++i)
    if (High[i] == c)
      return static_cast<char>(0x80 + i);
  return '?';
}

}  // namespace

QByteArray EncodeWindows1252(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  // toUcs4 joins a surrogate pair into one code point, so a character the code page lacks yields a
  // single "?".
  for (const char32_t c : text.toUcs4())
    bytes += ByteOf(c);
  return bytes;
}

char16_t Windows1252Char(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : char16_t(byte);
}

QString DecodeWindows1252(const QByteArray& bytes) {
  // Each byte gives exactly one UTF-16 unit, so the text is sized to the byte count and filled in
  // place.
  QString text(bytes.size(), Qt::Uninitialized);
  QChar* out = text.data();
  for (const char b : bytes)
    *out++ = QChar(Windows1252Char(static_cast<unsigned char>(b)));
  return text;
}

bool DecodeByteOrderMark(const QByteArray& Bytes, QString& Text) {
  if (Bytes.startsWith("\xEF\xBB\xBF")) {
    Text = QString::fromUtf8(Bytes.mid(3));
    return true;
  }
  // FF FE marks little-endian UTF-16 and FE FF big-endian; the two-byte mark is dropped before
  // decoding.
  if (Bytes.startsWith("\xFF\xFE") || Bytes.startsWith("\xFE\xFF")) {
    QStringDecoder decoder(Bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    Text = decoder(Bytes.mid(2));
    return true;
  }
  return false;
}

QString DecodeAnsiText(const QByteArray& Bytes) {
  QString text;
  return DecodeByteOrderMark(Bytes, text) ? text : DecodeWindows1252(Bytes);
}
