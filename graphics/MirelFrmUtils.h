#pragma once

#include "FontStyles.h"

#include <QString>
#include <array>
#include <cstdint>

// Process-wide scaling values. Windows are designed at ReferencePPI (96); CurrentPPI is the screen's logical
// pixels per inch, read once by InitDpiScaling. Qt already maps logical to device pixels, so CurrentPPI is the
// logical DPI that remains on top of that (96 on most desktops, making every routine here the identity).
extern const int32_t& CurrentPPI;
extern const int32_t& ReferencePPI;
// Elements 1 to 10 hold MulDiv(i, CurrentPPI, ReferencePPI); element 0 is not used and holds 0.
extern const std::array<int32_t, 11>& ScaledPx;
extern const int32_t& Scaled12;
extern const int32_t& Scaled16;
extern const int32_t& Scaled32;

// MulDiv(Value, CurrentPPI, ReferencePPI).
int32_t ScaleForDpi(int32_t Value);
// Size unchanged when 0 or more; a negative size raises Exception "invalid font size for scale".
int32_t CheckFontSizeForScale(int32_t Size);
// Takes PPI as CurrentPPI and computes ScaledPx, Scaled12, Scaled16 and Scaled32 from it (the last two steps
// of InitDpiScaling; tests call it to run at another resolution).
void SetCurrentPPI(int32_t PPI);
