// The bounds of outside text, and outside HTML read as a browser reads it and written out for Qt's rich text reader.

#include "TextBounds.h"

#include <QList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <gumbo.h>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace {

bool IsOneOf(QStringView Name, std::initializer_list<QLatin1String> Names) {
  return std::any_of(Names.begin(), Names.end(),
                     [Name](QLatin1String n) { return Name.compare(n, Qt::CaseInsensitive) == 0; });
}

// Elements that hold nothing, whether or not they are closed.
bool IsVoidElement(QStringView Name) {
  return IsOneOf(Name, {QLatin1String("br"), QLatin1String("img"), QLatin1String("hr"), QLatin1String("meta"),
                        QLatin1String("link"), QLatin1String("input"), QLatin1String("area"), QLatin1String("base"),
                        QLatin1String("col"), QLatin1String("embed"), QLatin1String("param"), QLatin1String("source"),
                        QLatin1String("track"), QLatin1String("wbr"), QLatin1String("keygen"),
                        QLatin1String("basefont"), QLatin1String("bgsound"), QLatin1String("frame")});
}

// Elements whose end may be left out: the parser ends one where the next of its kind starts, or where another cell,
// row or list entry starts, so that they follow one another without nesting.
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

// Elements whose content shows no text in a browser without scripts.
bool IsHiddenElement(QStringView Name) {
  return IsOneOf(Name, {QLatin1String("head"), QLatin1String("style"), QLatin1String("script"), QLatin1String("title"),
                        QLatin1String("template"), QLatin1String("iframe"), QLatin1String("noembed"),
                        QLatin1String("noframes"), QLatin1String("video"), QLatin1String("audio")});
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

// Elements whose content is text up to their end tag, whatever it holds.
bool IsRawTextElement(QStringView Name) {
  return IsOneOf(Name, {QLatin1String("script"), QLatin1String("style"), QLatin1String("title"),
                        QLatin1String("textarea"), QLatin1String("xmp"), QLatin1String("iframe"),
                        QLatin1String("noembed"), QLatin1String("noframes"), QLatin1String("plaintext")});
}

// HTML split into texts, tags and declarations as HTML's tokenizer splits it, in outline: a '<' followed by a letter,
// '/', '!' or '?' starts a tag or a declaration (any other '<' is text); a tag's name, attribute names and values are
// words, quoted or ended by white space, '<', '=', '>' or "/>"; attributes follow the name only after white space;
// the tag ends at the next '>' after them; a comment at "-->"; the content of a script, a style sheet, a title, a
// text box and the like is one text up to its end tag.
class THtmlTokens {
public:
  explicit THtmlTokens(QStringView Html) : fHtml(Html) {}
  bool AtEnd() const { return fPos >= fHtml.size(); }
  THtmlToken Next();

private:
  bool At(QChar C) const { return fPos < fHtml.size() && fHtml[fPos] == C; }
  bool AtTag() const;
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
  // Past the content of the raw text element fRawText, up to its end tag.
  void SkipRawText();

  QStringView fHtml;
  qsizetype fPos = 0;
  QStringView fRawText;  // the raw text element whose content comes next
};

void THtmlTokens::SkipRawText() {
  for (qsizetype at = fPos; (at = fHtml.indexOf(u"</", at)) >= 0; at += 2) {
    const qsizetype after = at + 2 + fRawText.size();
    if (fHtml.sliced(at + 2).startsWith(fRawText, Qt::CaseInsensitive) &&
        (after == fHtml.size() || fHtml[after].isSpace() || fHtml[after] == u'/' || fHtml[after] == u'>')) {
      fPos = at;
      return;
    }
  }
  fPos = fHtml.size();
}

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

bool THtmlTokens::AtTag() const {
  if (!At(u'<') || fPos + 1 >= fHtml.size())
    return false;
  const QChar next = fHtml[fPos + 1];
  return next.isLetter() || next == u'/' || next == u'!' || next == u'?';
}

THtmlToken THtmlTokens::Next() {
  const qsizetype start = fPos;
  THtmlToken token;
  if (!fRawText.isEmpty()) {
    SkipRawText();
    fRawText = {};
  } else if (!AtTag()) {
    do
      fPos = fHtml.indexOf(u'<', fPos + 1);
    while (fPos >= 0 && !AtTag());
    if (fPos < 0)
      fPos = fHtml.size();
  } else {
    ++fPos;
    if (At(u'!') || At(u'?')) {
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
      if (IsRawTextElement(token.Name))
        fRawText = token.Name;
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

// Whether Text[At] ends a line: a line feed, a carriage return without a line feed after it, a line or paragraph
// separator.
bool EndsLine(QStringView Text, qsizetype At) {
  const QChar c = Text[At];
  return c == u'\n' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator ||
         (c == u'\r' && (At + 1 == Text.size() || Text[At + 1] != u'\n'));
}

// The line ends of Text.
qsizetype LineEnds(QStringView Text) {
  qsizetype ends = 0;
  for (qsizetype i = 0; i < Text.size(); ++i)
    ends += EndsLine(Text, i) ? 1 : 0;
  return ends;
}

// The lines of Text as the user sees them: one for each line end, and the text after the last one where there is some.
qsizetype LinesOf(QStringView Text) {
  return LineEnds(Text) + (Text.isEmpty() || EndsLine(Text, Text.size() - 1) ? 0 : 1);
}

// Why a plain text does not go in; empty when it goes in.
QString PlainTextRefusal(QStringView Text, const TTextBounds& Bounds) {
  if (Text.size() > Bounds.TextLength)
    return QStringLiteral("The text is too long to go in here: at most %L1 characters go in at once.")
        .arg(Bounds.TextLength);
  if (LinesOf(Text) > Bounds.TextLines)
    return QStringLiteral("The text has too many lines to go in here: at most %L1 lines go in at once.")
        .arg(Bounds.TextLines);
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

// What an element counts as in the weight of tables (MaxPastedTableWeight): about the length of its start tag.
constexpr qint64 ElementWeight = 4;

// Frees the tree gumbo read.
struct TGumboOutput {
  void operator()(GumboOutput* Output) const { gumbo_destroy_output(&kGumboDefaultOptions, Output); }
};

// A name Qt's reader reads as the name it is: a letter, then letters, digits and "-_.:".
bool IsPlainName(QStringView Name) {
  if (Name.isEmpty() || !(Name[0].isLetter() || Name[0] == u'_' || Name[0] == u':') || Name[0].unicode() > 0x7F)
    return false;
  return std::all_of(Name.begin(), Name.end(), [](QChar c) {
    return c.unicode() <= 0x7F && (c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u'.' || c == u':');
  });
}

// The name Qt's reader gets for an element: its own, lower case; "pre" for the elements a browser shows as
// preformatted text; "div" for the blocks of a browser that Qt's reader does not know (it reads them as inline
// elements), "ul" for a menu; "span" for one whose name Qt's reader would read otherwise.
QString ElementName(const GumboElement& Element) {
  switch (Element.tag) {
    case GUMBO_TAG_XMP:
    case GUMBO_TAG_PLAINTEXT:
    case GUMBO_TAG_LISTING:
      return QStringLiteral("pre");
    case GUMBO_TAG_ARTICLE:
    case GUMBO_TAG_SECTION:
    case GUMBO_TAG_NAV:
    case GUMBO_TAG_ASIDE:
    case GUMBO_TAG_HGROUP:
    case GUMBO_TAG_HEADER:
    case GUMBO_TAG_FOOTER:
    case GUMBO_TAG_FIGURE:
    case GUMBO_TAG_FIGCAPTION:
    case GUMBO_TAG_MAIN:
    case GUMBO_TAG_FORM:
    case GUMBO_TAG_FIELDSET:
    case GUMBO_TAG_LEGEND:
    case GUMBO_TAG_DETAILS:
    case GUMBO_TAG_SUMMARY:
      return QStringLiteral("div");
    case GUMBO_TAG_MENU:
      return QStringLiteral("ul");
    case GUMBO_TAG_UNKNOWN: {
      GumboStringPiece original = Element.original_tag;
      gumbo_tag_from_original_text(&original);
      const QString name = QString::fromUtf8(original.data, qsizetype(original.length)).toLower();
      return IsPlainName(name) ? name : QStringLiteral("span");
    }
    default:
      return QString::fromLatin1(gumbo_normalized_tagname(Element.tag));
  }
}

// Nodes that Qt's reader does not get, with their content: comments, templates, scripts, and the fallbacks that a
// browser shows none of (of frames, embedded objects, videos and sounds).
bool LeftOut(const GumboNode& Node) {
  if (Node.type != GUMBO_NODE_ELEMENT)
    return Node.type == GUMBO_NODE_TEMPLATE || Node.type == GUMBO_NODE_COMMENT;
  switch (Node.v.element.tag) {
    case GUMBO_TAG_SCRIPT:
    case GUMBO_TAG_TEMPLATE:
    case GUMBO_TAG_IFRAME:
    case GUMBO_TAG_NOEMBED:
    case GUMBO_TAG_NOFRAMES:
    case GUMBO_TAG_VIDEO:
    case GUMBO_TAG_AUDIO:
      return true;
    default:
      return false;
  }
}

// The document's own elements, which Qt's reader takes for its root: they count in none of the bounds.
bool IsDocumentElement(GumboTag Tag) {
  return Tag == GUMBO_TAG_HTML || Tag == GUMBO_TAG_HEAD || Tag == GUMBO_TAG_BODY;
}

const GumboNode& Child(const GumboNode& Parent, unsigned Index) {
  return *static_cast<const GumboNode*>(Parent.v.element.children.data[Index]);
}

bool IsBlock(const GumboNode& Node) {
  return Node.type == GUMBO_NODE_ELEMENT && IsBlockElement(ElementName(Node.v.element));
}

// Whether a browser shows something of the node: a character other than white space, an image or a line break.
bool ShowsSomething(const GumboNode& Node) {
  switch (Node.type) {
    case GUMBO_NODE_TEXT:
    case GUMBO_NODE_CDATA:
      return true;
    case GUMBO_NODE_ELEMENT:
      break;
    default:
      return false;
  }
  const QString name = ElementName(Node.v.element);
  if (LeftOut(Node) || IsHiddenElement(name))
    return false;
  if (IsVoidElement(name))
    return name == QLatin1String("img") || name == QLatin1String("br") || name == QLatin1String("hr");
  for (unsigned i = 0; i < Node.v.element.children.length; ++i)
    if (ShowsSomething(Child(Node, i)))
      return true;
  return false;
}

// Whether the inline content of Parent from its child From up to its next block shows something.
bool InlineRunShowsSomething(const GumboNode& Parent, unsigned From) {
  for (unsigned i = From; i < Parent.v.element.children.length && !IsBlock(Child(Parent, i)); ++i)
    if (ShowsSomething(Child(Parent, i)))
      return true;
  return false;
}

// Writes the tree out for Qt's reader and measures it against the bounds as it goes, stopping at the first bound
// passed.
class THtmlWriter {
public:
  explicit THtmlWriter(const TTextBounds& Bounds) : fBounds(Bounds), fLines(Bounds.ParagraphWork) {}
  // Whether the tree of Root is within the bounds; TakeHtml gives what Qt's reader gets.
  bool Write(const GumboNode& Root);
  QString TakeHtml() { return std::move(fHtml); }

private:
  // An element written and not yet ended.
  struct TOpen {
    const GumboNode* Node = nullptr;
    QString Name;
    unsigned Next = 0;  // the child written next
    int Depth = 0;      // elements around it and itself, those of the document left out
    int Tables = 0;     // tables around its content
    bool Hidden = false;  // its text shows nowhere
    bool Style = false;   // a style sheet
    // Where its content is written: inline content after a block is written in a block of its own where it shows
    // something, its white space left out where it shows nothing.
    enum { BeforeBlocks, AfterBlock, InAnonymousBlock, InHiddenRun } Run = BeforeBlocks;
  };
  bool Start(const GumboNode& Node);
  bool Text(const GumboNode& Node, const TOpen& Parent);
  bool End(const TOpen& Element);
  bool EndAnonymousBlock();
  bool Weigh(qint64 Characters, int Tables);

  // Adds Count lines: false once the lines are past the bound.
  bool AddLines(qsizetype Count) {
    fTextLines += Count;
    return fTextLines <= fBounds.TextLines;
  }

  const TTextBounds& fBounds;
  std::vector<TOpen> fOpen;
  QString fHtml;
  int fElements = 0;
  qsizetype fTextLines = 0;
  qint64 fWeight = 0;
  TStyleWork fStyle;
  TLineBreakWork fLines;
};

bool THtmlWriter::Write(const GumboNode& Root) {
  if (!Start(Root))
    return false;
  while (!fOpen.empty()) {
    TOpen& top = fOpen.back();
    const GumboVector& children = top.Node->v.element.children;
    if (top.Next == children.length) {
      const TOpen ended = std::move(top);
      fOpen.pop_back();
      if ((ended.Run == TOpen::InAnonymousBlock && !EndAnonymousBlock()) || !End(ended))
        return false;
      continue;
    }
    const GumboNode& child = *static_cast<const GumboNode*>(children.data[top.Next++]);
    if (LeftOut(child))
      continue;
    // Qt's reader goes on with the block before inline content that follows it, where a browser starts a block of
    // its own (an anonymous block): the content from there up to the next block is written in a block.
    if (IsBlock(child)) {
      if (top.Run == TOpen::InAnonymousBlock && !EndAnonymousBlock())
        return false;
      top.Run = TOpen::AfterBlock;
    } else if (top.Run == TOpen::AfterBlock) {
      top.Run = InlineRunShowsSomething(*top.Node, top.Next - 1) ? TOpen::InAnonymousBlock : TOpen::InHiddenRun;
      if (top.Run == TOpen::InAnonymousBlock) {
        if (!fLines.EndParagraph())
          return false;
        fHtml += QLatin1String("<div>");
      }
    }
    if (top.Run == TOpen::InHiddenRun && child.type == GUMBO_NODE_WHITESPACE)
      continue;
    const bool within = child.type == GUMBO_NODE_ELEMENT ? Start(child) : Text(child, top);
    if (!within)
      return false;
  }
  return fLines.EndParagraph() && fStyle.Work() <= fBounds.StyleWork;
}

bool THtmlWriter::Weigh(qint64 Characters, int Tables) {
  fWeight += Characters << Tables;
  return fWeight <= fBounds.TableWeight;
}

bool THtmlWriter::Start(const GumboNode& Node) {
  const GumboElement& element = Node.v.element;
  TOpen open;
  open.Node = &Node;
  open.Name = ElementName(element);
  if (!fOpen.empty()) {
    const TOpen& parent = fOpen.back();
    open.Depth = parent.Depth;
    open.Tables = parent.Tables;
    open.Hidden = parent.Hidden;
  }
  if (!IsDocumentElement(element.tag)) {
    ++open.Depth;
    fStyle.AddElement(open.Depth);
    if (++fElements > fBounds.Elements || open.Depth > fBounds.Nesting || !Weigh(ElementWeight, open.Tables) ||
        fStyle.Work() > fBounds.StyleWork)
      return false;
    if (element.tag == GUMBO_TAG_TABLE && ++open.Tables > fBounds.TableNesting)
      return false;
  }
  open.Hidden = open.Hidden || IsHiddenElement(open.Name);
  open.Style = element.tag == GUMBO_TAG_STYLE;
  const bool paragraphEnds =
      IsBlockElement(open.Name) || IsOneOf(open.Name, {QLatin1String("br"), QLatin1String("td"), QLatin1String("th")});
  if (paragraphEnds && (!fLines.EndParagraph() || !AddLines(1)))
    return false;
  fHtml += u'<' + open.Name;
  for (unsigned i = 0; i < element.attributes.length; ++i) {
    const auto& attribute = *static_cast<const GumboAttribute*>(element.attributes.data[i]);
    const QString name = QString::fromUtf8(attribute.name);
    if (IsPlainName(name))
      fHtml += u' ' + name + QLatin1String("=\"") + QString::fromUtf8(attribute.value).toHtmlEscaped() + u'"';
  }
  if (IsVoidElement(open.Name)) {
    fHtml += QLatin1String(" />");
    return true;
  }
  fHtml += u'>';
  // Qt's reader leaves out a line break that starts preformatted text, as the parser did.
  if (open.Name == QLatin1String("pre") && element.children.length > 0) {
    const auto& first = *static_cast<const GumboNode*>(element.children.data[0]);
    if ((first.type == GUMBO_NODE_TEXT || first.type == GUMBO_NODE_WHITESPACE) && first.v.text.text[0] == '\n')
      fHtml += u'\n';
  }
  fOpen.push_back(std::move(open));
  return true;
}

bool THtmlWriter::Text(const GumboNode& Node, const TOpen& Parent) {
  if (Node.type != GUMBO_NODE_TEXT && Node.type != GUMBO_NODE_WHITESPACE && Node.type != GUMBO_NODE_CDATA)
    return true;
  const QString text = QString::fromUtf8(Node.v.text.text);
  if (Parent.Style) {
    fStyle.AddRules(text);
    if (fStyle.Work() > fBounds.StyleWork)
      return false;
  }
  if (!Parent.Hidden && (!fLines.Add(text) || !AddLines(LineEnds(text))))
    return false;
  if (!Weigh(text.size(), Parent.Tables))
    return false;
  fHtml += text.toHtmlEscaped();
  return true;
}

bool THtmlWriter::EndAnonymousBlock() {
  fHtml += QLatin1String("</div>");
  return fLines.EndParagraph();
}

bool THtmlWriter::End(const TOpen& Element) {
  fHtml += QLatin1String("</") + Element.Name + u'>';
  return !IsBlockElement(Element.Name) || fLines.EndParagraph();
}

}  // namespace

bool HtmlMayBeRead(QStringView Html, const TTextBounds& Bounds) {
  if (Html.size() > Bounds.HtmlLength)
    return false;
  THtmlTokens tokens(Html);
  // The elements open that nest, innermost last; an element whose end the next of its kind implies is not among them.
  std::vector<QStringView> open;
  int elements = 0;
  while (!tokens.AtEnd()) {
    const THtmlToken token = tokens.Next();
    if (token.Kind == THtmlToken::StartTag) {
      if (++elements > Bounds.Elements)
        return false;
      if (token.Closed || IsVoidElement(token.Name) || IsSiblingElement(token.Name))
        continue;
      open.push_back(token.Name);
      if (qsizetype(open.size()) > Bounds.Nesting)
        return false;
    } else if (token.Kind == THtmlToken::EndTag) {
      // An end tag ends the innermost element of its name and those inside it; one without such an element is
      // left alone.
      const auto match =
          std::find_if(open.rbegin(), open.rend(), [&token](QStringView name) { return SameName(name, token.Name); });
      if (match != open.rend())
        open.erase(match.base() - 1, open.end());
    }
  }
  return true;
}

THtmlForQt HtmlForQt(QStringView Html, const TTextBounds& Bounds) {
  if (!HtmlMayBeRead(Html, Bounds))
    return {};
  const QByteArray utf8 = Html.toUtf8();
  GumboOptions options = kGumboDefaultOptions;
  options.max_errors = 0;
  const std::unique_ptr<GumboOutput, TGumboOutput> tree(
      gumbo_parse_with_options(&options, utf8.constData(), size_t(utf8.size())));
  THtmlWriter writer(Bounds);
  if (!writer.Write(*tree->root))
    return {};
  return {true, writer.TakeHtml()};
}

bool HtmlWithinBounds(QStringView Html, const TTextBounds& Bounds) {
  return HtmlForQt(Html, Bounds).Within;
}

bool MarkdownWithinBounds(QStringView Markdown) {
  if (Markdown.size() > MaxPastedMarkdownLength || LinesOf(Markdown) > MaxPastedTextLines)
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
  // Past MaxLength the text takes nothing more: the reading goes on while only white space comes, which the end takes
  // off, and stops at anything else, the text then longer than MaxLength.
  bool more = false;        // something other than white space came past MaxLength
  bool space = false;       // white space waits to be written before the next character
  bool rowHasCell = false;  // a cell of the row has started
  int preformatted = 0;     // the <pre> elements open
  QStringView hidden;       // the element whose content shows nothing, while open
  const auto add = [&text, &more, MaxLength](QStringView Part) {
    if (MaxLength < 0 || text.size() <= MaxLength)
      text += Part;
    else if (std::any_of(Part.begin(), Part.end(), [](QChar c) { return !c.isSpace(); }))
      more = true;
  };
  const auto lineBreak = [&text, &space, &add] {
    if (!text.isEmpty() && !text.endsWith(u'\n'))
      add(u"\n");
    space = false;
  };
  THtmlTokens tokens(Html);
  while (!tokens.AtEnd() && !more) {
    const THtmlToken token = tokens.Next();
    if (!hidden.isEmpty()) {
      if (token.Kind == THtmlToken::EndTag && SameName(token.Name, hidden))
        hidden = {};
      continue;
    }
    switch (token.Kind) {
      case THtmlToken::Text:
        for (qsizetype i = 0; i < token.Whole.size() && !more; ++i) {
          const QChar c = token.Whole[i];
          // White space is taken together as Qt's HTML reader takes it: all but a no-break space.
          if (c.isSpace() && c != QChar::Nbsp && c != QChar::ParagraphSeparator && preformatted == 0) {
            space = true;
            continue;
          }
          if (space && !text.isEmpty() && !text.endsWith(u'\n') && !text.endsWith(u'\t'))
            add(u" ");
          space = false;
          if (c == u'&')
            if (const auto [character, length] = CharacterReference(token.Whole.sliced(i)); length > 0) {
              add(character);
              i += length - 1;
              continue;
            }
          add(QStringView(&c, 1));
        }
        break;
      case THtmlToken::StartTag:
        if (IsHiddenElement(token.Name)) {
          if (!token.Closed)
            hidden = token.Name;
        } else if (SameName(token.Name, u"br")) {
          add(u"\n");
          space = false;
        } else if (SameName(token.Name, u"td") || SameName(token.Name, u"th")) {
          if (rowHasCell)
            add(u"\t");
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
  while (!more && !text.isEmpty() && text.back().isSpace())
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
