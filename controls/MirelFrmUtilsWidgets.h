#pragma once

// The scaling routines of controls and windows (Qt Widgets); the values they scale by are in
// graphics/MirelFrmUtils.h.

#include "graphics/FontStyles.h"
#include "graphics/MirelFrmUtils.h"

#include <QString>
#include <cstdint>

class QWidget;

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
