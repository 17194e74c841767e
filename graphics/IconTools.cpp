/*
 * Reads and writes the little-endian fields and 12-byte records of icon directories and 16-bit
 * library resource tables, and converts single icon image blocks to and from pictures. The Read
 * and Patch helpers index the array directly, so every caller checks the position first; the
 * Append helpers only grow the array. DecodeIconImage turns a PNG or bitmap block into
 * straight-alpha 32-bit pixels, EncodeIconImage writes the 32-bit bitmap form that DecodeIconImage
 * reads back through its alpha path, and IconDataSize reads only a block's header to tell its
 * size.
 */
#include "IconTools.h"

#include <QtEndian>
#include <array>

uint16_t ReadWordLE(const QByteArray& data, qsizetype pos) {
  return qFromLittleEndian<uint16_t>(data.constData() + pos);
}

uint32_t ReadDWordLE(const QByteArray& data, qsizetype pos) {
  return qFromLittleEndian<uint32_t>(data.constData() + pos);
}

void AppendWordLE(QByteArray& data, uint16_t value) {
  char b[2];
  qToLittleEndian(value, b);
  data.append(b, 2);
}

void AppendDWordLE(QByteArray& data, uint32_t value) {
  char b[4];
  qToLittleEndian(value, b);
  data.append(b, 4);
}

// Overwrites in place, for fields whose value is only known after later bytes were appended; pos +
// 2 must lie inside data.
void PatchWordLE(QByteArray& data, qsizetype pos, uint16_t value) {
  qToLittleEndian(value, data.data() + pos);
}

void PatchDWordLE(QByteArray& data, qsizetype pos, uint32_t value) {
  qToLittleEndian(value, data.data() + pos);
}

// Bytes 0 to 3 are single bytes, 4 and 6 words, 8 a double word: twelve bytes in all, as
// IconResInfoSize says, and AppendIconResInfo writes the same order.
TIconResInfo ReadIconResInfo(const QByteArray& data, qsizetype pos) {
  TIconResInfo info;
  info.Width = static_cast<uint8_t>(data[pos]);
  info.Height = static_cast<uint8_t>(data[pos + 1]);
  info.ColorCount = static_cast<uint8_t>(data[pos + 2]);
  info.Reserved = static_cast<uint8_t>(data[pos + 3]);
  info.Planes = ReadWordLE(data, pos + 4);
  info.BitCount = ReadWordLE(data, pos + 6);
  info.BytesInRes = ReadDWordLE(data, pos + 8);
  return info;
}

void AppendIconResInfo(QByteArray& data, const TIconResInfo& info) {
  data.append(static_cast<char>(info.Width));
  data.append(static_cast<char>(info.Height));
  data.append(static_cast<char>(info.ColorCount));
  data.append(static_cast<char>(info.Reserved));
  AppendWordLE(data, info.Planes);
  AppendWordLE(data, info.BitCount);
  AppendDWordLE(data, info.BytesInRes);
}

// Six consecutive words in declaration order, twelve bytes matching NameRecSize; AppendNameRec
// writes them back in the same order.
TNameRec ReadNameRec(const QByteArray& data, qsizetype pos) {
  TNameRec r;
  r.rnOffset = ReadWordLE(data, pos);
  r.rnLength = ReadWordLE(data, pos + 2);
  r.rnFlags = ReadWordLE(data, pos + 4);
  r.rnID = ReadWordLE(data, pos + 6);
  r.rnHandle = ReadWordLE(data, pos + 8);
  r.rnUsage = ReadWordLE(data, pos + 10);
  return r;
}

void AppendNameRec(QByteArray& data, const TNameRec& rec) {
  for (uint16_t v : {rec.rnOffset, rec.rnLength, rec.rnFlags, rec.rnID, rec.rnHandle, rec.rnUsage})
    AppendWordLE(data, v);
}

namespace {

constexpr char PngSignature[] = "\x89PNG\r\n\x1a\n";
constexpr int BitmapHeaderSize = 40;
constexpr int MaxIconSide = 1024;

bool IsPng(const QByteArray& data) {
  return data.startsWith(QByteArray::fromRawData(PngSignature, 8));
}

int32_t ReadLongLE(const QByteArray& data, qsizetype pos) {
  return static_cast<int32_t>(ReadDWordLE(data, pos));
}

}  // namespace

QImage DecodeIconImage(const QByteArray& data) {
  if (IsPng(data)) {
    QImage png = QImage::fromData(data, "PNG");
    return png.isNull() ? QImage() : png.convertToFormat(QImage::Format_ARGB32);
  }
  if (data.size() < BitmapHeaderSize)
    return QImage();
  const uint32_t headerSize = ReadDWordLE(data, 0);
  const int32_t width = ReadLongLE(data, 4);
  const int32_t storedHeight = ReadLongLE(data, 8);
  const int bitCount = ReadWordLE(data, 14);
  const uint32_t compression = ReadDWordLE(data, 16);
  const uint32_t colorsUsed = ReadDWordLE(data, 32);
  if (headerSize < BitmapHeaderSize || headerSize > static_cast<uint32_t>(data.size()))
    return QImage();
  // The stored height covers colour rows plus mask rows, hence twice the side limit; a negative
  // height marks top-down rows.
  if (width <= 0 || width > MaxIconSide || storedHeight == 0 || storedHeight < -2 * MaxIconSide ||
      storedHeight > 2 * MaxIconSide)
    return QImage();
  const bool bottomUp = storedHeight > 0;
  // Halved because icon headers count the mask rows too: a stored height of 64 gives 32 picture
  // rows, while 1 gives 0 and is rejected below.
  const int height = (bottomUp ? storedHeight : -storedHeight) / 2;
  if (height <= 0)
    return QImage();
  if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
    return QImage();

  qint64 pos = headerSize;
  if (compression == 3) {
    // bit fields: only the usual 32-bit layout (blue, green, red, alpha bytes) is read
    if (bitCount != 32)
      return QImage();
    // With a plain 40-byte header the three masks follow it and must be red, green and blue in
    // that order; a longer header holds them within itself and they are not checked.
    if (headerSize == BitmapHeaderSize) {
      if (data.size() < pos + 12)
        return QImage();
      if (ReadDWordLE(data, pos) != 0xFF0000 || ReadDWordLE(data, pos + 4) != 0xFF00 || ReadDWordLE(data, pos + 8) != 0xFF)
        return QImage();
      pos += 12;
    }
  } else if (compression != 0) {
    return QImage();
  }

  // 1, 4 and 8 bits use a palette of at most 2^bits entries, shortened by a smaller non-zero
  // colours-used field: 4 bits with colorsUsed 0 keeps 16 entries, with colorsUsed 5 reads 5.
  int paletteCount = 0;
  if (bitCount <= 8) {
    paletteCount = 1 << bitCount;
    if (colorsUsed > 0 && colorsUsed < static_cast<uint32_t>(paletteCount))
      paletteCount = static_cast<int>(colorsUsed);
  }
  const qint64 paletteStart = pos;
  pos += qint64(paletteCount) * 4;
  // Rows are padded to whole 32-bit units: a 16-pixel 4-bit row takes (64 + 31) / 32 * 4 = 8 bytes
  // and its 1-bit mask row (16 + 31) / 32 * 4 = 4 bytes.
  const qint64 colorStride = ((qint64(width) * bitCount + 31) / 32) * 4;
  const qint64 maskStride = ((qint64(width) + 31) / 32) * 4;
  const qint64 colorStart = pos;
  const qint64 maskStart = colorStart + colorStride * height;
  // This one check covers the palette and every colour row, since both end at maskStart; the mask
  // rows are checked separately next.
  if (data.size() < maskStart)
    return QImage();
  // 32-bit images carry their transparency in alpha and may come without a mask
  const bool hasMask = data.size() >= maskStart + maskStride * height;
  if (!hasMask && bitCount != 32)
    return QImage();

  std::array<QRgb, 256> palette{};
  for (int i = 0; i < paletteCount; ++i) {
    const qint64 p = paletteStart + qint64(i) * 4;
    palette[static_cast<size_t>(i)] = qRgb(static_cast<uint8_t>(data[p + 2]), static_cast<uint8_t>(data[p + 1]),
                                           static_cast<uint8_t>(data[p]));
  }

  const auto* bytes = reinterpret_cast<const uint8_t*>(data.constData());
  QImage image(width, height, QImage::Format_ARGB32);
  bool anyAlpha = false;
  for (int y = 0; y < height; ++y) {
    // Bottom-up data keeps the last picture row first, so output row y reads stored row height - 1
    // - y.
    const int storedRow = bottomUp ? height - 1 - y : y;
    const uint8_t* row = bytes + colorStart + colorStride * storedRow;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      switch (bitCount) {
        case 32: {
          const uint8_t* px = row + x * 4;
          out[x] = qRgba(px[2], px[1], px[0], px[3]);
          anyAlpha = anyAlpha || px[3] != 0;
          break;
        }
        case 24: {
          const uint8_t* px = row + x * 3;
          out[x] = qRgb(px[2], px[1], px[0]);
          break;
        }
        default: {
          // Pixels pack from the high bits down: with 4 bits, x = 2 gives bitPos 8 and shift 4
          // (high nibble of byte 1), x = 3 gives bitPos 12 and shift 0 (low nibble).
          const int bitPos = x * bitCount;
          const int shift = 8 - bitCount - (bitPos % 8);
          const int index = (row[bitPos / 8] >> shift) & ((1 << bitCount) - 1);
          out[x] = index < paletteCount ? palette[static_cast<size_t>(index)] : qRgb(0, 0, 0);
          break;
        }
      }
    }
  }
  // A 32-bit image whose alpha bytes are all zero is treated as having no alpha, so the mask
  // decides instead, or every pixel stays opaque when there is no mask.
  if (bitCount == 32 && anyAlpha)
    return image;
  for (int y = 0; y < height; ++y) {
    const int storedRow = bottomUp ? height - 1 - y : y;
    const uint8_t* mask = hasMask ? bytes + maskStart + maskStride * storedRow : nullptr;
    auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      // A set mask bit, read most significant bit first, makes the pixel fully transparent;
      // otherwise its alpha is forced to 255.
      const bool transparent = mask && ((mask[x / 8] >> (7 - x % 8)) & 1);
      out[x] = transparent ? qRgba(0, 0, 0, 0) : (out[x] | 0xFF000000u);
    }
  }
  return image;
}

QByteArray EncodeIconImage(const QImage& image) {
  const QImage src = image.convertToFormat(QImage::Format_ARGB32);
  const int w = src.width();
  const int h = src.height();
  const int maskStride = ((w + 31) / 32) * 4;
  QByteArray data;
  data.reserve(BitmapHeaderSize + w * h * 4 + maskStride * h);
  // Header fields in order: size 40, width, doubled height for colour plus mask rows, one plane,
  // 32 bits, no compression, the image size, then four zero fields.
  AppendDWordLE(data, BitmapHeaderSize);
  AppendDWordLE(data, static_cast<uint32_t>(w));
  AppendDWordLE(data, static_cast<uint32_t>(2 * h));
  AppendWordLE(data, 1);
  AppendWordLE(data, 32);
  AppendDWordLE(data, 0);
  // For 16 x 16 this is 16 * 16 * 4 + 4 * 16 = 1088 bytes.
  AppendDWordLE(data, static_cast<uint32_t>(w * h * 4 + maskStride * h));
  for (int i = 0; i < 4; ++i)
    AppendDWordLE(data, 0);
  // Rows are written bottom-up to match the positive height, as DecodeIconImage expects.
  for (int y = h - 1; y >= 0; --y) {
    const auto* line = reinterpret_cast<const QRgb*>(src.constScanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = line[x];
      const char px[4] = {static_cast<char>(qBlue(p)), static_cast<char>(qGreen(p)), static_cast<char>(qRed(p)),
                          static_cast<char>(qAlpha(p))};
      data.append(px, 4);
    }
  }
  // An all-zero mask marks nothing transparent, so DecodeIconImage relies on the alpha bytes, or
  // keeps every pixel opaque when they are all zero.
  data.append(QByteArray(maskStride * h, '\0'));
  return data;
}

int IconDataSize(const QByteArray& data) {
  if (IsPng(data)) {
    // IHDR follows the signature: length, "IHDR", width and height as big-endian 32-bit values
    if (data.size() < 24 || data.mid(12, 4) != "IHDR")
      return 0;
    const auto w = qFromBigEndian<uint32_t>(data.constData() + 16);
    const auto h = qFromBigEndian<uint32_t>(data.constData() + 20);
    // Capped at 256, the largest size a directory byte can express.
    return static_cast<int>(std::min<uint32_t>({w, h, 256}));
  }
  if (data.size() < BitmapHeaderSize)
    return 0;
  const int32_t w = ReadLongLE(data, 4);
  // Half the stored height, so a bitmap 32 wide with a stored height of 64 reports 32; a negative,
  // top-down height counts by its magnitude.
  const int32_t h = ReadLongLE(data, 8) / 2;
  const int32_t size = std::min(w, h < 0 ? -h : h);
  return size < 0 ? 0 : std::min(size, 256);
}

THiResIcon::THiResIcon(QImage image) : fImage(std::move(image)) {}

// A null image draws nothing, and the rectangle's size plays no part.
void THiResIcon::Draw(QPainter& canvas, const QRect& rect) const {
  if (!fImage.isNull())
    canvas.drawImage(rect.topLeft(), fImage);
}
