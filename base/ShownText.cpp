/*
 * Cuts texts down to what a place on the screen can show, while the text itself stays whole. Head
 * and Tail take a count of UTF-16 units from one end, stepping back one unit rather than splitting
 * a surrogate pair, and ShownPart, CutInMiddle and ShownLines build on them. EditedText tests a
 * text against the bounds a text box edits, counting lines only when the character count already
 * fits. A text past those bounds gets a read-only notice followed by ShownLines of its start. The
 * one-line helpers replace each character BreaksALine reports, either with a fixed character or
 * with an XML character reference.
 */
#include "ShownText.h"

#include <algorithm>

namespace {

const QChar Ellipsis(0x2026);

// The first Count characters of Text, one fewer when the last would be the first half of a surrogate pair.
QString Head(const QString& Text, qsizetype Count) {
  // Text[Count - 1] is the last unit kept; when it is a high surrogate its low half would fall
  // past the cut, so it is dropped too.
  if (Count > 0 && Count < Text.size() && Text[Count - 1].isHighSurrogate())
    --Count;
  return Text.left(Count);
}

// The last Count characters of Text, one fewer when the first would be the second half of a surrogate pair.
QString Tail(const QString& Text, qsizetype Count) {
  // from is the first unit kept, and a low surrogate there would lose its high half at from - 1:
  // for 'a' and a pair (3 units) with Count 1, Count becomes 0 and nothing is kept.
  const qsizetype from = Text.size() - Count;
  if (from > 0 && from < Text.size() && Text[from].isLowSurrogate())
    --Count;
  return Text.right(Count);
}

}  // namespace

QString ShownPart(const QString& Text, qsizetype MaxChars, Qt::TextElideMode Mode) {
  MaxChars = std::max<qsizetype>(MaxChars, 0);
  if (Text.size() <= MaxChars)
    return Text;
  // One character more than fits, so an elider given the part still finds it too long and draws
  // its mark.
  const qsizetype count = MaxChars + 1;
  switch (Mode) {
  case Qt::ElideLeft: return Tail(Text, count);
  // Each end gets half of count, rounded up: MaxChars 4 gives count 5 and 3 units from each end.
  case Qt::ElideMiddle: return Head(Text, (count + 1) / 2) + Tail(Text, (count + 1) / 2);
  case Qt::ElideRight:
  case Qt::ElideNone: break;
  }
  return Head(Text, count);
}

QString CutInMiddle(const QString& Text, qsizetype MaxChars, const QString& Marker) {
  MaxChars = std::max<qsizetype>(MaxChars, 0);
  if (Text.size() <= MaxChars)
    return Text;
  // The head takes the larger half: MaxChars 5 gives 3 units, Marker, then 2.
  return Head(Text, (MaxChars + 1) / 2) + Marker + Tail(Text, MaxChars / 2);
}

QString ShownLines(const QString& Text, qsizetype MaxLines, qsizetype MaxChars) {
  QString shown;
  qsizetype pos = 0;
  // At least one line is taken even when MaxLines is zero or less; pos is where the current line
  // starts.
  for (qsizetype lines = 0; pos < Text.size() && lines < std::max<qsizetype>(MaxLines, 1); ++lines) {
    qsizetype end = pos;
    // The scan stops at a break or one unit past MaxChars, so even a huge line costs at most
    // MaxChars + 1 steps.
    while (end < Text.size() && end - pos <= MaxChars && Text[end] != u'\r' && Text[end] != u'\n')
      ++end;
    if (lines > 0)
      shown += u'\n';
    // The line outgrew MaxChars: it keeps MaxChars units (one fewer before a split pair) and the
    // result ends there with the ellipsis.
    if (end - pos > MaxChars)
      return shown + Head(Text.mid(pos, MaxChars + 1), MaxChars) + Ellipsis;
    shown += QStringView(Text).mid(pos, end - pos);
    // A CR directly followed by LF is one break; skipping the LF keeps it from opening an empty
    // line.
    if (end + 1 < Text.size() && Text[end] == u'\r' && Text[end + 1] == u'\n')
      ++end;
    pos = end + 1;
  }
  // Lines remain after MaxLines, so the ellipsis goes on a line of its own.
  if (pos < Text.size())
    shown += u'\n' + QString(Ellipsis);
  return shown;
}

bool HasLineLongerThan(const QString& Text, qsizetype MaxChars) {
  qsizetype length = 0;
  for (const QChar c : Text) {
    // Each CR or LF resets the run, so a CR LF counts as one break.
    length = c == u'\r' || c == u'\n' ? 0 : length + 1;
    if (length > MaxChars)
      return true;
  }
  return false;
}

TEditedText EditedText(const QString& Text) {
  // The lines, as the user sees them (a line break at the end opens none), are counted in a text that may be edited
  // whole alone: a longer one is told by its characters.
  qsizetype lines = 0;
  // A text over MostEditedChars skips the count, since its characters alone decide; lines then
  // stays 0.
  if (Text.size() <= MostEditedChars) {
    for (qsizetype i = 0; i < Text.size(); ++i)
      if (Text[i] == u'\n' || (Text[i] == u'\r' && (i + 1 == Text.size() || Text[i + 1] != u'\n')))
        ++lines;
    // A last line without a break counts too: 'a\nb' has two lines, 'a\n' one.
    if (!Text.isEmpty() && !Text.endsWith(u'\n') && !Text.endsWith(u'\r'))
      ++lines;
  }
  if (Text.size() <= MostEditedChars && lines <= MostEditedLines && !HasLineLongerThan(Text, LongestEditedLine))
    return {true, Text};
  // Only the first ShownPartChars characters are scanned, so a text of any length costs at most
  // that here.
  QString shown = ShownLines(Text.left(ShownPartChars), ShownPartLines, LongestEditedLine);
  // ShownLines ends with the ellipsis only where it cut; otherwise the mark is added on its own
  // line, since the text still goes on past what is shown.
  if (!shown.endsWith(Ellipsis))
    shown += u'\n' + QString(Ellipsis);
  // The reason names the first bound passed, in the same order as the test above: characters, then
  // lines, then a line's length.
  const QString size = Text.size() > MostEditedChars ? QStringLiteral("%L1 characters").arg(Text.size())
                       : lines > MostEditedLines     ? QStringLiteral("%L1 lines").arg(lines)
                                                     : QStringLiteral("a line of more than %L1 characters")
                                                           .arg(LongestEditedLine);
  return {false,
          QStringLiteral("Too long to edit here (%1): Quillon keeps the whole text, and shows its beginning.\n\n")
                  .arg(size) +
              shown};
}

bool BreaksALine(QChar c) {
  // Below 0x20 are the C0 controls, tab, LF and CR among them; 0x7F is DEL, 0x85 next line, 0x2028
  // and 0x2029 the line and paragraph separators.
  return c.unicode() < 0x20 || c.unicode() == 0x7F || c.unicode() == 0x85 || c.unicode() == 0x2028 ||
         c.unicode() == 0x2029;
}

QString OneLineReferences(const QString& Text) {
  QString shown;
  for (const QChar c : Text)
    shown += BreaksALine(c) ? QStringLiteral("&#%1;").arg(c.unicode()) : QString(c);
  return shown;
}

QString OneLine(const QString& Text, QChar Shown) {
  QString shown = Text;
  for (QChar& c : shown)
    if (BreaksALine(c))
      c = Shown;
  return shown;
}

QString ShownPath(const QString& Path) {
  return OneLine(Path, QChar(0xFFFD));
}

QString ShownName(const QString& Name) {
  return OneLine(Name, u' ');
}
