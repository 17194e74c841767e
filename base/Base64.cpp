/*
 * Encodes bytes to base64 through one encoder, with or without "=" padding, and decodes through
 * one decoder that gathers six bits per alphabet character and emits each full byte. The two
 * decode forms differ only in stopping at or skipping other characters. The MIME form cuts the
 * padded text into 76-character lines.
 */
#include "Base64.h"

#include <array>

namespace {

constexpr char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr qsizetype MimeLineLength = 76;

// Maps each ASCII code to its six-bit value and every other code to -1, so 'a' gives 26.
constexpr std::array<int8_t, 128> DecodeTable() {
  std::array<int8_t, 128> t{};
  for (auto& v : t)
    v = -1;
  for (int i = 0; i < 64; ++i)
    t[static_cast<unsigned char>(Alphabet[i])] = static_cast<int8_t>(i);
  return t;
}

constexpr auto Table = DecodeTable();

QString Encode(const unsigned char* p, qsizetype size, bool pad) {
  QString out;
  out.reserve((size + 2) / 3 * 4);
  qsizetype i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = (p[i] << 16) | (p[i + 1] << 8) | p[i + 2];
    out += QLatin1Char(Alphabet[(v >> 18) & 63]);
    out += QLatin1Char(Alphabet[(v >> 12) & 63]);
    out += QLatin1Char(Alphabet[(v >> 6) & 63]);
    out += QLatin1Char(Alphabet[v & 63]);
  }
  // A one-byte tail gives two characters: 0x4D becomes 'T' (bits 010011) and 'Q' (bits 01 then
  // four zeros).
  if (size - i == 1) {
    const uint32_t v = p[i] << 16;
    out += QLatin1Char(Alphabet[(v >> 18) & 63]);
    out += QLatin1Char(Alphabet[(v >> 12) & 63]);
    if (pad)
      out += QLatin1String("==");
  } else if (size - i == 2) {
    const uint32_t v = (p[i] << 16) | (p[i + 1] << 8);
    out += QLatin1Char(Alphabet[(v >> 18) & 63]);
    out += QLatin1Char(Alphabet[(v >> 12) & 63]);
    out += QLatin1Char(Alphabet[(v >> 6) & 63]);
    if (pad)
      out += QLatin1Char('=');
  }
  return out;
}

// Foreign characters end the text (stopAtForeign) or are passed over.
QByteArray Decode(QStringView text, bool stopAtForeign) {
  QByteArray out;
  out.reserve(text.size() * 3 / 4);
  uint32_t acc = 0;
  int bits = 0;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u >= 128 || Table[u] < 0) {
      if (stopAtForeign)
        break;
      continue;
    }
    // Only the low bits matter: after a byte is emitted fewer than eight stay pending, and any
    // left at the end are dropped, so "TQ" (12 bits) yields the single byte 0x4D.
    acc = (acc << 6) | static_cast<uint32_t>(Table[u]);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((acc >> bits) & 0xFF);
    }
  }
  return out;
}

}  // namespace

QString Base64Encode(const QByteArray& bytes) {
  return Base64Encode(bytes.constData(), bytes.size());
}

QString Base64Encode(const char* data, qsizetype size) {
  return Encode(reinterpret_cast<const unsigned char*>(data), size, false);
}

QByteArray Base64Decode(QStringView text) {
  return Decode(text, true);
}

QString MimeBase64Encode(const QByteArray& bytes) {
  const QString flat = Encode(reinterpret_cast<const unsigned char*>(bytes.constData()), bytes.size(), true);
  QString out;
  out.reserve(flat.size() + flat.size() / MimeLineLength * 2);
  for (qsizetype i = 0; i < flat.size(); i += MimeLineLength) {
    const QStringView line = QStringView(flat).mid(i, MimeLineLength);
    out += line;
    // A full last line also gets CR LF; a shorter one does not, and empty input gives empty text.
    if (line.size() == MimeLineLength)
      out += QLatin1String("\r\n");
  }
  return out;
}

QByteArray MimeBase64Decode(QStringView text) {
  return Decode(text, false);
}
