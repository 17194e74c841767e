/*
 * Checks the icon-image codec in both directions. DecodeIconImage is run over bitmap-header data
 * built byte by byte in every supported bit depth, with and without a transparency mask, over
 * damaged inputs that must give a null image, and over PNG data. EncodeIconImage is checked by
 * exact output sizes and by round trips, and IconDataSize by the size it reports. Dib writes the
 * stored layout itself, so the decoder is checked against data that EncodeIconImage did not
 * produce.
 */
#include "graphics/IconTools.h"

#include <QBuffer>
#include <gtest/gtest.h>
#include <vector>

namespace {

// A bitmap-header icon image. Pixels run row by row from the top: palette indexes for 1, 4 and 8 bits, ARGB
// values otherwise; mask bits 1 = transparent. Without a mask the data ends after the colour rows.
QByteArray Dib(int w, int h, int bpp, const std::vector<QRgb>& palette, const std::vector<uint32_t>& pixels,
               const std::vector<int>& mask, bool withMask = true) {
  QByteArray d;
  // The 40-byte header holds the header size, the width, then twice the height because colour rows
  // and mask rows count together; the damaged-data test patches these fields at offsets 0, 4, 8,
  // 14 and 16.
  AppendDWordLE(d, 40);
  AppendDWordLE(d, static_cast<uint32_t>(w));
  AppendDWordLE(d, static_cast<uint32_t>(2 * h));
  AppendWordLE(d, 1);
  AppendWordLE(d, static_cast<uint16_t>(bpp));
  // Compression (offset 16), image size and both resolutions stay zero; only the colours-used
  // field carries the palette length.
  for (int i = 0; i < 3; ++i)
    AppendDWordLE(d, 0);
  AppendDWordLE(d, 0);
  AppendDWordLE(d, static_cast<uint32_t>(palette.size()));
  AppendDWordLE(d, 0);
  for (QRgb c : palette) {
    // Palette entries are stored blue, green, red, then a zero byte.
    const char q[4] = {static_cast<char>(qBlue(c)), static_cast<char>(qGreen(c)), static_cast<char>(qRed(c)), 0};
    d.append(q, 4);
  }
  // Rows are padded to a multiple of four bytes: a 3-pixel 24-bit row needs 9 bytes and takes 12,
  // and a 3-pixel 1-bit row takes 4.
  const int stride = ((w * bpp + 31) / 32) * 4;
  // The bottom row is written first, so pixels[0] lands in the last stored colour row.
  for (int y = h - 1; y >= 0; --y) {
    QByteArray row(stride, '\0');
    for (int x = 0; x < w; ++x) {
      const uint32_t v = pixels[static_cast<size_t>(y * w + x)];
      if (bpp <= 8) {
        const int bit = x * bpp;
        // Indexes are packed from the most significant bit: at 4 bits, pixel 0 takes the high
        // nibble (shift 4) and pixel 1 the low nibble (shift 0).
        row[bit / 8] = static_cast<char>(row[bit / 8] | (v << (8 - bpp - bit % 8)));
      } else {
        const int n = bpp / 8;
        row[x * n] = static_cast<char>(qBlue(v));
        row[x * n + 1] = static_cast<char>(qGreen(v));
        row[x * n + 2] = static_cast<char>(qRed(v));
        if (n == 4)
          row[x * n + 3] = static_cast<char>(qAlpha(v));
      }
    }
    d.append(row);
  }
  if (withMask) {
    // The mask is always 1 bit per pixel with its own four-byte padding, also bottom row first,
    // and bit 0x80 is the leftmost pixel.
    const int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
      QByteArray row(maskStride, '\0');
      for (int x = 0; x < w; ++x)
        if (mask[static_cast<size_t>(y * w + x)])
          row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
      d.append(row);
    }
  }
  return d;
}

constexpr QRgb Black = 0xFF000000, White = 0xFFFFFFFF, Red = 0xFFFF0000, Green = 0xFF00FF00, Blue = 0xFF0000FF;
constexpr QRgb Clear = 0x00000000;

struct DecodeCase {
  const char* what;
  QByteArray data;
  std::vector<QRgb> expected;  // 3 x 2, top row first
};

TEST(IconToolsTest, DecodesEveryStoredBitmapForm) {
  // Pixel 2 (top right) is masked in every case that has a mask.
  const std::vector<int> mask = {0, 0, 1, 0, 0, 0};
  const std::vector<int> noMask(6, 0);
  std::vector<QRgb> palette16(16, Black);
  palette16[5] = Red;
  palette16[9] = Blue;
  std::vector<QRgb> palette256(256, Black);
  palette256[200] = Green;
  // In the 32-bit case whose alpha bytes are all zero, opaque colours are expected, so an all-zero
  // alpha channel is read as none and only the mask makes a pixel clear.
  const DecodeCase cases[] = {
      {"1 bit", Dib(3, 2, 1, {Black, White}, {0, 1, 1, 1, 1, 0}, mask), {Black, White, Clear, White, White, Black}},
      {"4 bits", Dib(3, 2, 4, palette16, {5, 9, 5, 9, 5, 0}, mask), {Red, Blue, Clear, Blue, Red, Black}},
      {"8 bits", Dib(3, 2, 8, palette256, {200, 0, 200, 0, 200, 200}, mask), {Green, Black, Clear, Black, Green, Green}},
      {"24 bits", Dib(3, 2, 24, {}, {Red, Green, Blue, Blue, Green, Red}, mask), {Red, Green, Clear, Blue, Green, Red}},
      {"32 bits with alpha", Dib(3, 2, 32, {}, {Red, 0x80FFFFFF, Clear, Blue, Green, Red}, mask),
       {Red, 0x80FFFFFF, Clear, Blue, Green, Red}},
      {"32 bits without alpha", Dib(3, 2, 32, {}, {0x00FF0000, 0x0000FF00, 0x000000FF, 0, 0, 0}, mask),
       {Red, Green, Clear, Black, Black, Black}},
      {"32 bits without mask", Dib(3, 2, 32, {}, {Red, Red, Red, Blue, Blue, Clear}, noMask, false),
       {Red, Red, Red, Blue, Blue, Clear}},
  };
  for (const DecodeCase& c : cases) {
    const QImage image = DecodeIconImage(c.data);
    ASSERT_EQ(image.size(), QSize(3, 2)) << c.what;
    for (int i = 0; i < 6; ++i) {
      const QRgb got = image.pixel(i % 3, i / 3);
      // Where the expected pixel is clear only its alpha is compared, which leaves the colour
      // under a masked pixel free.
      if (qAlpha(c.expected[static_cast<size_t>(i)]) == 0)
        EXPECT_EQ(qAlpha(got), 0) << c.what << " pixel " << i;
      else
        EXPECT_EQ(got, c.expected[static_cast<size_t>(i)]) << c.what << " pixel " << i;
    }
    // For these 3 x 2 images IconDataSize gives 2, and for the 48 x 40 PNG below it gives 40: the
    // height in both cases.
    EXPECT_EQ(IconDataSize(c.data), 2) << c.what;
  }
}

TEST(IconToolsTest, DamagedDataDecodesToNothing) {
  const QByteArray good = Dib(3, 2, 8, std::vector<QRgb>(256, Black), std::vector<uint32_t>(6, 0), std::vector<int>(6, 0));
  QByteArray hugeWidth = good;
  PatchDWordLE(hugeWidth, 4, 0x7FFFFFFF);
  QByteArray zeroHeight = good;
  PatchDWordLE(zeroHeight, 8, 0);
  QByteArray sixteenBits = good;
  PatchWordLE(sixteenBits, 14, 16);
  QByteArray hugeHeader = good;
  PatchDWordLE(hugeHeader, 0, 100000);
  QByteArray compressed = good;
  PatchDWordLE(compressed, 16, 1);
  // Each input breaks one thing: no data, a header one byte short of 40, data one byte short, an
  // impossible width, zero height, an unsupported 16-bit depth, a header size past the data, a
  // compression flag, and a PNG signature followed by junk.
  const QByteArray cases[] = {QByteArray(),       good.left(39),  good.left(good.size() - 1), hugeWidth,
                              zeroHeight,         sixteenBits,    hugeHeader,                compressed,
                              QByteArray("\x89PNG\r\n\x1a\nbroken")};
  for (const QByteArray& data : cases)
    EXPECT_TRUE(DecodeIconImage(data).isNull()) << data.size();
  // The unpatched source must still decode, so each failure above comes from its patch alone.
  EXPECT_FALSE(DecodeIconImage(good).isNull());
}

TEST(IconToolsTest, EncodedImagesDecodeToThemselves) {
  QImage picture(24, 24, QImage::Format_ARGB32);
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 24; ++x)
      picture.setPixel(x, y, qRgba(x * 10, y * 10, 99, (x + y) % 2 ? 255 : 0x40));
  const QByteArray data = EncodeIconImage(picture);
  // 2440 = 40 header + 24*24*4 colour bytes + 24 mask rows of 4 bytes; likewise 40 + 1024 + 64 =
  // 1128 and 40 + 4096 + 128 = 4264.
  EXPECT_EQ(data.size(), 2440);
  EXPECT_EQ(DecodeIconImage(data), picture);
  EXPECT_EQ(EncodeIconImage(QImage(16, 16, QImage::Format_ARGB32)).size(), 1128);
  EXPECT_EQ(EncodeIconImage(QImage(32, 32, QImage::Format_ARGB32)).size(), 4264);
  EXPECT_EQ(IconDataSize(data), 24);
}

TEST(IconToolsTest, PngImagesDecodeAndReportTheirSize) {
  QImage picture(48, 40, QImage::Format_ARGB32);
  picture.fill(0x80123456);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "PNG");
  EXPECT_EQ(DecodeIconImage(png), picture);
  EXPECT_EQ(IconDataSize(png), 40);
}

}  // namespace
