#pragma once

// The program's mark, as its tray icon, its header's logo and its desktop icon show it, and the header's colour.

#include "Colors.h"

#include <QImage>

inline constexpr TColor HeaderColor = 0x3D3D4D;

// Frame 0 to 3 of the tray icon in a colour: a square of which one quarter is transparent, turning clockwise
// (top right, bottom right, bottom left, top left).
QImage TrayIconFrame(int size, int frame, TColor color);
