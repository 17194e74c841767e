#pragma once

// The reading half of the tree file's XML form (inside the tree file module only): a document's encoding found
// and its text decoded to UTF-8, then read in place into a tree.

#include "base/Exception.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

class TTreeFilerNode;

// Characters that stand for themselves in escaped names and comments, as the writer writes them and the reader
// takes them.
constexpr std::array<bool, 128> PlainNameCharacters() {
  std::array<bool, 128> plain{};
  for (const char c : std::string_view("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ -*,.[]()"))
    plain[static_cast<unsigned char>(c)] = true;
  return plain;
}
inline constexpr auto PlainName = PlainNameCharacters();

// A document the reader refuses: what is wrong, and where: its line, or (line 0) the offset into the UTF-8 text
// that the reader read, which XMLLineAt turns into the line of the document's bytes.
class EXMLDocumentError : public Exception {
public:
  EXMLDocumentError(const QString& what, size_t offset, int line = 0)
      : Exception(what), fOffset(offset), fLine(line) {}
  size_t Offset() const { return fOffset; }
  int Line() const { return fLine; }

private:
  size_t fOffset;
  int fLine;
};

// Where the text of a document goes while it is decoded: a block that grows (and may move) and new blocks.
struct TXMLTextRoom {
  std::function<char*(char* block, size_t size, size_t newSize)> grow;
  std::function<char*(size_t size)> make;
};

// A document's text as UTF-8, and where its content begins (after the XML declaration).
struct TXMLText {
  char* text = nullptr;
  size_t size = 0;
  size_t content = 0;
};

// The bytes of a document (a block of room, the text at its start) decoded as its byte order mark and XML
// declaration tell (XML 1.0, appendix F; UTF-8 where neither names another): UTF-8 stays where it is, without
// its mark (UTF-8 is tested where the reader takes its bytes: IsValidUtf8); ISO-8859-1, ISO-8859-15 and
// windows-1252 grow the block to their UTF-8; UTF-16 goes to a new block. Raises EXMLDocumentError (with the line)
// for an encoding it cannot decode, a declaration that the bytes contradict, and bytes that are no text of their
// encoding.
TXMLText DecodeXMLText(const TXMLTextRoom& room, char* bytes, size_t size);

// The line of the document's bytes at an offset into their UTF-8 text (DecodeXMLText); 0 where they do not decode.
int XMLLineAt(QByteArray bytes, size_t offset);
// The same for several offsets, the bytes decoded once; 0 for an offset past the text.
std::vector<int> XMLLinesAt(QByteArray bytes, const std::vector<size_t>& offsets);

// Whether bytes are UTF-8 as QString::fromUtf8 decodes it without replacement: no overlong forms, no
// surrogates, nothing above U+10FFFF, no sequence cut short.
bool IsValidUtf8(const unsigned char* p, size_t n);

// How elements become nodes: the tree form's rules (names from Name attributes, comments, VALUE elements, legacy
// values); strictly (element names, only the texts as values); or elements as they are (every element's own name,
// "NODE" too), for the element tree.
enum class TXMLReadMode { Tree, Strict, Elements };

// Nodes that a read looks for, by their paths (TTreeFilerNode::Path), and for each the offset into the UTF-8 text
// where its element's start tag begins once the read has found it (kNotFound before; the read makes the list as
// long as the paths'). The read ends with TXMLNodesFound once it has found them all.
struct TXMLNodeSearch {
  static constexpr size_t kNotFound = SIZE_MAX;
  std::vector<std::vector<int>> paths;
  std::vector<size_t> offsets;
};
struct TXMLNodesFound {};

// Reads the UTF-8 text of a document (content from its offset) into root, a new tree's root, in place: element
// and attribute texts are decoded inside the text, and item texts stay there (the text belongs to the tree's
// arena). Raises EXMLDocumentError for a document that is no well-formed XML or that the tree cannot hold. With
// search, the nodes it names are looked for as the read goes.
void ReadXMLTree(TTreeFilerNode& root, TXMLReadMode mode, const TXMLText& text, TXMLNodeSearch* search = nullptr);

// Writes a character as UTF-8; returns the end of its bytes.
inline char* PutXMLUtf8(char* out, char32_t code) {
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

// The first c in [p, end), or end: eight bytes at a time.
inline char* FindXMLByte(char* p, char* end, char c) {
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
