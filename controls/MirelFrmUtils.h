#pragma once

#include "FontStyles.h"

#include <QString>
#include <array>
#include <cstdint>

class QWidget;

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

// The routines below need Qt Widgets and live in quillon_controls; the values above only need QtGui.

// Start-up: the application's default font becomes the desktop's menu font, then SetCurrentPPI with the
// primary screen's logical DPI.
void InitDpiScaling();

// A control with sizes of its own beyond its geometry and font (column widths of a grid...) implements this;
// ScaleBy calls it after scaling the control's geometry and font.
class IDpiScalable {
public:
  virtual ~IDpiScalable() = default;
  virtual void ChangeScale(int32_t M, int32_t D) = 0;
};

// Scales a control tree by M/D: the control's size and font; for every descendant its position, size and
// font (fonts only where set on that widget, the rest inherit them); minimum and maximum sizes and layout
// margins and spacing where set; then ChangeScale of every IDpiScalable in the tree. Rounds with MulDiv.
void ScaleBy(QWidget* Control, int32_t M, int32_t D);
// A window whose dynamic property "Scaled" is true scales itself and is left alone; any other control is
// scaled by CurrentPPI/ReferencePPI when the two differ.
void ScaleFormForDpi(QWidget* Control);
// Scales the control by CurrentPPI/ReferencePPI when the two differ (frames and panels made at run time).
void ScaleControlForDpi(QWidget* Control);

// Walks the control tree: a label, a line edit, or a group box with a non-empty title whose font family is
// exactly OldName with exactly the styles OldStyle gets NewName and NewStyle.
void ReplaceControlFonts(QWidget* Control, const QString& OldName, const QString& NewName, TFontStyles OldStyle,
                         TFontStyles NewStyle);
