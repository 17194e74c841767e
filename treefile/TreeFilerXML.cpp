/*
 * Writes trees and XML element nodes as XML text, and reads XML back into them. TXMLOutput gathers
 * the bytes in one growing buffer; in memory it keeps them, and for a device it flushes them at
 * line ends once kFlushSize is reached. WriteTreeNode and WriteXMLNode walk the nodes recursively
 * and escape their texts through TXMLOutput. Each load goes through ReadXML: ReadAll pulls the
 * whole stream into an arena block, refusing a file that changed meanwhile, then DecodeXMLText and
 * ReadXMLTree build a fresh tree that the caller adopts only on success. LoadFailure turns a
 * refusal into a message with a line number, and TXMLTokenizer reads tokens separately, from a
 * sliding buffer.
 */
#include "TreeFilerXML.h"

#include "TreeFiler.h"
#include "TreeFilerNodeAccess.h"
#include "TreeFilerXMLRead.h"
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
// A device-backed output writes its buffer once it holds at least this many bytes at a line end;
// Room also sizes that buffer at kFlushSize + 65536, so the text between two flushes seldom forces
// a grow.
constexpr size_t kFlushSize = size_t(1) << 20;

// PutDeclaration picks one of these by its utf8 flag; it has to agree with how PutNarrowText and
// PutWideText encode characters above U+007F for the same document.
constexpr char DeclarationLatin1[] = "<?xml version=\"1.0\" encoding=\"ISO8859-1\" ?>";
constexpr char DeclarationUTF8[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// Every control byte and the space count as blank, tab, CR and LF included; the cast keeps bytes
// from 0x80 above 0x20, so UTF-8 and Latin-1 bytes are never skipped.
bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= 0x20;
}

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Gives -1 for a unit that is no hex digit, and callers test for that before combining digits; for
// example 'b' and 'B' both give 11.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  return -1;
}

// Only LF is counted, so CR LF adds one line and a lone CR adds none to the tokenizer's line
// number.
int CountLineFeeds(const char* p, const char* end) {
  int count = 0;
  while (p < end && (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
    ++count;
    ++p;
  }
  return count;
}

// The prefix has to end in NUL, since strlen finds its size; the comparison is byte for byte.
bool StartsWith(QByteArrayView text, const char* prefix) {
  const qsizetype n = static_cast<qsizetype>(std::strlen(prefix));
  return text.size() >= n && std::memcmp(text.data(), prefix, static_cast<size_t>(n)) == 0;
}

// The token's bytes without CR LF and LF CR pairs.
QByteArray WithoutLinePairs(QByteArrayView v) {
  QByteArray out;
  out.reserve(v.size());
  const qsizetype n = v.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char c = v[i];
    // Both bytes of a pair are dropped, and pairing is scanned left to right: "a\r\nb" gives "ab",
    // "\n\r\n" gives "\n", and a lone CR or LF stays.
    if (i + 1 < n && ((c == '\r' && v[i + 1] == '\n') || (c == '\n' && v[i + 1] == '\r'))) {
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// ---------------------------------------------------------------------------------------------------------
// Writing

// Bytes of a narrow item text that the writer copies as they are: all but CR and the entity characters (and
// bytes from 0x80, which need a look in the 8-bit form).
constexpr std::array<bool, 256> TextBytesPlain() {
  // The entries from 0x80 up stay false, so the writer stops on those bytes and treats them by
  // output mode.
  std::array<bool, 256> plain{};
  for (int c = 0; c < 0x80; ++c)
    plain[static_cast<size_t>(c)] = c != '\r' && c != '&' && c != '<' && c != '>' && c != '"';
  return plain;
}
constexpr auto TextByteIsPlain = TextBytesPlain();

constexpr char HexDigits[] = "0123456789ABCDEF";

// The XML text being written: kept in memory, or handed to the device in pieces of about kFlushSize bytes
// (always at a line end).
class TXMLOutput {
public:
  // With a null device nothing is ever flushed: the whole text stays in memory for Text and Clear.
  explicit TXMLOutput(QIODevice* device) : fDevice(device) {}

  template <size_t N>
  void Put(const char (&literal)[N]) {
    Append(literal, N - 1);
  }
  // Room is called first for every write, so the buffer always has the space before a byte is put.
  void Put(char c) { *Room(1) = c; ++fSize; }
  void Append(const char* data, size_t size) {
    std::memcpy(Room(size), data, size);
    fSize += size;
  }
  void PutBytes(QByteArrayView bytes) { Append(bytes.data(), static_cast<size_t>(bytes.size())); }
  // Keeps only the low byte of each unit; the one caller passes the text of a name base marked
  // bare.
  void PutAscii(const QString& text) {
    char* out = Room(static_cast<size_t>(text.size()));
    for (const QChar c : text)
      *out++ = static_cast<char>(c.unicode());
    // The size is taken from how far out moved, because the loop wrote through the raw pointer.
    fSize = static_cast<size_t>(out - fData.get());
  }
  // Two spaces per level: level 3 gives six spaces.
  void Indent(int level) {
    const size_t count = static_cast<size_t>(2 * level);
    std::memset(Room(count), ' ', count);
    fSize += count;
  }
  // Flushing only after CR LF means each piece handed to the device ends at a line end.
  void LineEnd() {
    Put("\r\n");
    if (fDevice && fSize >= kFlushSize)
      Flush();
  }
  // A short write raises, and fSize is reset only after a full write, so the buffer still holds
  // the text when the write fails.
  void Flush() {
    if (!fDevice || fSize == 0)
      return;
    const qint64 size = static_cast<qint64>(fSize);
    if (fDevice->write(fData.get(), size) != size)
      throw Exception(QStringLiteral("Cannot write the XML text: %1").arg(fDevice->errorString()));
    fSize = 0;
  }
  // The view stays valid until the next write grows the buffer or Clear is called.
  std::string_view Text() const { return {fData.get(), fSize}; }
  void Clear() { fSize = 0; }

  // Element texts: "&", "<", ">" and the double quote as entities, CR LF as "<br/>". Attribute values: the same
  // entities, and CR, LF and tab as character references (written as they are, a reader takes them for blanks).
  void PutEscaped(QByteArrayView bytes, bool attribute = false) {
    const qsizetype n = bytes.size();
    // Six bytes per input byte is the longest replacement ("&quot;"), so the loop below writes
    // through the pointer without checking room.
    char* out = Room(static_cast<size_t>(n) * 6);
    for (qsizetype i = 0; i < n; ++i) {
      const char c = bytes[i];
      // In an attribute CR, LF and tab become references before the pair check below, so CR LF
      // there gives "&#13;&#10;" and never "<br/>".
      if (attribute && (c == '\r' || c == '\n' || c == '\t')) {
        out = c == '\r' ? Copy(out, "&#13;") : c == '\n' ? Copy(out, "&#10;") : Copy(out, "&#9;");
      } else if (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') {
        out = Copy(out, "<br/>");
        ++i;
      } else {
        out = PutEscapedAscii(out, c);
      }
    }
    fSize = static_cast<size_t>(out - fData.get());
  }

  // A stored item text in its display form (CR is a line break), escaped as above.
  void PutStoredText(const TTreeFilerNodeAccess::Text& text, bool utf8) {
    // The low bits hold the length in units; kWide chooses UTF-16 units, otherwise the units are
    // bytes.
    const size_t size = text.bits & TTreeFilerNodeAccess::kLengthMask;
    if (text.bits & TTreeFilerNodeAccess::kWide)
      PutWideText(static_cast<const char16_t*>(text.data), static_cast<qsizetype>(size), utf8);
    else
      PutNarrowText(static_cast<const char*>(text.data), size, utf8);
  }

  // UTF-8 (valid) with the byte CR for a line break.
  void PutNarrowText(const char* p, size_t n, bool utf8) {
    // Six bytes per input byte is enough: escapes take up to six, and in the 8-bit form a sequence
    // of two to four bytes gives at most two.
    char* out = Room(n * 6);
    for (size_t i = 0; i < n;) {
      // The run of bytes that stand for themselves.
      size_t run = i;
      // In UTF-8 output bytes from 0x80 stay in the run and are copied; in the 8-bit form they end
      // the run.
      while (run < n && (TextByteIsPlain[static_cast<unsigned char>(p[run])] || (utf8 && p[run] & 0x80)))
        ++run;
      std::memcpy(out, p + i, run - i);
      out += run - i;
      i = run;
      if (i == n)
        break;
      const auto c = static_cast<unsigned char>(p[i]);
      // The stored form has a single CR per line break, so each CR is written as "<br/>".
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

  // Sixteen bytes hold the brackets and an int32 with its sign: "[-2147483648]" is thirteen; 7
  // gives "[7]".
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
      // A CR unit is a stored line break and gets "<br/>", like the narrow form.
      if (c == u'\r') {
        out = Copy(out, "<br/>");
      } else if (c < 0x80) {
        out = PutEscapedAscii(out, static_cast<char>(c));
      } else if (!utf8) {
        *out++ = c <= 0xFF ? static_cast<char>(c) : '?';
      } else if (c < 0x800) {
        *out++ = static_cast<char>(0xC0 | (c >> 6));
        *out++ = static_cast<char>(0x80 | (c & 0x3F));
      } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] < 0xE000) {
        // A valid high and low surrogate pair is joined into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written F0 9F 98 80.
        const char32_t u = 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (p[i + 1] - 0xDC00);
        ++i;
        *out++ = static_cast<char>(0xF0 | (u >> 18));
        *out++ = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
      } else {
        // A surrogate left unpaired is written as U+FFFD (EF BF BD); every other unit from U+0800
        // takes three bytes.
        const char16_t u = c >= 0xD800 && c < 0xE000 ? u'\uFFFD' : c;
        *out++ = static_cast<char>(0xE0 | (u >> 12));
        *out++ = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (u & 0x3F));
      }
    }
    fSize = static_cast<size_t>(out - fData.get());
  }

  // A name escaped as TreeFilerEscapeName does, or a comment as TreeFilerEscapeComment does.
  void PutEscapedName(const QString& text, bool comment = false) {
    // "%u" and four hex digits is the longest form, so six bytes per unit are enough.
    char* out = Room(static_cast<size_t>(text.size()) * 6);
    for (const QChar qc : text) {
      const char16_t c = qc.unicode();
      // Units that the PlainName table marks are copied as they are; all others get a % escape
      // below.
      if (c < 0x80 && PlainName[c]) {
        *out++ = static_cast<char>(c);
      } else if (c == u'%') {
        // A literal "%" is doubled so that Unescaped can tell it from the start of an escape.
        out = Copy(out, "%%");
      } else if (comment && c == u'\r') {
        // In a comment CR becomes "%FF", and the condition below sends a real U+00FF to the %u
        // form, so "%FF" can only mean CR when read back: "a\rb" gives "a%FFb", "ÿ" gives
        // "%u00FF".
        out = Copy(out, "%FF");
      } else if (c <= 0xFF && !(comment && c == 0xFF)) {
        *out++ = '%';
        *out++ = HexDigits[c >> 4];
        *out++ = HexDigits[c & 15];
      } else {
        // Units above U+00FF take "%u" and four hex digits: U+20AC gives "%u20AC".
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
    // The buffer grows to the largest of what is needed, twice its capacity, and a base size. The
    // contents are copied to the new block, so a pointer from an earlier Room call is stale
    // afterwards; that is why each writer calls Room once, for its whole bound.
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

  // Only the four entity characters change; the apostrophe passes because every attribute value
  // here is written in double quotes.
  static char* PutEscapedAscii(char* out, char c) {
    switch (c) {
    case '&': return Copy(out, "&amp;");
    case '<': return Copy(out, "&lt;");
    case '>': return Copy(out, "&gt;");
    case '"': return Copy(out, "&quot;");
    default: *out = c; return out + 1;
    }
  }

  // Not owned; null for output kept in memory.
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

// Whether a line of a stored text (lines end at CR) begins or ends with a character up to the blank: such a text is
// written with xml:space="preserve" so that the reader keeps those characters.
template <class Unit>
bool NeedsPreserve(const Unit* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] <= 0x20 && p[i] != '\r' && (i == 0 || p[i - 1] == '\r' || i == n - 1 || p[i + 1] == '\r'))
      return true;
  return false;
}

bool NeedsPreserve(const TTreeFilerNodeAccess::Text& text) {
  const size_t n = text.bits & TTreeFilerNodeAccess::kLengthMask;
  if (text.bits & TTreeFilerNodeAccess::kWide)
    return NeedsPreserve(static_cast<const char16_t*>(text.data), n);
  // Bytes are read as unsigned char, so bytes from 0x80 are not taken for blanks.
  return NeedsPreserve(static_cast<const unsigned char*>(text.data), n);
}

// A zero-length item gets EmptyLine="1" because its element has no text that would show the item
// is there.
void PutItemAttributes(TXMLOutput& out, const TTreeFilerNodeAccess::Text& text) {
  if (NeedsPreserve(text))
    out.Put(" xml:space=\"preserve\"");
  if ((text.bits & TTreeFilerNodeAccess::kLengthMask) == 0)
    out.Put(" EmptyLine=\"1\"");
}

// The element name of a node: its name itself when that is a plain XML name, else "NODE" (with a Name attribute).
void PutElementName(TXMLOutput& out, const TTreeFilerNode& node) {
  // The element name is the name itself only for a bare base without an index; an indexed name
  // such as "Row[2]" always goes to a NODE element.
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
  // A node with no base or an empty base, and no index, gets no Name attribute and is written as a
  // plain NODE.
  const bool unnamed = (!base || base->text.isEmpty()) && !indexed;
  out.Indent(level);
  out.Put('<');
  PutElementName(out, node);
  // A bare name is already the element name and an unnamed node has none, so only the other names
  // get a Name attribute: base "Row" with index 2 gives <NODE Name="Row[2]".
  if (!bare && !unnamed) {
    out.Put(" Name=\"");
    out.PutEscapedName(base->text);
    if (indexed)
      out.PutIndex(Access::Index(node));
    out.Put('"');
  }
  // The comment is escaped in its comment form, so each CR in it is written as "%FF".
  const QString& comment = node.Comment();
  if (!comment.isEmpty()) {
    out.Put(" Comment=\"");
    out.PutEscapedName(comment, true);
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
  // One item is written as the element's text; with more items each becomes a VALUE child, before
  // the node's own children.
  const int count = Access::ItemCount(node);
  const Text first = count > 0 ? Access::Item(node, 0) : Text{};
  // A single item counts only when it has kHasValue; without that the node writes no value.
  const bool single = count == 1 && (first.bits & Access::kHasValue);
  const bool multi = count > 1 && node.HasValue();
  const bool hasText = single && (first.bits & Access::kLengthMask) != 0;
  // The source is asked once for the count; WriteAddedChildren raises if it then makes a different
  // number.
  const int added = source ? source->Count(node) : 0;
  const bool hasChildren = multi || node.NodeCount() > 0 || added > 0;

  PutStartTagOpen(out, node, level);
  if (single)
    PutItemAttributes(out, first);
  // Nothing goes inside the element, so it closes itself, for example <A Comment="x"/>.
  if (!hasText && !hasChildren) {
    out.Put("/>");
    out.LineEnd();
    return;
  }
  out.Put('>');
  // The text follows ">" directly, so <A>hello</A> stays on one line; with children, a line end
  // comes after the text.
  if (hasText)
    out.PutStoredText(first, utf8);
  if (hasChildren) {
    out.LineEnd();
    if (multi) {
      for (int i = 0; i < count; ++i) {
        const Text item = Access::Item(node, i);
        const bool hasValue = item.bits & Access::kHasValue;
        out.Indent(level + 1);
        // An item without kHasValue is a bare <VALUE/> with no attributes, while an empty item
        // that has a value carries EmptyLine="1".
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
        // Added children are written with no source, so a source adds children only under the
        // nodes of the tree itself.
        WriteTreeNode(out, child, level + 1, utf8, nullptr);
      });
    // Only an end tag on its own line is indented; after text alone it follows on the same line.
    out.Indent(level);
  }
  PutEndTag(out, node);
}

QByteArray StringToBytes(const QString& text, bool utf8) {
  return utf8 ? text.toUtf8() : text.toLatin1();
}

// Attributes are "name=value" lines; a line without "=" is written as that name with an empty
// value.
void WriteXMLNode(TXMLOutput& out, const TXMLNode& node, int level, bool utf8) {
  out.Indent(level);
  out.Put('<');
  out.PutBytes(node.Name());
  const TStringList& attributes = node.Attributes();
  for (qsizetype i = 0; i < attributes.Count(); ++i) {
    const QString& line = attributes[i];
    const qsizetype eq = line.indexOf(u'=');
    out.Put(' ');
    // The line is split at its first "=", so "a=b=c" gives a="b=c".
    out.PutEscaped(StringToBytes(eq < 0 ? line : line.left(eq), utf8), true);
    out.Put("=\"");
    if (eq >= 0)
      out.PutEscaped(StringToBytes(line.mid(eq + 1), utf8), true);
    out.Put('"');
  }
  // With no value and no children the element closes itself.
  if (node.Value().isEmpty() && node.Count() == 0) {
    out.Put("/>");
    out.LineEnd();
    return;
  }
  out.Put('>');
  // The value bytes are escaped as element text and are written as they are held, whatever
  // utf8Mode says.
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
  // The declaration is always the first line, since both callers write it first with
  // PutDeclaration; the rest starts after its CR LF.
  size_t rest = firstEnd + 2;
  size_t end = text.size();
  // The final line end is dropped: "<?xml ...?>\r\n<A/>\r\n" gives the entries "<?xml ...?>" and
  // "<A/>". Each byte becomes one character, so JoinLines turns the entries back into the same
  // bytes.
  if (end >= rest + 2 && text.compare(end - 2, 2, "\r\n") == 0)
    end -= 2;
  lines.append(QString::fromLatin1(text.data() + rest, static_cast<qsizetype>(end - rest)));
}

QByteArray JoinLines(const QStringList& lines) {
  return lines.join(QStringLiteral("\r\n")).toLatin1();
}

// No single read asks for more than 1 MiB, so StopUnlessStartGoesOn is checked between the parts.
constexpr qint64 kReadPart = 1024 * 1024;

// A function-local static: the hook set through SetTreeFilerFileReadHook stays until it is set
// again.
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
  // Only a seekable file device with a valid handle and a successful fstat is watched; other
  // streams are read without the change check.
  const bool watched = file && !stream.isSequential() && file->handle() >= 0 && ::fstat(file->handle(), &before) == 0;
  // One byte over the expected size lets reading exactly rest bytes end on a zero-length read
  // without growing the block; at least 4 KiB is taken, for sequential streams whose rest is 0.
  size_t capacity = std::max<size_t>(static_cast<size_t>(rest) + 1, 4096);
  char* block = arena.MapBlock(capacity);
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      // GrowBlock keeps the bytes read so far; the capacity doubles, so a stream of unknown length
      // costs few copies.
      block = arena.GrowBlock(block, capacity, capacity * 2);
      capacity *= 2;
    }
    StopUnlessStartGoesOn();
    const qint64 read = stream.read(block + size, std::min(static_cast<qint64>(capacity - size), kReadPart));
    if (read < 0)
      throw Exception(QStringLiteral("Cannot read the XML text: %1").arg(stream.errorString()));
    if (read == 0)
      break;
    // The hook runs once per watched read, after the first non-empty part.
    if (size == 0 && watched && FileReadHook())
      FileReadHook()();
    size += static_cast<size_t>(read);
  }
  struct stat after {};
  // The read fails when the size or either time changed, or when fewer or more bytes than rest
  // arrived: a file cut from 10 to 8 bytes during the read fails on the size.
  if (watched && (::fstat(file->handle(), &after) != 0 || after.st_size != before.st_size ||
                  !SameTime(after.st_mtim, before.st_mtim) || !SameTime(after.st_ctim, before.st_ctim) ||
                  size != static_cast<size_t>(rest)))
    throw Exception(QStringLiteral("The file changed while it was read"));
  return {block, size};
}

// The rest of a stream; raises when a read fails.
QByteArray ReadRest(QIODevice& stream) {
  QByteArray bytes;
  for (;;) {
    const qsizetype at = bytes.size();
    // The array grows by one part before each read and is cut back to what arrived, so it ends at
    // the exact size.
    bytes.resize(at + kReadPart);
    const qint64 read = stream.read(bytes.data() + at, kReadPart);
    if (read < 0)
      throw Exception(QStringLiteral("Cannot read the XML text: %1").arg(stream.errorString()));
    bytes.resize(at + read);
    if (read == 0)
      return bytes;
  }
}

// Reads the XML text of a stream into fresh (a new tree's root) as mode reads elements; keeps the bytes read in
// copy when the stream cannot be read again. Raises on any failure.
void ReadXML(QIODevice& stream, TTreeFilerNode& fresh, TXMLReadMode mode, QByteArray& copy,
             TXMLNodeSearch* search = nullptr) {
  TTreeFilerArena& arena = TTreeFilerNodeAccess::Arena(fresh);
  // Sequential streams count as 0 bytes left; otherwise the rest is never negative.
  const qint64 rest = stream.isSequential() ? 0 : std::max<qint64>(stream.size() - stream.pos(), 0);
  // The tree's room is made, and its pages faulted in, while the text is read.
  arena.Expect(static_cast<size_t>(rest) / 2 * 3, true);
  auto [text, size] = ReadAll(stream, rest, arena);
  // A sequential stream cannot be read again, so its bytes are kept for LoadFailure and
  // XMLNodeLines.
  if (stream.isSequential())
    copy = QByteArray(text, static_cast<qsizetype>(size));
  // The decoder gets the arena's grow and map calls, so the decoded text lives in arena blocks as
  // well.
  const TXMLTextRoom room{[&](char* block, size_t old, size_t size) { return arena.GrowBlock(block, old, size); },
                          [&](size_t size) { return arena.MapBlock(size); }};
  ReadXMLTree(fresh, mode, DecodeXMLText(room, text, size), search);
}

// The bytes of a stream from origin again, or copy where the stream cannot be read again; empty where they cannot
// be read.
QByteArray BytesAgain(QIODevice& stream, qint64 origin, const QByteArray& copy) {
  // A copy exists only for a sequential stream; other streams are read again from origin.
  if (!copy.isEmpty())
    return copy;
  // A failure here gives empty bytes instead of raising, because this runs while a failure is
  // being reported.
  try {
    if (!stream.isSequential() && stream.seek(origin))
      return ReadRest(stream);
  } catch (const std::exception&) {
  }
  return {};
}

// Why a load failed: the reader's reason, for a document it refuses with the line of the document's bytes where it
// stopped (the bytes read again from the stream's start, or taken from copy).
QString LoadFailure(const std::exception& failure, QIODevice& stream, qint64 origin, const QByteArray& copy) {
  // The message of an Exception is used where there is one, else what() in the local 8-bit
  // encoding.
  const auto* own = dynamic_cast<const Exception*>(&failure);
  const QString what = own ? own->Message() : QString::fromLocal8Bit(failure.what());
  const auto* document = dynamic_cast<const EXMLDocumentError*>(&failure);
  if (!document)
    return what;
  // A line of 0 means the error holds only a byte offset, and the line is counted from the bytes;
  // when that gives no line either, the message has no "on line" part.
  int line = document->Line();
  if (line == 0)
    line = XMLLineAt(BytesAgain(stream, origin, copy), document->Offset());
  return line > 0 ? Format(QStringLiteral("%s on line %d"), {what, line}) : what;
}

// The elements of a tree read as elements (TXMLReadMode::Elements) into element, whose children are appended.
void TakeElements(TXMLNode& element, const TTreeFilerNode& node) {
  // Names and values become UTF-8, and only the first item is taken as the element's value.
  element.SetName(node.Name().toUtf8());
  element.SetAttributes(node.Attributes());
  element.SetValue(node.ItemExists(0) ? node.GetAsStringItem(0).toUtf8() : QByteArray());
  for (int i = 0; i < node.NodeCount(); ++i)
    TakeElements(*element.Add(), *node.GetNodeByIndex(i));
}

}  // namespace

// -----------------------------------------------------------------------------------------------------------
// Name escaping

QString TreeFilerEscapeName(const QString& name) {
  // The escaped form is all ASCII, so reading the bytes as Latin-1 gives them back exactly: "a%b"
  // gives "a%%b".
  TXMLOutput out(nullptr);
  out.PutEscapedName(name);
  return QString::fromLatin1(out.Text().data(), static_cast<qsizetype>(out.Text().size()));
}

QString TreeFilerEscapeComment(const QString& comment) {
  TXMLOutput out(nullptr);
  out.PutEscapedName(comment, true);
  return QString::fromLatin1(out.Text().data(), static_cast<qsizetype>(out.Text().size()));
}

namespace {

// Undoes TreeFilerEscapeName, or (comment) TreeFilerEscapeComment.
QString Unescaped(const QString& text, bool comment) {
  // A text without "%" holds no escape and is returned as it is.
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
      const auto code = static_cast<char16_t>(HexDigit(text[i + 1].unicode()) * 16 + HexDigit(text[i + 2].unicode()));
      out += QChar(comment && code == 0xFF ? u'\r' : code);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

QString TreeFilerUnescapeName(const QString& text) {
  return Unescaped(text, false);
}

QString TreeFilerUnescapeComment(const QString& text) {
  return Unescaped(text, true);
}

// -----------------------------------------------------------------------------------------------------------
// TXMLTokenizer

TXMLTokenizer::TXMLTokenizer(QIODevice& stream) : TXMLTokenizer(stream, BufferSize) {}

// The buffer holds 16 bytes to kMaxTokenSize; the constructor reads the first token, so a current
// token always exists.
TXMLTokenizer::TXMLTokenizer(QIODevice& stream, qsizetype bufferSize)
    : FStream(&stream),
      FOrigin(stream.pos()),
      FBuffer(static_cast<size_t>(std::clamp<qsizetype>(bufferSize, 16, kMaxTokenSize))) {
  NextToken();
}

// The buffer is as large as the rest of the stream (at least 1, and then at least 16 after the
// clamp), so the whole text can fit at once.
std::unique_ptr<TXMLTokenizer> TXMLTokenizer::CreateAsLargeStream(QIODevice& stream) {
  const qint64 rest = stream.size() - stream.pos();
  return std::unique_ptr<TXMLTokenizer>(new TXMLTokenizer(stream, static_cast<qsizetype>(std::max<qint64>(rest, 1))));
}

// The stream is set back to the start of the current token, so a caller reading on gets the bytes
// the tokenizer read ahead; a sequential stream keeps its position.
TXMLTokenizer::~TXMLTokenizer() {
  if (!FStream->isSequential())
    FStream->seek(FOrigin + FTokenPtr);
}

bool TXMLTokenizer::ReadMore(qsizetype keepFrom) {
  if (FEndOfStream)
    return false;
  // Before the bytes ahead of keepFrom are dropped, their LFs are added to FSourceLine so
  // SourceLine stays right. FOrigin moves by keepFrom so SourcePos stays absolute: with keepFrom
  // 60, FTokenPtr 70 becomes 10.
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
  // The buffer doubles only when it is full after the shift; full at kMaxTokenSize means one token
  // fills it, which is "Line too long".
  if (FBufEnd == capacity) {
    if (capacity >= kMaxTokenSize)
      Error(QStringLiteral("Line too long"));
    FBuffer.resize(static_cast<size_t>(std::min(capacity * 2, kMaxTokenSize)));
  }
  const qint64 read = FStream->read(FBuffer.data() + FBufEnd, static_cast<qint64>(FBuffer.size()) - FBufEnd);
  if (read < 0)
    throw Exception(QStringLiteral("Cannot read the XML text: %1").arg(FStream->errorString()));
  // From here on every call returns false without reading.
  if (read == 0) {
    FEndOfStream = true;
    return false;
  }
  FBufEnd += read;
  return true;
}

// A read may shift the buffer by FTokenPtr, so from is moved with it and the index returned counts
// in the shifted buffer; an index held from before the call is stale.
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

// at is moved with each shift, so it still points at the same byte when enough bytes are there.
bool TXMLTokenizer::Have(qsizetype& at, qsizetype count) {
  while (FBufEnd - at < count) {
    const qsizetype shift = FTokenPtr;
    if (!ReadMore(shift))
      return false;
    at -= shift;
  }
  return true;
}

// Each match of the first byte is checked in full once Have has brought in text.size() bytes.
qsizetype TXMLTokenizer::FindText(std::string_view text, qsizetype from) {
  const auto size = static_cast<qsizetype>(text.size());
  for (;;) {
    qsizetype at = FindByte(text[0], from);
    if (at < 0 || !Have(at, size))
      return -1;
    if (std::memcmp(FBuffer.data() + at, text.data(), text.size()) == 0)
      return at;
    from = at + 1;
  }
}

qsizetype TXMLTokenizer::MarkupEnd() {
  const auto starts = [&](std::string_view text) {
    qsizetype at = FTokenPtr;
    return Have(at, static_cast<qsizetype>(text.size())) &&
           std::memcmp(FBuffer.data() + at, text.data(), text.size()) == 0;
  };
  // The search starts after the opener, so "<!-->" is not closed by its own dashes; the result is
  // the index of the last character of the closer.
  const auto endOf = [&](std::string_view close, qsizetype skip) {
    const qsizetype at = FindText(close, FTokenPtr + skip);
    return at < 0 ? -1 : at + static_cast<qsizetype>(close.size()) - 1;
  };
  if (starts("<!--"))
    return endOf("-->", 4);
  if (starts("<?"))
    return endOf("?>", 2);
  // CDATA is tested before the document type, as both start with "<!".
  if (starts("<![CDATA["))
    return endOf("]]>", 9);
  // The first ">" outside quoted texts (and, in a document type, outside its internal subset).
  const bool doctype = starts("<!DOCTYPE");
  char quote = 0;
  int subset = 0;
  for (qsizetype at = FTokenPtr + 1;; ++at) {
    if (!Have(at, 1))
      return -1;
    const char c = FBuffer[static_cast<size_t>(at)];
    // Inside quotes every byte is skipped, ">" included, until the same quote closes them.
    if (quote) {
      quote = c == quote ? 0 : quote;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (doctype && (c == '[' || c == ']')) {
      // Brackets count only in a document type: <!DOCTYPE a [<!ENTITY x "y>">]> ends at the last
      // ">".
      subset += c == '[' ? 1 : -1;
    } else if (c == '>' && subset <= 0) {
      return at;
    }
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
    // Passing p drops the blanks skipped so far from the buffer before reading more.
    if (!ReadMore(p)) {
      FToken = TXMLToken::xtEndOfText;
      return FToken;
    }
  }
  const char* buffer = FBuffer.data();
  if (buffer[FTokenPtr] == '<') {
    const qsizetype close = MarkupEnd();
    if (close < 0) {
      // The token is made to span all bytes left, for the error raised next.
      FTokenEnd = FBufEnd;
      ErrorFmt(QStringLiteral("%s expected"), {QStringLiteral("'>'")});
    }
    FTokenEnd = FSourcePtr = close + 1;
    const QByteArrayView tag = TokenBytes();
    // The order of the tests decides the kind: declarations and comments before the "/" test, and
    // "<a/>" is an empty-element tag because the byte before ">" is "/".
    if (StartsWith(tag, "<?") || StartsWith(tag, "<!DOCTYPE"))
      FToken = TXMLToken::xtDeclaration;
    else if (StartsWith(tag, "<!--"))
      FToken = TXMLToken::xtComment;
    else if (StartsWith(tag, "<![CDATA["))
      FToken = TXMLToken::xtText;
    else if (tag.size() >= 3 && tag[tag.size() - 2] == '/')
      FToken = TXMLToken::xtEmptyElementTag;
    else if (StartsWith(tag, "</"))
      FToken = TXMLToken::xtEndTag;
    else
      FToken = TXMLToken::xtStartTag;
    return FToken;
  }
  // A text runs to the next "<" or the end of the stream, whichever comes first.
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

// CR LF and LF CR pairs are dropped from the token's bytes.
QByteArray TXMLTokenizer::TokenString() const {
  return WithoutLinePairs(TokenBytes());
}

// FOrigin follows the bytes dropped from the buffer, so this is the token's place in the stream.
qint64 TXMLTokenizer::SourcePos() const {
  return FOrigin + FTokenPtr;
}

// "." is the decimal separator whatever the locale.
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

// Each dotted part starts with a letter or "_" and goes on with letters, digits or "_": "a.b1"
// passes, "a..b" and "1a" raise.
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

// Every tokenizer error raises EParserError with the line of the current token.
void TXMLTokenizer::ErrorStr(const QString& message) const {
  throw EParserError(Format(QStringLiteral("%s on line %d"), {message, SourceLine()}));
}

// The line is what was counted before the dropped bytes plus the LFs from the counted point up to
// the token.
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

// The child is owned by its parent through unique_ptr and knows its parent.
TXMLNode* TXMLNode::Add() {
  FNodes.push_back(std::make_unique<TXMLNode>());
  FNodes.back()->FParent = this;
  return FNodes.back().get();
}

void TXMLNode::Delete(int index) {
  CheckListIndex(index, Count());
  FNodes.erase(FNodes.begin() + index);
}

// Both places are checked against the count before the node is taken out, so toPosition is its
// index in the list as it ends.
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

// Never null: a child of that name is appended when none exists.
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

// The stream is read into separate objects, and this node is cleared only once they are complete,
// so a failed load leaves it as it was. Only document errors become EParserError; other failures
// pass through, and isUTF8 is set to true after every load.
void TXMLNode::LoadFromStream(QIODevice& stream, bool& isUTF8) {
  const qint64 origin = stream.pos();
  QByteArray copy;
  TXMLNode fresh;
  try {
    TTreeFilerNode tree;
    ReadXML(stream, tree, TXMLReadMode::Elements, copy);
    TakeElements(fresh, tree);
  } catch (const EXMLDocumentError& e) {
    throw EParserError(LoadFailure(e, stream, origin, copy));
  }
  Clear();
  FName = std::move(fresh.FName);
  FValue = std::move(fresh.FValue);
  FAttributes = std::move(fresh.FAttributes);
  FNodes = std::move(fresh.FNodes);
  // The children moved over still point to fresh, so their parent is set again.
  for (auto& child : FNodes)
    child->FParent = this;
  isUTF8 = true;
}

// The lines are joined with CR LF, each character one byte, as SaveToStrings split them.
void TXMLNode::LoadFromStrings(const QStringList& lines, bool& isUTF8) {
  QByteArray bytes = JoinLines(lines);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  LoadFromStream(buffer, isUTF8);
}

// QSaveFile replaces the file only on commit, so a failed write leaves it as it was; failures give
// false.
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

// The last flush writes what stayed below kFlushSize.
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

// The declaration is put down at construction; Start, Node and End then add a tree part by part,
// and TakeText hands the text on and empties the buffer, with Size telling when that is due.
TTreeFilerXMLWriter::TTreeFilerXMLWriter() : fOutput(std::make_unique<TOutput>()), fUTF8(TreeFilerUTF8Mode()) {
  PutDeclaration(fOutput->out, fUTF8);
}

TTreeFilerXMLWriter::~TTreeFilerXMLWriter() = default;

// Only the start tag with Name and Comment is written; the node's items are not, and End with the
// same level closes it.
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

// The fresh tree takes this node's StoreDefaults, name and comment, so the root keeps them after
// the load; TakeLoaded runs only after a complete read, and any failure leaves this node as it was
// and fills reason.
bool TTreeFilerNode::LoadFromXML(QIODevice& stream, bool strictXML, QString* reason) {
  const qint64 origin = stream.pos();
  QByteArray copy;
  try {
    TTreeFilerNode fresh;
    fresh.SetStoreDefaults(StoreDefaults());
    TTreeFilerNodeAccess::SetNameUnchecked(fresh, Name());
    TTreeFilerNodeAccess::SetCommentStored(fresh, Comment());
    ReadXML(stream, fresh, strictXML ? TXMLReadMode::Strict : TXMLReadMode::Tree, copy);
    TTreeFilerNodeAccess::TakeLoaded(*this, fresh);
    return true;
  } catch (const std::exception& e) {
    if (reason)
      *reason = LoadFailure(e, stream, origin, copy);
    return false;
  }
}

// Each path starts as kNotFound; a TXMLNodesFound ends the read early without counting as a
// failure, and XMLLinesAt turns the offsets found into lines from the bytes read again.
std::vector<int> XMLNodeLines(QIODevice& stream, const std::vector<std::vector<int>>& paths) {
  const qint64 origin = stream.pos();
  TXMLNodeSearch search{paths, std::vector<size_t>(paths.size(), TXMLNodeSearch::kNotFound)};
  QByteArray copy;
  try {
    TTreeFilerNode fresh;
    ReadXML(stream, fresh, TXMLReadMode::Tree, copy, &search);
  } catch (const TXMLNodesFound&) {
  } catch (const std::exception&) {
    // The nodes found before the document failed keep their lines.
  }
  return XMLLinesAt(BytesAgain(stream, origin, copy), search.offsets);
}

bool TTreeFilerNode::LoadFromXML(const QStringList& lines, bool strictXML) {
  QByteArray bytes = JoinLines(lines);
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  return LoadFromXML(buffer, strictXML);
}

bool TTreeFilerNode::LoadFromXML(const QString& fileName, bool strictXML, QString* reason) {
  // A missing file counts as a successful load and leaves the tree as it was.
  if (!QFile::exists(fileName))
    return true;
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    if (reason)
      *reason = file.errorString();
    return false;
  }
  return LoadFromXML(file, strictXML, reason);
}

// A default node is written with no backup.
bool TTreeFilerNode::CreateEmptyXML(const QString& fileName) {
  TTreeFilerNode empty;
  return empty.SaveToXML(fileName, false);
}

bool IsXMLFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  // At most the first 128 bytes are looked at; a file that cannot be opened is not XML.
  return IsXMLData(file.read(std::min<qint64>(file.size(), 128)));
}

// The hook replaces the one before; an empty function turns it off.
void SetTreeFilerFileReadHook(std::function<void()> hook) {
  FileReadHook() = std::move(hook);
}
