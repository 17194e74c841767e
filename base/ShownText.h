#pragma once

// The part of a text that a place on the screen can show. A text may be as long as the user made it (a pasted log
// of millions of characters); laying it out or measuring it costs its length, while a cell, a hint or a label shows
// no more than its size allows. These cuts are for showing and measuring only: the text itself stays whole.

#include <QString>
#include <Qt>

// Every character of a text takes at least one pixel on a line, so a line of Width pixels shows at most Width
// characters. The characters a single line of MaxChars characters can show from Text: the text itself when it is
// not longer, else MaxChars + 1 characters from the side the elision keeps (the start for Qt::ElideRight and
// Qt::ElideNone, the end for Qt::ElideLeft, both ends for Qt::ElideMiddle), so that an elision of the part still
// marks the cut. A surrogate pair is never split.
QString ShownPart(const QString& Text, qsizetype MaxChars, Qt::TextElideMode Mode = Qt::ElideRight);

// The first MaxLines lines of Text (at CR LF, LF or CR), for a window of several lines (a hint): a line longer than
// MaxChars characters is cut there and ends the part with "…", as does a text with more lines.
QString ShownLines(const QString& Text, qsizetype MaxLines, qsizetype MaxChars);

// Text as it is when it has at most MaxChars characters; a longer text as its start and its end, MaxChars characters
// in all (one fewer where a surrogate pair would be split), with Marker between them.
QString CutInMiddle(const QString& Text, qsizetype MaxChars, const QString& Marker);

// The longest line a text box edits: a line edit's own limit. Laying out a longer line costs more than a box shows.
inline constexpr qsizetype LongestEditedLine = 32767;

// A line of Text (between CR, LF or the ends) is longer than MaxChars characters.
bool HasLineLongerThan(const QString& Text, qsizetype MaxChars);

// The most text a text box edits: MostEditedChars characters in MostEditedLines lines, no line longer than
// LongestEditedLine. A box keeps a block and a layout for each line it holds and the text's characters several times
// over: putting 32,768 lines into one takes about 0.07 s of a core, 100,000 lines 0.3 s and 1,000,000 lines 4 s, and
// each keystroke hands the whole text on. Four times what a paste may bring at once, so that pastes that pile up stay
// editable.
inline constexpr qsizetype MostEditedChars = 1024 * 1024;
inline constexpr qsizetype MostEditedLines = 32 * 1024;

// What a text box shows of a text it is given to edit (a field of the data file, which may hold a text of any length,
// written before these bounds or by another tool): Whole, the text itself, where it is within the most a box edits;
// else the box is read-only and shows on a line of its own that the text is too long to edit here and is kept whole,
// with what passes the bounds (its characters, its lines or a line's length), then an empty line and the text's
// beginning: its first lines, at most ShownPartLines of at most ShownPartChars characters in all, the first line
// longer than LongestEditedLine cut there, and a line "…". The text itself stays whole.
inline constexpr qsizetype ShownPartLines = 1000;
inline constexpr qsizetype ShownPartChars = 64 * 1024;
struct TEditedText {
  bool Whole = true;
  QString Shown;
};
TEditedText EditedText(const QString& Text);

// A line break (CR, LF, next line, line and paragraph separator) or another control character.
bool BreaksALine(QChar c);
// Text on one line: each character that BreaksALine shown as Shown.
QString OneLine(const QString& Text, QChar Shown);
// Text on one line, each character that BreaksALine as its XML character reference ("&#9;"): a name of a tree
// file's node as a message shows it.
QString OneLineReferences(const QString& Text);
// A path as a message shows it: on one line, each line break or other control character of it shown as U+FFFD.
QString ShownPath(const QString& Path);
// A name as a line of a hint shows it, as a line edit does: on one line, each line break a space.
QString ShownName(const QString& Name);
