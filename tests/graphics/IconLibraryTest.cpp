/*
 * Tests ICL writing and reading in TIconLibrary, the T16BitReader that parses the files, and
 * TIconListLibrary. TIconListLibrary loads a library in its constructor into small, medium and
 * large image lists for lookup by name, drawing and glyphs. Most tests write a sample of three
 * icons to a temporary directory, optionally damage chosen little-endian fields, and check the
 * result: name order ignoring case, exact byte offsets, the error text of each refused file, and
 * the fallback file used when the main one reads nothing. A last test loads the library built with
 * the program.
 */
#include "IconTestSupport.h"
#include "graphics/IconLibrary.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <functional>
#include <set>

namespace {

// A missing or unreadable file yields an empty array instead of stopping the test here.
QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

class IconLibraryTest : public ::testing::Test {
protected:
  QTemporaryDir dir;
  QString Path(const QString& name) const { return dir.filePath(name); }

  // Three icons: Alpha (16, 24, 32), beta (16 only), Gamma (32 and 48).
  QString WriteSample(const QString& name = QStringLiteral("sample.icl")) {
    TIconLibrary library;
    // Adding the icons out of order and in mixed case lets the read-back test check the sorted
    // order.
    library.Icons().AddIcon(QStringLiteral("Gamma"), SolidIcon({{32, 0xFF0000FF}, {48, 0xFF00FFFF}}));
    library.Icons().AddIcon(QStringLiteral("Alpha"), SolidIcon({{16, 0xFFFF0000}, {24, 0x80FF0000}, {32, 0xFF800000}}));
    library.Icons().AddIcon(QStringLiteral("beta"), SolidIcon({{16, 0xFF00FF00}}));
    library.SaveToFile(Path(name));
    return Path(name);
  }
};

TEST_F(IconLibraryTest, WrittenLibraryReadsBack) {
  TIconLibrary library;
  // LoadFromFile reports problems through LoadError, which must stay empty for a good file.
  library.LoadFromFile(WriteSample());
  EXPECT_TRUE(library.LoadError().isEmpty());
  const TIconList& icons = library.Icons();
  ASSERT_EQ(icons.Count(), 3);
  EXPECT_EQ(icons.Names(0), QStringLiteral("Alpha"));  // sorted, ignoring case
  EXPECT_EQ(icons.Names(1), QStringLiteral("beta"));
  EXPECT_EQ(icons.Names(2), QStringLiteral("Gamma"));
  const TIconImageList& alpha = icons.GetIcon(0)->Images();
  ASSERT_EQ(alpha.Count(), 3);
  EXPECT_EQ(alpha[1]->Size(), 24);
  EXPECT_EQ(alpha[1]->Info().BitCount, 32);
  EXPECT_EQ(alpha[1]->Icon()->Image().pixel(5, 5), 0x80FF0000u);
  // Gamma's second image is the 48-pixel one, and its far corner (47, 47) must hold the fill.
  EXPECT_EQ(icons.GetIcon(2)->Images()[1]->Size(), 48);
  EXPECT_EQ(icons.GetIcon(2)->Images()[1]->Icon()->Image().pixel(47, 47), 0xFF00FFFFu);
}

TEST_F(IconLibraryTest, FileLayoutOfOneIcon) {
  TIconLibrary library;
  auto icon = std::make_unique<TAdvancedIcon>();
  TIconResInfo info;
  info.Width = 16;
  info.Height = 16;
  info.Planes = 1;
  info.BitCount = 32;
  info.BytesInRes = 100;
  icon->Images().Add(std::make_unique<TICL16IconImage>(info, QByteArray(100, '\x5A')));
  library.Icons().AddIcon(QStringLiteral("A"), std::move(icon));
  library.SaveToFile(Path("one.icl"));
  const QByteArray b = ReadAll(Path("one.icl"));
  // One icon with a single 100-byte image gives a 365-byte file.
  ASSERT_EQ(b.size(), 365);
  EXPECT_EQ(b.left(2), "MZ");
  EXPECT_EQ(ReadWordLE(b, 60), 128);
  EXPECT_EQ(b.mid(126, 4), "IMNE");
  // The word at 166 locates the names: 128 + 108 = 236, where the names are found below. The
  // damage test clears it to remove the names table.
  EXPECT_EQ(ReadWordLE(b, 166), 108);
  EXPECT_EQ(ReadWordLE(b, 192), 0);  // alignment shift
  EXPECT_EQ(ReadWordLE(b, 194), 0x800E);
  const TNameRec group = ReadNameRec(b, 202);
  // The group block starts at 243, right after the 7 bytes of names at 236, and is 20 bytes long.
  // The image block follows at 263, and two zero bytes end the file: 263 + 100 + 2 = 365.
  EXPECT_EQ(group.rnOffset, 243);
  EXPECT_EQ(group.rnLength, 20);
  EXPECT_EQ(group.rnFlags, 0x1C30);
  EXPECT_EQ(group.rnID, 0x8001);
  EXPECT_EQ(ReadWordLE(b, 214), 0x8003);
  const TNameRec image = ReadNameRec(b, 222);
  EXPECT_EQ(image.rnOffset, 263);
  EXPECT_EQ(image.rnLength, 100);
  EXPECT_EQ(image.rnID, 0x8001);
  EXPECT_EQ(b.mid(236, 7), QByteArray("\3ICL\1A\0", 7));
  EXPECT_EQ(b.mid(243, 20), QByteArray::fromHex("0000010001001010000001002000640000000100"));
  EXPECT_EQ(b.mid(263, 100), QByteArray(100, '\x5A'));
  EXPECT_EQ(b.right(2), QByteArray(2, '\0'));
}

TEST_F(IconLibraryTest, AlignmentShiftMakesRoomForThePadding) {
  // 1170 icons of one 61-byte image: the size estimate allows a shift of 1, but the padded blocks need 2
  TIconLibrary library;
  for (int i = 0; i < 1170; ++i) {
    auto icon = std::make_unique<TAdvancedIcon>();
    TIconResInfo info;
    info.Width = 16;
    info.Height = 16;
    info.BytesInRes = 61;
    icon->Images().Add(std::make_unique<TICL16IconImage>(info, QByteArray(61, static_cast<char>(i))));
    // Names padded to four digits sort in index order, so GetIcon(i) can be checked against fill
    // byte i.
    library.Icons().AddIcon(QStringLiteral("I%1").arg(i, 4, 10, QLatin1Char('0')), std::move(icon));
  }
  library.SaveToFile(Path("many.icl"));
  // The word at 192 is the alignment shift written for this file, 2 here. Icons at the start,
  // middle and end must still read back with their own data.
  EXPECT_EQ(ReadWordLE(ReadAll(Path("many.icl")), 192), 2);
  TIconLibrary loaded;
  loaded.LoadFromFile(Path("many.icl"));
  ASSERT_EQ(loaded.Icons().Count(), 1170);
  for (int i : {0, 600, 1169})
    EXPECT_EQ(loaded.Icons().GetIcon(i)->Images()[0]->IconData(), QByteArray(61, static_cast<char>(i))) << i;
}

TEST_F(IconLibraryTest, WritingRefusesWhatTheFormCannotHold) {
  TIconLibrary empty;
  // FAIL is reached only if SaveToFile returns normally instead of throwing.
  try {
    empty.SaveToFile(Path("x.icl"));
    FAIL();
  } catch (const EICLReadError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unable to write Iconlibrary with no icons"));
  }
  // A 256-character name makes SaveToFile throw and leave no file behind, while 255 characters are
  // written and read back unchanged.
  TIconLibrary longName;
  longName.Icons().AddIcon(QString(256, u'n'), SolidIcon({{16, 0xFF000000}}));
  EXPECT_THROW(longName.SaveToFile(Path("x.icl")), EICLReadError);
  EXPECT_FALSE(QFile::exists(Path("x.icl")));
  TIconLibrary justFits;
  justFits.Icons().AddIcon(QString(255, u'n'), SolidIcon({{16, 0xFF000000}}));
  justFits.SaveToFile(Path("x.icl"));
  TIconLibrary loaded;
  loaded.LoadFromFile(Path("x.icl"));
  ASSERT_EQ(loaded.Icons().Count(), 1);
  EXPECT_EQ(loaded.Icons().Names(0), QString(255, u'n'));
}

// Each entry holds a label, a change applied to a copy of the good bytes, and the exact error text
// the reader must report.
struct Damage {
  const char* what;
  std::function<void(QByteArray&)> apply;
  const char* message;
};

TEST_F(IconLibraryTest, DamagedLibrariesReadNothing) {
  const QByteArray good = ReadAll(WriteSample());
  // The sample has 3 groups and 3 + 1 + 2 = 6 images. The names follow the 12-byte entries from
  // 212, as 212 + 12 * 2 = 236 in the one-icon layout.
  const int n = 3, m = 6;  // groups and images
  const int namesStart = 212 + 12 * (n + m);
  // Offsets follow the one-icon layout with n group entries and m image entries. 202 is the first
  // group entry's block offset, and 202 + 12 * n is the type word before the image entries. 210 +
  // 12 * n + 12 * k starts image entry k, with its length at +2 and its number at +6.
  const Damage damages[] = {
      {"wrong magic", [](QByteArray& b) { b[1] = 'X'; }, "Not a valid ICL File"},
      {"header offset below 60", [](QByteArray& b) { PatchWordLE(b, 60, 40); }, "Invalid Windows 16 Offset"},
      {"header offset past end", [](QByteArray& b) { PatchWordLE(b, 60, 0xFFF0); }, "Invalid Windows 16 Header"},
      {"no NE", [](QByteArray& b) { b[129] = 'X'; }, "Invalid Windows 16 Header"},
      {"no resource table", [](QByteArray& b) { PatchWordLE(b, 164, 0); }, "No Resources in file"},
      {"no names table", [](QByteArray& b) { PatchWordLE(b, 166, 0); }, "Names Table not found"},
      {"huge group count", [](QByteArray& b) { PatchWordLE(b, 196, 0xFFFF); }, "ResourceTable has an Error"},
      {"no image table", [](QByteArray& b) { PatchWordLE(b, 202 + 12 * n, 0x8001); }, "ResourceTable has an Error"},
      {"huge shift", [](QByteArray& b) { PatchWordLE(b, 192, 40); }, "ResourceTable has an Error"},
      {"group block past end", [](QByteArray& b) { PatchWordLE(b, 202, 0xFFFF); }, "ResourceTable has an Error"},
      {"image block past end", [](QByteArray& b) { PatchWordLE(b, 210 + 12 * n + 2, 0xFFFF); }, "ResourceTable has an Error"},
      {"unknown image number", [](QByteArray& b) { for (int k = 0; k < m; ++k) PatchWordLE(b, 210 + 12 * n + 12 * k + 6, 0x9000); },
       "Icon Resource Not Found"},
      {"image longer than its block", [](QByteArray& b) { PatchDWordLE(b, ReadWordLE(b, 202) + 6 + 8, 0x10000); },
       "ResourceTable has an Error"},
      {"huge image count in a group", [](QByteArray& b) { PatchWordLE(b, ReadWordLE(b, 202) + 4, 0xFFFF); },
       "ResourceTable has an Error"},
      {"names run past the end", [&](QByteArray& b) { b.truncate(namesStart + 3); }, "Names Table not found"},
  };
  // Each damaged copy must fail Execute with exactly the listed message and leave no icons behind.
  for (const Damage& d : damages) {
    QByteArray bytes = good;
    d.apply(bytes);
    WriteFile(Path("bad.icl"), bytes);
    T16BitReader reader(Path("bad.icl"));
    EXPECT_FALSE(reader.Execute()) << d.what;
    EXPECT_EQ(reader.ErrorText(), QString::fromLatin1(d.message)) << d.what;
    EXPECT_EQ(reader.Icons().Count(), 0) << d.what;
  }
  // Every 97th truncation length, stopping before the two trailing zero bytes, must also fail. The
  // cuts land in headers, tables and data alike.
  for (qsizetype length = 0; length < good.size() - 2; length += 97) {
    WriteFile(Path("short.icl"), good.left(length));
    T16BitReader reader(Path("short.icl"));
    EXPECT_FALSE(reader.Execute()) << length;
  }
}

TEST_F(IconLibraryTest, LibraryKeepsWhyNothingWasRead) {
  // A missing file leaves a "was not found" notice, and lookups answer -1.
  TIconListLibrary missing(Path("none.icl"));
  EXPECT_TRUE(missing.LoadError().contains(QStringLiteral("was not found")));
  EXPECT_EQ(missing.GetImageListIndex(QStringLiteral("Alpha")), -1);
  EXPECT_EQ(missing.CloseImageIndex(), -1);

  QByteArray bytes = ReadAll(WriteSample());
  // A broken byte 129 gives the library's own "is not an icon library" notice. Restoring it and
  // clearing the names offset passes the reader's message through instead.
  bytes[129] = 'X';
  WriteFile(Path("damaged.icl"), bytes);
  TIconListLibrary damaged(Path("damaged.icl"));
  EXPECT_TRUE(damaged.LoadError().contains(QStringLiteral("is not an icon library")));
  PatchWordLE(bytes, 166, 0);
  bytes[129] = 'E';
  WriteFile(Path("damaged.icl"), bytes);
  TIconListLibrary noNames(Path("damaged.icl"));
  EXPECT_TRUE(noNames.LoadError().contains(QStringLiteral("Names Table not found"))) << noNames.LoadError().toStdString();
  EXPECT_EQ(noNames.Icons().Count(), 0);
}

TEST_F(IconLibraryTest, FallbackLibraryStandsInForAFileThatReadsNothing) {
  const QString sample = WriteSample();
  QByteArray damaged = ReadAll(sample);
  PatchWordLE(damaged, 166, 0);  // no names table
  WriteFile(Path("damaged.icl"), damaged);
  WriteFile(Path("empty.icl"), QByteArray());
  TIconLibrary other;
  other.Icons().AddIcon(QStringLiteral("Delta"), SolidIcon({{16, 0xFF0000FF}}));
  other.SaveToFile(Path("other.icl"));

  struct Case {
    const char* file;
    const char* fallback;
    const char* error;  // part of LoadError; empty: none
    bool fallbackUsed;
    const char* icon;   // an icon the library then holds; empty: none
  } cases[] = {
      {"none.icl", "sample.icl", "was not found", true, "Alpha"},
      {"damaged.icl", "sample.icl", "Names Table not found", true, "Alpha"},
      {"empty.icl", "sample.icl", "is not an icon library", true, "Alpha"},
      {"other.icl", "sample.icl", "", false, "Delta"},
      {"none.icl", "missing-too.icl", "was not found", false, ""},
      {"none.icl", "", "was not found", false, ""},
  };
  for (const Case& c : cases) {
    // An empty fallback name is passed as a null QString, meaning no fallback.
    const QString fallback = *c.fallback ? Path(c.fallback) : QString();
    TIconListLibrary library(Path(c.file), fallback);
    const std::string label = std::string(c.file) + " / " + c.fallback;
    if (*c.error) {
      EXPECT_TRUE(library.LoadError().contains(QString::fromLatin1(c.error))) << label << ": "
                                                                             << library.LoadError().toStdString();
      EXPECT_TRUE(library.LoadError().contains(Path(c.file))) << label;  // the notice names the program's file
    } else {
      EXPECT_TRUE(library.LoadError().isEmpty()) << label;
    }
    EXPECT_EQ(library.FallbackUsed(), c.fallbackUsed) << label;
    if (*c.icon) {
      EXPECT_GE(library.GetImageListIndex(QString::fromLatin1(c.icon)), 0) << label;
      // Alpha comes from the three-icon sample, and Delta is other.icl's only icon.
      EXPECT_EQ(library.Icons().Count(), QString::fromLatin1(c.icon) == "Alpha" ? 3 : 1) << label;
    } else {
      EXPECT_EQ(library.Icons().Count(), 0) << label;
    }
  }
}

TEST_F(IconLibraryTest, TooFewNamesNameIconsAfterTheFile) {
  QByteArray bytes = ReadAll(WriteSample());
  const int namesStart = 212 + 12 * (3 + 6);
  // This skips the first 4-byte entry plus Alpha's length byte and five letters, landing on the
  // next name's length byte. A zero there ends the names after one.
  bytes[namesStart + 4 + 1 + 5] = 0;  // end the names after "Alpha"
  WriteFile(Path("library.icl"), bytes);
  TIconLibrary library;
  library.LoadFromFile(Path("library.icl"));
  ASSERT_EQ(library.Icons().Count(), 3);
  // With fewer names than icons, every icon, Alpha included, is named after the file's base name
  // with a three-digit number from 001.
  EXPECT_EQ(library.Icons().Names(0), QStringLiteral("library 001"));
  EXPECT_EQ(library.Icons().Names(2), QStringLiteral("library 003"));
}

TEST_F(IconLibraryTest, IconSelectionBySizeAndBitCount) {
  TIconLibrary source;
  auto icon = std::make_unique<TAdvancedIcon>();
  icon->Images().Add(LibraryImage(16, 0xFF111111, 4));
  icon->Images().Add(LibraryImage(16, 0xFF222222, 32));
  icon->Images().Add(LibraryImage(16, 0xFF333333, 32));
  icon->Images().Add(LibraryImage(32, 0xFF444444, 8));
  source.Icons().AddIcon(QStringLiteral("Pick"), std::move(icon));
  source.Icons().AddIcon(QStringLiteral("Empty"), std::make_unique<TAdvancedIcon>());
  source.SaveToFile(Path("pick.icl"));
  TIconListLibrary library(Path("pick.icl"));
  struct Case {
    TIconListSize size;
    int userSize;
    QRgb expected;
  };
  const Case cases[] = {
      {TIconListSize::ic16, 0, 0xFF222222},  // highest bit count, the first on a tie
      {TIconListSize::ic32, 0, 0xFF444444},
      {TIconListSize::ic24, 0, 0xFF111111},  // no such size: the first image
      {TIconListSize::icUser, 32, 0xFF444444},
      {TIconListSize::ic48, 0, 0xFF111111},
  };
  for (const Case& c : cases) {
    // The lookup ignores case, so "pick" finds "Pick".
    THiResIcon* found = library.GetIcon(QStringLiteral("pick"), c.size, c.userSize);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Image().pixel(0, 0), c.expected) << static_cast<int>(c.size);
  }
  // An unknown name and an icon without images both give nullptr.
  EXPECT_EQ(library.GetIcon(QStringLiteral("Unknown"), TIconListSize::ic16), nullptr);
  EXPECT_EQ(library.GetIcon(QStringLiteral("Empty"), TIconListSize::ic16), nullptr);
}

TEST_F(IconLibraryTest, ImageListsStayAlignedWithBlanks) {
  TIconListLibrary library(WriteSample());
  // Each of the three lists holds one entry per icon even where the icon lacks that size. The
  // missing sizes are transparent, so one index serves all lists.
  const int beta = library.GetImageListIndex(QStringLiteral("beta"));
  const int gamma = library.GetImageListIndex(QStringLiteral("Gamma"));
  const int alpha = library.GetImageListIndex(QStringLiteral("ALPHA"));
  EXPECT_EQ(library.GetImageListIndex(QStringLiteral("alpha")), alpha);
  EXPECT_EQ(library.GetImageListIndex(QStringLiteral("nothing")), -1);
  EXPECT_EQ(std::set<int>({beta, gamma, alpha}).size(), 3u);
  for (TCustomImageList* list : {&library.SmallImageList(), &library.MediumImageList(), &library.LargeImageList()})
    EXPECT_EQ(list->Count(), 3);
  // GetImageName returns ALPHA here rather than Alpha, and an empty string for 7, past the three
  // entries.
  EXPECT_EQ(library.GetImageName(alpha), QStringLiteral("ALPHA"));
  EXPECT_EQ(library.GetImageName(7), QString());

  EXPECT_EQ(qAlpha(library.MediumImageList().Image(beta).pixel(5, 5)), 0);  // beta has no 24-pixel image
  EXPECT_EQ(qAlpha(library.SmallImageList().Image(gamma).pixel(5, 5)), 0);
  EXPECT_EQ(library.SmallImageList().Image(beta).pixel(5, 5), 0xFF00FF00u);
  EXPECT_EQ(library.LargeImageList().Image(gamma).pixel(31, 31), 0xFF0000FFu);
  // Asking for a 24-pixel beta returns its only, 16-pixel icon.
  EXPECT_EQ(library.GetIcon(QStringLiteral("beta"), TIconListSize::ic24)->Width(), 16);
}

TEST_F(IconLibraryTest, DrawingFromTheListsAndGlyphs) {
  TIconListLibrary library(WriteSample());
  QImage canvas(40, 40, QImage::Format_ARGB32);
  struct Case {
    TIconListSize size;
    bool enabled;
    QRgb expected;  // at (2, 2)
  };
  const QColor h = ToQColor(clHighlight);
  // Disabled, the red pixel comes out as the average of red and the palette's highlight colour.
  // Alpha has no 48-pixel image, so that size leaves the canvas white.
  const Case cases[] = {
      {TIconListSize::ic16, true, 0xFFFF0000},
      {TIconListSize::ic32, true, 0xFF800000},
      {TIconListSize::ic48, true, 0xFFFFFFFF},  // nothing drawn
      {TIconListSize::ic16, false, qRgb((255 + h.red()) / 2, h.green() / 2, h.blue() / 2)},
  };
  for (const Case& c : cases) {
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    library.Draw(p, 0, 0, c.enabled, c.size, QStringLiteral("Alpha"));
    p.end();
    EXPECT_EQ(canvas.pixel(2, 2), c.expected) << static_cast<int>(c.size) << c.enabled;
  }
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  library.Draw(p, 0, 0, true, TIconListSize::ic24, library.GetImageListIndex(QStringLiteral("Alpha")));
  p.end();
  EXPECT_EQ(qRed(canvas.pixel(2, 2)), 255);
  EXPECT_EQ(qRed(canvas.pixel(30, 30)), 255);
  EXPECT_LT(qGreen(canvas.pixel(2, 2)), 255);  // the half-transparent 24-pixel image over white

  // Pixel (0, 0) takes the passed TColor green, and (10, 10) keeps Gamma's blue fill. An unknown
  // name gives a null image.
  const QImage glyph = library.CreateGlyph(QStringLiteral("Gamma"), TIconListSize::ic32, 0, 0x00FF00);
  ASSERT_EQ(glyph.size(), QSize(32, 32));
  EXPECT_EQ(glyph.pixel(0, 0), 0xFF00FF00u);
  EXPECT_EQ(glyph.pixel(10, 10), 0xFF0000FFu);
  EXPECT_TRUE(library.CreateGlyph(QStringLiteral("nothing"), TIconListSize::ic32, 0, 0).isNull());
}

TEST(BuiltIconLibraryTest, HoldsEveryIconTheProgramAsksFor) {
  // The library built with the program must load without error. Each icon the program asks for
  // must show more nearly opaque pixels (alpha above 200) than the image's width in every list, so
  // a blank entry fails.
  TIconListLibrary library(QStringLiteral(QUILLON_ICONLIB_FILE));
  ASSERT_TRUE(library.LoadError().isEmpty()) << library.LoadError().toStdString();
  EXPECT_GE(library.OpenImageIndex(), 0);
  EXPECT_GE(library.CloseImageIndex(), 0);
  EXPECT_GE(library.CloseWindowImageIndex(), 0);
  const char* names[] = {"GrayArrowDown", "GrayArrowRight", "GrayClose", "PauseButton", "PlayButton",
                         "MinimizeButton", "AdminButton", "Enter", "Alert", "Help", "Users", "DownArrow",
                         "UpArrow", "Web-update", "Selfextract"};
  for (const char* name : names) {
    const int index = library.GetImageListIndex(QString::fromLatin1(name));
    ASSERT_GE(index, 0) << name;
    for (TCustomImageList* list : {&library.SmallImageList(), &library.MediumImageList(), &library.LargeImageList()}) {
      const QImage& image = list->Image(index);
      int opaque = 0;
      for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
          opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
      EXPECT_GT(opaque, image.width()) << name << " at " << image.width();
    }
  }
}

}  // namespace
