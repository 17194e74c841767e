#pragma once

// A plain text editor (a memo of the program's own texts: a project's notes) that takes pasted or dropped text the way
// the rich text editor does (OutsidePaste.h), within the bounds of plain text (RichTextEdit.h): decided and laid out on
// a worker thread while the user goes on working, and refused past the bounds, or laid out past its budget, with
// PasteRefused telling why. Pasted or dropped HTML without a plain text of its own (as some programs copy it) goes in
// as the text a browser shows of it, where Qt's plain text editor would take nothing.

#include "controls/OutsidePaste.h"

#include <QPlainTextEdit>

class TPlainTextEdit : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TPlainTextEdit(QWidget* Parent = nullptr);
  // Shows Text to edit, a field of the data file (which may hold a text of any length): the whole text where the box
  // edits it whole, else its beginning, read-only, with the sentence that says so (EditedText, base/ShownText.h).
  // The same text shown in part again stays as it is. Whether the whole text shows.
  bool ShowEdited(const QString& Text);
  // Whether the box shows part of the text it was given (ShowEdited), read-only: what it shows is not the text.
  bool HoldsPart() const { return !fPartOf.isNull(); }
  // Puts the text Read reads, off the GUI thread, in place of the whole text, decided and laid out as a paste is.
  void ReplaceWithOutsideText(std::function<TOutsideText()> Read);
  // Whether pasted or dropped text is being decided and laid out.
  bool PastePending() const { return fPaste.Pending(); }
  // The thread that decided and built the last paste or drop that came.
  QThread* PasteDecidedOn() const { return fPaste.DecidedOn(); }

signals:
  // A paste or drop was refused and left the text as it was; Message tells the user why.
  void PasteRefused(const QString& Message);

protected:
  // Decided on the formats alone, as a drag asks at every move.
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;

private:
  TOutsideLayout PlainLayout() const;

  TOutsidePaste fPaste;
  QString fPartOf;  // the text it shows part of; null where it shows its whole text
};
