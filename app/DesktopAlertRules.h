#pragma once

// The arithmetic of the desktop timer panel, apart from its windows: where a panel of a size goes for each
// position, how a stack of panels is arranged and compacted, and the values of the fade and grow steps.

#include "model/QuillonUIServices.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The bounds of the windows that the form-relative positions refer to; nullopt where there is none.
struct TAlertForms {
  std::optional<QRect> MainForm;
  std::optional<QRect> ActiveForm;
  std::optional<QRect> OwnerForm;
};

// A form-relative corner as the screen corner it maps to; every other position unchanged.
TJvDesktopAlertPosition CornerOf(TJvDesktopAlertPosition Position);

// The panel's size from the location's width and height, 0 meaning 270 and 76.
QSize AlertSize(int32_t Width, int32_t Height);

// The panel's top-left corner for Position: a corner of the work area (or of the main, active or owner form for
// the form-relative corners when that form exists), Custom for dapCustom, or centred on the work area and then
// on the named form when it exists.
QPoint AlertOrigin(TJvDesktopAlertPosition Position, const QRect& WorkArea, const TAlertForms& Forms, QSize Size,
                   QPoint Custom);

// Where each window of a stack goes: for the four screen corners the shown windows (a size) are lined up from
// the corner, each after the previous one; windows without a size, and every window of another position, get
// nullopt (they stay).
std::vector<std::optional<QPoint>> StackOrigins(TJvDesktopAlertPosition Position, const QRect& WorkArea,
                                                const std::vector<std::optional<QSize>>& Windows);

// After a slot of the stack was emptied: each later window that is not under the mouse moves into the nearest
// empty slot below it; then trailing empty slots are dropped.
template <class Slot, class UnderMouse>
void CompactAlertSlots(std::vector<Slot>& Slots, size_t Emptied, UnderMouse underMouse) {
  for (size_t i = Emptied + 1; i < Slots.size(); ++i) {
    if (!Slots[i] || underMouse(Slots[i]))
      continue;
    for (size_t j = i; j-- > 0;)
      if (!Slots[j]) {
        Slots[j] = Slots[i];
        Slots[i] = nullptr;
        break;
      }
  }
  while (!Slots.empty() && !Slots.back())
    Slots.pop_back();
}

// The alpha of a fade tick: Min + (Max - Min) x Step div Steps while showing (the step before it grows),
// Max - (Max - Min) x Step div Steps while hiding (the step after it grew). Steps is at least 1.
uint8_t FadeInAlpha(uint8_t Min, uint8_t Max, uint32_t Step, uint32_t Steps);
uint8_t FadeOutAlpha(uint8_t Min, uint8_t Max, uint32_t Step, uint32_t Steps);
// The same for the growth percentage of the centre-grow style.
double GrowInPercentage(double Min, double Max, uint32_t Step, uint32_t Steps);
double GrowOutPercentage(double Min, double Max, uint32_t Step, uint32_t Steps);
// The visible part of a window of that size at Percentage: p x size / 100 (to the nearest integer), centred.
QRect GrowRegion(double Percentage, QSize Size);

// Where a popup menu opens at an area of the panel (the hamburger, a project's menu zone, the task button) so
// that it unfolds away from the screen edge of the panel's position: below the area for the top positions,
// above it otherwise; from its left edge for the left positions, ending at its right edge otherwise.
struct TMenuPlacement {
  QPoint At;
  bool AlignRight;
  bool AlignBottom;
};
TMenuPlacement MenuPlacement(TJvDesktopAlertPosition Position, const QRect& Area);
// The menu's top-left corner for a placement.
QPoint MenuTopLeft(const TMenuPlacement& Placement, QSize MenuSize);

// The project menu of a panel button in its order, each command with its Tag (1 to 5). The commands whose work
// this version does not do (the export, the report page) are disabled, with a hint that says why.
struct TProjectMenuItem {
  int Tag;
  QString Caption;
  bool Enabled;
  QString Hint;
};
std::vector<TProjectMenuItem> ProjectMenuItems();

// A program of the desktop to start (its full path) with its arguments.
struct TDesktopCommand {
  QString Program;
  QStringList Arguments;
  bool operator==(const TDesktopCommand&) const = default;
};
// The desktop's settings of its notifications (and, where the desktop keeps them there, of its notification-area
// icons): of the settings programs of the desktops named in CurrentDesktop (XDG_CURRENT_DESKTOP, names separated
// by ":"), in that order, the first that FindProgram finds (it answers with the full path, empty when the program
// is not installed); nullopt when there is none.
std::optional<TDesktopCommand> NotificationSettingsCommand(const QString& CurrentDesktop,
                                                           const std::function<QString(const QString&)>& FindProgram);
