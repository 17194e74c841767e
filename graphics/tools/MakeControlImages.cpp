// Draws the images of the own controls from glyphs of the FontAwesome font into a folder, for the controls'
// resource: the screen picker's image and cursor and the rich-text toolbar's images.
//   quillon_make_control_images <fontawesome-webfont.ttf> <folder>

#include "GlyphPath.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <cstdio>

namespace {

struct ImageDef {
  const char* file;
  char32_t glyph;  // FontAwesome code point
  QRgb color;
};

const ImageDef ToolbarImages[] = {
    {"toolbar-undo.png", 0xF0E2, 0xFF2F6DB5},      // undo
    {"toolbar-cut.png", 0xF0C4, 0xFF404040},       // scissors
    {"toolbar-copy.png", 0xF0C5, 0xFF404040},      // files
    {"toolbar-paste.png", 0xF0EA, 0xFF8A6D3B},     // clipboard
    {"toolbar-bold.png", 0xF032, 0xFF202020},      // bold
    {"toolbar-italic.png", 0xF033, 0xFF202020},    // italic
    {"toolbar-underline.png", 0xF0CD, 0xFF202020}, // underline
    {"toolbar-left.png", 0xF036, 0xFF303030},      // align left
    {"toolbar-center.png", 0xF037, 0xFF303030},    // align centre
    {"toolbar-right.png", 0xF038, 0xFF303030},     // align right
    {"toolbar-bullets.png", 0xF0CA, 0xFF303030},   // unordered list
};

constexpr char32_t Eyedropper = 0xF1FB;

QImage Blank(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  return image;
}

QImage Glyph(const QRawFont& font, char32_t glyph, QRgb color, int size) {
  QImage image = Blank(size);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(FittedGlyphPath(font, glyph, 0, size, 1.0), QColor::fromRgba(color));
  return image;
}

// The screen picker's cursor: a black dropper with a white rim, its tip at the bottom-left corner of the
// drawing (the cursor's hot spot, 2 pixels in from the left and bottom edges of the 32-pixel image).
QImage Cursor(const QRawFont& font) {
  QImage image = Blank(32);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const QPainterPath path = FittedGlyphPath(font, Eyedropper, 0, 32, 2.0);
  p.strokePath(path, QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.fillPath(path, Qt::black);
  return image;
}

bool Save(const QImage& image, const QDir& folder, const char* file) {
  const QString path = folder.filePath(QString::fromLatin1(file));
  if (image.save(path, "PNG"))
    return true;
  std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <fontawesome-webfont.ttf> <folder>\n", argv[0]);
    return 2;
  }
  const QRawFont font(QString::fromLocal8Bit(argv[1]), 64);
  if (!font.isValid()) {
    std::fprintf(stderr, "cannot read the font %s\n", argv[1]);
    return 1;
  }
  const QDir folder(QString::fromLocal8Bit(argv[2]));
  if (!folder.mkpath(QStringLiteral(".")))
    return 1;
  bool ok = Save(Glyph(font, Eyedropper, 0xFF303030, 16), folder, "colorpick.png") &&
            Save(Cursor(font), folder, "colorpick-cursor.png");
  for (const ImageDef& def : ToolbarImages)
    ok = ok && Save(Glyph(font, def.glyph, def.color, 16), folder, def.file);
  return ok ? 0 : 1;
}
