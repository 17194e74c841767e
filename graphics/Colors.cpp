#include "Colors.h"

#include <QGuiApplication>
#include <QPalette>
#include <array>
#include <optional>

namespace {

struct SystemColorEntry {
  std::optional<QPalette::ColorRole> role;  // taken from the palette when an application exists
  TColor fallback;                          // the classic default otherwise
};

const std::array<SystemColorEntry, 31>& SystemColors() {
  static const std::array<SystemColorEntry, 31> table = {{
      {std::nullopt, 0xC8C8C8},            // scroll bar
      {std::nullopt, 0x000000},            // desktop
      {QPalette::Highlight, 0xD1B499},     // active caption
      {std::nullopt, 0xDBCDBF},            // inactive caption
      {QPalette::Window, 0xF0F0F0},        // menu
      {QPalette::Base, 0xFFFFFF},          // window
      {std::nullopt, 0x646464},            // window frame
      {QPalette::WindowText, 0x000000},    // menu text
      {QPalette::Text, 0x000000},          // window text
      {QPalette::HighlightedText, 0x000000},  // caption text
      {std::nullopt, 0xB4B4B4},            // active border
      {std::nullopt, 0xFCF7F4},            // inactive border
      {std::nullopt, 0xABABAB},            // application work space
      {QPalette::Highlight, 0xFF9933},     // highlight
      {QPalette::HighlightedText, 0xFFFFFF},  // highlight text
      {QPalette::Button, 0xF0F0F0},        // button face
      {QPalette::Dark, 0xA0A0A0},          // button shadow
      {QPalette::PlaceholderText, 0x6D6D6D},  // grey text
      {QPalette::ButtonText, 0x000000},    // button text
      {std::nullopt, 0x544E43},            // inactive caption text
      {QPalette::Light, 0xFFFFFF},         // button highlight
      {QPalette::Shadow, 0x696969},        // 3D dark shadow
      {QPalette::Midlight, 0xE3E3E3},      // 3D light
      {QPalette::ToolTipText, 0x000000},   // info text
      {QPalette::ToolTipBase, 0xE1FFFF},   // info background
      {std::nullopt, 0xB5B5B5},            // (unused index)
      {QPalette::Link, 0xCC6600},          // hot light
      {std::nullopt, 0xEAD1B9},            // gradient active caption
      {std::nullopt, 0xF2E4D7},            // gradient inactive caption
      {QPalette::Highlight, 0xFF9933},     // menu highlight
      {QPalette::Window, 0xF0F0F0},        // menu bar
  }};
  return table;
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if (color >= 0)
    return color;
  const auto index = static_cast<size_t>(color & 0xFF);
  const auto& table = SystemColors();
  if (index >= table.size())
    return 0;
  const SystemColorEntry& e = table[index];
  if (e.role && qGuiApp)
    return FromQRgb(QGuiApplication::palette().color(QPalette::Active, *e.role).rgb());
  return e.fallback;
}

QColor ToQColor(TColor color) {
  const TColor c = ColorToRGB(color);
  return QColor(GetRValue(c), GetGValue(c), GetBValue(c));
}
