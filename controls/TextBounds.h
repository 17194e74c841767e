#pragma once

// What text from outside (a paste, a drop, a fetched page) becomes: the one rule that every place taking outside text
// decides by (the text boxes, the grid and its import box, the line edits, the web pane).
//
// Qt takes rich text of any depth and size, and the time it takes grows faster than the text: it lays out a table's
// cells again for every table around them, so that the time doubles with each level of nesting and a few thousand
// levels overflow the stack; deep lists and inline elements cost the square of their depth; every element and
// Markdown run costs more than its characters; and a long run of characters without a place to break costs the square
// of its length. Outside text is measured first (HTML in the tree a browser reads of it, below), and goes in only
// within the bounds below; what is built of it is then built and laid out on a worker thread within a time budget
// (OutsideText.h).
//
// Outside HTML is read as a browser reads it, by an HTML5 parser (gumbo): void elements hold nothing, the ends a
// browser implies are there, misnested elements are mended, tables have their bodies, a <template>'s content is left
// out and a <noscript>'s shown as by a browser without scripts. Qt's rich text reader then gets that tree written out
// in the part of HTML it reads: every element ended, void ones closed in themselves ("<link ... />"), texts and
// attribute values escaped, scripts, templates, frames and comments left out, style sheets kept; the blocks of HTML5
// that Qt's reader does not know written as blocks, and inline content after a block in a block of its own, as a
// browser shows it. The bounds count that tree.
//
// The parser takes 10 to 20 microseconds an element and time that grows with the square of the elements open inside
// one another, so it reads only HTML that a scan of its tags finds within the bounds that the tree will have to meet
// (HtmlMayBeRead); any other HTML is past the bounds as it is, and only its plain text (PlainTextOfHtml) is read.

#include <QString>
#include <QStringView>
#include <QtGlobal>

// The bounds of what goes in, each well under a second of the editor's time.
// HTML goes in with its formatting with at most MaxPastedHtmlLength characters and MaxPastedElements start tags; in
// the tree a browser reads of it (the document's html, head and body left out), at most MaxPastedElements elements,
// open inside one another at most MaxPastedNesting deep, tables at most MaxPastedTableNesting deep, at most
// MaxPastedTableWeight characters of text and elements (4 each) where one inside n tables counts 2^n times, and the
// work of matching the rules of its style sheets with its elements at most MaxPastedStyleWork: Qt matches every rule
// with every element, at a cost that grows with the element's depth, and a rule of several steps ("div.z span") by
// walking up the element's ancestors; each rule counts the depth of each element (1 outside any other), a rule of n
// steps (n > 1) 3 + n / 10 times; and at most MaxPastedTextLines lines, a line for each block, cell and <br> and for
// each line break in its texts (a line in preformatted text).
inline constexpr qsizetype MaxPastedHtmlLength = 256 * 1024;
inline constexpr int MaxPastedElements = 5000;
inline constexpr int MaxPastedNesting = 64;
inline constexpr int MaxPastedTableNesting = 12;
inline constexpr qint64 MaxPastedTableWeight = 512 * 1024;
inline constexpr qint64 MaxPastedStyleWork = 1000 * 1000;
// Markdown goes in with its formatting with at most MaxPastedMarkdownLength characters in at most MaxPastedTextLines
// lines; of the characters that start or end a run (* _ ` ~ [ <), at most MaxPastedMarkdownMarks in one paragraph and
// MaxPastedElements in all; and its HTML within the bounds of HTML.
inline constexpr qsizetype MaxPastedMarkdownLength = 64 * 1024;
inline constexpr int MaxPastedMarkdownMarks = 1000;
// Plain text goes in with at most MaxPastedTextLength characters in at most MaxPastedTextLines lines (laid out, which
// the GUI thread does again, in about 0.1 s of a core in lines of 50 characters, in one paragraph, or in as many lines
// as it may have: each line costs an editor a block or a line of its layout, beside its characters; 16,384 lines of 15
// characters took the rich text box and the pane 0.2 s). A line ends at a line feed, a carriage return (with a line
// feed after it, the two end one line), a line or a paragraph separator; the lines are counted as the user sees them:
// a line end at the end of the text opens no line that holds text (a text of n lines that each end with a line feed
// has n lines, as wc -l counts them).
inline constexpr qsizetype MaxPastedTextLength = 256 * 1024;
inline constexpr qsizetype MaxPastedTextLines = 8 * 1024;
// In all three, a paragraph's length times the length of its longest run of characters without a place to break is
// at most MaxPastedParagraphWork: a paragraph of the longest plain text with runs of 500 characters. The places to
// break are those the text layout breaks lines at (white space, between CJK ideographs; not at a no-break space, nor
// between CJK punctuation).
inline constexpr qint64 MaxPastedParagraphWork = qint64(MaxPastedTextLength) * 500;

// Bounds of HTML and plain text, each measured as its constant above; the editor's unless others are given.
struct TTextBounds {
  qsizetype HtmlLength = MaxPastedHtmlLength;
  int Elements = MaxPastedElements;
  int Nesting = MaxPastedNesting;
  int TableNesting = MaxPastedTableNesting;
  qint64 TableWeight = MaxPastedTableWeight;
  qint64 StyleWork = MaxPastedStyleWork;
  qsizetype TextLength = MaxPastedTextLength;
  qsizetype TextLines = MaxPastedTextLines;
  qint64 ParagraphWork = MaxPastedParagraphWork;
};

// Whether the HTML is within the bounds, read as a browser reads it (below); the reading stops at the first
// bound passed.
bool HtmlWithinBounds(QStringView Html, const TTextBounds& Bounds = {});
// Whether the Markdown is within the editor's bounds of Markdown.
bool MarkdownWithinBounds(QStringView Markdown);
// The text of HTML without its markup, read by a scan of its tags that builds nothing (which any HTML may take): what
// is between its tags, outside comments, style sheets, scripts, templates, the fallbacks of frames, videos and sounds,
// and the head; block elements start a line, a cell after another in its row a tab; white space taken together as
// one space; character references decoded; the white space at its end taken off. Past MaxLength characters (for a
// negative MaxLength, never) the text takes nothing more: a text longer than MaxLength, the white space at its end
// left out, is given as its first MaxLength + 1 characters at least, and the reading stops there.
QString PlainTextOfHtml(QStringView Html, qsizetype MaxLength = -1);

// What text from outside (a paste, a drop, a fetched page) becomes within its bounds.
struct TBoundedText {
  enum TForm {
    Rich,    // goes in as it is, with its formatting
    Plain,   // Text goes in, its plain text
    Refused  // nothing goes in; Refusal says why
  };
  TForm Form = Refused;
  QString Text;
  QString Refusal;
};
// Rich text read as HTML: Rich within the bounds of HTML; else Plain with its plain text (OwnPlain where that is not
// empty, else the text of Html) where that is within the bounds of plain text; else Refused.
TBoundedText BoundedHtml(QStringView Html, const TTextBounds& Bounds = {}, QString OwnPlain = QString());
// Plain text: Plain within the bounds of plain text, else Refused.
TBoundedText BoundedPlainText(QString Text, const TTextBounds& Bounds = {});

// Whether the HTML is within the bounds of its reading: at most Bounds.HtmlLength characters and Bounds.Elements
// start tags, elements open inside one another at most Bounds.Nesting deep as its tags say.
bool HtmlMayBeRead(QStringView Html, const TTextBounds& Bounds = {});

// HTML read as a browser reads it and written out for Qt's rich text reader: Html, what Qt's reader gets, where the
// tree read is within the bounds (Within); nothing else.
struct THtmlForQt {
  bool Within = false;
  QString Html;
};
THtmlForQt HtmlForQt(QStringView Html, const TTextBounds& Bounds = {});
