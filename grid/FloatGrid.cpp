/*
 * Builds the typed-cell grid and keeps the string grid and the cell model in step. Most grid-base
 * overrides call the base and then the matching TFloatGridCells handler. The hint label, list
 * popup, date picker and date editor are made lazily by const accessors that fill mutable members.
 * InitializeGrid runs once, from Loaded or the first show, and records the edit settings that
 * RestoreInitialEditMode puts back. A positive LockCount stops painting, cell drawing and resizing
 * to the cells.
 */
#include "FloatGrid.h"
#include "GridText.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMenu>
#include <QShowEvent>

TFloatGrid::TFloatGrid(QWidget* AOwner) : TStringGridEx(AOwner) {
  InitGridFormatSettings();
  SetCtl3D(false);
  TCustomGridEx::SetDefaultRowHeight(18);

  HintTimer = std::make_unique<QTimer>();
  HintTimer->setInterval(1000);
  HintCancelTimer = std::make_unique<QTimer>();
  HintCancelTimer->setInterval(5000);
  // Both timers call HintTimerTimer, which tells them apart by Sender: one second after HintTimer
  // starts, the hint shows and HintCancelTimer starts, and five seconds later that timer hides it.
  QObject::connect(HintTimer.get(), &QTimer::timeout, this, [this] { HintTimerTimer(HintTimer.get()); });
  QObject::connect(HintCancelTimer.get(), &QTimer::timeout, this, [this] { HintTimerTimer(HintCancelTimer.get()); });

  // The button is a child of the viewport, so it is placed in cell coordinates; it stays hidden
  // until it is laid over a button cell.
  GridButton = std::make_unique<TGridButton>(viewport());
  GridButton->setText(QStringLiteral("..."));
  GridButton->setAutoRaise(true);
  QPalette buttonPalette = GridButton->palette();
  buttonPalette.setColor(QPalette::Button, ToQColor(clBtnFace));
  GridButton->setPalette(buttonPalette);
  GridButton->hide();
  QObject::connect(GridButton.get(), &QToolButton::clicked, this, [this] { GridButtonClick(); });

}

TFloatGrid::~TFloatGrid() = default;

QLabel* TFloatGrid::HintWindow() const {
  if (!FHintWindow) {
    // Qt::ToolTip makes the label a top-level window, which is why HintTimerTimer moves it by
    // screen coordinates.
    FHintWindow = std::make_unique<QLabel>(const_cast<TFloatGrid*>(this), Qt::ToolTip);
    FHintWindow->setAutoFillBackground(true);
    FHintWindow->setTextFormat(Qt::PlainText);  // a cell's text
    QPalette hintPalette = FHintWindow->palette();
    hintPalette.setColor(QPalette::Window, hintPalette.color(QPalette::ToolTipBase));
    hintPalette.setColor(QPalette::WindowText, hintPalette.color(QPalette::ToolTipText));
    FHintWindow->setPalette(hintPalette);
    FHintWindow->hide();
  }
  return FHintWindow.get();
}

TFloatGridPopup* TFloatGrid::Popup() const {
  if (!GridPopup)
    GridPopup = std::make_unique<TFloatGridPopup>(const_cast<TFloatGrid*>(this));
  return GridPopup.get();
}

TGridDateTimePicker* TFloatGrid::DatePicker() const {
  if (!GridDateTimePicker) {
    auto* self = const_cast<TFloatGrid*>(this);
    GridDateTimePicker = std::make_unique<TGridDateTimePicker>(self->viewport());
    // Unlike the date editor, the picker stores its value on every change as well as on exit.
    GridDateTimePicker->OnChange = [self] { self->StoreDateEditorValue(self->GridDateTimePicker.get()); };
    GridDateTimePicker->OnExit = [self] { self->DateEditorExit(self->GridDateTimePicker.get()); };
    GridDateTimePicker->OnKeyPress = [self](QChar& key) { self->DateEditorKeyPress(key); };
  }
  return GridDateTimePicker.get();
}

TDateTimeInplaceEdit* TFloatGrid::DateEditor() const {
  if (!DateTimeEdit) {
    auto* self = const_cast<TFloatGrid*>(this);
    DateTimeEdit = std::make_unique<TDateTimeInplaceEdit>(self->viewport());
    DateTimeEdit->FocusOwner = self;
    DateTimeEdit->UpdateEditMask();
    // Its value reaches the cell when the edit ends, not while a date or time is typed digit by digit.
    DateTimeEdit->OnExit = [self] { self->DateEditorExit(self->DateTimeEdit.get()); };
    DateTimeEdit->OnKeyPress = [self](QChar& key) { self->DateEditorKeyPress(key); };
  }
  return DateTimeEdit.get();
}

// Properties

void TFloatGrid::SetFixedHeight(int32_t Value) {
  // Only fixed rows are set, so a grid without fixed rows is left unchanged.
  for (int32_t r = 0; r < FixedRows(); ++r)
    SetRowHeights(r, Value);
}

void TFloatGrid::SetFixedWidth(int32_t Value) {
  for (int32_t c = 0; c < FixedCols(); ++c)
    SetColWidths(c, Value);
}

void TFloatGrid::SetAlignmentFixedRow(TAlignment Value) {
  FAlignmentFixedRow = Value;
  InvalidateGrid();
}

void TFloatGrid::SetAlignmentFixedCol(TAlignment Value) {
  FAlignmentFixedCol = Value;
  InvalidateGrid();
}

void TFloatGrid::SetReadOnlyColor(TColor Value) {
  fReadOnlyColor = Value;
  InvalidateGrid();
}

void TFloatGrid::SetReadOnlyColorFixed(TColor Value) {
  fReadOnlyColorFixed = Value;
  InvalidateGrid();
}

void TFloatGrid::SetStringColor(TColor Value) {
  fStringColor = Value;
  InvalidateGrid();
}

void TFloatGrid::SetMakeChangedBold(bool Value) {
  fMakeChangedBold = Value;
  InvalidateGrid();
}

void TFloatGrid::SetShowCellCoordsInDesign(bool Value) {
  fShowCellCoordsInDesign = Value;
  InvalidateGrid();
}

void TFloatGrid::SetMayAddDelRows(bool Value) {
  FMayAddDelRows = Value;
  // Before InitializeGrid has built the menu, the flag is only stored; the first build reads it.
  if (FPopupMenu)
    BuildPopupMenu();
}

void TFloatGrid::SetMayAddDelCols(bool Value) {
  FMayAddDelCols = Value;
  if (FPopupMenu)
    BuildPopupMenu();
}

void TFloatGrid::EditModeChanged() {
  if (FPopupMenu)
    BuildPopupMenu();
}

void TFloatGrid::SetSelectionLumaOffset(int32_t Value) {
  fSelectionLumaOffset = Value;
  InvalidateGrid();
}

// First placement

void TFloatGrid::Loaded() {
  InitializeGrid();
}

void TFloatGrid::InitializeGrid() {
  // Loaded and showEvent both call this; the flag lets only the first call run.
  if (fInitialized)
    return;
  fInitialized = true;
  fFirstColWidth = 0;
  UpdateHeaders();
  DisarmEditor();
  BuildPopupMenu();
  // These values are taken after the menu is built and the editor is disarmed;
  // RestoreInitialEditMode returns to them.
  fInitialMayEdit = FMayEdit;
  fInitialCellsEnabled = CellsEnabled();
  fInitialMayAddDelRows = FMayAddDelRows;
  fInitialMayAddDelCols = FMayAddDelCols;
  fInitialReadOnlyColor = fReadOnlyColor;
  FormatsChanged();
  SetDefaultValues();
}

void TFloatGrid::RestoreInitialEditMode() {
  // MayEdit and the read-only colour are written directly, without the repaint that
  // SetReadOnlyColor does; the two add/delete setters rebuild the menu if it exists.
  FMayEdit = fInitialMayEdit;
  fReadOnlyColor = fInitialReadOnlyColor;
  SetCellsEnabled(fInitialCellsEnabled);
  SetMayAddDelRows(fInitialMayAddDelRows);
  SetMayAddDelCols(fInitialMayAddDelCols);
}

void TFloatGrid::showEvent(QShowEvent* event) {
  InitializeGrid();
  TStringGridEx::showEvent(event);
}

// The model's store

bool TFloatGrid::CellEditorOpen() const {
  return EditorMode() && InplaceEditor() && !InplaceEditor()->isHidden();
}

void TFloatGrid::DisarmEditor() {
  // SelectCell calls this after every selection, so goEditing is off again whenever the current
  // cell moves.
  if (Options().Contains(TGridOption::goEditing))
    SetOptions(Options() - TGridOption::goEditing);
}

namespace {

// The focus is on Control or on a window it opened (the picker's calendar).
bool HasFocusWithin(const QWidget* Control) {
  // Walks up the parent chain from the focused widget; when no widget has the focus, the result is
  // false.
  for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
    if (w == Control)
      return true;
  return false;
}

}  // namespace

// The date editor or picker that has the focus is the one writing the change: it stays.
void TFloatGrid::HideCellControls() {
  GridButton->hide();
  if (GridDateTimePicker && GridDateTimePicker->isVisible() && !HasFocusWithin(GridDateTimePicker.get()))
    GridDateTimePicker->hide();
  if (DateTimeEdit && DateTimeEdit->isVisible() && !HasFocusWithin(DateTimeEdit.get()))
    DateTimeEdit->hide();
}

void TFloatGrid::SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight) {
  if (LockCount > 0 || (!SetBoundsWidth && !SetBoundsHeight))
    return;
  // Each row adds its height plus one line pixel to a border of 1 (or 3 with Ctl3D); for example,
  // two rows of 18 without Ctl3D give h = 1 + 19 + 19 = 39.
  int32_t h = Ctl3D() ? 3 : 1;
  for (int32_t r = 0; r < BaseRowCount(); ++r)
    h += GetRowHeights(r) + 1;
  int32_t w = Ctl3D() ? 3 : 1;
  for (int32_t c = 0; c < BaseColCount(); ++c)
    w += GetColWidths(c) + 1;
  // A maximum below QWIDGETSIZE_MAX is a set limit. When the cells overflow it, that side is
  // clipped to the limit and the other side grows by 20 pixels, but only if that side is being
  // sized. The width test runs after the height test and sees those 20 pixels.
  if (maximumHeight() < QWIDGETSIZE_MAX && maximumHeight() < h) {
    h = maximumHeight();
    if (SetBoundsWidth)
      w += 20;
  }
  if (maximumWidth() < QWIDGETSIZE_MAX && maximumWidth() < w) {
    if (SetBoundsHeight)
      h += 20;
    w = maximumWidth();
  }
  resize(SetBoundsWidth ? w : width(), SetBoundsHeight ? h : height());
}

// Overrides

void TFloatGrid::CreateWnd() {
  TStringGridEx::CreateWnd();
  UpdateDrawingStyle();
}

void TFloatGrid::Paint() {
  if (LockCount == 0)
    TStringGridEx::Paint();
}

void TFloatGrid::DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) {
  // Cells drawn by the base grid go through DrawCellContent at GridScale, marked as on screen and
  // with drop-down buttons.
  if (LockCount <= 0 && Canvas())
    DrawCellContent(*Canvas(), ACol, ARow, ARect, AState, true, GridScale, true);
}

bool TFloatGrid::SelectCell(int32_t ACol, int32_t ARow) {
  // The base's result is returned unchanged; the editor is disarmed even when the base refuses the
  // cell.
  const bool result = TStringGridEx::SelectCell(ACol, ARow);
  DisarmEditor();
  return result;
}

void TFloatGrid::Click() {
  // A non-negative fEditingCoords marks a cell change in progress; it is ended and cleared before
  // the base's click runs.
  if (fEditingCoords.X >= 0 && fEditingCoords.Y >= 0) {
    EndCellChange();
    fEditingCoords = {-1, -1};
  }
  TStringGridEx::Click();
}

void TFloatGrid::DoExit() {
  // An open editor is finished through Click, so its change is ended before the grid loses the
  // focus.
  if (CellEditorOpen())
    Click();
  TStringGridEx::DoExit();
}

QString TFloatGrid::GetEditText(int32_t ACol, int32_t ARow) {
  QString text = TStringGridEx::GetEditText(ACol, ARow);
  const std::shared_ptr<const TCellFormat> current = FormatRecord(Col(), Row());
  if (current->Bare && current->Kind == TCellKind::Password)
    text.clear();
  // LastValue keeps the stored cell text, not the editor text built below.
  LastValue = GetCells(ACol, ARow);
  double value = 0;
  // A numeric cell's text is converted by ConvertCellValue and written in general format with up
  // to 16 digits; a text that does not parse as a number is left as it is.
  if (FormatRecord(ACol, ARow)->Numeric && TryStrToFloat(text, value))
    text = FloatToStrF(ConvertCellValue(ACol, ARow, value, false), TFloatFormat::ffGeneral, 16, 4, FormatSettings());
  return text;
}

void TFloatGrid::SetEditText(int32_t ACol, int32_t ARow, const QString& Value) {
  SetCellText(ACol, ARow, Value, true);
}

void TFloatGrid::SizeChanged(int32_t OldColCount, int32_t OldRowCount) {
  // The grid and the cell model each hold per-row and per-column data, so both must follow every
  // resize, move and reordering.
  TStringGridEx::SizeChanged(OldColCount, OldRowCount);
  TFloatGridCells::SizeChanged(OldColCount, OldRowCount);
}

void TFloatGrid::TopLeftChanged() {
  TStringGridEx::TopLeftChanged();
  GridButton->hide();
}

void TFloatGrid::RowMoved(int32_t FromIndex, int32_t ToIndex) {
  TStringGridEx::RowMoved(FromIndex, ToIndex);
  TFloatGridCells::RowMoved(FromIndex, ToIndex);
}

void TFloatGrid::RowsPermuted(const std::vector<int32_t>& Order) {
  TStringGridEx::RowsPermuted(Order);
  TFloatGridCells::RowsPermuted(Order);
}

void TFloatGrid::ColWidthsChanged() {
  TStringGridEx::ColWidthsChanged();
  // After widths or heights change, the widget is resized to its cells on the sides that have
  // auto-size turned on.
  SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
}

void TFloatGrid::RowHeightsChanged() {
  TStringGridEx::RowHeightsChanged();
  SetBoundsToCells(AutoSizeWidth(), AutoSizeHeight());
}

void TFloatGrid::MouseLeave() {
  TStringGridEx::MouseLeave();
  HideCellHint();
  GridButton->hide();
}

void TFloatGrid::GetCellColor(int32_t Col, int32_t Row, TColor& Color) {
  if (OnGetCellColor)
    OnGetCellColor(this, Col, Row, Color);
}

// Hints and the cell button

void TFloatGrid::HintTimerTimer(QTimer* Sender) {
  // The firing timer is stopped, so each timer fires once per start.
  Sender->stop();
  if (Sender == HintTimer.get()) {
    HintWindow()->move(viewport()->mapToGlobal(QPoint(HintPosition.Left, HintPosition.Top)));
    HintWindow()->show();
    HintCancelTimer->start();
  } else {
    HideCellHint();
  }
}

void TFloatGrid::HideCellHint() {
  if (FHintWindow && FHintWindow->isVisible())
    FHintWindow->hide();
  // Only the show timer is stopped; a cancel timer already running still fires later and finds the
  // hint already hidden.
  HintTimer->stop();
}

void TFloatGrid::GridButtonClick() {
  if (OnButtonClick)
    OnButtonClick(this, GridButton->Col, GridButton->Row);
}

int32_t TFloatGrid::WidenColToTexts(int32_t ACol, int32_t Padding) {
  const QFontMetrics metrics(font());
  const int32_t before = GetColWidths(ACol);
  int32_t widest = before;
  // Only data rows count, measured with the grid's font. For example, a 50-pixel column whose
  // widest text is 70 with Padding 6 becomes 76, and 26 is returned; when no text needs more room,
  // the width stays the same and 0 is returned.
  for (int32_t r = FixedRows(); r < RowCount(); ++r)
    widest = std::max(widest, ScreenTextWidth(*this, metrics, GetCellDisplay(ACol, r)) + Padding);
  if (widest > before)
    SetColWidths(ACol, widest);
  return widest - before;
}
