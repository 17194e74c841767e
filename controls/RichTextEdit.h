#pragma once

// Rich text from outside (pasted, dropped, a fetched page) names images, style sheets and backgrounds by a file or an
// address. Qt reads a local file of that name while it reads the text or lays it out: a document reads any local
// file its resources name, and the image handler reads an image's file itself when the document gives it no image.
// A FIFO or a device there keeps the window waiting for good. What is here reads none of them.

#include <QImage>
#include <QTextEdit>
#include <QVariant>

class QMimeData;
class QUrl;

// What a document gets for a resource, read from nothing: a blank image of one pixel for an image (given no image,
// Qt's image handler would read the file itself), an empty text for anything else.
QVariant UnreadResource(int Type);

// The image a data: URL carries; a null image for another URL, or for data that is no image.
QImage DataUrlImage(const QUrl& Name);

// A rich text editor that reads no file its text names. Pasted or dropped text keeps its text and formatting; of its
// images only those it carries itself (as data: URLs) stay, the others are left out.
class TRichTextEdit : public QTextEdit {
  Q_OBJECT
public:
  explicit TRichTextEdit(QWidget* Parent = nullptr);

  QVariant loadResource(int Type, const QUrl& Name) override;

protected:
  void insertFromMimeData(const QMimeData* Source) override;

private:
  // Takes out the images between From and To whose data the text does not carry.
  void RemoveUncarriedImages(int From, int To);
};
