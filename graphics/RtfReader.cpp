/*
 * Parses RTF into the TRichText model in one pass over the bytes. A stack of TRtfGroup entries
 * holds each group's destination and character state. '{' pushes a copy of the enclosing group and
 * '}' pops it, so formatting set inside a group ends with that group. Plain text bytes gather in
 * fBytes and are decoded in the current font's code page whenever a control word, a group boundary
 * or a paragraph end flushes them. Emit then adds the text as runs to fParagraph, and EndParagraph
 * moves the paragraph into fText, while the font and colour tables fill fFonts and fColors for
 * Format to consult.
 */
#include "RichTextStorage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

enum class TDestination { Text, Skip, FontTable, ColorTable, Numbering };

struct TRtfGroup {
  TDestination destination = TDestination::Text;
  bool starred = false;  // "\*" seen: the next control word names an optional destination
  int font = -1;         // -1: the default font
  int halfPoints = 24;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  int color = 0;      // colour table index; the table's first entry is the automatic colour
  int fallback = 1;   // \uc: characters that follow \uN for readers without Unicode
};

struct TRtfFont {
  QString name;
  int codePage = 0;  // 0: the document's code page
};

// Longer control words are cut to 32 letters and parameters to their first 10 digits; the rest is
// still consumed.
constexpr int MaxWordLength = 32;
constexpr int MaxParamDigits = 10;

// Destinations whose content is no text of the document.
const std::set<std::string_view>& SkippedDestinations() {
  // A control word in this set turns the current group into a skipped one wherever it appears,
  // starred or not. Because pntext and listtext are in the set, the number text written before
  // list paragraphs is dropped; numbering comes from \pn and \ls instead.
  static const std::set<std::string_view> names = {
      "annotation", "atnauthor", "atnid", "author", "bkmkend", "bkmkstart", "buptim", "category", "colorschememapping",
      "comment", "company", "creatim", "datafield", "datastore", "doccomm", "filetbl", "fldinst", "footer", "footerf",
      "footerl", "footerr", "footnote", "formfield", "generator", "header", "headerf", "headerl", "headerr",
      "hlinkbase", "info", "keywords", "latentstyles", "listoverridetable", "listtable", "listtext", "mmathPr",
      "nonshppict", "objclass", "objdata", "object", "objname", "operator", "pgdsctbl", "pict", "pntext", "pntxta",
      "pntxtb", "printim", "revtbl", "revtim", "rsidtbl", "rxe", "shp", "shpinst", "stylesheet", "subject", "tc",
      "template", "themedata", "title", "txe", "xe", "xmlnstbl"};
  return names;
}

int CodePageOfCharset(int charset) {
  static const std::map<int, int> pages = {{2, 1252},    {77, 10000}, {128, 932}, {129, 949}, {130, 1361},
                                           {134, 936},   {136, 950},  {161, 1253}, {162, 1254}, {163, 1258},
                                           {177, 1255},  {178, 1256}, {186, 1257}, {204, 1251}, {222, 874},
                                           {238, 1250},  {254, 437},  {255, 850}};
  // A charset that is not listed, such as 0, gives 0, which means the document's code page is
  // used.
  const auto it = pages.find(charset);
  return it == pages.end() ? 0 : it->second;
}

QByteArray CodecName(int codePage) {
  switch (codePage) {
  case 437:
  case 850:
    return "cp" + QByteArray::number(codePage);
  case 10000:
    return "macintosh";
  case 65001:
    return "UTF-8";
  default:
    return "windows-" + QByteArray::number(codePage);
  }
}

class RtfReader {
public:
  explicit RtfReader(const QByteArray& rtf) : fIn(rtf) {}

  TRichText Read() {
    // The checks run in this order: skipping deep groups first, then braces. Bytes outside any
    // group and raw CR or LF are not text in RTF and are dropped.
    while (fPos < fIn.size()) {
      const char c = fIn[fPos++];
      if (fDeepGroups > 0)
        SkipDeep(c);
      else if (c == '{')
        OpenGroup();
      else if (c == '}') {
        // Reading stops after the outermost group's '}' and ignores anything that follows;
        // unbalanced input simply runs to the end of the data.
        if (!CloseGroup())
          break;
      } else if (fStack.empty() || c == '\r' || c == '\n')
        continue;
      else if (c == '\\')
        Control();
      else
        Character(static_cast<unsigned char>(c));
    }
    // A last paragraph without \par is kept only if it holds text, so a closing \par leaves no
    // empty trailing paragraph.
    FlushBytes();
    if (!fParagraph.runs.empty())
      fText.paragraphs.push_back(std::move(fParagraph));
    return std::move(fText);
  }

private:
  TRtfGroup& Top() { return fStack.back(); }

  void SkipDeep(char c) {
    // Counts depth, so only the '}' that matches the group which started the skip ends it. The
    // byte after a backslash is passed over, so \{ and \} do not count.
    if (c == '{')
      ++fDeepGroups;
    else if (c == '}')
      --fDeepGroups;
    else if (c == '\\' && fPos < fIn.size())
      ++fPos;
  }

  void OpenGroup() {
    // Flushing first decodes pending bytes in the code page of the group they were read in.
    FlushBytes();
    // With MaxRtfNesting at 256, the 257th nested '{' starts skipping that whole group, which is
    // never pushed.
    if (static_cast<int>(fStack.size()) >= MaxRtfNesting) {
      fDeepGroups = 1;
      return;
    }
    // The new group inherits its destination and formatting from its parent; only a pending star
    // is cleared.
    TRtfGroup group = fStack.empty() ? TRtfGroup() : Top();
    group.starred = false;
    fStack.push_back(group);
  }

  // False when the outermost group ends.
  bool CloseGroup() {
    FlushBytes();
    if (fStack.empty())
      return true;
    // A font entry without a closing ';' is committed when its group ends.
    if (Top().destination == TDestination::FontTable)
      CommitFont();
    fStack.pop_back();
    fSkipFallback = 0;
    return !fStack.empty();
  }

  void Control() {
    if (fPos >= fIn.size())
      return;
    const char c = fIn[fPos];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++fPos;
      Symbol(c);
      return;
    }
    std::string word;
    while (fPos < fIn.size() && std::isalpha(static_cast<unsigned char>(fIn[fPos]))) {
      if (word.size() < MaxWordLength)
        word += fIn[fPos];
      ++fPos;
    }
    bool negative = false;
    if (fPos + 1 < fIn.size() && fIn[fPos] == '-' && std::isdigit(static_cast<unsigned char>(fIn[fPos + 1]))) {
      negative = true;
      ++fPos;
    }
    bool hasParam = false;
    int64_t param = 0;
    // At most 10 digits are kept, which fits in int64_t, and the value is then clamped to int.
    // \fs99999999999 keeps 9999999999 and becomes 2147483647.
    for (int digits = 0; fPos < fIn.size() && std::isdigit(static_cast<unsigned char>(fIn[fPos])); ++fPos, ++digits)
      if (digits < MaxParamDigits) {
        param = param * 10 + (fIn[fPos] - '0');
        hasParam = true;
      }
    // One space after a control word is its delimiter, not text.
    if (fPos < fIn.size() && fIn[fPos] == ' ')
      ++fPos;
    param = std::clamp<int64_t>(negative ? -param : param, INT32_MIN, INT32_MAX);
    Word(word, hasParam, static_cast<int>(param));
  }

  void Symbol(char c) {
    if (c == '*') {
      // Marks the group so that its next control word is treated as an optional destination.
      Top().starred = true;
      return;
    }
    // A control symbol other than \* or a line break counts as one fallback character; for \'hh,
    // its two hex digits are skipped with it.
    if (fSkipFallback > 0 && c != '\r' && c != '\n') {
      --fSkipFallback;
      if (c == '\'')
        fPos = std::min(fPos + 2, fIn.size());
      return;
    }
    switch (c) {
    case '\\':
    case '{':
    case '}':
      Character(static_cast<unsigned char>(c));
      break;
    case '\'':
      HexByte();
      break;
    case '~':
      Append(QChar(0x00A0));
      break;
    case '_':
      Append(QChar(u'-'));
      break;
    // A backslash before a raw line break is the same as \par.
    case '\r':
    case '\n':
      if (Top().destination == TDestination::Text)
        EndParagraph();
      break;
    default:
      break;
    }
  }

  void HexByte() {
    if (fPos + 2 > fIn.size())
      return;
    bool ok = false;
    const int value = fIn.mid(fPos, 2).toInt(&ok, 16);
    fPos += 2;
    if (!ok)
      return;
    // In text, the byte is decoded later together with its neighbours; in the font table, it
    // becomes part of the name; elsewhere it is dropped.
    if (Top().destination == TDestination::Text)
      fBytes += static_cast<char>(value);
    else if (Top().destination == TDestination::FontTable)
      fFontName += static_cast<char>(value);
  }

  void Character(unsigned char c) {
    if (fSkipFallback > 0) {
      --fSkipFallback;
      return;
    }
    switch (Top().destination) {
    case TDestination::Text:
      fBytes += static_cast<char>(c);
      break;
    case TDestination::FontTable:
      if (c == ';')
        CommitFont();
      else
        fFontName += static_cast<char>(c);
      break;
    case TDestination::ColorTable:
      // A ';' ends a colour entry. An entry with no component words, like the leading one in
      // "{\colortbl ;\red255;}", becomes clNone, the automatic colour at index 0.
      if (c == ';') {
        fColors.push_back(fRed < 0 ? clNone : RGBColor(fRed, fGreen, fBlue));
        fRed = fGreen = fBlue = -1;
      }
      break;
    case TDestination::Skip:
    case TDestination::Numbering:
      break;
    }
  }

  void Word(const std::string& word, bool hasParam, int param) {
    TRtfGroup& g = Top();
    if (word == "bin") {
      // \bin is followed by param bytes of binary data, which are skipped in any destination; a
      // negative count skips nothing.
      fPos = std::min(fPos + std::max(param, 0), fIn.size());
      return;
    }
    // The first word after \* makes the group skipped unless it is \pn, the numbering group that
    // RtfWriter writes as "{\*\pn...}".
    if (g.starred) {
      g.starred = false;
      if (word != "pn")
        g.destination = TDestination::Skip;
    }
    if (g.destination == TDestination::Skip)
      return;
    if (fSkipFallback > 0) {
      --fSkipFallback;
      return;
    }
    // Flushing before any change keeps the pending bytes in the format they were read with.
    FlushBytes();
    if (SkippedDestinations().count(word)) {
      g.destination = TDestination::Skip;
      return;
    }
    if (word == "fonttbl")
      g.destination = TDestination::FontTable;
    else if (word == "colortbl") {
      g.destination = TDestination::ColorTable;
      fColors.clear();
    } else if (word == "pn") {
      g.destination = TDestination::Numbering;
      // \pn alone means arabic numbering. Style words inside its group refine it, and numbering
      // that is already set, such as by \ls, is kept.
      if (fParagraph.numbering == TRichNumbering::rnNone)
        fParagraph.numbering = TRichNumbering::rnArabic;
    } else if (g.destination == TDestination::FontTable)
      FontWord(word, param);
    else if (g.destination == TDestination::ColorTable)
      ColorWord(word, param);
    else if (g.destination == TDestination::Numbering)
      NumberingWord(word);
    else
      TextWord(g, word, hasParam, param);
  }

  void FontWord(const std::string& word, int param) {
    // \f starts a new entry and commits the previous one, so tables that do not end their entries
    // with ';' still work.
    if (word == "f") {
      CommitFont();
      fTableFont = param;
    } else if (word == "fcharset" && fTableFont >= 0)
      fFonts[fTableFont].codePage = CodePageOfCharset(param);
  }

  void CommitFont() {
    if (fTableFont >= 0 && !fFontName.trimmed().isEmpty()) {
      TRtfFont& font = fFonts[fTableFont];
      font.name = Decode(fFontName.trimmed(), font.codePage != 0 ? font.codePage : fCodePage);
    }
    fFontName.clear();
  }

  void ColorWord(const std::string& word, int param) {
    const int value = std::clamp(param, 0, 255);
    // The first component word of an entry sets all three components to 0, so missing ones stay 0:
    // "\red255;" gives pure red.
    if (fRed < 0)
      fRed = fGreen = fBlue = 0;
    if (word == "red")
      fRed = value;
    else if (word == "green")
      fGreen = value;
    else if (word == "blue")
      fBlue = value;
  }

  void NumberingWord(const std::string& word) {
    static const std::map<std::string_view, TRichNumbering> styles = {
        {"pnlvlblt", TRichNumbering::rnBullet},     {"pndec", TRichNumbering::rnArabic},
        {"pnlcltr", TRichNumbering::rnLowerLetter}, {"pnucltr", TRichNumbering::rnUpperLetter},
        {"pnlcrm", TRichNumbering::rnLowerRoman},   {"pnucrm", TRichNumbering::rnUpperRoman},
        {"pnlvlcont", TRichNumbering::rnNone}};
    const auto it = styles.find(word);
    // Words not in the table, such as \pnlvlbody or \pnindent, leave the numbering as it is;
    // \pnlvlcont marks a paragraph without a number.
    if (it != styles.end())
      fParagraph.numbering = it->second;
  }

  void TextWord(TRtfGroup& g, const std::string& w, bool hasParam, int param) {
    // A toggle without a parameter or with a nonzero one turns on: \b and \b1 set bold, \b0 clears
    // it.
    const bool on = !hasParam || param != 0;
    static const std::map<std::string_view, char16_t> characters = {
        {"tab", u'\t'},      {"cell", u'\t'},       {"nestcell", u'\t'},    {"line", 0x2028},    {"emdash", 0x2014},
        {"endash", 0x2013},  {"bullet", 0x2022},    {"lquote", 0x2018},     {"rquote", 0x2019},  {"ldblquote", 0x201C},
        {"rdblquote", 0x201D}, {"emspace", 0x2003}, {"enspace", 0x2002},    {"qmspace", 0x2005}, {"zwj", 0x200D},
        {"zwnj", 0x200C}};
    if (const auto it = characters.find(w); it != characters.end())
      Append(QChar(it->second));
    else if (w == "par" || w == "sect" || w == "page")
      EndParagraph();
    else if (w == "row" || w == "nestrow")
      EndRow();
    else if (w == "u") {
      Append(QChar(static_cast<char16_t>(param < 0 ? param + 65536 : param)));
      fSkipFallback = g.fallback;
    } else if (w == "uc")
      g.fallback = std::clamp(param, 0, 16);
    else if (w == "plain") {
      const TRtfGroup plain;
      g.font = -1;
      g.halfPoints = plain.halfPoints;
      g.bold = g.italic = g.underline = g.strikeOut = false;
      g.color = 0;
    } else if (w == "b")
      g.bold = on;
    else if (w == "i")
      g.italic = on;
    else if (w == "strike")
      g.strikeOut = on;
    else if (w == "ulnone")
      g.underline = false;
    else if (w.starts_with("ul") && w != "ulc")
      g.underline = on;
    else if (w == "f")
      g.font = param;
    else if (w == "fs" && param > 0)
      g.halfPoints = param;
    else if (w == "cf")
      g.color = param;
    else if (w == "pard") {
      // \pard resets the paragraph properties; without it they carry over to the following
      // paragraphs.
      fParagraph.alignment = TRichAlignment::raLeft;
      fParagraph.numbering = TRichNumbering::rnNone;
    } else if (w == "ql")
      fParagraph.alignment = TRichAlignment::raLeft;
    else if (w == "qr")
      fParagraph.alignment = TRichAlignment::raRight;
    else if (w == "qc")
      fParagraph.alignment = TRichAlignment::raCenter;
    else if (w == "qj")
      fParagraph.alignment = TRichAlignment::raJustify;
    else if (w == "ls" && fParagraph.numbering == TRichNumbering::rnNone)
      fParagraph.numbering = TRichNumbering::rnBullet;
    else if (w == "ansicpg" && param > 0)
      fCodePage = param;
    else if (w == "deff")
      fDefaultFont = param;
  }

  int FontNumber() const { return fStack.back().font < 0 ? fDefaultFont : fStack.back().font; }

  int CodePage() const {
    const auto it = fFonts.find(FontNumber());
    return it != fFonts.end() && it->second.codePage != 0 ? it->second.codePage : fCodePage;
  }

  QString Decode(const QByteArray& bytes, int codePage) {
    // Decoders are cached per code page. An unknown code page falls back to windows-1252, and if
    // Qt has no such codec either, to Latin-1.
    auto it = fDecoders.find(codePage);
    if (it == fDecoders.end()) {
      QStringDecoder decoder(CodecName(codePage).constData());
      if (!decoder.isValid())
        decoder = QStringDecoder(CodecName(1252).constData());
      it = fDecoders.emplace(codePage, std::move(decoder)).first;
    }
    if (!it->second.isValid())
      return QString::fromLatin1(bytes);
    QString text = it->second.decode(bytes);
    // Resetting drops an incomplete multi-byte sequence at the end, so it cannot join the next
    // chunk.
    it->second.resetState();
    return text;
  }

  // Text and \'hh bytes are gathered and decoded together, so that double-byte characters stay whole.
  void FlushBytes() {
    if (fBytes.isEmpty())
      return;
    // The font in force now picks the code page, which is why every font change flushes first.
    const QByteArray bytes = std::exchange(fBytes, {});
    Emit(Decode(bytes, CodePage()));
  }

  TRichCharFormat Format() {
    const TRtfGroup& g = fStack.back();
    TRichCharFormat f;
    if (const auto it = fFonts.find(FontNumber()); it != fFonts.end())
      f.fontName = it->second.name;
    f.halfPoints = g.halfPoints;
    f.bold = g.bold;
    f.italic = g.italic;
    f.underline = g.underline;
    f.strikeOut = g.strikeOut;
    // Index 0 and indexes outside the table give the automatic colour: \cf5 with three entries
    // gives clNone.
    f.color = g.color > 0 && g.color < static_cast<int>(fColors.size()) ? fColors[g.color] : clNone;
    return f;
  }

  void Append(const QString& text) {
    FlushBytes();
    Emit(text);
  }

  void Emit(const QString& text) {
    // Text from tables, numbering or skipped groups never reaches the paragraph; runs with equal
    // formats merge.
    if (fStack.empty() || Top().destination != TDestination::Text || text.isEmpty())
      return;
    TRichCharFormat format = Format();
    if (!fParagraph.runs.empty() && fParagraph.runs.back().format == format)
      fParagraph.runs.back().text += text;
    else
      fParagraph.runs.push_back({text, std::move(format)});
  }

  void EndParagraph() {
    FlushBytes();
    TRichParagraph next;
    next.alignment = fParagraph.alignment;
    next.numbering = fParagraph.numbering;
    fText.paragraphs.push_back(std::exchange(fParagraph, std::move(next)));
  }

  // A table row ends: its last cell's tab goes, the row becomes a paragraph.
  void EndRow() {
    FlushBytes();
    // Cells "a\cell b\cell\row" give "a\tb\t", which becomes the paragraph "a\tb"; a run left
    // empty is removed.
    if (!fParagraph.runs.empty() && fParagraph.runs.back().text.endsWith(u'\t')) {
      fParagraph.runs.back().text.chop(1);
      if (fParagraph.runs.back().text.isEmpty())
        fParagraph.runs.pop_back();
    }
    EndParagraph();
  }

  const QByteArray& fIn;
  qsizetype fPos = 0;
  std::vector<TRtfGroup> fStack;
  int fDeepGroups = 0;
  int fSkipFallback = 0;
  QByteArray fBytes;
  int fCodePage = 1252;
  int fDefaultFont = 0;
  std::map<int, TRtfFont> fFonts;
  std::map<int, QStringDecoder> fDecoders;
  int fTableFont = -1;
  QByteArray fFontName;
  std::vector<TColor> fColors;
  int fRed = -1;
  int fGreen = -1;
  int fBlue = -1;
  TRichText fText;
  TRichParagraph fParagraph;
};

// Text that is no RTF: one paragraph per line, in the code page of rich edit controls.
TRichText PlainRichText(const QByteArray& bytes) {
  TRichText text;
  QStringDecoder decoder(CodecName(1252).constData());
  const QString all = decoder.isValid() ? QString(decoder.decode(bytes)) : QString::fromLatin1(bytes);
  // CR LF, a lone CR and a lone LF each end a line. An empty line gives an empty paragraph, and
  // empty input gives one empty paragraph.
  const QStringList lines = all.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
  for (const QString& line : lines) {
    TRichParagraph p;
    if (!line.isEmpty())
      p.runs.push_back({line, {}});
    text.paragraphs.push_back(std::move(p));
  }
  return text;
}

}  // namespace

TRichText ReadRtf(const QByteArray& rtf) {
  if (!rtf.startsWith("{\\rtf"))
    return PlainRichText(rtf);
  return RtfReader(rtf).Read();
}
