// Draws the program's named icons at 16, 24 and 32 pixels from glyphs of the FontAwesome font and writes them
// as the icon library file.
//   quillon_make_iconlib <fontawesome-webfont.ttf> <output.icl>

#include "graphics/AdvancedIcon.h"
#include "graphics/IconLibrary.h"
#include "GlyphPath.h"

#include <QGuiApplication>
#include <QPainter>
#include <QRawFont>
#include <cstdio>

namespace {

struct IconDef {
  const char* name;
  char32_t glyph;  // FontAwesome code point
  QRgb color;
  int rotation;    // degrees clockwise
};

// Every icon the program asks for by name.
const IconDef Icons[] = {
    {"AdminButton", 0xF013, 0xFFE6E6E6, 0},    // cog, on the dark desktop panel
    {"Alert", 0xF071, 0xFFE8A317, 0},          // exclamation triangle, questions of the desktop panel
    {"DownArrow", 0xF078, 0xFF5F6B7A, 0},      // chevron down, totals panel toggle
    {"Enter", 0xF149, 0xFF2F80ED, 90},         // return arrow, description edit button
    {"GrayArrowDown", 0xF0D7, 0xFF808080, 0},  // caret down, open roll-up bars
    {"GrayArrowRight", 0xF0DA, 0xFF808080, 0}, // caret right, closed roll-up bars
    {"GrayClose", 0xF00D, 0xFF808080, 0},      // times, close buttons of banners
    {"Help", 0xF059, 0xFF2F80ED, 0},           // question circle, hints and help tour
    {"MinimizeButton", 0xF2D1, 0xFFE6E6E6, 0}, // window minimise, desktop panel
    {"PauseButton", 0xF28B, 0xFFE67E22, 0},    // pause circle, running project
    {"PlayButton", 0xF144, 0xFF27AE60, 0},     // play circle, stopped project
    {"Selfextract", 0xF019, 0xFF27AE60, 0},    // download, install update button
    {"UpArrow", 0xF077, 0xFF5F6B7A, 0},        // chevron up, totals panel toggle
    {"Users", 0xF0C0, 0xFF4A6FA5, 0},          // users, cloud users list
    {"Web-update", 0xF0ED, 0xFF2F80ED, 0},     // cloud download, update banner
};

const int Sizes[] = {16, 24, 32};

// The glyph in its colour, filling the square less a margin.
QImage DrawGlyph(const QRawFont& font, const IconDef& def, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillPath(FittedGlyphPath(font, def.glyph, def.rotation, size, size >= 24 ? 1.5 : 1.0), QColor::fromRgba(def.color));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <fontawesome-webfont.ttf> <output.icl>\n", argv[0]);
    return 2;
  }
  const QRawFont font(QString::fromLocal8Bit(argv[1]), 64);
  if (!font.isValid()) {
    std::fprintf(stderr, "cannot read the font %s\n", argv[1]);
    return 1;
  }
  TIconLibrary library;
  for (const IconDef& def : Icons) {
    if (!font.supportsCharacter(def.glyph)) {
      std::fprintf(stderr, "the font has no glyph U+%X for %s\n", static_cast<unsigned>(def.glyph), def.name);
      return 1;
    }
    auto icon = std::make_unique<TAdvancedIcon>();
    for (int size : Sizes) {
      auto image = std::make_unique<TIconImage>();
      image->AssignFromImage(DrawGlyph(font, def, size));
      icon->Images().Add(std::move(image));
    }
    library.Icons().AddIcon(QString::fromLatin1(def.name), std::move(icon));
  }
  try {
    library.SaveToFile(QString::fromLocal8Bit(argv[2]));
  } catch (const Exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
