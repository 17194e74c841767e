#include "RichTextEdit.h"

#include "OutsideText.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QUrl>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <vector>

namespace {

const QString QtRichTextFormat = QStringLiteral("application/x-qrichtext");
const QString MarkdownFormat = QStringLiteral("text/markdown");

bool IsOneOf(QStringView Name, std::initializer_list<QLatin1String> Names) {
  return std::any_of(Names.begin(), Names.end(),
                     [Name](QLatin1String n) { return Name.compare(n, Qt::CaseInsensitive) == 0; });
}

// Elements that hold nothing, whether or not they are closed.
bool IsVoidElement(QStringView Name) {
  return IsOneOf(Name, {QLatin1String("br"), QLatin1String("img"), QLatin1String("hr"), QLatin1String("meta"),
                        QLatin1String("link"), QLatin1String("input"), QLatin1String("area"), QLatin1String("base"),
                        QLatin1String("col"), QLatin1String("embed"), QLatin1String("param"), QLatin1String("source"),
                        QLatin1String("track"), QLatin1String("wbr")});
}

// Elements whose end may be left out: Qt's reader ends one where the next of its kind starts, or where another
// cell, row or list entry starts, so that they follow one another without nesting.
bool IsSiblingElement(QStringView Name) {
  return IsOneOf(Name, {QLatin1String("p"), QLatin1String("li"), QLatin1String("dt"), QLatin1String("dd"),
                        QLatin1String("tr"), QLatin1String("td"), QLatin1String("th"), QLatin1String("thead"),
                        QLatin1String("tbody"), QLatin1String("tfoot"), QLatin1String("caption"),
                        QLatin1String("colgroup"), QLatin1String("option"), QLatin1String("optgroup")});
}

bool IsBlockElement(QStringView Name) {
  return IsOneOf(
      Name,
      {QLatin1String("p"),       QLatin1String("div"),    QLatin1String("li"),         QLatin1String("ul"),
       QLatin1String("ol"),      QLatin1String("dl"),     QLatin1String("dt"),         QLatin1String("dd"),
       QLatin1String("table"),   QLatin1String("tr"),     QLatin1String("caption"),    QLatin1String("blockquote"),
       QLatin1String("pre"),     QLatin1String("hr"),     QLatin1String("h1"),         QLatin1String("h2"),
       QLatin1String("h3"),      QLatin1String("h4"),     QLatin1String("h5"),         QLatin1String("h6"),
       QLatin1String("address"), QLatin1String("center"), QLatin1String("section"),    QLatin1String("article"),
       QLatin1String("header"),  QLatin1String("footer"), QLatin1String("nav"),        QLatin1String("aside"),
       QLatin1String("main"),    QLatin1String("figure"), QLatin1String("figcaption"), QLatin1String("form"),
       QLatin1String("fieldset")});
}

// Elements whose content shows no text.
bool IsHiddenElement(QStringView Name) {
  return IsOneOf(Name,
                 {QLatin1String("head"), QLatin1String("style"), QLatin1String("script"), QLatin1String("title")});
}

bool SameName(QStringView A, QStringView B) {
  return A.compare(B, Qt::CaseInsensitive) == 0;
}

struct THtmlToken {
  enum TKind { Text, StartTag, EndTag, Declaration };
  TKind Kind = Text;
  QStringView Whole;    // the text, or the whole tag or declaration
  QStringView Name;     // a tag's element
  bool Closed = false;  // a start tag closed in itself ("/>")
};

// HTML split as Qt's HTML reader splits it, so that the elements counted are the elements it builds: every '<'
// starts a tag; a tag's name, attribute names and values are words, quoted or ended by white space, '<', '=', '>'
// or "/>"; attributes follow the name only after white space; the tag ends at the next '>' after them.
class THtmlTokens {
public:
  explicit THtmlTokens(QStringView Html) : fHtml(Html) {}
  bool AtEnd() const { return fPos >= fHtml.size(); }
  THtmlToken Next();

private:
  bool At(QChar C) const { return fPos < fHtml.size() && fHtml[fPos] == C; }
  void SkipSpace() {
    while (fPos < fHtml.size() && fHtml[fPos].isSpace() && fHtml[fPos] != QChar::ParagraphSeparator)
      ++fPos;
  }
  void SkipPast(QChar C) {
    const qsizetype at = fHtml.indexOf(C, fPos);
    fPos = at < 0 ? fHtml.size() : at + 1;
  }
  QStringView Word();
  void Attributes();

  QStringView fHtml;
  qsizetype fPos = 0;
};

QStringView THtmlTokens::Word() {
  if (At(u'"') || At(u'\'')) {
    const QChar quote = fHtml[fPos++];
    const qsizetype start = fPos;
    const qsizetype end = fHtml.indexOf(quote, start);
    fPos = end < 0 ? fHtml.size() : end + 1;
    return fHtml.sliced(start, (end < 0 ? fHtml.size() : end) - start);
  }
  const qsizetype start = fPos;
  for (; fPos < fHtml.size(); ++fPos) {
    const QChar c = fHtml[fPos];
    const bool closing = c == u'/' && fPos + 1 < fHtml.size() && fHtml[fPos + 1] == u'>';
    if (c == u'>' || c == u'<' || c == u'=' || c.isSpace() || closing)
      break;
  }
  return fHtml.sliced(start, fPos - start);
}

void THtmlTokens::Attributes() {
  while (fPos < fHtml.size()) {
    SkipSpace();
    if (At(u'>') || At(u'/') || Word().isEmpty())
      return;
    SkipSpace();
    if (At(u'=')) {
      ++fPos;
      SkipSpace();
      Word();
    }
  }
}

THtmlToken THtmlTokens::Next() {
  const qsizetype start = fPos;
  THtmlToken token;
  if (!At(u'<')) {
    const qsizetype open = fHtml.indexOf(u'<', fPos);
    fPos = open < 0 ? fHtml.size() : open;
  } else {
    ++fPos;
    SkipSpace();
    if (At(u'!')) {
      token.Kind = THtmlToken::Declaration;
      ++fPos;
      if (fHtml.sliced(fPos).startsWith(u"--")) {
        const qsizetype end = fHtml.indexOf(u"-->", fPos + 2);
        fPos = end < 0 ? fHtml.size() : end + 3;
      } else
        SkipPast(u'>');
    } else if (At(u'/')) {
      token.Kind = THtmlToken::EndTag;
      ++fPos;
      token.Name = Word().trimmed();
      SkipPast(u'>');
    } else {
      token.Kind = THtmlToken::StartTag;
      token.Name = Word();
      if (fPos < fHtml.size() && fHtml[fPos].isSpace())
        Attributes();
      for (; fPos < fHtml.size() && fHtml[fPos] != u'>'; ++fPos)
        if (fHtml[fPos] == u'/')
          token.Closed = true;
      fPos = std::min(fPos + 1, fHtml.size());
    }
  }
  token.Whole = fHtml.sliced(start, fPos - start);
  return token;
}

// The character of a character reference ("&amp;", "&#38;", "&#x26;") at the start of Text, with the reference's
// length; length 0 for none.
std::pair<QString, qsizetype> CharacterReference(QStringView Text) {
  const qsizetype end = Text.left(12).indexOf(u';');
  if (end < 2)
    return {};
  const QStringView name = Text.sliced(1, end - 1);
  static const std::pair<QLatin1String, QChar> named[] = {
      {QLatin1String("amp"), u'&'},  {QLatin1String("lt"), u'<'},    {QLatin1String("gt"), u'>'},
      {QLatin1String("quot"), u'"'}, {QLatin1String("apos"), u'\''}, {QLatin1String("nbsp"), QChar(0xA0)}};
  for (const auto& [n, c] : named)
    if (name.compare(n, Qt::CaseInsensitive) == 0)
      return {QString(c), end + 1};
  if (name.startsWith(u'#')) {
    bool ok = false;
    const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
    const uint code = name.sliced(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
    if (ok && code > 0 && code <= 0x10FFFF && !QChar::isSurrogate(code)) {
      const char32_t character = code;
      return {QString::fromUcs4(&character, 1), end + 1};
    }
  }
  return {};
}

// The editor's time grows with the square of the runs of one Markdown paragraph: these start and end them.
bool IsMarkdownMark(QChar C) {
  return C == u'*' || C == u'_' || C == u'`' || C == u'~' || C == u'[' || C == u'<';
}

// The work of breaking paragraphs into lines (see MaxPastedParagraphWork): a paragraph's length times its longest run
// without a place to break, the places found by the text layout's own rules (QTextBoundaryFinder of type Line: none
// at a no-break space, none between CJK punctuation that closes, one between each two CJK ideographs). A paragraph's
// text is kept until it ends and measured each time it has doubled, so that a scan stops soon after a paragraph
// passes the bound.
class TLineBreakWork {
public:
  explicit TLineBreakWork(qint64 Most) : fMost(Most) {}
  // Adds text to the paragraph: false once the paragraph's work passes the bound.
  bool Add(QStringView Text) {
    fParagraph += Text;
    return fParagraph.size() < fMeasureAt || Measure();
  }
  // Ends the paragraph: false when its work passed the bound.
  bool EndParagraph() {
    const bool within = Measure();
    fParagraph.clear();
    fMeasureAt = 0;
    return within;
  }

private:
  bool Measure() {
    const qint64 length = fParagraph.size();
    fMeasureAt = 2 * length;
    // No run is longer than its paragraph.
    if (length * length <= fMost)
      return true;
    // A run ends before the white space that ends it, which the line leaves hanging past its end.
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, fParagraph);
    qsizetype longest = 0, last = 0;
    while (breaks.toNextBoundary() >= 0) {
      qsizetype end = breaks.position();
      while (end > last && fParagraph[end - 1].isSpace())
        --end;
      longest = std::max(longest, end - last);
      last = breaks.position();
    }
    return length * longest <= fMost;
  }

  qint64 fMost;
  QString fParagraph;
  qsizetype fMeasureAt = 0;  // the length at which the paragraph is measured next
};

// The steps of a CSS selector: its compound selectors, apart at white space and at the combinators > + ~.
int SelectorSteps(QStringView Selector) {
  int steps = 0;
  bool between = true;
  for (const QChar c : Selector) {
    const bool apart = c.isSpace() || c == u'>' || c == u'+' || c == u'~';
    if (!apart && between)
      ++steps;
    between = apart;
  }
  return steps;
}

// The work of matching a style sheet's rules with the elements (see MaxPastedStyleWork): Qt matches each rule with
// each element at a cost that grows with the element's depth, and a rule of several steps by walking up the
// element's ancestors. Measured an ancestor: about 0.3 microseconds for a rule of one step, 1 for one of two steps,
// 1.3 for one of 10 and 2.2 for one of 40; a rule of n steps weighs 3 + n / 10 rules of one step.
class TStyleWork {
public:
  // Adds the rules of a style sheet's text: a selector before each "{", selectors apart at ",".
  void AddRules(QStringView Css) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < Css.size(); ++i)
      if (Css[i] == u'}' || Css[i] == u';')
        start = i + 1;
      else if (Css[i] == u'{') {
        for (const QStringView selector : Css.sliced(start, i - start).split(u',')) {
          const int steps = SelectorSteps(selector);
          fRuleWeight += steps > 1 ? 3 + steps / 10 : 1;
        }
        start = i + 1;
      }
  }
  // Adds an element Depth elements deep (1 for one outside any other).
  void AddElement(qsizetype Depth) { fDepths += Depth; }
  qint64 Work() const { return fRuleWeight * fDepths; }

private:
  qint64 fRuleWeight = 0;
  qint64 fDepths = 0;
};

// Why a plain text does not go in; empty when it goes in.
QString PlainTextRefusal(QStringView Text, const TTextBounds& Bounds) {
  if (Text.size() > Bounds.TextLength)
    return QStringLiteral("The text is too long to go in here: at most %L1 characters go in at once.")
        .arg(Bounds.TextLength);
  TLineBreakWork lines(Bounds.ParagraphWork);
  qsizetype start = 0;
  for (qsizetype i = 0; i <= Text.size(); ++i)
    if (i == Text.size() || Text[i] == u'\n' || Text[i] == u'\r' || Text[i] == QChar::ParagraphSeparator) {
      if (!lines.Add(Text.sliced(start, i - start)) || !lines.EndParagraph())
        return QStringLiteral("A line of the text is too long to go in here. Paste less of it, or break the line.");
      start = i + 1;
    }
  return {};
}

}  // namespace

QVariant UnreadResource(int Type) {
  // Empty, not invalid: for an invalid answer the document would read a local file of that name itself.
  if (Type != QTextDocument::ImageResource)
    return QByteArray();
  QImage blank(1, 1, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::transparent);
  return blank;
}

QImage DataUrlImage(const QUrl& Name) {
  if (Name.scheme().compare(QLatin1String("data"), Qt::CaseInsensitive) != 0)
    return {};
  // data:[<media type>][;base64],<data>
  const QByteArray rest = Name.toEncoded(QUrl::RemoveScheme);
  const qsizetype comma = rest.indexOf(',');
  if (comma < 0)
    return {};
  QByteArray data = QByteArray::fromPercentEncoding(rest.mid(comma + 1));
  if (rest.left(comma).toLower().endsWith(";base64"))
    data = QByteArray::fromBase64(data);
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(MaxDataImageMegabytes);
  return reader.read();
}

bool HtmlWithinBounds(QStringView Html, const TTextBounds& Bounds) {
  if (Html.size() > Bounds.HtmlLength)
    return false;
  THtmlTokens tokens(Html);
  // The elements open that nest, innermost last; an element Qt's reader ends by itself is not among them.
  std::vector<QStringView> open;
  int tables = 0;
  int elements = 0;
  qint64 weight = 0;
  TStyleWork style;
  TLineBreakWork lines(Bounds.ParagraphWork);
  QStringView hidden;  // the element whose content is not laid out, while open
  while (!tokens.AtEnd()) {
    const THtmlToken token = tokens.Next();
    weight += qint64(token.Whole.size()) << tables;
    if (weight > Bounds.TableWeight)
      return false;
    if (token.Kind == THtmlToken::Text) {
      if (hidden.isEmpty()) {
        if (!lines.Add(token.Whole))
          return false;
      } else if (SameName(hidden, u"style"))
        style.AddRules(token.Whole);
    } else if (token.Kind == THtmlToken::StartTag) {
      style.AddElement(qsizetype(open.size()) + 1);
      if (++elements > Bounds.Elements || style.Work() > Bounds.StyleWork)
        return false;
      if (hidden.isEmpty() && !token.Closed && IsHiddenElement(token.Name))
        hidden = token.Name;
      if ((IsBlockElement(token.Name) ||
           IsOneOf(token.Name, {QLatin1String("br"), QLatin1String("td"), QLatin1String("th")})) &&
          !lines.EndParagraph())
        return false;
      if (token.Closed || IsVoidElement(token.Name) || IsSiblingElement(token.Name))
        continue;
      open.push_back(token.Name);
      if (qsizetype(open.size()) > Bounds.Nesting)
        return false;
      if (SameName(token.Name, u"table") && ++tables > Bounds.TableNesting)
        return false;
    } else if (token.Kind == THtmlToken::EndTag) {
      if (!hidden.isEmpty() && SameName(token.Name, hidden))
        hidden = {};
      if (IsBlockElement(token.Name) && !lines.EndParagraph())
        return false;
      // An end tag ends the innermost element of its name and those inside it; one without such an element is
      // left alone, as Qt's reader leaves it.
      const auto match =
          std::find_if(open.rbegin(), open.rend(), [&token](QStringView name) { return SameName(name, token.Name); });
      if (match == open.rend())
        continue;
      const auto from = match.base() - 1;
      tables -= int(std::count_if(from, open.end(), [](QStringView name) { return SameName(name, u"table"); }));
      open.erase(from, open.end());
    }
  }
  return lines.EndParagraph() && style.Work() <= Bounds.StyleWork;
}

bool MarkdownWithinBounds(QStringView Markdown) {
  if (Markdown.size() > MaxPastedMarkdownLength)
    return false;
  int marks = 0;
  int paragraphMarks = 0;
  TLineBreakWork lines(MaxPastedParagraphWork);
  // Line by line: a line break joins the lines of a paragraph; a blank line ends it.
  for (qsizetype start = 0; start < Markdown.size();) {
    const qsizetype end = Markdown.indexOf(u'\n', start);
    const QStringView line = Markdown.sliced(start, (end < 0 ? Markdown.size() : end + 1) - start);
    start += line.size();
    if (line.trimmed().isEmpty()) {
      paragraphMarks = 0;
      if (!lines.EndParagraph())
        return false;
      continue;
    }
    for (const QChar c : line)
      if (IsMarkdownMark(c) && (++paragraphMarks > MaxPastedMarkdownMarks || ++marks > MaxPastedElements))
        return false;
    if (!lines.Add(line))
      return false;
  }
  // The HTML in Markdown goes in as HTML.
  return lines.EndParagraph() && HtmlWithinBounds(Markdown);
}

QString PlainTextOfHtml(QStringView Html, qsizetype MaxLength) {
  QString text;
  text.reserve(MaxLength < 0 ? Html.size() : std::min(Html.size(), MaxLength + 1));
  bool space = false;       // white space waits to be written before the next character
  bool rowHasCell = false;  // a cell of the row has started
  int preformatted = 0;     // the <pre> elements open
  QStringView hidden;       // the element whose content shows nothing, while open
  const auto lineBreak = [&text, &space] {
    if (!text.isEmpty() && !text.endsWith(u'\n'))
      text += u'\n';
    space = false;
  };
  THtmlTokens tokens(Html);
  while (!tokens.AtEnd() && (MaxLength < 0 || text.size() <= MaxLength)) {
    const THtmlToken token = tokens.Next();
    if (!hidden.isEmpty()) {
      if (token.Kind == THtmlToken::EndTag && SameName(token.Name, hidden))
        hidden = {};
      continue;
    }
    switch (token.Kind) {
      case THtmlToken::Text:
        for (qsizetype i = 0; i < token.Whole.size() && (MaxLength < 0 || text.size() <= MaxLength); ++i) {
          const QChar c = token.Whole[i];
          // White space is taken together as Qt's HTML reader takes it: all but a no-break space.
          if (c.isSpace() && c != QChar::Nbsp && c != QChar::ParagraphSeparator && preformatted == 0) {
            space = true;
            continue;
          }
          if (space && !text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\t'))
            text += u' ';
          space = false;
          if (c == u'&')
            if (const auto [character, length] = CharacterReference(token.Whole.sliced(i)); length > 0) {
              text += character;
              i += length - 1;
              continue;
            }
          text += c;
        }
        break;
      case THtmlToken::StartTag:
        if (IsHiddenElement(token.Name)) {
          if (!token.Closed)
            hidden = token.Name;
        } else if (SameName(token.Name, u"br")) {
          text += u'\n';
          space = false;
        } else if (SameName(token.Name, u"td") || SameName(token.Name, u"th")) {
          if (rowHasCell)
            text += u'\t';
          rowHasCell = true;
          space = false;
        } else if (IsBlockElement(token.Name)) {
          lineBreak();
          rowHasCell = false;
          if (SameName(token.Name, u"pre") && !token.Closed)
            ++preformatted;
        }
        break;
      case THtmlToken::EndTag:
        if (IsBlockElement(token.Name)) {
          lineBreak();
          if (SameName(token.Name, u"pre"))
            preformatted = std::max(preformatted - 1, 0);
        }
        break;
      case THtmlToken::Declaration:
        break;
    }
  }
  while (!text.isEmpty() && text.back().isSpace())
    text.chop(1);
  return text;
}

TBoundedText BoundedHtml(QStringView Html, const TTextBounds& Bounds, QString OwnPlain) {
  if (HtmlWithinBounds(Html, Bounds))
    return {TBoundedText::Rich, {}, {}};
  return BoundedPlainText(OwnPlain.isEmpty() ? PlainTextOfHtml(Html, Bounds.TextLength) : std::move(OwnPlain), Bounds);
}

TBoundedText BoundedPlainText(QString Text, const TTextBounds& Bounds) {
  if (QString refusal = PlainTextRefusal(Text, Bounds); !refusal.isEmpty())
    return {TBoundedText::Refused, {}, std::move(refusal)};
  return {TBoundedText::Plain, std::move(Text), {}};
}

TRichTextEdit::TRichTextEdit(QWidget* Parent) : QTextEdit(Parent) {}

QVariant TRichTextEdit::loadResource(int Type, const QUrl& Name) {
  if (fKeepsImages && Type == QTextDocument::ImageResource)
    if (const QImage image = DataUrlImage(Name); !image.isNull())
      return image;
  return UnreadResource(Type);
}

bool TRichTextEdit::canInsertFromMimeData(const QMimeData* Source) const {
  if (!Source)
    return false;
  if (Source->hasText())
    return true;
  return acceptRichText() &&
         (Source->hasHtml() || Source->hasFormat(QtRichTextFormat) || Source->formats().value(0) == MarkdownFormat);
}

void TRichTextEdit::insertFromMimeData(const QMimeData* Source) {
  if (!Source || isReadOnly())
    return;
  // A paste or drop supersedes one still being built.
  fPending.reset();
  // The rich form QTextEdit takes: Markdown when the data gives it first, else Qt's own rich text, else HTML. Each
  // is read once; what goes in is built from what was read. Beyond the bounds, the data's own plain text or, without
  // one, that of its rich form.
  TOutsideText text;
  text.OwnPlain = Source->text();
  if (acceptRichText() && Source->formats().value(0) == MarkdownFormat)
    text = {TOutsideText::Markdown, QString::fromUtf8(Source->data(MarkdownFormat)), std::move(text.OwnPlain)};
  else if (acceptRichText() && Source->hasFormat(QtRichTextFormat))
    text = {TOutsideText::Html, QString::fromUtf8(Source->data(QtRichTextFormat)), std::move(text.OwnPlain)};
  else if (acceptRichText() && Source->hasHtml())
    text = {TOutsideText::Html, Source->html(), std::move(text.OwnPlain)};
  if (text.Form == TOutsideText::Plain) {
    // Within the bounds of plain text, a plain text goes in at once.
    TBuiltText plain;
    plain.Bounded = BoundedPlainText(std::move(text.OwnPlain));
    PutIn(std::move(plain), textCursor());
    ensureCursorVisible();
    return;
  }
  const quint64 serial = ++fPasteSerial;
  fPending = TPendingPaste{serial, textCursor(), document()->rootFrame()};
  const TOutsideLayout layout =
      OutsideLayoutOf(*this, document()->defaultFont(), fKeepsImages ? TOutsideImages::Carried : TOutsideImages::None);
  BuildOutsideText(std::move(text), {}, layout, this,
                   [this, serial](TBuiltText Built) { PasteBuilt(serial, std::move(Built)); });
}

void TRichTextEdit::PasteBuilt(quint64 Serial, TBuiltText Built) {
  if (!fPending || fPending->Serial != Serial)
    return;
  const TPendingPaste pending = std::move(*fPending);
  fPending.reset();
  // The whole text replaced meanwhile (its root frame goes with it), or another document shown: the paste is dropped.
  if (pending.At.document() != document() || !pending.Root || pending.Root != document()->rootFrame())
    return;
  PutIn(std::move(Built), pending.At);
}

void TRichTextEdit::PutIn(TBuiltText Built, QTextCursor At) {
  switch (Built.Bounded.Form) {
    case TBoundedText::Rich:
      InsertRich(*Built.Document, At);
      break;
    case TBoundedText::Plain:
      if (!Built.Bounded.Text.isEmpty())
        At.insertFragment(QTextDocumentFragment::fromPlainText(Built.Bounded.Text));
      break;
    case TBoundedText::Refused:
      emit PasteRefused(Built.Bounded.Refusal);
      break;
  }
}

void TRichTextEdit::InsertRich(const TOutsideDocument& Built, QTextCursor& At) {
  // The images it carries, as it loaded them: the editor reads none of them again.
  for (const QUrl& name : Built.CarriedImages())
    document()->addResource(QTextDocument::ImageResource, name, Built.resource(QTextDocument::ImageResource, name));
  // The inserted text and its kept form are one step to undo.
  At.beginEditBlock();
  const int from = At.selectionStart();
  const int kept = document()->characterCount() - (At.selectionEnd() - from);
  At.insertFragment(QTextDocumentFragment(&Built));
  if (fKeptForm) {
    QTextCursor inserted(document());
    inserted.setPosition(from);
    inserted.setPosition(from + document()->characterCount() - kept, QTextCursor::KeepAnchor);
    TRichTextEdit scratch;  // a document that reads no file either
    QTextCursor(scratch.document()).insertFragment(inserted.selection());
    fKeptForm(*scratch.document());
    inserted.insertFragment(QTextDocumentFragment(scratch.document()));
  }
  At.endEditBlock();
}
