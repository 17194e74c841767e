/*
 * A button showing a colour indicator and a drop-down arrow; pressing it opens a TColorPopup that
 * grabs the mouse and keyboard. SetDroppedDown alone opens and closes the popup, and
 * OnDropChanging can veto either. Buttons under the same parent with the same non-zero group index
 * act exclusively through UpdateExclusive and ButtonPressed. The popup's texts and options live in
 * its state, which the setters write before PopupChanged lays it out again. Painting goes through
 * an off-screen buffer, and the state is refreshed from the enabled flag on each paint.
 */
#include "ColorPickerButton.h"

#include "graphics/AeroPaint.h"
#include "graphics/DrawEdge.h"

#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcutEvent>
#include <QToolTip>

TColorPickerButton::TColorPickerButton(QWidget* parent) : QWidget(parent) {
  resize(45, 22);
  FGlyph.OnChange = [this] { update(); };
  FColorPopup = new TColorPopup(this);
  // When the application stops being active, an open popup is closed.
  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    if (state != Qt::ApplicationActive && FDroppedDown)
      FColorPopup->CloseSelection(true);
  });
}

TColorPickerButton::~TColorPickerButton() {
  // Gives back the popup's grabs, so input is not left grabbed by a popup being destroyed.
  if (FDroppedDown) {
    FColorPopup->releaseMouse();
    FColorPopup->releaseKeyboard();
  }
}

void TColorPickerButton::SetSelectionColor(TColor value) {
  if (value == FSelectionColor)
    return;
  FSelectionColor = value;
  update();
  // An open popup is told, so it shows the new selection at once.
  if (FDroppedDown) {
    FColorPopup->SetSelectedColor(value);
    FColorPopup->update();
  }
  if (OnChange)
    OnChange(this);
}

void TColorPickerButton::PopupChanged() {
  // The popup is always laid out again, but moved and repainted only while shown.
  FColorPopup->LayoutPopup();
  if (FDroppedDown) {
    FColorPopup->update();
    FColorPopup->PlacePopup();
  }
}

void TColorPickerButton::SetDefaultText(const QString& value) {
  if (value == DefaultText())
    return;
  FColorPopup->State().FDefaultText = value;
  PopupChanged();
}

void TColorPickerButton::SetCustomText(const QString& value) {
  if (value == CustomText())
    return;
  TColorPopupState& state = FColorPopup->State();
  state.FCustomText = value;
  // Clearing the custom text while the custom cell is selected drops the selection to NoCell and
  // resets the custom index.
  if (value.isEmpty() && state.FSelectedIndex == CustomCell) {
    state.FSelectedIndex = NoCell;
    state.FCustomIndex = 0;
  }
  PopupChanged();
}

void TColorPickerButton::SetShowSystemColors(bool value) {
  if (value == ShowSystemColors())
    return;
  FColorPopup->State().FShowSysColors = value;
  PopupChanged();
}

void TColorPickerButton::SetPopupSpacing(int value) {
  FColorPopup->SetSpacing(value);
}

void TColorPickerButton::SetDropDownWidth(int value) {
  if (value != FDropDownWidth) {
    FDropDownWidth = value;
    update();
  }
}

void TColorPickerButton::SetDropDownArrowColor(TColor value) {
  if (value != FDropDownArrowColor) {
    FDropDownArrowColor = value;
    update();
  }
}

void TColorPickerButton::SetIndicatorBorder(TIndicatorBorder value) {
  if (value != FIndicatorBorder) {
    FIndicatorBorder = value;
    update();
  }
}

void TColorPickerButton::SetFlat(bool value) {
  if (value != FFlat) {
    FFlat = value;
    update();
  }
}

void TColorPickerButton::SetTransparent(bool value) {
  if (value != FTransparent) {
    FTransparent = value;
    update();
  }
}

void TColorPickerButton::SetLayout(TButtonLayout value) {
  if (value != FLayout) {
    FLayout = value;
    update();
  }
}

void TColorPickerButton::SetMargin(int value) {
  // Values below -1 are ignored.
  if (value != FMargin && value >= -1) {
    FMargin = value;
    update();
  }
}

void TColorPickerButton::SetSpacing(int value) {
  if (value != FSpacing) {
    FSpacing = value;
    update();
  }
}

void TColorPickerButton::SetGlyph(const QImage& value) {
  FGlyph.SetGlyph(value);
}

void TColorPickerButton::SetNumGlyphs(int value) {
  FGlyph.SetNumGlyphs(value);
}

void TColorPickerButton::SetCaption(const QString& value) {
  if (value == FCaption)
    return;
  FCaption = value;
  // The old mnemonic is released first, so only the current caption's mnemonic reaches event(); a
  // caption without one leaves the id at 0.
  if (FShortcutId != 0)
    releaseShortcut(FShortcutId);
  const QKeySequence mnemonic = QKeySequence::mnemonic(value);
  FShortcutId = mnemonic.isEmpty() ? 0 : grabShortcut(mnemonic);
  update();
}

void TColorPickerButton::SetColor(TColor value) {
  if (value != FColor) {
    FColor = value;
    update();
  }
}

void TColorPickerButton::SetDown(bool value) {
  // A button outside any group never stays down. A down button with AllowAllUp off ignores every
  // call, so it cannot be raised here.
  if (FGroupIndex == 0)
    value = false;
  if (value == FDown || (FDown && !FAllowAllUp))
    return;
  FDown = value;
  FState = value ? TButtonState::bsExclusive : TButtonState::bsUp;
  update();
  if (value)
    UpdateExclusive();
}

void TColorPickerButton::SetGroupIndex(int value) {
  if (value != FGroupIndex) {
    FGroupIndex = value;
    // The peers learn the new group and flag and give up their own down state.
    UpdateExclusive();
  }
}

void TColorPickerButton::SetAllowAllUp(bool value) {
  if (value != FAllowAllUp) {
    FAllowAllUp = value;
    UpdateExclusive();
  }
}

// Tells the other buttons of the group on the same parent.
void TColorPickerButton::UpdateExclusive() {
  if (FGroupIndex == 0 || !parentWidget())
    return;
  for (auto* other : parentWidget()->findChildren<TColorPickerButton*>(Qt::FindDirectChildrenOnly))
    if (other != this)
      other->ButtonPressed(FGroupIndex, this);
}

void TColorPickerButton::ButtonPressed(int groupIndex, TColorPickerButton* sender) {
  if (groupIndex != FGroupIndex)
    return;
  // Only a down sender releases this button; AllowAllUp is copied either way, so the group shares
  // one setting.
  if (sender->FDown && FDown) {
    FDown = false;
    FState = TButtonState::bsUp;
    update();
  }
  FAllowAllUp = sender->FAllowAllUp;
}

void TColorPickerButton::SetDroppedDown(bool value) {
  if (value == FDroppedDown)
    return;
  bool allowed = true;
  // A handler can veto by clearing allowed.
  if (OnDropChanging)
    OnDropChanging(this, allowed);
  if (!allowed)
    return;
  FDroppedDown = value;
  if (value) {
    FState = TButtonState::bsDown;
    // The popup gets the current selection before it is placed and takes the grabs.
    FColorPopup->SetSelectedColor(FSelectionColor);
    FColorPopup->PlacePopup();
    FColorPopup->grabMouse();
    FColorPopup->grabKeyboard();
  } else {
    // Returns to the group's exclusive look if this button is down, else up. The drag flags are
    // cleared and hover rechecked, since the pointer may have left while the popup held the mouse.
    FState = FDown && FGroupIndex != 0 ? TButtonState::bsExclusive : TButtonState::bsUp;
    FColorPopup->releaseMouse();
    FColorPopup->releaseKeyboard();
    FColorPopup->hide();
    QToolTip::hideText();
    FDropDownZone = false;
    FDragging = false;
    RecheckHover();
  }
  if (OnDropChanged)
    OnDropChanged(this);
  update();
}

void TColorPickerButton::Click() {
  if (OnClick)
    OnClick(this);
}

void TColorPickerButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || !isEnabled())
    return;
  // The flags are set before opening, so the paint and OnDropChanged see the press; after a veto
  // they are cleared.
  FDragging = true;
  FDropDownZone = true;
  SetDroppedDown(true);
  if (!FDroppedDown) {
    FDropDownZone = false;
    FDragging = false;
  }
}

void TColorPickerButton::mouseDoubleClickEvent(QMouseEvent* event) {
  // A double click on a down group button is a click; otherwise it acts as a second press.
  if (FDown)
    Click();
  else
    mousePressEvent(event);
}

void TColorPickerButton::enterEvent(QEnterEvent*) {
  FMouseInControl = true;
  if (FFlat && isEnabled())
    update();
}

void TColorPickerButton::leaveEvent(QEvent*) {
  // While dragging, the pointer stays counted as inside, so the hover look holds.
  if (FDragging)
    return;
  FMouseInControl = false;
  if (FFlat && isEnabled())
    update();
}

void TColorPickerButton::RecheckHover() {
  if (FFlat && isEnabled()) {
    FMouseInControl = underMouse();
    update();
  }
}

void TColorPickerButton::changeEvent(QEvent* event) {
  switch (event->type()) {
  case QEvent::EnabledChange:
    UpdateState();
    FGlyph.Invalidate();
    RecheckHover();
    update();
    break;
  case QEvent::PaletteChange:
    FGlyph.Invalidate();
    update();
    break;
  case QEvent::FontChange:
    update();
    break;
  default:
    break;
  }
  QWidget::changeEvent(event);
}

bool TColorPickerButton::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip && !FShowHint) {
    QToolTip::hideText();
    return true;
  }
  if (event->type() == QEvent::Shortcut) {
    auto* shortcut = static_cast<QShortcutEvent*>(event);
    // Shortcut events are always consumed; a click follows only for this button's id when it and
    // its parent are visible and it is enabled.
    if (shortcut->shortcutId() == FShortcutId && isEnabled() && isVisible() && parentWidget() &&
        parentWidget()->isVisible())
      Click();
    return true;
  }
  return QWidget::event(event);
}

void TColorPickerButton::UpdateState() {
  if (!isEnabled()) {
    FState = TButtonState::bsDisabled;
    FDragging = false;
  } else if (FState == TButtonState::bsDisabled)
    FState = FDown && FGroupIndex != 0 ? TButtonState::bsExclusive : TButtonState::bsUp;
}

void TColorPickerButton::paintEvent(QPaintEvent*) {
  UpdateState();
  // The buffer matches the device pixel ratio and starts transparent, so unpainted parts show what
  // lies behind.
  QPixmap buffer(size() * devicePixelRatioF());
  buffer.setDevicePixelRatio(devicePixelRatioF());
  buffer.fill(Qt::transparent);
  {
    QPainter canvas(&buffer);
    canvas.setFont(font());
    PaintButton(canvas);
  }
  // The painter above ends at its closing brace, before the buffer is drawn.
  QPainter(this).drawPixmap(0, 0, buffer);
}

void TColorPickerButton::PaintButton(QPainter& canvas) {
  using enum TButtonState;
  const bool downLook = FState == bsDown || FState == bsExclusive;
  const bool zonePressed = FDropDownZone && downLook;
  QRect client = rect();
  QRect arrowPart = RectLTRB(width() - FDropDownWidth, 0, width(), height());
  // A raised frame plus the arrow part's own frame, sunk while dropped down, unless the press is
  // in the drop zone, which sinks the whole button.
  if (!FFlat) {
    if (zonePressed)
      DrawPushButtonFrame(canvas, client, true, true);
    else {
      DrawPushButtonFrame(canvas, client, false, true);
      DrawPushButtonFrame(canvas, arrowPart, FDroppedDown, false);
    }
  } else {
    // A flat button draws edges only when down or hovered; otherwise it is filled with Color,
    // unless transparent.
    if (downLook || (FMouseInControl && isEnabled())) {
      const bool fill = !FTransparent;
      if (FDropDownZone)
        DrawEdge(canvas, client, downLook ? TBevelCut::bvLowered : TBevelCut::bvNone,
                 downLook ? TBevelCut::bvNone : TBevelCut::bvRaised, AllDrawEdges, TEdgeLook::esNormal, fill);
      else if (FDroppedDown) {
        DrawEdge(canvas, client, TBevelCut::bvNone, TBevelCut::bvRaised, AllDrawEdges, TEdgeLook::esNormal, fill);
        DrawEdge(canvas, arrowPart, TBevelCut::bvLowered, TBevelCut::bvNone);
      } else {
        DrawEdge(canvas, client, TBevelCut::bvNone, TBevelCut::bvRaised, AllDrawEdges, TEdgeLook::esNormal, fill);
        DrawEdge(canvas, arrowPart, TBevelCut::bvNone, TBevelCut::bvRaised);
      }
    } else if (!FTransparent)
      FillSolid(canvas, client, FColor);
    client.adjust(1, 1, -1, -1);
  }
  QPoint offset(0, 0);
  // Pressed content moves one pixel right and down; an exclusive press also dithers the background
  // unless the flat button is hovered.
  if (zonePressed) {
    if (FState == bsExclusive && (!FFlat || !FMouseInControl))
      FillDither(canvas, client);
    offset = QPoint(1, 1);
  }
  if (FDroppedDown)
    offset = QPoint(1, 1);
  const QRect indicator = FGlyph.Draw(canvas, client, offset, FCaption, FLayout, FMargin, FSpacing, FState,
                                      FTransparent, FDropDownWidth, layoutDirection() == Qt::RightToLeft);
  DrawIndicator(canvas, indicator);
  DrawArrow(canvas);
}

void TColorPickerButton::DrawIndicator(QPainter& canvas, QRect rect) {
  if (rect.width() <= 0 || rect.height() <= 0)
    return;
  // clNone and clDefault draw only the border, with no fill.
  const bool hasColor = FSelectionColor != clNone && FSelectionColor != clDefault;
  switch (FIndicatorBorder) {
  case TIndicatorBorder::ibNone:
    break;
  case TIndicatorBorder::ibFlat:
    FrameRect(canvas, rect, clBtnShadow);
    rect.adjust(1, 1, -1, -1);
    break;
  case TIndicatorBorder::ibSunken:
    DrawEdge(canvas, rect, TBevelCut::bvLowered, TBevelCut::bvNone, AllDrawEdges, TEdgeLook::esNormal, false, true);
    break;
  case TIndicatorBorder::ibRaised:
    DrawEdge(canvas, rect, TBevelCut::bvNone, TBevelCut::bvRaised, AllDrawEdges, TEdgeLook::esNormal, false, true);
    break;
  }
  if (hasColor)
    FillSolid(canvas, rect, FSelectionColor);
}

void TColorPickerButton::DrawArrow(QPainter& canvas) {
  // On a 45-pixel button with a drop-down width of 15, x is 45 - 15 + 10 - 6 = 34, and y is 11 at
  // a height of 22.
  int x = width() - FDropDownWidth + (FDropDownWidth + 5) / 2 - 6;
  int y = height() / 2;
  // The arrow moves one pixel with the pressed look, whether dropped without a zone press or
  // pressed in the zone.
  if ((FDroppedDown && !FDropDownZone) || (FState == TButtonState::bsDown && FDropDownZone)) {
    ++x;
    ++y;
  }
  if (isEnabled())
    DrawArrowTriangle(canvas, x, y, 5, FDropDownArrowColor, true);
  else
    DrawArrowTriangle(canvas, x, y, 5, clBtnShadow, false);
}
