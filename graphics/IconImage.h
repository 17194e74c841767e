#pragma once

#include "IconTools.h"

#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QPainter>
#include <memory>
#include <vector>

// One image of an icon: its directory record and its data as stored in icon files (a bitmap-header image or a
// PNG stream). The decoded picture is made on first use.
class TIconImage {
public:
  TIconImage() = default;
  virtual ~TIconImage() = default;
  TIconImage(const TIconImage&) = delete;
  TIconImage& operator=(const TIconImage&) = delete;

  // A copy of the record and the data; the size is taken from the data.
  static std::unique_ptr<TIconImage> CreateCopy(const TIconImage& source);

  const TIconResInfo& Info() const { return FInfo; }
  const QByteArray& IconData() const { return FIconData; }
  int Size() const { return FInfo.Width; }

  // The decoded icon, owned by this image (a null picture for damaged data); nullptr without data.
  THiResIcon* Icon();
  // Hands the decoded icon to the caller and empties this image (record kept, data and icon cleared).
  std::unique_ptr<THiResIcon> ExtractIcon();
  // Draws the picture at (x, y) at its own size.
  void Draw(QPainter& canvas, int x, int y);
  void WriteIconDataToStream(QIODevice& stream) const;

  // Replace the image by a 32-bit square image of the picture's smaller side. AssignFromImage copies a picture
  // with alpha as it is and draws any other over white; AssignFromPNG leaves the image unchanged for a palette
  // picture and takes the others' colours with their alpha (opaque where they have none).
  void AssignFromImage(const QImage& image);
  void AssignFromPNG(const QImage& image);

protected:
  // Width and Height of the record := the square size the data holds.
  void FixSizeFromData();
  void SetSquareImage(const QImage& square);

  TIconResInfo FInfo;
  QByteArray FIconData;
  std::unique_ptr<THiResIcon> fIcon;
};

// An image read from an icon file: a 16-byte directory entry at the stream's position (the record and a data
// offset); the data is read from that offset and the stream is left just behind the entry. Raises
// EICLReadError when the entry or its data lie outside the stream.
class TFileIconImage : public TIconImage {
public:
  explicit TFileIconImage(QIODevice& stream);
};

// An image of a 16-bit icon library: takes the record and the data as they are.
class TICL16IconImage : public TIconImage {
public:
  TICL16IconImage(const TIconResInfo& info, QByteArray iconData);
};

// The images of one icon, in file order.
class TIconImageList {
public:
  int Count() const { return static_cast<int>(fItems.size()); }
  TIconImage* Items(int index) const;
  TIconImage* operator[](int index) const { return Items(index); }
  void Add(std::unique_ptr<TIconImage> image) { fItems.push_back(std::move(image)); }
  void Clear() { fItems.clear(); }
  // Moves image index of another icon's list to the end of this one.
  void AddFromIconImageList(TIconImageList& iconSource, int index);

private:
  std::vector<std::unique_ptr<TIconImage>> fItems;
};
