#pragma once

#include "base/Exception.h"

#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <cstdint>

// Errors of reading and writing icons and icon libraries.
class EICLReadError : public Exception {
public:
  using Exception::Exception;
};

// One image's entry of an icon directory (12 bytes in files). A width or height of 0 means 256.
struct TIconResInfo {
  uint8_t Width = 0;
  uint8_t Height = 0;
  uint8_t ColorCount = 0;
  uint8_t Reserved = 0;
  uint16_t Planes = 0;
  uint16_t BitCount = 0;
  uint32_t BytesInRes = 0;  // size of the image data
};
inline constexpr int IconResInfoSize = 12;

// One resource entry of a 16-bit library (12 bytes); offset and length count in units of 2^alignment shift.
struct TNameRec {
  uint16_t rnOffset = 0;
  uint16_t rnLength = 0;
  uint16_t rnFlags = 0;
  uint16_t rnID = 0;
  uint16_t rnHandle = 0;
  uint16_t rnUsage = 0;
};
inline constexpr int NameRecSize = 12;

// Little-endian access to byte blocks; callers check the bounds.
uint16_t ReadWordLE(const QByteArray& data, qsizetype pos);
uint32_t ReadDWordLE(const QByteArray& data, qsizetype pos);
void AppendWordLE(QByteArray& data, uint16_t value);
void AppendDWordLE(QByteArray& data, uint32_t value);
void PatchWordLE(QByteArray& data, qsizetype pos, uint16_t value);
void PatchDWordLE(QByteArray& data, qsizetype pos, uint32_t value);

TIconResInfo ReadIconResInfo(const QByteArray& data, qsizetype pos);
void AppendIconResInfo(QByteArray& data, const TIconResInfo& info);
TNameRec ReadNameRec(const QByteArray& data, qsizetype pos);
void AppendNameRec(QByteArray& data, const TNameRec& rec);

// Pixel size of a directory width or height byte.
inline int IconPixelSize(uint8_t value) { return value == 0 ? 256 : value; }

// The picture of an icon image's data: a PNG stream, or a bitmap header with colour rows (1, 4, 8 bits with
// a palette, 24 or 32 bits) followed by the transparency mask. Reads nothing outside the block; damaged or
// unknown data gives a null image. The result is 32-bit with straight alpha.
QImage DecodeIconImage(const QByteArray& data);
// A 32-bit icon image of the picture's size: bitmap header, colour rows bottom-up and an all-zero mask.
QByteArray EncodeIconImage(const QImage& image);
// The square size an image's data holds: the smaller of width and half the height of a bitmap header, or the
// smaller side of a PNG; 0 when the data is neither.
int IconDataSize(const QByteArray& data);

// A decoded icon: reports the size of its picture and draws it unstretched.
class THiResIcon {
public:
  explicit THiResIcon(QImage image);
  int Width() const { return fImage.width(); }
  int Height() const { return fImage.width(); }
  const QImage& Image() const { return fImage; }
  // Draws at the rectangle's top-left corner at the icon's own size.
  void Draw(QPainter& canvas, const QRect& rect) const;

private:
  QImage fImage;
};
