#pragma once

// The colour popup's geometry, combs, hit tests, keyboard moves and selection, without a window.

#include "graphics/Colors.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

// What a drag in the custom area is adjusting.
enum class TSelectionMode : uint8_t { smNone, smColor, smBW, smRamp };

struct TPaletteEntry {
  const char* Name;
  TColor Color;
};

inline constexpr int DefaultColorCount = 40;
inline constexpr int SysColorCount = 25;
// 0 to 39 the named colours, 40 to 64 the system colours 0 to 24 (their values are system-colour references).
extern const std::array<TPaletteEntry, DefaultColorCount + SysColorCount> PaletteEntries;

// Popup entry indexes beside the palette's.
inline constexpr int NoCell = -1;
inline constexpr int CustomCell = -2;
inline constexpr int DefaultCell = -3;

struct TRGB {
  float Red;
  float Green;
  float Blue;
};
inline constexpr TRGB CentreColorBase{1.0f, 1.0f, 1.0f};
// The corners of the colour hexagon: magenta, red, yellow, green, cyan, blue.
extern const std::array<TRGB, 6> CornerColors;

struct TCombCell {
  QPoint Position;  // relative to its comb's area
  TColor Color;
};
using TCombArray = std::vector<TCombCell>;

enum class TArrowKey : uint8_t { akLeft, akUp, akRight, akDown };

// A hint of the popup: the text (empty where the button's OnHint gives it: Index -3, -2 or -1), the area it
// stays shown over, where it shows (Area's top-left unless set) and after how many ms it hides (0: the
// application's own time).
struct TPopupHint {
  int Index = NoCell;
  QString Text;
  QRect Area;
  QPoint Position;
  bool HasPosition = false;
  int HideAfter = 0;
};

class TColorPopupState {
public:
  TColorPopupState();

  // Lays the popup out for the measured sizes of DefaultText and CustomText in the default GUI font.
  void LayoutPopup(QSize defaultTextSize, QSize customTextSize);
  QRect EntryRect(int index) const;
  int EntryAtPoint(QPoint p) const;
  int EntryIndex(int row, int column) const;
  // The entry an arrow key moves the hovered entry to from the given one (none: the first entry).
  int NextEntry(TArrowKey key, int from) const;
  // An index the hovered entry may take: system colours while hidden and indexes above 64 become -1.
  int HoverIndexFor(int index) const;
  // Selects the entry and comb cell of the colour, or nothing.
  void EntryForColor(TColor color);
  // The chosen comb cell's colour; clNone without one.
  TColor CustomColor() const;

  void BuildCombs();
  // The centre of the colour hexagon becomes white times the intensity (0 to 1); the colour comb follows.
  void SetCenterIntensity(float intensity);
  // Grey or colour comb cell under a point of the popup; -1 for none.
  int GreyCellAt(QPoint p) const;
  int ColorCellAt(QPoint p) const;
  // A press or a move with a mouse button held in the custom area.
  void TrackCustomArea(QPoint p, bool leftButton);
  TPopupHint HintAt(QPoint p, bool buttonHeld) const;

  bool HasDefault() const { return !FDefaultText.isEmpty(); }
  bool HasCustom() const { return !FCustomText.isEmpty(); }
  bool CustomAreaShown() const { return HasCustom() && FSelectedIndex == CustomCell; }
  int LastEntry() const { return FShowSysColors ? DefaultColorCount + SysColorCount - 1 : DefaultColorCount - 1; }
  // The window's height: with the custom area while the custom entry is selected.
  int PopupHeight() const;
  // Where a colour comb cell or a grey comb cell is centred in the popup.
  QPoint ColorCellCenter(int index) const;
  QPoint GreyCellCenter(int index) const;

  QString FDefaultText;
  QString FCustomText;
  TColor FCurrentColor = clNone;
  int FMargin = 2;  // the 3-D edge width
  int FSpacing = 8;
  int FColumnCount = 8;
  int FRowCount = 0;
  int FSysRowCount = 0;
  int FBoxSize = 18;
  int FSelectedIndex = NoCell;
  int FHoverIndex = NoCell;
  QRect FWindowRect;
  QRect FCustomTextRect;
  QRect FDefaultTextRect;
  QRect FColorCombRect;
  QRect FBWCombRect;
  QRect FSliderRect;
  QRect FCustomColorRect;
  bool FShowSysColors = false;
  int FCombSize = 0;
  int FLevels = 7;
  TCombArray FBWCombs;
  TCombArray FColorCombs;
  std::array<QPointF, 6> FCombCorners;
  TRGB FCenterColor = CentreColorBase;
  float FCenterIntensity = 1.0f;
  // 0 none, n > 0 the colour comb cell n - 1, n < 0 the grey comb cell -n - 1.
  int FCustomIndex = 0;
  int FRadius = 66;
  TSelectionMode FSelectionMode = TSelectionMode::smNone;
};

// The popup's top-left on the screen: below the button, else ending at the screen's bottom, else above the
// button; within the screen's width.
QPoint PopupPosition(const QRect& buttonOnScreen, QSize popupSize, const QRect& screen);
