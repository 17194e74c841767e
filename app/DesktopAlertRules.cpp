/*
 * Computes the desktop alert panel's geometry and animation values as plain functions of
 * rectangles, sizes and step counts, holding no state between calls. AlertOrigin first picks a
 * reference rectangle (the work area or a form's bounds), then uses CornerOf to reduce a
 * form-relative corner to a screen corner before choosing the point. StackOrigins lines several
 * panels up from one screen corner. The fade and grow functions turn a tick index into an alpha or
 * percentage, which GrowRegion turns into a centred visible rectangle. Menu placement and the
 * lookup of the desktop's notification settings program are separate helpers.
 */
#include "DesktopAlertRules.h"

#include "base/MathUtils.h"
#include "graphics/AeroPaint.h"

using P = TJvDesktopAlertPosition;

namespace {
// Compares the underlying integer values, inclusive at both ends, so a range is valid only if its
// members are consecutive in the enum.
bool Between(P value, P first, P last) {
  return static_cast<int>(value) >= static_cast<int>(first) && static_cast<int>(value) <= static_cast<int>(last);
}

QPoint Centred(const QRect& r, QSize size) {
  return QPoint(r.x() + (r.width() - size.width()) / 2, r.y() + (r.height() - size.height()) / 2);
}
}  // namespace

TJvDesktopAlertPosition CornerOf(TJvDesktopAlertPosition Position) {
  // Each form group is taken as four consecutive values starting at its TopLeft. The offset within
  // the group is added to dapTopLeft, so the group's third value (offset 2) becomes dapTopLeft +
  // 2.
  for (P first : {P::dapMainFormTopLeft, P::dapOwnerFormTopLeft, P::dapActiveFormTopLeft})
    if (Between(Position, first, static_cast<P>(static_cast<int>(first) + 3)))
      return static_cast<P>(static_cast<int>(P::dapTopLeft) + static_cast<int>(Position) - static_cast<int>(first));
  return Position;
}

QSize AlertSize(int32_t Width, int32_t Height) {
  // Only exactly 0 selects the default; any other value, negative included, is used as given.
  return QSize(Width == 0 ? 270 : Width, Height == 0 ? 76 : Height);
}

QPoint AlertOrigin(TJvDesktopAlertPosition Position, const QRect& WorkArea, const TAlertForms& Forms, QSize Size,
                   QPoint Custom) {
  QRect r = WorkArea;
  // When the named form is absent, r stays the work area, so a form-relative corner falls back to
  // the same corner of the work area.
  if (Between(Position, P::dapMainFormTopLeft, P::dapMainFormBottomRight) && Forms.MainForm)
    r = *Forms.MainForm;
  else if (Between(Position, P::dapActiveFormTopLeft, P::dapActiveFormBottomRight) && Forms.ActiveForm)
    r = *Forms.ActiveForm;
  else if (Between(Position, P::dapOwnerFormTopLeft, P::dapOwnerFormBottomRight) && Forms.OwnerForm)
    r = *Forms.OwnerForm;

  const int w = Size.width();
  const int h = Size.height();
  switch (CornerOf(Position)) {
    case P::dapTopLeft:
      return QPoint(r.x(), r.y());
    case P::dapTopRight:
      return QPoint(Right(r) - w, r.y());
    case P::dapBottomLeft:
      return QPoint(r.x(), Bottom(r) - h);
    case P::dapBottomRight:
      return QPoint(Right(r) - w, Bottom(r) - h);
    case P::dapCustom:
      return Custom;
    case P::dapActiveFormCenter:
      // The centre cases use the form's bounds when it exists; otherwise they use r, the rectangle
      // chosen above.
      return Centred(Forms.ActiveForm ? *Forms.ActiveForm : r, Size);
    case P::dapMainFormCenter:
      return Centred(Forms.MainForm ? *Forms.MainForm : r, Size);
    case P::dapOwnerFormCenter:
      return Centred(Forms.OwnerForm ? *Forms.OwnerForm : r, Size);
    default:
      return Centred(r, Size);
  }
}

std::vector<std::optional<QPoint>> StackOrigins(TJvDesktopAlertPosition Position, const QRect& WorkArea,
                                                const std::vector<std::optional<QSize>>& Windows) {
  std::vector<std::optional<QPoint>> origins(Windows.size());
  const bool left = Position == P::dapTopLeft || Position == P::dapBottomLeft;
  const bool top = Position == P::dapTopLeft || Position == P::dapTopRight;
  // Only the four screen corners are stacked; any other position returns every entry as nullopt.
  if (!left && !top && Position != P::dapBottomRight)
    return origins;
  // Top stacks grow downward from the top edge. Bottom stacks subtract each height before placing,
  // so each window sits above the previous one. Example: with Bottom 1000 and heights 76 and 80,
  // the y values are 924 and then 844. Entries without a size take no space.
  int running = top ? WorkArea.y() : Bottom(WorkArea);
  for (size_t i = 0; i < Windows.size(); ++i) {
    if (!Windows[i])
      continue;
    const QSize size = *Windows[i];
    const int x = left ? WorkArea.x() : Right(WorkArea) - size.width();
    if (top) {
      origins[i] = QPoint(x, running);
      running += size.height();
    } else {
      running -= size.height();
      origins[i] = QPoint(x, running);
    }
  }
  return origins;
}

uint8_t FadeInAlpha(uint8_t Min, uint8_t Max, uint32_t Step, uint32_t Steps) {
  // Integer division truncates: with Min 0, Max 255, Step 3 and Steps 10 the result is 0 + 765 /
  // 10 = 76. Steps must be nonzero.
  return static_cast<uint8_t>(Min + static_cast<uint32_t>(Max - Min) * Step / Steps);
}

uint8_t FadeOutAlpha(uint8_t Min, uint8_t Max, uint32_t Step, uint32_t Steps) {
  return static_cast<uint8_t>(Max - static_cast<uint32_t>(Max - Min) * Step / Steps);
}

double GrowInPercentage(double Min, double Max, uint32_t Step, uint32_t Steps) {
  return Min + (Max - Min) * Step / Steps;
}

double GrowOutPercentage(double Min, double Max, uint32_t Step, uint32_t Steps) {
  return Max - (Max - Min) * Step / Steps;
}

QRect GrowRegion(double Percentage, QSize Size) {
  // Example: 50 percent of 270x76 gives w 135 and h 38, centred at (67, 19), since (270 - 135) / 2
  // truncates to 67.
  const int h = static_cast<int>(Round(Percentage * Size.height() / 100));
  const int w = static_cast<int>(Round(Percentage * Size.width() / 100));
  return QRect((Size.width() - w) / 2, (Size.height() - h) / 2, w, h);
}

TMenuPlacement MenuPlacement(TJvDesktopAlertPosition Position, const QRect& Area) {
  switch (Position) {
    case P::dapTopLeft:
      return {QPoint(Area.x(), Bottom(Area)), false, false};
    case P::dapTopRight:
      return {QPoint(Right(Area), Bottom(Area)), true, false};
    case P::dapBottomLeft:
      return {QPoint(Area.x(), Area.y()), false, true};
    // Covers dapBottomRight and every position not listed above, including the form-relative and
    // centre ones.
    default:
      return {QPoint(Right(Area), Area.y()), true, true};
  }
}

QPoint MenuTopLeft(const TMenuPlacement& Placement, QSize MenuSize) {
  // Subtracting the menu's size makes the menu end at the anchor instead of starting there.
  return QPoint(Placement.AlignRight ? Placement.At.x() - MenuSize.width() : Placement.At.x(),
                Placement.AlignBottom ? Placement.At.y() - MenuSize.height() : Placement.At.y());
}

std::vector<TProjectMenuItem> ProjectMenuItems() {
  return {
      {1, QStringLiteral("Open activities"), true, QString()},
      {2, QStringLiteral("Add activity..."), true, QString()},
      {3, QStringLiteral("Export"), false, QStringLiteral("Exporting a project is not available in this version")},
      {4, QStringLiteral("Create report"), true, QString()},
      {5, QStringLiteral("Toggle timer in past"), true, QString()},
  };
}

std::optional<TDesktopCommand> NotificationSettingsCommand(const QString& CurrentDesktop,
                                                           const std::function<QString(const QString&)>& FindProgram) {
  struct TKnown {
    const char* Desktop;
    const char* Program;
    const char* Argument;
  };
  // Each desktop's own settings of notifications, by the names desktops give themselves.
  static const TKnown Known[] = {
      {"KDE", "systemsettings", "kcm_notifications"},  {"KDE", "systemsettings5", "kcm_notifications"},
      {"GNOME", "gnome-control-center", "notifications"}, {"Budgie", "budgie-control-center", "notifications"},
      {"X-Cinnamon", "cinnamon-settings", "notifications"}, {"XFCE", "xfce4-notifyd-config", nullptr},
      {"MATE", "mate-notification-properties", nullptr},  {"LXQt", "lxqt-config-notificationd", nullptr},
  };
  // Desktop names are tried in their listed order, and for each name every matching table entry in
  // table order. KDE therefore tries systemsettings before systemsettings5, and an empty answer
  // from FindProgram moves on to the next entry.
  for (const QString& desktop : CurrentDesktop.split(u':', Qt::SkipEmptyParts))
    for (const TKnown& known : Known) {
      if (desktop.compare(QLatin1String(known.Desktop), Qt::CaseInsensitive) != 0)
        continue;
      const QString program = FindProgram(QLatin1String(known.Program));
      if (!program.isEmpty())
        return TDesktopCommand{program, known.Argument ? QStringList{QLatin1String(known.Argument)} : QStringList()};
    }
  return std::nullopt;
}
