// The XML form of the tree read in place: XML 1.0 as far as a tree can hold it (elements, attributes in either
// quote, character and entity references, comments, processing instructions, CDATA sections, a document type,
// white space wherever XML allows it), under the form's own rules for texts (blanks, line breaks, "<br/>") and
// for nodes (Name and Comment attributes, VALUE elements, legacy values). What is no well-formed XML, or what the
// tree cannot hold, is refused with where it stands.

#include "TreeFilerXMLRead.h"

#include "TreeFiler.h"
#include "TreeFilerArena.h"
#include "TreeFilerNodeAccess.h"
#include "TreeFilerXML.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace {

// Blanks around markup and at the ends of texts: the bytes up to the space, but NUL, which no XML document holds (a
// table: one look per byte, as the test of a single bound was).
constexpr std::array<bool, 256> BlankBytes() {
  std::array<bool, 256> blank{};
  for (int c = 1; c <= 0x20; ++c)
    blank[static_cast<size_t>(c)] = true;
  return blank;
}
constexpr auto BlankByte = BlankBytes();

bool IsBlank(char c) {
  return BlankByte[static_cast<unsigned char>(c)];
}

// Why a document with a NUL byte is refused, wherever the byte stands.
constexpr const char* kNulByte = "A NUL byte (no XML document may hold one)";

bool IsLineBreak(char c) {
  return c == '\r' || c == '\n';
}

// Leaves the LF bytes out of a text, which are no text; returns its size then.
size_t DropLineFeeds(char* text, size_t size) {
  return static_cast<size_t>(std::remove(text, text + size, '\n') - text);
}

// White space of XML markup.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes of names as the reader takes them: ASCII letters, digits, "_", "-", ".", ":" and the bytes of characters
// beyond ASCII (the writer names elements by letters, digits and "_", also with a digit first).
constexpr std::array<bool, 256> NameBytes() {
  std::array<bool, 256> name{};
  for (int c = 0; c < 256; ++c)
    name[static_cast<size_t>(c)] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                   c == '_' || c == '-' || c == '.' || c == ':' || c >= 0x80;
  return name;
}
constexpr auto IsNameByte = NameBytes();

// Bytes of an attribute value that need a look: the quotes, "&", "<", white space, which reads as a blank, and NUL.
constexpr std::array<bool, 256> AttributeBytesSpecial() {
  std::array<bool, 256> special{};
  special['"'] = special['\''] = special['&'] = special['<'] = special['\t'] = special['\r'] = special['\n'] = true;
  special[0] = true;
  return special;
}
constexpr auto AttributeByteSpecial = AttributeBytesSpecial();

// Bytes of a text piece that need a look: references, line breaks and NUL.
constexpr std::array<bool, 256> TextBytesSpecial() {
  std::array<bool, 256> special{};
  special['&'] = special['\r'] = special['\n'] = special[0] = true;
  return special;
}
constexpr auto TextByteSpecial = TextBytesSpecial();

int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}

bool StartsWith(const char* p, const char* end, std::string_view text) {
  return static_cast<size_t>(end - p) >= text.size() && std::memcmp(p, text.data(), text.size()) == 0;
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

// Short byte texts compared in place (names: a call of memcmp costs more).
bool SameBytes(const char* a, const char* b, size_t size) {
  for (size_t i = 0; i < size; ++i)
    if (a[i] != b[i])
      return false;
  return true;
}

// The first occurrence of text in [p, end), or end.
char* FindText(char* p, char* end, std::string_view text) {
  for (;;) {
    p = FindXMLByte(p, end, text[0]);
    if (p == end || StartsWith(p, end, text))
      return p;
    ++p;
  }
}

// The character that an entity or character reference stands for, and the reference's length in bytes (0 for a
// "&" that begins no reference the reader expands).
struct TXMLReference {
  char32_t code = 0;
  size_t length = 0;
};

template <size_t N>
TXMLReference NamedEntity(const char* p, size_t rest, const char (&entity)[N], char32_t code) {
  if (rest >= N - 1 && std::memcmp(p, entity, N - 1) == 0)
    return {code, N - 1};
  return {};
}

// The reference that begins at p (its "&") in a text that ends at end: the five entities of XML and character
// references to characters (not to NUL, a surrogate or past U+10FFFF).
TXMLReference ReadReference(const char* p, const char* end) {
  const size_t rest = static_cast<size_t>(end - p);
  if (rest < 4)
    return {};
  if (p[1] == '#') {
    const bool hex = p[2] == 'x';
    const char32_t base = hex ? 16 : 10;
    const size_t first = hex ? 3 : 2;
    size_t i = first;
    char32_t code = 0;
    for (; i < rest; ++i) {
      const int digit = hex ? HexDigit(p[i]) : (p[i] >= '0' && p[i] <= '9' ? p[i] - '0' : -1);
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

// Why the "&" at p begins no reference.
QString ReferenceError(const char* p, const char* end) {
  const size_t look = static_cast<size_t>(std::min<ptrdiff_t>(end - p, 40));
  const char* close = static_cast<const char*>(std::memchr(p, ';', look));
  if (!close || close == p + 1)
    return QStringLiteral("A \"&\" that begins no reference (XML writes the character as \"&amp;\")");
  const QString reference = QString::fromUtf8(p, close + 1 - p);
  if (p[1] == '#')
    return QStringLiteral("The reference \"%1\" stands for no character").arg(reference);
  return QStringLiteral("The entity \"%1\" cannot be expanded").arg(reference);
}

// Reads a whole XML text into a tree, in place: element and attribute texts are decoded inside the text itself,
// and item texts stay there (the text belongs to the tree's arena). Searching, it looks for the nodes of a search as
// it goes; a read without one pays nothing for that.
template <bool Searching>
class TTreeXMLReader {
public:
  using Access = TTreeFilerNodeAccess;
  using Text = Access::Text;

  TTreeXMLReader(TTreeFilerNode& root, TXMLReadMode mode, TXMLNodeSearch* search)
      : fRoot(root), fArena(Access::Arena(root)), fMode(mode), fStrict(mode != TXMLReadMode::Tree), fSearch(search) {
    if constexpr (Searching) {
      fSearch->offsets.resize(fSearch->paths.size(), TXMLNodeSearch::kNotFound);
      fSearchLeft = static_cast<size_t>(
          std::count(fSearch->offsets.begin(), fSearch->offsets.end(), TXMLNodeSearch::kNotFound));
      if (fSearchLeft == 0)
        throw TXMLNodesFound();
    }
  }

  void Read(const TXMLText& document) {
    fText = document.text;
    char* p = document.text + document.content;
    char* const end = document.text + document.size;
    fFrames.resize(static_cast<size_t>(kTreeFilerMaxDepth) + 1);
    fFrames[0] = Frame{};
    fFrames[0].node = &fRoot;
    size_t depth = 1;
    bool preserve = false;  // the blanks before the next token belong to it
    bool rootStarted = false;
    bool rootClosed = false;
    bool doctype = false;  // a document type was read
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
      const char second = end - p > 1 ? p[1] : '\0';
      if (*p != '<' || (second == '!' && StartsWith(p, end, "<![CDATA["))) {
        if (!rootStarted || rootClosed)
          Fail(*p == 0 ? kNulByte : rootClosed ? "Text after the root element" : "Text before the root element", p);
        p = ReadText(fFrames[depth - 1], p, end, preserve);
        continue;
      }
      fTag = p;
      if (second == '/') {
        if (!rootStarted || rootClosed)
          Fail("An end tag without its start tag", p);
        p = ReadEndTag(fFrames[depth - 1], p, end);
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
      if (second == '!') {
        if (StartsWith(p, end, "<!--")) {
          p = SkipComment(p, end);
        } else if (StartsWith(p, end, "<!DOCTYPE")) {
          if (doctype || rootStarted || rootClosed)
            Fail("A document type that is not before the root element", p);
          doctype = true;
          p = SkipDoctype(p, end);
        } else {
          Fail("Markup that is no XML", p);
        }
        continue;
      }
      if (second == '?') {
        p = SkipProcessingInstruction(p, end);
        continue;
      }
      if (rootClosed)
        Fail("A second root element", p);
      bool emptyElement;
      char* nameEnd;
      p = ReadStartTag(p, end, nameEnd, emptyElement);
      const QByteArrayView name(fTag + 1, nameEnd);
      if (name.size() == 2 && name[0] == 'b' && name[1] == 'r' && fAttributes.Count() == 0 && rootStarted &&
          (emptyElement || IsEndTagOf(p, end, name))) {
        // A line break of the element's text ("<br/>", also as "<br></br>").
        if (!emptyElement)
          p = FindXMLByte(p, end, '>') + 1;
        AddLineBreak(fFrames[depth - 1], fTag);
        preserve = fFrames[depth - 1].preserve;
        continue;
      }
      const bool elementPreserve = fAttributes.Is(kXmlSpace, "preserve");
      if (!rootStarted && !emptyElement) {
        rootStarted = true;
        Frame& root = fFrames[0];
        root.preserve = elementPreserve;
        root.name = name.data();
        root.nameSize = static_cast<uint32_t>(name.size());
        Apply(root, name);
        preserve = elementPreserve;
        continue;
      }
      if (depth >= static_cast<size_t>(kTreeFilerMaxDepth))
        Fail("Elements nested too deeply", fTag);
      Frame& frame = fFrames[depth];
      frame.Reset();
      frame.preserve = elementPreserve;
      frame.name = name.data();
      frame.nameSize = static_cast<uint32_t>(name.size());
      StartChild(fFrames[depth - 1], frame, name);
      if (!emptyElement) {
        ++depth;
        preserve = elementPreserve;
      } else {
        EndChild(frame, fFrames[depth - 1]);
        fFrames[depth - 1].afterChild = true;
        preserve = false;
        // An empty-element tag as the first element is a child of the unnamed root, and the document's only one.
        rootClosed |= !rootStarted;
      }
    }
    if (!rootClosed) {
      if (!rootStarted)
        Fail("No element", end);
      const Frame& open = fFrames[depth - 1];
      Fail(QStringLiteral("The end tag </%1> expected").arg(QString::fromUtf8(open.name, open.nameSize)), end);
    }
    if (!rootStarted) {
      fAttributes.Clear();
      Apply(fFrames[0], {});
    }
    FinishNode(fFrames[0]);
  }

private:
  // An open element. Its text grows in place from where its first piece began, until a child element lies
  // behind it: from then on the text is a copy that grows in the arena.
  struct Frame {
    TTreeFilerNode* node = nullptr;  // null for a VALUE element and what it holds
    const char* name = nullptr;      // the element's name in the text
    uint32_t nameSize = 0;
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
    bool stray = false;      // the text still holds LF bytes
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

  // The attributes the readers look at; the first of each name (ASCII case ignored) counts.
  enum Known { kName, kComment, kValue, kDataType, kEmptyLine, kXmlSpace, kKnownCount };

  // The attributes of the current start tag, decoded in place.
  class TAttributes {
  public:
    struct Piece {
      QByteArrayView name;
      QByteArrayView value;
      bool Is(const char* expectedName, const char* expectedValue) const {
        return name == QByteArrayView(expectedName) && value == QByteArrayView(expectedValue);
      }
    };

    void Clear() {
      if (fPieces.empty())
        return;
      fPieces.clear();
      std::fill(std::begin(fKnown), std::end(fKnown), -1);
    }
    size_t Count() const { return fPieces.size(); }
    const Piece& Line(size_t i) const { return fPieces[i]; }
    bool Find(Known name, QByteArrayView& value) const {
      const int i = fKnown[name];
      if (i < 0)
        return false;
      value = fPieces[static_cast<size_t>(i)].value;
      return true;
    }
    bool Is(Known name, const char* expected) const {
      QByteArrayView value;
      return Find(name, value) && value == QByteArrayView(expected);
    }
    // Adds an attribute; false when one of that name is there already.
    bool Add(QByteArrayView name, QByteArrayView value) {
      for (const Piece& piece : fPieces)
        if (piece.name == name)
          return false;
      static const char* const Names[kKnownCount] = {"Name", "Comment", "Value", "DataType", "EmptyLine", "xml:space"};
      static constexpr qsizetype Sizes[kKnownCount] = {4, 7, 5, 8, 9, 9};
      for (int k = 0; k < kKnownCount; ++k)
        if (fKnown[k] < 0 && name.size() == Sizes[k] && SameAsciiBytes(name, Names[k]))
          fKnown[k] = static_cast<int>(fPieces.size());
      fPieces.push_back({name, value});
      return true;
    }

  private:
    std::vector<Piece> fPieces;
    int fKnown[kKnownCount] = {-1, -1, -1, -1, -1, -1};
  };

  [[noreturn]] void Fail(const QString& what, const char* at) const {
    throw EXMLDocumentError(what, static_cast<size_t>(at - fText));
  }
  [[noreturn]] void Fail(const char* what, const char* at) const { Fail(QString::fromLatin1(what), at); }
  // Markup that is skipped, [p, end), holds no NUL byte. Out of line: a data file has little such markup, and the
  // reader's loop that skips it runs faster without the look.
  [[gnu::noinline]] void FailOnNul(const char* p, const char* end) const {
    if (const void* nul = std::memchr(p, 0, static_cast<size_t>(end - p)))
      Fail(kNulByte, static_cast<const char*>(nul));
  }

  // ---- Markup

  // A start tag from its "<": the element name (ending at nameEnd) and the attributes (into fAttributes), up to
  // its ">" or "/>"; returns the position after it.
  char* ReadStartTag(char* p, char* end, char*& nameEnd, bool& emptyElement) {
    char* q = p + 1;
    while (q < end && IsNameByte[static_cast<unsigned char>(*q)])
      ++q;
    if (q == p + 1)
      Fail("An element name expected after \"<\"", p);
    nameEnd = q;
    fAttributes.Clear();
    for (;;) {
      char* const before = q;
      while (q < end && IsSpace(*q))
        ++q;
      if (q >= end)
        Fail("A tag not closed", p);
      if (*q == '>') {
        emptyElement = false;
        return q + 1;
      }
      if (*q == '/') {
        if (end - q < 2 || q[1] != '>')
          Fail("\">\" expected after \"/\"", q);
        emptyElement = true;
        return q + 2;
      }
      if (q == before)
        Fail(q == nameEnd ? "A character that no element name may hold" : "A blank expected between attributes", q);
      q = ReadAttribute(q, end);
    }
  }

  // An attribute: name, "=" and a quoted value, with white space around the "="; the value decoded in place
  // (references, white space as blanks). Returns the position after its closing quote.
  char* ReadAttribute(char* q, char* end) {
    char* const name = q;
    while (q < end && IsNameByte[static_cast<unsigned char>(*q)])
      ++q;
    if (q == name)
      Fail("An attribute name expected", name);
    char* const nameEnd = q;
    while (q < end && IsSpace(*q))
      ++q;
    if (q >= end || *q != '=')
      Fail("\"=\" expected after an attribute name", q);
    ++q;
    while (q < end && IsSpace(*q))
      ++q;
    if (q >= end || (*q != '"' && *q != '\''))
      Fail("A quoted attribute value expected", q);
    const char quote = *q++;
    char* const value = q;
    while (q < end && !AttributeByteSpecial[static_cast<unsigned char>(*q)])
      ++q;
    char* valueEnd = q;
    if (q >= end || *q != quote) {
      // Decoded in place from the first byte that needs it.
      char* out = q;
      for (;;) {
        if (q >= end)
          Fail("An attribute value not closed", value - 1);
        const char c = *q;
        if (c == quote)
          break;
        if (c == '<') {
          Fail("A \"<\" inside an attribute value", q);
        } else if (c == 0) {
          Fail(kNulByte, q);
        } else if (c == '&') {
          const TXMLReference reference = ReadLineReference(q, end);
          if (reference.length == 0)
            Fail(ReferenceError(q, end), q);
          out = PutXMLUtf8(out, reference.code);
          q += reference.length;
          continue;
        } else if (IsLineBreak(c) || c == '\t') {
          // White space written as it is reads as a blank (a line end of CR LF as one).
          *out++ = ' ';
          q += c == '\r' && end - q > 1 && q[1] == '\n' ? 2 : 1;
          continue;
        }
        *out++ = c;
        ++q;
      }
      valueEnd = out;
    }
    if (!fAttributes.Add(QByteArrayView(name, nameEnd), QByteArrayView(value, valueEnd)))
      Fail(QStringLiteral("The attribute %1 given twice").arg(QString::fromUtf8(name, nameEnd - name)), name);
    return q + 1;
  }

  // Whether the end tag of an element of that name begins at p.
  static bool IsEndTagOf(const char* p, const char* end, QByteArrayView name) {
    const auto size = static_cast<size_t>(name.size());
    if (end - p < name.size() + 3 || p[0] != '<' || p[1] != '/' || !SameBytes(p + 2, name.data(), size))
      return false;
    for (p += name.size() + 2; p < end && IsSpace(*p); ++p) {
    }
    return p < end && *p == '>';
  }

  // The end tag of the open element from its "<"; returns the position after it.
  char* ReadEndTag(const Frame& open, char* p, char* end) {
    if (!IsEndTagOf(p, end, QByteArrayView(open.name, open.nameSize)))
      Fail(QStringLiteral("The end tag </%1> expected").arg(QString::fromUtf8(open.name, open.nameSize)), p);
    return FindXMLByte(p + 2 + open.nameSize, end, '>') + 1;
  }

  // A comment from its "<!--" to its "-->", in which no "--" may stand; returns the position after it.
  char* SkipComment(char* p, char* end) {
    char* dashes = FindText(p + 4, end, "--");
    if (dashes == end)
      Fail("A comment not closed (\"-->\" expected)", p);
    if (end - dashes < 3 || dashes[2] != '>')
      Fail("\"--\" inside a comment", dashes);
    FailOnNul(p, dashes);
    return dashes + 3;
  }

  // A processing instruction from its "<?" to its "?>"; returns the position after it. Its target must be a name,
  // and not "xml", which only the declaration at the document's start may be.
  char* SkipProcessingInstruction(char* p, char* end) {
    char* q = p + 2;
    while (q < end && IsNameByte[static_cast<unsigned char>(*q)])
      ++q;
    if (q == p + 2 || (q < end && !IsSpace(*q) && *q != '?'))
      Fail("A processing instruction without a name", p);
    if (q - p == 5 && SameAsciiBytes(QByteArrayView(p + 2, 3), "xml"))
      Fail("An XML declaration that is not at the start of the document", p);
    char* close = FindText(q, end, "?>");
    if (close == end)
      Fail("A processing instruction not closed (\"?>\" expected)", p);
    FailOnNul(q, close);
    return close + 2;
  }

  // A document type from its "<!DOCTYPE" to its ">", with its internal subset: its comments and processing
  // instructions, and quoted texts, may hold ">". Attribute defaults declared there would change the elements'
  // attributes, which this reader does not do: such a document type is refused (entities declared there are
  // refused where a text refers to one).
  char* SkipDoctype(char* p, char* end) {
    bool subset = false;
    for (char* q = p + 9; q < end;) {
      const char c = *q;
      if (c == '"' || c == '\'') {
        char* close = FindXMLByte(q + 1, end, c);
        if (close == end)
          break;
        q = close + 1;
      } else if (subset && StartsWith(q, end, "<!--")) {
        q = SkipComment(q, end);
      } else if (subset && StartsWith(q, end, "<?")) {
        q = SkipProcessingInstruction(q, end);
      } else if (subset && StartsWith(q, end, "<!ATTLIST")) {
        Fail("Attribute defaults in the document type (which the reader does not apply)", q);
      } else if (c == '[' || c == ']') {
        subset = c == '[';
        ++q;
      } else if (c == '>' && !subset) {
        FailOnNul(p, q);
        return q + 1;
      } else {
        ++q;
      }
    }
    Fail("A document type not closed", p);
  }

  // ---- Texts

  // A text run of the element from p (a text, or a CDATA section) up to the next element or end tag: returns where
  // that begins. Without preservation the run's blanks at its start (the caller skipped them) and its end are no
  // text; with it, only a line break with the indentation after it at its end (the writer's, before a child).
  // Comments and processing instructions inside the run are no part of its text, nor do they end it.
  char* ReadText(Frame& frame, char* p, char* end, bool preserve) {
    if (*p != '<') {
      char* next = FindXMLByte(p, end, '<');
      if (end - next < 2 || (next[1] != '!' && next[1] != '?')) {
        AddPiece(frame, p, RunEnd(p, next, preserve), false);
        return next;
      }
    }
    return ReadMixedText(frame, p, end, preserve);
  }

  // Where a run of text [p, end) ends once the blanks at its end that are no text are dropped.
  static char* RunEnd(char* p, char* end, bool preserve) {
    char* e = end;
    if (!preserve) {
      while (e > p && IsBlank(e[-1]))
        --e;
      return e;
    }
    char* k = e;
    while (k > p && k[-1] == ' ')
      --k;
    if (k > p && IsLineBreak(k[-1])) {
      while (k > p && IsLineBreak(k[-1]))
        --k;
      e = k;
    }
    return e;
  }

  // A text run in pieces: texts and CDATA sections between comments and processing instructions.
  char* ReadMixedText(Frame& frame, char* p, char* end, bool preserve) {
    fSegments.clear();
    for (;;) {
      char* next = FindXMLByte(p, end, '<');
      if (next > p)
        fSegments.push_back({p, next, false});
      p = next;
      if (p == end)
        break;
      if (StartsWith(p, end, "<![CDATA[")) {
        char* close = FindText(p + 9, end, "]]>");
        if (close == end)
          Fail("A CDATA section not closed (\"]]>\" expected)", p);
        fSegments.push_back({p + 9, close, true});
        p = close + 3;
      } else if (StartsWith(p, end, "<!--")) {
        p = SkipComment(p, end);
      } else if (end - p > 1 && p[1] == '?') {
        p = SkipProcessingInstruction(p, end);
      } else {
        break;
      }
    }
    // The run's bytes as one, for the blanks that are no text; then each piece as far as it is text.
    std::string& run = fRun;
    run.clear();
    for (const Segment& segment : fSegments)
      run.append(segment.begin, segment.end);
    size_t from = 0;
    if (!preserve)
      while (from < run.size() && IsBlank(run[from]))
        ++from;
    const size_t to = static_cast<size_t>(RunEnd(run.data(), run.data() + run.size(), preserve) - run.data());
    size_t at = 0;
    for (const Segment& segment : fSegments) {
      const size_t size = static_cast<size_t>(segment.end - segment.begin);
      const size_t begin = std::clamp(from, at, at + size) - at;
      const size_t stop = std::clamp(to, at, at + size) - at;
      if (begin < stop)
        AddPiece(frame, segment.begin + begin, segment.begin + stop, segment.literal);
      at += size;
    }
    return p;
  }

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
        Fail("A text too long", at);
      auto* copy = static_cast<char*>(fArena.AllocateText(capacity));
      std::memcpy(copy, frame.text, frame.length);
      frame.text = copy;
      frame.capacity = capacity;
    }
    return frame.text + frame.length;
  }

  // A text piece of the element: joined to an earlier text after a child with a line break, its CR LF and
  // LF CR pairs dropped, its references decoded unless it is literal (a CDATA section; a line break of references
  // as CR, the characters as UTF-8). Line breaks are the byte CR; LF goes at the end. A NUL byte fails the read.
  void AddPiece(Frame& frame, char* begin, char* end, bool literal) {
    if (begin == end || frame.ignored)
      return;
    const bool join = frame.afterChild && frame.hasText;
    frame.afterChild = false;
    frame.hasText = true;
    const size_t size = static_cast<size_t>(end - begin);
    char* out = TextEnd(frame, begin, size + 1);
    if (out == begin && !join && !literal) {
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
      if (c == '&' && !literal) {
        const TXMLReference reference = ReadLineReference(in, end);
        if (reference.length == 0)
          Fail(ReferenceError(in, end), in);
        frame.high |= reference.code >= 0x80;
        out = PutXMLUtf8(out, reference.code);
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
        Fail(kNulByte, in);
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
      Fail("A text too long", fTag);
    char* text = frame.text;
    size_t size = frame.length;
    if (size == 0)
      return {nullptr, Access::kHasValue, 0};
    if (frame.high && !IsValidUtf8(reinterpret_cast<unsigned char*>(text), size))
      Fail("A text of bytes that are not UTF-8", fTag);
    if (frame.stray)
      size = DropLineFeeds(text, size);
    return {text, Access::kHasValue | static_cast<uint32_t>(size), 0};
  }

  // ---- Nodes

  void StartChild(Frame& parent, Frame& frame, QByteArrayView name) {
    parent.childSeen = true;
    if (parent.isValue || parent.ignored) {
      frame.ignored = true;
    } else if (!fStrict && name == QByteArrayView("VALUE")) {
      frame.isValue = true;
      frame.emptyLine = fAttributes.Is(kEmptyLine, "1");
    } else {
      frame.node = Access::NewNode(fArena, *parent.node);
      fChildren.push_back(frame.node);
      frame.children = fChildren.size();
      frame.items = fItems.size();
      if constexpr (Searching)
        Search(frame.children - 1 - parent.children);
      Apply(frame, name);
    }
  }

  // A node began as child `position` of the node of the innermost open element: where it is searched for, its
  // offset is kept.
  void Search(size_t position) {
    fPath.push_back(static_cast<int>(position));
    for (size_t i = 0; i < fSearch->paths.size(); ++i) {
      if (fSearch->offsets[i] != TXMLNodeSearch::kNotFound || fSearch->paths[i] != fPath)
        continue;
      fSearch->offsets[i] = static_cast<size_t>(fTag - fText);
      if (--fSearchLeft == 0)
        throw TXMLNodesFound();
    }
  }

  void EndChild(Frame& frame, Frame&) {
    if (frame.ignored)
      return;
    if constexpr (Searching)
      if (!frame.isValue)
        fPath.pop_back();
    if (frame.isValue) {
      if (frame.length == 0 && !frame.emptyLine)
        fItems.push_back({});
      else
        fItems.push_back(MakeText(frame));
      return;
    }
    FinishNode(frame);
  }

  // Bytes of the text as a string; they must be UTF-8.
  QString ToString(QByteArrayView bytes) const {
    if (!IsValidUtf8(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<size_t>(bytes.size())))
      Fail("A name or attribute of bytes that are not UTF-8", fTag);
    return QString::fromUtf8(bytes);
  }

  // A node's name, unescaped when it is a Name attribute's. Names of plain ASCII (without "%" where it is escaped)
  // need no decoding and no QString; most elements repeat a few names, which a small table of recent ones finds
  // without hashing.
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
        if (std::any_of(name.begin(), name.end(), [](QChar c) { return c == u'\r' || c == u'\n' || c == u'\0'; }))
          Fail("A name with a line break or NUL (no node may have one)", fTag);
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
      if (fAttributes.Find(kName, value) && !value.isEmpty()) {
        SetName(node, value, true);
        nameFromAttribute = true;
      } else if (!nodeElement) {
        SetName(node, elementName, false);
      } else {
        Access::SetName(node, fArena.Empty(), 0, false);
      }
      if (fAttributes.Find(kComment, value))
        Access::SetCommentStored(node, TreeFilerStoredText(TreeFilerUnescapeComment(ToString(value))));
      else if (Access::HasComment(node))
        Access::SetCommentStored(node, QString());
      if (fAttributes.Find(kValue, value))
        frame.value = value;
      if (fAttributes.Find(kDataType, value))
        frame.dataType = value;
    } else if (fMode == TXMLReadMode::Elements || (node.Name().isEmpty() && !nodeElement)) {
      SetName(node, elementName, false);
    }
    if (fAttributes.Count() > 0)
      SetAttributes(node, nameFromAttribute);
    frame.emptyLine = fAttributes.Is(kEmptyLine, "1");
  }

  // The attributes the writer puts (a Name that needs no escaping, xml:space, EmptyLine, in this order) are
  // flags of the node; any others make a list of Name=Value lines, where a line break of references in a value
  // stands as a blank, as one written as it is reads (each attribute one line in the binary form too).
  void SetAttributes(TTreeFilerNode& node, bool nameFromAttribute) {
    uint32_t flags = 0;
    int stage = 0;
    bool asFlags = true;
    for (size_t i = 0; i < fAttributes.Count() && asFlags; ++i) {
      const auto& piece = fAttributes.Line(i);
      if (stage == 0 && i == 0 && nameFromAttribute && piece.name == QByteArrayView("Name") &&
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
    for (size_t i = 0; i < fAttributes.Count(); ++i) {
      const auto& piece = fAttributes.Line(i);
      list.Add(ToString(piece.name) + u'=' + ToString(piece.value).replace(u'\r', u' '));
    }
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
    return TreeFilerStoreUnits(fArena, TreeFilerUnescapeComment(ToString(value)));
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
        Fail("Too many values", fTag);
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
      Fail("Too many values", fTag);
    fOwn.insert(fOwn.end(), fItems.begin() + static_cast<std::ptrdiff_t>(frame.items), fItems.end());
    fItems.resize(frame.items);
    Access::SetItems(node, fOwn.data(), fOwn.size());
  }

  struct Segment {
    char* begin;
    char* end;
    bool literal;  // a CDATA section's text
  };

  TTreeFilerNode& fRoot;
  TTreeFilerArena& fArena;
  const TXMLReadMode fMode;
  const bool fStrict;
  const char* fText = nullptr;
  char* fTag = nullptr;  // the tag being read, or that ended the element being finished
  TAttributes fAttributes;
  std::vector<Frame> fFrames;
  std::vector<TTreeFilerNode*> fChildren;  // of the open elements, each element's after its parent's
  std::vector<Text> fItems;                // VALUE items of the open elements
  std::vector<Text> fOwn;
  std::vector<Segment> fSegments;
  std::string fRun;
  static constexpr size_t kNameCache = 256;
  const TTreeFilerName* fNameCache[kNameCache] = {};
  TXMLNodeSearch* const fSearch;
  size_t fSearchLeft = 0;
  std::vector<int> fPath;  // with fSearch: the positions of the open elements' nodes below the root
};

}  // namespace

void ReadXMLTree(TTreeFilerNode& root, TXMLReadMode mode, const TXMLText& text, TXMLNodeSearch* search) {
  if (search) {
    TTreeXMLReader<true> reader(root, mode, search);
    reader.Read(text);
  } else {
    TTreeXMLReader<false> reader(root, mode, nullptr);
    reader.Read(text);
  }
}
