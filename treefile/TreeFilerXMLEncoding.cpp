// The encoding of an XML document, found from its first bytes and its declaration as XML 1.0 (appendix F) finds it,
// and its text decoded to UTF-8 for the reader.

#include "TreeFiler.h"
#include "TreeFilerXMLRead.h"
#include "base/Format.h"
#include "base/Windows1252.h"

#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <optional>
#include <string>

namespace {

// How a document's units are laid out before its declaration is read: bytes, or 16-bit units in either order.
enum class TLayout { Bytes, Utf16LE, Utf16BE };

// The encodings a declaration may name that the reader decodes.
enum class TEncoding { Utf8, Ascii, Latin1, Latin9, Windows1252, Utf16, Utf16LE, Utf16BE };

// Result of FindStart: the unit layout and the byte count of the byte order mark to skip. A
// non-empty refused names a layout that DecodeXMLText raises for and IsXMLData still counts as
// XML.
struct TStart {
  TLayout layout = TLayout::Bytes;
  size_t mark = 0;  // bytes of the byte order mark
  QString refused;  // a layout the reader cannot decode
};

// False when the text is shorter than the pattern, so a short text never matches a longer one.
bool Starts(const unsigned char* b, size_t n, std::initializer_list<unsigned char> bytes) {
  if (n < bytes.size())
    return false;
  return std::equal(bytes.begin(), bytes.end(), b);
}

TStart FindStart(const unsigned char* b, size_t n) {
  // The four-byte patterns are tested first: FF FE 00 00 would otherwise be taken for the UTF-16LE
  // mark FF FE below.
  if (Starts(b, n, {0x00, 0x00, 0xFE, 0xFF}) || Starts(b, n, {0xFF, 0xFE, 0x00, 0x00}) ||
      Starts(b, n, {0x00, 0x00, 0xFF, 0xFE}) || Starts(b, n, {0xFE, 0xFF, 0x00, 0x00}) ||
      Starts(b, n, {0x00, 0x00, 0x00, 0x3C}) || Starts(b, n, {0x3C, 0x00, 0x00, 0x00}) ||
      Starts(b, n, {0x00, 0x00, 0x3C, 0x00}) || Starts(b, n, {0x00, 0x3C, 0x00, 0x00}))
    return {TLayout::Bytes, 0,
            QStringLiteral("Text of four bytes per character (UCS-4, which the reader cannot decode)")};
  // The UTF-8 mark keeps the byte layout and only sets 3 mark bytes to skip.
  if (Starts(b, n, {0xEF, 0xBB, 0xBF}))
    return {TLayout::Bytes, 3, {}};
  if (Starts(b, n, {0xFF, 0xFE}))
    return {TLayout::Utf16LE, 2, {}};
  if (Starts(b, n, {0xFE, 0xFF}))
    return {TLayout::Utf16BE, 2, {}};
  // Without a mark, "<?" written as 16-bit units (3C 00 3F 00 little-endian) gives the layout.
  // ChooseEncoding then requires the declaration to name an encoding.
  if (Starts(b, n, {0x3C, 0x00, 0x3F, 0x00}))
    return {TLayout::Utf16LE, 0, {}};
  if (Starts(b, n, {0x00, 0x3C, 0x00, 0x3F}))
    return {TLayout::Utf16BE, 0, {}};
  if (Starts(b, n, {0x4C, 0x6F, 0xA7, 0x94}))
    return {TLayout::Bytes, 0, QStringLiteral("Text in EBCDIC (which the reader cannot decode)")};
  // Anything else, a text of fewer than two bytes included, is read as bytes with no mark.
  return {};
}

// The unit at index i of text laid out so.
char16_t UnitAt(const unsigned char* b, size_t i, TLayout layout) {
  // For the UTF-16 layouts i counts units, so bytes 2i and 2i+1 are read. The caller keeps i below
  // UnitCount.
  switch (layout) {
  case TLayout::Bytes: return b[i];
  case TLayout::Utf16LE: return static_cast<char16_t>(b[2 * i] | (b[2 * i + 1] << 8));
  case TLayout::Utf16BE: return static_cast<char16_t>((b[2 * i] << 8) | b[2 * i + 1]);
  }
  return 0;
}

size_t UnitCount(size_t bytes, TLayout layout) {
  // An odd last byte of a UTF-16 text is not counted as a unit.
  return layout == TLayout::Bytes ? bytes : bytes / 2;
}

// The first characters of a text (after its mark), as far as they are ASCII, at most 512.
std::string AsciiHead(const unsigned char* b, size_t n, TLayout layout) {
  std::string head;
  // At most 512 units are looked at. A declaration not closed within them parses as present but
  // incomplete, which DecodeXMLText refuses as malformed.
  const size_t units = std::min<size_t>(UnitCount(n, layout), 512);
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = UnitAt(b, i, layout);
    // The head stops at the first NUL or non-ASCII unit. A declaration is all ASCII, so nothing
    // after that point can belong to it.
    if (c == 0 || c >= 0x80)
      break;
    head += static_cast<char>(c);
  }
  return head;
}

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The XML declaration at the start of a text: `<?xml` version, encoding and standalone (in this order, the first
// required) `?>`.
struct TDeclaration {
  bool present = false;
  bool complete = false;  // its end is in the text
  size_t length = 0;      // characters up to and including its "?>"
  std::string encoding;   // as written; empty when it names none
  bool malformed = false;
};

TDeclaration ParseDeclaration(const std::string& s) {
  TDeclaration d;
  // "<?xml" must be followed by white space, so "<?xml-stylesheet ...?>" is not taken for a
  // declaration. compare with a shorter s just compares what is there.
  if (s.compare(0, 5, "<?xml") != 0 || s.size() < 6 || !IsSpace(s[5]))
    return d;
  d.present = true;
  size_t i = 5;
  // Stages enforce the order: version (stage 1), then an optional encoding (2), then an optional
  // standalone (3).
  int stage = 0;  // the pseudo-attributes read: version, encoding, standalone
  for (;;) {
    // before lets the loop check that white space separates each pseudo-attribute from what
    // precedes it.
    const size_t before = i;
    while (i < s.size() && IsSpace(s[i]))
      ++i;
    // Fewer than two characters left means the text ends inside the declaration: present, but
    // complete stays false.
    if (i + 1 >= s.size())
      return d;  // cut off
    if (s[i] == '?' && s[i + 1] == '>') {
      d.complete = true;
      d.length = i + 2;
      // "<?xml ?>" closes at stage 0 and is malformed, because the version is required.
      d.malformed = stage == 0;
      return d;
    }
    d.malformed = true;  // until the next pseudo-attribute is read whole
    // No white space before the name, as in version="1.0"encoding="x", leaves the declaration
    // malformed.
    if (i == before)
      return d;
    const size_t nameStart = i;
    while (i < s.size() && IsLetter(s[i]))
      ++i;
    const std::string name = s.substr(nameStart, i - nameStart);
    while (i < s.size() && IsSpace(s[i]))
      ++i;
    if (i >= s.size() || s[i] != '=')
      return d;
    ++i;
    while (i < s.size() && IsSpace(s[i]))
      ++i;
    if (i >= s.size() || (s[i] != '"' && s[i] != '\''))
      return d;
    // The value ends at the next quote of the same kind that opened it, so "a'b" is one value.
    const size_t close = s.find(s[i], i + 1);
    if (close == std::string::npos)
      return d;
    const std::string value = s.substr(i + 1, close - i - 1);
    i = close + 1;
    if (name == "version" && stage == 0) {
      // The version must be "1." followed by at least one digit: "1.0" and "1.1" pass, "1." and
      // "2.0" do not.
      if (value.size() < 3 || value.compare(0, 2, "1.") != 0 || !std::all_of(value.begin() + 2, value.end(), IsDigit))
        return d;
      stage = 1;
    } else if (name == "encoding" && stage == 1) {
      // An encoding name must start with a letter and then hold only letters, digits, '.', '_' and
      // '-'.
      if (value.empty() || !IsLetter(value[0]) ||
          !std::all_of(value.begin(), value.end(),
                       [](char c) { return IsLetter(c) || IsDigit(c) || c == '.' || c == '_' || c == '-'; }))
        return d;
      d.encoding = value;
      stage = 2;
    } else if (name == "standalone" && stage >= 1 && stage <= 2) {
      if (value != "yes" && value != "no")
        return d;
      stage = 3;
    } else {
      return d;
    }
    // malformed is cleared only once a whole pseudo-attribute has been read and accepted.
    d.malformed = false;
  }
}

std::optional<TEncoding> NamedEncoding(const std::string& name) {
  // Matching ignores ASCII case: "utf-8" is upper-cased to "UTF-8" and found in the table.
  std::string upper = name;
  for (char& c : upper)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  static const struct {
    const char* name;
    TEncoding encoding;
  } names[] = {
      {"UTF-8", TEncoding::Utf8},         {"UTF8", TEncoding::Utf8},
      {"US-ASCII", TEncoding::Ascii},     {"ASCII", TEncoding::Ascii},
      {"ANSI_X3.4-1968", TEncoding::Ascii}, {"ISO646-US", TEncoding::Ascii},
      {"ISO-8859-1", TEncoding::Latin1},  {"ISO8859-1", TEncoding::Latin1},
      {"ISO_8859-1", TEncoding::Latin1},  {"ISO-IR-100", TEncoding::Latin1},
      {"LATIN1", TEncoding::Latin1},      {"LATIN-1", TEncoding::Latin1},
      {"L1", TEncoding::Latin1},          {"CP819", TEncoding::Latin1},
      {"IBM819", TEncoding::Latin1},      {"ISO-8859-15", TEncoding::Latin9},
      {"ISO8859-15", TEncoding::Latin9},  {"ISO_8859-15", TEncoding::Latin9},
      {"LATIN-9", TEncoding::Latin9},     {"LATIN9", TEncoding::Latin9},
      {"L9", TEncoding::Latin9},          {"WINDOWS-1252", TEncoding::Windows1252},
      {"CP1252", TEncoding::Windows1252}, {"X-CP1252", TEncoding::Windows1252},
      {"UTF-16", TEncoding::Utf16},       {"UTF16", TEncoding::Utf16},
      {"UTF-16LE", TEncoding::Utf16LE},   {"UTF-16BE", TEncoding::Utf16BE},
  };
  for (const auto& entry : names)
    if (upper == entry.name)
      return entry.encoding;
  return std::nullopt;
}

bool IsUtf16(TEncoding encoding) {
  return encoding == TEncoding::Utf16 || encoding == TEncoding::Utf16LE || encoding == TEncoding::Utf16BE;
}

[[noreturn]] void Refuse(const QString& what, int line = 1) {
  // line defaults to 1 because most refusals concern the start of the document.
  throw EXMLDocumentError(what, 0, line);
}

// The encoding of a document that starts so and declares what it declares; raises where they disagree or the
// encoding cannot be decoded.
TEncoding ChooseEncoding(const TStart& start, const TDeclaration& declaration) {
  const QString declared = QString::fromStdString(declaration.encoding);
  std::optional<TEncoding> named;
  // A declared name missing from the table is refused before the layout is considered.
  if (!declaration.encoding.empty()) {
    named = NamedEncoding(declaration.encoding);
    if (!named)
      Refuse(Format(QStringLiteral("The encoding \"%s\" cannot be read"), {declared}));
  }
  if (start.layout == TLayout::Bytes) {
    // Behind a UTF-8 mark only UTF-8 or no declared encoding is accepted. For example, a mark with
    // encoding="ISO-8859-1" is refused.
    if (start.mark > 0) {
      if (named && *named != TEncoding::Utf8)
        Refuse(Format(QStringLiteral("Declared \"%s\", but begins with the byte order mark of UTF-8"), {declared}));
      return TEncoding::Utf8;
    }
    // A byte-layout text whose "<?xml" was read one byte per character cannot be UTF-16, whatever
    // it declares.
    if (named && IsUtf16(*named))
      Refuse(Format(QStringLiteral("Declared \"%s\", but its bytes are not UTF-16 (no byte order mark, one byte per "
                                   "character of its markup)"),
                    {declared}));
    // No mark and no declared encoding means UTF-8. A declared single-byte encoding is used as
    // named.
    return named.value_or(TEncoding::Utf8);
  }
  const bool little = start.layout == TLayout::Utf16LE;
  const QString order = little ? QStringLiteral("UTF-16LE") : QStringLiteral("UTF-16BE");
  if (!named) {
    // A UTF-16 layout may omit the encoding only when a mark shows the byte order.
    if (start.mark == 0)
      Refuse(Format(QStringLiteral("Its bytes are %s without a byte order mark, but its declaration names no "
                                   "encoding"),
                    {order}));
    return start.layout == TLayout::Utf16LE ? TEncoding::Utf16LE : TEncoding::Utf16BE;
  }
  // A generic "UTF-16" accepts either byte order. "UTF-16LE" or "UTF-16BE" must match the layout,
  // and any non-UTF-16 name is refused.
  if (!IsUtf16(*named) || (*named == TEncoding::Utf16LE && !little) || (*named == TEncoding::Utf16BE && little))
    Refuse(Format(QStringLiteral("Declared \"%s\", but its bytes are %s"), {declared, order}));
  return little ? TEncoding::Utf16LE : TEncoding::Utf16BE;
}

// The characters of the bytes from 0x80 of an encoding of one byte per character.
std::array<char16_t, 128> HighCharacters(TEncoding encoding) {
  std::array<char16_t, 128> high{};
  // Latin-1 maps each byte to the same code point. Latin-9 changes only the eight bytes listed
  // below. Windows-1252 takes every high byte from Windows1252Char.
  for (int b = 0x80; b < 0x100; ++b) {
    char16_t c = static_cast<char16_t>(b);
    if (encoding == TEncoding::Windows1252) {
      c = Windows1252Char(static_cast<unsigned char>(b));
    } else if (encoding == TEncoding::Latin9) {
      switch (b) {
      case 0xA4: c = 0x20AC; break;
      case 0xA6: c = 0x0160; break;
      case 0xA8: c = 0x0161; break;
      case 0xB4: c = 0x017D; break;
      case 0xB8: c = 0x017E; break;
      case 0xBC: c = 0x0152; break;
      case 0xBD: c = 0x0153; break;
      case 0xBE: c = 0x0178; break;
      default: break;
      }
    }
    // The table is indexed by the byte minus 0x80.
    high[static_cast<size_t>(b - 0x80)] = c;
  }
  return high;
}

size_t Utf8Length(char32_t code) {
  // UTF-8 length of a code point: for example 0xE9 takes 2 bytes, 0x20AC takes 3, 0x1F600 takes 4.
  return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

int LineOfByte(const char* p, size_t at) {
  // Lines are 1-based and counted by the LF bytes before at.
  return 1 + static_cast<int>(std::count(p, p + at, '\n'));
}

// The top bit of each of eight bytes: a word ANDed with it gives zero only when all eight bytes
// are ASCII.
constexpr uint64_t kHighBits = 0x8080808080808080ull;

// Rewrites the size bytes at p, one character each, as their utf8Size bytes of UTF-8 (p has room for them), from the
// end backwards so that no byte is written over before it is read: each run of ASCII moved as one.
void ToUtf8InPlace(char* p, size_t size, size_t utf8Size, const std::array<char16_t, 128>& high) {
  // Conversion runs from the end backwards. Every input byte yields at least one output byte, so
  // out stays at or after in and unread input is never overwritten. Example: Latin-1 "a\xE9", size
  // 2, utf8Size 3. C3 A9 is written at p+1, then 'a' is moved to p.
  char* out = p + utf8Size;
  const char* in = p + size;
  while (in > p) {
    const char* run = in;
    uint64_t word;
    // memcpy reads the unaligned 8-byte word. Whole ASCII words are skipped before the byte-wise
    // loop below.
    while (run - p >= 8 && (std::memcpy(&word, run - 8, 8), (word & kHighBits) == 0))
      run -= 8;
    while (run > p && !(run[-1] & 0x80))
      --run;
    out -= in - run;
    // memmove is needed because the source and target ranges can overlap.
    std::memmove(out, run, static_cast<size_t>(in - run));
    in = run;
    if (in > p) {
      const char16_t c = high[static_cast<unsigned char>(*--in) - 0x80];
      out -= Utf8Length(c);
      // out has already been moved back by the character's length, so PutXMLUtf8's result is not
      // needed here.
      PutXMLUtf8(out, c);
    }
  }
}

// The text of one byte per character as UTF-8, in its block grown for it.
TXMLText FromSingleBytes(const TXMLTextRoom& room, char* bytes, size_t size, TEncoding encoding) {
  const auto high = HighCharacters(encoding);
  size_t utf8Size = size;
  // The first pass finds the exact UTF-8 size: each high byte adds its encoded length minus one.
  for (size_t i = 0; i < size; ++i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b >= 0x80)
      utf8Size += Utf8Length(high[b - 0x80]) - 1;
  }
  // When no byte grows, the bytes are already the UTF-8 text and stay in place.
  if (utf8Size == size)
    return {bytes, size, 0};
  // room.grow returns a block of utf8Size bytes with the original bytes still at its start, which
  // ToUtf8InPlace then rewrites.
  char* text = room.grow(bytes, size, utf8Size);
  ToUtf8InPlace(text, size, utf8Size, high);
  return {text, utf8Size, 0};
}

// UTF-16 units (after the mark) as UTF-8 in a new block.
TXMLText FromUtf16(const TXMLTextRoom& room, const unsigned char* b, size_t size, bool little) {
  if (size % 2 != 0)
    Refuse(QStringLiteral("The text ends inside a UTF-16 character"),
           1 + static_cast<int>(std::count(b, b + size, '\n')));
  const size_t units = size / 2;
  // units*3 bytes suffice: a lone unit gives at most three UTF-8 bytes and a surrogate pair of two
  // units gives four.
  char* text = room.make(units * 3 + 1);
  char* out = text;
  const auto unit = [&](size_t i) {
    return little ? static_cast<char32_t>(b[2 * i] | (b[2 * i + 1] << 8))
                  : static_cast<char32_t>((b[2 * i] << 8) | b[2 * i + 1]);
  };
  int line = 1;
  for (size_t i = 0; i < units; ++i) {
    char32_t code = unit(i);
    // A high surrogate (D800–DBFF) must be followed by a low one (DC00–DFFF). A lone low
    // surrogate, or a high one at the end, is refused. Example: D83D DE00 gives 0x10000 + (0x3D <<
    // 10) + 0x200 = 0x1F600.
    if (code >= 0xD800 && code < 0xE000) {
      const char32_t next = i + 1 < units ? unit(i + 1) : 0;
      if (code >= 0xDC00 || next < 0xDC00 || next >= 0xE000)
        Refuse(QStringLiteral("A UTF-16 surrogate without its pair"), line);
      code = 0x10000 + ((code - 0xD800) << 10) + (next - 0xDC00);
      ++i;
    }
    // line counts LF characters so that a refusal can report where it happened.
    line += code == U'\n';
    out = PutXMLUtf8(out, code);
  }
  return {text, static_cast<size_t>(out - text), 0};
}

}  // namespace

TXMLText DecodeXMLText(const TXMLTextRoom& room, char* bytes, size_t size) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes);
  // The order is fixed: layout first, then the declaration read in that layout, then the encoding
  // they agree on, then conversion.
  const TStart start = FindStart(b, size);
  if (!start.refused.isEmpty())
    Refuse(start.refused);
  const TDeclaration declaration = ParseDeclaration(AsciiHead(b + start.mark, size - start.mark, start.layout));
  if (declaration.present && (declaration.malformed || !declaration.complete))
    Refuse(QStringLiteral("A malformed XML declaration"));
  TXMLText text;
  const TEncoding encoding = ChooseEncoding(start, declaration);
  switch (encoding) {
  case TEncoding::Utf8:
    // For UTF-8 the result points into the given bytes just past any mark; nothing is converted.
    text = {bytes + start.mark, size - start.mark, 0};
    break;
  case TEncoding::Ascii: {
    // Any byte with its top bit set is refused, with the line of the first such byte.
    const char* high = std::find_if(bytes, bytes + size, [](char c) { return (c & 0x80) != 0; });
    if (high != bytes + size)
      Refuse(QStringLiteral("A byte that is no US-ASCII character"),
             LineOfByte(bytes, static_cast<size_t>(high - bytes)));
    text = {bytes, size, 0};
    break;
  }
  case TEncoding::Latin1:
  case TEncoding::Latin9:
  case TEncoding::Windows1252:
    text = FromSingleBytes(room, bytes, size, encoding);
    break;
  case TEncoding::Utf16:
  case TEncoding::Utf16LE:
  case TEncoding::Utf16BE:
    // The layout gives the byte order, which ChooseEncoding has already checked against the
    // declared name.
    text = FromUtf16(room, b + start.mark, size - start.mark, start.layout == TLayout::Utf16LE);
    break;
  }
  // The declaration is ASCII, so its length in characters equals its length in bytes of the
  // decoded UTF-8 text. content is therefore the offset at which the text after the declaration
  // begins.
  text.content = declaration.length;
  return text;
}

int XMLLineAt(QByteArray bytes, size_t offset) {
  // One offset, answered by XMLLinesAt.
  return XMLLinesAt(std::move(bytes), {offset}).front();
}

std::vector<int> XMLLinesAt(QByteArray bytes, const std::vector<size_t>& offsets) {
  std::vector<int> lines(offsets.size(), 0);
  QByteArray made;
  const TXMLTextRoom room{[&](char*, size_t, size_t newSize) {
                            // The grow callback ignores its pointer argument: the block being
                            // grown is always this copy of bytes.
                            bytes.resize(static_cast<qsizetype>(newSize));
                            return bytes.data();
                          },
                          [&](size_t size) {
                            // made holds a block built for UTF-16 text and outlives the loop that
                            // reads it.
                            made.resize(static_cast<qsizetype>(size));
                            return made.data();
                          }};
  try {
    const TXMLText text = DecodeXMLText(room, bytes.data(), static_cast<size_t>(bytes.size()));
    for (size_t i = 0; i < offsets.size(); ++i)
      lines[i] = offsets[i] <= text.size ? LineOfByte(text.text, offsets[i]) : 0;
  } catch (const std::exception&) {
  }
  return lines;
}

// Rejects overlong forms (C0, C1, E0 followed by less than A0, F0 followed by less than 90),
// surrogates (ED followed by more than 9F), values above U+10FFFF (F4 followed by more than 8F, F5
// and up) and characters cut off at the end. Example: E0 80 80 fails on its second byte.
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
    // n - i < length catches a character that runs past the end before its later bytes are read.
    if (n - i < length || p[i + 1] < low || p[i + 1] > high)
      return false;
    for (size_t k = 2; k < length; ++k)
      if ((p[i + k] & 0xC0) != 0x80)
        return false;
    i += length;
  }
  return true;
}

// Text of a document's first bytes that never raises: a refused layout gives an empty string. A
// wrong or unknown declaration falls back to UTF-8.
QString XMLHeadText(const QByteArray& head) {
  const auto* b = reinterpret_cast<const unsigned char*>(head.constData());
  const size_t size = static_cast<size_t>(head.size());
  const TStart start = FindStart(b, size);
  if (!start.refused.isEmpty())
    return {};
  const QByteArrayView rest(head.constData() + start.mark, head.size() - static_cast<qsizetype>(start.mark));
  if (start.layout != TLayout::Bytes) {
    QStringDecoder decoder(start.layout == TLayout::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    // An odd last byte is dropped so that only whole UTF-16 units are decoded.
    return decoder(rest.first(rest.size() & ~qsizetype(1)));
  }
  const TDeclaration declaration = ParseDeclaration(AsciiHead(b + start.mark, size - start.mark, start.layout));
  const std::optional<TEncoding> named = NamedEncoding(declaration.encoding);
  // A mark, an unknown or missing encoding, UTF-8, ASCII or a UTF-16 name on a byte layout are all
  // shown as UTF-8. Only the single-byte encodings use the table.
  if (start.mark > 0 || !named || *named == TEncoding::Utf8 || *named == TEncoding::Ascii || IsUtf16(*named)) {
    QString text = QString::fromUtf8(rest);
    // A character cut off at the end.
    if (text.endsWith(QChar::ReplacementCharacter))
      text.chop(1);
    return text;
  }
  const auto high = HighCharacters(*named);
  // One character per byte, with high bytes mapped through the encoding's table.
  QString text(rest.size(), Qt::Uninitialized);
  for (qsizetype i = 0; i < rest.size(); ++i) {
    const auto c = static_cast<unsigned char>(rest[i]);
    text[i] = QChar(c < 0x80 ? char16_t(c) : high[c - 0x80]);
  }
  return text;
}

bool IsXMLData(const QByteArray& bytes) {
  // Text of a layout the reader refuses is XML all the same, which its load tells.
  if (!FindStart(reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<size_t>(bytes.size()))
           .refused.isEmpty())
    return true;
  // Only the first 128 bytes are looked at. XMLHeadText skips a mark, so "\xEF\xBB\xBF <root>"
  // counts as XML.
  const QString head = XMLHeadText(bytes.left(128));
  // The first character that is not white space decides: '<' means XML. An empty or all-blank head
  // means not XML.
  for (const QChar c : head) {
    if (c == u'<')
      return true;
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n')
      return false;
  }
  return false;
}
