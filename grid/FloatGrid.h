#pragma once

// The typed-cell grid: the string grid of the grid base whose cells are typed by format strings per column or
// per row. The cell model (FloatGridCells.h) holds the formats, values, flags and reports; this class supplies it
// with the string grid's store, paints the cells by kind and owns the helper controls shown over cells.

#include "AutoCompletePopup.h"
#include "FloatGridBase.h"
#include "FloatGridCells.h"
#include "FloatGridEditors.h"
#include "FloatGridFormat.h"
#include "graphics/Alignment.h"

#include <QFont>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <memory>

class QAction;
class QMenu;
class QPainter;
class TTreeFilerNode;

using TOnGridButtonClickEvent = std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow)>;
using TOnGridButtonHintEvent = std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow, QString& Hint)>;
// Canvas is the painter of the cell; clearing DefaultDraw leaves the cell to the handler.
using TGridDrawCell = std::function<void(QPainter* Canvas, int32_t Row, int32_t Col, const TRect& Rect,
                                         TGridDrawState State, bool Disabled, bool& DefaultDraw)>;
using TGridGetCellColorEvent = std::function<void(TCustomGridEx* Sender, int32_t Col, int32_t Row, TColor& CellColor)>;
using TGridGetCellFontEvent = std::function<void(TCustomGridEx* Sender, int32_t Col, int32_t Row, QFont& Font)>;

// What a key asks of the owner: Delete, Alt+Insert, Ctrl + keypad plus, Ctrl + keypad minus. Clearing
// DefaultAction makes the grid drop the key.
enum class TGridModifyOption { gmoInsert, gmoInsertRow, gmoDelete, gmoDeleteRow };
using TGridModify = std::function<void(TCustomGridEx* Sender, int32_t Row, int32_t Col, TGridModifyOption Option,
                                       bool& DefaultAction)>;

// What Replicate copies into another grid (stored as the bits 1, 2, 4 and 8).
enum class TReplicateOption { roPosition, roEvents, roValues, roProperties };
using TReplicateOptions = TSet<TReplicateOption>;
static_assert(TReplicateOptions{TReplicateOption::roPosition, TReplicateOption::roEvents,
                                TReplicateOption::roProperties}.ToBits() == 11);
// How a grid tree is read (bits 1, 2 and 4).
enum class TFloatGridImportOption { ioAdaptSize, ioOverwriteHeaders, ioClearGrid };
using TFloatGridImportOptions = TSet<TFloatGridImportOption>;
static_assert(TFloatGridImportOptions{TFloatGridImportOption::ioClearGrid}.ToBits() == 4);

inline constexpr const char* SShouldNotBeThere = "Shouldnot be there";
inline constexpr const char* SNoList = "Error, no list";

// The "..." button laid over a button cell; it remembers that cell.
class TGridButton : public QToolButton {
public:
  using QToolButton::QToolButton;
  int32_t Col = -1;
  int32_t Row = -1;
};

// The images of check boxes and group headers: the check boxes 11 pixels square (placed as if 10), the expand and
// collapse glyphs 9 pixels square.
enum class TGridBitmap {
  GRID_CHECK_TRUE,
  GRID_CHECK_FALSE,
  GRID_CHECK_TRUE_DISABLED,
  GRID_CHECK_FALSE_DISABLED,
  GRID_EXPAND,
  GRID_COLLAPSE
};
const QImage& GridBitmap(TGridBitmap Which);

// The side of a check box drawn at Scale into a cell RectHeight pixels high (0: drawn unscaled).
int32_t CheckBoxSide(int32_t BitmapWidth, double Scale, int32_t RectHeight);

struct TCellPaint;

class TFloatGrid : public TStringGridEx, public TFloatGridCells {
public:
  explicit TFloatGrid(QWidget* AOwner = nullptr);
  ~TFloatGrid() override;

  // The model's count rules and the string grid's store.
  using TFloatGridCells::ColCount;
  using TFloatGridCells::RowCount;
  using TFloatGridCells::SetColCount;
  using TFloatGridCells::SetFixedCols;
  using TFloatGridCells::SetFixedRows;
  using TFloatGridCells::SetRowCount;
  QString GetCells(int32_t ACol, int32_t ARow) const override { return TStringGridEx::GetCells(ACol, ARow); }
  void SetCells(int32_t ACol, int32_t ARow, const QString& Value) override { TStringGridEx::SetCells(ACol, ARow, Value); }
  void* GetObjects(int32_t ACol, int32_t ARow) const override { return TStringGridEx::GetObjects(ACol, ARow); }
  void SetObjects(int32_t ACol, int32_t ARow, void* Value) override { TStringGridEx::SetObjects(ACol, ARow, Value); }
  int32_t FixedCols() const override { return TCustomGridEx::FixedCols(); }
  int32_t FixedRows() const override { return TCustomGridEx::FixedRows(); }
  int32_t GetRowHeights(int32_t Index) const override { return TCustomGridEx::GetRowHeights(Index); }
  void SetRowHeights(int32_t Index, int32_t Value) override { TCustomGridEx::SetRowHeights(Index, Value); }
  void SetColWidths(int32_t Index, int32_t Value) override { TCustomGridEx::SetColWidths(Index, Value); }
  int32_t DefaultRowHeight() const override { return TCustomGridEx::DefaultRowHeight(); }
  void MoveRow(int32_t FromIndex, int32_t ToIndex) override { TCustomGridEx::MoveRow(FromIndex, ToIndex); }
  void MoveColumn(int32_t FromIndex, int32_t ToIndex) override { TCustomGridEx::MoveColumn(FromIndex, ToIndex); }
  void PermuteRows(const std::vector<int32_t>& Order) override { TCustomGridEx::PermuteRows(Order); }
  int32_t Col() const override { return TCustomGridEx::Col(); }
  int32_t Row() const override { return TCustomGridEx::Row(); }
  void SetCol(int32_t Value) override { TCustomGridEx::SetCol(Value); }
  void SetRow(int32_t Value) override { TCustomGridEx::SetRow(Value); }
  TGridRect Selection() const override { return TCustomGridEx::Selection(); }
  TColor Color() const override { return TCustomGridEx::Color(); }
  void InvalidateGrid() override { TCustomGridEx::InvalidateGrid(); }
  void SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight) override;

  // Every fixed row (column) gets the height (width) written; reading gives that of row (column) 0.
  int32_t FixedHeight() const { return GetRowHeights(0); }
  void SetFixedHeight(int32_t Value);
  int32_t FixedWidth() const { return GetColWidths(0); }
  // Widens the column to its widest displayed text of the data rows plus Padding (never narrows it); returns the
  // pixels it grew by.
  int32_t WidenColToTexts(int32_t ACol, int32_t Padding);
  void SetFixedWidth(int32_t Value);
  TAlignment AlignmentFixedRow() const { return FAlignmentFixedRow; }
  void SetAlignmentFixedRow(TAlignment Value);
  TAlignment AlignmentFixedCol() const { return FAlignmentFixedCol; }
  void SetAlignmentFixedCol(TAlignment Value);
  int32_t Bottom() const { return y() + height(); }

  bool MayEdit() const { return FMayEdit; }
  void SetMayEdit(bool Value) { FMayEdit = Value; }
  // Setting either rebuilds the context menu.
  bool MayAddDelRows() const { return FMayAddDelRows; }
  void SetMayAddDelRows(bool Value);
  bool MayAddDelCols() const { return FMayAddDelCols; }
  void SetMayAddDelCols(bool Value);
  // Cell hints are shown.
  bool ShowHint() const { return fShowHint; }
  void SetShowHint(bool Value) { fShowHint = Value; }
  TColor ReadOnlyColor() const { return fReadOnlyColor; }
  void SetReadOnlyColor(TColor Value);
  TColor ReadOnlyColorFixed() const { return fReadOnlyColorFixed; }
  void SetReadOnlyColorFixed(TColor Value);
  TColor StringColor() const { return fStringColor; }
  void SetStringColor(TColor Value);
  bool MakeChangedBold() const { return fMakeChangedBold; }
  void SetMakeChangedBold(bool Value);
  bool ShowCellCoordsInDesign() const { return fShowCellCoordsInDesign; }
  void SetShowCellCoordsInDesign(bool Value);
  bool NextCellOnEnter() const { return fNextCellOnEnter; }
  void SetNextCellOnEnter(bool Value) { fNextCellOnEnter = Value; }
  const QString& AutoCompleteChars() const { return fAutoCompleteChars; }
  void SetAutoCompleteChars(const QString& Value) { fAutoCompleteChars = Value; }
  const QString& AutoCompleteActivationChars() const { return fAutoCompleteActivationChars; }
  void SetAutoCompleteActivationChars(const QString& Value) { fAutoCompleteActivationChars = Value; }
  bool ClipBoardDateTimeAsText() const { return fClipBoardDateTimeAsText; }
  void SetClipBoardDateTimeAsText(bool Value) { fClipBoardDateTimeAsText = Value; }
  int32_t SelectionLumaOffset() const { return fSelectionLumaOffset; }
  void SetSelectionLumaOffset(int32_t Value);

  // Runs the first placement once (InitializeGrid); forms call it after setting the grid up, showing the grid
  // does it too.
  void Loaded();
  void RestoreInitialEditMode();

  // Painting.
  void UpdateDrawingStyle();
  void DrawCellContent(QPainter& Canvas, int32_t ACol, int32_t ARow, TRect Rect, TGridDrawState State, bool OnScreen,
                       double Scale, bool DropDownButtons);
  void DrawGridTo(QPainter& Canvas, int32_t Left, int32_t Top, double Scale);
  void DrawGridToEx(QPainter& Canvas, int32_t Left, int32_t Top, TGridRect Selection, double Scale);
  void DrawComboButton(QPainter& Canvas, const TRect& Rect);
  virtual void GetCellColor(int32_t Col, int32_t Row, TColor& Color);

  void HideCellHint();
  TGridButton* CellButton() const { return GridButton.get(); }
  // The helper controls shown over cells, made when first needed.
  QLabel* HintWindow() const;
  QTimer* CellHintTimer() const { return HintTimer.get(); }
  TFloatGridPopup* Popup() const;
  TDateTimeInplaceEdit* DateEditor() const;
  TGridDateTimePicker* DatePicker() const;
  QMenu* PopupMenu() const { return FPopupMenu.get(); }

  // Editing: the action of the current cell by its kind (button, check box, list, date editor, picker, editor).
  void EditCell(bool KeepValue);
  // An edit under way, set aside while the rows are written anew and taken up again on the row that then holds
  // its record. Col -1: none.
  struct TPendingEdit {
    int32_t Col = -1;
    int32_t Row = -1;
    bool TextEditor = false;
    // The text editor's text, and whether it changes the cell.
    QString Text;
    bool Changed = false;
    int Cursor = 0;
  };
  // The text editor closes without reporting its change, which the edit holds; a date editor or picker stays
  // open and only its cell is noted.
  TPendingEdit SuspendEdit();
  // Takes the edit up again on Row of the same column: the text editor opens there with the cell's text, or with
  // its own where that was a change (a change of the cell again); a date editor or picker moves there. Row -1
  // (the record is gone): a date editor or picker closes without storing its value, the text editor stays shut.
  void ResumeEdit(const TPendingEdit& Edit, int32_t Row);
  void StepCellValue(int32_t ACol, int32_t ARow, int32_t Step);
  // Opens the list popup of a list cell; "Error, no list" for a lookup cell without a list.
  void OpenCellList(int32_t ACol, int32_t ARow);
  void ShowCellHint(int32_t ACol, int32_t ARow, const TCellFormat& Format);
  // The hint of a cell: OnGridCellHint's, else its shown text when the column is too narrow for it, else (a header
  // cell) its value's hint; empty for none.
  QString CellHintText(int32_t ACol, int32_t ARow, const TCellFormat& Format);
  void BuildPopupMenu();
  void PopupMenuItemClick(QAction* Sender);

  // Clipboard and text. Copies are tab-separated lines; password cells copy and export as "***". A paste is read and
  // decided off the GUI thread within the bounds of plain text (controls/OutsideText.h) and goes into the selection
  // as it is once it is decided (a later paste goes in instead); past the bounds it is refused with the text boxes'
  // words, told over the grid.
  void CopyToClipboard(bool AsDisplay);
  void CopyAlltoClipboard(bool AsDisplay);
  void PasteFromClipboard();
  // Whether a paste is being decided.
  bool PastePending() const { return fPastePending; }
  void CopyToClipboardAsPicture();
  // The cells as CSV (the list separator), tab-delimited or ("f") fixed-width lines, into Data when given, else
  // into FileName, else into a file the user chooses (false when cancelled).
  bool ExportData(QString Delimiter, QString FileName, TStringList* Data, bool ExportSelection, bool Formated,
                  bool IncludeHeaders);
  QString RowToText(int32_t ARow, bool IncludeFixed, int32_t ColumnWidth);
  // Opens the import dialog for this grid, its text area filled with Data when given.
  bool ImportData(const TStringList* Data);

  // Persistence and replication.
  bool WriteToFiler(TTreeFilerNode& Filer, const QString& NodeName, bool IncludeHeaders);
  bool ReadFromFiler(TTreeFilerNode& Filer, const QString& NodeName, TFloatGridImportOptions Options);
  bool WriteToFilerRows(TTreeFilerNode& Filer, const QString& NodeName, const QStringList& ColumnNames);
  bool ReadFromFilerRows(TTreeFilerNode& Filer, const QString& NodeName, const QStringList& ColumnNames,
                         TFloatGridImportOptions Options);
  bool WriteValuesToFiler(TTreeFilerNode& Filer);
  bool ReadValuesFromFiler(TTreeFilerNode& Filer, bool AdaptCount);
  // Tab-separated lines, numbers with "." (UTF-8); the old file is replaced only by a complete new one.
  void SaveToFile(const QString& Filename);
  void LoadFromFile(const QString& Filename, bool OverwriteFixed);
  bool WriteToStrings(TStringList& Data, bool IncludeHeaders);
  bool ReadFromStrings(const TStringList& Data, bool IncludeHeaders, bool AdaptSize);
  void Replicate(TFloatGrid& Destination, TReplicateOptions Options);

  TOnGridButtonClickEvent OnButtonClick;
  TOnGridButtonHintEvent OnButtonHint;
  TOnGridButtonHintEvent OnGridCellHint;
  // Hides the base grid's OnDrawCell: the typed grid raises this one from DrawCellContent.
  TGridDrawCell OnDrawCell;
  TGridGetCellColorEvent OnGetCellColor;
  TGridGetCellColorEvent OnGetTextColor;
  TGridGetCellFontEvent OnGetCellFont;
  TAutoCompleteGetItems OnAutoCompleteGetItems;
  TGridDrawItemEvent OnGridComboDrawItem;
  TGridModify OnModify;

  // Shows the reasons of the texts refused since the last time (TakeRefusals), in one warning.
  void TellRefusals() override;

protected:
  // The store of the cell model.
  TCustomGridEx* EventSender() override { return this; }
  int32_t BaseColCount() const override { return TCustomGridEx::ColCount(); }
  void SetBaseColCount(int32_t Value) override { TCustomGridEx::SetColCount(Value); }
  int32_t BaseRowCount() const override { return TCustomGridEx::RowCount(); }
  void SetBaseRowCount(int32_t Value) override { TCustomGridEx::SetRowCount(Value); }
  void SetBaseFixedRows(int32_t Value) override { TCustomGridEx::SetFixedRows(Value); }
  void SetBaseFixedCols(int32_t Value) override { TCustomGridEx::SetFixedCols(Value); }
  void DeleteRow(int32_t ARow) override { TStringGridEx::DeleteRow(ARow); }
  void DeleteColumn(int32_t ACol) override { TStringGridEx::DeleteColumn(ACol); }
  void StoreEditText(int32_t ACol, int32_t ARow, const QString& Value) override {
    TStringGridEx::SetEditText(ACol, ARow, Value);
  }
  bool CellEditorOpen() const override;
  void DisarmEditor() override;
  void HideCellControls() override;
  void EditModeChanged() override;

  // Overrides of the grid base.
  void CreateWnd() override;
  void Paint() override;
  void DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(int32_t ACol, int32_t ARow) override;
  void Click() override;
  void DoExit() override;
  QString GetEditText(int32_t ACol, int32_t ARow) override;
  void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;
  void SizeChanged(int32_t OldColCount, int32_t OldRowCount) override;
  void TopLeftChanged() override;
  void RowMoved(int32_t FromIndex, int32_t ToIndex) override;
  void RowsPermuted(const std::vector<int32_t>& Order) override;
  void ColWidthsChanged() override;
  void RowHeightsChanged() override;
  void MouseLeave() override;
  void DblClick() override;
  void KeyDown(int& Key, TShiftState Shift) override;
  void KeyPress(QChar& Key) override;
  void WMChar(QChar Ch) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseMove(TShiftState Shift, int32_t X, int32_t Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  std::unique_ptr<TInplaceEdit> CreateEditor() override;
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

  void InitializeGrid();
  void HintTimerTimer(QTimer* Sender);
  void GridButtonClick();
  // The change, exit and key-press handlers of the date editor and the date picker.
  void StoreDateEditorValue(QWidget* Sender);
  void DateEditorExit(QWidget* Sender);
  void DateEditorKeyPress(QChar& Key);

  // The text of the cell whose editor text was last asked for.
  QString LastValue;
  TRect HintPosition;

private:
  friend class TFloatGridPopup;
  friend class TFloatEditInplaceEdit;

  void DrawDropDownButton(QPainter& Canvas, TRect& Rect);
  // The content of one cell by its kind (DrawCellContent prepares the canvas tools, the text and rectangles).
  bool RaiseDrawCell(TCellPaint& Paint, int32_t ACol, int32_t ARow, TGridDrawState State);
  void PaintGroupHeader(TCellPaint& Paint, int32_t ARow);
  void PaintCheckBox(TCellPaint& Paint);
  void PaintPercentBar(TCellPaint& Paint);
  void PaintPushButton(TCellPaint& Paint);
  void PaintColour(TCellPaint& Paint);
  void PaintText(TCellPaint& Paint);
  // The steps of KeyDown after the base grid's: stepping values, the clipboard keys and typing.
  bool StepSelection(const TCellFormat& Format, int Key, TShiftState Shift);
  void ClipboardKeys(int Key, TShiftState Shift);
  // Puts pasted text into the selection: fields apart at tabs, rows at line breaks.
  void PasteText(const QString& Text);
  void TypeIntoCell(const TCellFormat& Format, int Key);
  // The text of a cell in copies and exports: trimmed, "***" for a password cell.
  QString CopyText(int32_t ACol, int32_t ARow, bool AsDisplay);
  bool IsPasswordCell(int32_t ACol, int32_t ARow);
  // Sends a key press to Target after the present one has been handled.
  static void PostKey(QWidget* Target, int Key, Qt::KeyboardModifiers Modifiers, const QString& Text);
  // Writes an item of a grid tree into a cell and reads a cell into one.
  void ReadTreeItem(const TTreeFilerNode& Node, int Index, int32_t ACol, int32_t ARow);
  void WriteTreeItem(TTreeFilerNode& Node, int Index, int32_t ACol, int32_t ARow);

  quint64 fPasteSerial = 0;  // the last paste started
  bool fPastePending = false;
  QString fAutoCompleteChars = QStringLiteral(".");
  QString fAutoCompleteActivationChars = QStringLiteral(".+-*/");
  bool fInitialized = false;
  bool fInitialMayEdit = true;
  bool fInitialCellsEnabled = true;
  bool fInitialMayAddDelRows = false;
  bool fInitialMayAddDelCols = false;
  TColor fInitialReadOnlyColor = clBtnFace;
  int32_t fFirstColWidth = 0;
  // Made by their accessors when first needed (most grids never open one).
  mutable std::unique_ptr<TFloatGridPopup> GridPopup;
  std::unique_ptr<TGridButton> GridButton;
  mutable std::unique_ptr<QLabel> FHintWindow;
  std::unique_ptr<QTimer> HintTimer;
  std::unique_ptr<QTimer> HintCancelTimer;
  mutable std::unique_ptr<TGridDateTimePicker> GridDateTimePicker;
  TColor fFixedGridLineColor = clBlack;
  mutable std::unique_ptr<TDateTimeInplaceEdit> DateTimeEdit;
  TAlignment FAlignmentFixedRow = TAlignment::taLeftJustify;
  TAlignment FAlignmentFixedCol = TAlignment::taLeftJustify;
  bool FMayAddDelRows = false;
  bool FMayAddDelCols = false;
  bool FMayEdit = true;
  TColor fReadOnlyColor = clBtnFace;
  TColor fReadOnlyColorFixed = clBtnShadow;
  TColor fStringColor = 125;
  bool fMakeChangedBold = false;
  bool fShowCellCoordsInDesign = false;
  bool fClipBoardDateTimeAsText = false;
  int32_t fSelectionLumaOffset = -50;
  bool fNextCellOnEnter = true;
  std::unique_ptr<QMenu> FPopupMenu;
  TGridCoord fPrevMouseCoord{-1, -1};
  QPoint fPrevCursorCoord{-1, -1};
  // The character last typed while no editor was open.
  QChar CanshowEdit;
  bool fEnterPressed = false;
  QString fPreviousHint;
  bool fShowHint = true;
  // The character of the key press that opened an editor by itself is not typed into it.
  bool fDropChar = false;
  // The key press being handled (to send it on to an editor that a key opened).
  const QKeyEvent* fKeyEvent = nullptr;
};
