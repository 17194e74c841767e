/*
 * Provides the grid's pop-up list, its in-place text editor with word completion, and two date
 * editors. The popup is filled and opened for one cell, and DataType decides how the first entry
 * is found and how ApplyValue writes the choice back. After a write, ApplyValue marks the cell
 * changed, sets the grid's fEditingCoords and calls EndCellChange. TFloatEditInplaceEdit opens the
 * popup with DataType 4, either on Ctrl+Space or after an activation character and a pause, and
 * the popup then inserts the choice at its caret. TDateTimeInplaceEdit edits through an input mask
 * built from its format string, TGridDateTimePicker offers a calendar, and both report through
 * OnChange, OnKeyPress and OnExit.
 */
#include "FloatGridEditors.h"

#include "FloatGrid.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/LinePaste.h"

#include <QKeyEvent>
#include <algorithm>
#include <cmath>

// TFloatGridPopup

TFloatGridPopup::TFloatGridPopup(TFloatGrid* AGrid) : TAutoCompletePopup(AGrid), FloatGrid(AGrid) {}

// The grid's font and completion characters are read at each opening, so changes made on the grid
// take effect.
void TFloatGridPopup::Open() {
  setFont(FloatGrid->font());
  SetAutoCompleteChars(FloatGrid->AutoCompleteChars());
  TAutoCompletePopup::Open();
}

// Maps DataType to a style number: 0 to 2 give 1, 4 gives 2, and anything else gives 0.
int32_t TFloatGridPopup::GetStyle() {
  switch (DataType) {
  case 0:
  case 1:
  case 2: return 1;
  case 4: return 2;
  default: return 0;
  }
}

// An item's number is the integer kept in the object slot of Items.
int32_t TFloatGridPopup::ItemNumber(qsizetype Index) const {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(const_cast<TFloatGridPopup*>(this)->Items().Objects(Index)));
}

// DataType 0 and 3 look up the cell text in the list. DataType 1 uses the cell's integer itself as
// the index, and 2 looks for the item carrying that integer; if reading the integer raises
// ERangeError, the result is -1. DataType 4 looks up the editor's word.
int32_t TFloatGridPopup::GetInitialIndex() {
  switch (DataType) {
  case 0:
  case 3: return static_cast<int32_t>(Items().IndexOf(FloatGrid->GetCells(Col, Row)));
  case 1:
  case 2: {
    int32_t value = 0;
    try {
      value = FloatGrid->GetCellAsInteger(Col, Row);
    } catch (const ERangeError&) {
      return -1;
    }
    if (DataType == 1)
      return value;
    return static_cast<int32_t>(Items().IndexOfObject(reinterpret_cast<void*>(static_cast<intptr_t>(value))));
  }
  case 4: return InplaceEdit ? static_cast<int32_t>(Items().IndexOf(InplaceEdit->AutoCompleteTxt())) : -1;
  default: return -1;
  }
}

// An index out of range falls back to the cell's display text, e.g. a cell value of 7 with five
// items under DataType 1.
QString TFloatGridPopup::GetInitialText() {
  switch (DataType) {
  case 0:
  case 1:
  case 2: {
    const int32_t index = GetInitialIndex();
    if (index >= 0 && index < Items().Count())
      return Items()[index];
    return FloatGrid->GetCellDisplay(Col, Row);
  }
  case 3: return FloatGrid->GetCells(Col, Row);
  case 4: return InplaceEdit ? InplaceEdit->AutoCompleteTxt() : QString();
  default: return QString();
  }
}

void TFloatGridPopup::DoGetItems(const QString& Line, TStringList& Items, QString& Prefix) {
  if (FloatGrid->OnAutoCompleteGetItems)
    FloatGrid->OnAutoCompleteGetItems(FloatGrid, Line, Items, Prefix);
}

// Under DataType 2 the handler gets the item's number instead of its index, or -1 for an index out
// of range; clearing defaultDraw skips the standard drawing.
void TFloatGridPopup::DrawItem(QPainter& Canvas, int32_t Index, const QString& Text, const TRect& Rect,
                               TOwnerDrawState State) {
  if (FloatGrid->OnGridComboDrawItem) {
    int32_t data = Index;
    if (DataType == 2)
      data = Index >= 0 && Index < Items().Count() ? ItemNumber(Index) : -1;
    bool defaultDraw = true;
    FloatGrid->OnGridComboDrawItem(&Canvas, Row, Col, data, Text, Rect, State, defaultDraw);
    if (!defaultDraw)
      return;
  }
  TAutoCompletePopup::DrawItem(Canvas, Index, Text, Rect, State);
}

// DataTypes 0 to 2 write only when an item is chosen, and DataType 2 also needs the choice to be
// in Items. DataType 3 always writes: the list choice if the list was changed, else the editor
// text. Cancel writes nothing but still ends the completion state.
void TFloatGridPopup::ApplyValue(bool Cancel) {
  bool written = false;
  if (!Cancel) {
    const bool selected = ListBox->currentItem() != nullptr;
    const QString selection = Choice();
    switch (DataType) {
    case 0:
      if (selected) {
        FloatGrid->SetCellText(Col, Row, selection, false);
        written = true;
      }
      break;
    case 1:
      if (selected) {
        FloatGrid->SetCellAsInteger(Col, Row, static_cast<int32_t>(Items().IndexOf(selection)));
        written = true;
      }
      break;
    case 2:
      if (selected) {
        const qsizetype index = Items().IndexOf(selection);
        if (index >= 0) {
          FloatGrid->SetCellAsInteger(Col, Row, ItemNumber(index));
          written = true;
        }
      }
      break;
    case 3:
      FloatGrid->SetCellText(Col, Row, selected && fListboxChanged ? selection : Editor->text(), false);
      written = true;
      break;
    case 4:
      if (InplaceEdit) {
        // The caret is read after the insertion and set again after the cell write, so it stays
        // just after the inserted word.
        InplaceEdit->InsertAutoCompleteText(Editor->text());
        const int caret = InplaceEdit->cursorPosition();
        FloatGrid->SetCellText(Col, Row, InplaceEdit->text(), true);
        InplaceEdit->setCursorPosition(caret);
        written = true;
      }
      break;
    default: break;
    }
  }
  if (written) {
    FloatGrid->SetCellChanged(Col, Row);
    FloatGrid->fEditingCoords = {Col, Row};
    FloatGrid->EndCellChange();
  }
  if (InplaceEdit)
    InplaceEdit->InAutoComplete = false;
}

// TFloatEditInplaceEdit

TFloatEditInplaceEdit::TFloatEditInplaceEdit(TFloatGrid* AGrid) : fFloatGrid(AGrid) {
  // The handler stops the timer before completing, so each start gives at most one completion, 500
  // ms later.
  fAutoCompleteTimer = std::make_unique<QTimer>();
  fAutoCompleteTimer->setInterval(500);
  connect(fAutoCompleteTimer.get(), &QTimer::timeout, this, [this] {
    fAutoCompleteTimer->stop();
    StartAutoComplete();
  });
}

TFloatEditInplaceEdit::~TFloatEditInplaceEdit() = default;

void TFloatEditInplaceEdit::KeyDown(int& Key, TShiftState Shift) {
  // Any key stops a pending completion; only a new activation character in KeyPress starts it
  // again.
  fAutoCompleteTimer->stop();
  // Kept for KeyPress, which receives the character but not the key.
  fNumericalDecimalPressed = Key == vkDecimal;
  if (Key == Qt::Key_Space && Shift.Contains(TShiftStateFlag::ssCtrl)) {
    Key = 0;
    StartAutoComplete();
    return;
  }
  // Enter goes to the grid's own key handling, and the editor does not process it.
  if (Key == Qt::Key_Return || Key == Qt::Key_Enter) {
    fFloatGrid->KeyDown(Key, Shift);
    Key = 0;
    return;
  }
  TInplaceEdit::KeyDown(Key, Shift);
}

void TFloatEditInplaceEdit::KeyPress(QChar& Key) {
  // A completion that was asked for ends with the next character, which is typed all the same.
  InAutoComplete = false;
  // The number pad's decimal key types the locale's decimal separator, whatever character the key
  // produced; control characters pass unchanged.
  if (fNumericalDecimalPressed && Key >= QLatin1Char(' '))
    Key = FormatSettings().DecimalSeparator;
  TInplaceEdit::KeyPress(Key);
  // Each activation character restarts the 500 ms timer, so completion opens once typing pauses.
  if (!Key.isNull() && fFloatGrid->AutoCompleteActivationChars().contains(Key))
    fAutoCompleteTimer->start();
}

// Returning false keeps Tab and Backtab from moving focus away from the editor.
bool TFloatEditInplaceEdit::focusNextPrevChild(bool) {
  return false;
}

// The text before the caret is split at LastNonWordChar into Prefix and the rest, and at most 1000
// characters of the rest are used. Word runs up to just before the one-based position
// FirstNonWordChar returns, or to the end when that is 0.
void TFloatEditInplaceEdit::WordAtCaret(QString& Prefix, QString& Word) const {
  const QString all = text();
  const int caret = cursorPosition();
  const int32_t last = LastNonWordChar(all.left(caret));
  Prefix = all.left(last);
  const QString rest = all.mid(last, 1000);
  const int32_t first = FirstNonWordChar(rest);
  Word = first == 0 ? rest : rest.left(first - 1);
}

void TFloatEditInplaceEdit::StartAutoComplete() {
  TFloatGrid* grid = fFloatGrid;
  const int32_t col = grid->Col(), row = grid->Row();
  // Completion needs either the cell's own string list or the grid's item handler; with neither,
  // nothing opens.
  TStringList* list = grid->GetCellStrings(col, row);
  if (!list && !grid->OnAutoCompleteGetItems)
    return;
  InAutoComplete = true;
  QString prefix;
  WordAtCaret(prefix, fAutoCompleteTxt);
  const QPoint origin = mapToGlobal(QPoint(0, 0));
  // The anchor is 100 pixels wide and as tall as the editor. Its left edge is moved right by the
  // width of the prefix plus 2 pixels, so the popup lines up with the word being completed.
  TRect anchor{origin.x(), origin.y(), origin.x() + 100, origin.y() + height()};
  anchor.Left += fontMetrics().horizontalAdvance(prefix) + 2;
  TFloatGridPopup* popup = grid->Popup();
  // The cell's list is copied in; without one the list is emptied, so only the handler's items can
  // fill it.
  popup->Items() = list ? *list : TStringList();
  // An empty word opens the full list.
  if (!fAutoCompleteTxt.isEmpty() && !popup->HasMatch(fAutoCompleteTxt)) {
    // Nothing to offer: the next character is typed as usual.
    InAutoComplete = false;
    return;
  }
  popup->AutoCompleteRect = anchor;
  popup->InplaceEdit = this;
  popup->Col = col;
  popup->Row = row;
  popup->DataType = 4;
  popup->Open();
}

// Replaces the word at the caret with S and keeps the text after it; e.g. a prefix of 2 characters
// and an S of 5 leave the caret at 7.
void TFloatEditInplaceEdit::InsertAutoCompleteText(const QString& S) {
  QString prefix, word;
  WordAtCaret(prefix, word);
  const QString after = text().mid(prefix.size() + word.size());
  setText(prefix + S + after);
  setCursorPosition(static_cast<int>(prefix.size() + S.size()));
}

// Masks of the date editor

QString DateTimeEditMask(const QString& Format, bool IncludeSeconds) {
  // The mask is built from the kinds named in Format. "date" together with "time" gives date then
  // time. "durationlong" puts two extra hour digits before the time, and "durationhours" does so
  // only with seconds. The longer names are checked first, since each contains "duration". Any
  // other format, "time" alone included, gets a plain time.
  const QString lower = Format.toLower();
  const QString date = GridFormatSettings.ShortDateFormat;
  const QString time = IncludeSeconds ? QStringLiteral("hh:mm:ss") : QStringLiteral("hh:mm");
  QString mask;
  if (lower.contains(QLatin1String("date")) && lower.contains(QLatin1String("time")))
    mask = u'!' + date + u' ' + time;
  else if (lower.contains(QLatin1String("date")))
    mask = u'!' + date;
  else if (lower.contains(QLatin1String("durationlong")))
    mask = QStringLiteral("!hh") + time;
  else if (lower.contains(QLatin1String("durationhours")))
    mask = (IncludeSeconds ? QStringLiteral("!hh") : QStringLiteral("!")) + time;
  else if (lower.contains(QLatin1String("duration")))
    mask = u'!' + time;
  else
    mask = IncludeSeconds ? QStringLiteral("!hh:mm:ss") : QStringLiteral("!hh:mm");
  // Index 0 holds the '!' and is left alone. Pattern letters become the digit place '9', and
  // separators become the grid's own. E.g. ShortDateFormat "dd/MM/yyyy", DateSeparator '.',
  // TimeSeparator ':', no seconds and a "DateTime" format give "!99.99.9999 99:99;1; ".
  for (qsizetype i = 1; i < mask.size(); ++i) {
    const QChar c = mask[i];
    if (c == u'd' || c == u'M' || c == u'y' || c == u'h' || c == u'm' || c == u's')
      mask[i] = u'9';
    else if (c == u'/')
      mask[i] = GridFormatSettings.DateSeparator;
    else if (c == u':')
      mask[i] = GridFormatSettings.TimeSeparator;
  }
  return mask + QStringLiteral(";1; ");
}

QString LineEditInputMask(const QString& EditMask) {
  const qsizetype end = EditMask.indexOf(u';');
  const QString pattern = EditMask.left(end < 0 ? EditMask.size() : end);
  QString mask;
  for (qsizetype i = pattern.startsWith(u'!') ? 1 : 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == u'9')
      mask += u'0';
    else if (QStringLiteral("AaNnXx90Dd#HhBb><!;[]{}\\").contains(c))
      mask += u'\\' + QString(c);
    else
      mask += c;
  }
  return mask + QStringLiteral("; ");
}

// TDateTimeInplaceEdit

TDateTimeInplaceEdit::TDateTimeInplaceEdit(QWidget* AOwner) : QLineEdit(AOwner) {
  // Stays hidden until shown, and every text change is passed on through OnChange.
  HandlesItsPasteKeys(*this);
  setFrame(false);
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(this, &QLineEdit::textChanged, this, [this] {
    if (OnChange)
      OnChange();
  });
  hide();
}

// Text that does not parse keeps the last good value, so a half-typed entry returns the previous
// date.
TDateTime TDateTimeInplaceEdit::DateTime() {
  TDateTime value = 0;
  if (GetDateTimeValue(fFormatStr, text(), value))
    fDateTime = value;
  return fDateTime;
}

// A text without any digit counts as an empty entry and is not refused; otherwise the reason given
// by StrToDateTime is returned, empty when the text parses.
QString TDateTimeInplaceEdit::Refusal() const {
  const QString shown = text();
  if (std::none_of(shown.begin(), shown.end(), [](QChar c) { return c.isDigit(); }))
    return QString();
  TDateTime value = 0;
  QString why;
  TFloatGridCells::StrToDateTime(fFormatStr, shown, value, GridIncludeSeconds, &why);
  return why;
}

void TDateTimeInplaceEdit::SetDateTime(TDateTime Value) {
  fDateTime = Value;
  setText(GetDateTimeStr(fFormatStr, Value));
}

void TDateTimeInplaceEdit::SetFormatStr(const QString& Value) {
  fFormatStr = Value;
  UpdateEditMask();
}

void TDateTimeInplaceEdit::UpdateEditMask() {
  // The grid's format settings are initialised first, so the mask uses the current separators.
  InitGridFormatSettings();
  fEditMask = DateTimeEditMask(fFormatStr, GridIncludeSeconds);
  setInputMask(LineEditInputMask(fEditMask));
}

QString TDateTimeInplaceEdit::GetDateTimeStr(const QString& Format, TDateTime Value) {
  return TFloatGridCells::DateTimeToStr(Format, Value, GridIncludeSeconds);
}

bool TDateTimeInplaceEdit::GetDateTimeValue(const QString& Format, const QString& s, TDateTime& Value) {
  return TFloatGridCells::StrToDateTime(Format, s, Value, GridIncludeSeconds);
}

// Changes the digit at the selection start by Step, wrapping around: Up on '9' gives '0', Down on
// '0' gives '9', and a non-digit counts as 0. The change is kept only if the new text still
// parses. The one-character selection is set again, so repeated steps change the same place.
bool TDateTimeInplaceEdit::StepDigit(int Step) {
  const int start = selectionStart();
  QString shown = displayText();
  if (start < 0 || start >= shown.size())
    return false;
  const QChar c = shown[start];
  const int digit = c.isDigit() ? c.digitValue() : 0;
  shown[start] = QChar(u'0' + (digit + Step + 10) % 10);
  TDateTime value = 0;
  if (!GetDateTimeValue(fFormatStr, shown, value))
    return false;
  setText(shown);
  setSelection(start, 1);
  return true;
}

void TDateTimeInplaceEdit::KeyDown(int& Key, TShiftState) {
  // Special carries the outcome of KeyDown to KeyPress: 2 after a Space jump, 1 after an arrow key
  // on a single selected character.
  Special = 0;
  switch (Key) {
  case Qt::Key_Space: {
    // Space selects the first character after the first blank, where the time part begins.
    const qsizetype blank = displayText().indexOf(u' ');
    if (blank >= 0)
      setSelection(static_cast<int>(blank + 1), 1);
    Special = 2;
    Key = 0;
    break;
  }
  // Tab reports the value, gives focus back to FocusOwner and hides the editor.
  case Qt::Key_Tab:
    if (OnChange)
      OnChange();
    if (hasFocus() && FocusOwner)
      FocusOwner->setFocus(Qt::TabFocusReason);
    hide();
    Key = 0;
    break;
  case Qt::Key_Up:
  case Qt::Key_Down:
    if (hasSelectedText() && selectedText().size() == 1) {
      Special = 1;
      // The key is swallowed only when the step succeeded.
      if (StepDigit(Key == Qt::Key_Up ? 1 : -1))
        Key = 0;
    }
    break;
  default: break;
  }
}

void TDateTimeInplaceEdit::KeyPress(QChar& Key) {
  // The space of a jump to the time part is dropped; after a digit step the next character is typed.
  if (Special == 2) {
    Key = QChar();
    Special = 0;
    return;
  }
  Special = 0;
  if (OnKeyPress)
    OnKeyPress(Key);
}

void TDateTimeInplaceEdit::keyPressEvent(QKeyEvent* event) {
  // KeyDown and KeyPress run first. Qt's own editing and the paste handling follow only when the
  // steps pass the key on and the editor is visible. The event is accepted either way, so it is
  // not passed up to the parent.
  const TKeyPressSteps steps = RunKeyPressSteps(
      event, [this](int& key, TShiftState shift) { KeyDown(key, shift); }, [this](QChar& ch) { KeyPress(ch); });
  if (steps.PassOn() && isVisible() && !PasteKeyIntoLine(*this, event))
    QLineEdit::keyPressEvent(event);
  event->accept();
}

void TDateTimeInplaceEdit::focusOutEvent(QFocusEvent* event) {
  QLineEdit::focusOutEvent(event);
  // Losing focus to a popup or to another window does not count as leaving the editor, so OnExit
  // is not called then.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason && OnExit)
    OnExit();
}

bool TDateTimeInplaceEdit::focusNextPrevChild(bool) {
  return false;
}

// TGridDateTimePicker

TGridDateTimePicker::TGridDateTimePicker(QWidget* AOwner) : QDateTimeEdit(AOwner) {
  setCalendarPopup(true);
  // Qt reads "mm" as minutes, so it is changed to "MM" for the month after the separators are set.
  QString pattern = GridFormatSettings.ShortDateFormat;
  pattern.replace(u'/', GridFormatSettings.DateSeparator);
  setDisplayFormat(pattern.replace(QStringLiteral("mm"), QStringLiteral("MM")));
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) {
    // fLoading keeps SetDateTime's own update from being reported as a change. A change made by
    // the user is merged into fDateTime with ComposeDateTime before OnChange is called.
    if (fLoading)
      return;
    fDateTime = ComposeDateTime(QDateTimeToDateTime(value), fDateTime);
    if (OnChange)
      OnChange();
  });
  hide();
}

void TGridDateTimePicker::SetDateTime(TDateTime Value) {
  fDateTime = Value;
  fLoading = true;
  setDateTime(DateTimeToQDateTime(Value));
  fLoading = false;
}

void TGridDateTimePicker::keyPressEvent(QKeyEvent* event) {
  QChar ch = KeyEventChar(event);
  // Enter and Tab go to OnKeyPress first; if the handler clears the character, the key is
  // consumed, otherwise the picker handles it.
  if ((ch == QChar(13) || ch == QChar(9)) && OnKeyPress) {
    OnKeyPress(ch);
    if (ch.isNull()) {
      event->accept();
      return;
    }
  }
  QDateTimeEdit::keyPressEvent(event);
}

void TGridDateTimePicker::focusOutEvent(QFocusEvent* event) {
  QDateTimeEdit::focusOutEvent(event);
  // As in TDateTimeInplaceEdit, switching to a popup or to another window does not count as
  // leaving.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason && OnExit)
    OnExit();
}

bool TGridDateTimePicker::focusNextPrevChild(bool) {
  return false;
}
