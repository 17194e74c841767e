#include "PlainText.h"

#include "base/ApplicationEnd.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTextLayout>
#include <QToolTip>
#include <algorithm>

namespace {

const QString Cut = QStringLiteral("...");
// A hint of PlainHint: one paragraph that keeps the text's spaces and line breaks and wraps a line too long.
const QString HintStart = QStringLiteral("<p style=\"white-space:pre-wrap\">");
const QString HintEnd = QStringLiteral("</p>");

bool IsLineBreak(QChar c) {
  return c == u'\r' || c == u'\n';
}

// The rows Line takes at RowWidth pixels, wrapped at its word boundaries and anywhere in a word longer than a row.
int RowsOf(const QString& Line, const QFont& Font, int RowWidth) {
  QTextLayout layout(Line, Font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int rows = 0;
  for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
    row.setLineWidth(RowWidth);
    ++rows;
  }
  layout.endLayout();
  return std::max(rows, 1);
}

// Word (a run without white space) as it fits Width pixels: whole, or its start and its end with "..." between them.
QString FitWord(const QString& Word, const QFontMetrics& Metrics, int Width) {
  QString shown = Word;
  // Each try keeps fewer characters in the proportion of the width too much, a tenth less for their uneven widths.
  for (int advance = Metrics.horizontalAdvance(shown); advance > Width && shown.size() > Cut.size();
       advance = Metrics.horizontalAdvance(shown))
    shown = CutInMiddle(Word, std::min(shown.size(), Word.size()) * Width / advance * 9 / 10, Cut);
  return shown;
}

// Line with each word fitted to WordWidth pixels.
QString FitWords(const QString& Line, const QFontMetrics& Metrics, int WordWidth) {
  QString fitted;
  for (qsizetype from = 0, to = 0; from < Line.size(); from = to) {
    const bool space = Line[from].isSpace();
    while (to < Line.size() && Line[to].isSpace() == space)
      ++to;
    const QString part = Line.mid(from, to - from);
    fitted += space ? part : FitWord(part, Metrics, WordWidth);
  }
  return fitted;
}

struct TFittedLine {
  QString Text;
  int Rows = 0;
  bool Cut = false;  // cut to fit the rows
};

// Line as it fits MaxRows rows: whole, or its start and its end with "..." between them, each word no wider than
// the room's widest. A row shows hardly more characters than it has pixels, so what is laid out stays as small as
// the rows, whatever the line's length.
TFittedLine FitLine(const QString& Line, const TTextRoom& Room, int MaxRows) {
  const QFontMetrics metrics(Room.Font);
  const int wordWidth = Room.WordWidth > 0 ? Room.WordWidth : Room.RowWidth;
  qsizetype kept = std::min(Line.size(), qsizetype(Room.RowWidth) * MaxRows);
  QString shown = FitWords(CutInMiddle(Line, kept, Cut), metrics, wordWidth);
  int rows = RowsOf(shown, Room.Font, Room.RowWidth);
  // Each try keeps fewer characters in the proportion of the rows too many, a tenth less for the rows' ragged ends.
  for (int tries = 0; rows > MaxRows && tries < 8; ++tries) {
    kept = kept * MaxRows / rows * 9 / 10;
    shown = FitWords(CutInMiddle(Line, kept, Cut), metrics, wordWidth);
    rows = RowsOf(shown, Room.Font, Room.RowWidth);
  }
  return {shown, rows, kept < Line.size()};
}

}  // namespace

QString FittedText(const QString& Text, TTextRoom Room) {
  Room.RowWidth = std::max(Room.RowWidth, 1);
  const int rows = std::max(Room.Rows, 3);
  // The last line, and the lines before it that fit whole into half the rows (all the rows for a text of one line).
  QStringList tail;
  int used = 0;
  qsizetype tailFrom = Text.size();  // where the first of them starts
  for (qsizetype end = Text.size();;) {
    qsizetype from = end;
    while (from > 0 && !IsLineBreak(Text[from - 1]))
      --from;
    const bool last = tail.isEmpty();
    const int most = (last && from == 0 ? rows : rows / 2) - used;
    if (most <= 0)
      break;
    const TFittedLine line = FitLine(Text.mid(from, end - from), Room, most);
    if (line.Cut && !last)
      break;
    tail.prepend(line.Text);
    used += line.Rows;
    tailFrom = from;
    if (from == 0 || line.Cut)
      break;
    end = from - 1;
    if (end > 0 && Text[end] == u'\n' && Text[end - 1] == u'\r')
      --end;
  }
  // The first lines in the rows left, one of them kept for the line that marks those left out.
  QStringList head;
  int left = rows - used;
  qsizetype pos = 0;
  while (pos < tailFrom) {
    qsizetype end = pos;
    while (end < tailFrom && !IsLineBreak(Text[end]))
      ++end;
    qsizetype next = end + 1;
    if (next < Text.size() && Text[end] == u'\r' && Text[next] == u'\n')
      ++next;
    const bool last = next >= tailFrom;
    const int most = last ? left : left - 1;
    if (most <= 0)
      break;
    const TFittedLine line = FitLine(Text.mid(pos, end - pos), Room, most);
    head << line.Text;
    left -= line.Rows;
    pos = next;
    if (line.Cut)
      break;
  }
  if (pos < tailFrom)
    head << Cut;
  return (head + tail).join(u'\n');
}

void SetFittedText(QLabel& Label, const QString& Text, int Width, int Rows) {
  Label.setTextFormat(Qt::PlainText);
  Label.setText(FittedText(Text, {Label.font(), Width, Rows}));
}

TMessageBox::TMessageBox(Icon BoxIcon, const QString& Title, const QString& Text, StandardButtons Buttons,
                         QWidget* Parent)
    : QMessageBox(BoxIcon, Title, QString(), Buttons, Parent), fText(Text) {
  setTextFormat(Qt::PlainText);
  const QScreen* screen = Parent ? Parent->screen() : QGuiApplication::primaryScreen();
  const QRect area = screen->availableGeometry();
  // A long text wraps at half the screen's width (500 pixels at most) beside the icon, a word too long for that at
  // the screen's width (1000 pixels at most); its rows take two thirds of the screen's height at most, which leaves
  // the title, the margins and the buttons their room.
  const TTextRoom room{font(), std::min(area.width() / 2, 500) - 100,
                       area.height() * 2 / 3 / QFontMetrics(font()).lineSpacing(), std::min(area.width(), 1000) - 100};
  setText(FittedText(Text, room));
}

int TMessageBox::exec() {
  if (!EndAsked())
    return QMessageBox::exec();
  PrintToJournal(fText);
  CloseUnanswered(*this);
  return result();
}

void TMessageBox::CloseUnanswered(QMessageBox& Box) {
  QAbstractButton* escape = Box.escapeButton();
  const QList<QAbstractButton*> buttons = Box.buttons();
  if (!escape)
    escape = Box.button(QMessageBox::Cancel);
  if (!escape && buttons.size() == 1)
    escape = buttons.first();
  for (const QMessageBox::ButtonRole role : {QMessageBox::RejectRole, QMessageBox::NoRole}) {
    if (escape)
      break;
    const auto inRole = [&Box, role](QAbstractButton* Button) { return Box.buttonRole(Button) == role; };
    if (std::count_if(buttons.begin(), buttons.end(), inRole) == 1)
      escape = *std::find_if(buttons.begin(), buttons.end(), inRole);
  }
  if (escape)
    escape->click();
  else
    Box.done(QDialog::Rejected);
}

void ShowMessageBox(QMessageBox::Icon BoxIcon, const QString& Title, const QString& Text, QWidget* Parent) {
  TMessageBox box(BoxIcon, Title, Text, QMessageBox::Ok, Parent);
  box.exec();
}

QString PlainHint(const QString& Text) {
  if (Text.isEmpty())
    return {};
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  const QFont font = QToolTip::font();
  const QFontMetrics metrics(font);
  // A hint wraps a long text within 80 characters' widths, counted here as 60 (narrower rows, more of them), and
  // widens for a longer word; its rows take two thirds of the screen's height at most.
  const TTextRoom room{font, std::min(area.width() - 40, metrics.averageCharWidth() * 60),
                       area.height() * 2 / 3 / metrics.lineSpacing(), area.width() - 40};
  return HintStart + FittedText(Text, room).toHtmlEscaped() + HintEnd;
}

QString HintText(const QString& Hint) {
  if (!Hint.startsWith(HintStart) || !Hint.endsWith(HintEnd))
    return Hint;
  QString text = Hint.mid(HintStart.size(), Hint.size() - HintStart.size() - HintEnd.size());
  text.replace(QLatin1String("&lt;"), QLatin1String("<"));
  text.replace(QLatin1String("&gt;"), QLatin1String(">"));
  text.replace(QLatin1String("&quot;"), QLatin1String("\""));
  return text.replace(QLatin1String("&amp;"), QLatin1String("&"));
}
