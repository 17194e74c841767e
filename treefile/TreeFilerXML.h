#pragma once

#include "base/Format.h"
#include "base/StringList.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

// Kinds of token of TXMLTokenizer; the values are part of its interface.
enum class TXMLToken : char {
  xtEndOfText = 0,
  xtSymbol = 1,  // never produced; TokenSymbolIs tests for it
  xtComment = 6,
  xtDeclaration = 8,  // the XML declaration, any processing instruction and a document type
  xtText = 9,         // a text, or a CDATA section as it is written
  xtStartTag = 10,
  xtEndTag = 11,
  xtEmptyElementTag = 12,
};

// One element of the tree file's XML form: name and text as UTF-8 bytes (the text with its references decoded, line
// breaks as CR LF: so is a reference to CR, to LF, or to CR and then LF), Name=Value attributes in written order
// (white space as a blank, also a line break of references), and owned child elements.
class TXMLNode {
public:
  TXMLNode();
  ~TXMLNode();
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;

  // Frees the children and clears the attributes, the name and the value.
  void Clear();
  TXMLNode* Add();
  void Delete(int index);  // EListError outside 0..Count-1
  void Move(TXMLNode* node, int toPosition);
  int IndexOf(const TXMLNode* node) const;
  int IndexOfName(const QByteArray& nodeName, int indexFrom = 0) const;  // exact name; -1 when none
  TXMLNode* GetNodes(int index) const;  // EListError outside 0..Count-1
  TXMLNode* GetNodeByName(const QByteArray& nodeName);  // the first of that name, appended when missing

  const QByteArray& Name() const { return FName; }
  void SetName(const QByteArray& name) { FName = name; }
  const QByteArray& Value() const { return FValue; }
  void SetValue(const QByteArray& value) { FValue = value; }
  const TStringList& Attributes() const { return FAttributes; }
  TStringList& Attributes() { return FAttributes; }
  void SetAttributes(const TStringList& attributes) { FAttributes = attributes; }
  int Count() const { return static_cast<int>(FNodes.size()); }
  TXMLNode* Parent() const { return FParent; }

  // Reads replace this element by the document's root element, read as the tree's reader reads every element
  // (TXMLReadMode::Elements); they raise EParserError ("%s on line %d") or Exception on failure and then leave the
  // element as it was. The document is decoded as its byte order mark and declaration tell, so that the texts are
  // UTF-8: isUTF8 is set. The stream is read to its end.
  void LoadFromFile(const QString& fileName, bool& isUTF8);
  void LoadFromStream(QIODevice& stream, bool& isUTF8);
  void LoadFromStrings(const QStringList& lines, bool& isUTF8);  // one character per byte
  bool SaveToFile(const QString& fileName, bool utf8Mode) const;
  void SaveToStream(QIODevice& stream, bool utf8Mode) const;    // raises Exception when a write fails
  void SaveToStrings(QStringList& lines, bool utf8Mode) const;  // declaration, then the element text

private:

  QByteArray FValue;
  QByteArray FName;
  TStringList FAttributes;
  std::vector<std::unique_ptr<TXMLNode>> FNodes;
  TXMLNode* FParent = nullptr;
};

// Cuts the XML text of a stream into markup and texts. The first token is read on creation; the stream is
// read through a buffer of BufferSize bytes that grows when a single token does not fit. When destroyed it
// moves the stream back to the start of the current token.
class TXMLTokenizer {
public:
  static constexpr qsizetype BufferSize = 409600;

  explicit TXMLTokenizer(QIODevice& stream);
  // A buffer as large as the rest of the stream.
  static std::unique_ptr<TXMLTokenizer> CreateAsLargeStream(QIODevice& stream);
  ~TXMLTokenizer();
  TXMLTokenizer(const TXMLTokenizer&) = delete;
  TXMLTokenizer& operator=(const TXMLTokenizer&) = delete;

  TXMLToken NextToken();
  // The token's bytes without its CR LF and LF CR pairs.
  QByteArray TokenString() const;
  qint64 SourcePos() const;  // stream offset of the current token
  double TokenFloat() const;  // EConvertError on bad text
  int64_t TokenInt() const;   // EConvertError on bad text
  bool TokenSymbolIs(const QString& s) const;
  void CheckToken(TXMLToken) const {}
  void CheckTokenSymbol(const QString& s) const;  // "%s expected"
  QString TokenComponentIdent() const;            // "Identifier expected"
  [[noreturn]] void Error(const QString& message) const;
  [[noreturn]] void ErrorFmt(const QString& format, std::initializer_list<TFormatArg> args) const;
  [[noreturn]] void ErrorStr(const QString& message) const;  // EParserError "%s on line %d"
  int SourceLine() const;
  TXMLToken Token() const { return FToken; }

  // Keeps the blanks before the next token (set by the reader inside an element with xml:space="preserve");
  // a text token read then ends after its last byte that is not the writer's own line break and indentation.
  bool PreserveSpaces = false;

  // The raw bytes of the current token (text tokens without their dropped trailing blanks).
  QByteArrayView TokenBytes() const { return QByteArrayView(FBuffer.data() + FTokenPtr, FTokenEnd - FTokenPtr); }

private:
  TXMLTokenizer(QIODevice& stream, qsizetype bufferSize);
  // Drops the bytes before keepFrom, then reads more of the stream (growing a full buffer); false at the end.
  bool ReadMore(qsizetype keepFrom);
  qsizetype FindByte(char c, qsizetype from);  // offset of c at or after from (reading on); -1 at the end
  qsizetype FindText(std::string_view text, qsizetype from);  // the same for a text
  // Whether count bytes from at are in the buffer (reading on; at follows the bytes when they move).
  bool Have(qsizetype& at, qsizetype count);
  // The offset of the last byte of the markup that begins the current token: a comment ends at "-->", a processing
  // instruction at "?>", a CDATA section at "]]>", any other tag at its first ">" outside quoted texts (a document
  // type's after its internal subset); -1 at the end of the text.
  qsizetype MarkupEnd();

  QIODevice* FStream;
  qint64 FOrigin = 0;  // stream offset of FBuffer[0]
  std::vector<char> FBuffer;
  qsizetype FBufEnd = 0;     // bytes read into the buffer
  qsizetype FSourcePtr = 0;  // scan position
  qsizetype FTokenPtr = 0;
  qsizetype FTokenEnd = 0;
  int FSourceLine = 1;           // line number at FLineCountPtr
  qsizetype FLineCountPtr = 0;   // line breaks before it are counted in FSourceLine
  bool FEndOfStream = false;
  TXMLToken FToken = TXMLToken::xtEndOfText;
};

// Escaping of Name attribute values: letters, digits and "+/ -*,.[]()" stand for themselves, "%" becomes "%%",
// other characters up to U+00FF "%" and two hex digits, higher UTF-16 units "%u" and four hex digits. Unescaping
// leaves a "%" that starts no escape as it is.
QString TreeFilerEscapeName(const QString& name);
QString TreeFilerUnescapeName(const QString& text);
// Comments (and legacy Value attributes) the same way, but for a line break (CR in the stored form), which is
// "%FF" as the form has always written it, and for the character U+00FF, which is therefore "%u00FF".
QString TreeFilerEscapeComment(const QString& comment);
QString TreeFilerUnescapeComment(const QString& text);
