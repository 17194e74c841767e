/*
 * Tests how a project entry paints itself in the panel layouts (default and compact) and in the
 * list layout (qllNone), by drawing into an image and reading pixels back. TestEntry answers each
 * getter the drawing reads from a settable field. Paint draws the entry over a black image with a
 * fixed background, and At reads a pixel as a TColor. ColumnsOf reduces a colour to the columns
 * where it appears, so the extent and order of drawn text can be compared without knowing the
 * font's shapes. DpiGuard sets the screen PPI for one scope, so the row layouts are checked at 96
 * and 192.
 */
#include "model/QuillonDrawUnit.h"

#include "graphics/MirelFrmUtils.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace {
// A drawable entry with settable values.
class TestEntry : public TProjectData {
public:
  QString GetName() const override { return name; }
  QString GetTotalTimeStr(TQUilLayout) const override { return total; }
  bool GetActive() const override { return active; }
  TColor GetColor() const override { return color; }
  bool GetArchived() const override { return archived; }
  bool GetCloud() const override { return cloud; }
  bool GetCloudEmpty() const override { return cloudEmpty; }
  // An empty flag list is reported as no flags, as the base entry does.
  const TProjectFlagList* GetFlags() override { return flags.empty() ? nullptr : &flags; }
  QString GetAttrText() const override { return attributes; }
  const QImage* GetPicture(bool Large) const override {
    const QImage& p = Large ? pictureLarge : pictureSmall;
    // A null image counts as no picture, and the drawing then falls back to the generated mark.
    return p.isNull() ? nullptr : &p;
  }

  QString name = QStringLiteral("Project");
  QString total;
  bool active = false;
  // TColor keeps red in the low byte, which is why pure blue later reads as 0xFF0000.
  TColor color = 0x0000C0;  // dark red
  bool archived = false;
  bool cloud = false;
  bool cloudEmpty = false;
  TProjectFlagList flags;
  QString attributes;
  QImage pictureLarge;
  QImage pictureSmall;
};

// Differs from the black fill, so painted background is told apart from pixels the drawing left
// alone.
constexpr TColor Background = 0xF4F4F4;

QImage Paint(TestEntry& entry, TQUilLayout layout, QSize size, TAeroButtonState state = TAeroButtonState::bsNormal) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter p(&image);
  entry.Draw(p, QRect(QPoint(0, 0), size), layout, state, Background);
  return image;
}

TColor At(const QImage& image, int x, int y) {
  return FromQRgb(image.pixel(x, y));
}

// Columns of the pixels of exactly that colour inside the rectangle.
std::vector<int> ColumnsOf(const QImage& image, const QRect& area, TColor color) {
  std::vector<int> columns;
  // Scans column by column and records a column at its first matching pixel. The result is sorted
  // with no repeats, so front() and back() bound that colour.
  for (int x = area.left(); x <= area.right(); ++x)
    for (int y = area.top(); y <= area.bottom(); ++y)
      if (At(image, x, y) == color) {
        columns.push_back(x);
        break;
      }
  return columns;
}

class DpiGuard {
public:
  explicit DpiGuard(int ppi) : fOld(CurrentPPI) { SetCurrentPPI(ppi); }
  ~DpiGuard() { SetCurrentPPI(fOld); }

private:
  int fOld;
};
}  // namespace

TEST(QuillonDrawUnit, BaseEntryAndTotalsHaveTheirDefaults) {
  TProjectData entry;
  EXPECT_EQ(entry.GetFlags(), nullptr);
  EXPECT_EQ(entry.GetColor(), 0x008000);
  EXPECT_EQ(entry.GetPicture(true), nullptr);
  TStringList tasks;
  EXPECT_FALSE(entry.GetTaskList(tasks));
  TProjectTotals totals;
  for (TQUilLayout layout : {TQUilLayout::qllDefault, TQUilLayout::qllCompact, TQUilLayout::qllNone})
    EXPECT_EQ(totals.GetTotalStr(layout), "none");
  EXPECT_EQ(FontNames[static_cast<int>(TQUilFontType::ftCalibriLight)], "Calibri");
  EXPECT_EQ(LightFontNames[static_cast<int>(TQUilFontType::ftCalibriLight)], "Calibri Light");
  EXPECT_EQ(LightFontNames[static_cast<int>(TQUilFontType::ftArialLight)], "Arial Light");
}

TEST(QuillonDrawUnit, GeneratedMarkIsASquareWithoutItsLowerRightQuarter) {
  for (int size : {16, 32}) {
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setBrush(Qt::green);
    DrawQUILIcon(p, 4, 2, size, 0xFF0000);
    // The drawing restores the caller's brush.
    EXPECT_EQ(p.brush().color(), QColor(Qt::green));
    p.end();
    // For size 32, half is 16. (4, 2), (35, 17) and (19, 33) lie in the mark, (20, 18) starts the
    // missing quarter, and (35, 33) is inside it. (36, 2) and (4, 34) are just outside.
    const int half = size / 2;
    EXPECT_EQ(At(image, 4, 2), 0xFF0000) << size;
    EXPECT_EQ(At(image, 4 + size - 1, 2 + half - 1), 0xFF0000) << size;
    EXPECT_EQ(At(image, 4 + half - 1, 2 + size - 1), 0xFF0000) << size;
    EXPECT_EQ(At(image, 4 + half, 2 + half), clWhite) << size;
    EXPECT_EQ(At(image, 4 + size - 1, 2 + size - 1), clWhite) << size;
    EXPECT_EQ(At(image, 4 + size, 2), clWhite) << size;
    EXPECT_EQ(At(image, 4, 2 + size), clWhite) << size;
  }
}

TEST(QuillonDrawUnit, PanelLayoutsPaintStripMarkAndBackground) {
  for (TQUilLayout layout : {TQUilLayout::qllDefault, TQUilLayout::qllCompact}) {
    TestEntry entry;
    const QImage image = Paint(entry, layout, QSize(268, 26));
    // The colour strip fills columns 0 to 25 over the whole 26-pixel row, and the background
    // starts at column 26.
    EXPECT_EQ(At(image, 0, 0), entry.color);
    EXPECT_EQ(At(image, 25, 25), entry.color);
    EXPECT_EQ(At(image, 26, 0), Background);
    // The 16-pixel mark at (30, 5).
    EXPECT_EQ(At(image, 30, 5), entry.color);
    // (45, 12) is in the right half's top quarter and (30, 20) in the lower left. (40, 16) falls
    // in the cut-away quarter, which spans columns 38 to 45 and rows 13 to 20.
    EXPECT_EQ(At(image, 45, 12), entry.color);
    EXPECT_EQ(At(image, 30, 20), entry.color);
    EXPECT_EQ(At(image, 40, 16), Background);
    EXPECT_EQ(At(image, 150, 24), Background);
  }
}

TEST(QuillonDrawUnit, PanelLayoutDrawsThePictureInPlaceOfTheMark) {
  TestEntry entry;
  entry.pictureSmall = QImage(20, 20, QImage::Format_RGB32);
  entry.pictureSmall.fill(QColor(0, 0, 255));
  const QImage image = Paint(entry, TQUilLayout::qllDefault, QSize(268, 26));
  // Z = 20: drawn at (30, (26 - 20) div 2 = 3), the lower right corner too.
  EXPECT_EQ(At(image, 30, 3), 0xFF0000);
  // 30 + 19 = 49 and 3 + 19 = 22 give the picture's last pixel, and the row above it is
  // background, so the picture is centred vertically.
  EXPECT_EQ(At(image, 49, 22), 0xFF0000);
  EXPECT_EQ(At(image, 30, 2), Background);
}

TEST(QuillonDrawUnit, ListLayoutPaintsBarAndLargeMark) {
  TestEntry entry;
  const QImage image = Paint(entry, TQUilLayout::qllNone, QSize(300, 40));
  // The list bar covers columns 0 to 9 over the full 40-pixel height.
  EXPECT_EQ(At(image, 0, 20), entry.color);
  EXPECT_EQ(At(image, 9, 39), entry.color);
  EXPECT_EQ(At(image, 10, 20), Background);
  // The 32-pixel mark at (16, (40 - 32) div 2 = 4).
  EXPECT_EQ(At(image, 16, 4), entry.color);
  // 16 + 31 = 47 and 4 + 15 = 19 give the upper right, and 4 + 31 = 35 the lower left. (40, 30)
  // lies in the cut-away quarter, which spans columns 32 to 47 and rows 20 to 35.
  EXPECT_EQ(At(image, 47, 19), entry.color);
  EXPECT_EQ(At(image, 16, 35), entry.color);
  EXPECT_EQ(At(image, 40, 30), Background);
}

TEST(QuillonDrawUnit, NameIsGreyOnlyForArchivedProjectsInTheList) {
  const QRect nameRow(60, 4, 200, 14);
  struct Case {
    TQUilLayout layout;
    bool archived;
    TColor expected;
    TColor absent;
  } cases[] = {
      {TQUilLayout::qllNone, false, 0x3D3D4D, 0x808080},
      {TQUilLayout::qllNone, true, 0x808080, 0x3D3D4D},
      {TQUilLayout::qllDefault, true, 0x3D3D4D, 0x808080},
  };
  for (const Case& c : cases) {
    TestEntry entry;
    entry.name = QStringLiteral("HHHHHHHH");
    entry.archived = c.archived;
    const QImage image = Paint(entry, c.layout, QSize(300, 40));
    // The name sits at a different place in each layout, so the search row is chosen per layout.
    const QRect row = c.layout == TQUilLayout::qllNone ? nameRow : QRect(50, 4, 100, 14);
    EXPECT_FALSE(ColumnsOf(image, row, c.expected).empty()) << c.archived;
    EXPECT_TRUE(ColumnsOf(image, row, c.absent).empty()) << c.archived;
  }
}

TEST(QuillonDrawUnit, FlagsTakeTheirColourOrTheProjectsAndRecordTheirRectangles) {
  TestEntry entry;
  entry.name = QStringLiteral("P");
  // A flag given clNone takes the project's colour, while one given its own colour keeps it.
  entry.flags.push_back(std::make_unique<TProjectFlag>(QChar(0xF024), clNone, QStringLiteral("a")));
  entry.flags.push_back(std::make_unique<TProjectFlag>(QChar(0xF024), 0x00C000, QStringLiteral("b")));
  const QImage image = Paint(entry, TQUilLayout::qllNone, QSize(300, 40));
  const QRect first = entry.flags[0]->FlagRect;
  const QRect second = entry.flags[1]->FlagRect;
  ASSERT_FALSE(first.isEmpty());
  // The flags sit side by side on one row, each starting where the previous one ends, right of
  // where the name begins.
  EXPECT_EQ(second.left() - first.left(), first.width());
  EXPECT_EQ(first.top(), second.top());
  EXPECT_GT(first.left(), 60);
  EXPECT_FALSE(ColumnsOf(image, first, entry.color).empty());
  EXPECT_TRUE(ColumnsOf(image, first, 0x00C000).empty());
  EXPECT_FALSE(ColumnsOf(image, second, 0x00C000).empty());
}

TEST(QuillonDrawUnit, AttributesLongerThanTenCharactersAreCut) {
  const auto greyWidth = [](const QString& attributes) {
    TestEntry entry;
    entry.name = QStringLiteral("P");
    entry.attributes = attributes;
    const QImage image = Paint(entry, TQUilLayout::qllNone, QSize(400, 40));
    // Attributes are drawn in grey in the list row, so the span of grey columns measures how much
    // of them shows.
    const std::vector<int> columns = ColumnsOf(image, QRect(60, 0, 340, 22), 0x808080);
    return columns.empty() ? 0 : columns.back() - columns.front();
  };
  const int ten = greyWidth(QStringLiteral("WWWWWWWWWW"));
  const int eleven = greyWidth(QStringLiteral("WWWWWWWWWWW"));
  const int cut = greyWidth(QStringLiteral("WWWWWWWW..."));
  EXPECT_GT(ten, 0);
  // Ten characters show whole. Eleven are cut to their first eight followed by "...", so they draw
  // exactly like "WWWWWWWW..." and narrower than ten.
  EXPECT_EQ(eleven, cut);
  EXPECT_LT(eleven, ten);
}

TEST(QuillonDrawUnit, CompactTimeShowsWholeBeforeTheMenuButtonAndTheNameGivesWay) {
  for (int ppi : {96, 192}) {
    DpiGuard dpi(ppi);
    const int width = ScaleForDpi(188);
    const QRect line(0, 0, width, ScaleForDpi(26));
    QFont plain(QStringLiteral("Calibri"));
    plain.setPointSize(10);
    // Half the width of "88:88" in Calibri 10 pt is a lower bound that tells a whole time from one
    // cut to "...".
    const int timeWidth = QFontMetrics(plain).horizontalAdvance(QStringLiteral("88:88"));

    TestEntry entry;
    entry.name.clear();
    entry.total = QStringLiteral("88:88");
    // Drawn with no name, the time's columns give its own extent.
    const std::vector<int> time = ColumnsOf(Paint(entry, TQUilLayout::qllCompact, line.size()), line, 0x3D3D4D);
    ASSERT_FALSE(time.empty()) << ppi;
    EXPECT_GT(time.back() - time.front(), timeWidth / 2) << ppi;  // not cut to "..."
    EXPECT_LE(time.back(), width - ScaleForDpi(26)) << ppi;                    // clear of the menu button

    entry.name = QString(60, u'H');
    const std::vector<int> both = ColumnsOf(Paint(entry, TQUilLayout::qllCompact, line.size()), line, 0x3D3D4D);
    // Finding the time's first column among both texts locates where the time starts. The column
    // before it is the name's last.
    const auto timeStart = std::find(both.begin(), both.end(), time.front());
    ASSERT_NE(timeStart, both.end()) << ppi;
    ASSERT_NE(timeStart, both.begin()) << ppi;
    EXPECT_EQ(both.back(), time.back()) << ppi;
    EXPECT_GE(*timeStart - *(timeStart - 1), ScaleForDpi(4)) << ppi;  // the name ends before the time
    EXPECT_GT(*(timeStart - 1), ScaleForDpi(100)) << ppi;              // and has the rest of the line
  }
}

// A row of the default layout as the panel shows it at 100 projects: totals of any size show whole before the
// menu button, and the name, whole or cut, ends before the time.
TEST(QuillonDrawUnit, DefaultTimeShowsWholeAndTheNameEndsBeforeIt) {
  for (int ppi : {96, 192}) {
    DpiGuard dpi(ppi);
    const QSize row(ScaleForDpi(268), ScaleForDpi(26));
    const QSize wide(ScaleForDpi(2000), row.height());
    // Totals from a few hours to five-digit hours check that the time widens instead of being cut.
    for (const char* total : {"2 h 5 m", "942 h 34 m", "1496 h 45 m", "12345 h 59 m"}) {
      SCOPED_TRACE(total);
      TestEntry entry;
      entry.name.clear();
      entry.total = QString::fromLatin1(total);
      // On a very wide row the time has room to show whole, so its width there is the reference.
      const std::vector<int> alone =
          ColumnsOf(Paint(entry, TQUilLayout::qllDefault, wide), QRect(QPoint(0, 0), wide), 0x3D3D4D);
      const std::vector<int> time =
          ColumnsOf(Paint(entry, TQUilLayout::qllDefault, row), QRect(QPoint(0, 0), row), 0x3D3D4D);
      if (time.empty()) {
        // Records the failure and goes on with the other totals instead of ending the loop.
        ADD_FAILURE() << ppi << " " << total << " not drawn";
        continue;
      }
      EXPECT_EQ(time.back() - time.front(), alone.back() - alone.front()) << ppi << " " << total << " is whole";
      // The right-hand 21 pixels, scaled for the PPI, stay clear for the menu button.
      EXPECT_LE(time.back(), row.width() - ScaleForDpi(21)) << ppi << total;  // clear of the menu button

      // Names of every length up to one far too long: whole ones end before the time as much as cut ones.
      for (int length = 1; length <= 40; ++length) {
        entry.name = QString(length, u'H');
        const std::vector<int> both =
            ColumnsOf(Paint(entry, TQUilLayout::qllDefault, row), QRect(QPoint(0, 0), row), 0x3D3D4D);
        const auto timeStart = std::find(both.begin(), both.end(), time.front());
        ASSERT_NE(timeStart, both.end()) << ppi << " " << length;
        ASSERT_NE(timeStart, both.begin()) << ppi << " " << length;
        EXPECT_EQ(both.back(), time.back()) << ppi << " " << length;
        EXPECT_GE(*timeStart - *(timeStart - 1), ScaleForDpi(4)) << ppi << " " << length << ": the name ends before";
      }
    }
  }
}
