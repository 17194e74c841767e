#pragma once

// Rich text from outside (pasted, dropped) names images, style sheets and backgrounds by a file or an address, which
// Qt reads while it reads the text or lays it out (OutsideText.h): the editor here reads none of them. What is pasted
// here goes in within the bounds of outside text (TextBounds.h).

#include "controls/OutsidePaste.h"

#include <QString>
#include <QTextCursor>
#include <QTextEdit>
#include <QUrl>
#include <QVariant>
#include <functional>

class QMimeData;
class TOutsideDocument;

// A rich text editor that reads no file its text names. Pasted or dropped text keeps its text and formatting when it
// is within the bounds of outside text and its document is built within its budget (OutsideText.h), else its plain
// text goes in; a plain text beyond them, or laid out past its budget, is refused, and PasteRefused tells why. Of the
// images the text brings only those it carries itself (as data: URLs) stay, and those only while KeepsImages.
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
