// The host's drawing callback on a QImage canvas: text placement and ellipsis, font heights, brushes, lines and
// pictures.

#include "TemplateTestSupport.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

const QRgb White = qRgb(255, 255, 255);

// A white canvas with the callback drawing on it at Scale.
class DrawCallbackTest : public ::testing::Test {
protected:
  void Begin(double Scale = 10.0) {
    image = QImage(1200, 400, QImage::Format_RGB32);
    image.fill(White);
    painter.begin(&image);
    SetTemplateCanvas(&painter, Scale);
  }
  void TearDown() override {
    SetTemplateCanvas(nullptr, 1.0);
    if (painter.isActive())
      painter.end();
  }
  int32_t Call(int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4, const QString& Text = {},
               int32_t Result = -7) {
    TemplateDrawCallback(Command, P1, P2, P3, P4, reinterpret_cast<const char16_t*>(Text.utf16()), &Result);
    return Result;
  }
  QImage Finish() {
    painter.end();
    return image;
  }
  // The columns and rows that hold non-white pixels: left, top, right, bottom (-1 when none).
  static QRect Inked(const QImage& Image) {
    int left = Image.width(), right = -1, top = Image.height(), bottom = -1;
    for (int y = 0; y < Image.height(); ++y)
      for (int x = 0; x < Image.width(); ++x)
        if (Image.pixel(x, y) != White) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
  }

  QImage image;
  QPainter painter;
};

TEST_F(DrawCallbackTest, PlacesTextByAlignment) {
  struct Case {
    int32_t p3, p4;
    QString text;
    int left, right;  // where the ink may start and end (inclusive), -1: no ink at all
  };
  // The font: cell height 40 at Scale 10 for the size 4; "WWWW" is w wide.
  Begin();
  Call(tdcSetFont, 0, 4, 0, 0, QStringLiteral("DejaVu Sans"));
  const int w = Call(tdcTextWidth, 0, 0, 0, 0, QStringLiteral("WWWW"));
  Finish();
  ASSERT_GT(w, 40);
  const Case cases[] = {
      {0, 0, QStringLiteral("WWWW"), 500, 500 + w},          // starts at P1
      {1, 0, QStringLiteral("WWWW"), 500 - w, 500},          // ends at P1
      {2, 0, QStringLiteral("WWWW"), 500 - w / 2, 500 + w - w / 2},  // centred on P1
      {7, 0, QStringLiteral("WWWW"), -1, -1},                // other alignments without a box: nothing
      {0, 400, QStringLiteral("WWWW"), 500, 500 + w},        // left in the box
      {1, 400, QStringLiteral("WWWW"), 900 - w, 900},        // right in the box
      {2, 400, QStringLiteral("WWWW"), 700 - w / 2 - 1, 700 + w / 2 + 1},  // centred in the box
      {7, 400, QStringLiteral("WWWW"), 500, 500 + w},        // other alignments in a box: left
  };
  for (const Case& c : cases) {
    Begin();
    Call(tdcSetFont, 0, 4, 0, 0, QStringLiteral("DejaVu Sans"));
    Call(tdcDrawText, 500, 100, c.p3, c.p4, c.text);
    const QRect ink = Inked(Finish());
    if (c.left < 0) {
      EXPECT_TRUE(ink.isNull()) << c.p3 << "/" << c.p4;
      continue;
    }
    ASSERT_FALSE(ink.isNull()) << c.p3 << "/" << c.p4;
    EXPECT_GE(ink.left(), c.left) << c.p3 << "/" << c.p4;
    EXPECT_LE(ink.left(), c.left + 8) << c.p3 << "/" << c.p4;
    EXPECT_LE(ink.right(), c.right) << c.p3 << "/" << c.p4;
    EXPECT_GE(ink.right(), c.right - 8) << c.p3 << "/" << c.p4;
    // The top of the text is P2; it stays inside its line.
    EXPECT_GE(ink.top(), 100);
    EXPECT_LT(ink.bottom(), 140);
  }
}

TEST_F(DrawCallbackTest, CutsTooLongTextWithAnEllipsisInsideItsBox) {
  Begin();
  Call(tdcSetFont, 0, 4, 0, 0, QStringLiteral("DejaVu Sans"));
  const QString text = QStringLiteral("A description far too long for its column of the table");
  ASSERT_GT(Call(tdcTextWidth, 0, 0, 0, 0, text), 300);
  Call(tdcDrawText, 100, 100, 0, 300, text);
  const QRect ink = Inked(Finish());
  EXPECT_GE(ink.left(), 100);
  EXPECT_LT(ink.right(), 400);
  // The ellipsis: three dots at the end, on the lower part of the line.
  QImage tail = image.copy(ink.right() - 25, 100, 26, 40);
  EXPECT_FALSE(Inked(tail).isNull());
}

TEST_F(DrawCallbackTest, SetsFontsByCellHeight) {
  // The size 6 on a printable width of 4100 (Scale 10) gives the height 60.
  Begin(4100 / 410.0);
  EXPECT_EQ(Call(tdcSetFont, 0, 6, 0x0000FF, 1, QStringLiteral("Calibri")), 60);
  EXPECT_EQ(Call(tdcTextHeight, 0, 0, 0, 0, QStringLiteral("Hj")), 60);
  const QFontMetrics metrics(TemplateCanvasFont(), &image);
  EXPECT_EQ(metrics.ascent() + metrics.descent(), 60);
  EXPECT_TRUE(TemplateCanvasFont().bold());
  EXPECT_FALSE(TemplateCanvasFont().italic());
  // Styles 0 to 3; other values keep the style.
  Call(tdcSetFont, 0, 6, 0, 3, QStringLiteral("Calibri"));
  EXPECT_TRUE(TemplateCanvasFont().bold() && TemplateCanvasFont().italic());
  Call(tdcSetFont, 0, 6, 0, 9, QStringLiteral("Calibri"));
  EXPECT_TRUE(TemplateCanvasFont().bold() && TemplateCanvasFont().italic());
  Call(tdcSetFont, 0, 6, 0, 0, QStringLiteral("Calibri"));
  EXPECT_FALSE(TemplateCanvasFont().bold() || TemplateCanvasFont().italic());
  // The font colour: red in the low byte.
  Call(tdcSetFont, 0, 6, 0x0000FF, 0, QStringLiteral("DejaVu Sans"));
  Call(tdcDrawText, 10, 10, 0, 0, QStringLiteral("HHHH"));
  const QImage drawn = Finish();
  const QRect ink = Inked(drawn);
  bool red = false;
  for (int y = ink.top(); y <= ink.bottom(); ++y)
    for (int x = ink.left(); x <= ink.right(); ++x)
      red |= drawn.pixel(x, y) == qRgb(255, 0, 0);
  EXPECT_TRUE(red);
  // Halves of Round go to the even neighbour: 2.5 x 5 = 12.5 gives 12.
  Begin(2.5);
  EXPECT_EQ(Call(tdcSetFont, 0, 5, 0, 0, QStringLiteral("Calibri")), 12);
  Finish();
  // The PDF's fall-back font stands second behind every font the template sets.
  painter.begin(&image);
  SetTemplateCanvas(&painter, 10.0, QStringLiteral("DejaVu Serif"));
  EXPECT_EQ(TemplateCanvasFont().families(), QStringList({QStringLiteral("Arial"), QStringLiteral("DejaVu Serif")}));
  Call(tdcSetFont, 0, 6, 0, 0, QStringLiteral("Calibri"));
  EXPECT_EQ(TemplateCanvasFont().families(), QStringList({QStringLiteral("Calibri"), QStringLiteral("DejaVu Serif")}));
}

TEST_F(DrawCallbackTest, FillsWithASolidBrushOnly) {
  Begin();
  Call(tdcSetBrush, 0, 0, 0x0000FF, 0);
  Call(tdcFillRect, 10, 10, 110, 60);
  EXPECT_TRUE(Inked(image).isNull());
  Call(tdcSetBrush, 0, 0, 0x0000FF, 1);
  Call(tdcFillRect, 10, 10, 110, 60);
  // Red in the low byte; the right and bottom edges stay out.
  EXPECT_EQ(Inked(image), QRect(QPoint(10, 10), QPoint(109, 59)));
  EXPECT_EQ(image.pixel(50, 30), qRgb(255, 0, 0));
  // Another fill value keeps the style and takes the colour.
  Call(tdcSetBrush, 0, 0, 0xFF0000, 5);
  Call(tdcFillRect, 200, 10, 210, 20);
  EXPECT_EQ(image.pixel(205, 15), qRgb(0, 0, 255));
  // A solid brush is the background of text; a clear one leaves it.
  Call(tdcSetFont, 0, 4, 0, 0, QStringLiteral("DejaVu Sans"));
  Call(tdcSetBrush, 0, 0, 0x00FF00, 1);
  Call(tdcDrawText, 300, 100, 0, 200, QStringLiteral("i"));
  EXPECT_EQ(image.pixel(480, 120), qRgb(0, 255, 0));
  Call(tdcSetBrush, 0, 0, 0x00FF00, 0);
  Call(tdcDrawText, 300, 200, 0, 200, QStringLiteral("i"));
  EXPECT_EQ(image.pixel(480, 220), White);
  Finish();
}

TEST_F(DrawCallbackTest, DrawsLinesWithThePen) {
  Begin();
  Call(tdcSetPen, 0, 0, 0xFF0000, 4);
  Call(tdcLine, 100, 50, 300, 50);
  Call(tdcMoveTo, 400, 100, 0, 0);
  Call(tdcLineTo, 400, 200, 0, 0);
  Call(tdcLineTo, 500, 200, 0, 0);
  const QImage drawn = Finish();
  EXPECT_EQ(drawn.pixel(200, 50), qRgb(0, 0, 255));
  EXPECT_EQ(drawn.pixel(200, 60), White);
  EXPECT_EQ(drawn.pixel(400, 150), qRgb(0, 0, 255));
  EXPECT_EQ(drawn.pixel(450, 200), qRgb(0, 0, 255));
}

TEST_F(DrawCallbackTest, DrawsPicturesFittedIntoTheirBox) {
  TestTemplates folder;
  QImage logo(200, 100, QImage::Format_RGB32);
  logo.fill(qRgb(0, 0, 255));
  ASSERT_TRUE(logo.save(folder.Path(QStringLiteral("logo.png"))));
  struct Case {
    int32_t alignment;
    int left;  // -1: nothing drawn
  } const cases[] = {{0, 100}, {1, 300}, {2, 200}, {3, -1}};
  for (const Case& c : cases) {
    Begin();
    // A box of 300 x 50: the picture becomes 100 x 50.
    EXPECT_EQ(Call(tdcDrawImage, 100, 20, 300, 50, QStringLiteral("logo.png"), c.alignment), 50);
    const QRect ink = Inked(Finish());
    if (c.left < 0) {
      EXPECT_TRUE(ink.isNull());
      continue;
    }
    EXPECT_EQ(ink, QRect(c.left, 20, 100, 50)) << c.alignment;
  }
  // An absolute name; a missing file leaves Result and the canvas alone.
  Begin();
  EXPECT_EQ(Call(tdcDrawImage, 0, 0, 300, 50, folder.Path(QStringLiteral("logo.png")), 0), 50);
  Finish();
  Begin();
  EXPECT_EQ(Call(tdcDrawImage, 0, 0, 300, 50, QStringLiteral("missing.png"), 2), 2);
  EXPECT_TRUE(Inked(Finish()).isNull());
}

TEST_F(DrawCallbackTest, DoesNothingWithoutACanvas) {
  SetTemplateCanvas(nullptr, 1.0);
  EXPECT_EQ(Call(tdcSetFont, 0, 6, 0, 0, QStringLiteral("Calibri")), -7);
  EXPECT_EQ(Call(tdcTextWidth, 0, 0, 0, 0, QStringLiteral("Hj")), -7);
  Call(tdcFillRect, 0, 0, 10, 10);
}

}  // namespace
