/*
 * Reads and writes JSON as a tree of TJSON nodes, each with a kind, its value kept as text, an
 * optional name and, for arrays and objects, an owned list of children that point back to their
 * parent and know their position. Text comes in through DecodeUtf8 (for bytes) and TJSONParser,
 * which builds the tree in one recursive pass and keeps numbers and booleans as text. TJSONWriter
 * walks the tree back out into a UTF-16 or UTF-8 sink, either compact or indented. Lookup by
 * member name goes through a per-node index of named children sorted by CompareJSONNames; it is
 * built on the first lookup, and the methods that rename, add or delete children keep it updated
 * or drop it. Errors are thrown as EJSONException, EConvertError or EInOutError.
 */
#include "JSON.h"

#include "base/Format.h"
#include "base/SysUtils.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>

namespace {

// Booleans are stored as this text in FValue, both by the parser and by SetAsBoolean, and the
// writer turns them back into true or false.
const QString TrueText = QStringLiteral("1");
const QString FalseText = QStringLiteral("0");

// UTF-8 bytes as text. A byte-order mark is read as the character it is. Every invalid sequence reads as one
// U+FFFD: a lead byte with the continuation bytes that may follow it, cut off by the end of the bytes or by a
// byte that cannot continue it (the maximal subpart of a sequence), and each byte that no sequence can start
// with. So bytes that end inside a sequence never vanish.
QString DecodeUtf8(QByteArrayView bytes) {
  // Valid input goes through Qt's decoder in one call. The loop below runs only when at least one
  // sequence is invalid.
  if (bytes.isValidUtf8())
    return QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom)(bytes);
  QString out;
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  const auto* const end = p + bytes.size();
  while (p < end) {
    const uint8_t lead = *p++;
    if (lead < 0x80) {
      out += QChar(lead);
      continue;
    }
    // more counts the continuation bytes still expected. code gathers the payload bits, six from
    // each continuation byte.
    int more = 0;
    char32_t code = 0;
    // The range of the first continuation byte; every later one is 80..BF.
    uint8_t low = 0x80, high = 0xBF;
    // C0 and C1 are absent from this range because they could only start overlong two-byte forms.
    // Together with 80..BF and F5..FF, they fall to the else branch and give one U+FFFD each.
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      code = lead & 0x0F;
      low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong form
      high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      code = lead & 0x07;
      low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong form
      high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing above U+10FFFF
    } else {
      out += QChar(QChar::ReplacementCharacter);
      continue;
    }
    // The range check applies only to the next byte, so a byte outside it stays unread and is
    // decoded on its own in the next turn. Example: E2 82 41 gives U+FFFD and then 'A'. ED A0 80
    // gives three U+FFFD, because A0 cannot follow ED and A0 and 80 cannot start a sequence.
    for (; more > 0 && p < end && *p >= low && *p <= high; --more, ++p) {
      code = (code << 6) | (*p & 0x3F);
      low = 0x80;
      high = 0xBF;
    }
    if (more > 0) {
      out += QChar(QChar::ReplacementCharacter);
    } else if (QChar::requiresSurrogates(code)) {
      out += QChar(QChar::highSurrogate(code));
      out += QChar(QChar::lowSurrogate(code));
    } else {
      out += QChar(static_cast<char16_t>(code));
    }
  }
  return out;
}

// Every parse and structure error in this file is thrown as EJSONException with a fixed Latin-1
// message.
[[noreturn]] void Fail(const char* message) {
  throw EJSONException(QString::fromLatin1(message));
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Optional sign and decimal digits, nothing else; false when the value does not fit.
template <class T>
bool ParseDecimal(QStringView text, T& value) {
  // The digits are gathered in the unsigned type so that the magnitude of the most negative value
  // can be reached. The final negation wraps in that type and is then cast back.
  qsizetype i = 0;
  const qsizetype n = text.size();
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+'))
    negative = text[i++] == u'-';
  if (i == n)
    return false;
  using U = std::make_unsigned_t<T>;
  // For int32_t the limit is 2147483647 after a plus sign or no sign, and 2147483648 after a minus
  // sign.
  const U limit = negative ? static_cast<U>(std::numeric_limits<T>::max()) + 1 : std::numeric_limits<T>::max();
  U v = 0;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    if (!IsDigit(c))
      return false;
    const U d = c - u'0';
    // This keeps v * 10 + d at or below limit without overflowing. Example with int32_t: at the
    // last digit of "2147483648", v is 214748364 and (2147483647 - 8) / 10 is 214748363, so the
    // call returns false. For "-2147483648" the bound is 214748364, so the value is accepted.
    if (v > (limit - d) / 10)
      return false;
    v = v * 10 + d;
  }
  value = negative ? static_cast<T>(U(0) - v) : static_cast<T>(v);
  return true;
}

// Only A..Z are folded. Every other code unit passes through unchanged.
char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c;
}

// Short texts that repeat in a reply (member names, task names, small numbers) share one string.
class TTextCache {
public:
  // Returns a QString that shares its data with the cached one, so repeated short texts are
  // allocated once per slot. Texts longer than MaxLength always get a new string.
  QString Get(const char16_t* s, qsizetype n) {
    if (n > MaxLength)
      return QString(reinterpret_cast<const QChar*>(s), n);
    // 32-bit FNV-1a over the UTF-16 code units.
    uint32_t h = 2166136261u;
    for (qsizetype i = 0; i < n; ++i)
      h = (h ^ s[i]) * 16777619u;
    // Each hash maps directly to one slot, and Slots must stay a power of two for this mask. A
    // different text that lands in the same slot replaces the stored one, so a miss costs one
    // allocation and never returns wrong text.
    QString& slot = fSlots[h & (Slots - 1)];
    // The stored text is compared in full because different texts can share a slot.
    if (slot.size() != n || std::memcmp(slot.utf16(), s, static_cast<size_t>(n) * sizeof(char16_t)) != 0)
      slot = QString(reinterpret_cast<const QChar*>(s), n);
    return slot;
  }

private:
  static constexpr qsizetype MaxLength = 24;
  static constexpr size_t Slots = 1024;
  std::array<QString, Slots> fSlots;
};

// Text sinks of the writer: UTF-16 into a QString, UTF-8 into a QByteArray.
struct TUtf16Sink {
  // Appends to a string owned by the caller, which must outlive the sink.
  QString& out;
  void Char(char16_t c) { out += QChar(c); }
  void Ascii(const char* s, qsizetype n) { out += QLatin1String(s, n); }
  void Run(const char16_t* s, qsizetype n) { out.append(reinterpret_cast<const QChar*>(s), n); }
};

struct TUtf8Sink {
  QByteArray& out;
  void Char(char16_t c) { Run(&c, 1); }
  void Ascii(const char* s, qsizetype n) { out.append(s, n); }
  // Runs of ASCII are copied byte by byte into space added with a single resize. Only the other
  // characters go through the multi-byte encoder below.
  void Run(const char16_t* s, qsizetype n) {
    const char16_t* end = s + n;
    while (s < end) {
      const char16_t* ascii = s;
      while (s < end && *s < 0x80)
        ++s;
      if (s > ascii) {
        const qsizetype at = out.size();
        out.resize(at + (s - ascii));
        char* d = out.data() + at;
        for (const char16_t* q = ascii; q < s; ++q)
          *d++ = static_cast<char>(*q);
      }
      if (s == end)
        break;
      uint32_t c = *s++;
      // A high surrogate followed by a low one becomes one code point. A lone surrogate of either
      // kind is written as U+FFFD (EF BF BD).
      if (QChar::isHighSurrogate(c) && s < end && QChar::isLowSurrogate(*s))
        c = QChar::surrogateToUcs4(static_cast<char16_t>(c), *s++);
      else if (QChar::isSurrogate(c))
        c = QChar::ReplacementCharacter;
      char b[4];
      int len;
      // Example: U+00E9 is below 0x800, so it becomes 0xC0 | 3 = C3 and 0x80 | 0x29 = A9.
      if (c < 0x800) {
        b[0] = static_cast<char>(0xC0 | (c >> 6));
        b[1] = static_cast<char>(0x80 | (c & 0x3F));
        len = 2;
      } else if (c < 0x10000) {
        b[0] = static_cast<char>(0xE0 | (c >> 12));
        b[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[2] = static_cast<char>(0x80 | (c & 0x3F));
        len = 3;
      } else {
        b[0] = static_cast<char>(0xF0 | (c >> 18));
        b[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        b[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        b[3] = static_cast<char>(0x80 | (c & 0x3F));
        len = 4;
      }
      out.append(b, len);
    }
  }
};

// Writes s as a quoted JSON string. Characters that need no escape are passed to the sink in runs,
// and non-ASCII text and '/' are written unchanged.
template <class Sink>
void AppendEscaped(Sink& out, const QString& s) {
  out.Char(u'"');
  const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
  const char16_t* end = p + s.size();
  const char16_t* run = p;
  for (; p < end; ++p) {
    const char16_t c = *p;
    // Only control characters, the quote and the backslash break a run.
    if (c >= 0x20 && c != u'"' && c != u'\\')
      continue;
    // Flushes the plain run before the escape. run then restarts after the escaped character.
    out.Run(run, p - run);
    run = p + 1;
    switch (c) {
      case u'"': out.Ascii("\\\"", 2); break;
      case u'\\': out.Ascii("\\\\", 2); break;
      case u'\b': out.Ascii("\\b", 2); break;
      case u'\t': out.Ascii("\\t", 2); break;
      case u'\n': out.Ascii("\\n", 2); break;
      case u'\f': out.Ascii("\\f", 2); break;
      case u'\r': out.Ascii("\\r", 2); break;
      default: {
        static const char hex[] = "0123456789ABCDEF";
        const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
        out.Ascii(code, 6);
      }
    }
  }
  out.Run(run, end - run);
  out.Char(u'"');
}

// Writes the stored text of a number unchanged, with no quotes or escapes.
template <class Sink>
void AppendText(Sink& out, const QString& s) {
  out.Run(reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

}  // namespace

// Case-insensitive ordering of member names. When both names are pure ASCII, letters are folded
// and code units compared, and a shorter name sorts first when it is a prefix. Example: "Name" and
// "name" give 0, and "ab" against "ABC" gives -1.
int CompareJSONNames(QStringView a, QStringView b) {
  const qsizetype n = std::min(a.size(), b.size());
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t x = a[i].unicode();
    const char16_t y = b[i].unicode();
    // If either name has a non-ASCII character anywhere, the whole pair is ordered by Qt's
    // case-insensitive compare instead. That is why the tails beyond the shared length are checked
    // as well.
    if (x >= 0x80 || y >= 0x80)
      return a.compare(b, Qt::CaseInsensitive);
    const char16_t fx = FoldAscii(x);
    const char16_t fy = FoldAscii(y);
    if (fx != fy)
      return fx < fy ? -1 : 1;
  }
  for (qsizetype i = n; i < a.size(); ++i)
    if (a[i].unicode() >= 0x80)
      return a.compare(b, Qt::CaseInsensitive);
  for (qsizetype i = n; i < b.size(); ++i)
    if (b[i].unicode() >= 0x80)
      return a.compare(b, Qt::CaseInsensitive);
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Parser

class TJSONParser {
public:
  // The parser reads the given text in place, so the text must outlive the parser. Scalars are
  // stored as their source text.
  explicit TJSONParser(QStringView text) : p(text.utf16()), end(text.utf16() + text.size()) {}

  // The value at the current place into node; false for anything that is no complete value.
  bool ParseValue(TJSON& node, int depth) {
    // Characters up to 0x20, not only JSON whitespace, count as white space between tokens.
    SkipWhite();
    if (p == end)
      return false;
    switch (*p) {
      case u't':
        return Literal(u"true", 4) && Scalar(node, TJSONValueKind::vkBoolean, TrueText);
      case u'f':
        return Literal(u"false", 5) && Scalar(node, TJSONValueKind::vkBoolean, FalseText);
      case u'n':
        // null leaves node as it is and only consumes the word.
        return Literal(u"null", 4);
      case u'"': {
        QString text;
        if (!ParseString(text))
          return false;
        return Scalar(node, TJSONValueKind::vkString, std::move(text));
      }
      case u'[':
        // depth is the nesting level of the list being opened. ParseList rejects any level above
        // TJSON::MaxDepth.
        return ParseList(node, depth + 1, false);
      case u'{':
        return ParseList(node, depth + 1, true);
      default:
        // Any other character is tried as a number. ParseNumber fails on anything that is not a
        // sign or a digit.
        return ParseNumber(node);
    }
  }

private:
  // Skips all code units up to 0x20, which includes every ASCII control character.
  void SkipWhite() {
    while (p < end && *p <= 0x20)
      ++p;
  }

  // Succeeds only when all n characters of word follow; otherwise nothing is consumed.
  bool Literal(const char16_t* word, qsizetype n) {
    if (end - p < n || std::memcmp(p, word, static_cast<size_t>(n) * sizeof(char16_t)) != 0)
      return false;
    p += n;
    return true;
  }

  static bool Scalar(TJSON& node, TJSONValueKind kind, QString text) {
    node.FKind = kind;
    node.FValue = std::move(text);
    return true;
  }

  void Digits() {
    while (p < end && IsDigit(*p))
      ++p;
  }

  // Accepts an optional sign, including '+', and then digits. A fraction needs a digit after the
  // '.', and an exponent needs digits after its optional sign. A part without digits is left
  // unread and ends the number there.
  bool ParseNumber(TJSON& node) {
    const char16_t* start = p;
    if (*p == u'+' || *p == u'-')
      ++p;
    if (p == end || !IsDigit(*p)) {
      p = start;
      return false;
    }
    Digits();
    bool isFloat = false;
    // Example: in "1.}" the '.' is not consumed, so the number is "1" and the '.' is what comes
    // next.
    if (end - p >= 2 && *p == u'.' && IsDigit(p[1])) {
      ++p;
      Digits();
      isFloat = true;
    }
    if (p < end && (*p == u'e' || *p == u'E')) {
      const char16_t* q = p + 1;
      if (q < end && (*q == u'+' || *q == u'-'))
        ++q;
      if (q < end && IsDigit(*q)) {
        p = q;
        Digits();
        isFloat = true;
      }
    }
    // The number is kept exactly as written, for example "1e5" as a float and "-0" as an integer.
    // It is converted only when read through AsInteger, AsInt64 or AsDouble.
    return Scalar(node, isFloat ? TJSONValueKind::vkFloat : TJSONValueKind::vkInteger, fCache.Get(start, p - start));
  }

  // p must point at the opening quote. The first pass finds the closing quote and notes whether
  // any escape is present.
  bool ParseString(QString& text) {
    const char16_t* q = p + 1;
    bool escaped = false;
    // A backslash skips the character after it, so an escaped quote does not end the string.
    while (q < end && *q != u'"') {
      if (*q == u'\\') {
        escaped = true;
        q += 2;
      } else {
        ++q;
      }
    }
    if (q >= end)
      return false;
    const char16_t* start = p + 1;
    p = q + 1;
    // Strings without escapes are copied straight from the source through the cache. Only escaped
    // strings are decoded character by character.
    text = escaped ? Unescape(start, q) : fCache.Get(start, q - start);
    return true;
  }

  // The four characters after "\u" (fewer at the end of the string) as a hexadecimal number.
  static char16_t HexCode(const char16_t*& s, const char16_t* stop) {
    // Reads at most four characters and never past stop. With none left, the code is invalid and
    // the exception shows only "$".
    const qsizetype n = std::min<qsizetype>(4, stop - s);
    uint32_t code = 0;
    bool valid = n > 0;
    for (qsizetype i = 0; i < n && valid; ++i) {
      const char16_t c = s[i];
      const int d = IsDigit(c) ? c - u'0' : (c >= u'a' && c <= u'f') ? c - u'a' + 10 : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : -1;
      valid = d >= 0;
      code = code * 16 + static_cast<uint32_t>(d);
    }
    // An invalid hex digit throws instead of returning false, so the exception passes through
    // ParseValue up to the caller of SetText.
    if (!valid)
      throw EConvertError(Format(QStringLiteral("'%s' is not a valid integer value"),
                                 {QStringLiteral("$") + QString(reinterpret_cast<const QChar*>(s), n)}));
    s += n;
    return static_cast<char16_t>(code);
  }

  // Decodes the escapes between s and stop. A backslash followed by any character not listed below
  // is dropped together with that character.
  static QString Unescape(const char16_t* s, const char16_t* stop) {
    QString out;
    out.reserve(stop - s);
    while (s < stop) {
      const char16_t c = *s++;
      if (c != u'\\') {
        out += QChar(c);
        continue;
      }
      const char16_t e = *s++;
      switch (e) {
        case u'"': case u'\'': case u'/': case u'\\': out += QChar(e); break;
        case u'b': out += u'\b'; break;
        case u'f': out += u'\f'; break;
        case u'n': out += u'\n'; break;
        case u'r': out += u'\r'; break;
        case u't': out += u'\t'; break;
        case u'u': {
          const char16_t code = HexCode(s, stop);
          if (QChar::isHighSurrogate(code) && stop - s >= 6 && s[0] == u'\\' && s[1] == u'u') {
            const char16_t* next = s + 2;
            const char16_t low = HexCode(next, stop);
            if (QChar::isLowSurrogate(low)) {
              out += QChar(code);
              out += QChar(low);
              s = next;
              break;
            }
          }
          // A surrogate that was not paired is stored as U+FFFD.
          out += QChar::isSurrogate(code) ? QChar(QChar::ReplacementCharacter) : QChar(code);
          break;
        }
        default:
          break;
      }
    }
    return out;
  }

  // The children are gathered on a stack of lists, one per depth, and the node's list takes them at its exact
  // size.
  bool ParseList(TJSON& node, int depth, bool object) {
    // Depth is checked before anything is consumed, so input nested too deeply fails as a parse
    // error.
    if (depth > TJSON::MaxDepth)
      return false;
    ++p;
    node.FKind = object ? TJSONValueKind::vkObject : TJSONValueKind::vkArray;
    // fScratch[depth - 1] is the child list for this nesting level. Nested lists use deeper
    // entries, so each list in progress has its own entry, and siblings at one level reuse it
    // after it is cleared.
    if (fScratch.size() < static_cast<size_t>(depth))
      fScratch.resize(static_cast<size_t>(depth));
    TJSON::TList& children = fScratch[static_cast<size_t>(depth - 1)];
    children.clear();
    const char16_t close = object ? u'}' : u']';
    for (;;) {
      SkipWhite();
      if (p == end)
        return false;
      // The closing bracket is checked before a value is expected, so an empty list and a trailing
      // comma both end the loop here.
      if (*p == close) {
        ++p;
        break;
      }
      // The child is owned by a local pointer until it is pushed into the list, so a failed child
      // is freed on return.
      auto child = std::make_unique<TJSON>();
      if (object) {
        if (*p != u'"' || !ParseString(child->fName))
          return false;
        SkipWhite();
        if (p == end || *p != u':')
          return false;
        ++p;
      }
      // Member values are parsed at the depth of this list, and any list inside them raises the
      // depth again.
      if (!ParseValue(*child, depth))
        return false;
      // Parent and position are set here because the children are built without Add.
      child->fParent = &node;
      child->fIndex = static_cast<int32_t>(children.size());
      children.push_back(std::move(child));
      SkipWhite();
      // A comma is consumed when present. Either way the next turn starts at the next child or at
      // the closing bracket.
      if (p < end && *p == u',')
        ++p;
    }
    // Children are moved out of the scratch list into a list sized exactly to their count. The
    // scratch list is then emptied for reuse at this depth.
    node.fList = std::make_unique<TJSON::TList>();
    node.fList->reserve(children.size());
    std::move(children.begin(), children.end(), std::back_inserter(*node.fList));
    children.clear();
    return true;
  }

  const char16_t* p;
  const char16_t* end;
  // Holds the short texts for this parse only, since each parse creates a new parser.
  TTextCache fCache;
  std::deque<TJSON::TList> fScratch;  // a deque keeps the lists in place while it grows
};

// ---------------------------------------------------------------------------------------------------------------
// Writer

class TJSONWriter {
public:
  // A node with a name is written with its name and ": " first, so a named node does not produce a
  // bare value.
  template <class Sink>
  static void Named(const TJSON& node, Sink& out, bool pretty) {
    if (!node.fName.isEmpty()) {
      AppendEscaped(out, node.fName);
      out.Ascii(": ", 2);
    }
    if (pretty)
      Pretty(node, out, 0);
    else
      Compact(node, out);
  }

private:
  // Writes everything on one line. Members are written as "name": value, separated by a comma with
  // no space.
  template <class Sink>
  static void Compact(const TJSON& node, Sink& out) {
    switch (node.FKind) {
      case TJSONValueKind::vkNull: out.Ascii("null", 4); break;
      case TJSONValueKind::vkString: AppendEscaped(out, node.FValue); break;
      case TJSONValueKind::vkInteger:
      case TJSONValueKind::vkFloat: AppendText(out, node.FValue); break;
      case TJSONValueKind::vkBoolean:
        if (node.AsBoolean())
          out.Ascii("true", 4);
        else
          out.Ascii("false", 5);
        break;
      case TJSONValueKind::vkArray:
      case TJSONValueKind::vkObject: {
        const bool object = node.FKind == TJSONValueKind::vkObject;
        out.Char(object ? u'{' : u'[');
        // Count() is called each time, but in this loop it reads the same list it walks.
        for (qsizetype i = 0; i < node.Count(); ++i) {
          if (i > 0)
            out.Char(u',');
          const TJSON& child = *(*node.fList)[static_cast<size_t>(i)];
          if (object) {
            AppendEscaped(out, child.fName);
            out.Ascii(": ", 2);
          }
          Compact(child, out);
        }
        out.Char(object ? u'}' : u']');
        break;
      }
    }
  }

  // Two spaces per level.
  template <class Sink>
  static void Indent(Sink& out, int level) {
    for (int i = 0; i < level; ++i)
      out.Ascii("  ", 2);
  }

  // Containers that are not empty get one child per line with CRLF line ends, indented one level
  // deeper than their own bracket. Example: {"a":1,"b":[]} at depth 0 becomes {, then two spaces
  // and "a": 1, a comma and a new line, two spaces and "b": [], and then } on its own line.
  template <class Sink>
  static void Pretty(const TJSON& node, Sink& out, int depth) {
    const bool object = node.FKind == TJSONValueKind::vkObject;
    // Scalars are written the same way in both styles.
    if (!object && node.FKind != TJSONValueKind::vkArray) {
      Compact(node, out);
      return;
    }
    if (node.Count() == 0) {
      out.Ascii(object ? "{}" : "[]", 2);
      return;
    }
    const int level = depth + 1;
    out.Ascii(object ? "{\r\n" : "[\r\n", 3);
    for (qsizetype i = 0; i < node.Count(); ++i) {
      if (i > 0)
        out.Ascii(",\r\n", 3);
      Indent(out, level);
      const TJSON& child = *(*node.fList)[static_cast<size_t>(i)];
      if (object) {
        AppendEscaped(out, child.fName);
        out.Ascii(": ", 2);
      }
      Pretty(child, out, level);
    }
    out.Ascii("\r\n", 2);
    Indent(out, depth);
    out.Char(object ? u'}' : u']');
  }
};

// ---------------------------------------------------------------------------------------------------------------
// TJSON

TJSON::~TJSON() = default;

// The Create functions return a new root node that the caller owns, with no parent.
std::unique_ptr<TJSON> TJSON::Create() {
  return std::make_unique<TJSON>();
}

std::unique_ptr<TJSON> TJSON::CreateAs(TJSONValueKind Kind) {
  auto node = std::make_unique<TJSON>();
  node->FKind = Kind;
  // Containers get an empty list straight away, so they count as containers before their first
  // child is added.
  if (Kind == TJSONValueKind::vkArray || Kind == TJSONValueKind::vkObject)
    node->fList = std::make_unique<TList>();
  return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsInteger(int32_t Value) {
  auto node = std::make_unique<TJSON>();
  node->SetAsInteger(Value);
  return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsString(const QString& Value) {
  auto node = std::make_unique<TJSON>();
  node->SetAsString(Value);
  return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsFloat(double Value) {
  auto node = std::make_unique<TJSON>();
  node->SetAsDouble(Value);
  return node;
}

std::unique_ptr<TJSON> TJSON::CreateAsBool(bool Value) {
  auto node = std::make_unique<TJSON>();
  node->SetAsBoolean(Value);
  return node;
}

// Parse errors from SetText pass through, and the new node is freed along with the unique_ptr.
std::unique_ptr<TJSON> TJSON::CreateFromString(const QString& js) {
  auto node = std::make_unique<TJSON>();
  node->SetText(js);
  return node;
}

std::unique_ptr<TJSON> TJSON::CreateFromStream(QIODevice* Src) {
  auto node = std::make_unique<TJSON>();
  node->LoadFromStream(Src);
  return node;
}

// If the file does not exist, the result is an empty node and no error is raised.
std::unique_ptr<TJSON> TJSON::CreateFromFile(const QString& FileName) {
  auto node = std::make_unique<TJSON>();
  node->LoadFromFile(FileName);
  return node;
}

// The output is compact and begins with "name": when this node has a name.
QString TJSON::Text() const {
  QString out;
  TUtf16Sink sink{out};
  TJSONWriter::Named(*this, sink, false);
  return out;
}

QByteArray TJSON::TextUtf8() const {
  QByteArray out;
  TUtf8Sink sink{out};
  TJSONWriter::Named(*this, sink, false);
  return out;
}

QString TJSON::PrettyText() const {
  QString out;
  TUtf16Sink sink{out};
  TJSONWriter::Named(*this, sink, true);
  return out;
}

// Replaces this node's content with the parsed text. The node's own name and parent are kept.
void TJSON::SetText(const QString& js) {
  // Empty text leaves the current content as it is and raises no error.
  if (js.isEmpty())
    return;
  // Clearing first means the parser always starts from a null node.
  Clear();
  QStringView text(js);
  // The byte-order mark of UTF-8 read as three single-byte characters.
  if (text.size() >= 3 && text[0] == QChar(0xEF) && text[1] == QChar(0xBB) && text[2] == QChar(0xBF)) {
    text = text.mid(3);
    if (text.isEmpty())
      return;
  }
  // Any exception from the parser leaves this node cleared before it is passed on, so a half-built
  // tree never remains.
  bool parsed = false;
  try {
    TJSONParser parser(text);
    parsed = parser.ParseValue(*this, 0);
  } catch (...) {
    Clear();
    throw;
  }
  // Only the first complete value is read. Text after it is not examined.
  if (!parsed) {
    Clear();
    Fail("Parse failed");
  }
  // Builds the index for the top-level members only, which checks them for duplicate names
  // (ignoring case). Deeper nodes build their index on their first lookup.
  try {
    CreateListIndex();
  } catch (...) {
    Clear();
    throw;
  }
}

// Invalid UTF-8 is decoded to U+FFFD, not rejected.
void TJSON::SetTextUtf8(QByteArrayView bytes) {
  SetText(DecodeUtf8(bytes));
}

// Throws when a sibling already has this name, ignoring case, including any variant that differs
// only in letter case.
void TJSON::SetName(const QString& Value) {
  if (fParent) {
    if (fParent->Find(Value))
      Fail("JSON error duplicate name");
    // The entry must be removed while fName still holds the old name, because IndexRemove searches
    // for it by name.
    if (fParent->fListIndex && !fName.isEmpty())
      fParent->IndexRemove(this);
  }
  fName = Value;
  // Unnamed children are never indexed, so the node is indexed again only under a name that is not
  // empty.
  if (fParent && fParent->fListIndex && !fName.isEmpty())
    fParent->IndexInsert(this);
}

// SetIsNull(false) does nothing, because a node cannot be made not-null without a value.
void TJSON::SetIsNull(bool Value) {
  if (Value)
    Clear();
}

// Frees the whole subtree below this node together with its name index. Kind and value are not
// changed here.
void TJSON::DropChildren() {
  fList.reset();
  fListIndex.reset();
}

// Any children are dropped first, so a container set to a scalar keeps no list.
void TJSON::SetScalar(TJSONValueKind Kind, QString Value) {
  DropChildren();
  FKind = Kind;
  FValue = std::move(Value);
}

void TJSON::SetAsString(const QString& Value) {
  SetScalar(TJSONValueKind::vkString, Value);
}

// Returns 0 when the text is not a plain decimal integer or does not fit in int32_t, for example
// "1.5", "1e3" or "3000000000".
int32_t TJSON::AsInteger() const {
  int32_t v = 0;
  return ParseDecimal(QStringView(FValue), v) ? v : 0;
}

void TJSON::SetAsInteger(int32_t Value) {
  SetScalar(TJSONValueKind::vkInteger, QString::number(Value));
}

int64_t TJSON::AsInt64() const {
  int64_t v = 0;
  return ParseDecimal(QStringView(FValue), v) ? v : 0;
}

void TJSON::SetAsInt64(int64_t Value) {
  SetScalar(TJSONValueKind::vkInteger, QString::number(Value));
}

// The text is converted with '.' as the decimal separator, and the result is 0 when conversion
// fails.
double TJSON::AsDouble() const {
  double v = 0;
  return TryStrToFloat(FValue, v, u'.') ? v : 0;
}

void TJSON::SetAsDouble(double Value) {
  SetScalar(TJSONValueKind::vkFloat, FloatToStrDot(Value));
}

void TJSON::SetAsBoolean(bool Value) {
  SetScalar(TJSONValueKind::vkBoolean, Value ? TrueText : FalseText);
}

// Only named children are indexed. The sort is stable, and any two names equal ignoring case make
// it throw, leaving the index unset. It does nothing when there is no list or when an index
// already exists.
void TJSON::CreateListIndex() const {
  if (!fList || fListIndex)
    return;
  auto index = std::make_unique<std::vector<TJSON*>>();
  for (const auto& child : *fList)
    if (!child->fName.isEmpty())
      index->push_back(child.get());
  std::stable_sort(index->begin(), index->end(),
                   [](const TJSON* a, const TJSON* b) { return CompareJSONNames(a->fName, b->fName) < 0; });
  // After sorting, names equal ignoring case are next to each other, so comparing neighbours finds
  // every duplicate.
  for (size_t i = 1; i < index->size(); ++i)
    if (CompareJSONNames((*index)[i - 1]->fName, (*index)[i]->fName) == 0)
      Fail("CreateListIndex failed");
  fListIndex = std::move(index);
}

// Called from const lookups, so the index is built on the first lookup and not when the tree is
// built.
void TJSON::EnsureListIndex() const {
  if (!fListIndex)
    CreateListIndex();
}

namespace {
// Comparator for std::lower_bound: orders an indexed child against a name that is being searched
// for.
auto NameLess = [](const TJSON* child, QStringView name) { return CompareJSONNames(child->Name(), name) < 0; };
}

// fListIndex must already exist. The child goes before any entry with an equal name, which keeps
// the index sorted.
void TJSON::IndexInsert(TJSON* Child) const {
  auto at = std::lower_bound(fListIndex->begin(), fListIndex->end(), QStringView(Child->fName), NameLess);
  fListIndex->insert(at, Child);
}

// Starts at the first entry with the child's name and compares pointers, so Child->fName must
// still be the name under which it was indexed. If the child is not found, nothing changes.
void TJSON::IndexRemove(const TJSON* Child) const {
  auto at = std::lower_bound(fListIndex->begin(), fListIndex->end(), QStringView(Child->fName), NameLess);
  for (; at != fListIndex->end(); ++at)
    if (*at == Child) {
      fListIndex->erase(at);
      return;
    }
}

// Returns the child whose name matches ignoring case, so Find("ID") returns a child named "id". It
// returns nullptr for scalars and when nothing matches.
TJSON* TJSON::Find(const QString& Name) const {
  if (!fList)
    return nullptr;
  EnsureListIndex();
  auto at = std::lower_bound(fListIndex->begin(), fListIndex->end(), QStringView(Name), NameLess);
  return at != fListIndex->end() && CompareJSONNames((*at)->fName, Name) == 0 ? *at : nullptr;
}

bool TJSON::Find(const QString& Name, TJSON*& Node) const {
  Node = Find(Name);
  return Node != nullptr;
}

// Checks the range without throwing. It is false for scalars and for any index outside
// 0..Count()-1.
bool TJSON::HasValue(qsizetype Index) const {
  return (FKind == TJSONValueKind::vkArray || FKind == TJSONValueKind::vkObject) && Index >= 0 && Index < Count();
}

// Returns the member named aName and creates it as an empty member when it is missing. A null node
// becomes an object, and any other kind that is not an object throws.
TJSON* TJSON::GetValue(const QString& aName) {
  if (FKind == TJSONValueKind::vkNull)
    FKind = TJSONValueKind::vkObject;
  if (FKind != TJSONValueKind::vkObject)
    Fail("JSON not object");
  if (!fList)
    fList = std::make_unique<TList>();
  // Find also builds the index, so Add below puts the new member into it.
  if (TJSON* found = Find(aName))
    return found;
  auto member = std::make_unique<TJSON>();
  member->fName = aName;
  return Add(std::move(member));
}

// Throws for scalars and for indexes out of range, unlike HasValue.
TJSON* TJSON::GetItem(qsizetype idx) const {
  if (FKind != TJSONValueKind::vkArray && FKind != TJSONValueKind::vkObject)
    Fail("JSON not object or array");
  if (idx < 0 || idx >= Count())
    Fail("Index out of bound");
  return (*fList)[static_cast<size_t>(idx)].get();
}

// Takes ownership of Item and returns it. The first item added to a null node decides its kind: a
// named item makes it an object and an unnamed one makes it an array.
TJSON* TJSON::Add(std::unique_ptr<TJSON> Item, bool Replace) {
  if (Item->fParent) {
    // Owned by its parent: not ours to free.
    Item.release();
    Fail("JSON Object has already a parent");
  }
  // Names are checked against siblings only while the index exists. Without it, a duplicate is
  // found when the next lookup builds the index, which then throws.
  if (!Item->fName.isEmpty() && fListIndex) {
    if (TJSON* existing = Find(Item->fName)) {
      if (!Replace)
        Fail("JSON Object duplicate name");
      // When replacing, the old member is deleted and the new one goes at the end, so the member
      // moves to the last position.
      Delete(existing->fIndex);
    }
  }
  // Only a null node can become a container here. A scalar with a value throws.
  if (!fList) {
    if (FKind != TJSONValueKind::vkNull)
      Fail("JSON Object not list type");
    fList = std::make_unique<TList>();
    FKind = Item->fName.isEmpty() ? TJSONValueKind::vkArray : TJSONValueKind::vkObject;
  }
  TJSON* item = Item.get();
  item->fParent = this;
  // fIndex is the child's position in fList. Delete relies on it and renumbers it afterwards.
  item->fIndex = static_cast<int32_t>(fList->size());
  fList->push_back(std::move(Item));
  if (!item->fName.isEmpty() && fListIndex)
    IndexInsert(item);
  return item;
}

TJSON* TJSON::Add() {
  return Add(std::make_unique<TJSON>());
}

// The child is removed from the index before the erase frees it, since IndexRemove reads its name.
// Removing index 1 of 4 children renumbers the old positions 2 and 3 to 1 and 2.
void TJSON::Delete(qsizetype Index) {
  TJSON* child = GetItem(Index);
  if (fListIndex && !child->fName.isEmpty())
    IndexRemove(child);
  fList->erase(fList->begin() + Index);
  for (size_t i = static_cast<size_t>(Index); i < fList->size(); ++i)
    (*fList)[i]->fIndex = static_cast<int32_t>(i);
}

// A name that is missing is ignored.
void TJSON::Delete(const QString& Name) {
  if (TJSON* child = Find(Name))
    Delete(child->fIndex);
}

// js must be a child of this node, because only its stored position is used.
void TJSON::Delete(TJSON* js) {
  Delete(js->fIndex);
}

// Deep copy of Source. Children always keep their names, while IncludeName decides only whether
// this node takes Source's name. With false, this node keeps its own name, because Clear does not
// reset fName. The index is not copied and is built again on the first lookup.
void TJSON::Assign(const TJSON& Source, bool IncludeName) {
  if (&Source == this)
    return;
  Clear();
  FKind = Source.FKind;
  FValue = Source.FValue;
  if (IncludeName)
    fName = Source.fName;
  if (!Source.fList)
    return;
  fList = std::make_unique<TList>();
  fList->reserve(Source.fList->size());
  for (const auto& child : *Source.fList) {
    auto copy = std::make_unique<TJSON>();
    copy->Assign(*child, true);
    copy->fParent = this;
    copy->fIndex = static_cast<int32_t>(fList->size());
    fList->push_back(std::move(copy));
  }
}

// Makes the node null and drops its subtree. Its name, parent and position are kept, so it stays
// in its parent's list.
void TJSON::Clear() {
  DropChildren();
  FValue.clear();
  FKind = TJSONValueKind::vkNull;
}

// Throws EJSONException with the member name when there is no such member, including when this
// node is a scalar.
TJSON& TJSON::Required(const QString& aName) const {
  TJSON* member = Find(aName);
  if (!member)
    throw EJSONException(Format(QStringLiteral("Object member %s not found in JSON node"), {aName}));
  return *member;
}

// These readers throw when the member is missing. A member that is present but holds other text
// returns the conversion result, for example 0.
QString TJSON::ReadString(const QString& aName) const { return Required(aName).AsString(); }
int32_t TJSON::ReadInteger(const QString& aName) const { return Required(aName).AsInteger(); }
int64_t TJSON::ReadInt64(const QString& aName) const { return Required(aName).AsInt64(); }
double TJSON::ReadDouble(const QString& aName) const { return Required(aName).AsDouble(); }
bool TJSON::ReadBoolean(const QString& aName) const { return Required(aName).AsBoolean(); }

// Default is used only when the member is missing. A member that is present but null or holds
// other text still goes through the conversion.
QString TJSON::ReadString(const QString& aName, const QString& Default) const {
  const TJSON* m = Find(aName);
  return m ? m->AsString() : Default;
}
int32_t TJSON::ReadInteger(const QString& aName, int32_t Default) const {
  const TJSON* m = Find(aName);
  return m ? m->AsInteger() : Default;
}
int64_t TJSON::ReadInt64(const QString& aName, int64_t Default) const {
  const TJSON* m = Find(aName);
  return m ? m->AsInt64() : Default;
}
double TJSON::ReadDouble(const QString& aName, double Default) const {
  const TJSON* m = Find(aName);
  return m ? m->AsDouble() : Default;
}
bool TJSON::ReadBoolean(const QString& aName, bool Default) const {
  const TJSON* m = Find(aName);
  return m ? m->AsBoolean() : Default;
}

// Default is used when this node is not a container or the index is out of range.
QString TJSON::ReadString(qsizetype Index, const QString& Default) const {
  return HasValue(Index) ? GetItem(Index)->AsString() : Default;
}
int32_t TJSON::ReadInteger(qsizetype Index, int32_t Default) const {
  return HasValue(Index) ? GetItem(Index)->AsInteger() : Default;
}
int64_t TJSON::ReadInt64(qsizetype Index, int64_t Default) const {
  return HasValue(Index) ? GetItem(Index)->AsInt64() : Default;
}
double TJSON::ReadDouble(qsizetype Index, double Default) const {
  return HasValue(Index) ? GetItem(Index)->AsDouble() : Default;
}
bool TJSON::ReadBoolean(qsizetype Index, bool Default) const {
  return HasValue(Index) ? GetItem(Index)->AsBoolean() : Default;
}

// The named writers create the member when it is missing and overwrite its value and kind,
// dropping any children.
void TJSON::WriteString(const QString& aName, const QString& aValue) { GetValue(aName)->SetAsString(aValue); }
void TJSON::WriteInteger(const QString& aName, int32_t aValue) { GetValue(aName)->SetAsInteger(aValue); }
void TJSON::WriteInt64(const QString& aName, int64_t aValue) { GetValue(aName)->SetAsInt64(aValue); }
void TJSON::WriteDouble(const QString& aName, double aValue) { GetValue(aName)->SetAsDouble(aValue); }
void TJSON::WriteBoolean(const QString& aName, bool aValue) { GetValue(aName)->SetAsBoolean(aValue); }
void TJSON::WriteNull(const QString& aName) { GetValue(aName)->Clear(); }
// The index writers throw through GetItem for a position that does not exist; they never add one.
void TJSON::WriteString(qsizetype Index, const QString& aValue) { GetItem(Index)->SetAsString(aValue); }
void TJSON::WriteInteger(qsizetype Index, int32_t aValue) { GetItem(Index)->SetAsInteger(aValue); }
void TJSON::WriteInt64(qsizetype Index, int64_t aValue) { GetItem(Index)->SetAsInt64(aValue); }
void TJSON::WriteDouble(qsizetype Index, double aValue) { GetItem(Index)->SetAsDouble(aValue); }
void TJSON::WriteBoolean(qsizetype Index, bool aValue) { GetItem(Index)->SetAsBoolean(aValue); }
void TJSON::WriteNull(qsizetype Index) { GetItem(Index)->Clear(); }

// Takes over Source's children and index without copying them. The unique_ptrs left in Source are
// empty afterwards. Names and positions of the children stay the same, so only their parent
// pointers change.
void TJSON::MoveContent(TJSON& Source) {
  Clear();
  FKind = Source.FKind;
  FValue = Source.FValue;
  fList = std::move(Source.fList);
  fListIndex = std::move(Source.fListIndex);
  if (fList)
    for (const auto& child : *fList)
      child->fParent = this;
}

// With MoveChildren, aObject's subtree is moved into the member; otherwise it is deep-copied.
// Either way the member keeps aName.
void TJSON::WriteObject(const QString& aName, TJSON& aObject, bool MoveChildren) {
  TJSON* member = GetValue(aName);
  if (MoveChildren)
    member->MoveContent(aObject);
  else
    member->Assign(aObject, false);
}

// Replaces this node with an unnamed array of the first Count values, or of all values when Count
// is negative. Example: with five values, Count 3 gives three children and Count 10 gives five.
template <class T, class Setter>
void TJSON::SetArray(std::span<const T> Values, qsizetype Count, Setter set) {
  const size_t n = Count < 0 ? Values.size() : std::min(Values.size(), static_cast<size_t>(Count));
  // The children are never named, so no index is needed and the old one is dropped with the old
  // children.
  DropChildren();
  FValue.clear();
  FKind = TJSONValueKind::vkArray;
  fList = std::make_unique<TList>();
  fList->reserve(n);
  for (size_t i = 0; i < n; ++i) {
    auto child = std::make_unique<TJSON>();
    set(*child, Values[i]);
    child->fParent = this;
    child->fIndex = static_cast<int32_t>(i);
    fList->push_back(std::move(child));
  }
}

void TJSON::SetIntegerArray(std::span<const int32_t> Values, qsizetype Count) {
  SetArray(Values, Count, [](TJSON& n, int32_t v) { n.SetAsInteger(v); });
}
void TJSON::SetInt64Array(std::span<const int64_t> Values, qsizetype Count) {
  SetArray(Values, Count, [](TJSON& n, int64_t v) { n.SetAsInt64(v); });
}
void TJSON::SetDoubleArray(std::span<const double> Values, qsizetype Count) {
  SetArray(Values, Count, [](TJSON& n, double v) { n.SetAsDouble(v); });
}
void TJSON::SetBooleanArray(std::span<const bool> Values, qsizetype Count) {
  SetArray(Values, Count, [](TJSON& n, bool v) { n.SetAsBoolean(v); });
}
void TJSON::SetStringArray(std::span<const QString> Values, qsizetype Count) {
  SetArray(Values, Count, [](TJSON& n, const QString& v) { n.SetAsString(v); });
}
void TJSON::WriteIntegerArray(const QString& aName, std::span<const int32_t> Values, qsizetype Count) {
  GetValue(aName)->SetIntegerArray(Values, Count);
}
void TJSON::WriteInt64Array(const QString& aName, std::span<const int64_t> Values, qsizetype Count) {
  GetValue(aName)->SetInt64Array(Values, Count);
}
void TJSON::WriteDoubleArray(const QString& aName, std::span<const double> Values, qsizetype Count) {
  GetValue(aName)->SetDoubleArray(Values, Count);
}
void TJSON::WriteBooleanArray(const QString& aName, std::span<const bool> Values, qsizetype Count) {
  GetValue(aName)->SetBooleanArray(Values, Count);
}
void TJSON::WriteStringArray(const QString& aName, std::span<const QString> Values, qsizetype Count) {
  GetValue(aName)->SetStringArray(Values, Count);
}

// Throws for a null device.
void TJSON::LoadFromStream(QIODevice* src) {
  if (!src)
    Fail("Source stream not supplied");
  // Seeking to 0 means the whole device is read whatever its current position, for devices that
  // can seek.
  src->seek(0);
  SetTextUtf8(src->readAll());
}

// Encodes the whole text as UTF-8 in memory before a single write. A short write throws
// EInOutError with the device's error text.
void TJSON::SaveToStream(QIODevice* dst, bool Pretty) const {
  if (!dst)
    Fail("Destination stream not supplied");
  QByteArray bytes;
  TUtf8Sink sink{bytes};
  TJSONWriter::Named(*this, sink, Pretty);
  if (bytes.isEmpty())
    Fail("Conversion to UTF8 Failed");
  if (dst->write(bytes) != bytes.size())
    throw EInOutError(dst->errorString());
}

// A file that does not exist leaves the node unchanged. A file that exists but cannot be opened
// throws.
void TJSON::LoadFromFile(const QString& srcname) {
  if (!QFileInfo::exists(srcname))
    return;
  QFile file(srcname);
  if (!file.open(QIODevice::ReadOnly))
    throw EInOutError(Format(QStringLiteral("Cannot open file \"%s\". %s"), {srcname, file.errorString()}));
  LoadFromStream(&file);
}

// Creates the file or truncates it before writing, so a failure during encoding or writing leaves
// it empty or partly written.
void TJSON::SaveToFile(const QString& dstname, bool Pretty) const {
  QFile file(dstname);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EInOutError(Format(QStringLiteral("Cannot create file \"%s\". %s"), {dstname, file.errorString()}));
  SaveToStream(&file, Pretty);
}
