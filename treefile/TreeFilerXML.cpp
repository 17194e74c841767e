#include "TreeFilerXML.h"

#include "TreeFiler.h"
#include "TreeFilerNodeAccess.h"
#include "base/Exception.h"
#include "base/SysUtils.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace {

// A single token may grow the read buffer up to this size; only a longer one is "Line too long".
constexpr qsizetype kMaxTokenSize = qsizetype(1) << 30;
constexpr size_t kFlushSize = size_t(1) << 20;

constexpr char DeclarationLatin1[] = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>";
constexpr char DeclarationUTF8[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
constexpr char16_t StoredLineBreak = u'\u00FF';

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return -1;
}

int CountLineFeeds(const char* p, const char* end) {
  int count = 0;
  while (p < end && (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
    ++count;
    ++p;
  }
  return count;
}

bool StartsWith(QByteArrayView text, const char* prefix) {
  const qsizetype n = static_cast<qsizetype>(std::strlen(prefix));
  return text.size() >= n && std::memcmp(text.data(), prefix, static_cast<size_t>(n)) == 0;
}

bool SameAsciiBytes(QByteArrayView a, const char* b) {
  const qsizetype n = static_cast<qsizetype>(std::strlen(b));
  if (a.size() != n)
    return false;
  for (qsizetype i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z')
      x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z')
      y = static_cast<char>(y + 32);
    if (x != y)
      return false;
  }
  return true;
}

// The token's bytes without CR LF and LF CR pairs.
QByteArray WithoutLinePairs(QByteArrayView v) {
  QByteArray out;
  out.reserve(v.size());
  const qsizetype n = v.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = v[i];
    if (i + 1 < n && ((c == '\r' && v[i + 1] == '\n') || (c == '\n' && v[i + 1] == '\r'))) {
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

bool HasLineBreak(QByteArrayView v) {
  return std::memchr(v.data(), '\r', static_cast<size_t>(v.size())) ||
         std::memchr(v.data(), '\n', static_cast<size_t>(v.size()));
}

// The character that an entity or character reference stands for, and the reference's length in bytes (0 for
// text that stands for no character).
struct TXMLReference {
  char32_t code = 0;
  size_t length = 0;
};

// The named entity at p, of rest bytes at most, when it is this one.
template <size_t N>
TXMLReference NamedEntity(const char* p, size_t rest, const char (&entity)[N], char32_t code) {
  if (rest >= N - 1 && std::memcmp(p, entity, N - 1) == 0)
    return {code, N - 1};
  return {};
}

// The entity or character reference that begins at p (its "&") in a text that ends at end. A reference to no
// character (to NUL, to a surrogate, past U+10FFFF), a malformed one, an unknown name and one without its ";"
// stand for none: such text is read as it is written.
TXMLReference ReadReference(const char* p, const char* end) {
  const size_t rest = static_cast<size_t>(end - p);
  if (rest < 4 || p[0] != '&')
    return {};
  if (p[1] == '#') {
    const bool hex = p[2] == 'x';
    const char32_t base = hex ? 16 : 10;
    const size_t first = hex ? 3 : 2;
    size_t i = first;
    char32_t code = 0;
    for (; i < rest; ++i) {
      const auto c = static_cast<unsigned char>(p[i]);
      const int digit = hex ? HexDigit(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
      if (digit < 0)
        break;
      code = std::min<char32_t>(code * base + static_cast<char32_t>(digit), 0x110000);  // past U+10FFFF it stays past
    }
    if (i == first || i == rest || p[i] != ';' || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code < 0xE000))
      return {};
    return {code, i + 1};
  }
  // The named entities, told apart by their second byte.
  switch (p[1]) {
  case 'l': return NamedEntity(p, rest, "&lt;", '<');
  case 'g': return NamedEntity(p, rest, "&gt;", '>');
  case 'q': return NamedEntity(p, rest, "&quot;", '"');
  case 'a': return p[2] == 'm' ? NamedEntity(p, rest, "&amp;", '&') : NamedEntity(p, rest, "&apos;", '\'');
  default: return {};
  }
}

// As ReadReference, where a reference to CR, to LF, or to CR followed by one to LF is a line break, given as CR.
TXMLReference ReadLineReference(const char* p, const char* end) {
  TXMLReference reference = ReadReference(p, end);
  if (reference.code == U'\n') {
    reference.code = U'\r';
  } else if (reference.code == U'\r') {
    const TXMLReference next = ReadReference(p + reference.length, end);
    if (next.code == U'\n')
      reference.length += next.length;
  }
  return reference;
}

// Writes a character as UTF-8; returns the end of its bytes.
char* PutUTF8(char* out, char32_t code) {
  if (code < 0x80) {
    *out++ = static_cast<char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<char>(0xC0 | (code >> 6));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (code >> 12));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (code >> 18));
    *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// Appends bytes with their entities and character references decoded, the characters as UTF-8 (one pass, so
// "&amp;lt;" gives "&lt;"). With lineBreaks (an element's text), a line break of references (ReadLineReference)
// appends CR LF.
void AppendDecoded(QByteArray& out, QByteArrayView text, bool lineBreaks) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* amp = static_cast<const char*>(std::memchr(p, '&', static_cast<size_t>(end - p)));
    if (!amp) {
      out.append(p, end - p);
      return;
    }
    out.append(p, amp - p);
    const TXMLReference reference = lineBreaks ? ReadLineReference(amp, end) : ReadReference(amp, end);
    if (reference.length == 0) {
      out += '&';
      p = amp + 1;
    } else if (lineBreaks && reference.code == U'\r') {
      out += "\r\n";
      p = amp + reference.length;
    } else {
      char bytes[4];
      out.append(bytes, PutUTF8(bytes, reference.code) - bytes);
      p = amp + reference.length;
    }
  }
}

QString BytesToString(QByteArrayView bytes, bool utf8) {
  return utf8 ? QString::fromUtf8(bytes) : QString::fromLatin1(bytes);
}

QByteArray StringToBytes(const QString& text, bool utf8) {
  return utf8 ? text.toUtf8() : text.toLatin1();
}

// Short byte texts compared in place (names: a call of memcmp costs more).
bool SameBytes(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// The first c in [p, end), or end: eight bytes at a time.
char* FindByte(char* p, char* end, char c) {
  if constexpr (std::endian::native != std::endian::little) {
    char* found = static_cast<char*>(std::memchr(p, c, static_cast<size_t>(end - p)));
    return found ? found : end;
  }
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHighs = 0x8080808080808080ull;
  const uint64_t pattern = kOnes * static_cast<unsigned char>(c);
  while (end - p >= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    word ^= pattern;
    const uint64_t found = (word - kOnes) & ~word & kHighs;
    if (found)
      return p + (std::countr_zero(found) >> 3);
    p += 8;
  }
  while (p < end && *p != c)
    ++p;
  return p;
}

// Decodes the entities and character references of an attribute value [begin, end) in place, the characters as
// UTF-8 (never longer than their references) and a line break of references (ReadLineReference) as U+00FF, the
// line break of the stored form, so that the attribute's line stays one line; returns the new end.
char* DecodeInPlace(char* begin, char* end) {
  // The bytes before the first entity stay as they are.
  char* first = static_cast<char*>(std::memchr(begin, '&', static_cast<size_t>(end - begin)));
  if (!first)
    return end;
  char* out = first;
  for (char* in = first; in < end;) {
    if (*in == '&') {
      const TXMLReference reference = ReadLineReference(in, end);
      if (reference.length > 0) {
        out = PutUTF8(out, reference.code == U'\r' ? StoredLineBreak : reference.code);
        in += reference.length;
        continue;
      }
    }
    *out++ = *in++;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

// Characters that stand for themselves in escaped names and comments.
constexpr std::array<bool, 128> PlainNameCharacters() {
  std::array<bool, 128> plain{};
  for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ -*,.[]()"))
    plain[static_cast<unsigned char>(c)] = true;
  return plain;
}
constexpr auto PlainName = PlainNameCharacters();

// Bytes of a narrow item text that the writer copies as they are: all but CR and the entity characters (and
// bytes from 0x80, which need a look in the 8-bit form).
constexpr std::array<bool, 256> TextBytesPlain() {
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c)
    plain[static_cast<size_t>(c)] = c != '\r' && c != '&' && c != '<' && c != '>' && c != '"';
  return plain;
}
constexpr auto TextByteIsPlain = TextBytesPlain();

// Bytes of a text piece that the reader has to look at: entities, line breaks and NUL.
constexpr std::array<bool, 256> TextBytesSpecial() {
  std::array<bool, 256> special{};
  special['&'] = special['\r'] = special['\n'] = special[0] = true;
  return special;
}
constexpr auto TextByteSpecial = TextBytesSpecial();
constexpr char HexDigits[] = "0123456789ABCDEF";

// The XML text being written: kept in memory, or handed to the device in pieces of about kFlushSize bytes
// (always at a line end).
class TXMLOutput {
public:
  explicit TXMLOutput(QIODevice* device) : fDevice(device) {}

  template <size_t N>
  void Put(const char (&literal)[N]) {
    Append(literal, N - 1);
  }
  void Put(char c) { *Room(1) = c; ++fSize; }
  void Append(const char* data, size_t size) {
    std::memcpy(Room(size), data, size);
    fSize += size;
  }
  void PutBytes(QByteArrayView bytes) { Append(bytes.data(), static_cast<size_t>(bytes.size())); }
  void PutAscii(const QString& text) {
    char* out = Room(static_cast<size_t>(text.size()));
    for (const QChar c : text)
      *out++ = static_cast<char>(c.unicode());
    fSize = static_cast<size_t>(out - fData.get());
  }
  void Indent(int level) {
    const size_t count = static_cast<size_t>(2 * level);
    std::memset(Room(count), ' ', count);
    fSize += count;
  }
  void LineEnd() {
    Put("\r\n");
    if (fDevice && fSize >= kFlushSize)
      Flush();
  }
  void Flush() {
    if (!fDevice || fSize == 0)
      return;
    const qint64 size = static_cast<qint64>(fSize);
    if (fDevice->write(fData.get(), size) != size)
      throw Exception(QStringLiteral("Cannot write the XML text: %1").arg(fDevice->errorString()));
    fSize = 0;
  }
  std::string_view Text() const { return {fData.get(), fSize}; }
  void Clear() { fSize = 0; }

  // Element texts and attribute values: "&", "<", ">" and the double quote as entities, CR LF as "<br/>".
  void PutEscaped(QByteArrayView bytes) {
    const qsizetype n = bytes.size();
    char* out = Room(static_cast<size_t>(n) * 6);
    for (qsizetype i = 0; i < n; ++i) {
      const char c = bytes[i];
      if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
        out = Copy(out, "<br/>");
        ++i;
      } else {
        out = PutEscapedAscii(out, c);
      }
    }
    fSize = static_cast<size_t>(out - fData.get());
  }

  // A stored item text in its display form (U+00FF, and in a narrow text the byte CR, is a line break),
  // escaped as above.
  void PutStoredText(const TTreeFilerNodeAccess::Text& text, bool utf8) {
    const size_t size = text.bits & TTreeFilerNodeAccess::kLengthMask;
    if (text.bits & TTreeFilerNodeAccess::kWide)
      PutWideText(static_cast<const char16_t*>(text.data), static_cast<qsizetype>(size), utf8);
    else
      PutNarrowText(static_cast<const char*>(text.data), size, utf8);
  }

  // UTF-8 (valid, without U+00FF) with the byte CR for a line break.
  void PutNarrowText(const char* p, size_t n, bool utf8) {
    char* out = Room(n * 6);
    for (size_t i = 0; i < n;) {
      // The run of bytes that stand for themselves.
      size_t run = i;
      while (run < n && (TextByteIsPlain[static_cast<unsigned char>(p[run])] || (utf8 && p[run] & 0x80)))
        ++run;
      std::memcpy(out, p + i, run - i);
      out += run - i;
      i = run;
      if (i == n)
        break;
      const auto c = static_cast<unsigned char>(p[i]);
      if (c == '\r') {
        out = Copy(out, "<br/>");
        ++i;
      } else if (c < 0x80) {
        out = PutEscapedAscii(out, static_cast<char>(c));
        ++i;
      } else if (utf8) {
        *out++ = static_cast<char>(c);
        ++i;
      } else {
        // One byte per UTF-16 unit of the character: its code up to U+00FF, else "?".
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        if (length == 2) {
          const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(p[i + 1]) & 0x3Fu);
          *out++ = code <= 0xFF ? static_cast<char>(code) : '?';
        } else {
          *out++ = '?';
          if (length == 4)
            *out++ = '?';
        }
        i += length;
      }
    }
    fSize = static_cast<size_t>(out - fData.get());
  }

  void PutIndex(int32_t index) {
    char* out = Room(16);
    *out++ = '[';
    out = std::to_chars(out, out + 12, index).ptr;
    *out++ = ']';
    fSize = static_cast<size_t>(out - fData.get());
  }

  void PutWideText(const char16_t* p, qsizetype n, bool utf8) {
    char* out = Room(static_cast<size_t>(n) * 6);  // no unit takes more than 6 bytes ("&quot;")
    for (qsizetype i = 0; i < n; ++i) {
      const char16_t c = p[i];
      if (c < 0x80) {
        out = PutEscapedAscii(out, static_cast<char>(c));
      } else if (c == StoredLineBreak) {
        out = Copy(out, "<br/>");
      } else if (!utf8) {
        *out++ = c <= 0xFF ? static_cast<char>(c) : '?';
      } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
        const char32_t u = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
        ++i;
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        const char16_t u = c >= 0xD800 && c < 0xE000 ? u'\uFFFD' : c;
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    fSize = static_cast<size_t>(out - fData.get());
  }

  // A name or comment escaped as TreeFilerEscapeName does.
  void PutEscapedName(const QString& text) {
    char* out = Room(static_cast<size_t>(text.size()) * 6);
    for (const QChar qc : text) {
      const char16_t c = qc.unicode();
      if (c < 0x80 && PlainName[c]) {
        *out++ = static_cast<char>(c);
      } else if (c == u'%') {
        out = Copy(out, "%%");
      } else if (c <= 0xFF) {
        *out++ = '%';
        *out++ = HexDigits[c >> 4];
        *out++ = HexDigits[c & 15];
      } else {
        out = Copy(out, "%u");
        for (int shift = 12; shift >= 0; shift -= 4)
          *out++ = HexDigits[(c >> shift) & 15];
      }
    }
    fSize = static_cast<size_t>(out - fData.get());
  }

private:
  // Room for size more bytes at the end.
  char* Room(size_t size) {
    if (fSize + size > fCapacity) {
      const size_t capacity = std::max({fSize + size, fCapacity * 2, fDevice ? kFlushSize + 65536 : size_t(4096)});
      auto data = std::make_unique_for_overwrite<char[]>(capacity);
      if (fSize > 0)
        std::memcpy(data.get(), fData.get(), fSize);
      fData = std::move(data);
      fCapacity = capacity;
    }
    return fData.get() + fSize;
  }

  template <size_t N>
  static char* Copy(char* out, const char (&literal)[N]) {
    std::memcpy(out, literal, N - 1);
    return out + N - 1;
  }

  static char* PutEscapedAscii(char* out, char c) {
    switch (c) {
    case '&': return Copy(out, "&amp;");
    case '<': return Copy(out, "&lt;");
    case '>': return Copy(out, "&gt;");
    case '"': return Copy(out, "&quot;");
    default: *out = c; return out + 1;
    }
  }

  QIODevice* fDevice;
  std::unique_ptr<char[]> fData;
  size_t fSize = 0;
  size_t fCapacity = 0;
};

void PutDeclaration(TXMLOutput& out, bool utf8) {
  if (utf8)
    out.Put(DeclarationUTF8);
  else
    out.Put(DeclarationLatin1);
  out.LineEnd();
}

// Whether a line of a stored text (lines end at U+00FF, in a narrow text at the byte CR) begins or ends with a
// character up to the blank: such a text is written with xml:space="preserve" so that the reader keeps those
// characters.
bool NeedsPreserve(const TTreeFilerNodeAccess::Text& text) {
  const size_t n = text.bits & TTreeFilerNodeAccess::kLengthMask;
  if (text.bits & TTreeFilerNodeAccess::kWide) {
    const auto* p = static_cast<const char16_t*>(text.data);
    for (size_t i = 0; i < n; ++i)
      if (p[i] <= 0x20 && (i == 0 || p[i - 1] == StoredLineBreak || i == n - 1 || p[i + 1] == StoredLineBreak))
        return true;
    return false;
  }
  const auto* p = static_cast<const unsigned char*>(text.data);
  for (size_t i = 0; i < n; ++i)
    if (p[i] <= 0x20 && p[i] != '\r' && (i == 0 || p[i - 1] == '\r' || i == n - 1 || p[i + 1] == '\r'))
      return true;
  return false;
}

void PutItemAttributes(TXMLOutput& out, const TTreeFilerNodeAccess::Text& text) {
  if (NeedsPreserve(text))
    out.Put(" xml:space=\"preserve\"");
  if ((text.bits & TTreeFilerNodeAccess::kLengthMask) == 0)
    out.Put(" EmptyLine=\"1\"");
}

// The element name of a node: its name itself when that is a plain XML name, else "NODE" (with a Name attribute).
void PutElementName(TXMLOutput& out, const TTreeFilerNode& node) {
  const TTreeFilerName* base = TTreeFilerNodeAccess::Base(node);
  if (base && base->bare && !TTreeFilerNodeAccess::Indexed(node))
    out.PutAscii(base->text);
  else
    out.Put("NODE");
}

// "<" and the element name with the Name and Comment attributes, indented for its level.
void PutStartTagOpen(TXMLOutput& out, const TTreeFilerNode& node, int level) {
  using Access = TTreeFilerNodeAccess;
  const TTreeFilerName* base = Access::Base(node);
  const bool indexed = Access::Indexed(node);
  const bool bare = base && base->bare && !indexed;
  const bool unnamed = (!base || base->text.isEmpty()) && !indexed;
  out.Indent(level);
  out.Put('<');
  PutElementName(out, node);
  if (!bare && !unnamed) {
    out.Put(" Name=\"");
    out.PutEscapedName(base->text);
    if (indexed)
      out.PutIndex(Access::Index(node));
    out.Put('"');
  }
  const QString& comment = node.Comment();
  if (!comment.isEmpty()) {
    out.Put(" Comment=\"");
    out.PutEscapedName(comment);
    out.Put('"');
  }
}

void PutEndTag(TXMLOutput& out, const TTreeFilerNode& node) {
  out.Put("</");
  PutElementName(out, node);
  out.Put('>');
  out.LineEnd();
}

// A node and its children, those of source (when not null) after its own.
void WriteTreeNode(TXMLOutput& out, const TTreeFilerNode& node, int level, bool utf8,
                   const TTreeFilerChildSource* source) {
  using Access = TTreeFilerNodeAccess;
  using Text = Access::Text;
  const int count = Access::ItemCount(node);
  const Text first = count > 0 ? Access::Item(node, 0) : Text{};
  const bool single = count == 1 && (first.bits & Access::kHasValue);
  const bool multi = count > 1 && node.HasValue();
  const bool hasText = single && (first.bits & Access::kLengthMask) != 0;
  const int added = source ? source->Count(node) : 0;
  const bool hasChildren = multi || node.NodeCount() > 0 || added > 0;

  PutStartTagOpen(out, node, level);
  if (single)
    PutItemAttributes(out, first);
  if (!hasText && !hasChildren) {
    out.Put("/>");
    out.LineEnd();
    return;
  }
  out.Put('>');
  if (hasText)
    out.PutStoredText(first, utf8);
  if (hasChildren) {
    out.LineEnd();
    if (multi) {
      for (int i = 0; i < count; ++i) {
        const Text item = Access::Item(node, i);
        const bool hasValue = item.bits & Access::kHasValue;
        out.Indent(level + 1);
        out.Put("<VALUE");
        if (hasValue)
          PutItemAttributes(out, item);
        if (hasValue && (item.bits & Access::kLengthMask) != 0) {
          out.Put('>');
          out.PutStoredText(item, utf8);
          out.Put("</VALUE>");
        } else {
          out.Put("/>");
        }
        out.LineEnd();
      }
    }
    TTreeFilerNode* const* children = Access::Children(node);
    for (int i = 0; i < node.NodeCount(); ++i)
      WriteTreeNode(out, *children[i], level + 1, utf8, source);
    if (added > 0)
      WriteAddedChildren(*source, node, added, [&](const TTreeFilerNode& child) {
        WriteTreeNode(out, child, level + 1, utf8, nullptr);
      });
    out.Indent(level);
  }
  PutEndTag(out, node);
}

void WriteXMLNode(TXMLOutput& out, const TXMLNode& node, int level, bool utf8) {
  out.Indent(level);
  out.Put('<');
  out.PutBytes(node.Name());
  const TStringList& attributes = node.Attributes();
  for (qsizetype i = 0; i < attributes.Count(); ++i) {
    const QString& line = attributes[i];
    const qsizetype eq = line.indexOf(u'=');
    out.Put(' ');
    out.PutEscaped(StringToBytes(eq < 0 ? line : line.left(eq), utf8));
    out.Put("=\"");
    if (eq >= 0)
      out.PutEscaped(StringToBytes(line.mid(eq + 1), utf8));
    out.Put('"');
  }
  if (node.Value().isEmpty() && node.Count() == 0) {
    out.Put("/>");
    out.LineEnd();
    return;
  }
  out.Put('>');
  out.PutEscaped(node.Value());
  if (node.Count() > 0) {
    out.LineEnd();
    for (int i = 0; i < node.Count(); ++i)
      WriteXMLNode(out, *node.GetNodes(i), level + 1, utf8);
    out.Indent(level);
  }
  out.Put("</");
  out.PutBytes(node.Name());
  out.Put('>');
  out.LineEnd();
}

// Splits a whole XML text into the two entries of the string-list form: the declaration, then the rest
// without its final line end, each byte one character.
void SplitIntoLines(std::string_view text, QStringList& lines) {
  lines.clear();
  const size_t firstEnd = text.find("\r\n");
  lines.append(QString::fromLatin1(text.data(), static_cast<qsizetype>(firstEnd)));
  size_t rest = firstEnd + 2;
  size_t end = text.size();
  if (end >= rest + 2 && text.compare(end - 2, 2, "\r\n") == 0)
    end -= 2;
  lines.append(QString::fromLatin1(text.data() + rest, static_cast<qsizetype>(end - rest)));
}

QByteArray JoinLines(const QStringList& lines) {
  return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// ---------------------------------------------------------------------------------------------------------
// Reading: tokens to elements

// The attributes of a tag: double quotes removed (they only switch a quoted state), blanks outside quotes
// separate the Name=Value pieces, each piece decoded (AppendDecoded, references to CR and LF as those characters).
class TXMLAttributeList {
public:
  // The attributes the readers look at; the first piece of each name (ASCII case ignored) counts.
  enum Known { kName, kComment, kValue, kDataType, kEmptyLine, kXmlSpace, kKnownCount };

  void Parse(QByteArrayView text) {
    fText.clear();
    fPieces.clear();
    std::fill(std::begin(fKnown), std::end(fKnown), -1);
    if (text.isEmpty())
      return;
    bool quoted = false;
    qsizetype start = 0;
    for (const char c : text) {
      if (c == '"') {
        quoted = !quoted;
      } else if (!quoted && IsBlank(c)) {
        ClosePiece(start);
      } else {
        fText += c;
      }
    }
    ClosePiece(start);
  }

  qsizetype Count() const { return static_cast<qsizetype>(fPieces.size()); }
  QByteArrayView Line(qsizetype i) const { return {fText.data() + fPieces[i].start, fPieces[i].size}; }

  bool Find(Known name, QByteArrayView& value) const {
    const qsizetype i = fKnown[name];
    if (i < 0)
      return false;
    const Piece& piece = fPieces[static_cast<size_t>(i)];
    value = QByteArrayView(fText.data() + piece.start + piece.eq + 1, piece.size - piece.eq - 1);
    return true;
  }
  bool Is(Known name, const char* expected) const {
    QByteArrayView value;
    return Find(name, value) && value == QByteArrayView(expected);
  }

private:
  struct Piece {
    qsizetype start;
    qsizetype size;
    qsizetype eq;  // offset of the first "=", -1 when none
  };

  void ClosePiece(qsizetype& start) {
    const qsizetype end = static_cast<qsizetype>(fText.size());
    if (end == start)
      return;
    if (fText.find('&', static_cast<size_t>(start)) != std::string::npos) {
      QByteArray decoded;
      AppendDecoded(decoded, QByteArrayView(fText.data() + start, end - start), false);
      fText.replace(static_cast<size_t>(start), static_cast<size_t>(end - start), decoded.constData(),
                    static_cast<size_t>(decoded.size()));
    }
    const qsizetype size = static_cast<qsizetype>(fText.size()) - start;
    const size_t eq = fText.find('=', static_cast<size_t>(start));
    if (eq != std::string::npos) {
      static const char* const Names[kKnownCount] = {"Name", "Comment", "Value", "DataType", "EmptyLine", "xml:space"};
      const QByteArrayView name(fText.data() + start, static_cast<qsizetype>(eq) - start);
      for (int k = 0; k < kKnownCount; ++k)
        if (fKnown[k] < 0 && SameAsciiBytes(name, Names[k]))
          fKnown[k] = static_cast<qsizetype>(fPieces.size());
    }
    fPieces.push_back({start, size, eq == std::string::npos ? -1 : static_cast<qsizetype>(eq) - start});
    start = static_cast<qsizetype>(fText.size());
  }

  std::string fText;
  std::vector<Piece> fPieces;
  qsizetype fKnown[kKnownCount];
};

// Element name and attributes of a start or empty-element tag: the name runs up to the first blank, else
// up to the first "/", else up to the closing ">"; the attributes follow the first blank.
QByteArrayView ParseTag(QByteArrayView tag, bool emptyElement, TXMLAttributeList& attributes) {
  const char* begin = tag.data() + 1;
  const char* close = tag.data() + tag.size() - 1;
  const char* blank = std::find_if(begin, close, IsBlank);
  if (blank != close) {
    const char* attrEnd = emptyElement ? close - 1 : close;
    attributes.Parse(QByteArrayView(blank + 1, std::max(attrEnd, blank + 1)));
    return QByteArrayView(begin, blank);
  }
  attributes.Parse({});
  return QByteArrayView(begin, std::find(begin, close, '/'));
}

bool DeclaresUTF8(QByteArrayView declaration) {
  return declaration.toByteArray().toUpper().contains("ENCODING=\"UTF-8\"");
}

// Whether the declarations before the first element of an XML text name UTF-8 (tags and comments as the readers
// take them, each up to its first ">").
bool HeadDeclaresUTF8(const char* p, const char* end) {
  for (;;) {
    p = static_cast<const char*>(std::memchr(p, '<', static_cast<size_t>(end - p)));
    const char* close = p ? static_cast<const char*>(std::memchr(p, '>', static_cast<size_t>(end - p))) : nullptr;
    if (!close)
      return false;
    const QByteArrayView tag(p, close + 1);
    if (StartsWith(tag, "<?xml")) {
      if (DeclaresUTF8(tag))
        return true;
    } else if (!StartsWith(tag, "<!--")) {
      return false;
    }
    p = close + 1;
  }
}

// An XML text that names no UTF-8 encoding is one character per byte, which no character above U+00FF has. Such a
// text that holds a character reference is read in its UTF-8 form, where a reference gives any character.
bool NeedsUTF8Form(const char* p, size_t size) {
  return !HeadDeclaresUTF8(p, p + size) && std::string_view(p, size).find("&#") != std::string_view::npos;
}

constexpr uint64_t kHighBits = 0x8080808080808080ull;

// The size of a text of one character per byte in UTF-8 (two bytes for each from 0x80), eight bytes at a time:
// their high bits, one per byte, summed into the top byte by a multiplication.
size_t UTF8Size(const char* p, size_t size) {
  size_t high = 0;
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    high += static_cast<size_t>((((word & kHighBits) >> 7) * 0x0101010101010101ull) >> 56);
  }
  for (; i < size; ++i)
    high += static_cast<unsigned char>(p[i]) >> 7;
  return size + high;
}

// Rewrites the size bytes at p, one character each, as their utf8Size bytes of UTF-8 (p has room for them), from
// the end backwards so that no byte is written over before it is read: each run of ASCII moved as one.
void ToUTF8InPlace(char* p, size_t size, size_t utf8Size) {
  char* out = p + utf8Size;
  const char* in = p + size;
  while (in > p) {
    const char* run = in;
    uint64_t word;
    while (run - p >= 8 && (std::memcpy(&word, run - 8, 8), (word & kHighBits) == 0))
      run -= 8;
    while (run > p && !(run[-1] & 0x80))
      --run;
    out -= in - run;
    std::memmove(out, run, static_cast<size_t>(in - run));
    in = run;
    if (in > p) {
      const auto c = static_cast<unsigned char>(*--in);
      *--out = static_cast<char>(0x80 | (c & 0x3F));
      *--out = static_cast<char>(0xC0 | (c >> 6));
    }
  }
}

// Puts the XML text of a document in the form its reader takes (NeedsUTF8Form); true when that is its UTF-8 form.
bool ToReadForm(QByteArray& bytes) {
  const size_t size = static_cast<size_t>(bytes.size());
  if (!NeedsUTF8Form(bytes.constData(), size))
    return false;
  const size_t utf8Size = UTF8Size(bytes.constData(), size);
  bytes.resize(static_cast<qsizetype>(utf8Size));
  ToUTF8InPlace(bytes.data(), size, utf8Size);
  return true;
}

// The text of an element being read. A "<br/>" adds a line break; a text piece that follows a child
// element is joined to the earlier text with a line break; an empty piece (the writer's line break and
// indentation in a preserved element) adds nothing.
struct TXMLTextFrame {
  QByteArray text;
  bool hasText = false;
  bool afterChild = false;
  bool preserve = false;

  void ResetText() {
    text.resize(0);
    hasText = afterChild = preserve = false;
  }
  void AddPiece(QByteArrayView piece) {
    if (piece.isEmpty())
      return;
    if (afterChild && hasText)
      text += "\r\n";
    afterChild = false;
    hasText = true;
    if (HasLineBreak(piece))
      AppendDecoded(text, WithoutLinePairs(piece), true);
    else
      AppendDecoded(text, piece, true);
  }
  void AddLineBreak() {
    text += "\r\n";
    hasText = true;
    afterChild = false;
  }
};

// Reads the elements of a document and hands them to a sink, which keeps one Frame (derived from
// TXMLTextFrame) per open element:
//   Begin(root)                           before the first token; the root frame stands for the document
//   StartRoot(root, name, attributes)     the first start tag
//   StartChild(parent, frame, name, attributes), EndChild(frame, parent)
//   Finish(root, rootStarted)             after the last token
// The document fails unless it holds an element, and a start tag's element must be closed before the end.
template <class Sink>
void ReadXMLElements(TXMLTokenizer& tokenizer, Sink& sink) {
  using Frame = typename Sink::Frame;
  std::vector<Frame>& frames = sink.frames;
  TXMLAttributeList attributes;
  frames.resize(std::max<size_t>(frames.size(), 1));
  frames[0].Reset();
  sink.Begin(frames[0]);
  size_t depth = 1;
  bool rootStarted = false;
  bool rootClosed = false;
  bool anyElement = false;
  for (TXMLToken token = tokenizer.Token(); token != TXMLToken::xtEndOfText; token = tokenizer.NextToken()) {
    const QByteArrayView bytes = tokenizer.TokenBytes();
    switch (token) {
    case TXMLToken::xtDeclaration:
      if (DeclaresUTF8(bytes))
        sink.isUTF8 = true;
      break;
    case TXMLToken::xtText:
      if (rootClosed)
        tokenizer.Error(QStringLiteral("Text after the root element"));
      frames[depth - 1].AddPiece(bytes);
      break;
    case TXMLToken::xtStartTag:
    case TXMLToken::xtEmptyElementTag: {
      if (rootClosed)
        tokenizer.Error(QStringLiteral("Element after the root element"));
      if (token == TXMLToken::xtEmptyElementTag && bytes == QByteArrayView("<br/>")) {
        frames[depth - 1].AddLineBreak();
        tokenizer.PreserveSpaces = frames[depth - 1].preserve;
        break;
      }
      const QByteArrayView name = ParseTag(bytes, token == TXMLToken::xtEmptyElementTag, attributes);
      const bool preserve = attributes.Is(TXMLAttributeList::kXmlSpace, "preserve");
      anyElement = true;
      if (token == TXMLToken::xtStartTag && !rootStarted) {
        rootStarted = true;
        frames[0].preserve = preserve;
        sink.StartRoot(frames[0], name, attributes);
        tokenizer.PreserveSpaces = preserve;
        break;
      }
      if (depth >= static_cast<size_t>(kTreeFilerMaxDepth))
        tokenizer.Error(QStringLiteral("Elements nested too deeply"));
      if (frames.size() <= depth)
        frames.emplace_back();
      Frame& frame = frames[depth];
      frame.Reset();
      frame.preserve = preserve;
      sink.StartChild(frames[depth - 1], frame, name, attributes);
      if (token == TXMLToken::xtStartTag) {
        ++depth;
        tokenizer.PreserveSpaces = preserve;
      } else {
        sink.EndChild(frame, frames[depth - 1]);
        frames[depth - 1].afterChild = true;
        tokenizer.PreserveSpaces = false;
      }
      break;
    }
    case TXMLToken::xtEndTag:
      if (!rootStarted || rootClosed)
        tokenizer.Error(QStringLiteral("End tag without start tag"));
      if (depth == 1) {
        rootClosed = true;
      } else {
        --depth;
        sink.EndChild(frames[depth], frames[depth - 1]);
        frames[depth - 1].afterChild = true;
      }
      tokenizer.PreserveSpaces = false;
      break;
    default:
      break;
    }
  }
  if (rootStarted && !rootClosed)
    tokenizer.ErrorFmt(QStringLiteral("%s expected"), {QStringLiteral("End tag")});
  if (!anyElement)
    tokenizer.ErrorFmt(QStringLiteral("%s expected"), {QStringLiteral("Element")});
  sink.Finish(frames[0], rootStarted);
}

// Builds a TXMLNode tree.
class TXMLNodeSink {
public:
  struct Frame : TXMLTextFrame {
    TXMLNode* node = nullptr;
    void Reset() {
      ResetText();
      node = nullptr;
    }
  };

  explicit TXMLNodeSink(TXMLNode& root) : fRoot(root) {}

  void Begin(Frame& root) { root.node = &fRoot; }
  void StartRoot(Frame& root, QByteArrayView name, const TXMLAttributeList& attributes) {
    Apply(*root.node, name, attributes);
  }
  void StartChild(Frame& parent, Frame& frame, QByteArrayView name, const TXMLAttributeList& attributes) {
    frame.node = parent.node->Add();
    Apply(*frame.node, name, attributes);
  }
  void EndChild(Frame& frame, Frame&) { frame.node->SetValue(QByteArray(frame.text.constData(), frame.text.size())); }
  void Finish(Frame& root, bool) { EndChild(root, root); }

  std::vector<Frame> frames;
  bool isUTF8 = false;

private:
  void Apply(TXMLNode& node, QByteArrayView name, const TXMLAttributeList& attributes) {
    node.SetName(name.toByteArray());
    TStringList& list = node.Attributes();
    list.Clear();
    for (qsizetype i = 0; i < attributes.Count(); ++i)
      list.Add(BytesToString(attributes.Line(i), isUTF8));
  }

  TXMLNode& fRoot;
};

// Whether bytes are UTF-8 as QString::fromUtf8 decodes it without replacement: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(const unsigned char* p, size_t n) {
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
      length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      length = 3;
      if (c == 0xE0)
        low = 0xA0;
      else if (c == 0xED)
        high = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      length = 4;
      if (c == 0xF0)
        low = 0x90;
      else if (c == 0xF4)
        high = 0x8F;
    } else {
      return false;
    }
    if (n - i < length || p[i + 1] < low || p[i + 1] > high)
      return false;
    for (size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
    i += length;
  }
  return true;
}

// The attributes of a tag, parsed in place: double quotes only switch a quoted state, blanks outside quotes
// separate the Name=Value pieces, each piece decoded (DecodeInPlace). A piece of the usual form (Name="Value" or
// Name=Value, no quote in the name) is noted where it stands and its bytes are left alone unless its value holds
// an entity or reference; any other piece is rewritten in place without its quotes.
class TXMLInPlaceAttributes {
public:
  struct Piece {
    QByteArrayView name;   // up to the first "=", or the whole piece
    QByteArrayView value;  // after the first "="
    bool hasValue;         // the piece holds "="

    bool Is(const char* expectedName, const char* expectedValue) const {
      return hasValue && name == QByteArrayView(expectedName) && value == QByteArrayView(expectedValue);
    }
    QByteArray Line() const {
      QByteArray line = name.toByteArray();
      if (hasValue)
        line.append('=').append(value);
      return line;
    }
  };

  void Clear() {
    if (fPieces.empty())
      return;
    fPieces.clear();
    std::fill(std::begin(fKnown), std::end(fKnown), -1);
  }

  void Parse(char* begin, char* end) {
    fPieces.clear();
    std::fill(std::begin(fKnown), std::end(fKnown), -1);
    char* start = begin;
    bool quoted = false;
    bool quotes = false;
    for (char* in = begin; in < end; ++in) {
      const char c = *in;
      if (c == '"') {
        quoted = !quoted;
        quotes = true;
      } else if (!quoted && IsBlank(c)) {
        Close(start, in, quotes);
        start = in + 1;
        quotes = false;
      }
    }
    Close(start, end, quotes);
  }

  size_t Count() const { return fPieces.size(); }
  const Piece& Line(size_t i) const { return fPieces[i]; }

  bool Find(TXMLAttributeList::Known name, QByteArrayView& value) const {
    const int i = fKnown[name];
    if (i < 0)
      return false;
    value = fPieces[static_cast<size_t>(i)].value;
    return true;
  }
  bool Is(TXMLAttributeList::Known name, const char* expected) const {
    QByteArrayView value;
    return Find(name, value) && value == QByteArrayView(expected);
  }

private:
  // Notes the piece [start, end), which holds quotes when `quotes`.
  void Close(char* start, char* end, bool quotes) {
    if (end == start)
      return;
    char* eq = static_cast<char*>(std::memchr(start, '=', static_cast<size_t>(end - start)));
    const bool plainName = eq && !std::memchr(start, '"', static_cast<size_t>(eq - start)) &&
                           !std::memchr(start, '&', static_cast<size_t>(eq - start));
    char* valueBegin = eq ? eq + 1 : end;
    char* valueEnd = end;
    bool usual = plainName && !quotes;
    if (plainName && quotes && end - valueBegin >= 2 && *valueBegin == '"' && end[-1] == '"' &&
        !std::memchr(valueBegin + 1, '"', static_cast<size_t>(end - 1 - (valueBegin + 1)))) {
      usual = true;
      ++valueBegin;
      --valueEnd;
    }
    if (usual) {
      if (std::memchr(valueBegin, '&', static_cast<size_t>(valueEnd - valueBegin)))
        valueEnd = DecodeInPlace(valueBegin, valueEnd);
      Add(QByteArrayView(start, eq), QByteArrayView(valueBegin, valueEnd), true);
      return;
    }
    // Without its quotes, then decoded.
    char* out = start;
    for (char* in = start; in < end; ++in) {
      if (*in == '"')
        continue;
      if (out != in)
        *out = *in;
      ++out;
    }
    if (std::memchr(start, '&', static_cast<size_t>(out - start)))
      out = DecodeInPlace(start, out);
    eq = static_cast<char*>(std::memchr(start, '=', static_cast<size_t>(out - start)));
    if (eq)
      Add(QByteArrayView(start, eq), QByteArrayView(eq + 1, out), true);
    else
      Add(QByteArrayView(start, out), QByteArrayView(), false);
  }

  void Add(QByteArrayView name, QByteArrayView value, bool hasValue) {
    if (hasValue) {
      static const char* const Names[TXMLAttributeList::kKnownCount] = {"Name",      "Comment",   "Value",
                                                                        "DataType",  "EmptyLine", "xml:space"};
      static constexpr qsizetype Sizes[TXMLAttributeList::kKnownCount] = {4, 7, 5, 8, 9, 9};
      for (int k = 0; k < TXMLAttributeList::kKnownCount; ++k)
        if (fKnown[k] < 0 && name.size() == Sizes[k] && SameAsciiBytes(name, Names[k]))
          fKnown[k] = static_cast<int>(fPieces.size());
    }
    fPieces.push_back({name, value, hasValue});
  }

  std::vector<Piece> fPieces;
  int fKnown[TXMLAttributeList::kKnownCount] = {-1, -1, -1, -1, -1, -1};
};

// Reads a whole XML text into a tree, in place: element and attribute texts are decoded inside the text
// itself, and item texts stay there (the text belongs to the tree's arena). Behaves as TXMLTokenizer and
// ReadXMLElements with a tree node sink; raises on any failure.
class TTreeXMLReader {
public:
  using Access = TTreeFilerNodeAccess;
  using Text = Access::Text;

  // utf8: the text is UTF-8 whatever it declares (ToReadForm).
  TTreeXMLReader(TTreeFilerNode& root, bool strictXML, bool utf8)
      : fRoot(root), fArena(Access::Arena(root)), fStrict(strictXML), fUTF8(utf8) {}

  // Reads [text, text + size).
  void Read(char* text, size_t size) {
    char* p = text;
    char* const end = text + size;
    fFrames.resize(static_cast<size_t>(kTreeFilerMaxDepth) + 1);
    fFrames[0] = Frame{};
    fFrames[0].node = &fRoot;
    size_t depth = 1;
    bool preserve = false;  // the blanks before the next token belong to it
    bool rootStarted = false;
    bool rootClosed = false;
    bool anyElement = false;
    size_t tokens = 0;
    for (;;) {
      LookAtStart(tokens);
      if (!preserve) {
        // The writer's line break, then its indentation eight blanks at a time.
        if (end - p >= 2 && p[0] == '\r' && p[1] == '\n')
          p += 2;
        uint64_t word;
        while (end - p >= 8 && (std::memcpy(&word, p, 8), word == 0x2020202020202020ull))
          p += 8;
        while (p < end && IsBlank(*p))
          ++p;
      }
      if (p >= end)
        break;
      if (*p != '<') {
        char* next = FindByte(p, end, '<');
        char* e = next;
        if (!preserve) {
          while (e > p && IsBlank(e[-1]))
            --e;
        } else {
          // Keep every blank of the value; drop only a line break with the indentation after it, which the
          // writer puts before a child element.
          char* k = e;
          while (k > p && k[-1] == ' ')
            --k;
          if (k > p && IsLineBreak(k[-1])) {
            while (k > p && IsLineBreak(k[-1]))
              --k;
            e = k;
          }
        }
        if (rootClosed)
          Fail();
        AddPiece(fFrames[depth - 1], p, e);
        p = next;
        continue;
      }
      char* close = FindByte(p + 1, end, '>');
      if (close == end)
        Fail();
      char* tag = p;
      const size_t tagSize = static_cast<size_t>(close + 1 - tag);
      p = close + 1;
      const QByteArrayView bytes(tag, static_cast<qsizetype>(tagSize));
      const char second = tagSize > 1 ? tag[1] : '\0';
      if (second == '?' && StartsWith(bytes, "<?xml")) {
        if (DeclaresUTF8(bytes))
          fUTF8 = true;
        continue;
      }
      if (second == '!' && StartsWith(bytes, "<!--"))
        continue;
      const bool emptyElement = tagSize >= 3 && tag[tagSize - 2] == '/';
      if (!emptyElement && second == '/') {
        if (!rootStarted || rootClosed)
          Fail();
        if (depth == 1) {
          rootClosed = true;
        } else {
          --depth;
          EndChild(fFrames[depth], fFrames[depth - 1]);
          fFrames[depth - 1].afterChild = true;
        }
        preserve = false;
        continue;
      }
      if (rootClosed)
        Fail();
      if (emptyElement && bytes == QByteArrayView("<br/>")) {
        AddLineBreak(fFrames[depth - 1], tag);
        preserve = fFrames[depth - 1].preserve;
        continue;
      }
      // The element name runs up to the first blank, else up to the first "/", else up to the closing ">";
      // the attributes follow the first blank.
      char* nameBegin = tag + 1;
      char* blank = nameBegin;
      char* slash = close;
      for (; blank < close && !IsBlank(*blank); ++blank)
        if (*blank == '/' && slash == close)
          slash = blank;
      QByteArrayView name;
      if (blank != close) {
        char* attrEnd = emptyElement ? close - 1 : close;
        fAttributes.Parse(blank + 1, std::max(attrEnd, blank + 1));
        name = QByteArrayView(nameBegin, blank);
      } else {
        fAttributes.Clear();
        name = QByteArrayView(nameBegin, slash);
      }
      const bool elementPreserve = fAttributes.Is(TXMLAttributeList::kXmlSpace, "preserve");
      anyElement = true;
      if (!emptyElement && !rootStarted) {
        rootStarted = true;
        fFrames[0].preserve = elementPreserve;
        Apply(fFrames[0], name);
        preserve = elementPreserve;
        continue;
      }
      if (depth >= static_cast<size_t>(kTreeFilerMaxDepth))
        Fail();
      Frame& frame = fFrames[depth];
      frame.Reset();
      frame.preserve = elementPreserve;
      StartChild(fFrames[depth - 1], frame, name);
      if (!emptyElement) {
        ++depth;
        preserve = elementPreserve;
      } else {
        EndChild(frame, fFrames[depth - 1]);
        fFrames[depth - 1].afterChild = true;
        preserve = false;
      }
    }
    if ((rootStarted && !rootClosed) || !anyElement)
      Fail();
    if (!rootStarted) {
      fAttributes.Parse(nullptr, nullptr);
      Apply(fFrames[0], {});
    }
    FinishNode(fFrames[0]);
  }

private:
  // An open element. Its text grows in place from where its first piece began, until a child element lies
  // behind it: from then on the text is a copy that grows in the arena.
  struct Frame {
    TTreeFilerNode* node = nullptr;  // null for a VALUE element and what it holds
    bool isValue = false;
    bool ignored = false;  // inside a VALUE element
    bool emptyLine = false;
    bool preserve = false;
    char* text = nullptr;
    size_t length = 0;
    size_t capacity = 0;  // of the copy; 0 while the text is in place
    bool hasText = false;
    bool afterChild = false;
    bool childSeen = false;  // a child element began since the text did
    bool stray = false;      // the text still holds LF or NUL bytes
    bool high = false;       // the text holds bytes from 0x80
    QByteArrayView value;     // the legacy Value attribute
    QByteArrayView dataType;  // the legacy DataType attribute
    size_t children = 0;      // where the element's children begin in fChildren
    size_t items = 0;         // where its VALUE items begin in fItems

    void Reset() {
      node = nullptr;
      isValue = ignored = emptyLine = preserve = false;
      text = nullptr;
      length = capacity = 0;
      hasText = afterChild = childSeen = stray = high = false;
      value = dataType = QByteArrayView();
      children = items = 0;
    }
  };

  [[noreturn]] static void Fail() { throw Exception(QStringLiteral("Damaged XML text")); }

  // Room for size more bytes of the frame's text at its end: in place while nothing lies behind the text.
  char* TextEnd(Frame& frame, char* at, size_t size) {
    if (!frame.text) {
      frame.text = at;
      frame.childSeen = false;
      return at;
    }
    if (frame.capacity == 0 && !frame.childSeen)
      return frame.text + frame.length;
    if (frame.length + size > frame.capacity) {
      const size_t capacity = std::max({frame.length + size, frame.capacity * 2, size_t(64)});
      if (capacity > Access::kLengthMask + size_t(64))
        Fail();
      auto* copy = static_cast<char*>(fArena.AllocateText(capacity));
      std::memcpy(copy, frame.text, frame.length);
      frame.text = copy;
      frame.capacity = capacity;
    }
    return frame.text + frame.length;
  }

  // A text piece of the element: joined to an earlier text after a child with a line break, its CR LF and
  // LF CR pairs dropped, its entities and character references decoded (a line break of references as CR, the
  // characters as UTF-8). Line breaks are the byte CR; LF and NUL go at the end.
  void AddPiece(Frame& frame, char* begin, char* end) {
    if (begin == end || frame.ignored)
      return;
    const bool join = frame.afterChild && frame.hasText;
    frame.afterChild = false;
    frame.hasText = true;
    const size_t size = static_cast<size_t>(end - begin);
    char* out = TextEnd(frame, begin, size + 1);
    if (out == begin && !join) {
      // The text stays where it is unless a byte needs decoding.
      const char* in = begin;
      uint64_t high = 0;
      // Eight bytes at a time while none of them is "&", CR, LF or NUL.
      constexpr uint64_t kOnes = 0x0101010101010101ull;
      constexpr uint64_t kHighs = 0x8080808080808080ull;
      const auto hasZero = [](uint64_t v) { return (v - kOnes) & ~v & kHighs; };
      uint64_t word;
      while (end - in >= 8 && (std::memcpy(&word, in, 8), !(hasZero(word) | hasZero(word ^ (kOnes * '&')) |
                                                            hasZero(word ^ (kOnes * '\r')) | hasZero(word ^ (kOnes * '\n'))))) {
        high |= word;
        in += 8;
      }
      while (in < end && !TextByteSpecial[static_cast<unsigned char>(*in)]) {
        high |= static_cast<unsigned char>(*in);
        ++in;
      }
      frame.high |= (high & kHighs) != 0 || (high & 0x80) != 0;
      if (in == end) {
        frame.length += size;
        return;
      }
    }
    if (join) {
      *out++ = '\r';
      ++frame.length;
    }
    char* const start = out;
    bool lineBreaks = false;
    for (char* in = begin; in < end;) {
      const char c = *in;
      if (c == '&') {
        const TXMLReference reference = ReadLineReference(in, end);
        if (reference.length == 0) {
          *out++ = '&';
          ++in;
          continue;
        }
        frame.high |= reference.code >= 0x80;
        out = PutUTF8(out, reference.code);
        in += reference.length;
        continue;
      }
      if (IsLineBreak(c)) {
        if (in + 1 < end && IsLineBreak(in[1]) && in[1] != c) {
          in += 2;  // a CR LF or LF CR pair is no text
          continue;
        }
        lineBreaks = true;
      } else if (c == 0) {
        frame.stray = true;
      } else if (c & 0x80) {
        frame.high = true;
      }
      if (out != in)
        *out = c;
      ++out;
      ++in;
    }
    if (lineBreaks && std::memchr(start, '\n', static_cast<size_t>(out - start)))
      frame.stray = true;
    frame.length += static_cast<size_t>(out - start);
  }

  void AddLineBreak(Frame& frame, char* at) {
    if (frame.ignored)
      return;
    char* out = TextEnd(frame, at, 1);
    *out = '\r';
    ++frame.length;
    frame.hasText = true;
    frame.afterChild = false;
  }

  // The frame's text in the stored item form.
  Text MakeText(Frame& frame) {
    if (frame.length > Access::kLengthMask)
      Fail();
    char* text = frame.text;
    size_t size = frame.length;
    if (size == 0)
      return {nullptr, Access::kHasValue, 0};
    if (frame.high && !(fUTF8 && IsValidUtf8(reinterpret_cast<unsigned char*>(text), size))) {
      // Decoded as a whole, as the characters of the text decide.
      QString decoded = BytesToString(QByteArrayView(text, static_cast<qsizetype>(size)), fUTF8);
      return TreeFilerStoreUnits(fArena, TreeFilerStoredText(std::move(decoded)));
    }
    if (frame.stray || frame.high) {
      // LF and NUL are no text; U+00FF is a line break.
      size_t i = 0;
      while (i < size && text[i] != '\n' && text[i] != 0 && !(text[i] == '\xC3' && i + 1 < size && text[i + 1] == '\xBF'))
        ++i;
      char* out = text + i;
      for (; i < size; ++i) {
        const char c = text[i];
        if (c == '\n' || c == 0)
          continue;
        if (c == '\xC3' && i + 1 < size && text[i + 1] == '\xBF') {
          *out++ = '\r';
          ++i;
          continue;
        }
        if (out != text + i)
          *out = c;
        ++out;
      }
      size = static_cast<size_t>(out - text);
    }
    return {text, Access::kHasValue | static_cast<uint32_t>(size), 0};
  }

  void StartChild(Frame& parent, Frame& frame, QByteArrayView name) {
    parent.childSeen = true;
    if (parent.isValue || parent.ignored) {
      frame.ignored = true;
    } else if (!fStrict && name == QByteArrayView("VALUE")) {
      frame.isValue = true;
      frame.emptyLine = fAttributes.Is(TXMLAttributeList::kEmptyLine, "1");
    } else {
      frame.node = Access::NewNode(fArena, *parent.node);
      fChildren.push_back(frame.node);
      frame.children = fChildren.size();
      frame.items = fItems.size();
      Apply(frame, name);
    }
  }

  void EndChild(Frame& frame, Frame&) {
    if (frame.ignored)
      return;
    if (frame.isValue) {
      if (frame.length == 0 && !frame.emptyLine)
        fItems.push_back({});
      else
        fItems.push_back(MakeText(frame));
      return;
    }
    FinishNode(frame);
  }

  QString ToString(QByteArrayView bytes) const { return BytesToString(bytes, fUTF8); }

  // Names of plain ASCII without "%" need no unescaping and no QString.
  // Names of plain ASCII (without "%" where it is escaped) need no decoding and no QString; most elements
  // repeat a few names, which a small table of recent ones finds without hashing.
  void SetName(TTreeFilerNode& node, QByteArrayView bytes, bool escaped) {
    const char* data = bytes.data();
    const size_t size = static_cast<size_t>(bytes.size());
    size_t baseSize = size;
    int32_t index = 0;
    const bool indexed = SplitTreeFilerName(data, size, baseSize, index);
    const size_t slot = baseSize == 0 ? 0
                                      : (baseSize * 131 + static_cast<unsigned char>(data[0]) * 31 +
                                         static_cast<unsigned char>(data[baseSize - 1])) & (kNameCache - 1);
    const TTreeFilerName* entry = fNameCache[slot];
    if (!entry || entry->ascii.size() != baseSize || entry->text.size() != static_cast<qsizetype>(baseSize) ||
        !SameBytes(data, entry->ascii.data(), baseSize) || (escaped && entry->percent)) {
      bool plain = true;
      for (size_t i = 0; i < baseSize; ++i) {
        const auto c = static_cast<unsigned char>(data[i]);
        plain &= c >= 0x20 && c < 0x80 && !(escaped && c == '%');
      }
      if (!plain) {
        const QString name = escaped ? TreeFilerUnescapeName(ToString(bytes)) : ToString(bytes);
        CheckTreeFilerName(name);
        Access::SetNameUnchecked(node, name);
        return;
      }
      entry = fArena.InternAscii(data, baseSize, TreeFilerNameHash(data, baseSize));
      fNameCache[slot] = entry;
    }
    Access::SetName(node, entry, index, indexed);
  }

  void Apply(Frame& frame, QByteArrayView elementName) {
    TTreeFilerNode& node = *frame.node;
    const bool nodeElement = elementName.size() == 4 && std::memcmp(elementName.data(), "NODE", 4) == 0;
    if (fAttributes.Count() == 0 && !fStrict && !nodeElement && !Access::HasComment(node)) {
      // The common element: its name only.
      SetName(node, elementName, false);
      return;
    }
    QByteArrayView value;
    bool nameFromAttribute = false;
    if (!fStrict) {
      if (fAttributes.Find(TXMLAttributeList::kName, value) && !value.isEmpty()) {
        SetName(node, value, true);
        nameFromAttribute = true;
      } else if (!nodeElement) {
        SetName(node, elementName, false);
      } else {
        Access::SetName(node, fArena.Empty(), 0, false);
      }
      if (fAttributes.Find(TXMLAttributeList::kComment, value))
        Access::SetCommentStored(node, TreeFilerStoredText(TreeFilerUnescapeName(ToString(value))));
      else if (Access::HasComment(node))
        Access::SetCommentStored(node, QString());
      if (fAttributes.Find(TXMLAttributeList::kValue, value))
        frame.value = value;
      if (fAttributes.Find(TXMLAttributeList::kDataType, value))
        frame.dataType = value;
    } else if (node.Name().isEmpty() && !nodeElement) {
      SetName(node, elementName, false);
    }
    if (fAttributes.Count() > 0)
      SetAttributes(node, nameFromAttribute);
    frame.emptyLine = fAttributes.Is(TXMLAttributeList::kEmptyLine, "1");
  }

  // The attributes the writer puts (a Name that needs no escaping, xml:space, EmptyLine, in this order) are
  // flags of the node; any others make a list.
  void SetAttributes(TTreeFilerNode& node, bool nameFromAttribute) {
    uint32_t flags = 0;
    int stage = 0;
    bool asFlags = true;
    for (size_t i = 0; i < fAttributes.Count() && asFlags; ++i) {
      const auto& piece = fAttributes.Line(i);
      if (stage == 0 && i == 0 && nameFromAttribute && piece.hasValue && piece.name == QByteArrayView("Name") &&
          std::all_of(piece.value.begin(), piece.value.end(),
                      [](char c) { return c >= 0 && PlainName[static_cast<size_t>(c)]; })) {
        flags |= Access::kAttrName;
        stage = 1;
      } else if (stage <= 1 && piece.Is("xml:space", "preserve")) {
        flags |= Access::kAttrPreserve;
        stage = 2;
      } else if (stage <= 2 && piece.Is("EmptyLine", "1")) {
        flags |= Access::kAttrEmptyLine;
        stage = 3;
      } else {
        asFlags = false;
      }
    }
    if (asFlags) {
      Access::SetAttributeFlags(node, flags);
      return;
    }
    TStringList& list = Access::SetExplicitAttributes(node);
    for (size_t i = 0; i < fAttributes.Count(); ++i)
      list.Add(ToString(fAttributes.Line(i).Line()));
  }

  // The part of text from `at` up to the next ";", and `at` past that ";" (past the end after the last part).
  static QByteArrayView NextPart(QByteArrayView text, qsizetype& at) {
    const qsizetype end = text.indexOf(';', at);
    const QByteArrayView part = text.sliced(at, (end < 0 ? text.size() : end) - at);
    at = end < 0 ? text.size() + 1 : end + 1;
    return part;
  }

  static bool Typed(QByteArrayView dataType) { return !dataType.isEmpty() && dataType != QByteArrayView("dtNone"); }

  Text LegacyItem(QByteArrayView value) {
    return TreeFilerStoreUnits(fArena, TreeFilerStoredText(TreeFilerUnescapeName(ToString(value))));
  }

  void FinishNode(Frame& frame) {
    TTreeFilerNode& node = *frame.node;
    Access::AdoptChildren(node, fChildren.data() + frame.children, fChildren.size() - frame.children);
    fChildren.resize(frame.children);
    if (frame.value.isEmpty() && frame.dataType.isEmpty() && fItems.size() == frame.items) {
      // No legacy attributes, no VALUE elements: the element's own text, if any.
      if (frame.length > 0 || frame.emptyLine) {
        const Text text = MakeText(frame);
        Access::SetItems(node, &text, 1);
      } else {
        Access::SetItems(node, nullptr, 0);
      }
      return;
    }
    fOwn.clear();
    if (frame.value.isEmpty()) {
      if (Typed(frame.dataType) || frame.length > 0 || frame.emptyLine)
        fOwn.push_back(MakeText(frame));
    } else if (!frame.value.contains(';')) {
      if (Typed(frame.dataType))
        fOwn.push_back(LegacyItem(frame.value));
    } else {
      // One item per ";"-separated part, typed by the data type's part at the same place (its last part for the
      // parts beyond it); the parts are counted before any item is made.
      const size_t parts = static_cast<size_t>(frame.value.count(';')) + 1;
      if (parts + (fItems.size() - frame.items) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
        Fail();
      fOwn.reserve(parts + (fItems.size() - frame.items));
      qsizetype valueAt = 0;
      qsizetype typeAt = 0;
      QByteArrayView type;
      for (size_t i = 0; i < parts; ++i) {
        const QByteArrayView value = NextPart(frame.value, valueAt);
        if (typeAt <= frame.dataType.size())
          type = NextPart(frame.dataType, typeAt);
        fOwn.push_back(Typed(type) ? LegacyItem(value) : Text{});
      }
    }
    if (fOwn.size() + (fItems.size() - frame.items) > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      Fail();
    fOwn.insert(fOwn.end(), fItems.begin() + static_cast<std::ptrdiff_t>(frame.items), fItems.end());
    fItems.resize(frame.items);
    Access::SetItems(node, fOwn.data(), fOwn.size());
  }

  TTreeFilerNode& fRoot;
  TTreeFilerArena& fArena;
  bool fStrict;
  bool fUTF8;
  TXMLInPlaceAttributes fAttributes;
  std::vector<Frame> fFrames;
  std::vector<TTreeFilerNode*> fChildren;  // of the open elements, each element's after its parent's
  std::vector<Text> fItems;                // VALUE items of the open elements
  std::vector<Text> fOwn;
  static constexpr size_t kNameCache = 256;
  const TTreeFilerName* fNameCache[kNameCache] = {};
};

constexpr qint64 kReadPart = 1024 * 1024;

std::function<void()>& FileReadHook() {
  static std::function<void()> hook;
  return hook;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The bytes of the stream from its position, `rest` of them when it is not sequential, read into a block of the
// arena (the tree keeps texts in it). A file must stay as it is while it is read: one that another program cuts
// or writes meanwhile fails the read, rather than giving a text of two states.
std::pair<char*, size_t> ReadAll(QIODevice& stream, qint64 rest, TTreeFilerArena& arena) {
  auto* file = qobject_cast<QFileDevice*>(&stream);
  struct stat before {};
  const bool watched = file && !stream.isSequential() && file->handle() >= 0 && ::fstat(file->handle(), &before) == 0;
  size_t capacity = std::max<size_t>(static_cast<size_t>(rest) + 1, 4096);
  char* block = arena.MapBlock(capacity);
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      block = arena.GrowBlock(block, capacity, capacity * 2);
      capacity *= 2;
    }
    StopUnlessStartGoesOn();
    const qint64 read = stream.read(block + size, std::min(static_cast<qint64>(capacity - size), kReadPart));
    if (read < 0)
      throw Exception(QStringLiteral("Cannot read the XML text: %1").arg(stream.errorString()));
    if (read == 0)
      break;
    if (size == 0 && watched && FileReadHook())
      FileReadHook()();
    size += static_cast<size_t>(read);
  }
  struct stat after {};
  if (watched && (::fstat(file->handle(), &after) != 0 || after.st_size != before.st_size ||
                  !SameTime(after.st_mtim, before.st_mtim) || !SameTime(after.st_ctim, before.st_ctim) ||
                  size != static_cast<size_t>(rest)))
    throw Exception(QStringLiteral("The file changed while it was read"));
  return {block, size};
}

// The XML text in the block of the arena in the form its reader takes (NeedsUTF8Form): true when that is its UTF-8
// form, for which the block grows (and may move).
bool ToReadForm(TTreeFilerArena& arena, char*& text, size_t& size) {
  if (!NeedsUTF8Form(text, size))
    return false;
  const size_t utf8Size = UTF8Size(text, size);
  if (utf8Size > size) {
    text = arena.GrowBlock(text, size, utf8Size);
    ToUTF8InPlace(text, size, utf8Size);
    size = utf8Size;
  }
  return true;
}

// The rest of a stream; raises when a read fails.
QByteArray ReadRest(QIODevice& stream) {
  QByteArray bytes;
  for (;;) {
    const qsizetype at = bytes.size();
    bytes.resize(at + kReadPart);
    const qint64 read = stream.read(bytes.data() + at, kReadPart);
    if (read < 0)
      throw Exception(QStringLiteral("Cannot read the XML text: %1").arg(stream.errorString()));
    bytes.resize(at + read);
    if (read == 0)
      return bytes;
  }
}

}  // namespace

// -----------------------------------------------------------------------------------------------------------
// Name escaping

QString TreeFilerEscapeName(const QString& name) {
  TXMLOutput out(nullptr);
  out.PutEscapedName(name);
  return QString::fromLatin1(out.Text().data(), static_cast<qsizetype>(out.Text().size()));
}

QString TreeFilerUnescapeName(const QString& text) {
  if (!text.contains(u'%'))
    return text;
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    if (c != u'%') {
      out += c;
    } else if (i + 1 < n && text[i + 1] == u'%') {
      out += u'%';
      ++i;
    } else if (i + 5 < n && text[i + 1] == u'u' && HexDigit(text[i + 2].unicode()) >= 0 &&
               HexDigit(text[i + 3].unicode()) >= 0 && HexDigit(text[i + 4].unicode()) >= 0 &&
               HexDigit(text[i + 5].unicode()) >= 0) {
      int code = 0;
      for (int k = 2; k <= 5; ++k)
        code = code * 16 + HexDigit(text[i + k].unicode());
      out += QChar(static_cast<char16_t>(code));
      i += 5;
    } else if (i + 2 < n && HexDigit(text[i + 1].unicode()) >= 0 && HexDigit(text[i + 2].unicode()) >= 0) {
      out += QChar(static_cast<char16_t>(HexDigit(text[i + 1].unicode()) * 16 + HexDigit(text[i + 2].unicode())));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// -----------------------------------------------------------------------------------------------------------
// TXMLTokenizer

TXMLTokenizer::TXMLTokenizer(QIODevice& stream) : TXMLTokenizer(stream, BufferSize) {}

TXMLTokenizer::TXMLTokenizer(QIODevice& stream, qsizetype bufferSize)
    : FStream(&stream),
      FOrigin(stream.pos()),
      FBuffer(static_cast<size_t>(std::clamp<qsizetype>(bufferSize, 16, kMaxTokenSize))) {
  NextToken();
}

std::unique_ptr<TXMLTokenizer> TXMLTokenizer::CreateAsLargeStream(QIODevice& stream) {
  const qint64 rest = stream.size() - stream.pos();
  return std::unique_ptr<TXMLTokenizer>(new TXMLTokenizer(stream, static_cast<qsizetype>(std::max<qint64>(rest, 1))));
}

TXMLTokenizer::~TXMLTokenizer() {
  if (!FStream->isSequential())
    FStream->seek(FOrigin + FTokenPtr);
}

bool TXMLTokenizer::ReadMore(qsizetype keepFrom) {
  if (FEndOfStream)
    return false;
  if (keepFrom > 0) {
    if (FLineCountPtr < keepFrom) {
      FSourceLine += CountLineFeeds(FBuffer.data() + FLineCountPtr, FBuffer.data() + keepFrom);
      FLineCountPtr = keepFrom;
    }
    std::memmove(FBuffer.data(), FBuffer.data() + keepFrom, static_cast<size_t>(FBufEnd - keepFrom));
    FOrigin += keepFrom;
    FBufEnd -= keepFrom;
    FSourcePtr = std::max<qsizetype>(FSourcePtr - keepFrom, 0);
    FTokenPtr = std::max<qsizetype>(FTokenPtr - keepFrom, 0);
    FTokenEnd = std::max<qsizetype>(FTokenEnd - keepFrom, 0);
    FLineCountPtr -= keepFrom;
  }
  const qsizetype capacity = static_cast<qsizetype>(FBuffer.size());
  if (FBufEnd == capacity) {
    if (capacity >= kMaxTokenSize)
      Error(QStringLiteral("Line too long"));
    FBuffer.resize(static_cast<size_t>(std::min(capacity * 2, kMaxTokenSize)));
  }
  const qint64 read = FStream->read(FBuffer.data() + FBufEnd, static_cast<qint64>(FBuffer.size()) - FBufEnd);
  if (read < 0)
    throw Exception(QStringLiteral("Cannot read the XML text: %1").arg(FStream->errorString()));
  if (read == 0) {
    FEndOfStream = true;
    return false;
  }
  FBufEnd += read;
  return true;
}

qsizetype TXMLTokenizer::FindByte(char c, qsizetype from) {
  for (;;) {
    if (from < FBufEnd) {
      const void* found = std::memchr(FBuffer.data() + from, c, static_cast<size_t>(FBufEnd - from));
      if (found)
        return static_cast<const char*>(found) - FBuffer.data();
      from = FBufEnd;
    }
    const qsizetype shift = FTokenPtr;
    if (!ReadMore(shift))
      return -1;
    from -= shift;
  }
}

TXMLToken TXMLTokenizer::NextToken() {
  for (;;) {
    qsizetype p = FSourcePtr;
    if (!PreserveSpaces)
      while (p < FBufEnd && IsBlank(FBuffer[static_cast<size_t>(p)]))
        ++p;
    FSourcePtr = FTokenPtr = FTokenEnd = p;
    if (p < FBufEnd)
      break;
    if (!ReadMore(p)) {
      FToken = TXMLToken::xtEndOfText;
      return FToken;
    }
  }
  const char* buffer = FBuffer.data();
  if (buffer[FTokenPtr] == '<') {
    const qsizetype close = FindByte('>', FTokenPtr + 1);
    if (close < 0) {
      FTokenEnd = FBufEnd;
      ErrorFmt(QStringLiteral("%s expected"), {QStringLiteral("'>'")});
    }
    FTokenEnd = FSourcePtr = close + 1;
    const QByteArrayView tag = TokenBytes();
    if (StartsWith(tag, "<?xml"))
      FToken = TXMLToken::xtDeclaration;
    else if (StartsWith(tag, "<!--"))
      FToken = TXMLToken::xtComment;
    else if (tag.size() >= 3 && tag[tag.size() - 2] == '/')
      FToken = TXMLToken::xtEmptyElementTag;
    else if (StartsWith(tag, "</"))
      FToken = TXMLToken::xtEndTag;
    else
      FToken = TXMLToken::xtStartTag;
    return FToken;
  }
  const qsizetype next = FindByte('<', FTokenPtr);
  const qsizetype end = next < 0 ? FBufEnd : next;
  FSourcePtr = end;
  const char* text = FBuffer.data();
  qsizetype e = end;
  if (!PreserveSpaces) {
    while (e > FTokenPtr && IsBlank(text[e - 1]))
      --e;
  } else {
    // Keep every blank of the value; drop only a line break with the indentation after it, which the writer
    // puts before a child element.
    qsizetype k = e;
    while (k > FTokenPtr && text[k - 1] == ' ')
      --k;
    if (k > FTokenPtr && IsLineBreak(text[k - 1])) {
      while (k > FTokenPtr && IsLineBreak(text[k - 1]))
        --k;
      e = k;
    }
  }
  FTokenEnd = e;
  FToken = TXMLToken::xtText;
  return FToken;
}

QByteArray TXMLTokenizer::TokenString() const {
  return WithoutLinePairs(TokenBytes());
}

qint64 TXMLTokenizer::SourcePos() const {
  return FOrigin + FTokenPtr;
}

double TXMLTokenizer::TokenFloat() const {
  const QString text = QString::fromLatin1(TokenString());
  double value;
  if (!TryStrToFloat(text, value, u'.'))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  return value;
}

int64_t TXMLTokenizer::TokenInt() const {
  return StrToInt64(QString::fromLatin1(TokenString()));
}

bool TXMLTokenizer::TokenSymbolIs(const QString& s) const {
  return FToken == TXMLToken::xtSymbol && SameText(QString::fromLatin1(TokenString()), s);
}

void TXMLTokenizer::CheckTokenSymbol(const QString& s) const {
  if (!TokenSymbolIs(s))
    ErrorFmt(QStringLiteral("%s expected"), {s});
}

QString TXMLTokenizer::TokenComponentIdent() const {
  const QString text = QString::fromLatin1(TokenString());
  const auto isIdent = [](QStringView part) {
    if (part.isEmpty())
      return false;
    for (qsizetype i = 0; i < part.size(); ++i) {
      const char16_t c = part[i].unicode();
      const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_';
      if (!letter && (i == 0 || c < u'0' || c > u'9'))
        return false;
    }
    return true;
  };
  for (const QStringView part : QStringView(text).split(u'.'))
    if (!isIdent(part))
      Error(QStringLiteral("Identifier expected"));
  return text;
}

void TXMLTokenizer::Error(const QString& message) const {
  ErrorStr(message);
}

void TXMLTokenizer::ErrorFmt(const QString& format, std::initializer_list<TFormatArg> args) const {
  ErrorStr(Format(format, args));
}

void TXMLTokenizer::ErrorStr(const QString& message) const {
  throw EParserError(Format(QStringLiteral("%s on line %d"), {message, SourceLine()}));
}

int TXMLTokenizer::SourceLine() const {
  const qsizetype from = std::min(FLineCountPtr, FTokenPtr);
  return FSourceLine + CountLineFeeds(FBuffer.data() + from, FBuffer.data() + FTokenPtr);
}

// -----------------------------------------------------------------------------------------------------------
// TXMLNode

TXMLNode::TXMLNode() = default;
TXMLNode::~TXMLNode() = default;

void TXMLNode::Clear() {
  FNodes.clear();
  FAttributes.Clear();
  FName.clear();
  FValue.clear();
}

TXMLNode* TXMLNode::Add() {
  FNodes.push_back(std::make_unique<TXMLNode>());
  FNodes.back()->FParent = this;
  return FNodes.back().get();
}

void TXMLNode::Delete(int index) {
  CheckListIndex(index, Count());
  FNodes.erase(FNodes.begin() + index);
}

void TXMLNode::Move(TXMLNode* node, int toPosition) {
  const int from = IndexOf(node);
  CheckListIndex(from, Count());
  CheckListIndex(toPosition, Count());
  std::unique_ptr<TXMLNode> moving = std::move(FNodes[static_cast<size_t>(from)]);
  FNodes.erase(FNodes.begin() + from);
  FNodes.insert(FNodes.begin() + toPosition, std::move(moving));
}

int TXMLNode::IndexOf(const TXMLNode* node) const {
  for (size_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i].get() == node)
      return static_cast<int>(i);
  return -1;
}

int TXMLNode::IndexOfName(const QByteArray& nodeName, int indexFrom) const {
  for (int i = std::max(indexFrom, 0); i < Count(); ++i)
    if (FNodes[static_cast<size_t>(i)]->FName == nodeName)
      return i;
  return -1;
}

TXMLNode* TXMLNode::GetNodes(int index) const {
  CheckListIndex(index, Count());
  return FNodes[static_cast<size_t>(index)].get();
}

TXMLNode* TXMLNode::GetNodeByName(const QByteArray& nodeName) {
  const int found = IndexOfName(nodeName, 0);
  if (found >= 0)
    return FNodes[static_cast<size_t>(found)].get();
  TXMLNode* node = Add();
  node->FName = nodeName;
  return node;
}

void TXMLNode::LoadFromFile(const QString& fileName, bool& isUTF8) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
  LoadFromStream(file, isUTF8);
}

void TXMLNode::LoadFromStream(QIODevice& stream, bool& isUTF8) {
  QByteArray bytes = ReadRest(stream);
  TXMLNode fresh;
  TXMLNodeSink sink(fresh);
  sink.isUTF8 = ToReadForm(bytes);
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TXMLTokenizer tokenizer(buffer);
    ReadXMLElements(tokenizer, sink);
  }
  Clear();
  FName = std::move(fresh.FName);
  FValue = std::move(fresh.FValue);
  FAttributes = std::move(fresh.FAttributes);
  FNodes = std::move(fresh.FNodes);
  for (auto& child : FNodes)
    child->FParent = this;
  isUTF8 = sink.isUTF8;
}

void TXMLNode::LoadFromStrings(const QStringList& lines, bool& isUTF8) {
  QByteArray bytes = JoinLines(lines);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  LoadFromStream(buffer, isUTF8);
}

bool TXMLNode::SaveToFile(const QString& fileName, bool utf8Mode) const {
  try {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
      return false;
    SaveToStream(file, utf8Mode);
    return file.commit();
  } catch (const std::exception&) {
    return false;
  }
}

void TXMLNode::SaveToStream(QIODevice& stream, bool utf8Mode) const {
  TXMLOutput out(&stream);
  PutDeclaration(out, utf8Mode);
  WriteXMLNode(out, *this, 0, utf8Mode);
  out.Flush();
}

void TXMLNode::SaveToStrings(QStringList& lines, bool utf8Mode) const {
  TXMLOutput out(nullptr);
  PutDeclaration(out, utf8Mode);
  WriteXMLNode(out, *this, 0, utf8Mode);
  SplitIntoLines(out.Text(), lines);
}

// -----------------------------------------------------------------------------------------------------------
// The XML form of the tree node

bool TTreeFilerNode::SaveToXML(QStringList& lines) const {
  try {
    TXMLOutput out(nullptr);
    const bool utf8 = TreeFilerUTF8Mode();
    PutDeclaration(out, utf8);
    WriteTreeNode(out, *this, 0, utf8, nullptr);
    SplitIntoLines(out.Text(), lines);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TTreeFilerNode::SaveToXML(QIODevice& stream, const TTreeFilerChildSource* source) const {
  try {
    TXMLOutput out(&stream);
    const bool utf8 = TreeFilerUTF8Mode();
    PutDeclaration(out, utf8);
    WriteTreeNode(out, *this, 0, utf8, source);
    out.Flush();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

struct TTreeFilerXMLWriter::TOutput {
  TXMLOutput out{nullptr};
};

TTreeFilerXMLWriter::TTreeFilerXMLWriter() : fOutput(std::make_unique<TOutput>()), fUTF8(TreeFilerUTF8Mode()) {
  PutDeclaration(fOutput->out, fUTF8);
}

TTreeFilerXMLWriter::~TTreeFilerXMLWriter() = default;

void TTreeFilerXMLWriter::Start(const TTreeFilerNode& Node, int Level) {
  PutStartTagOpen(fOutput->out, Node, Level);
  fOutput->out.Put('>');
  fOutput->out.LineEnd();
}

void TTreeFilerXMLWriter::Node(const TTreeFilerNode& Node, int Level) {
  WriteTreeNode(fOutput->out, Node, Level, fUTF8, nullptr);
}

void TTreeFilerXMLWriter::End(const TTreeFilerNode& Node, int Level) {
  fOutput->out.Indent(Level);
  PutEndTag(fOutput->out, Node);
}

size_t TTreeFilerXMLWriter::Size() const {
  return fOutput->out.Text().size();
}

void TTreeFilerXMLWriter::TakeText(QByteArray& Out) {
  const std::string_view text = fOutput->out.Text();
  Out.append(text.data(), static_cast<qsizetype>(text.size()));
  fOutput->out.Clear();
}

bool TTreeFilerNode::SaveToXML(const QString& fileName, bool createBackup) const {
  try {
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || !SaveToXML(file)) {
      file.cancelWriting();
      return false;
    }
    // The backup is the file as it was; an older backup is not replaced.
    if (createBackup && QFile::exists(fileName))
      QFile::rename(fileName, ChangeFileExt(fileName, QStringLiteral(".~xml")));
    return file.commit();
  } catch (const std::exception&) {
    return false;
  }
}

bool TTreeFilerNode::LoadFromXML(QIODevice& stream, bool strictXML) {
  try {
    TTreeFilerNode fresh;
    fresh.SetStoreDefaults(StoreDefaults());
    TTreeFilerNodeAccess::SetNameUnchecked(fresh, Name());
    TTreeFilerNodeAccess::SetCommentStored(fresh, Comment());
    TTreeFilerArena& arena = TTreeFilerNodeAccess::Arena(fresh);
    const qint64 rest = stream.isSequential() ? 0 : std::max<qint64>(stream.size() - stream.pos(), 0);
    // The tree's room is made, and its pages faulted in, while the text is read.
    arena.Expect(static_cast<size_t>(rest) / 2 * 3, true);
    auto [text, size] = ReadAll(stream, rest, arena);
    const bool utf8 = ToReadForm(arena, text, size);
    TTreeXMLReader reader(fresh, strictXML, utf8);
    reader.Read(text, size);
    TTreeFilerNodeAccess::TakeLoaded(*this, fresh);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TTreeFilerNode::LoadFromXML(const QStringList& lines, bool strictXML) {
  QByteArray bytes = JoinLines(lines);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return LoadFromXML(buffer, strictXML);
}

bool TTreeFilerNode::LoadFromXML(const QString& fileName, bool strictXML) {
  if (!QFile::exists(fileName))
    return true;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return LoadFromXML(file, strictXML);
}

bool TTreeFilerNode::CreateEmptyXML(const QString& fileName) {
  TTreeFilerNode empty;
  return empty.SaveToXML(fileName, false);
}

bool IsXMLFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return IsXMLData(file.read(std::min<qint64>(file.size(), 128)));
}

bool IsXMLData(const QByteArray& bytes) {
  const QByteArray head = bytes.left(128);
  if (head.size() >= 2 && ((uchar(head[0]) == 0xFF && uchar(head[1]) == 0xFE) ||
                           (uchar(head[0]) == 0xFE && uchar(head[1]) == 0xFF))) {
    QString text;
    for (qsizetype i = 2; i + 1 < head.size(); i += 2)
      text += QChar(static_cast<char16_t>(uchar(head[i]) | (uchar(head[i + 1]) << 8)));
    return text.startsWith(QLatin1String("<?xml"));
  }
  return head.startsWith("<?xml");
}

void SetTreeFilerFileReadHook(std::function<void()> hook) {
  FileReadHook() = std::move(hook);
}
