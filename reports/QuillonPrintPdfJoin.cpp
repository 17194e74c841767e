#include "QuillonPrintPdfJoin.h"

#include <QFile>
#include <QIODevice>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

namespace {

// ---------------------------------------------------------------------------------------------------------------
// Tokens of PDF syntax outside streams

enum class TTokenKind { DictOpen, DictClose, ArrayOpen, ArrayClose, Name, String, Word, End, Bad };

struct TToken {
  TTokenKind Kind = TTokenKind::End;
  qsizetype Start = 0;
  qsizetype End = 0;
};

bool IsWhite(char c) {
  return c == 0 || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool IsDelimiter(char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == '/' ||
         c == '%';
}

std::string_view SkipWhite(std::string_view Text) {
  size_t at = 0;
  while (at < Text.size() && IsWhite(Text[at]))
    ++at;
  return Text.substr(at);
}

class TLexer {
public:
  TLexer(std::string_view Data, qsizetype At) : d(Data), at(At) {}
  qsizetype At() const { return at; }

  TToken Next() {
    SkipWhite();
    const qsizetype n = Size();
    if (at >= n)
      return {TTokenKind::End, at, at};
    const qsizetype start = at;
    const char c = d[static_cast<size_t>(at)];
    const auto token = [&](TTokenKind Kind, qsizetype Length) {
      at += Length;
      return TToken{Kind, start, at};
    };
    switch (c) {
    case '<':
      if (at + 1 < n && d[static_cast<size_t>(at + 1)] == '<')
        return token(TTokenKind::DictOpen, 2);
      while (++at < n && d[static_cast<size_t>(at)] != '>') {
      }
      return at < n ? token(TTokenKind::String, 1) : TToken{TTokenKind::Bad, start, at};
    case '>':
      if (at + 1 < n && d[static_cast<size_t>(at + 1)] == '>')
        return token(TTokenKind::DictClose, 2);
      return {TTokenKind::Bad, start, at};
    case '[': return token(TTokenKind::ArrayOpen, 1);
    case ']': return token(TTokenKind::ArrayClose, 1);
    case '(': return LiteralString();
    case ')': return {TTokenKind::Bad, start, at};
    case '{':
    case '}': return token(TTokenKind::Word, 1);
    case '/':
      ++at;
      while (at < n && !IsWhite(d[static_cast<size_t>(at)]) && !IsDelimiter(d[static_cast<size_t>(at)]))
        ++at;
      return {TTokenKind::Name, start, at};
    default:
      while (at < n && !IsWhite(d[static_cast<size_t>(at)]) && !IsDelimiter(d[static_cast<size_t>(at)]))
        ++at;
      return {TTokenKind::Word, start, at};
    }
  }

private:
  qsizetype Size() const { return static_cast<qsizetype>(d.size()); }

  void SkipWhite() {
    const qsizetype n = Size();
    while (at < n) {
      const char c = d[static_cast<size_t>(at)];
      if (c == '%') {
        while (at < n && d[static_cast<size_t>(at)] != '\n' && d[static_cast<size_t>(at)] != '\r')
          ++at;
      } else if (IsWhite(c)) {
        ++at;
      } else {
        return;
      }
    }
  }

  // "(...)" with balanced parentheses inside and backslash escapes.
  TToken LiteralString() {
    const qsizetype start = at;
    const qsizetype n = Size();
    int depth = 0;
    for (; at < n; ++at) {
      const char c = d[static_cast<size_t>(at)];
      if (c == '\\') {
        ++at;
      } else if (c == '(') {
        ++depth;
      } else if (c == ')' && --depth == 0) {
        ++at;
        return {TTokenKind::String, start, at};
      }
    }
    return {TTokenKind::Bad, start, n};
  }

  std::string_view d;
  qsizetype at;
};

std::string_view Text(std::string_view Data, const TToken& Token) {
  return Data.substr(static_cast<size_t>(Token.Start), static_cast<size_t>(Token.End - Token.Start));
}

// A non-negative integer word, or nothing.
std::optional<int64_t> Integer(std::string_view Data, const TToken& Token) {
  if (Token.Kind != TTokenKind::Word)
    return std::nullopt;
  const std::string_view text = Text(Data, Token);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < 0)
    return std::nullopt;
  return value;
}

bool IsWord(std::string_view Data, const TToken& Token, std::string_view Word) {
  return Token.Kind == TTokenKind::Word && Text(Data, Token) == Word;
}

// ---------------------------------------------------------------------------------------------------------------
// Values: the tokens of one object's value, its references and the entries of a dictionary

// A reference "n 0 R" inside a value: its bytes and the object it names.
struct TReference {
  qsizetype Start = 0;
  qsizetype End = 0;
  int Object = 0;
};

// The tokens of one value (a dictionary, an array or a single token), up to the keyword that ends it.
struct TValue {
  std::vector<TToken> Tokens;
  std::vector<TReference> References;
  TToken Ending;  // the word after the value ("endobj", "stream", "startxref"...)
  bool Good = false;
};

// Reads the tokens from At until the value is complete (depth back to 0) and the next word follows; references
// are found as two integers and "R" (a generation other than 0 makes the value bad).
TValue ReadValue(std::string_view Data, qsizetype At) {
  TValue value;
  TLexer lexer(Data, At);
  int depth = 0;
  for (;;) {
    const TToken token = lexer.Next();
    if (token.Kind == TTokenKind::Bad || token.Kind == TTokenKind::End)
      return value;
    if (depth == 0 && !value.Tokens.empty() && token.Kind == TTokenKind::Word && !Integer(Data, token) &&
        !IsWord(Data, token, "R")) {
      value.Ending = token;
      value.Good = true;
      return value;
    }
    if (token.Kind == TTokenKind::DictOpen || token.Kind == TTokenKind::ArrayOpen) {
      ++depth;
    } else if (token.Kind == TTokenKind::DictClose || token.Kind == TTokenKind::ArrayClose) {
      if (--depth < 0)
        return value;
    } else if (IsWord(Data, token, "R")) {
      const size_t n = value.Tokens.size();
      if (n < 2)
        return value;
      const std::optional<int64_t> object = Integer(Data, value.Tokens[n - 2]);
      const std::optional<int64_t> generation = Integer(Data, value.Tokens[n - 1]);
      if (!object || !generation || *generation != 0 || *object > INT32_MAX)
        return value;
      value.References.push_back({value.Tokens[n - 2].Start, token.End, static_cast<int>(*object)});
    }
    value.Tokens.push_back(token);
  }
}

// The entries of a dictionary value: each key's name and its value's tokens [First, Last).
struct TEntry {
  std::string_view Key;
  size_t First = 0;
  size_t Last = 0;
};

bool DictionaryEntries(std::string_view Data, const TValue& Value, std::vector<TEntry>& Entries) {
  const std::vector<TToken>& t = Value.Tokens;
  if (t.size() < 2 || t.front().Kind != TTokenKind::DictOpen || t.back().Kind != TTokenKind::DictClose)
    return false;
  for (size_t i = 1; i + 1 < t.size();) {
    if (t[i].Kind != TTokenKind::Name)
      return false;
    TEntry entry{Text(Data, t[i]), i + 1, i + 2};
    if (entry.First >= t.size() - 1)
      return false;
    const TTokenKind kind = t[entry.First].Kind;
    if (kind == TTokenKind::DictOpen || kind == TTokenKind::ArrayOpen) {
      int depth = 0;
      size_t j = entry.First;
      for (; j < t.size() - 1; ++j) {
        if (t[j].Kind == TTokenKind::DictOpen || t[j].Kind == TTokenKind::ArrayOpen)
          ++depth;
        else if ((t[j].Kind == TTokenKind::DictClose || t[j].Kind == TTokenKind::ArrayClose) && --depth == 0)
          break;
      }
      if (depth != 0)
        return false;
      entry.Last = j + 1;
    } else if (entry.First + 2 < t.size() - 1 && IsWord(Data, t[entry.First + 2], "R")) {
      entry.Last = entry.First + 3;
    } else if (kind == TTokenKind::DictClose || kind == TTokenKind::ArrayClose) {
      return false;
    }
    Entries.push_back(entry);
    i = entry.Last;
  }
  return true;
}

const TEntry* Find(const std::vector<TEntry>& Entries, std::string_view Key) {
  for (const TEntry& entry : Entries)
    if (entry.Key == Key)
      return &entry;
  return nullptr;
}

// The object a reference entry names, or nothing.
std::optional<int> ReferenceOf(std::string_view Data, const TValue& Value, const TEntry* Entry) {
  if (!Entry || Entry->Last - Entry->First != 3)
    return std::nullopt;
  const std::optional<int64_t> object = Integer(Data, Value.Tokens[Entry->First]);
  if (!object || *object > INT32_MAX)
    return std::nullopt;
  return static_cast<int>(*object);
}

bool IsName(std::string_view Data, const TValue& Value, const TEntry* Entry, std::string_view Name) {
  return Entry && Entry->Last - Entry->First == 1 && Text(Data, Value.Tokens[Entry->First]) == Name;
}

// The bytes of an entry's value.
std::string_view EntryText(std::string_view Data, const TValue& Value, const TEntry& Entry) {
  const qsizetype start = Value.Tokens[Entry.First].Start;
  return Data.substr(static_cast<size_t>(start), static_cast<size_t>(Value.Tokens[Entry.Last - 1].End - start));
}

// ---------------------------------------------------------------------------------------------------------------
// One part

struct TObject {
  qsizetype Offset = -1;       // "n 0 obj" (-1: the number is not in use)
  qsizetype ValueStart = 0;    // the value, after "obj"
  qsizetype ValueEnd = 0;      // where "endobj" or "stream" starts
  qsizetype StreamEnd = -1;    // after "endstream" (-1: no stream)
  std::vector<TReference> References;
};

class TPart {
public:
  // Reads and checks the file; false with the reason in Why.
  bool Read(const QString& FileName, QString& Why);

  std::string_view Data() const { return d; }
  std::string_view Header() const { return header; }
  const std::vector<TObject>& Objects() const { return objects; }
  const std::vector<int>& Kids() const { return kids; }
  int Pages() const { return pages; }
  int Root() const { return root; }
  int Info() const { return info; }
  int Metadata() const { return metadata; }
  std::string_view ProcSet() const { return procSet; }
  std::string_view Id() const { return id; }

private:
  bool Fail(QString& Why, const QString& Reason) {
    Why = QStringLiteral("%1: %2").arg(file.fileName(), Reason);
    return false;
  }
  bool ReadXref(qsizetype At, QString& Why);
  bool ReadTrailer(qsizetype At, QString& Why);
  bool ReadObject(int Number, QString& Why);
  std::optional<int64_t> IntegerObject(int Number) const;
  bool ReadPageTree(QString& Why);
  TValue ValueOf(int Number) const {
    return ReadValue(d, objects[static_cast<size_t>(Number)].ValueStart);
  }

  QFile file;
  QByteArray bytes;  // the file's contents where it cannot be mapped
  std::string_view d;
  std::string_view header;
  std::vector<TObject> objects;
  std::vector<int> kids;
  int size = 0;
  int root = 0;
  int info = 0;
  int pages = 0;
  int metadata = 0;
  std::string_view procSet;
  std::string_view id;
};

bool TPart::Read(const QString& FileName, QString& Why) {
  file.setFileName(FileName);
  if (!file.open(QIODevice::ReadOnly))
    return Fail(Why, file.errorString());
  if (file.size() > 0) {
    if (const uchar* mapped = file.map(0, file.size())) {
      d = std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(file.size()));
    } else {
      bytes = file.readAll();
      d = std::string_view(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
  }
  // "%PDF-1.x" and the comment line of binary characters after it.
  if (!d.starts_with("%PDF-1."))
    return Fail(Why, QStringLiteral("no PDF header"));
  size_t headerEnd = d.find('\n');
  if (headerEnd != std::string_view::npos && headerEnd + 1 < d.size() && d[headerEnd + 1] == '%')
    headerEnd = d.find('\n', headerEnd + 1);
  if (headerEnd == std::string_view::npos)
    return Fail(Why, QStringLiteral("no PDF header"));
  header = d.substr(0, headerEnd + 1);

  // The file ends with "startxref", the table's offset and "%%EOF": one table, nothing appended after it.
  const size_t tail = d.size() > 1024 ? d.size() - 1024 : 0;
  const size_t startxref = d.rfind("startxref");
  if (startxref == std::string_view::npos || startxref < tail)
    return Fail(Why, QStringLiteral("no cross-reference offset at its end"));
  TLexer lexer(d, static_cast<qsizetype>(startxref) + 9);
  const TToken offset = lexer.Next();
  const std::optional<int64_t> xref = Integer(d, offset);
  const std::string_view end = SkipWhite(d.substr(static_cast<size_t>(offset.End)));
  if (!xref || *xref >= static_cast<int64_t>(d.size()) || !end.starts_with("%%EOF") ||
      !SkipWhite(end.substr(5)).empty())
    return Fail(Why, QStringLiteral("its end is not a single cross-reference table"));
  if (!ReadXref(static_cast<qsizetype>(*xref), Why))
    return false;
  for (int n = 1; n < size; ++n)
    if (objects[static_cast<size_t>(n)].Offset >= 0 && !ReadObject(n, Why))
      return false;
  return ReadPageTree(Why);
}

bool TPart::ReadXref(qsizetype At, QString& Why) {
  if (d.substr(static_cast<size_t>(At), 4) != "xref")
    return Fail(Why, QStringLiteral("no cross-reference table where the file says"));
  TLexer lexer(d, At + 4);
  for (;;) {
    const TToken first = lexer.Next();
    if (IsWord(d, first, "trailer"))
      return ReadTrailer(lexer.At(), Why);
    const std::optional<int64_t> start = Integer(d, first);
    const std::optional<int64_t> count = Integer(d, lexer.Next());
    if (!start || !count || *start + *count > 10'000'000)
      return Fail(Why, QStringLiteral("a damaged cross-reference table"));
    // Entries of 20 bytes: "oooooooooo ggggg n" and a two-byte line end, after the subsection's line.
    qsizetype at = lexer.At();
    while (at < static_cast<qsizetype>(d.size()) && IsWhite(d[static_cast<size_t>(at)]) &&
           d[static_cast<size_t>(at)] != '\n')
      ++at;
    ++at;
    if (at + *count * 20 > static_cast<qsizetype>(d.size()))
      return Fail(Why, QStringLiteral("a cut cross-reference table"));
    if (objects.size() < static_cast<size_t>(*start + *count))
      objects.resize(static_cast<size_t>(*start + *count));
    for (int64_t i = 0; i < *count; ++i, at += 20) {
      const std::string_view entry = d.substr(static_cast<size_t>(at), 20);
      int64_t offset = 0;
      int generation = 0;
      const auto a = std::from_chars(entry.data(), entry.data() + 10, offset);
      const auto b = std::from_chars(entry.data() + 11, entry.data() + 16, generation);
      if (a.ptr != entry.data() + 10 || b.ptr != entry.data() + 16 || entry[10] != ' ' || entry[16] != ' ' ||
          (entry[17] != 'n' && entry[17] != 'f') || !IsWhite(entry[18]) || !IsWhite(entry[19]))
        return Fail(Why, QStringLiteral("a damaged cross-reference entry"));
      if (entry[17] == 'n') {
        if (generation != 0 || offset >= static_cast<int64_t>(d.size()) || *start + i == 0)
          return Fail(Why, QStringLiteral("an object it cannot take over (generation or offset)"));
        objects[static_cast<size_t>(*start + i)].Offset = static_cast<qsizetype>(offset);
      }
    }
    lexer = TLexer(d, at);
  }
}

bool TPart::ReadTrailer(qsizetype At, QString& Why) {
  const TValue trailer = ReadValue(d, At);
  std::vector<TEntry> entries;
  if (!trailer.Good || !IsWord(d, trailer.Ending, "startxref") || !DictionaryEntries(d, trailer, entries))
    return Fail(Why, QStringLiteral("a damaged trailer"));
  for (const TEntry& entry : entries)
    if (entry.Key != "/Size" && entry.Key != "/Root" && entry.Key != "/Info" && entry.Key != "/ID")
      return Fail(Why, QStringLiteral("the trailer entry %1")
                           .arg(QString::fromLatin1(entry.Key.data(), static_cast<qsizetype>(entry.Key.size()))));
  for (const TEntry& entry : entries) {
    if (entry.Key == "/Size") {
      const std::optional<int64_t> value =
          entry.Last - entry.First == 1 ? Integer(d, trailer.Tokens[entry.First]) : std::nullopt;
      if (!value || *value != static_cast<int64_t>(objects.size()))
        return Fail(Why, QStringLiteral("a trailer whose size is not its table's"));
      size = static_cast<int>(*value);
    } else if (entry.Key == "/Root" || entry.Key == "/Info") {
      const std::optional<int> object = ReferenceOf(d, trailer, &entry);
      if (!object)
        return Fail(Why, QStringLiteral("a damaged trailer"));
      (entry.Key == "/Root" ? root : info) = *object;
    } else {
      id = EntryText(d, trailer, entry);
    }
  }
  const auto inUse = [this](int n) { return n > 0 && n < size && objects[static_cast<size_t>(n)].Offset >= 0; };
  if (!inUse(root) || !inUse(info))
    return Fail(Why, QStringLiteral("no catalog or no document information"));
  return true;
}

// "n 0 R" objects that hold a stream's length.
std::optional<int64_t> TPart::IntegerObject(int Number) const {
  if (Number <= 0 || Number >= size || objects[static_cast<size_t>(Number)].Offset < 0)
    return std::nullopt;
  TLexer lexer(d, objects[static_cast<size_t>(Number)].Offset);
  const std::optional<int64_t> n = Integer(d, lexer.Next());
  const std::optional<int64_t> g = Integer(d, lexer.Next());
  if (!n || *n != Number || !g || !IsWord(d, lexer.Next(), "obj"))
    return std::nullopt;
  const std::optional<int64_t> value = Integer(d, lexer.Next());
  if (!value || !IsWord(d, lexer.Next(), "endobj"))
    return std::nullopt;
  return value;
}

bool TPart::ReadObject(int Number, QString& Why) {
  TObject& object = objects[static_cast<size_t>(Number)];
  TLexer lexer(d, object.Offset);
  const std::optional<int64_t> n = Integer(d, lexer.Next());
  const std::optional<int64_t> g = Integer(d, lexer.Next());
  if (!n || *n != Number || !g || *g != 0 || !IsWord(d, lexer.Next(), "obj"))
    return Fail(Why, QStringLiteral("object %1 is not where the table says").arg(Number));
  object.ValueStart = lexer.At();
  TValue value = ReadValue(d, object.ValueStart);
  if (!value.Good)
    return Fail(Why, QStringLiteral("object %1 is damaged").arg(Number));
  object.ValueEnd = value.Ending.Start;
  for (const TReference& reference : value.References)
    if (reference.Object <= 0 || reference.Object >= size || objects[static_cast<size_t>(reference.Object)].Offset < 0)
      return Fail(Why, QStringLiteral("object %1 refers to a missing object").arg(Number));
  object.References = std::move(value.References);
  if (IsWord(d, value.Ending, "endobj"))
    return true;
  if (!IsWord(d, value.Ending, "stream"))
    return Fail(Why, QStringLiteral("object %1 is damaged").arg(Number));

  // The stream's data: /Length bytes after the line end that follows "stream", then "endstream".
  std::vector<TEntry> entries;
  if (!DictionaryEntries(d, value, entries))
    return Fail(Why, QStringLiteral("object %1 has a stream without a dictionary").arg(Number));
  const TEntry* length = Find(entries, "/Length");
  std::optional<int64_t> bytes;
  if (length && length->Last - length->First == 1)
    bytes = Integer(d, value.Tokens[length->First]);
  else if (const std::optional<int> lengthObject = ReferenceOf(d, value, length))
    bytes = IntegerObject(*lengthObject);
  qsizetype at = value.Ending.End;
  if (d.substr(static_cast<size_t>(at), 2) == "\r\n")
    at += 2;
  else if (at < static_cast<qsizetype>(d.size()) && d[static_cast<size_t>(at)] == '\n')
    ++at;
  else
    return Fail(Why, QStringLiteral("object %1 has a stream without its line end").arg(Number));
  if (!bytes || *bytes > static_cast<int64_t>(d.size()) - at)
    return Fail(Why, QStringLiteral("object %1 has a stream of unknown length").arg(Number));
  TLexer after(d, at + static_cast<qsizetype>(*bytes));
  const TToken endstream = after.Next();
  if (!IsWord(d, endstream, "endstream") || !IsWord(d, after.Next(), "endobj"))
    return Fail(Why, QStringLiteral("object %1 has a stream that does not end at its length").arg(Number));
  object.StreamEnd = endstream.End;
  return true;
}

bool TPart::ReadPageTree(QString& Why) {
  // The catalog: its page tree and, perhaps, the XMP metadata; nothing else.
  const TValue catalog = ValueOf(root);
  std::vector<TEntry> entries;
  if (!DictionaryEntries(d, catalog, entries) || !IsName(d, catalog, Find(entries, "/Type"), "/Catalog"))
    return Fail(Why, QStringLiteral("no catalog"));
  for (const TEntry& entry : entries)
    if (entry.Key != "/Type" && entry.Key != "/Pages" && entry.Key != "/Metadata")
      return Fail(Why, QStringLiteral("a catalog with more than pages and metadata"));
  const std::optional<int> pagesObject = ReferenceOf(d, catalog, Find(entries, "/Pages"));
  if (!pagesObject)
    return Fail(Why, QStringLiteral("a catalog without pages"));
  pages = *pagesObject;
  if (const TEntry* entry = Find(entries, "/Metadata")) {
    const std::optional<int> object = ReferenceOf(d, catalog, entry);
    if (!object)
      return Fail(Why, QStringLiteral("a damaged catalog"));
    metadata = *object;
  }

  // One flat page tree: its pages, their count and the procedure sets; nothing that pages would inherit.
  const TValue tree = ValueOf(pages);
  entries.clear();
  if (!DictionaryEntries(d, tree, entries) || !IsName(d, tree, Find(entries, "/Type"), "/Pages"))
    return Fail(Why, QStringLiteral("no page tree"));
  const TEntry* kidsEntry = Find(entries, "/Kids");
  const TEntry* countEntry = Find(entries, "/Count");
  for (const TEntry& entry : entries) {
    if (entry.Key == "/ProcSet")
      procSet = EntryText(d, tree, entry);
    else if (entry.Key != "/Type" && entry.Key != "/Kids" && entry.Key != "/Count")
      return Fail(Why, QStringLiteral("a page tree with entries its pages inherit"));
  }
  if (!kidsEntry || !countEntry || tree.Tokens[kidsEntry->First].Kind != TTokenKind::ArrayOpen)
    return Fail(Why, QStringLiteral("a page tree without its pages"));
  for (const TReference& reference : tree.References)
    kids.push_back(reference.Object);
  const std::optional<int64_t> count =
      countEntry->Last - countEntry->First == 1 ? Integer(d, tree.Tokens[countEntry->First]) : std::nullopt;
  if (kids.empty() || !count || *count != static_cast<int64_t>(kids.size()) ||
      static_cast<size_t>(kidsEntry->Last - kidsEntry->First) != kids.size() * 3 + 2)
    return Fail(Why, QStringLiteral("a page tree whose count is not its pages'"));

  // Every page a page of that tree.
  for (const int kid : kids) {
    if (kid == root || kid == info || kid == pages || kid == metadata)
      return Fail(Why, QStringLiteral("a page tree that holds no page"));
    const TValue page = ValueOf(kid);
    entries.clear();
    if (!DictionaryEntries(d, page, entries) || !IsName(d, page, Find(entries, "/Type"), "/Page") ||
        ReferenceOf(d, page, Find(entries, "/Parent")) != pages)
      return Fail(Why, QStringLiteral("object %1 is no page of the page tree").arg(kid));
  }
  // What the join leaves out (the catalog, the page tree, the document information) is named by nothing it keeps
  // but the pages' parent.
  std::vector<bool> isKid(static_cast<size_t>(size), false);
  for (const int kid : kids)
    isKid[static_cast<size_t>(kid)] = true;
  for (int n = 1; n < size; ++n) {
    if (n == root || n == info || n == pages)
      continue;
    for (const TReference& reference : objects[static_cast<size_t>(n)].References)
      if (reference.Object == root || reference.Object == info ||
          (reference.Object == pages && !isKid[static_cast<size_t>(n)]))
        return Fail(Why, QStringLiteral("object %1 refers to the catalog, the page tree or the document "
                                        "information")
                             .arg(n));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// The joined file

// Writes through a buffer, counting the bytes written.
class TOutput {
public:
  explicit TOutput(QIODevice& Target) : target(Target) { buffer.reserve(Chunk); }
  qint64 Position() const { return written + buffer.size(); }
  bool Good() const { return good; }

  void Write(std::string_view Bytes) {
    if (Bytes.size() >= static_cast<size_t>(Chunk)) {
      Flush();
      Put(Bytes.data(), static_cast<qint64>(Bytes.size()));
      return;
    }
    buffer.append(Bytes.data(), static_cast<qsizetype>(Bytes.size()));
    if (buffer.size() >= Chunk)
      Flush();
  }
  void Write(const QByteArray& Bytes) { Write(std::string_view(Bytes.constData(), static_cast<size_t>(Bytes.size()))); }
  void Number(int64_t Value) {
    char text[24];
    const auto result = std::to_chars(text, text + sizeof text, Value);
    Write(std::string_view(text, static_cast<size_t>(result.ptr - text)));
  }
  void Flush() {
    Put(buffer.constData(), buffer.size());
    buffer.clear();
  }

private:
  static constexpr qsizetype Chunk = 1 << 20;
  void Put(const char* Data, qint64 Size) {
    if (!good || Size == 0)
      return;
    if (target.write(Data, Size) != Size)
      good = false;
    written += Size;
  }

  QIODevice& target;
  QByteArray buffer;
  qint64 written = 0;
  bool good = true;
};

}  // namespace

TPdfJoin JoinPdfParts(const std::vector<QString>& Parts, QIODevice& Target, const QByteArray& Information,
                      QString& Why, const std::function<bool()>& Going) {
  std::vector<std::unique_ptr<TPart>> parts;
  for (const QString& file : Parts) {
    parts.push_back(std::make_unique<TPart>());
    if (!parts.back()->Read(file, Why))
      return TPdfJoin::Refused;
    if (parts.back()->Header().substr(0, 8) != parts.front()->Header().substr(0, 8)) {
      Why = QStringLiteral("%1: another PDF version than the first part's").arg(file);
      return TPdfJoin::Refused;
    }
    if (Going && !Going())
      return TPdfJoin::Stopped;
  }
  if (parts.empty()) {
    Why = QStringLiteral("no part to join");
    return TPdfJoin::Refused;
  }

  // One numbering: the document information, the catalog and the page tree first, then every part's objects but
  // its own catalog, page tree, information and (after the first part) metadata. A part's page tree becomes the
  // one page tree.
  constexpr int InfoObject = 1, CatalogObject = 2, PagesObject = 3;
  std::vector<std::vector<int>> numbers(parts.size());
  int next = PagesObject + 1;
  for (size_t p = 0; p < parts.size(); ++p) {
    const TPart& part = *parts[p];
    std::vector<int>& number = numbers[p];
    number.assign(part.Objects().size(), 0);
    for (size_t n = 1; n < number.size(); ++n) {
      const int object = static_cast<int>(n);
      if (part.Objects()[n].Offset < 0 || object == part.Root() || object == part.Info() ||
          (p > 0 && object == part.Metadata()))
        continue;
      number[n] = object == part.Pages() ? PagesObject : next++;
    }
    // Later parts' metadata is left out: nothing of theirs may name it.
    if (p > 0 && part.Metadata() > 0)
      for (size_t n = 1; n < number.size(); ++n)
        if (number[n] > PagesObject)
          for (const TReference& reference : part.Objects()[n].References)
            if (reference.Object == part.Metadata()) {
              Why = QStringLiteral("%1: its metadata is used by its pages").arg(Parts[p]);
              return TPdfJoin::Refused;
            }
  }

  TOutput out(Target);
  std::vector<qint64> offsets(static_cast<size_t>(next), 0);
  out.Write(parts.front()->Header());
  offsets[InfoObject] = out.Position();
  out.Write(std::string_view("1 0 obj\n<<\n"));
  out.Write(Information);
  out.Write(std::string_view(">>\nendobj\n"));
  offsets[CatalogObject] = out.Position();
  out.Write(std::string_view("2 0 obj\n<<\n/Type /Catalog\n/Pages 3 0 R\n"));
  if (const int metadata = parts.front()->Metadata(); metadata > 0) {
    out.Write(std::string_view("/Metadata "));
    out.Number(numbers.front()[static_cast<size_t>(metadata)]);
    out.Write(std::string_view(" 0 R\n"));
  }
  out.Write(std::string_view(">>\nendobj\n"));
  offsets[PagesObject] = out.Position();
  out.Write(std::string_view("3 0 obj\n<<\n/Type /Pages\n/Kids\n[\n"));
  int64_t count = 0;
  for (size_t p = 0; p < parts.size(); ++p)
    for (const int kid : parts[p]->Kids()) {
      out.Number(numbers[p][static_cast<size_t>(kid)]);
      out.Write(std::string_view(" 0 R\n"));
      ++count;
    }
  out.Write(std::string_view("]\n/Count "));
  out.Number(count);
  if (!parts.front()->ProcSet().empty()) {
    out.Write(std::string_view("\n/ProcSet "));
    out.Write(parts.front()->ProcSet());
  }
  out.Write(std::string_view("\n>>\nendobj\n"));

  for (size_t p = 0; p < parts.size(); ++p) {
    if (Going && !Going())
      return TPdfJoin::Stopped;
    const TPart& part = *parts[p];
    const std::string_view d = part.Data();
    const std::vector<int>& number = numbers[p];
    for (size_t n = 1; n < number.size(); ++n) {
      if (number[n] <= PagesObject)
        continue;
      const TObject& object = part.Objects()[n];
      offsets[static_cast<size_t>(number[n])] = out.Position();
      out.Number(number[n]);
      out.Write(std::string_view(" 0 obj"));
      // The value with its references renumbered; a stream's data from "stream" to "endstream" as it is.
      qsizetype at = object.ValueStart;
      for (const TReference& reference : object.References) {
        out.Write(d.substr(static_cast<size_t>(at), static_cast<size_t>(reference.Start - at)));
        out.Number(number[static_cast<size_t>(reference.Object)]);
        out.Write(std::string_view(" 0 R"));
        at = reference.End;
      }
      const qsizetype end = object.StreamEnd >= 0 ? object.StreamEnd : object.ValueEnd;
      out.Write(d.substr(static_cast<size_t>(at), static_cast<size_t>(end - at)));
      out.Write(std::string_view(object.StreamEnd >= 0 ? "\nendobj\n" : "endobj\n"));
    }
  }

  const qint64 xref = out.Position();
  out.Write(std::string_view("xref\n0 "));
  out.Number(next);
  out.Write(std::string_view("\n0000000000 65535 f \n"));
  for (size_t n = 1; n < offsets.size(); ++n) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offsets[n]));
    out.Write(std::string_view(entry, 20));
  }
  out.Write(std::string_view("trailer\n<<\n/Size "));
  out.Number(next);
  out.Write(std::string_view("\n/Info 1 0 R\n/Root 2 0 R\n"));
  if (!parts.front()->Id().empty()) {
    out.Write(std::string_view("/ID "));
    out.Write(parts.front()->Id());
    out.Write(std::string_view("\n"));
  }
  out.Write(std::string_view(">>\nstartxref\n"));
  out.Number(xref);
  out.Write(std::string_view("\n%%EOF\n"));
  out.Flush();
  if (!out.Good()) {
    Why = Target.errorString();
    return TPdfJoin::Failed;
  }
  return TPdfJoin::Joined;
}
