/*
 * Implements the popup palette and the screen picker. TColorPopup is a thin widget over
 * TColorPopupState: the state lays out entries, hit-tests, tracks the custom combs and builds
 * hints. The widget turns mouse and key events into hover and selection changes and paints every
 * part into an off-screen pixmap. On closing it hands the choice to its TColorPickerButton through
 * SetSelectionColor or OnDefaultSelect, then SetDroppedDown(false). PickScreenColor grabs every
 * screen into one desktop image, runs TCaptureForm modally over it until a click or Escape, and
 * reads the clicked pixel from that same image.
 */
#include "ColorPickerButton.h"

#include "base/MathUtils.h"
#include "graphics/AeroPaint.h"
#include "graphics/DrawEdge.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QScreen>
#include <QToolTip>
#include <optional>
#include <utility>

namespace {

constexpr TColor OutlineGrey = RGBColor(128, 128, 128);
// The tip of the dropper in the cursor image.
constexpr QPoint ScreenPickHotSpot(2, 29);

// Any key other than an arrow gives nullopt, so keyPressEvent falls through to the Alt checks.
std::optional<TArrowKey> ArrowOf(int key) {
  switch (key) {
  case Qt::Key_Left:
    return TArrowKey::akLeft;
  case Qt::Key_Up:
    return TArrowKey::akUp;
  case Qt::Key_Right:
    return TArrowKey::akRight;
  case Qt::Key_Down:
    return TArrowKey::akDown;
  default:
    return std::nullopt;
  }
}

// Matches the text's "&" letter (as Alt+letter) against the pressed key, ignoring the keypad
// modifier. Text without a mnemonic never matches.
bool IsAccelerator(const QString& text, const QKeyEvent* event) {
  const QKeySequence mnemonic = QKeySequence::mnemonic(text);
  return !mnemonic.isEmpty() &&
         mnemonic == QKeySequence(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
}

}  // namespace

const QImage& ColorPickImage() {
  // Loaded once from the resources and kept for the life of the program.
  static const QImage image(QStringLiteral(":/controls/colorpick.png"));
  return image;
}

QCursor ScreenPickCursor() {
  return QCursor(QPixmap::fromImage(QImage(QStringLiteral(":/controls/colorpick-cursor.png"))), ScreenPickHotSpot.x(),
                 ScreenPickHotSpot.y());
}

// The tool-window flags, WA_ShowWithoutActivating and NoFocus let the popup show without taking
// focus from the button's window. Mouse tracking delivers moves with no button held, so hover
// follows the pointer. Laying out here gives the widget its size before the first show.
TColorPopup::TColorPopup(TColorPickerButton* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                         Qt::WindowDoesNotAcceptFocus),
      FOwner(owner) {
  setAttribute(Qt::WA_ShowWithoutActivating);
  setAttribute(Qt::WA_AlwaysShowToolTips);
  setFocusPolicy(Qt::NoFocus);
  setMouseTracking(true);
  LayoutPopup();
}

void TColorPopup::SetSelectedColor(TColor value) {
  FState.FCurrentColor = value;
  FState.EntryForColor(value);
  // The popup's height depends on the selection, so a visible popup is placed again.
  if (isVisible())
    PlacePopup();
}

void TColorPopup::SetSpacing(int value) {
  value = std::max(value, 0);
  if (value == FState.FSpacing)
    return;
  FState.FSpacing = value;
  LayoutPopup();
  if (isVisible())
    PlacePopup();
}

// Uses the application font, as paintEvent does; TextShowMnemonic keeps "&" out of the width.
QSize TColorPopup::TextSize(const QString& text) const {
  if (text.isEmpty())
    return QSize(0, 0);
  return QFontMetrics(QApplication::font()).size(Qt::TextShowMnemonic, text);
}

void TColorPopup::LayoutPopup() {
  FState.LayoutPopup(TextSize(FState.FDefaultText), TextSize(FState.FCustomText));
  resize(FState.FWindowRect.width(), FState.PopupHeight());
}

// Maps the button to global coordinates so PopupPosition can put the popup below or above it
// within the screen. Without a screen the area is just the popup's own size.
void TColorPopup::PlacePopup() {
  const QSize size(FState.FWindowRect.width(), FState.PopupHeight());
  const QRect button(FOwner->mapToGlobal(QPoint(0, 0)), FOwner->size());
  const QScreen* screen = FOwner->screen();
  const QRect area = screen ? screen->geometry() : QRect(QPoint(0, 0), size);
  setGeometry(QRect(PopupPosition(button, size, area), size));
  show();
  update();
}

void TColorPopup::SetSelectedEntry(int index) {
  // NoCell is ignored, so Enter with nothing hovered keeps the current selection.
  if (index == NoCell)
    return;
  FState.FSelectedIndex = index;
  update();
  // Selecting the custom entry unfolds the custom area and changes the height, hence the new
  // placement.
  if (index == CustomCell && isVisible())
    PlacePopup();
}

void TColorPopup::SetHoverEntry(int index) {
  index = FState.HoverIndexFor(index);
  // An unchanged hover returns early, sparing a repaint on every mouse move.
  if (index == FState.FHoverIndex)
    return;
  FState.FHoverIndex = index;
  update();
}

// A non-negative index is a palette cell. The custom entry applies only a chosen custom colour
// (not clNone). Anything else is the default entry, which leaves the selection colour and fires
// OnDefaultSelect. The popup closes in every case.
void TColorPopup::CloseSelection(bool cancelled) {
  if (!cancelled) {
    const int index = FState.FSelectedIndex;
    if (index >= 0)
      FOwner->SetSelectionColor(PaletteEntries[index].Color);
    else if (index == CustomCell) {
      const TColor color = FState.CustomColor();
      if (color != clNone)
        FOwner->SetSelectionColor(color);
    } else if (FOwner->OnDefaultSelect)
      FOwner->OnDefaultSelect(FOwner);
  }
  FOwner->SetDroppedDown(false);
}

bool TColorPopup::OnScreenPicker(QPoint pos) const {
  // The rightmost 20 pixels of the default row are the picker button that PaintDefaultEntry draws
  // there.
  return FState.HasDefault() && FState.FDefaultTextRect.contains(pos) &&
         pos.x() > Right(FState.FDefaultTextRect) - 20;
}

void TColorPopup::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // The popup holds the mouse, so moves can arrive from outside it; these clear the hover.
  const bool inside = rect().contains(pos);
  const int entry = inside ? FState.EntryAtPoint(pos) : NoCell;
  SetHoverEntry(entry);
  // A button held over no entry drags within the custom area; only the left button is passed on as
  // pressed.
  if (inside && entry == NoCell && event->buttons() != Qt::NoButton) {
    FState.TrackCustomArea(pos, event->buttons() & Qt::LeftButton);
    update();
  }
  // Hints follow the pointer while a comb is being dragged or once a tip is showing.
  if (FOwner->ShowHint() && (FState.FSelectionMode != TSelectionMode::smNone || QToolTip::isVisible()))
    ShowHint(pos);
}

void TColorPopup::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  // Holding the mouse makes a click anywhere outside arrive here, where it cancels.
  if (!rect().contains(pos)) {
    CloseSelection(true);
    return;
  }
  FMouseDown = true;
  const int entry = FState.EntryAtPoint(pos);
  if (entry != NoCell)
    SetHoverEntry(entry);
  else
    FState.TrackCustomArea(pos, event->button() == Qt::LeftButton);
  update();
}

void TColorPopup::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click counts as another press, so fast clicks are not lost.
  mousePressEvent(event);
}

void TColorPopup::mouseReleaseEvent(QMouseEvent* event) {
  FMouseDown = false;
  // The drag mode is read and reset first, so the drag ends whichever branch follows.
  const TSelectionMode mode = std::exchange(FState.FSelectionMode, TSelectionMode::smNone);
  const QPoint pos = event->position().toPoint();
  if (OnScreenPicker(pos)) {
    // The popup closes before the screen is grabbed; a failed pick (clNone) changes nothing.
    FOwner->SetDroppedDown(false);
    const TColor color = PickScreenColor();
    if (color != clNone) {
      FState.FCurrentColor = color;
      FOwner->SetSelectionColor(color);
    }
    return;
  }
  int entry = rect().contains(pos) ? FState.EntryAtPoint(pos) : NoCell;
  // Releasing over empty space while the custom entry is selected and a comb is chosen
  // (FCustomIndex non-zero) counts as a custom choice.
  if (entry == NoCell && FState.FSelectedIndex == CustomCell && FState.FCustomIndex != 0)
    entry = CustomCell;
  if (entry == NoCell) {
    update();
    return;
  }
  SetSelectedEntry(entry);
  // A click on the custom entry only selects it and unfolds the area. A drag over the combs
  // (smColor or smBW) ends with the popup closing on the custom colour.
  if (entry != CustomCell || mode == TSelectionMode::smBW || mode == TSelectionMode::smColor)
    CloseSelection(false);
}

void TColorPopup::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Return:
  case Qt::Key_Enter:
  case Qt::Key_Space:
    // Takes the hovered entry; with none hovered, the selection already held is taken.
    SetSelectedEntry(FState.FHoverIndex);
    CloseSelection(false);
    return;
  case Qt::Key_Escape:
    CloseSelection(true);
    return;
  default:
    break;
  }
  if (const auto arrow = ArrowOf(event->key())) {
    // Arrows move from the hovered entry, or from the selection when nothing is hovered.
    const int from = FState.FHoverIndex != NoCell ? FState.FHoverIndex : FState.FSelectedIndex;
    SetHoverEntry(FState.NextEntry(*arrow, from));
    return;
  }
  if (event->modifiers() & Qt::AltModifier) {
    // Alt plus the default text's mnemonic chooses and closes. The custom mnemonic only selects
    // and unfolds, and does nothing once custom is selected.
    if (FState.HasDefault() && IsAccelerator(FState.FDefaultText, event)) {
      SetSelectedEntry(DefaultCell);
      CloseSelection(false);
      return;
    }
    if (FState.HasCustom() && FState.FSelectedIndex != CustomCell && IsAccelerator(FState.FCustomText, event)) {
      SetSelectedEntry(CustomCell);
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool TColorPopup::event(QEvent* event) {
  // Tool-tip events are answered per entry here; returning true keeps the default tip from
  // showing.
  if (event->type() == QEvent::ToolTip) {
    if (FOwner->ShowHint())
      ShowHint(static_cast<QHelpEvent*>(event)->pos());
    else
      QToolTip::hideText();
    return true;
  }
  return QWidget::event(event);
}

void TColorPopup::ShowHint(QPoint pos) {
  const TPopupHint hint = FState.HintAt(pos, FMouseDown);
  QString text = hint.Text;
  // The state names palette cells. For default, custom or empty space, OnHint may supply text;
  // default and custom then fall back to the button's tool tip, while NoCell shows nothing.
  if (text.isEmpty() && hint.Index < 0) {
    if (FOwner->OnHint)
      FOwner->OnHint(FOwner, hint.Index, text);
    if (text.isEmpty() && hint.Index != NoCell)
      text = FOwner->toolTip();
  }
  if (text.isEmpty()) {
    QToolTip::hideText();
    return;
  }
  // A HideAfter of 0 or less passes -1, leaving QToolTip's own timeout.
  QToolTip::showText(mapToGlobal(hint.HasPosition ? hint.Position : pos), text, this, hint.Area,
                     hint.HideAfter > 0 ? hint.HideAfter : -1);
}

void TColorPopup::paintEvent(QPaintEvent*) {
  // Painted into a pixmap at the device pixel ratio and copied in one step, so partial drawing
  // never shows.
  QPixmap buffer(size() * devicePixelRatioF());
  buffer.setDevicePixelRatio(devicePixelRatioF());
  {
    QPainter canvas(&buffer);
    canvas.setFont(QApplication::font());
    canvas.fillRect(rect(), ToQColor(clBtnFace));
    // Combs are built before PaintCustomArea reads them.
    FState.BuildCombs();
    const int M = FState.FMargin, S = FState.FSpacing, B = FState.FBoxSize;
    if (FState.HasDefault())
      PaintDefaultEntry(canvas);
    for (int i = 0; i < DefaultColorCount; ++i)
      DrawCell(canvas, i);
    if (FState.FShowSysColors) {
      // The separator sits under the palette rows: rows times box size plus the margin, below the
      // default row when there is one.
      const int y = FState.FRowCount * B + M + (FState.HasDefault() ? Bottom(FState.FDefaultTextRect) : 0);
      QRect line = RectLTRB(M + S, y, FState.FWindowRect.width() - M - S, y + 2);
      DrawEdge(canvas, line, TBevelCut::bvLowered, TBevelCut::bvRaised, TDrawEdges{TDrawEdge::deTop});
      for (int i = DefaultColorCount; i < DefaultColorCount + SysColorCount; ++i)
        DrawCell(canvas, i);
    }
    if (FState.HasCustom())
      PaintCustomEntry(canvas);
    if (FState.CustomAreaShown())
      PaintCustomArea(canvas);
    QRect client = rect();
    // The outer raised edge is drawn last, over every part.
    DrawEdge(canvas, client, TBevelCut::bvRaised, TBevelCut::bvRaised);
  }
  QPainter(this).drawPixmap(0, 0, buffer);
}

void TColorPopup::DrawCellFrame(QPainter& canvas, const QRect& rect, int index) {
  const bool selected = index == FState.FSelectedIndex;
  const bool hovered = index == FState.FHoverIndex;
  // Fill is highlight only when selected and not hovered. The edge is lowered when selected or
  // pressed under the mouse and raised when hovered; hovered while pressed gives both.
  FillSolid(canvas, rect, selected && !hovered ? clBtnHighlight : clBtnFace);
  QRect edge = rect;
  DrawEdge(canvas, edge, selected || (hovered && FMouseDown) ? TBevelCut::bvLowered : TBevelCut::bvNone,
           hovered ? TBevelCut::bvRaised : TBevelCut::bvNone);
}

void TColorPopup::DrawColorBox(QPainter& canvas, const QRect& rect, TColor color) {
  FillSolid(canvas, rect, color);
  FrameRect(canvas, rect, OutlineGrey);
}

void TColorPopup::DrawCell(QPainter& canvas, int index) {
  const QRect r = FState.EntryRect(index);
  DrawCellFrame(canvas, r, index);
  // The colour box sits margin+1 pixels inside the cell frame.
  const int inset = FState.FMargin + 1;
  DrawColorBox(canvas, r.adjusted(inset, inset, -inset, -inset), PaletteEntries[index].Color);
}

void TColorPopup::PaintDefaultEntry(QPainter& canvas) {
  const QRect r = FState.FDefaultTextRect;
  // The text cell stops 20 pixels short of the right, leaving room for the 16-pixel picker square
  // with the dropper image.
  const QRect cell = r.adjusted(0, 0, -20, 0);
  DrawCellFrame(canvas, cell, DefaultCell);
  const int inset = FState.FMargin + 1;
  FrameRect(canvas, cell.adjusted(inset, inset, -inset, -inset), clBtnShadow);
  canvas.setPen(ToQColor(clBtnText));
  canvas.drawText(cell, Qt::AlignCenter | Qt::TextShowMnemonic, FState.FDefaultText);
  const QRect picker = RectLTRB(Right(r) - 16, r.top(), Right(r), Bottom(r));
  FillSolid(canvas, picker, clBtnFace);
  FillSolid(canvas, picker.adjusted(1, 1, -1, -1), clBtnHighlight);
  canvas.drawImage(picker.topLeft(), ColorPickImage());
}

void TColorPopup::PaintCustomEntry(QPainter& canvas) {
  const QRect r = FState.FCustomTextRect;
  // A separator line sits 2*margin above the custom row; with no custom colour the box shows only
  // its frame.
  QRect line = RectLTRB(r.left(), r.top() - 2 * FState.FMargin, Right(r), r.top() - 2 * FState.FMargin + 2);
  DrawEdge(canvas, line, TBevelCut::bvLowered, TBevelCut::bvRaised, TDrawEdges{TDrawEdge::deTop});
  DrawCellFrame(canvas, r, CustomCell);
  canvas.setPen(ToQColor(clBtnText));
  canvas.drawText(r, Qt::AlignCenter | Qt::TextShowMnemonic, FState.FCustomText);
  const TColor custom = FState.CustomColor();
  if (custom != clNone)
    DrawColorBox(canvas, FState.FCustomColorRect, custom);
  else
    FrameRect(canvas, FState.FCustomColorRect, clBtnShadow);
}

namespace {

void PaintHexagon(QPainter& canvas, const std::array<QPointF, 6>& corners, QPoint center, int size, TColor color,
                  bool outline) {
  QPolygonF hexagon;
  for (const QPointF& c : corners)
    hexagon << QPointF(center) + c * size;
  if (outline) {
    canvas.save();
    // The XOR outline stays visible over any comb colour.
    canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    canvas.setPen(QPen(Qt::white, 2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolygon(hexagon);
    canvas.restore();
  } else {
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(ToQColor(color));
    canvas.drawPolygon(hexagon);
  }
}

}  // namespace

void TColorPopup::PaintCustomArea(QPainter& canvas) {
  const TColorPopupState& s = FState;
  const int top = s.FColorCombRect.top();
  // Drawn into an image that starts at the colour comb's top, translated so state coordinates
  // apply directly.
  QImage area(width(), std::max(height() - top, 1), QImage::Format_RGB32);
  area.fill(ToQColor(clBtnFace));
  {
    QPainter p(&area);
    p.translate(0, -top);
    for (size_t i = 0; i < s.FColorCombs.size(); ++i)
      PaintHexagon(p, s.FCombCorners, s.ColorCellCenter(static_cast<int>(i)), s.FCombSize, s.FColorCombs[i].Color,
                   false);
    // A positive FCustomIndex n marks colour comb n-1, a negative -n marks grey comb n-1, and 0
    // marks neither.
    if (s.FCustomIndex > 0)
      PaintHexagon(p, s.FCombCorners, s.ColorCellCenter(s.FCustomIndex - 1), s.FCombSize, clNone, true);
    const int last = static_cast<int>(s.FBWCombs.size()) - 1;
    // The first and last grey cells are drawn at double size.
    const auto greySize = [&](int i) { return i == 0 || i == last ? 2 * s.FCombSize : s.FCombSize; };
    for (int i = 0; i <= last; ++i)
      PaintHexagon(p, s.FCombCorners, s.GreyCellCenter(i), greySize(i), s.FBWCombs[i].Color, false);
    if (s.FCustomIndex < 0)
      PaintHexagon(p, s.FCombCorners, s.GreyCellCenter(-s.FCustomIndex - 1), greySize(-s.FCustomIndex - 1), clNone,
                   true);
    const QRect& slider = s.FSliderRect;
    const int h = slider.height() - 1;
    // Row i gets grey (h-i)*255/h, white at the top and black at the bottom; e.g. h 100, i 25
    // gives 191. The h > 0 guard avoids dividing by zero.
    for (int i = 0; h > 0 && i <= h; ++i) {
      const int grey = static_cast<int>(Round((h - i) * 255.0 / h));
      p.fillRect(QRect(slider.left(), slider.top() + i, 10, 1), QColor(grey, grey, grey));
    }
    const int x = slider.left();
    // The marker's y runs from the top at intensity 1 to the bottom at 0, with a triangle pointing
    // left at the ramp's right.
    const int y = slider.top() + static_cast<int>(Round(h * (1 - s.FCenterIntensity)));
    p.setPen(Qt::black);
    p.setBrush(Qt::black);
    p.drawPolygon(QPolygon({QPoint(x + 11, y), QPoint(x + 16, y - 3), QPoint(x + 16, y + 3)}));
  }
  canvas.drawImage(0, top, area);
}

TCaptureForm::TCaptureForm(const QImage& screen)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint),
      bmp(screen) {
  setWindowModality(Qt::ApplicationModal);
  // An opacity of 1/255 keeps the window practically invisible while it still takes the mouse.
  setWindowOpacity(1 / 255.0);
  setCursor(ScreenPickCursor());
}

bool TCaptureForm::Execute() {
  show();
  raise();
  activateWindow();
  // Grabbing the mouse and keyboard makes a click anywhere land here; the nested loop runs until a
  // press or Escape.
  grabMouse();
  grabKeyboard();
  QEventLoop loop;
  fLoop = &loop;
  loop.exec();
  // Cleared once the loop ends, so later events do not quit a loop that no longer exists.
  fLoop = nullptr;
  releaseKeyboard();
  releaseMouse();
  hide();
  return fPressed;
}

void TCaptureForm::paintEvent(QPaintEvent*) {
  QPainter(this).drawImage(0, 0, bmp);
}

void TCaptureForm::mousePressEvent(QMouseEvent* event) {
  // Form coordinates equal image coordinates, since the form covers the virtual desktop and the
  // image starts at its top-left.
  CapturePoint = event->position().toPoint();
  fPressed = true;
  if (fLoop)
    fLoop->quit();
}

void TCaptureForm::keyPressEvent(QKeyEvent* event) {
  // Escape quits with fPressed still false; other keys are ignored.
  if (event->key() == Qt::Key_Escape && fLoop)
    fLoop->quit();
}

TColor PickScreenColor() {
  // Capture runs only on xcb; elsewhere, or without a primary screen, the result is clNone.
  if (QGuiApplication::platformName() != QLatin1String("xcb") || !QGuiApplication::primaryScreen())
    return clNone;
  const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
  QImage image(desktop.size(), QImage::Format_RGB32);
  image.fill(Qt::black);
  bool grabbed = false;
  {
    QPainter p(&image);
    for (QScreen* screen : QGuiApplication::screens()) {
      const QPixmap shot = screen->grabWindow(0);
      if (shot.isNull())
        continue;
      // Each screen is placed relative to the virtual desktop's origin, e.g. a desktop starting at
      // x -1920 puts the screen at (0,0) at x 1920. Screens that cannot be grabbed stay black.
      p.drawPixmap(QRect(screen->geometry().topLeft() - desktop.topLeft(), screen->geometry().size()), shot);
      grabbed = true;
    }
  }
  if (!grabbed)
    return clNone;
  TCaptureForm form(image);
  form.setGeometry(desktop);
  // Escape or a point outside the image gives clNone.
  if (!form.Execute() || !image.rect().contains(form.CapturePoint))
    return clNone;
  return FromQRgb(image.pixel(form.CapturePoint));
}
