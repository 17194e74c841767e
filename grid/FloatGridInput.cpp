// Keys, mouse, cell hints, the cell button, the context menu and the start of every edit of the typed grid.
#include "FloatGrid.h"
#include "GridText.h"

#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"
#include "controls/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <optional>

namespace {

bool IsNavigationKey(int Key) {
  switch (Key) {
  case Qt::Key_PageUp:
  case Qt::Key_PageDown:
  case Qt::Key_End:
  case Qt::Key_Home:
  case Qt::Key_Left:
  case Qt::Key_Right:
  case Qt::Key_Up:
  case Qt::Key_Down: return true;
  default: return false;
  }
}

// Keys that type a character (Qt gives printable keys their character code), and the keypad's own keys.
bool IsTypingKey(int Key) {
  return (Key >= 0x20 && Key <= 0xFFFF) || Key == vkAdd || Key == vkSubtract || Key == vkDecimal;
}

bool IsNumberKey(int Key) {
  return (Key >= Qt::Key_0 && Key <= Qt::Key_9) || Key == Qt::Key_Period || Key == vkDecimal ||
         Key == vkSubtract || Key == Qt::Key_Minus;
}

// A bare format of one of Kinds.
bool IsBare(const TCellFormat& Format, std::initializer_list<TCellKind> Kinds) {
  return Format.Bare && std::find(Kinds.begin(), Kinds.end(), Format.Kind) != Kinds.end();
}

}  // namespace

void TFloatGrid::PostKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers, const QString& Text) {
  if (Target)
    QCoreApplication::postEvent(Target, new QKeyEvent(QEvent::KeyPress, Key, Modifiers, Text));
}

// Starting an edit

void TFloatGrid::EditCell(bool KeepValue) {
  // Dispatches on the current cell's format. Push button and colour cells fire OnButtonClick. A
  // check box is toggled at once, a list cell opens its popup, a date word opens the date editor
  // and a date pattern opens the picker. Every other cell gets the inplace text editor. KeepValue
  // matters only for a date word: when true, the date editor keeps the date it already holds.
  const int32_t col = Col(), row = Row();
  // The shared_ptr keeps the record alive, so the reference below stays valid for the whole
  // method.
  const std::shared_ptr<const TCellFormat> record = FormatRecord(col, row);
  const TCellFormat& format = *record;
  // Buttons are handled before the FMayEdit and lock checks, so a button cell fires its click even
  // on a grid that may not be edited.
  if (IsBare(format, {TCellKind::PushButton, TCellKind::Colour})) {
    if (OnButtonClick)
      OnButtonClick(this, col, row);
    return;
  }
  if (!FMayEdit || IsBare(format, {TCellKind::Blank, TCellKind::HeaderCopy}) || format.Locked ||
      !IsCellEditable(col, row) || CellEditorOpen())
    return;
  if (IsBare(format, {TCellKind::CheckBox})) {
    // A nonzero value becomes "0" and zero becomes "1". fEditingCoords marks the cell as changed
    // by the user, which SuspendEdit and the end of the edit read.
    SetCellText(col, row, GetCell(col, row) != 0 ? QStringLiteral("0") : QStringLiteral("1"), false);
    fEditingCoords = {col, row};
    return;
  }
  if (format.List) {
    // OpenCellList throws when a lookup cell has no string list; the message is shown and no
    // editor opens.
    try {
      OpenCellList(col, row);
    } catch (const Exception& e) {
      MessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, this);
    }
    return;
  }
  const TRect rect = CellRect(col, row);
  if (IsBare(format, {TCellKind::DateWord})) {
    TDateTimeInplaceEdit* editor = DateEditor();
    editor->SetFormatStr(format.Format);
    // An empty cell starts the editor at the current time instead of a parsed date.
    if (!KeepValue)
      editor->SetDateTime(GetCells(col, row).isEmpty() ? Now() : GetCellDateTime(col, row));
    // The date editor sits one pixel inside the cell and the picker (below) one pixel outside it;
    // ResumeEdit moves them with the same insets, 1 and -1.
    editor->setGeometry(rect.Left + 1, rect.Top + 1, rect.Width() - 2, rect.Height() - 2);
    editor->Col = col;
    editor->Row = row;
    editor->show();
    editor->raise();
    // Nothing is selected and the cursor is at the start, so a key that TypeIntoCell posts here
    // lands at position 0.
    editor->deselect();
    editor->setCursorPosition(0);
    editor->setFocus(Qt::OtherFocusReason);
  } else if (IsBare(format, {TCellKind::DatePattern})) {
    TGridDateTimePicker* picker = DatePicker();
    picker->SetDateTime(GetCells(col, row).isEmpty() ? Now() : GetCellDateTime(col, row));
    picker->setGeometry(rect.Left - 1, rect.Top - 1, rect.Width() + 2, rect.Height() + 2);
    picker->Col = col;
    picker->Row = row;
    picker->show();
    picker->raise();
    picker->setFocus(Qt::OtherFocusReason);
  } else {
    SetOptions(Options() + TGridOption::goEditing);
    ShowEditor();
  }
}

// Captures an open edit so that ResumeEdit can put it back after the rows change. The returned
// record is left as default-constructed when nothing is open or the inplace editor HoldsPart.
TFloatGrid::TPendingEdit TFloatGrid::SuspendEdit() {
  TPendingEdit edit;
  if (CellEditorOpen()) {
    if (InplaceEditor()->HoldsPart())
      return edit;
    edit.Col = Col();
    edit.Row = Row();
    edit.TextEditor = true;
    edit.Text = InplaceEditor()->text();
    // Changed is true only when fEditingCoords already names this cell, that is when the user
    // changed it. ResumeEdit restores text and cursor only in that case.
    edit.Changed = fEditingCoords == TGridCoord{edit.Col, edit.Row};
    edit.Cursor = InplaceEditor()->cursorPosition();
    // The cell holds the typed text already: closing writes nothing new, and the change is the edit's now.
    SetEditorMode(false);
    fEditingCoords = {-1, -1};
    return edit;
  }
  // The date editor and the picker stay open; only their cell is recorded, with TextEditor false,
  // so that ResumeEdit moves the widget instead of reopening it.
  if (DateTimeEdit && DateTimeEdit->isVisible()) {
    edit.Col = DateTimeEdit->Col;
    edit.Row = DateTimeEdit->Row;
  } else if (GridDateTimePicker && GridDateTimePicker->isVisible()) {
    edit.Col = GridDateTimePicker->Col;
    edit.Row = GridDateTimePicker->Row;
  }
  return edit;
}

// Row is the row where the suspended cell is now, and the column stays the same. An edit whose Col
// is negative is ignored.
void TFloatGrid::ResumeEdit(const TPendingEdit& Edit, int32_t Row) {
  if (Edit.Col < 0)
    return;
  // The edit comes back only when Row is a data row and the column still exists.
  const bool there = Row >= FixedRows() && Row < RowCount() && Edit.Col < ColCount();
  // Acts only on an editor that is still showing and still tied to the suspended cell. If the cell
  // is gone, the editor is hidden, untied (-1, -1) and focus returns to the grid; otherwise it
  // follows the row.
  const auto move = [&](QWidget* editor, int32_t& editorCol, int32_t& editorRow, int inset) {
    if (!editor || !editor->isVisible() || editorCol != Edit.Col || editorRow != Edit.Row)
      return;
    if (!there) {
      editorCol = -1;
      editorRow = -1;
      editor->hide();
      setFocus(Qt::OtherFocusReason);
      return;
    }
    editorRow = Row;
    const TRect rect = CellRect(Edit.Col, Row);
    editor->setGeometry(rect.Left + inset, rect.Top + inset, rect.Width() - 2 * inset, rect.Height() - 2 * inset);
  };
  if (!Edit.TextEditor) {
    if (DateTimeEdit)
      move(DateTimeEdit.get(), DateTimeEdit->Col, DateTimeEdit->Row, 1);
    if (GridDateTimePicker)
      move(GridDateTimePicker.get(), GridDateTimePicker->Col, GridDateTimePicker->Row, -1);
    return;
  }
  // Nothing is reopened when the cell is gone; the typed text was already written into the cell
  // before suspending.
  if (!there)
    return;
  FocusCell(Edit.Col, Row, true);
  SetOptions(Options() + TGridOption::goEditing);
  ShowEditor();
  // An unchanged edit keeps whatever ShowEditor put in the editor; only a changed one gets its
  // text and cursor back.
  if (!CellEditorOpen() || !Edit.Changed)
    return;
  InplaceEditor()->setText(Edit.Text);
  InplaceEditor()->setCursorPosition(Edit.Cursor);
  UpdateText();
}

// Fills the shared popup from the format's items (choice kinds) or from the cell's string list
// (other kinds), sets DataType, then places the popup over the cell in screen coordinates and
// opens it.
void TFloatGrid::OpenCellList(int32_t ACol, int32_t ARow) {
  const std::shared_ptr<const TCellFormat> record = FormatRecord(ACol, ARow);
  const TCellFormat& format = *record;
  if (IsBare(format, {TCellKind::Blank, TCellKind::HeaderCopy}) || format.Locked || !format.List)
    return;
  TFloatGridPopup& popup = *Popup();
  switch (format.Kind) {
  case TCellKind::IndexChoice:
  case TCellKind::TextChoice:
    popup.Items().Clear();
    for (const QString& item : format.Items) {
      // The item list ends at its first empty entry: items "a", "b", "", "c" show only a and b.
      if (item.isEmpty())
        break;
      popup.Items().Add(item);
    }
    // These codes match the lookup kinds below: IndexChoice shares 1 with LookupIndex, and
    // TextChoice shares 3 with LookupEdit.
    popup.DataType = format.Kind == TCellKind::IndexChoice ? 1 : 3;
    break;
  default: {
    TStringList* list = GetCellStrings(ACol, ARow);
    if (!list)
      throw EFloatGridError(QString::fromLatin1(SNoList));
    // A prefixed lookup kind lists its items as texts.
    switch (format.Bare ? format.Kind : TCellKind::Number) {
    case TCellKind::LookupEdit: popup.DataType = 3; break;
    case TCellKind::LookupIndex: popup.DataType = 1; break;
    case TCellKind::LookupObject: popup.DataType = 2; break;
    default: popup.DataType = 0; break;
    }
    popup.Items() = *list;
    break;
  }
  }
  popup.Col = ACol;
  popup.Row = ARow;
  // No inplace editor is tied to this opening; the list was opened straight from the cell.
  popup.InplaceEdit = nullptr;
  const TRect rect = CellRect(ACol, ARow);
  const QPoint topLeft = viewport()->mapToGlobal(QPoint(rect.Left, rect.Top));
  // Left, top, right and bottom, one pixel outside the cell. Example: a cell at global (100,50) of
  // size 80x20 gives {99,49,181,71}.
  popup.AutoCompleteRect = {topLeft.x() - 1, topLeft.y() - 1, topLeft.x() + rect.Width() + 1,
                            topLeft.y() + rect.Height() + 1};
  popup.Open();
}

// Moves a cell's value by Step according to its kind. A format that is not bare counts as Number,
// so it only changes when it is numeric.
void TFloatGrid::StepCellValue(int32_t ACol, int32_t ARow, int32_t Step) {
  const std::shared_ptr<const TCellFormat> record = FormatRecord(ACol, ARow);
  const TCellFormat& format = *record;
  const TCellKind kind = format.Bare ? format.Kind : TCellKind::Number;
  switch (kind) {
  // A positive Step sets the box and zero or negative clears it; Step is not a toggle here.
  case TCellKind::CheckBox: SetCellAsBool(ACol, ARow, Step > 0); return;
  case TCellKind::IndexChoice: {
    // The index stays on the list: not below its first entry and not beyond its last.
    const int32_t count = static_cast<int32_t>(format.Items.size());
    // Example: with 3 items, a cell at 2 and Step +1 gives clamp(3,0,2) = 2. With no items the
    // bound is max(-1,0) = 0.
    SetCell(ACol, ARow, std::clamp(CellTextToInt(GetCells(ACol, ARow)) + Step, 0, std::max(count - 1, 0)));
    return;
  }
  case TCellKind::LookupString:
  case TCellKind::LookupIndex:
  case TCellKind::LookupObject: break;
  default:
    if (format.Numeric)
      SetCell(ACol, ARow, GetCell(ACol, ARow) + Step);
    return;
  }
  // The lookup kinds step through the cell's string list; without a list the cell is left alone.
  TStringList* list = GetCellStrings(ACol, ARow);
  if (!list)
    return;
  if (kind == TCellKind::LookupString) {
    // IndexOf gives -1 for a text not on the list, so Step +1 picks entry 0 and Step -1 gives -2,
    // which changes nothing. Stepping never wraps past either end.
    const qsizetype index = list->IndexOf(GetCells(ACol, ARow)) + Step;
    if (index >= 0 && index < list->Count())
      SetCellText(ACol, ARow, list->Strings(index), false);
  } else if (kind == TCellKind::LookupIndex) {
    const int32_t last = std::max(static_cast<int32_t>(list->Count()) - 1, 0);
    SetCellAsInteger(ACol, ARow, std::clamp(GetCellAsInteger(ACol, ARow) + Step, 0, last));
  } else {
    // The cell's integer is compared with the objects stored as pointer values. An integer not
    // found (found = -1) is never stepped, even by +1.
    const qsizetype found =
        list->IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(GetCellAsInteger(ACol, ARow))));
    const qsizetype index = found + Step;
    if (found >= 0 && index >= 0 && index < list->Count())
      SetCellAsInteger(ACol, ARow, static_cast<int32_t>(reinterpret_cast<intptr_t>(list->Objects(index))));
  }
}

// Keys

void TFloatGrid::keyPressEvent(QKeyEvent* event) {
  // The event is kept only while the base handler runs, so that TypeIntoCell can repost the same
  // key. It is cleared afterwards so it never outlives the event.
  fKeyEvent = event;
  TStringGridEx::keyPressEvent(event);
  fKeyEvent = nullptr;
}

void TFloatGrid::KeyDown(int& Key, TShiftState Shift) {
  // Both are per-key state: a leftover character to show and a pending drop from the previous key
  // must not carry over.
  CanshowEdit = QChar();
  fDropChar = false;
  const bool ctrlAlone = Shift == TShiftState{TShiftStateFlag::ssCtrl};
  std::optional<TGridModifyOption> option;
  if (Key == Qt::Key_Delete)
    option = TGridModifyOption::gmoDelete;
  else if (Key == Qt::Key_Insert && Shift == TShiftState{TShiftStateFlag::ssAlt})
    option = TGridModifyOption::gmoInsert;
  else if (Key == vkAdd && ctrlAlone)
    option = TGridModifyOption::gmoInsertRow;
  else if (Key == vkSubtract && ctrlAlone)
    option = TGridModifyOption::gmoDeleteRow;
  // Delete, Alt+Insert and Ctrl with keypad plus or minus go to OnModify first. A handler that
  // clears defaultAction zeroes Key, and then no later step, base grid included, sees the key.
  if (option && OnModify) {
    bool defaultAction = true;
    OnModify(this, Row(), Col(), *option, defaultAction);
    if (!defaultAction)
      Key = 0;
  }
  if (Key == 0)
    return;

  const int32_t col = Col(), row = Row();
  const std::shared_ptr<const TCellFormat> record = FormatRecord(col, row);
  const TCellFormat& format = *record;
  // F2 opens the text editor directly only on a password or on a bare typed-as-text cell that may
  // be written. Any other cell goes through DblClick and EditCell.
  if (Key == Qt::Key_F2 && FMayEdit) {
    const bool password = IsBare(format, {TCellKind::Password});
    if ((password || (format.Bare && format.TypedAsText)) && IsCellWritable(col, row)) {
      if (password) {
        // A password is typed anew; the emptied cell is reported when the edit ends.
        SetCellText(col, row, QString(), false);
        fEditingCoords = {col, row};
      }
      SetOptions(Options() + TGridOption::goEditing);
      ShowEditor();
    } else {
      DblClick();
    }
    return;
  }
  fEnterPressed = false;
  // Enter is swallowed and only flagged here. KeyPress acts on the flag when it gets a null
  // character: it ends the change and, with fNextCellOnEnter, posts Down.
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    Key = 0;
    fEnterPressed = true;
    return;
  }
  TStringGridEx::KeyDown(Key, Shift);
  // Once the base grid has an editor open, the key belongs to that editor and nothing below
  // applies.
  if (CellEditorOpen() && Key != Qt::Key_F2) {
    CanshowEdit = QChar();
    return;
  }
  // From here on a "#" flag does not count: keys read the kind after it.
  const auto kindIs = [&format](TCellKind Kind) { return format.Kind == Kind && !format.HasUnit; };
  // Space on anything but an unlocked check box acts as a double click. fDropChar makes WMChar
  // drop the space character that follows, so it is not typed into the editor just opened.
  if (Key == Qt::Key_Space && !(kindIs(TCellKind::CheckBox) && !format.KeysLocked)) {
    fDropChar = true;
    DblClick();
    return;
  }
  const bool ctrl = Shift.Contains(TShiftStateFlag::ssCtrl);
  // Copy and select-all come before the lock checks, so locked or read-only cells can still be
  // copied and selected.
  if ((Key == Qt::Key_C || Key == Qt::Key_Insert) && ctrl)
    CopyToClipboard(false);
  if (Key == Qt::Key_A && ctrl && RowCount() > FixedRows() && ColCount() > FixedCols())
    SetSelection({FixedCols(), FixedRows(), ColCount() - 1, RowCount() - 1});
  if (format.KeysLocked || kindIs(TCellKind::PushButton) || kindIs(TCellKind::Colour) || kindIs(TCellKind::HeaderCopy) ||
      !IsCellEditable(col, row))
    return;
  // A key that stepped the selection is done; ClipboardKeys and typing run only when StepSelection
  // declined.
  if (StepSelection(format, Key, Shift))
    return;
  ClipboardKeys(Key, Shift);
  // Only unmodified or Shift keys type; a Ctrl or Alt combination never opens the editor.
  const bool plain = Shift.IsEmpty() || Shift == TShiftState{TShiftStateFlag::ssShift};
  if (IsTypingKey(Key) && !IsNavigationKey(Key) && plain)
    TypeIntoCell(format, Key);
}

// Keypad plus and minus (and Space on a check box) step the selected cells of the current column (ftColumn) or
// row (ftRows) of a check box, a "[" list or a lookup list, and with Ctrl any kind.
bool TFloatGrid::StepSelection(const TCellFormat& Format, int Key, TShiftState Shift) {
  const bool checkBox = Format.Kind == TCellKind::CheckBox && !Format.HasUnit;
  const bool ctrl = Shift.Contains(TShiftStateFlag::ssCtrl);
  if (!(checkBox || (Format.Kind == TCellKind::IndexChoice && !Format.HasUnit) || Format.Lookup || ctrl))
    return false;
  const int32_t col = Col(), row = Row();
  int32_t step = 0;
  // On a format ending in "#", keypad minus gives no step, so StepSelection returns false and the
  // key goes on.
  if (!(Format.EndsWithHash && Key == vkSubtract)) {
    if (Key == vkAdd)
      step = 1;
    else if (Key == vkSubtract)
      step = -1;
    else if (Key == Qt::Key_Space && checkBox)
      step = GetCellAsBool(col, row) ? -1 : 1;
  }
  if (!FMayEdit || step == 0)
    return false;
  const TGridRect selection = Selection();
  // Example: a selection of columns 2-4 and rows 5-7 with current cell (3,6). ftColumn steps
  // column 3 in rows 5-7; otherwise row 6 in columns 2-4.
  const TGridRect range = FormatType() == TFormatType::ftColumn ? TGridRect{col, selection.Top, col, selection.Bottom}
                                                                : TGridRect{selection.Left, row, selection.Right, row};
  for (int32_t r = range.Top; r <= range.Bottom; ++r)
    for (int32_t c = range.Left; c <= range.Right; ++c)
      if (IsCellWritable(c, r))
        StepCellValue(c, r, step);
  DoChange();
  fEditingCoords = {col, row};
  // Only the writable cells of the range, the same ones just stepped, are reported as user
  // changes.
  DoChangedCells(range, [this](int32_t c, int32_t r) { return IsCellWritable(c, r); }, TFloatGridChangedState::csUser);
  fDropChar = Key == Qt::Key_Space;
  return true;
}

// Shift+Insert and Ctrl+V paste. Delete clears the selection, copying it first with Shift, and
// Ctrl+X copies and clears. Copying happens even when FMayEdit is off; clearing does not.
void TFloatGrid::ClipboardKeys(int Key, TShiftState Shift) {
  const bool ctrl = Shift.Contains(TShiftStateFlag::ssCtrl);
  const bool shift = Shift.Contains(TShiftStateFlag::ssShift);
  if ((Key == Qt::Key_Insert && shift) || (Key == Qt::Key_V && ctrl))
    PasteFromClipboard();
  if (Key == Qt::Key_Delete) {
    if (shift)
      CopyToClipboard(false);
    if (FMayEdit)
      ClearSelection(false);
  }
  if (Key == Qt::Key_X && ctrl) {
    CopyToClipboard(false);
    if (FMayEdit)
      ClearSelection(false);
  }
}

// A digit, the period or a minus opens the cell's editor (a date word its date editor), so that the character
// goes into it; on a text kind any character does. A letter on a "lookupedit" cell empties it and opens its list.
void TFloatGrid::TypeIntoCell(const TCellFormat& Format, int Key) {
  const int32_t col = Col(), row = Row();
  // No editor opens on a bare blank cell, on a list format ending in "#", on a grid that may not
  // be edited, or while one is already open.
  const bool opensEditor = !(Format.Kind == TCellKind::Blank && !Format.HasUnit) &&
                           !(Format.List && Format.EndsWithHash) && FMayEdit && !CellEditorOpen();
  if ((IsNumberKey(Key) || Format.TypedAsText) && opensEditor) {
    // A date word opens the date editor, and the pending key is reposted into it so that the typed
    // character lands there.
    if (!Format.HasUnit && Format.Word != TDateWord::None) {
      EditCell(false);
      if (fKeyEvent && DateTimeEdit && DateTimeEdit->isVisible())
        PostKey(DateTimeEdit.get(), fKeyEvent->key(), fKeyEvent->modifiers(), fKeyEvent->text());
    } else {
      SetOptions(Options() + TGridOption::goEditing);
      ShowEditor();
    }
    CanshowEdit = QChar();
  }
  if (Format.Kind == TCellKind::LookupEdit && !Format.HasUnit) {
    // Outside an open editor, the cell is emptied and marked as changed by the user before its
    // list opens.
    if (!CellEditorOpen() && FMayEdit) {
      SetCellText(col, row, QString(), false);
      fEditingCoords = {col, row};
    }
    DblClick();
    // The key goes on to the list that opened, where it starts the text typed.
    if (fKeyEvent && GridPopup && GridPopup->isVisible())
      PostKey(QApplication::focusWidget(), fKeyEvent->key(), fKeyEvent->modifiers(), fKeyEvent->text());
  }
}

// Drops exactly one character after a key that set fDropChar (a Space that opened an editor or
// stepped cells), then lets characters through again.
void TFloatGrid::WMChar(QChar Ch) {
  if (fDropChar) {
    fDropChar = false;
    return;
  }
  TStringGridEx::WMChar(Ch);
}

void TFloatGrid::KeyPress(QChar& Key) {
  TStringGridEx::KeyPress(Key);
  if (!FMayEdit)
    return;
  const bool editorOpen = CellEditorOpen();
  // Escape closes the editor without marking the cell. Tab marks the cell as edited first, so its
  // change is counted, and it only acts when goTabs is set.
  if (Key == QChar(27) && editorOpen) {
    SetEditorMode(false);
    EndCellChange();
  } else if (Key == QChar(9) && editorOpen && Options().Contains(TGridOption::goTabs)) {
    fEditingCoords = {Col(), Row()};
    SetEditorMode(false);
    EndCellChange();
  } else if (Key.isNull() && fEnterPressed) {
    fEnterPressed = false;
    if (fNextCellOnEnter)
      PostKey(this, Qt::Key_Down, Qt::NoModifier, QString());
    EndCellChange();
  } else if (!editorOpen && Key >= QLatin1Char(' ')) {
    CanshowEdit = Key;
  }
}

void TFloatGrid::DblClick() {
  TStringGridEx::DblClick();
  EditCell(false);
}

std::unique_ptr<TInplaceEdit> TFloatGrid::CreateEditor() {
  return std::make_unique<TFloatEditInplaceEdit>(this);
}

// Mouse

void TFloatGrid::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // The cell under the press is kept so that MouseUp acts only when the button is released over
  // the same cell; a drag to another cell does nothing.
  TStringGridEx::MouseDown(Button, Shift, X, Y);
  fPrevMouseCoord = MouseCoord(X, Y);
}

void TFloatGrid::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TStringGridEx::MouseUp(Button, Shift, X, Y);
  if (Button != TMouseButton::mbLeft)
    return;
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0 || cell.Y < 0 || !(cell == fPrevMouseCoord))
    return;
  const TRect rect = CellRect(cell.X, cell.Y);
  // h is half the row height and sets a square hit zone. Example: a row 20 high gives h = 10, so a
  // click counts within 9 pixels of the centre.
  const int32_t h = rect.Height() / 2;
  const std::shared_ptr<const TCellFormat> record = FormatRecord(cell.X, cell.Y);
  const TCellFormat& format = *record;
  const int32_t middleY = (rect.Top + rect.Bottom) / 2;
  // On a group header in column 0, a click near the mark 9 pixels from the left edge flips that
  // row's visibility.
  if (cell.X == 0 && IsBare(format, {TCellKind::GroupHeader})) {
    if (std::abs(X - (rect.Left + 9)) < h && std::abs(Y - middleY) < h)
      SetRowVisible(cell.Y, !GetRowVisible(cell.Y));
    return;
  }
  if (cell.X < FixedCols() || cell.Y < FixedRows() || format.Locked || !IsCellEditable(cell.X, cell.Y))
    return;
  if (IsBare(format, {TCellKind::CheckBox})) {
    if (!FMayEdit)
      return;
    // Only a click inside the box zone toggles it, but any click in the cell marks it and ends the
    // change.
    if (std::abs(X - (rect.Left + rect.Right) / 2) < h && std::abs(Y - middleY) < h)
      SetCellAsBool(cell.X, cell.Y, !GetCellAsBool(cell.X, cell.Y));
    fEditingCoords = cell;
    EndCellChange();
  } else if (format.List && X > rect.Right - rect.Height()) {
    EditCell(false);
  }
}

// Any pointer movement hides the current hint. The method then either places GridButton over a
// button cell or shows the cell's hint.
void TFloatGrid::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TStringGridEx::MouseMove(Shift, X, Y);
  const QPoint position(X, Y);
  if (position != fPrevCursorCoord) {
    fPrevCursorCoord = position;
    HideCellHint();
  }
  const TGridCoord cell = MouseCoord(X, Y);
  if (cell.X < 0 || cell.Y < 0)
    return;
  const int32_t c = cell.X, r = cell.Y;
  // Buttons in fixed cells skip the format lookup and use the default format.
  bool button = (c < FixedCols() && GetFixedColButton(r)) || (r < FixedRows() && GetFixedRowButton(c));
  static const TCellFormat noFormat = ParseCellFormat(QString());
  const std::shared_ptr<const TCellFormat> record = button ? nullptr : FormatRecord(c, r);
  const TCellFormat& format = record ? *record : noFormat;
  if (!button && (format.Locked || !IsCellEditable(c, r))) {
    GridButton->hide();
    ShowCellHint(c, r, format);
    return;
  }
  bool square = false;
  if (!button && c >= FixedCols() && r >= FixedRows()) {
    // Push button and colour cells show the button only while they have text.
    if (IsBare(format, {TCellKind::PushButton, TCellKind::Colour}) && !GetCellAsString(c, r).isEmpty())
      button = true;
    if (format.HoverButton) {
      button = true;
      square = true;
    }
  }
  TRect area = CellRect(c, r);
  // In fixed rows the button is narrowed by 2 pixels on each side.
  if (r < FixedRows()) {
    area.Left += 2;
    area.Right -= 2;
  }
  if (square) {
    // Example: a cell from Left 100 to Right 180 and 20 high gives a square from 161 to 180. A
    // pointer outside that span shows no button.
    area.Left = area.Right - area.Height() + 1;
    if (X < area.Left || X >= area.Right)
      button = false;
  }
  if (!button) {
    GridButton->hide();
    ShowCellHint(c, r, format);
    return;
  }
  GridButton->setGeometry(area.Left - 1, area.Top - 1, area.Width() + 2, area.Height() + 2);
  // OnButtonHint is asked only when the button moves to another cell, not on every movement inside
  // the same one.
  if (GridButton->Col != c || GridButton->Row != r) {
    QString hint;
    if (OnButtonHint)
      OnButtonHint(this, c, r, hint);
    GridButton->setToolTip(PlainHint(hint));
  }
  GridButton->Col = c;
  GridButton->Row = r;
  GridButton->setText(format.EllipsisButton ? QStringLiteral("...") : QString());
  GridButton->show();
  GridButton->raise();
  GridButton->update();
}

namespace {

// A cell's text as its hint shows it: no more lines than the screen holds, none longer than the screen is wide.
QString HintText(const QWidget& grid, const QString& text) {
  // Without a screen, a 4096-pixel square bounds the hint.
  const QRect screen = grid.screen() ? grid.screen()->geometry() : QRect(0, 0, 4096, 4096);
  // Example: a screen 1080 high with a font 18 high allows 60 lines. max(...,1) keeps a zero font
  // height from dividing by zero.
  return ShownLines(text, screen.height() / std::max(grid.fontMetrics().height(), 1), screen.width());
}

}  // namespace

// Tries, in order, OnGridCellHint, then the cell's full text when it is wider than the column less
// a margin, then the safe value hint of a header cell.
QString TFloatGrid::CellHintText(int32_t ACol, int32_t ARow, const TCellFormat& Format) {
  QString hint;
  if (OnGridCellHint)
    OnGridCellHint(this, ACol, ARow, hint);
  if (hint.isEmpty()) {
    const QString text = CellDisplayText(ACol, ARow, true);
    int32_t margin = 10;
    if (IsBare(Format, {TCellKind::Blank, TCellKind::Stored}) || Format.List)
      margin += GetRowHeights(ARow);
    if (CellTextWider(fontMetrics(), text, GetColWidths(ACol) - margin))
      hint = HintText(*this, text);
  }
  if (hint.isEmpty()) {
    if (FormatType() == TFormatType::ftColumn && ARow == 0)
      hint = GetSafeValueHint(ACol);
    else if (FormatType() == TFormatType::ftRows && ACol == 0)
      hint = GetSafeValueHint(ARow);
  }
  return hint;
}

void TFloatGrid::ShowCellHint(int32_t ACol, int32_t ARow, const TCellFormat& Format) {
  const QString hint = CellHintText(ACol, ARow, Format);
  // A hint that a move of the pointer hid comes again when the pointer rests.
  if (hint.isEmpty()) {
    HideCellHint();
  } else if (fShowHint &&
             (hint != fPreviousHint || ((!FHintWindow || !FHintWindow->isVisible()) && !HintTimer->isActive()))) {
    QLabel* hintWindow = HintWindow();
    hintWindow->setText(hint);
    hintWindow->adjustSize();
    // The hint sits 20 pixels below the last pointer position that MouseMove recorded and appears
    // when HintTimer fires.
    HintPosition = {fPrevCursorCoord.x(), fPrevCursorCoord.y() + 20, fPrevCursorCoord.x() + hintWindow->width(),
                    fPrevCursorCoord.y() + 20 + hintWindow->height()};
    HintTimer->start();
  }
  // Stored even when empty, so after an empty hint the same text counts as new and is shown again.
  fPreviousHint = hint;
}

// The context menu

void TFloatGrid::BuildPopupMenu() {
  // The menu object is created once and rebuilt from scratch on each call. Export and the copy
  // commands are always present. Import, Cut and Paste need FMayEdit, and the row and column items
  // also need their permission and an enabled grid.
  if (!FPopupMenu)
    FPopupMenu = std::make_unique<QMenu>(this);
  FPopupMenu->clear();
  auto add = [this](const char* name, const char* caption) {
    QAction* action = FPopupMenu->addAction(QString::fromLatin1(caption));
    action->setObjectName(QString::fromLatin1(name));
    // Each action passes itself to PopupMenuItemClick, which dispatches on the object name; names
    // there must match these, including "PasteFromClipboard".
    QObject::connect(action, &QAction::triggered, this, [this, action] { PopupMenuItemClick(action); });
  };
  if (FMayEdit)
    add("import", "Import Data");
  add("export", "Export Data");
  FPopupMenu->addSeparator();
  add("copytoclipboard", "Copy");
  add("copyalltoclipboard", "Copy All");
  add("copytoclipboardaspicture", "Copy to Clipboard as picture");
  if (!FMayEdit)
    return;
  add("cuttoclipboard", "Cut");
  add("PasteFromClipboard", "Paste");
  if (FMayAddDelRows && CellsEnabled() && isEnabled()) {
    FPopupMenu->addSeparator();
    add("addrow", "Add Row");
    add("addmultiplerow", "Set number of rows");
    add("deleterow", "Delete Row");
  }
  if (FMayAddDelCols && CellsEnabled() && isEnabled()) {
    FPopupMenu->addSeparator();
    add("addcol", "Add Column");
    add("deletecol", "Delete last Column");
  }
}

void TFloatGrid::PopupMenuItemClick(QAction* Sender) {
  const QString name = Sender->objectName();
  // A failing command is reported to the user, as the application does for every event.
  try {
    if (name == QLatin1String("import")) {
      ImportData(nullptr);
    } else if (name == QLatin1String("export")) {
      ExportData(QString(), QString(), nullptr, true, true, true);
    } else if (name == QLatin1String("cuttoclipboard")) {
      CopyToClipboard(false);
      if (FMayEdit)
        ClearSelection(false);
    } else if (name == QLatin1String("PasteFromClipboard")) {
      PasteFromClipboard();
    } else if (name == QLatin1String("copytoclipboard")) {
      CopyToClipboard(false);
    } else if (name == QLatin1String("copyalltoclipboard")) {
      CopyAlltoClipboard(true);
    } else if (name == QLatin1String("copytoclipboardaspicture")) {
      CopyToClipboardAsPicture();
    } else if (name == QLatin1String("addrow")) {
      SetRowCount(RowCount() + 1);
      SetRow(RowCount() - 1);
    } else if (name == QLatin1String("addmultiplerow")) {
      // The prompt shows and asks for the number of data rows.
      QString answer = QString::number(RowCount() - FixedRows());
      if (InputQuery(QStringLiteral("Set Rows"), QStringLiteral("How many rows:"), answer, this)) {
        const int32_t rows = StrToInt(answer);
        // The number asked for is data rows, so the fixed rows are added back. A negative answer
        // leaves only the fixed rows: -3 with 1 fixed row gives RowCount 1.
        SetRowCount(std::max(rows + FixedRows(), FixedRows()));
        if (RowCount() > FixedRows())
          SetRow(RowCount() - 1);
      }
    } else if (name == QLatin1String("deleterow")) {
      if (RowCount() > FixedRows()) {
        const int32_t row = Row();
        // The last data row is never deleted. With one data row, the command only keeps the
        // current row in range.
        if (RowCount() - FixedRows() > 1)
          DeleteRow(row);
        SetRow(std::max(std::min(row, RowCount() - 1), FixedRows()));
      }
    } else if (name == QLatin1String("addcol")) {
      SetColCount(ColCount() + 1);
      SetCol(ColCount() - 1);
    } else if (name == QLatin1String("deletecol")) {
      // Removes the last column, whatever the current column is.
      if (ColCount() > FixedCols()) {
        SetColCount(ColCount() - 1);
        if (ColCount() > FixedCols())
          SetCol(ColCount() - 1);
      }
    }
  } catch (const Exception& e) {
    MessageDlg(e.Message(), TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, this);
  }
}

void TFloatGrid::contextMenuEvent(QContextMenuEvent* event) {
  // Without a built menu the event is not accepted and goes on to default handling.
  if (FPopupMenu) {
    FPopupMenu->exec(event->globalPos());
    event->accept();
  }
}

// The date editor and the date picker

void TFloatGrid::StoreDateEditorValue(QWidget* Sender) {
  // Writes the editor's value into the cell it was opened for. The cell is untied only afterwards,
  // by DateEditorExit.
  int32_t col = -1, row = -1;
  TDateTime value = 0;
  if (Sender == DateTimeEdit.get()) {
    col = DateTimeEdit->Col;
    row = DateTimeEdit->Row;
    // An impossible date or time is refused: the cell keeps its value.
    if (const QString why = DateTimeEdit->Refusal(); !why.isEmpty()) {
      // A refusal is recorded only for an editor tied to a cell; TellRefusals shows it later.
      if (col >= 0 && row >= 0)
        fRefusals << why;
      return;
    }
    value = DateTimeEdit->DateTime();
  } else if (Sender == GridDateTimePicker.get()) {
    col = GridDateTimePicker->Col;
    row = GridDateTimePicker->Row;
    value = GridDateTimePicker->DateTime();
  }
  // An unchanged value writes nothing and reports no change.
  if (col < 0 || row < 0 || GetCell(col, row) == value)
    return;
  SetCell(col, row, value);
  fEditingCoords = {col, row};
  DoChanged(TFloatGridChangedState::csUser);
}

void TFloatGrid::DateEditorExit(QWidget* Sender) {
  // Storing must come before untying, because StoreDateEditorValue reads the editor's Col and Row.
  StoreDateEditorValue(Sender);
  if (Sender == DateTimeEdit.get()) {
    DateTimeEdit->Col = -1;
    DateTimeEdit->Row = -1;
  } else if (Sender == GridDateTimePicker.get()) {
    GridDateTimePicker->Col = -1;
    GridDateTimePicker->Row = -1;
  }
  Sender->hide();
  // Told once the focus has settled: a message box in the middle of the focus change would take it again.
  QTimer::singleShot(0, this, [this] { TellRefusals(); });
}

void TFloatGrid::TellRefusals() {
  const QStringList refusals = TakeRefusals();
  if (refusals.isEmpty())
    return;
  // Lists at most five refusals. Example: 8 refusals give 5 lines and then "3 more were refused as
  // well."
  constexpr qsizetype Shown = 5;
  QStringList lines = refusals.mid(0, Shown);
  if (refusals.size() > Shown)
    lines << QStringLiteral("%1 more were refused as well.").arg(refusals.size() - Shown);
  MessageDlg(lines.join(u'\n'), TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, this);
}

void TFloatGrid::DateEditorKeyPress(QChar& Key) {
  // Enter and Tab are swallowed, and focus goes back to the grid. After Tab, a Tab key is posted
  // to the grid so that it arrives once the focus has moved.
  if (Key == QChar(13)) {
    Key = QChar();
    setFocus(Qt::OtherFocusReason);
  } else if (Key == QChar(9)) {
    Key = QChar();
    setFocus(Qt::OtherFocusReason);
    PostKey(this, Qt::Key_Tab, Qt::NoModifier, QStringLiteral("\t"));
  }
}
