/*
 * Exercises TAdvancedIcon's ICO writing and reading together with its image list and single
 * images. Tests build icons from solid colours with the IconTestSupport.h helpers, then write them
 * to a temporary directory or an in-memory buffer. They read them back and compare image data,
 * sizes and pixels. Damaged files are made by patching little-endian fields of a good file, and
 * every such load must fail and leave the image list empty.
 */
#include "IconTestSupport.h"
#include "graphics/AdvancedIcon.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Serialises through SaveToStream into memory, so tests can inspect the raw ICO bytes without
// touching the disk.
QByteArray IcoBytes(const TAdvancedIcon& icon) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  icon.SaveToStream(buffer);
  return buffer.data();
}

// On a failed open, ASSERT_TRUE returns only from this void helper, not from the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Each test gets its own QTemporaryDir, which is removed with the fixture, so files written under
// Path never outlive a test.
class AdvancedIconTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString Path(const QString& name) const { return dir.filePath(name); }
};

TEST_F(AdvancedIconTest, IconFileRoundTrip) {
  // Each pair is an edge length and an ARGB fill. The 24-pixel image has alpha 0x80, which the
  // pixel check below uses to show that alpha survives the round trip.
  auto icon = SolidIcon({{16, 0xFFFF0000}, {24, 0x8000FF00}, {32, 0xFF0000FF}});
  ASSERT_TRUE(icon->SaveToFile(Path("a.ico")));
  TAdvancedIcon loaded;
  ASSERT_TRUE(loaded.LoadFromFile(Path("a.ico")));
  ASSERT_EQ(loaded.Images().Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(loaded.Images()[i]->IconData(), icon->Images()[i]->IconData());
    EXPECT_EQ(loaded.Images()[i]->Size(), icon->Images()[i]->Size());
    EXPECT_EQ(loaded.Images()[i]->Info().BitCount, 32);
  }
  EXPECT_EQ(loaded.Images()[1]->Icon()->Image().pixel(3, 3), 0x8000FF00u);
  // header 6 bytes, then 16 per entry, the first image right behind the directory
  const QByteArray bytes = IcoBytes(*icon);
  // The image count word sits at offset 4. The first entry's data offset field sits at 6 + 12 = 18
  // and must hold 6 + 3 * 16 = 54.
  EXPECT_EQ(ReadWordLE(bytes, 4), 3);
  EXPECT_EQ(ReadDWordLE(bytes, 6 + 12), 6u + 3 * 16);
}

TEST_F(AdvancedIconTest, EmptyIconWritesNothing) {
  TAdvancedIcon empty;
  EXPECT_TRUE(IcoBytes(empty).isEmpty());
  // Saving an icon with no images still reports success, but it must not create the file.
  EXPECT_TRUE(empty.SaveToFile(Path("empty.ico")));
  EXPECT_FALSE(QFile::exists(Path("empty.ico")));
}

TEST_F(AdvancedIconTest, PngImageTakesItsSizeFromThePicture) {
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The encoded PNG becomes the image data as it is, so BytesInRes below is set to its exact
  // length.
  Solid(48, 0xFF336699).save(&buffer, "PNG");
  TIconResInfo info;
  info.Width = 48;
  info.Height = 48;
  info.BitCount = 32;
  info.BytesInRes = static_cast<uint32_t>(png.size());
  TAdvancedIcon icon;
  icon.Images().Add(std::make_unique<TICL16IconImage>(info, png));
  ASSERT_TRUE(icon.SaveToFile(Path("png.ico")));
  TAdvancedIcon loaded;
  ASSERT_TRUE(loaded.LoadFromFile(Path("png.ico")));
  // The 48 comes from the decoded PNG, and the pixel check shows the picture itself was read back.
  EXPECT_EQ(loaded.Images()[0]->Size(), 48);
  EXPECT_EQ(loaded.Images()[0]->Icon()->Image().pixel(10, 10), 0xFF336699u);
}

TEST_F(AdvancedIconTest, DamagedIconFilesAreRefused) {
  // With two images the directory spans 6 + 2 * 16 = 38 bytes, and the second entry starts at 22.
  // Its offset field at 22 + 12 is pushed to the file length, and the first entry's length field
  // at 6 + 8 is made huge.
  const QByteArray good = IcoBytes(*SolidIcon({{16, 0xFFFF0000}, {32, 0xFF0000FF}}));
  struct Case {
    const char* what;
    QByteArray bytes;
  };
  QByteArray wrongType = good;
  PatchWordLE(wrongType, 2, 2);
  QByteArray hugeCount = good;
  PatchWordLE(hugeCount, 4, 0xFFFF);
  QByteArray offsetPastEnd = good;
  PatchDWordLE(offsetPastEnd, 6 + 16 + 12, static_cast<uint32_t>(good.size()));
  QByteArray lengthPastEnd = good;
  PatchDWordLE(lengthPastEnd, 6 + 8, 0x7FFFFFFF);
  const Case cases[] = {
      {"empty", QByteArray()},         {"short header", good.left(5)}, {"wrong type", wrongType},
      {"huge count", hugeCount},       {"offset past end", offsetPastEnd},
      {"length past end", lengthPastEnd}, {"truncated data", good.left(good.size() - 1)},
  };
  for (const Case& c : cases) {
    WriteFile(Path("bad.ico"), c.bytes);
    TAdvancedIcon icon;
    // The image added beforehand shows that a failed load clears the list rather than keeping the
    // old content.
    icon.Images().Add(LibraryImage(16, 0xFF000000));
    EXPECT_FALSE(icon.LoadFromFile(Path("bad.ico"))) << c.what;
    EXPECT_EQ(icon.Images().Count(), 0) << c.what;
  }
  TAdvancedIcon icon;
  EXPECT_FALSE(icon.LoadFromFile(Path("missing.ico")));
}

TEST_F(AdvancedIconTest, AssignCopiesTheImages) {
  auto source = SolidIcon({{16, 0xFFFF0000}, {32, 0xFF00FF00}});
  TAdvancedIcon copy;
  // Clearing the source afterwards and still finding both images shows that the copy does not
  // share the source's list.
  copy.Assign(*source);
  source->Images().Clear();
  ASSERT_EQ(copy.Images().Count(), 2);
  EXPECT_EQ(copy.Images()[1]->Size(), 32);
  TIconImageList other;
  // AddFromIconImageList takes the image at index 0 out of copy: copy drops to one image, and
  // other gains the 16-pixel one.
  other.AddFromIconImageList(copy.Images(), 0);
  EXPECT_EQ(copy.Images().Count(), 1);
  EXPECT_EQ(other[0]->Size(), 16);
}

TEST_F(AdvancedIconTest, ImagesMadeFromPictures) {
  QImage picture(40, 30, QImage::Format_ARGB32);
  picture.fill(0x00000000);
  picture.setPixel(1, 1, 0xFF00FF00);
  TIconImage image;
  image.AssignFromImage(picture);
  // For this 40x30 picture the size follows the 30-pixel height, and the untouched pixels stay
  // fully transparent.
  EXPECT_EQ(image.Size(), 30);
  EXPECT_EQ(image.Info().Height, 30);
  EXPECT_EQ(image.Info().BitCount, 32);
  EXPECT_EQ(image.Icon()->Image().pixel(1, 1), 0xFF00FF00u);
  EXPECT_EQ(qAlpha(image.Icon()->Image().pixel(2, 2)), 0);

  QImage opaque(20, 20, QImage::Format_RGB32);
  opaque.fill(Qt::red);
  image.AssignFromPNG(opaque);
  EXPECT_EQ(image.Size(), 20);
  EXPECT_EQ(image.Icon()->Image().pixel(5, 5), 0xFFFF0000u);

  const QByteArray before = image.IconData();
  image.AssignFromPNG(opaque.convertToFormat(QImage::Format_Indexed8));  // a palette picture changes nothing
  EXPECT_EQ(image.IconData(), before);

  // ExtractIcon hands the decoded icon to the caller and leaves the image empty, with no data and
  // a null Icon.
  const std::unique_ptr<THiResIcon> icon = image.ExtractIcon();
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->Width(), 20);
  EXPECT_TRUE(image.IconData().isEmpty());
  EXPECT_EQ(image.Icon(), nullptr);
}

}  // namespace
