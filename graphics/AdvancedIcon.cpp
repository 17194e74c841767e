/*
 * Reads and writes icon files as a list of images. Loading checks the six-byte header (reserved
 * word 0, type 1, image count) and then lets each image read itself from the opened file. Saving
 * writes the header, one sixteen-byte directory entry per image, and then every image's data in
 * list order.
 */
#include "AdvancedIcon.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

namespace {

constexpr int IconHeaderSize = 6;
constexpr int IconDirEntrySize = 16;

}  // namespace

bool TAdvancedIcon::LoadFromFile(const QString& filename) {
  FImages.Clear();
  QFile file(filename);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  const QByteArray header = file.read(IconHeaderSize);
  if (header.size() != IconHeaderSize || ReadWordLE(header, 0) != 0 || ReadWordLE(header, 2) != 1)
    return false;
  const int count = ReadWordLE(header, 4);
  // The directory alone needs 6 + 16 × count bytes, so a count the file cannot hold is refused
  // before any image is read.
  if (IconHeaderSize + qint64(count) * IconDirEntrySize > file.size())
    return false;
  try {
    for (int i = 0; i < count; ++i)
      FImages.Add(std::make_unique<TFileIconImage>(file));
  } catch (const EICLReadError&) {
    // An error part way through drops the images already read, so a failed load leaves no images.
    FImages.Clear();
    return false;
  }
  return true;
}

void TAdvancedIcon::SaveToStream(QIODevice& stream) const {
  const int count = FImages.Count();
  if (count == 0)
    return;
  QByteArray out;
  AppendWordLE(out, 0);
  AppendWordLE(out, 1);
  AppendWordLE(out, static_cast<uint16_t>(count));
  // Image data starts right after the directory: for images of 100 and 200 bytes the entries hold
  // offsets 38 and 138.
  qint64 offset = IconHeaderSize + qint64(count) * IconDirEntrySize;
  for (int i = 0; i < count; ++i) {
    const TIconImage* image = FImages[i];
    TIconResInfo info = image->Info();
    info.BytesInRes = static_cast<uint32_t>(image->IconData().size());
    AppendIconResInfo(out, info);
    AppendDWordLE(out, static_cast<uint32_t>(offset));
    offset += image->IconData().size();
  }
  for (int i = 0; i < count; ++i)
    out.append(FImages[i]->IconData());
  stream.write(out);
}

bool TAdvancedIcon::SaveToFile(const QString& filename) const {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  SaveToStream(buffer);
  // An icon without images writes no file and still counts as success.
  if (buffer.data().isEmpty())
    return true;
  QSaveFile file(filename);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  file.write(buffer.data());
  return file.commit();
}

void TAdvancedIcon::Assign(const TAdvancedIcon& source) {
  if (&source == this)
    return;
  FImages.Clear();
  for (int i = 0; i < source.FImages.Count(); ++i)
    FImages.Add(TIconImage::CreateCopy(*source.FImages[i]));
}
