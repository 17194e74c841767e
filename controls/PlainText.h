#pragma once

// Texts from files and other users (a project's or a client's name, a path, a reason) in the program's windows. Qt
// guesses from a text's first line whether it is rich text in a message box, in a label of Qt::AutoText and in a
// hint; taken as rich text, such a text loses its line breaks, shows its tags as formatting and makes Qt read every
// file an image of it names before the window is drawn. What is here shows such a text as the characters it holds,
// its line breaks kept, and no more of it than the screen holds.

#include <QFont>
#include <QMessageBox>
#include <QString>

class QLabel;

// The room a text has in a window: Rows rows of RowWidth pixels in Font, where no word (a run without white space)
// is wider than WordWidth pixels (RowWidth for 0): a label wraps between words only.
struct TTextRoom {
  QFont Font;
  int RowWidth = 0;
  int Rows = 0;
  int WordWidth = 0;
};

// What Room shows of Text, its lines (at CR LF, LF or CR) laid out as a label wraps them and given back with LF
// between them. A text that needs more rows keeps its first lines and as many of its last ones as half the rows
// hold, with a line "..." in place of those between; a line or a word that does not fit keeps its start and its
// end with "..." between them.
QString FittedText(const QString& Text, TTextRoom Room);

// Label shows Text as plain text, fitted to Rows rows of Width pixels in the label's font.
void SetFittedText(QLabel& Label, const QString& Text, int Width, int Rows);

// The program's message box: its text shown as plain text with its line breaks, fitted so that the box and its
// buttons lie on the screen of Parent (the primary screen without one). From the moment the program's end is asked
// (EndAsked, base/ApplicationEnd.h) it waits for nobody: exec then shows nothing, writes the box's text to the journal
// and ends the box as its cancel would (CloseUnanswered).
class TMessageBox : public QMessageBox {
public:
  TMessageBox(Icon BoxIcon, const QString& Title, const QString& Text, StandardButtons Buttons = NoButton,
              QWidget* Parent = nullptr);
  int exec() override;
  // Ends Box, shown or not, as Escape would: with its escape button as Qt finds it (the one set, else Cancel, else its
  // only button, else its one button that rejects, else its one button without a role, as "No" of Yes and No), else
  // rejected without a button.
  static void CloseUnanswered(QMessageBox& Box);

private:
  QString fText;  // as given, before it was fitted
};

// A message box with an OK button, shown until it is answered.
void ShowMessageBox(QMessageBox::Icon BoxIcon, const QString& Title, const QString& Text, QWidget* Parent = nullptr);

// The hint (tool tip) that shows Text as plain text with its line breaks: escaped and wrapped so that Qt takes it as
// rich text of these characters only, fitted to the screen. An empty text gives no hint.
QString PlainHint(const QString& Text);
// The text a hint shows: the text a hint of PlainHint was made of; any other hint as it is.
QString HintText(const QString& Hint);
