/*
 * Turns Qt key, mouse, wheel, focus and timer events into the grid's own KeyDown, KeyPress,
 * MouseDown, MouseMove and MouseUp steps, which move the current cell and anchor, size columns and
 * rows and drag them to new places. A press chooses an operation and stores it in FGridState.
 * MouseMove then follows it, and MouseUp commits it, with a scope guard that puts the state back
 * to gsNormal. While selecting or dragging, a timer reuses the last recorded pointer position to
 * keep stepping and scrolling when the pointer rests outside the visible cells. Keys run KeyDown
 * first, and the character the key types then goes to WMChar, which either opens the editor or
 * calls KeyPress. MoveCurrent, MoveAnchor and SelectionMoved keep Current and Anchor in step and
 * repaint only what changed.
 */
#include "FloatGridBase.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <algorithm>

namespace {

// Milliseconds between the timer ticks that drive HandleTimer while a selection or a drag is in
// progress.
constexpr int TimerInterval = 60;

// Merges keyboard modifiers and held mouse buttons into one TShiftState; buttons default to none,
// so key events yield modifier flags only.
TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons = Qt::NoButton) {
  TShiftState shift;
  if (modifiers & Qt::ShiftModifier)
    shift.Include(TShiftStateFlag::ssShift);
  if (modifiers & Qt::AltModifier)
    shift.Include(TShiftStateFlag::ssAlt);
  if (modifiers & Qt::ControlModifier)
    shift.Include(TShiftStateFlag::ssCtrl);
  if (buttons & Qt::LeftButton)
    shift.Include(TShiftStateFlag::ssLeft);
  if (buttons & Qt::RightButton)
    shift.Include(TShiftStateFlag::ssRight);
  if (buttons & Qt::MiddleButton)
    shift.Include(TShiftStateFlag::ssMiddle);
  return shift;
}

// Only the left, right and middle buttons map; for any other button it returns false, and the
// event handlers then return without accepting the event.
bool ButtonOf(Qt::MouseButton qtButton, TMouseButton& button) {
  switch (qtButton) {
  case Qt::LeftButton: button = TMouseButton::mbLeft; return true;
  case Qt::RightButton: button = TMouseButton::mbRight; return true;
  case Qt::MiddleButton: button = TMouseButton::mbMiddle; return true;
  default: return false;
  }
}

}  // namespace

// Gives the control character a key stands for: Backspace 8, Tab and Backtab 9, Return and Enter
// 13, Escape 27. With Ctrl held and Alt not, letters give 1 to 26 (Ctrl+C gives 'C' - 'A' + 1 = 3)
// and every other key gives a null character. Otherwise it gives the first character of the event
// text, or null when that text is empty, below a space or 0x7F.
QChar KeyEventChar(const QKeyEvent* event) {
  switch (event->key()) {
  case Qt::Key_Backspace: return QChar(8);
  case Qt::Key_Tab:
  case Qt::Key_Backtab: return QChar(9);
  case Qt::Key_Return:
  case Qt::Key_Enter: return QChar(13);
  case Qt::Key_Escape: return QChar(27);
  default: break;
  }
  const Qt::KeyboardModifiers modifiers = event->modifiers();
  // Ctrl together with Alt does not take this branch and falls through to the event text.
  if ((modifiers & Qt::ControlModifier) && !(modifiers & Qt::AltModifier)) {
    if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
      return QChar(event->key() - Qt::Key_A + 1);
    return QChar();
  }
  const QString text = event->text();
  if (text.isEmpty() || text.at(0) < QLatin1Char(' ') || text.at(0) == QChar(0x7F))
    return QChar();
  return text.at(0);
}

// Keypad plus and minus become vkAdd and vkSubtract so they differ from the main keys; keypad
// period, comma and Delete become vkDecimal only when the event carries text, otherwise the Qt key
// is kept.
int KeyEventKey(const QKeyEvent* event) {
  if (event->modifiers() & Qt::KeypadModifier) {
    switch (event->key()) {
    case Qt::Key_Plus: return vkAdd;
    case Qt::Key_Minus: return vkSubtract;
    case Qt::Key_Period:
    case Qt::Key_Comma:
    case Qt::Key_Delete: return event->text().isEmpty() ? event->key() : vkDecimal;
    default: break;
    }
  }
  return event->key();
}

TShiftState KeyEventShift(const QKeyEvent* event) {
  return ShiftOf(event->modifiers());
}

// Runs the same translation as keyPressEvent, but through callbacks. The character is taken before
// keyDown runs, so keyDown cannot stop it; it only records keyConsumed by setting the key to 0.
// The character then goes to keyPress in ch, which may rewrite it, while typed keeps the value the
// event produced.
TKeyPressSteps RunKeyPressSteps(const QKeyEvent* event, const std::function<void(int&, TShiftState)>& keyDown,
                                const std::function<void(QChar&)>& keyPress) {
  int key = KeyEventKey(event);
  TShiftState shift = KeyEventShift(event);
  // Qt reports Shift+Tab as Key_Backtab; it is folded back into Tab plus ssShift so handlers see a
  // single Tab key.
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift.Include(TShiftStateFlag::ssShift);
  }
  TKeyPressSteps steps{KeyEventChar(event), QChar(), false};
  if (keyDown)
    keyDown(key, shift);
  steps.keyConsumed = key == 0;
  steps.ch = steps.typed;
  if (!steps.ch.isNull() && keyPress)
    keyPress(steps.ch);
  return steps;
}

// Selection

void TCustomGridEx::FocusCell(int32_t ACol, int32_t ARow, bool MoveAnchor) {
  // Only a cell inside the grid moves the current cell, but UpdateEdit and Click run in every
  // case.
  if (F.ContainsCell(ACol, ARow))
    MoveCurrent(ACol, ARow, MoveAnchor, true);
  UpdateEdit();
  Click();
}

void TCustomGridEx::MoveCurrent(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show) {
  // SelectCell may refuse the cell, and then nothing changes; the old selection is captured before
  // any change so SelectionMoved can repaint the difference.
  CheckCell(ACol, ARow);
  if (!SelectCell(ACol, ARow))
    return;
  const TGridRect oldSel = Selection();
  const TGridCoord oldCurrent = F.Current;
  F.Current = {ACol, ARow};
  if (!F.HasOption(TGridOption::goAlwaysShowEditor))
    HideEditor();
  // With range selection and MoveAnchor false, the anchor stays where it was, which extends the
  // selection instead of collapsing it.
  if (MoveAnchor || !F.HasOption(TGridOption::goRangeSelect))
    F.Anchor = F.AnchorFor(F.Current);
  // The anchor is derived before this line, so in row-select mode Current.X is pinned to the first
  // non-fixed column only after the anchor has been taken from the cell that was hit.
  if (F.HasOption(TGridOption::goRowSelect))
    F.Current.X = F.FixedCols;
  if (Show)
    ClampInView(F.Current);
  SelectionMoved(oldSel);
  // Repaints the old cell and the requested ACol, ARow, not the pinned column of row-select mode.
  InvalidateCell(oldCurrent.X, oldCurrent.Y);
  InvalidateCell(ACol, ARow);
}

// With range selection and no editing, only the anchor moves and the selection grows or shrinks;
// in every other case the move becomes a plain MoveCurrent that also moves the anchor.
void TCustomGridEx::MoveAnchor(const TGridCoord& NewAnchor) {
  CheckCell(NewAnchor.X, NewAnchor.Y);
  if (F.HasOption(TGridOption::goRangeSelect) && !F.HasOption(TGridOption::goEditing)) {
    const TGridRect oldSel = Selection();
    F.Anchor = F.AnchorFor(NewAnchor);
    ClampInView(NewAnchor);
    SelectionMoved(oldSel);
  } else {
    MoveCurrent(NewAnchor.X, NewAnchor.Y, true, true);
  }
}

void TCustomGridEx::SelectionMoved(const TGridRect& OldSel) {
  // Without a native handle there is nothing to repaint. Otherwise only the cells inside one
  // rectangle but not the other are updated: widening a selection from columns 1–2 to 1–3 repaints
  // just column 3.
  if (!HandleAllocated())
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  const QRect oldRect = F.GridRectToScreenRect(OldSel, drawInfo, true).ToQRect();
  const QRect newRect = F.GridRectToScreenRect(Selection(), drawInfo, true).ToQRect();
  const QRegion changed = QRegion(oldRect).xored(QRegion(newRect));
  if (!changed.isEmpty())
    viewport()->update(changed);
}

void TCustomGridEx::MoveColumn(int32_t FromIndex, int32_t ToIndex) {
  // Both indexes are checked before the equal-index early return, so a bad index is still reported
  // when nothing would move.
  CheckCell(FromIndex, 0);
  CheckCell(ToIndex, 0);
  if (FromIndex == ToIndex)
    return;
  // Widths, tab stops, the current cell, the anchor and the editor column are all remapped by
  // MoveAdjust, so each keeps following the same column after the move.
  F.ColWidths.Move(FromIndex, ToIndex);
  F.TabStops.Move(FromIndex, ToIndex);
  F.Current.X = TGridLayout::MoveAdjust(F.Current.X, FromIndex, ToIndex);
  F.Anchor.X = TGridLayout::MoveAdjust(F.Anchor.X, FromIndex, ToIndex);
  FInplaceCol = TGridLayout::MoveAdjust(FInplaceCol, FromIndex, ToIndex);
  // Every column between the two indexes shifts by one, so that whole span is repainted over all
  // rows.
  InvalidateRect({std::min(FromIndex, ToIndex), 0, std::max(FromIndex, ToIndex), F.RowCount - 1});
  ColumnMoved(FromIndex, ToIndex);
  if (F.ColWidths.Assigned())
    ColWidthsChanged();
  UpdateEdit();
}

void TCustomGridEx::MoveRow(int32_t FromIndex, int32_t ToIndex) {
  // Works like MoveColumn, but rows carry no tab stops, and repainting is left to RowMoved and the
  // later steps.
  CheckCell(0, FromIndex);
  CheckCell(0, ToIndex);
  if (FromIndex == ToIndex)
    return;
  F.RowHeights.Move(FromIndex, ToIndex);
  F.Current.Y = TGridLayout::MoveAdjust(F.Current.Y, FromIndex, ToIndex);
  F.Anchor.Y = TGridLayout::MoveAdjust(F.Anchor.Y, FromIndex, ToIndex);
  FInplaceRow = TGridLayout::MoveAdjust(FInplaceRow, FromIndex, ToIndex);
  RowMoved(FromIndex, ToIndex);
  if (F.RowHeights.Assigned())
    RowHeightsChanged();
  UpdateEdit();
}

// Order[i] is the old index of the row that ends up at position i; inverse maps old indexes to new
// ones. The size must equal RowCount, and each entry must be in range and used once. A repeat is
// caught because its inverse slot is already filled.
void TCustomGridEx::PermuteRows(const std::vector<int32_t>& Order) {
  const int32_t count = F.RowCount;
  if (static_cast<int32_t>(Order.size()) != count)
    InvalidGridOp(SGridIndexOutOfRange);
  std::vector<int32_t> inverse(static_cast<size_t>(count), -1);
  for (int32_t i = 0; i < count; ++i) {
    const int32_t from = Order[static_cast<size_t>(i)];
    if (from < 0 || from >= count || inverse[static_cast<size_t>(from)] >= 0)
      InvalidGridOp(SGridIndexOutOfRange);
    inverse[static_cast<size_t>(from)] = i;
  }
  // For Order {2, 0, 1}, inverse is {1, 2, 0}, so a current row of 2 becomes 0. Values outside the
  // row range, such as -1, pass through unchanged.
  auto follow = [&](int32_t row) { return row >= 0 && row < count ? inverse[static_cast<size_t>(row)] : row; };
  F.RowHeights.Permute(Order);
  F.Current.Y = follow(F.Current.Y);
  F.Anchor.Y = follow(F.Anchor.Y);
  FInplaceRow = follow(FInplaceRow);
  InvalidateGrid();
  RowsPermuted(Order);
  if (F.RowHeights.Assigned())
    RowHeightsChanged();
  UpdateEdit();
}

// During PaintTo, fPaintClient is set and the Active flag given to PaintTo is reported instead of
// real focus. Otherwise the grid counts as active when focus is on it or on any child, such as the
// inplace editor.
bool TCustomGridEx::IsActiveControl() const {
  if (fPaintClient)
    return fPaintActive;
  const QWidget* focus = QApplication::focusWidget();
  return focus && (focus == this || isAncestorOf(focus));
}

// Keyboard

void TCustomGridEx::KeyDown(int& Key, TShiftState Shift) {
  // OnKeyDown runs first and can set Key to 0, which stops the grid from acting on it.
  if (OnKeyDown)
    OnKeyDown(this, Key, Shift);
  if (Key == 0 || !CanGridAcceptKey(Key, Shift))
    return;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  // CalcKeyMove works out the whole move. The view is scrolled to its new top-left before
  // FocusCell, whose ClampInView then works from the scrolled position.
  const TGridKeyMove move = F.CalcKeyMove(Key, Shift, drawInfo);
  if (move.EditorOn)
    SetEditorMode(true);
  if (move.InvalidateAll)
    InvalidateGrid();
  if (!(move.NewTopLeft == F.TopLeft))
    MoveTopLeft(move.NewTopLeft.X, move.NewTopLeft.Y);
  if (!(move.NewCurrent == F.Current))
    FocusCell(move.NewCurrent.X, move.NewCurrent.Y, move.MoveAnchor);
}

void TCustomGridEx::KeyPress(QChar& Key) {
  if (OnKeyPress)
    OnKeyPress(this, Key);
  // Enter toggles the editor unless the editor is always shown, and it is cleared so that nothing
  // after this reacts to it.
  if (Key == QChar(13) && !F.HasOption(TGridOption::goAlwaysShowEditor)) {
    if (FEditorMode)
      HideEditor();
    else
      ShowEditor();
    Key = QChar();
  }
}

void TCustomGridEx::KeyUp(int& Key, TShiftState Shift) {
  if (OnKeyUp)
    OnKeyUp(this, Key, Shift);
}

void TCustomGridEx::keyPressEvent(QKeyEvent* event) {
  int key = KeyEventKey(event);
  TShiftState shift = KeyEventShift(event);
  if (key == Qt::Key_Backtab) {
    key = Qt::Key_Tab;
    shift.Include(TShiftStateFlag::ssShift);
  }
  // The character is taken before KeyDown, so even a key that KeyDown sets to 0 still reaches
  // WMChar.
  const QChar ch = KeyEventChar(event);
  KeyDown(key, shift);
  if (!ch.isNull())
    WMChar(ch);
  // Every key press is accepted, so it never travels on to the parent widget.
  event->accept();
}

void TCustomGridEx::WMChar(QChar Ch) {
  // When editing is allowed, Backspace and printable characters open the editor with that
  // character; Enter, Escape, Tab and Ctrl codes go to KeyPress instead.
  if (F.HasOption(TGridOption::goEditing) && (Ch == QChar(8) || Ch >= QLatin1Char(' ')))
    ShowEditorChar(Ch);
  else
    KeyPress(Ch);
}

void TCustomGridEx::keyReleaseEvent(QKeyEvent* event) {
  int key = KeyEventKey(event);
  KeyUp(key, KeyEventShift(event));
  event->accept();
}

bool TCustomGridEx::focusNextPrevChild(bool next) {
  // Returning false with goTabs keeps Tab inside the grid so KeyDown can use it to move between
  // cells; in row-select mode Tab moves focus as usual.
  if (F.HasOption(TGridOption::goTabs) && !F.HasOption(TGridOption::goRowSelect))
    return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

// Mouse

void TCustomGridEx::mousePressEvent(QMouseEvent* event) {
  TMouseButton button;
  // Presses of other buttons are left unaccepted. The position is stored so the timer can work
  // from it later.
  if (!ButtonOf(event->button(), button))
    return;
  const QPoint pos = event->position().toPoint();
  fLastMousePos = pos;
  MouseDown(button, ShiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
  // Only after MouseDown has run is the time of a left press stored on the inplace editor.
  if (button == TMouseButton::mbLeft && FInplaceEdit)
    FInplaceEdit->FClickTime = event->timestamp();
  event->accept();
}

void TCustomGridEx::mouseDoubleClickEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!ButtonOf(event->button(), button))
    return;
  const QPoint pos = event->position().toPoint();
  // Qt delivers a double-click event in place of the second press. It goes through MouseDown with
  // ssDouble, which makes it a DblClick and not a new selection.
  MouseDown(button, ShiftOf(event->modifiers(), event->buttons()) + TShiftStateFlag::ssDouble, pos.x(), pos.y());
  event->accept();
}

void TCustomGridEx::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  fLastMousePos = pos;
  MouseMove(ShiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
  // UpdateCursor reads FHitTest, so this must be stored before the call.
  FHitTest = pos;
  UpdateCursor();
  event->accept();
}

void TCustomGridEx::mouseReleaseEvent(QMouseEvent* event) {
  TMouseButton button;
  if (!ButtonOf(event->button(), button))
    return;
  const QPoint pos = event->position().toPoint();
  fLastMousePos = pos;
  MouseUp(button, ShiftOf(event->modifiers(), event->buttons()), pos.x(), pos.y());
  event->accept();
}

void TCustomGridEx::wheelEvent(QWheelEvent* event) {
  // Wheel steps accumulate, and each full 120 units is one step. The remainder is kept, so a
  // fine-grained wheel that sends 40 per event moves one row every third event. A positive delta
  // moves up one row.
  fWheelDelta += event->angleDelta().y();
  const TShiftState shift = ShiftOf(event->modifiers(), event->buttons());
  const QPoint pos = event->position().toPoint();
  while (fWheelDelta >= 120) {
    fWheelDelta -= 120;
    DoMouseWheelUp(shift, pos);
  }
  while (fWheelDelta <= -120) {
    fWheelDelta += 120;
    DoMouseWheelDown(shift, pos);
  }
  event->accept();
}

bool TCustomGridEx::DoMouseWheelDown(TShiftState Shift, QPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelDown)
    OnMouseWheelDown(this, Shift, MousePos, handled);
  // A handler that sets handled suppresses the default step; the move stops at the last row, and
  // the function always returns true.
  if (!handled && F.Current.Y < F.RowCount - 1)
    SetRow(F.Current.Y + 1);
  return true;
}

bool TCustomGridEx::DoMouseWheelUp(TShiftState Shift, QPoint MousePos) {
  bool handled = false;
  if (OnMouseWheelUp)
    OnMouseWheelUp(this, Shift, MousePos, handled);
  // The upward step stops at the first non-fixed row, so the wheel never makes a fixed row
  // current.
  if (!handled && F.Current.Y > F.FixedRows)
    SetRow(F.Current.Y - 1);
  return true;
}

void TCustomGridEx::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Any open editor is hidden before the press is handled.
  HideEdit();
  // If focus does not end up on the grid or one of its children, the press goes no further.
  if (focusPolicy() != Qt::NoFocus || isWindow()) {
    setFocus(Qt::MouseFocusReason);
    // The window system may activate the window only after the press: ask the window, not the application.
    const QWidget* focus = window()->focusWidget();
    if (!focus || (focus != this && !isAncestorOf(focus)))
      return;
  }
  // A left double click only raises DblClick and starts no selection or drag.
  if (Button == TMouseButton::mbLeft && Shift.Contains(TShiftStateFlag::ssDouble)) {
    DblClick();
    return;
  }
  bool moveShown = false;
  if (Button == TMouseButton::mbLeft) {
    TGridDrawInfo drawInfo = CalcDrawInfo();
    // The hit test for sizing comes first, so a press on a border starts a resize even when it
    // also lies over a cell.
    CalcSizingState(X, Y, FGridState, FSizingIndex, FSizingPos, FSizingOfs, drawInfo);
    if (FGridState != TGridState::gsNormal) {
      // During the drag FSizingPos is a viewport x: MouseMove writes X plus the offset, and
      // DrawDragLines draws there. In right-to-left layout it is mirrored here and mirrored back
      // in MouseUp.
      if (FGridState == TGridState::gsColSizing && isRightToLeft())
        FSizingPos = ClientWidth() - FSizingPos;
      InvalidateSizingLine();
      return;
    }
    const TGridCoord cellHit = F.CalcCoordFromPoint(X, Y, drawInfo);
    if (cellHit.X >= F.FixedCols && cellHit.Y >= F.FixedRows) {
      // With editing, a click on the current cell opens the editor and a click elsewhere moves to
      // that cell. Without editing, a selection starts, with the timer running; Shift extends it
      // from the existing anchor.
      if (F.HasOption(TGridOption::goEditing)) {
        if (cellHit == F.Current) {
          ShowEditor();
        } else {
          MoveCurrent(cellHit.X, cellHit.Y, true, true);
          UpdateEdit();
        }
        Click();
      } else {
        FGridState = TGridState::gsSelecting;
        StartTimer();
        if (Shift.Contains(TShiftStateFlag::ssShift))
          MoveAnchor(cellHit);
        else
          MoveCurrent(cellHit.X, cellHit.Y, true, true);
      }
    } else {
      // A press on the hot-tracked fixed cell marks it pressed so it is drawn sunken until MouseUp
      // clears it.
      if (FHotTrackCell.Coord.X != -1 && FHotTrackCell.Coord.Y != -1) {
        FHotTrackCell.Pressed = true;
        FHotTrackCell.Button = Button;
        InvalidateCell(FHotTrackCell.Coord.X, FHotTrackCell.Coord.Y);
      }
      // Rows are dragged by their cells in the fixed columns, and columns by their cells in the
      // fixed rows. BeginRowDrag and BeginColumnDrag may refuse, and then no drag state is
      // entered.
      if (F.HasOption(TGridOption::goRowMoving) && cellHit.X >= 0 && cellHit.X < F.FixedCols &&
          cellHit.Y >= F.FixedRows) {
        FMoveIndex = cellHit.Y;
        FMovePos = FMoveIndex;
        if (BeginRowDrag(FMoveIndex, FMovePos, QPoint(X, Y))) {
          FGridState = TGridState::gsRowMoving;
          InvalidateMoveLine();
          moveShown = true;
          StartTimer();
        }
      } else if (F.HasOption(TGridOption::goColMoving) && cellHit.Y >= 0 && cellHit.Y < F.FixedRows &&
                 cellHit.X >= F.FixedCols) {
        FMoveIndex = cellHit.X;
        FMovePos = FMoveIndex;
        if (BeginColumnDrag(FMoveIndex, FMovePos, QPoint(X, Y))) {
          FGridState = TGridState::gsColMoving;
          InvalidateMoveLine();
          moveShown = true;
          StartTimer();
        }
      }
    }
  }
  // A failing OnMouseDown handler must not leave a drag half started: it is absorbed here.
  try {
    if (OnMouseDown)
      OnMouseDown(this, Button, Shift, X, Y);
  } catch (...) {
    if (moveShown)
      InvalidateMoveLine();
  }
}

// Selecting and moving react only to non-fixed cells up to one past the last fully visible cell,
// so the partly shown next cell can still be reached.
void TCustomGridEx::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TGridDrawInfo drawInfo = CalcDrawInfo();
  switch (FGridState) {
  case TGridState::gsSelecting:
  case TGridState::gsColMoving:
  case TGridState::gsRowMoving: {
    const TGridCoord cellHit = F.CalcCoordFromPoint(X, Y, drawInfo);
    if (cellHit.X >= F.FixedCols && cellHit.Y >= F.FixedRows &&
        cellHit.X <= drawInfo.Horz.LastFullVisibleCell + 1 && cellHit.Y <= drawInfo.Vert.LastFullVisibleCell + 1) {
      if (FGridState == TGridState::gsSelecting) {
        // The anchor is moved only when the cell under the pointer differs from it, which avoids
        // repaints while the pointer stays in one cell.
        if (!(cellHit == F.Anchor))
          MoveAnchor(cellHit);
      } else if (FGridState == TGridState::gsColMoving) {
        MoveAndScroll(X, cellHit.X, drawInfo, true, QPoint(X, Y));
      } else {
        MoveAndScroll(Y, cellHit.Y, drawInfo, false, QPoint(X, Y));
      }
    }
    break;
  }
  case TGridState::gsRowSizing:
  case TGridState::gsColSizing:
    // Invalidating before and after the update repaints both the old and the new position of the
    // sizing line.
    InvalidateSizingLine();
    FSizingPos = (FGridState == TGridState::gsRowSizing ? Y : X) + FSizingOfs;
    InvalidateSizingLine();
    break;
  // With no operation running, movement only updates the hot-tracked fixed cell.
  case TGridState::gsNormal: UpdateHotTrack(X, Y); break;
  }
  if (OnMouseMove)
    OnMouseMove(this, Shift, X, Y);
}

void TCustomGridEx::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The guard's destructor ends the operation even if a callback throws. It runs after OnMouseUp,
  // so that handler still sees the state being ended.
  struct TEndOperation {
    TCustomGridEx* grid;
    ~TEndOperation() {
      grid->FGridState = TGridState::gsNormal;
      grid->FHotTrackCell.Pressed = false;
      grid->InvalidateCell(grid->FHotTrackCell.Coord.X, grid->FHotTrackCell.Coord.Y);
    }
  } endOperation{this};

  switch (FGridState) {
  case TGridState::gsSelecting:
    // A final MouseMove applies the release position before the timer stops.
    MouseMove(Shift, X, Y);
    StopTimer();
    UpdateEdit();
    Click();
    break;
  case TGridState::gsRowSizing:
  case TGridState::gsColSizing: {
    const TGridDrawInfo drawInfo = CalcDrawInfo();
    InvalidateSizingLine();
    const bool columns = FGridState == TGridState::gsColSizing;
    if (columns && isRightToLeft())
      FSizingPos = ClientWidth() - FSizingPos;
    const TGridAxisDrawInfo& axis = columns ? drawInfo.Horz : drawInfo.Vert;
    // The new size is the release position minus the start of that line: a line starting at 100
    // and released at 160 gives 60. Sizes of 1 or less are ignored.
    const int32_t newSize = FSizingPos - axis.LineStart(FSizingIndex);
    if (newSize > 1) {
      if (columns) {
        SetColWidths(FSizingIndex, newSize);
        if (OnColumnSized)
          OnColumnSized(this, FSizingIndex);
      } else {
        SetRowHeights(FSizingIndex, newSize);
      }
    }
    break;
  }
  case TGridState::gsColMoving:
  case TGridState::gsRowMoving: {
    InvalidateMoveLine();
    StopTimer();
    const bool columns = FGridState == TGridState::gsColMoving;
    // The End call runs first and may refuse the drop; a drop at the starting index moves nothing.
    if ((columns ? EndColumnDrag(FMoveIndex, FMovePos, QPoint(X, Y)) : EndRowDrag(FMoveIndex, FMovePos, QPoint(X, Y))) &&
        FMoveIndex != FMovePos) {
      if (columns)
        MoveColumn(FMoveIndex, FMovePos);
      else
        MoveRow(FMoveIndex, FMovePos);
    }
    UpdateEdit();
    break;
  }
  case TGridState::gsNormal: {
    UpdateEdit();
    // A fixed-cell click fires only for a left release while a cell is hot-tracked, over a fixed
    // column or row whose click option is set.
    if (Button == TMouseButton::mbLeft && FHotTrackCell.Coord.X != -1 && FHotTrackCell.Coord.Y != -1) {
      const TGridCoord cell = MouseCoord(X, Y);
      if ((F.HasOption(TGridOption::goFixedColClick) && cell.X >= 0 && cell.X < F.FixedCols) ||
          (F.HasOption(TGridOption::goFixedRowClick) && cell.Y >= 0 && cell.Y < F.FixedRows))
        FixedCellClick(cell.X, cell.Y);
    }
    break;
  }
  }
  if (OnMouseUp)
    OnMouseUp(this, Button, Shift, X, Y);
}

void TCustomGridEx::MouseLeave() {
  ClearHotTrack();
}

void TCustomGridEx::CalcSizingState(int32_t X, int32_t Y, TGridState& State, int32_t& Index, int32_t& SizingPos,
                                    int32_t& SizingOfs, const TGridDrawInfo& DrawInfo) {
  const TGridSizingHit hit = F.CalcSizingState(X, Y, DrawInfo);
  State = hit.State;
  Index = hit.Index;
  SizingPos = hit.SizingPos;
  SizingOfs = hit.SizingOfs;
}

// Reports whether a point lies on a resize border; while another operation is running it always
// answers false.
bool TCustomGridEx::Sizing(int32_t X, int32_t Y) {
  if (FGridState != TGridState::gsNormal)
    return false;
  const TGridDrawInfo drawInfo = CalcDrawInfo();
  TGridState state;
  int32_t index, pos, ofs;
  CalcSizingState(X, Y, state, index, pos, ofs, drawInfo);
  return state != TGridState::gsNormal;
}

void TCustomGridEx::CancelMode() {
  // Removes the timer and any drag marks without committing anything, then returns the state to
  // gsNormal.
  switch (FGridState) {
  case TGridState::gsSelecting: StopTimer(); break;
  case TGridState::gsRowSizing:
  case TGridState::gsColSizing: InvalidateSizingLine(); break;
  case TGridState::gsColMoving:
  case TGridState::gsRowMoving:
    InvalidateMoveLine();
    StopTimer();
    break;
  case TGridState::gsNormal: break;
  }
  FGridState = TGridState::gsNormal;
}

void TCustomGridEx::MoveAndScroll(int32_t Mouse, int32_t CellHit, TGridDrawInfo& DrawInfo, bool Horizontal,
                                  const QPoint& MousePt) {
  // Mouse is the coordinate along the dragged axis, mirrored in right-to-left layout. The drag
  // stays put when the cell is unchanged, or when it is already at the first movable cell and the
  // pointer is over the fixed area, or already at the last cell and the pointer is past the grid.
  if (Horizontal && isRightToLeft())
    Mouse = ClientWidth() - Mouse;
  const TGridAxisDrawInfo* axis = Horizontal ? &DrawInfo.Horz : &DrawInfo.Vert;
  if (CellHit == FMovePos || (FMovePos == axis->FixedCellCount && Mouse < axis->FixedBoundary) ||
      (FMovePos == axis->GridCellCount - 1 && Mouse > axis->GridBoundary))
    return;
  const TScrollBarKind bar = Horizontal ? TScrollBarKind::sbHorizontal : TScrollBarKind::sbVertical;
  InvalidateMoveLine();
  // Over the fixed area the view scrolls back one line when it can, and the target becomes the
  // first grid cell. Past the fully visible area it scrolls forward only once the target is the
  // last fully visible cell that is not the last cell.
  if (Mouse < axis->FixedBoundary) {
    if (FMovePos > axis->FixedCellCount) {
      ModifyScrollBar(bar, TScrollCode::scLineUp, 0);
      // A scroll moves every cell, so the draw info is rebuilt, and axis must point into the new
      // copy.
      DrawInfo = CalcDrawInfo();
      axis = Horizontal ? &DrawInfo.Horz : &DrawInfo.Vert;
    }
    CellHit = axis->FirstGridCell;
  } else if (Mouse >= axis->FullVisBoundary) {
    if (FMovePos == axis->LastFullVisibleCell && FMovePos < axis->GridCellCount - 1) {
      ModifyScrollBar(bar, TScrollCode::scLineDown, 0);
      DrawInfo = CalcDrawInfo();
      axis = Horizontal ? &DrawInfo.Horz : &DrawInfo.Vert;
    }
    CellHit = axis->LastFullVisibleCell;
  } else if (CellHit < 0) {
    CellHit = FMovePos;
  }
  // CheckColumnDrag or CheckRowDrag may reject the target; the move line is invalidated before and
  // after, so the old mark is cleared and the new one drawn.
  const bool accepted = FGridState == TGridState::gsColMoving ? CheckColumnDrag(FMoveIndex, CellHit, MousePt)
                                                              : CheckRowDrag(FMoveIndex, CellHit, MousePt);
  if (accepted)
    FMovePos = CellHit;
  InvalidateMoveLine();
}

void TCustomGridEx::TimedScroll(TGridScrollDirection Direction) {
  // Each tick steps the anchor by at most one cell in each requested direction, staying inside the
  // non-fixed range; MoveAnchor then brings it into view.
  TGridCoord newAnchor = F.Anchor;
  if (Direction.Contains(TGridScrollDirectionFlag::sdLeft) && F.Anchor.X > F.FixedCols)
    --newAnchor.X;
  if (Direction.Contains(TGridScrollDirectionFlag::sdRight) && F.Anchor.X < F.ColCount - 1)
    ++newAnchor.X;
  if (Direction.Contains(TGridScrollDirectionFlag::sdUp) && F.Anchor.Y > F.FixedRows)
    --newAnchor.Y;
  if (Direction.Contains(TGridScrollDirectionFlag::sdDown) && F.Anchor.Y < F.RowCount - 1)
    ++newAnchor.Y;
  if (!(newAnchor == F.Anchor))
    MoveAnchor(newAnchor);
}

void TCustomGridEx::HandleTimer() {
  if (FGridState != TGridState::gsSelecting && FGridState != TGridState::gsRowMoving &&
      FGridState != TGridState::gsColMoving)
    return;
  // A timer tick has no pointer position of its own, so the last one recorded by the mouse
  // handlers is used.
  const QPoint point = fLastMousePos;
  TGridDrawInfo drawInfo = CalcDrawInfo();
  const TGridCoord cellHit = F.CalcCoordFromPoint(point.x(), point.y(), drawInfo);
  switch (FGridState) {
  case TGridState::gsColMoving: MoveAndScroll(point.x(), cellHit.X, drawInfo, true, point); break;
  case TGridState::gsRowMoving: MoveAndScroll(point.y(), cellHit.Y, drawInfo, false, point); break;
  default: {
    TGridScrollDirection direction;
    // The side the pointer has left picks the directions, with left and right swapped in
    // right-to-left layout. For example, a pointer held above the fixed rows moves the anchor up
    // one row per tick.
    const int32_t x = isRightToLeft() ? ClientWidth() - point.x() : point.x();
    if (x < drawInfo.Horz.FixedBoundary)
      direction.Include(isRightToLeft() ? TGridScrollDirectionFlag::sdRight : TGridScrollDirectionFlag::sdLeft);
    else if (x > drawInfo.Horz.FullVisBoundary)
      direction.Include(isRightToLeft() ? TGridScrollDirectionFlag::sdLeft : TGridScrollDirectionFlag::sdRight);
    if (point.y() < drawInfo.Vert.FixedBoundary)
      direction.Include(TGridScrollDirectionFlag::sdUp);
    else if (point.y() > drawInfo.Vert.FullVisBoundary)
      direction.Include(TGridScrollDirectionFlag::sdDown);
    if (!direction.IsEmpty())
      TimedScroll(direction);
    break;
  }
  }
}

void TCustomGridEx::StartTimer() {
  fTimer.start(TimerInterval, this);
}

void TCustomGridEx::StopTimer() {
  fTimer.stop();
}

void TCustomGridEx::timerEvent(QTimerEvent* event) {
  // Other timers are passed on to the base class.
  if (event->timerId() == fTimer.timerId())
    HandleTimer();
  else
    QAbstractScrollArea::timerEvent(event);
}

// Hot tracking and cursor

void TCustomGridEx::UpdateHotTrack(int32_t X, int32_t Y) {
  // Only fixed rows or columns whose click option is set are tracked. The previous cell is
  // repainted, and a new cell starts unpressed.
  const TGridCoord cell = MouseCoord(X, Y);
  const bool overFixedRow = F.HasOption(TGridOption::goFixedRowClick) && cell.Y >= 0 && cell.Y < F.FixedRows;
  const bool overFixedCol = F.HasOption(TGridOption::goFixedColClick) && cell.X >= 0 && cell.X < F.FixedCols;
  if (overFixedRow || overFixedCol) {
    InvalidateCell(FHotTrackCell.Coord.X, FHotTrackCell.Coord.Y);
    if (!(cell == FHotTrackCell.Coord)) {
      FHotTrackCell.Coord = cell;
      FHotTrackCell.Pressed = false;
      InvalidateCell(cell.X, cell.Y);
    }
  } else {
    ClearHotTrack();
  }
}

void TCustomGridEx::ClearHotTrack() {
  // {-1, -1} means no cell is tracked, so the repaint is skipped.
  if (FHotTrackCell.Coord.X == -1 && FHotTrackCell.Coord.Y == -1)
    return;
  InvalidateCell(FHotTrackCell.Coord.X, FHotTrackCell.Coord.Y);
  FHotTrackCell.Coord = {-1, -1};
}

void TCustomGridEx::UpdateCursor() {
  // While an operation runs its own state chooses the cursor; otherwise a sizing hit test at
  // FHitTest decides whether a split cursor shows over a border.
  TGridState state = FGridState;
  if (state == TGridState::gsNormal) {
    const TGridDrawInfo drawInfo = CalcDrawInfo();
    int32_t index, pos, ofs;
    CalcSizingState(FHitTest.x(), FHitTest.y(), state, index, pos, ofs, drawInfo);
  }
  if (state == TGridState::gsRowSizing)
    viewport()->setCursor(Qt::SplitVCursor);
  else if (state == TGridState::gsColSizing)
    viewport()->setCursor(Qt::SplitHCursor);
  else
    viewport()->unsetCursor();
}

void TCustomGridEx::InvalidateSizingLine() {
  // A 3-pixel strip centred on the line, from one pixel before the position.
  if (FGridState == TGridState::gsColSizing)
    viewport()->update(QRect(FSizingPos - 1, 0, 3, ClientHeight()));
  else if (FGridState == TGridState::gsRowSizing)
    viewport()->update(QRect(0, FSizingPos - 1, ClientWidth(), 3));
}

void TCustomGridEx::InvalidateMoveLine() {
  // The mark sits on the far edge of the target when moving forward and on the near edge
  // otherwise, and right-to-left flips this for columns. The 7-pixel strip covers the 5-pixel pen
  // used by DrawDragLines.
  if (FGridState == TGridState::gsRowMoving) {
    const TRect r = CellRect(0, FMovePos);
    const int32_t pos = FMovePos > FMoveIndex ? r.Bottom : r.Top;
    viewport()->update(QRect(0, pos - 3, ClientWidth(), 7));
  } else if (FGridState == TGridState::gsColMoving) {
    const TRect r = CellRect(FMovePos, 0);
    const int32_t pos = (FMovePos > FMoveIndex) != isRightToLeft() ? r.Right : r.Left;
    viewport()->update(QRect(pos - 3, 0, 7, ClientHeight()));
  }
}

// Focus and events

void TCustomGridEx::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // When fFocusFromEditor is set the repaint and UpdateEdit are skipped; the flag is cleared after
  // every focus-in.
  if (!fFocusFromEditor) {
    InvalidateRect(Selection());
    UpdateEdit();
  }
  fFocusFromEditor = false;
}

void TCustomGridEx::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  InvalidateRect(Selection());
  QWidget* next = QApplication::focusWidget();
  // The editor is hidden unless focus moved into it.
  if (FInplaceEdit && next != FInplaceEdit.get())
    HideEdit();
  FocusLeaving(next, event->reason());
}

// Focus that leaves the grid and its editor for another control of the window ends editing.
void TCustomGridEx::FocusLeaving(QWidget* NewFocus, Qt::FocusReason Reason) {
  // Window deactivation and popups are not treated as leaving the grid.
  if (Reason == Qt::ActiveWindowFocusReason || Reason == Qt::PopupFocusReason)
    return;
  if (NewFocus && (NewFocus == this || isAncestorOf(NewFocus)))
    return;
  DoExit();
}

bool TCustomGridEx::event(QEvent* event) {
  switch (event->type()) {
  // Accepting the override keeps application shortcuts from taking these keys away from the grid:
  // navigation keys and F2 always, Enter only while editing is allowed, and printable keys without
  // Ctrl only while editing is allowed.
  case QEvent::ShortcutOverride: {
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    switch (keyEvent->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_F2: event->accept(); return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (F.HasOption(TGridOption::goEditing)) {
        event->accept();
        return true;
      }
      break;
    default:
      if (F.HasOption(TGridOption::goEditing) && !KeyEventChar(keyEvent).isNull() &&
          !(keyEvent->modifiers() & Qt::ControlModifier)) {
        event->accept();
        return true;
      }
      break;
    }
    break;
  }
  // Deactivating the window abandons any selection, sizing or drag in progress.
  case QEvent::WindowDeactivate: CancelMode(); break;
  default: break;
  }
  return QAbstractScrollArea::event(event);
}

bool TCustomGridEx::viewportEvent(QEvent* event) {
  switch (event->type()) {
  case QEvent::Leave: MouseLeave(); break;
  // Gestures go to HandlePan and are consumed.
  case QEvent::Gesture:
    HandlePan(event);
    return true;
  default: break;
  }
  return QAbstractScrollArea::viewportEvent(event);
}
