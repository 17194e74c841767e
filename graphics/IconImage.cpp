/*
 * Keeps one icon image as its stored bytes plus its directory record and decodes it lazily: Icon()
 * builds the THiResIcon from the data once and caches it, and SetSquareImage drops that cache
 * before replacing the data. Copies, file images and new pictures take Width and Height from the
 * data through FixSizeFromData, while 16-bit library images keep the record as given.
 * TIconImageList owns its images and can move one between lists.
 */
#include "IconImage.h"

#include "base/Exception.h"

#include <QPainter>

std::unique_ptr<TIconImage> TIconImage::CreateCopy(const TIconImage& source) {
  auto copy = std::make_unique<TIconImage>();
  copy->FInfo = source.FInfo;
  copy->FIconData = source.FIconData;
  copy->FixSizeFromData();
  return copy;
}

THiResIcon* TIconImage::Icon() {
  // Decoding is tried only while nothing is cached, so it runs once per data; after ExtractIcon
  // the data is empty and this returns nullptr.
  if (!fIcon && !FIconData.isEmpty())
    fIcon = std::make_unique<THiResIcon>(DecodeIconImage(FIconData));
  return fIcon.get();
}

std::unique_ptr<THiResIcon> TIconImage::ExtractIcon() {
  // Decoding first means the caller gets an icon even if none was requested before; the result is
  // null only when there was no data.
  Icon();
  FIconData.clear();
  return std::move(fIcon);
}

void TIconImage::Draw(QPainter& canvas, int x, int y) {
  if (THiResIcon* icon = Icon())
    icon->Draw(canvas, QRect(x, y, icon->Width(), icon->Height()));
}

void TIconImage::WriteIconDataToStream(QIODevice& stream) const {
  stream.write(FIconData);
}

void TIconImage::FixSizeFromData() {
  const int size = IconDataSize(FIconData);
  // The size is truncated to the byte fields, e.g. 256 is stored as 0.
  FInfo.Width = static_cast<uint8_t>(size);
  FInfo.Height = static_cast<uint8_t>(size);
}

void TIconImage::SetSquareImage(const QImage& square) {
  fIcon.reset();
  FIconData = EncodeIconImage(square);
  FInfo = TIconResInfo{};
  FInfo.Planes = 1;
  FInfo.BitCount = 32;
  FInfo.BytesInRes = static_cast<uint32_t>(FIconData.size());
  FixSizeFromData();
}

void TIconImage::AssignFromImage(const QImage& image) {
  // A non-square picture is cut to its top-left s-by-s square, e.g. 48x32 gives 32x32.
  const int s = std::min(image.width(), image.height());
  if (s <= 0)
    return;
  QImage square;
  if (image.hasAlphaChannel()) {
    square = image.copy(0, 0, s, s).convertToFormat(QImage::Format_ARGB32);
  } else {
    // Pictures without alpha are painted onto an opaque white square, so the result has no
    // transparent pixels.
    square = QImage(s, s, QImage::Format_ARGB32);
    square.fill(Qt::white);
    QPainter p(&square);
    p.drawImage(0, 0, image);
  }
  SetSquareImage(square);
}

void TIconImage::AssignFromPNG(const QImage& image) {
  const int s = std::min(image.width(), image.height());
  if (s <= 0 || image.format() == QImage::Format_Indexed8)
    return;
  SetSquareImage(image.copy(0, 0, s, s).convertToFormat(QImage::Format_ARGB32));
}

TFileIconImage::TFileIconImage(QIODevice& stream) {
  const QByteArray entry = stream.read(IconResInfoSize + 4);
  if (entry.size() != IconResInfoSize + 4)
    throw EICLReadError(QStringLiteral("Icon directory entry not found"));
  FInfo = ReadIconResInfo(entry, 0);
  const qint64 offset = ReadDWordLE(entry, IconResInfoSize);
  // The position just after the entry is kept so the stream can be put back there for the next
  // entry.
  const qint64 back = stream.pos();
  // The block must fit inside the stream before it is read, so a bad offset or length raises
  // instead of reading short.
  if (offset + FInfo.BytesInRes > stream.size() || !stream.seek(offset))
    throw EICLReadError(QStringLiteral("Icon image data not found"));
  FIconData = stream.read(FInfo.BytesInRes);
  if (FIconData.size() != static_cast<qsizetype>(FInfo.BytesInRes) || !stream.seek(back))
    throw EICLReadError(QStringLiteral("Icon image data not found"));
  FixSizeFromData();
}

TICL16IconImage::TICL16IconImage(const TIconResInfo& info, QByteArray iconData) {
  FInfo = info;
  FIconData = std::move(iconData);
}

TIconImage* TIconImageList::Items(int index) const {
  CheckListIndex(index, Count());
  return fItems[static_cast<size_t>(index)].get();
}

void TIconImageList::AddFromIconImageList(TIconImageList& iconSource, int index) {
  CheckListIndex(index, iconSource.Count());
  // Ownership moves: the source list loses the entry and the indices of its later images shift
  // down by one.
  auto it = iconSource.fItems.begin() + index;
  fItems.push_back(std::move(*it));
  iconSource.fItems.erase(it);
}
