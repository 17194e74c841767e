#pragma once

// Pastes and drops into line edits (a QLineEdit, and the edit of a spin box or of an editable combo box). Qt reads the
// clipboard for them on the GUI thread and cuts the text at the edit's length without a word. Here the text is read
// and decided off the GUI thread as a text box's is (OutsideText.h), within the bounds of plain text and of the
// edit's length: it goes in where the caret is once it is decided (a later paste into the same edit goes in instead);
// past the bounds it is refused with the text boxes' words, told over the edit's window. GUI thread only.

#include <QClipboard>
#include <QObject>

class QKeyEvent;
class QLineEdit;

// Starts a paste of the clipboard Mode into Edit, unless Edit is read-only.
void PasteIntoLine(QLineEdit& Edit, QClipboard::Mode Mode = QClipboard::Clipboard);
// Whether Event is a key that pastes (Ctrl+V, Shift+Insert); if so, a paste into Edit was started. For an edit whose
// own key handling decides which keys the line edit gets (HandlesItsPasteKeys): it asks this where it would hand the
// key to QLineEdit.
bool PasteKeyIntoLine(QLineEdit& Edit, QKeyEvent* Event);
// Edit's own key handling asks PasteKeyIntoLine: the line edits' filter leaves its keys alone.
void HandlesItsPasteKeys(QLineEdit& Edit);
// Whether a paste into Edit is being decided.
bool LinePastePending(const QLineEdit& Edit);

// Bounds the pastes and drops of every line edit of the application, as an event filter of the application object:
// the keys that paste, the primary selection's paste by the middle button, the paste entry of a line edit's context
// menu, and a drop of another widget's or program's text. One is made in main, before any window.
class TLinePastes : public QObject {
public:
  TLinePastes();
  ~TLinePastes() override;
  TLinePastes(const TLinePastes&) = delete;
  TLinePastes& operator=(const TLinePastes&) = delete;

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;
};
