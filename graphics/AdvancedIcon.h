#pragma once

#include "IconImage.h"

#include <QIODevice>
#include <QString>

// An icon with all its images, read from and written to icon files.
class TAdvancedIcon {
public:
  TAdvancedIcon() = default;
  virtual ~TAdvancedIcon() = default;
  TAdvancedIcon(const TAdvancedIcon&) = delete;
  TAdvancedIcon& operator=(const TAdvancedIcon&) = delete;

  TIconImageList& Images() { return FImages; }
  const TIconImageList& Images() const { return FImages; }

  // Replaces the images by those of an icon file; false (and no images) when the file cannot be opened or is no
  // icon file, or when an entry or its data lie outside the file.
  bool LoadFromFile(const QString& filename);
  // Header, directory and image data in icon file form; nothing for an icon without images.
  void SaveToStream(QIODevice& stream) const;
  // Writes the file only when there is something to write; false when writing fails.
  bool SaveToFile(const QString& filename) const;
  // The images become copies of the source's images.
  void Assign(const TAdvancedIcon& source);

private:
  TIconImageList FImages;
};

// An icon of a 16-bit library, with the name made for its group resource.
class TICL16Icon : public TAdvancedIcon {
public:
  const QString& ResName() const { return FResName; }
  void SetResName(const QString& value) { FResName = value; }

private:
  QString FResName;
};
