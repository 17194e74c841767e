/*
 * Checks how image files are loaded for icons: extension matching, the square-crop and bounded-fit
 * geometry, and JPEG decoding at a reduced scale chosen by a caller's predicate. It also covers
 * loading files into a square or a bounded image while reporting transparency, failure on missing
 * or corrupt files, and PNG conversion with and without alpha. JPEGs are encoded in memory with
 * libjpeg and written into a temporary directory owned by the fixture, so each test gets its own
 * empty directory.
 */
#include "graphics/LoadFileImage.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <vector>

#include <jpeglib.h>

namespace {

// A baseline JPEG whose left half is red and right half blue.
QByteArray EncodeJpeg(int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  // With jpeg_std_error in place, a libjpeg error ends the process instead of returning to this
  // function.
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // jpeg_mem_dest allocates and grows the output buffer itself; it is copied into the QByteArray
  // and then released with free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Quality 60 is lossy, so colours are checked with the IsReddish and IsBluish thresholds rather
  // than exact values.
  jpeg_set_quality(&cinfo, 60, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  // One row serves every scanline; green stays zero from the vector's initialisation.
  std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
  for (int x = 0; x < width; ++x) {
    row[static_cast<size_t>(x) * 3] = x < width / 2 ? 255 : 0;
    row[static_cast<size_t>(x) * 3 + 2] = x < width / 2 ? 0 : 255;
  }
  JSAMPROW rows[1] = {row.data()};
  while (cinfo.next_scanline < cinfo.image_height)
    jpeg_write_scanlines(&cinfo, rows, 1);
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
  std::free(buffer);
  return bytes;
}

class LoadFileImageTest : public ::testing::Test {
protected:
  // QTemporaryDir deletes the directory and its files when the fixture is destroyed after each
  // test.
  QTemporaryDir dir;
  QString Write(const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    // A failed open is recorded as a failure, but the path is still returned and the calling test
    // goes on.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
  }
  QString WritePng(const QString& name, const QImage& image) {
    image.save(dir.filePath(name), "PNG");
    return dir.filePath(name);
  }
  static bool IsReddish(QRgb p) { return qRed(p) > 200 && qBlue(p) < 60; }
  static bool IsBluish(QRgb p) { return qBlue(p) > 200 && qRed(p) < 60; }
};

TEST_F(LoadFileImageTest, ExtensionLists) {
  const QString jpeg = QString::fromLatin1(JpegExtensions);
  struct Case {
    const char* ext;
    bool expected;
  };
  const Case cases[] = {{"JPG", true}, {".jpg", true}, {".JPEG", true}, {"jp", false}, {"", false}, {".png", false}};
  for (const Case& c : cases)
    EXPECT_EQ(IsImageFileExt(QString::fromLatin1(c.ext), jpeg), c.expected) << c.ext;
}

TEST_F(LoadFileImageTest, SquareAndBoundedGeometry) {
  // The shorter side is scaled to the target and the longer side is centred at a negative offset:
  // 400x200 at 100 gives a width of 200, shifted by -50.
  EXPECT_EQ(SquareDrawRect(400, 200, 100), QRect(-50, 0, 200, 100));
  EXPECT_EQ(SquareDrawRect(200, 400, 100), QRect(0, -50, 100, 200));
  EXPECT_EQ(SquareDrawRect(64, 64, 32), QRect(0, 0, 32, 32));
  // The offset is rounded first and the width follows from it, 15 + 2*14 = 43, rather than 45 from
  // scaling 301 directly.
  EXPECT_EQ(SquareDrawRect(301, 100, 15), QRect(-14, 0, 43, 15));  // Round(7 * 201 / 100) = 14
  EXPECT_EQ(BoundedSize(300, 100, 150, 150), QSize(150, 50));
  EXPECT_EQ(BoundedSize(100, 300, 150, 150), QSize(50, 150));
  // BoundedSize also enlarges: 10x10 inside 150x100 grows to 100x100, limited by the smaller
  // bound.
  EXPECT_EQ(BoundedSize(10, 10, 150, 100), QSize(100, 100));
}

TEST_F(LoadFileImageTest, JpegDecodesAtTheCoarsestScaleThatIsLargeEnough) {
  const auto shortSide = [](int w, int h) { return std::min(w, h) >= 256; };
  struct Case {
    int w, h;
    QSize expected;
  };
  // The results match the coarsest of 1/8, 1/4, 1/2 and 1, rounded up: 4000x3000 at 1/8 is
  // 500x375; 1000x800 stops at 1/2 because 1/4 gives 250x200; 300x200 is never large enough and
  // stays full size; 2100x2050 at 1/8 becomes 263x257.
  const Case cases[] = {{4000, 3000, {500, 375}}, {1000, 800, {500, 400}}, {300, 200, {300, 200}}, {2100, 2050, {263, 257}}};
  for (const Case& c : cases)
    EXPECT_EQ(DecodeJpeg(EncodeJpeg(c.w, c.h), shortSide).size(), c.expected) << c.w << "x" << c.h;
  // A looser predicate allows 1/4: 250x200 passes w > 200 and h > 150, while 1/8 would give
  // 125x100.
  EXPECT_EQ(DecodeJpeg(EncodeJpeg(1000, 800), [](int w, int h) { return w > 200 && h > 150; }).size(), QSize(250, 200));
  EXPECT_TRUE(DecodeJpeg(QByteArray("not a picture"), shortSide).isNull());
}

TEST_F(LoadFileImageTest, SquareLoadCropsTheLongerSide) {
  bool transparent = true;
  // transparent starts as true, so the JPEG load must be what clears it.
  const QImage square = LoadImageFileSquare(Write("wide.jpg", EncodeJpeg(400, 200)), transparent, 64);
  ASSERT_EQ(square.size(), QSize(64, 64));
  EXPECT_FALSE(transparent);
  // The 400x200 picture is cropped to its middle 200 columns, which keeps red on the left and blue
  // on the right, so x = 4 and x = 60 of the 64-wide square fall on each colour.
  EXPECT_TRUE(IsReddish(square.pixel(4, 32)));
  EXPECT_TRUE(IsBluish(square.pixel(60, 32)));

  QImage tall(100, 300, QImage::Format_ARGB32);
  tall.fill(qRgba(0, 255, 0, 100));
  const QImage fromPng = LoadImageFileSquare(WritePng("tall.png", tall), transparent, 50);
  ASSERT_EQ(fromPng.size(), QSize(50, 50));
  EXPECT_TRUE(transparent);
  // The PNG's alpha of 100 survives the square load, and transparent is set.
  EXPECT_EQ(qAlpha(fromPng.pixel(25, 25)), 100);
  EXPECT_EQ(qGreen(fromPng.pixel(25, 25)), 255);
}

TEST_F(LoadFileImageTest, BoundedLoadKeepsProportions) {
  bool transparent = true;
  QImage wide(300, 100, QImage::Format_RGB32);
  wide.fill(Qt::red);
  const QImage bounded = LoadImageFileBounded(WritePng("wide.png", wide), 150, 150, transparent);
  EXPECT_EQ(bounded.size(), QSize(150, 50));
  EXPECT_FALSE(transparent);
  // 1000x800 bounded by 120x120 keeps its proportions: 120 x 96.
  EXPECT_EQ(LoadImageFileBounded(Write("logo.jpeg", EncodeJpeg(1000, 800)), 120, 120, transparent).size(), QSize(120, 96));
}

TEST_F(LoadFileImageTest, UnreadableFilesGiveNothing) {
  bool transparent = true;
  EXPECT_TRUE(LoadImageFileSquare(dir.filePath("missing.png"), transparent, 32).isNull());
  // A missing file still resets transparent to false.
  EXPECT_FALSE(transparent);
  EXPECT_TRUE(LoadImageFileSquare(Write("broken.jpg", "garbage"), transparent, 32).isNull());
  EXPECT_TRUE(LoadImageFileBounded(Write("broken.png", "garbage"), 10, 10, transparent).isNull());
  EXPECT_EQ(LoadIconFromImageFile(dir.filePath("missing.png"), 32), nullptr);
  const std::unique_ptr<THiResIcon> icon = LoadIconFromImageFile(Write("photo.jpg", EncodeJpeg(300, 300)), 32);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Width(), 32);
  // A square 300x300 JPEG needs no crop, and its left half is red, so pixel (2, 16) of the
  // 32-pixel icon is red.
  EXPECT_TRUE(IsReddish(icon->Image().pixel(2, 16)));
}

TEST_F(LoadFileImageTest, PngConversionWithAndWithoutAlpha) {
  QImage picture(4, 4, QImage::Format_ARGB32);
  picture.fill(qRgba(0, 0, 0, 0));
  picture.setPixel(1, 1, qRgba(255, 0, 0, 255));
  const QImage kept = QImage::fromData(GraphicToPng(picture, true, 0), "PNG");
  EXPECT_EQ(qAlpha(kept.pixel(0, 0)), 0);
  EXPECT_EQ(kept.pixel(1, 1), qRgba(255, 0, 0, 255));
  // Without alpha, transparent pixels take the given background (green here) and opaque pixels
  // keep their colour.
  const QImage opaque = QImage::fromData(GraphicToPng(picture, false, 0x00FF00), "PNG");
  EXPECT_FALSE(opaque.hasAlphaChannel());
  EXPECT_EQ(opaque.pixel(0, 0), qRgb(0, 255, 0));
  EXPECT_EQ(opaque.pixel(1, 1), qRgb(255, 0, 0));
}

}  // namespace
