#pragma once

// A button that shows its selected colour and drops down a colour palette: a default entry with a screen
// picker, 40 named colours, optionally the 25 system colours, and a custom entry that unfolds a colour comb,
// a grey comb and an intensity ramp.

#include "controls/ColorPopupState.h"
#include "graphics/Colors.h"

#include <QImage>
#include <QWidget>
#include <array>
#include <functional>

enum class TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum class TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum class TIndicatorBorder : uint8_t { ibNone, ibFlat, ibSunken, ibRaised };

class TColorPickerButton;
class QEventLoop;

// Where a glyph and a caption stand in a button's client area.
struct TGlyphLayout {
  QPoint GlyphPos;
  QRect TextBounds;
};
// Lays glyph and caption out in the client (whose width already leaves out the arrow part), moved by Offset.
TGlyphLayout CalcButtonLayout(const QRect& client, QPoint offset, QSize captionSize, QSize glyphSize,
                              TButtonLayout layout, int margin, int spacing);
// The colour indicator: a strip under the caption, or without a caption the client less the arrow part, beside
// the glyph when there is one.
QRect IndicatorRect(const QRect& client, int dropDownWidth, const TGlyphLayout& placed, QSize captionSize,
                    QSize glyphSize, TButtonLayout layout);

// Lays out and paints a button's glyph (up to four images side by side: up, disabled, down, exclusive) and
// caption.
class TButtonGlyph {
public:
  const QImage& Glyph() const { return FOriginal; }
  // A glyph whose width is a multiple of its height below 5 takes that many images.
  void SetGlyph(const QImage& value);
  int NumGlyphs() const { return FNumGlyphs; }
  // 1 to 4.
  void SetNumGlyphs(int value);
  TColor TransparentColor() const { return FTransparentColor; }
  // Drops the prepared images (the system colours changed).
  void Invalidate();

  // Paints glyph and caption and returns the colour indicator's rectangle.
  QRect Draw(QPainter& canvas, const QRect& client, QPoint offset, const QString& caption, TButtonLayout layout,
             int margin, int spacing, TButtonState state, bool transparent, int dropDownWidth, bool rightToLeft);

  // The glyph or its count changed.
  std::function<void()> OnChange;

private:
  QSize GlyphSize() const;
  const QImage& PreparedGlyph(TButtonState state, bool transparent);
  void DrawCaption(QPainter& canvas, const QRect& bounds, const QString& caption, TButtonState state, int flags);

  QImage FOriginal;
  // The prepared image of each state (transparent pixels taken out or filled with button face); null until
  // prepared.
  std::array<QImage, 4> FPrepared;
  std::array<bool, 4> FPreparedTransparent{};
  TColor FTransparentColor = RGBColor(128, 128, 0);
  int FNumGlyphs = 1;
};

// The palette that drops down under a colour picker button. It shows without taking the activation and holds
// the mouse and the keyboard while open.
class TColorPopup : public QWidget {
  Q_OBJECT
public:
  explicit TColorPopup(TColorPickerButton* owner);

  TColor SelectedColor() const { return FState.FCurrentColor; }
  // Stores the colour and selects its entry.
  void SetSelectedColor(TColor value);
  int Spacing() const { return FState.FSpacing; }
  // At least 0.
  void SetSpacing(int value);

  void LayoutPopup();
  // Shows the popup under (or above) its button, as high as the selection needs.
  void PlacePopup();
  void SetSelectedEntry(int index);
  void SetHoverEntry(int index);
  // Takes the choice unless cancelled and closes.
  void CloseSelection(bool cancelled);

  const TColorPopupState& State() const { return FState; }
  TColorPopupState& State() { return FState; }

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

private:
  void DrawCell(QPainter& canvas, int index);
  void DrawCellFrame(QPainter& canvas, const QRect& rect, int index);
  void DrawColorBox(QPainter& canvas, const QRect& rect, TColor color);
  void PaintDefaultEntry(QPainter& canvas);
  void PaintCustomEntry(QPainter& canvas);
  void PaintCustomArea(QPainter& canvas);
  void ShowHint(QPoint pos);
  bool OnScreenPicker(QPoint pos) const;
  QSize TextSize(const QString& text) const;

  TColorPickerButton* FOwner;
  TColorPopupState FState;
  bool FMouseDown = false;
};

// The screen picker: a borderless, practically invisible window over the desktop showing a capture of it.
class TCaptureForm : public QWidget {
  Q_OBJECT
public:
  explicit TCaptureForm(const QImage& screen);

  // Runs until the first mouse press (true) or Escape (false).
  bool Execute();

  QImage bmp;
  QPoint CapturePoint;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  QEventLoop* fLoop = nullptr;
  bool fPressed = false;
};

// The colour of the screen pixel the user clicks; clNone where the screen cannot be captured (Wayland, the
// offscreen platform).
TColor PickScreenColor();
// The screen picker's image and cursor.
const QImage& ColorPickImage();
QCursor ScreenPickCursor();

class TColorPickerButton : public QWidget {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TColorPickerButton* sender)>;
  using TDropChangingEvent = std::function<void(TColorPickerButton* sender, bool& allowed)>;
  // The popup asks for the hint of its default entry (-3), its custom entry (-2) or empty space (-1).
  using THintEvent = std::function<void(TColorPickerButton* sender, int cell, QString& hint)>;

  explicit TColorPickerButton(QWidget* parent = nullptr);
  ~TColorPickerButton() override;

  TColor SelectionColor() const { return FSelectionColor; }
  void SetSelectionColor(TColor value);
  const QString& DefaultText() const { return FColorPopup->State().FDefaultText; }
  void SetDefaultText(const QString& value);
  const QString& CustomText() const { return FColorPopup->State().FCustomText; }
  void SetCustomText(const QString& value);
  bool ShowSystemColors() const { return FColorPopup->State().FShowSysColors; }
  void SetShowSystemColors(bool value);
  int PopupSpacing() const { return FColorPopup->Spacing(); }
  void SetPopupSpacing(int value);
  int DropDownWidth() const { return FDropDownWidth; }
  void SetDropDownWidth(int value);
  TColor DropDownArrowColor() const { return FDropDownArrowColor; }
  void SetDropDownArrowColor(TColor value);
  TIndicatorBorder IndicatorBorder() const { return FIndicatorBorder; }
  void SetIndicatorBorder(TIndicatorBorder value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value);
  TButtonLayout Layout() const { return FLayout; }
  void SetLayout(TButtonLayout value);
  // -1 centres the glyph; values below -1 are ignored.
  int Margin() const { return FMargin; }
  void SetMargin(int value);
  int Spacing() const { return FSpacing; }
  void SetSpacing(int value);
  const QImage& Glyph() const { return FGlyph.Glyph(); }
  void SetGlyph(const QImage& value);
  int NumGlyphs() const { return FGlyph.NumGlyphs(); }
  void SetNumGlyphs(int value);
  bool Down() const { return FDown; }
  void SetDown(bool value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int value);
  bool AllowAllUp() const { return FAllowAllUp; }
  void SetAllowAllUp(bool value);
  bool DroppedDown() const { return FDroppedDown; }
  void SetDroppedDown(bool value);
  const QString& Caption() const { return FCaption; }
  void SetCaption(const QString& value);
  TColor Color() const { return FColor; }
  void SetColor(TColor value);
  // Hints of the button and its popup (the button's own hint is its tool tip).
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool value) { FShowHint = value; }
  int Tag() const { return FTag; }
  void SetTag(int value) { FTag = value; }

  TButtonState State() const { return FState; }
  TColorPopup* ColorPopup() const { return FColorPopup; }
  void Click();

  TNotifyEvent OnChange;
  TNotifyEvent OnDefaultSelect;
  TNotifyEvent OnDropChanged;
  TDropChangingEvent OnDropChanging;
  THintEvent OnHint;
  TNotifyEvent OnClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool event(QEvent* event) override;

private:
  friend class TColorPopup;
  void PopupChanged();
  void UpdateExclusive();
  void ButtonPressed(int groupIndex, TColorPickerButton* sender);
  void RecheckHover();
  void UpdateState();
  void PaintButton(QPainter& canvas);
  void DrawIndicator(QPainter& canvas, QRect rect);
  void DrawArrow(QPainter& canvas);

  int FGroupIndex = 0;
  TButtonGlyph FGlyph;
  bool FDown = false;
  bool FDragging = false;
  bool FAllowAllUp = false;
  TButtonLayout FLayout = TButtonLayout::blGlyphLeft;
  int FSpacing = 4;
  int FMargin = -1;
  bool FFlat = false;
  bool FMouseInControl = false;
  bool FTransparent = true;
  TIndicatorBorder FIndicatorBorder = TIndicatorBorder::ibFlat;
  TColor FDropDownArrowColor = clBlack;
  int FDropDownWidth = 15;
  bool FDropDownZone = false;
  bool FDroppedDown = false;
  TColor FSelectionColor = clBlack;
  TButtonState FState = TButtonState::bsUp;
  TColorPopup* FColorPopup;
  QString FCaption;
  TColor FColor = clBtnFace;
  bool FShowHint = false;
  int FTag = 0;
  int FShortcutId = 0;
};

// A downward triangle w pixels wide (rounded up to even) with its top edge at (x, y).
void DrawArrowTriangle(QPainter& canvas, int x, int y, int w, TColor color, bool outline);
