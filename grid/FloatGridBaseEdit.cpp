/*
 * Implements an in-cell line editor for a grid, together with the grid's side that creates, loads,
 * places and hides it. UpdateEdit creates the editor on first use as a child of the viewport,
 * fills it from the virtual GetEditMask, GetEditText and GetEditLimit hooks, and moves it over the
 * current cell; only user edits flow back through textEdited, UpdateText and SetEditText. Keys
 * typed in the editor pass through KeyDown and KeyPress, which send navigation keys to the grid
 * and drop changing keys while the cell may not change. FInplaceCol and FInplaceRow name the
 * loaded cell, with -1 meaning none.
 */
#include "FloatGridBase.h"

#include "controls/LinePaste.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyleHints>

// TInplaceEdit

TInplaceEdit::TInplaceEdit(QWidget* AOwner) : QLineEdit(AOwner) {
  // Its key handling decides whether Ctrl+V pastes (not into a cell that may not change).
  HandlesItsPasteKeys(*this);
  setFrame(false);
  setFocusPolicy(Qt::ClickFocus);
  setAcceptDrops(false);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  hide();
}

void TInplaceEdit::Deselect() {
  // Moving the caret to the end clears any selection without changing the text.
  setCursorPosition(static_cast<int>(text().length()));
}

void TInplaceEdit::Hide() {
  if (!isVisible())
    return;
  // Repaints the viewport area under the editor so the cell shows again once the editor is gone.
  Invalidate();
  // Give the focus to the grid first: a hidden focus widget would pass it to the next control.
  if (hasFocus() && FGrid)
    FGrid->setFocus(Qt::OtherFocusReason);
  hide();
}

void TInplaceEdit::Invalidate() {
  update();
  if (FGrid)
    FGrid->viewport()->update(geometry());
}

void TInplaceEdit::Move(const TRect& Loc) {
  InternalMove(Loc, true);
}

void TInplaceEdit::UpdateLoc(const TRect& Loc) {
  InternalMove(Loc, false);
}

bool TInplaceEdit::PosEqual(const TRect& Rect) const {
  return geometry() == Rect.ToQRect();
}

void TInplaceEdit::SetFocus() {
  if (isVisible())
    setFocus(Qt::OtherFocusReason);
}

// The line edit keeps 2 pixels left and right and 1 above its text without a frame; one more above makes the
// inset 2 on three sides.
void TInplaceEdit::BoundsChanged() {
  setTextMargins(0, 1, 0, 0);
}

void TInplaceEdit::UpdateContents() {
  clear();
  SetEditMask(FGrid->GetEditMask(FGrid->Col(), FGrid->Row()));
  const QString text = FGrid->GetEditText(FGrid->Col(), FGrid->Row());
  SetMaxLength(FGrid->GetEditLimit());
  // A text longer than the limit is shown cut and read-only; e.g. limit 0 becomes 32767, so a
  // 40000-character text shows its first 32767 characters and cannot be edited.
  fHoldsPart = text.size() > maxLength();
  setReadOnly(fHoldsPart);
  setText(fHoldsPart ? text.left(maxLength()) : text);
}

void TInplaceEdit::SetEditMask(const QString& Value) {
  fEditMask = Value;
  setInputMask(Value);
}

void TInplaceEdit::SetMaxLength(int32_t Value) {
  fMaxLength = Value;
  // The value as given is kept in fMaxLength, while the line edit gets 32767 for 0 or less.
  setMaxLength(Value > 0 ? Value : 32767);
}

void TInplaceEdit::InternalMove(const TRect& Loc, bool Redraw) {
  // An empty cell rect, such as one scrolled out of view, hides the editor instead of moving it.
  if (Loc.IsEmpty()) {
    Hide();
    return;
  }
  // An editor that was hidden is always redrawn; the Invalidate before setGeometry repaints the
  // old place and the one after repaints the new one.
  Redraw = Redraw || !isVisible();
  Invalidate();
  setGeometry(Loc.ToQRect());
  show();
  BoundsChanged();
  if (Redraw)
    Invalidate();
  // The editor takes the focus whenever the grid holds it, so typing goes on in the cell.
  if (FGrid && FGrid->hasFocus())
    setFocus(Qt::OtherFocusReason);
}

bool TInplaceEdit::EditCanModify() {
  return !fHoldsPart && FGrid->CanEditModify();
}

void TInplaceEdit::KeyDown(int& Key, TShiftState Shift) {
  auto sendToParent = [&] {
    FGrid->KeyDown(Key, Shift);
    Key = 0;
  };
  auto parentEvent = [&] {
    if (FGrid->OnKeyDown)
      FGrid->OnKeyDown(FGrid, Key, Shift);
  };
  // With goAlwaysShowEditor, Left/Home and Right/End go to the grid only with Ctrl or when the
  // caret is already at that edge.
  const bool forwardMovement = FGrid->F.HasOption(TGridOption::goAlwaysShowEditor);
  const bool ctrl = Shift.Contains(TShiftStateFlag::ssCtrl);
  const int length = static_cast<int>(text().length());
  const int caret = cursorPosition();
  const int selStart = hasSelectedText() ? selectionStart() : caret;
  const int selEnd = hasSelectedText() ? selectionEnd() : caret;
  // For "abc": caret 0 with no selection gives 0,0,0, so leftSide; all selected with caret 0 gives
  // selEnd 3 == length, also leftSide. Caret 3 with no selection gives rightSide.
  const bool leftSide = caret == 0 && selStart == 0 && (selEnd == 0 || selEnd == length);
  const bool rightSide = caret == length && (selStart == 0 || selEnd == selStart) && selEnd == length;

  switch (Key) {
  case Qt::Key_Up:
  case Qt::Key_Down:
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  // sendToParent zeroes Key, so neither the OnKeyDown call below nor the line edit sees the key
  // again.
  case Qt::Key_Escape: sendToParent(); break;
  case Qt::Key_Insert:
    if (Shift.IsEmpty())
      sendToParent();
    else if (Shift == TShiftState{TShiftStateFlag::ssShift} && !FGrid->CanEditModify())
      Key = 0;
    break;
  case Qt::Key_Left:
  case Qt::Key_Home:
    if (forwardMovement && (ctrl || leftSide))
      sendToParent();
    break;
  case Qt::Key_Right:
  case Qt::Key_End:
    if (forwardMovement && (ctrl || rightSide))
      sendToParent();
    break;
  case Qt::Key_Tab:
    if (!Shift.Contains(TShiftStateFlag::ssAlt))
      sendToParent();
    break;
  case Qt::Key_Delete:
    if (ctrl)
      sendToParent();
    else if (!FGrid->CanEditModify())
      Key = 0;
    break;
  case Qt::Key_F2:
    parentEvent();
    // If the OnKeyDown handler left F2 as it was, F2 only deselects and the key ends here.
    if (Key == Qt::Key_F2) {
      Deselect();
      Key = 0;
      return;
    }
    break;
  default: break;
  }
  if (Key != 0)
    parentEvent();
}

void TInplaceEdit::KeyPress(QChar& Key) {
  FGrid->KeyPress(Key);
  // Printable characters the grid refuses are dropped with a beep.
  if (Key >= QLatin1Char(' ') && !FGrid->CanEditAcceptKey(Key)) {
    Key = QChar();
    QApplication::beep();
  }
  switch (Key.unicode()) {
  case 9:
  // Tab and Escape characters are dropped because their keys were already handled in KeyDown.
  case 27: Key = QChar(); break;
  case 13: {
    const int selStart = hasSelectedText() ? selectionStart() : cursorPosition();
    const int selEnd = hasSelectedText() ? selectionEnd() : cursorPosition();
    // Enter toggles the selection: with all text selected it deselects, otherwise it selects all.
    if (selStart == 0 && selEnd == text().length())
      Deselect();
    else
      selectAll();
    Key = QChar();
    break;
  }
  case 8:
  case 22:
  case 24:
    // Backspace and the control characters of Ctrl+V and Ctrl+X would change the text, so they are
    // dropped in a cell that may not change.
    if (!FGrid->CanEditModify())
      Key = QChar();
    break;
  default:
    if (Key >= QLatin1Char(' ') && !FGrid->CanEditModify())
      Key = QChar();
    break;
  }
}

void TInplaceEdit::KeyUp(int& Key, TShiftState Shift) {
  FGrid->KeyUp(Key, Shift);
}

void TInplaceEdit::InsertChar(QChar Ch, Qt::KeyboardModifiers Modifiers) {
  if (Ch == QChar(8)) {
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    QLineEdit::keyPressEvent(&backspace);
  } else if (Ch >= QLatin1Char(' ')) {
    // Ctrl is removed so the line edit inserts the text rather than reading the press as a
    // shortcut.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Modifiers & ~Qt::ControlModifier, QString(Ch));
    QLineEdit::keyPressEvent(&typed);
  }
}

void TInplaceEdit::TypeChar(QChar Ch) {
  // A character typed over the whole of a text the editor holds only part of replaces that whole text.
  if (fHoldsPart && hasSelectedText() && selectionStart() == 0 && selectedText().size() == text().size() &&
      FGrid->CanEditModify()) {
    fHoldsPart = false;
    setReadOnly(false);
  }
  // KeyPress may clear the character, in which case nothing is inserted.
  KeyPress(Ch);
  if (!Ch.isNull())
    InsertChar(Ch, Qt::NoModifier);
}

// A key press runs the key-down handling, then the character handling for the character it types; the line
// edit sees what is left of both.
void TInplaceEdit::keyPressEvent(QKeyEvent* event) {
  const TKeyPressSteps steps = RunKeyPressSteps(
      event, [this](int& key, TShiftState shift) { KeyDown(key, shift); }, [this](QChar& ch) { KeyPress(ch); });
  if (!steps.typed.isNull()) {
    if (!steps.ch.isNull()) {
      // When PassOn holds, the original event goes on, with paste keys tried first; otherwise the
      // kept, possibly changed, character is inserted.
      if (steps.PassOn()) {
        if (!PasteKeyIntoLine(*this, event))
          QLineEdit::keyPressEvent(event);
      } else {
        InsertChar(steps.ch, event->modifiers());
      }
    }
  } else if (!steps.keyConsumed && !PasteKeyIntoLine(*this, event)) {
    QLineEdit::keyPressEvent(event);
  }
  // Accepting stops the press from also reaching the grid as the parent widget.
  event->accept();
}

void TInplaceEdit::keyReleaseEvent(QKeyEvent* event) {
  int key = KeyEventKey(event);
  KeyUp(key, KeyEventShift(event));
  QLineEdit::keyReleaseEvent(event);
}

// A press that follows the click which showed the editor within the double-click time is a double click.
void TInplaceEdit::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    const quint64 elapsed = event->timestamp() - FClickTime;
    // Clearing the time means a third quick press is not taken as another double click.
    FClickTime = 0;
    if (elapsed < static_cast<quint64>(QGuiApplication::styleHints()->mouseDoubleClickInterval())) {
      mouseDoubleClickEvent(event);
      return;
    }
  }
  QLineEdit::mousePressEvent(event);
}

void TInplaceEdit::mouseDoubleClickEvent(QMouseEvent* event) {
  QLineEdit::mouseDoubleClickEvent(event);
  FGrid->DblClick();
}

void TInplaceEdit::wheelEvent(QWheelEvent* event) {
  FGrid->wheelEvent(event);
}

// Paste, cut and delete from the menu are offered only where the text may change.
void TInplaceEdit::contextMenuEvent(QContextMenuEvent* event) {
  const bool readOnly = isReadOnly();
  if (!EditCanModify())
    setReadOnly(true);
  QLineEdit::contextMenuEvent(event);
  // The read-only state is restored after the menu closes, so it lasts only while the menu is
  // shown.
  setReadOnly(readOnly);
}

void TInplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  QWidget* next = QApplication::focusWidget();
  // The grid learns whether focus moved to it or left both controls.
  if (next == FGrid)
    FGrid->fFocusFromEditor = true;
  else
    FGrid->FocusLeaving(next, event->reason());
}

// The grid's side of the editor

std::unique_ptr<TInplaceEdit> TCustomGridEx::CreateEditor() {
  return std::make_unique<TInplaceEdit>();
}

bool TCustomGridEx::CanEditShow() {
  // The editor shows only for editable cell-by-cell grids in editor mode, and only while the grid
  // is active unless goAlwaysShowEditor is set.
  return F.HasOption(TGridOption::goEditing) && !F.HasOption(TGridOption::goRowSelect) && FEditorMode &&
         HandleAllocated() && (F.HasOption(TGridOption::goAlwaysShowEditor) || IsActiveControl());
}

void TCustomGridEx::UpdateEdit() {
  if (!CanEditShow())
    return;
  auto load = [this] {
    FInplaceCol = F.Current.X;
    FInplaceRow = F.Current.Y;
    FInplaceEdit->UpdateContents();
    // A MaxLength of -1 marks the cell as unchangeable; the default limit 0 leaves it modifiable.
    FCanEditModify = FInplaceEdit->MaxLength() != -1;
    FInplaceEdit->selectAll();
  };
  if (!FInplaceEdit) {
    FInplaceEdit = CreateEditor();
    FInplaceEdit->SetGrid(this);
    FInplaceEdit->setParent(viewport());
    // Only the user's edits reach the cell; texts the grid loads do not.
    connect(FInplaceEdit.get(), &QLineEdit::textEdited, this, [this] { UpdateText(); });
    load();
  } else if (F.Current.X != FInplaceCol || F.Current.Y != FInplaceRow) {
    HideEdit();
    load();
  }
  if (CanEditShow())
    FInplaceEdit->Move(CellRect(F.Current.X, F.Current.Y));
}

void TCustomGridEx::HideEdit() {
  if (!FInplaceEdit)
    return;
  struct THide {
    TCustomGridEx* grid;
    // The destructor runs after UpdateText, even if it throws; the cell must still be set while
    // UpdateText writes.
    ~THide() {
      grid->FInplaceCol = -1;
      grid->FInplaceRow = -1;
      grid->FInplaceEdit->Hide();
    }
  } hide{this};
  UpdateText();
}

void TCustomGridEx::UpdateText() {
  if (FInplaceEdit && FInplaceCol != -1 && FInplaceRow != -1 && !FInplaceEdit->HoldsPart())
    SetEditText(FInplaceCol, FInplaceRow, FInplaceEdit->text());
}

void TCustomGridEx::ShowEditor() {
  FEditorMode = true;
  UpdateEdit();
}

void TCustomGridEx::HideEditor() {
  FEditorMode = false;
  HideEdit();
}

void TCustomGridEx::ShowEditorChar(QChar Ch) {
  ShowEditor();
  if (FInplaceEdit)
    FInplaceEdit->TypeChar(Ch);
}

void TCustomGridEx::InvalidateEditor() {
  // Clearing the cell makes UpdateEdit reload the current cell even if it has not changed, and
  // HideEdit then writes nothing back.
  FInplaceCol = -1;
  FInplaceRow = -1;
  UpdateEdit();
}

bool TCustomGridEx::CanEditAcceptKey(QChar) {
  return true;
}

bool TCustomGridEx::CanEditModify() {
  return FCanEditModify;
}

QString TCustomGridEx::GetEditText(int32_t, int32_t) {
  return {};
}

void TCustomGridEx::SetEditText(int32_t, int32_t, const QString&) {}

// A limit of 0 gives the line edit its 32767 maximum and keeps the cell modifiable.
int32_t TCustomGridEx::GetEditLimit() {
  return 0;
}

QString TCustomGridEx::GetEditMask(int32_t, int32_t) {
  return {};
}

int32_t TCustomGridEx::GetEditStyle(int32_t, int32_t) {
  return esSimple;
}
