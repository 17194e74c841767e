#pragma once

// Rich text from outside (pasted, dropped, a fetched page) names images, style sheets and backgrounds by a file or an
// address. Qt reads a local file of that name while it reads the text or lays it out: a document reads any local
// file its resources name, and the image handler reads an image's file itself when the document gives it no image.
// A FIFO or a device there keeps the window waiting for good. What is here reads none of them.
//
// Qt also takes rich text of any depth and size, and the time it takes grows faster than the text: it lays out a
// table's cells again for every table around them, so that the time doubles with each level of nesting and a few
// thousand levels overflow the stack; deep lists and inline elements cost the square of their depth; every element
// and Markdown run costs more than its characters; and a long run of characters without a place to break costs the
// square of its length. What is pasted here is measured first (HTML in the tree a browser reads of it, OutsideHtml.h),
// and goes in only within the bounds below. As no count prices every shape exactly, it is then built and laid out on
// a worker thread within a time budget (OutsideText.h): rich text goes in as its plain text past it, and a plain text
// is refused.

#include "controls/OutsidePaste.h"

#include <QImage>
#include <QString>
#include <QStringView>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVariant>
#include <functional>

class QMimeData;
class TOutsideDocument;
struct TBuiltText;

// What a document gets for a resource, read from nothing: a blank image of one pixel for an image (given no image,
// Qt's image handler would read the file itself), an empty text for anything else.
QVariant UnreadResource(int Type);

// The image a data: URL carries; a null image for another URL, for data that is no image, or for an image that
// needs more than MaxDataImageMegabytes to hold (a screen of 3840 x 2160 pixels needs 32).
QImage DataUrlImage(const QUrl& Name);
inline constexpr int MaxDataImageMegabytes = 32;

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
// feed after it, the two end one line), a line or a paragraph separator.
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

// Whether the HTML is within the bounds, read as a browser reads it (OutsideHtml.h); the reading stops at the first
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

// What text from outside (a paste, a fetched page) becomes within its bounds.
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

// A rich text editor that reads no file its text names. Pasted or dropped text keeps its text and formatting when it
// is within the bounds above and its document is built within its budget (OutsideText.h), else its plain text goes
// in; a plain text beyond them, or laid out past its budget, is refused, and PasteRefused tells why. Of the images the
// text brings only those it carries itself (as data: URLs) stay, and those only while KeepsImages.
//
// Pasted or dropped text is decided and built on a worker thread while the user goes on working (OutsidePaste.h).
class TRichTextEdit : public QTextEdit {
  Q_OBJECT
public:
  explicit TRichTextEdit(QWidget* Parent = nullptr);

  QVariant loadResource(int Type, const QUrl& Name) override;

  // Whether the images pasted text carries stay (the default); else pasted text brings no image.
  bool KeepsImages() const { return fKeepsImages; }
  void SetKeepsImages(bool Value) { fKeepsImages = Value; }
  // The form the text is kept in, where it keeps less than the editor shows (tables, levels of lists): pasted or
  // dropped rich text goes in as that form gives it back, so that what shows is what is kept.
  void SetKeptForm(std::function<void(QTextDocument&)> Form) { fKeptForm = std::move(Form); }
  // Whether pasted or dropped text is being built.
  bool PastePending() const { return fPaste.Pending(); }
  // The thread that decided and built the last paste or drop that came.
  QThread* PasteDecidedOn() const { return fPaste.DecidedOn(); }

signals:
  // A paste or drop was refused and left the text as it was; Message tells the user why.
  void PasteRefused(const QString& Message);

protected:
  // Decided on the formats alone: the data of a drag from another program is read anew each time it is asked for,
  // and a drag asks at every move.
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;

private:
  // Inserts a built document at At and brings its carried images along.
  void InsertRich(const TOutsideDocument& Built, QTextCursor& At);

  bool fKeepsImages = true;
  std::function<void(QTextDocument&)> fKeptForm;
  TOutsidePaste fPaste;
};
