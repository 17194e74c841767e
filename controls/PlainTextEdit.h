#pragma once

// A plain text editor (a memo of the program's own texts: a project's notes) that takes pasted or dropped HTML without
// a plain text of its own (as some programs copy it) as the text a browser shows of it, where Qt's plain text editor
// would take nothing. The HTML is read on a thread of outside work (TextOfOutsideHtml); the text goes in where the
// caret or selection was when it came, as one step to undo, and is dropped when the whole text is replaced first, when
// the editor goes, and when a later paste or drop comes, which goes in instead.

#include "controls/RichTextEdit.h"

#include <QPlainTextEdit>
#include <optional>

class TPlainTextEdit : public QPlainTextEdit {
  Q_OBJECT
public:
  explicit TPlainTextEdit(QWidget* Parent = nullptr);
  // Whether pasted or dropped HTML is being read.
  bool PastePending() const { return fPending.has_value(); }

protected:
  // Decided on the formats alone, as a drag asks at every move.
  bool canInsertFromMimeData(const QMimeData* Source) const override;
  void insertFromMimeData(const QMimeData* Source) override;

private:
  void PasteRead(quint64 Serial, const QString& Text);

  std::optional<TPasteTarget> fPending;
  quint64 fPasteSerial = 0;
};
