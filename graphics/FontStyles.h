#pragma once

#include "base/Flags.h"
#include "graphics/Colors.h"

#include <QFont>

enum class TFontStyle { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle>;

// Bold means a weight of at least QFont::Bold.
TFontStyles FontStylesOf(const QFont& font);
void SetFontStyles(QFont& font, TFontStyles styles);

// A font with the colour it is drawn in.
struct TColoredFont {
  QFont Font;
  TColor Color = clBlack;
};
