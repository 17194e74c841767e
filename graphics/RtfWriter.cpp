/*
 * Writes the TRichText model as RTF in two passes. CollectTables gathers the distinct font names
 * and colours in order of first use; then Write emits the header, both tables and one \pard
 * paragraph per model paragraph. The f-prefixed format fields hold the character formatting in
 * force. \pard does not reset them, so WriteFormat writes only what changes, across paragraph ends
 * as well. fDelimit records whether the output ends in a control word, so Literal knows when a
 * separating space is needed.
 */
#include "RichTextStorage.h"

#include <QStringList>
#include <algorithm>

namespace {

class RtfWriter {
public:
  explicit RtfWriter(const TRichText& text) : fText(text) {}

  QByteArray Write() {
    CollectTables();
    fOut = "{\\rtf1\\ansi\\ansicpg1252\\deff0";
    WriteFontTable();
    WriteColorTable();
    Word("\\uc1");
    for (const TRichParagraph& p : fText.paragraphs)
      WriteParagraph(p);
    fOut += "}";
    return fOut;
  }

private:
  void CollectTables() {
    for (const TRichParagraph& p : fText.paragraphs)
      for (const TRichRun& r : p.runs) {
        if (!r.format.fontName.isEmpty() && !fFonts.contains(r.format.fontName))
          fFonts += r.format.fontName;
        // A colour's index in the colour table is its position here plus one, after the automatic
        // entry.
        if (r.format.color != clNone && std::find(fColors.begin(), fColors.end(), r.format.color) == fColors.end())
          fColors.push_back(r.format.color);
      }
    // An empty list still gets Arial as \f0, which runs without a font name refer to.
    if (fFonts.isEmpty())
      fFonts += QStringLiteral("Arial");
  }

  void WriteFontTable() {
    fOut += "{\\fonttbl";
    for (qsizetype i = 0; i < fFonts.size(); ++i) {
      fOut += "{\\f" + QByteArray::number(i) + "\\fnil\\fcharset0";
      // The name follows a control word, so a space must separate them: "{\f0\fnil\fcharset0
      // Arial;}".
      fDelimit = true;
      Text(fFonts[i], true);
      fOut += ";}";
    }
    fOut += "}";
  }

  void WriteColorTable() {
    if (fColors.empty())
      return;
    fOut += "{\\colortbl ;";
    for (TColor c : fColors)
      fOut += "\\red" + QByteArray::number(GetRValue(c)) + "\\green" + QByteArray::number(GetGValue(c)) + "\\blue" +
              QByteArray::number(GetBValue(c)) + ";";
    fOut += "}";
  }

  void WriteParagraph(const TRichParagraph& p) {
    // The line break only makes the output easier to read; RtfReader drops raw CR and LF.
    fOut += "\r\n";
    Word("\\pard");
    switch (p.alignment) {
    case TRichAlignment::raLeft:
      break;
    case TRichAlignment::raRight:
      Word("\\qr");
      break;
    case TRichAlignment::raCenter:
      Word("\\qc");
      break;
    case TRichAlignment::raJustify:
      Word("\\qj");
      break;
    }
    if (p.numbering != TRichNumbering::rnNone)
      WriteNumbering(p.numbering);
    for (const TRichRun& r : p.runs) {
      WriteFormat(r.format);
      Text(r.text);
    }
    Word("\\par");
  }

  // The paragraph numbering group of rich edit controls, with the indent they give a list.
  void WriteNumbering(TRichNumbering numbering) {
    // The array is indexed by the TRichNumbering value, so its order must follow the enum's order.
    static const char* const Styles[] = {"", "\\pnlvlblt", "\\pnlvlbody\\pndec", "\\pnlvlbody\\pnlcltr",
                                         "\\pnlvlbody\\pnucltr", "\\pnlvlbody\\pnlcrm", "\\pnlvlbody\\pnucrm"};
    fOut += "{\\*\\pn";
    fOut += Styles[static_cast<int>(numbering)];
    // Bullets get a text before the item; other styles start at 1 with a '.' after it.
    fOut += numbering == TRichNumbering::rnBullet ? "\\pnindent0{\\pntxtb\\'B7}}" : "\\pnindent0\\pnstart1{\\pntxta.}}";
    // The group's closing brace already ends the last control word.
    fDelimit = false;
    Word("\\fi-360\\li720");
  }

  void WriteFormat(const TRichCharFormat& f) {
    // An empty font name is written as \f0, the first table entry.
    const int font = f.fontName.isEmpty() ? 0 : static_cast<int>(fFonts.indexOf(f.fontName));
    if (font != fFont)
      Word("\\f" + QByteArray::number(fFont = font));
    // A size of 0 is written as 24, which is RTF's default 12 pt.
    const int size = f.halfPoints > 0 ? f.halfPoints : 24;
    if (size != fSize)
      Word("\\fs" + QByteArray::number(fSize = size));
    Switch(fBold, f.bold, "\\b", "\\b0");
    Switch(fItalic, f.italic, "\\i", "\\i0");
    Switch(fUnderline, f.underline, "\\ul", "\\ulnone");
    Switch(fStrike, f.strikeOut, "\\strike", "\\strike0");
    const int color =
        f.color == clNone ? 0 : static_cast<int>(std::find(fColors.begin(), fColors.end(), f.color) - fColors.begin()) + 1;
    if (color != fColor)
      Word("\\cf" + QByteArray::number(fColor = color));
  }

  void Switch(bool& current, bool wanted, const char* on, const char* off) {
    if (current != wanted)
      Word((current = wanted) ? on : off);
  }

  void Word(const QByteArray& word) {
    fOut += word;
    fDelimit = true;
  }

  // In a font name a ";" would end the name.
  void Text(const QString& text, bool fontName = false) {
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      if (fontName && u == u';') {
        Literal("\\'3b");
        continue;
      }
      switch (u) {
      case u'\\':
      case u'{':
      case u'}':
        Literal(QByteArray(1, '\\') + static_cast<char>(u));
        continue;
      case u'\t':
        Word("\\tab");
        continue;
      case 0x2028:
        Word("\\line");
        continue;
      case 0x00A0:
        Literal("\\~");
        continue;
      case 0xFFFC:
        continue;
      default:
        break;
      }
      if (u >= 0x20 && u < 0x7F)
        Literal(QByteArray(1, static_cast<char>(u)));
      else if (u >= 0x20)
        Literal("\\u" + QByteArray::number(static_cast<int16_t>(u)) + "?");
    }
  }

  // Text or a control symbol: a space first ends a control word that stands before it.
  void Literal(const QByteArray& bytes) {
    // Control symbols start with a backslash and end themselves. Other text after a control word
    // needs the space, because "\b" followed by "1" would otherwise read as \b1.
    if (fDelimit && !bytes.startsWith('\\'))
      fOut += ' ';
    fOut += bytes;
    fDelimit = false;
  }

  const TRichText& fText;
  QStringList fFonts;
  std::vector<TColor> fColors;
  QByteArray fOut;
  bool fDelimit = false;
  // The character formatting in force, starting from RTF's defaults.
  int fFont = 0;
  int fSize = 24;
  bool fBold = false;
  bool fItalic = false;
  bool fUnderline = false;
  bool fStrike = false;
  int fColor = 0;
};

}  // namespace

QByteArray WriteRtf(const TRichText& text) {
  return RtfWriter(text).Write();
}
