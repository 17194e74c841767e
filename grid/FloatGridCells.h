#pragma once

// The cell model of the typed-cell grid: formats, limits, value names, flag lists, row colours, typed access to
// cell texts, units, validation, change reports and sorting. It holds no cells itself: the string grid it is
// mixed into (TFloatGrid) supplies the store, the line sizes and the current cell through the abstract members
// below, so that the model runs the same over a widget and over a plain store in tests.

#include "FloatGridBase.h"
#include "FloatGridFormat.h"
#include "base/StringList.h"

#include <QHash>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

enum class TFormatType { ftColumn, ftRows };
// The cause of a reported cell change.
enum class TFloatGridChangedState { csUser, csPaste, csClear };

// Strings is the cell's item list (not owned); a handler may replace the format, the list and the editability.
using TGridGetCellFormatEvent = std::function<void(TCustomGridEx* Sender, int32_t Col, int32_t Row,
                                                   QString& FormatString, TStringList*& Strings, bool& Enabled)>;
using TFloatGridChangedRangeEvent = std::function<void(TCustomGridEx* Sender, const TGridRect& Range,
                                                       TFloatGridChangedState State, bool& Handled)>;
using TOnGridInterpretCellEvent = std::function<void(TCustomGridEx* Sender, int32_t Col, int32_t Row,
                                                     const QString& CellString, QString& OutputValue,
                                                     bool& IsInterpreted)>;

// Raised by misuse of the typed grid, with the texts below.
class EFloatGridError : public Exception {
public:
  using Exception::Exception;
};

inline constexpr const char* SCannotDeleteFixedRow = "cannot delete a fixed row";
inline constexpr const char* SCannotDeleteFixedCol = "cannot delete a fixed col";
inline constexpr const char* SValueNameNotFound = "ValueName %s not found in ValueNames...";
inline constexpr const char* SCannotSetChanged = "Cannet set changed to true";
inline constexpr const char* SNoDateTimeFormat = "Error getting datetime. No DateTime format for this cell";

class TFloatGridCells {
public:
  TFloatGridCells();
  virtual ~TFloatGridCells() = default;
  TFloatGridCells(const TFloatGridCells&) = delete;
  TFloatGridCells& operator=(const TFloatGridCells&) = delete;

  // The store (the string grid's cells and objects, stored without checks or events).
  virtual QString GetCells(int32_t ACol, int32_t ARow) const = 0;
  virtual void SetCells(int32_t ACol, int32_t ARow, const QString& Value) = 0;
  virtual void* GetObjects(int32_t ACol, int32_t ARow) const = 0;
  virtual void SetObjects(int32_t ACol, int32_t ARow, void* Value) = 0;
  virtual int32_t FixedCols() const = 0;
  virtual int32_t FixedRows() const = 0;
  virtual int32_t GetRowHeights(int32_t Index) const = 0;
  virtual void SetRowHeights(int32_t Index, int32_t Value) = 0;
  virtual void SetColWidths(int32_t Index, int32_t Value) = 0;
  virtual int32_t DefaultRowHeight() const = 0;
  virtual void MoveRow(int32_t FromIndex, int32_t ToIndex) = 0;
  virtual void MoveColumn(int32_t FromIndex, int32_t ToIndex) = 0;
  virtual void PermuteRows(const std::vector<int32_t>& Order) = 0;
  virtual int32_t Col() const = 0;
  virtual int32_t Row() const = 0;
  virtual void SetCol(int32_t Value) = 0;
  virtual void SetRow(int32_t Value) = 0;
  virtual TGridRect Selection() const = 0;
  virtual TColor Color() const = 0;
  virtual void InvalidateGrid() = 0;
  // Fits the control to its cells (nothing while LockCount is above 0).
  virtual void SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight) = 0;

  // Counts. A grid without data rows keeps one hidden placeholder row and reports FixedRows.
  int32_t RowCount() const;
  void SetRowCount(int32_t Value);
  int32_t ColCount() const { return BaseColCount(); }
  void SetColCount(int32_t Value) { SetBaseColCount(Value); }
  void SetFixedRows(int32_t Value);
  void SetFixedCols(int32_t Value);

  // Formats, limits, headers and value names; writing copies the list.
  const TStringList& Formats() const { return FFormats; }
  void SetFormats(const TStringList& Value);
  TFormatType FormatType() const { return FFormatType; }
  void SetFormatType(TFormatType Value);
  const TStringList& Limits() const { return fLimits; }
  void SetLimits(const TStringList& Value);
  const TStringList& ColumnHeaders() const { return FStringCols; }
  void SetColumnHeaders(const TStringList& Value);
  const TStringList& RowHeaders() const { return FStringRows; }
  void SetRowHeaders(const TStringList& Value);
  const TStringList& ValueNames() const { return FValueNames; }
  void SetValueNames(const TStringList& Value);
  const TStringList& ValueHints() const { return FValueHints; }
  void SetValueHints(const TStringList& Value);

  const QString& DefaultDateTimeFormat() const { return fDefaultDateTimeFormat; }
  void SetDefaultDateTimeFormat(const QString& Value) { fDefaultDateTimeFormat = Value; }
  bool DisplayNullAsMinus() const { return fDisplayNullAsMinus; }
  void SetDisplayNullAsMinus(bool Value);
  bool CellsEnabled() const { return fCellsEnabled; }
  void SetCellsEnabled(bool Value);
  bool HeaderCollapse() const { return fHeaderCollapse; }
  void SetHeaderCollapse(bool Value) { fHeaderCollapse = Value; }
  bool ClearDataOnSizeChange() const { return fClearDataOnSizeChange; }
  void SetClearDataOnSizeChange(bool Value) { fClearDataOnSizeChange = Value; }
  bool AutoSizeWidth() const { return fAutoSizeWidth; }
  void SetAutoSizeWidth(bool Value) { fAutoSizeWidth = Value; }
  bool AutoSizeHeight() const { return fAutoSizeHeight; }
  void SetAutoSizeHeight(bool Value) { fAutoSizeHeight = Value; }

  // The cell change being reported: (-1, -1) and csUser outside a report.
  TFloatGridChangedState ChangedState() const { return fChangedState; }
  int32_t ChangedCol() const { return fEditingCoords.X; }
  int32_t ChangedRow() const { return fEditingCoords.Y; }

  // The update lock: callers raise it around bulk changes; while above 0 no cell content is painted and the
  // control is not fitted to its cells.
  int32_t LockCount = 0;

  // Cell format language.
  int32_t FormatIndex(int32_t ACol, int32_t ARow) const;
  // The parsed format of a cell (the text of GetFormatParts, with OnGetCellFormat raised once): the record of
  // its Formats entry, read when the formats were set, or of the text a handler gave, read once per text.
  std::shared_ptr<const TCellFormat> FormatRecord(int32_t ACol, int32_t ARow);
  void GetFormatParts(int32_t ACol, int32_t ARow, QString& Format, QString& SecondPart);
  QString GetFormat(int32_t ACol, int32_t ARow);
  bool IsCellEditable(int32_t ACol, int32_t ARow);
  TStringList* GetCellStrings(int32_t ACol, int32_t ARow);
  bool GetMinLimit(int32_t ACol, int32_t ARow, double& Value) const;
  bool GetMaxLimit(int32_t ACol, int32_t ARow, double& Value) const;
  QString CellDisplayText(int32_t ACol, int32_t ARow, bool Converted);
  void FormatsChanged();

  // Typed cells.
  double GetCell(int32_t ACol, int32_t ARow);  // CellAsDouble
  void SetCell(int32_t ACol, int32_t ARow, double Value);
  bool GetCellIsValid(int32_t ACol, int32_t ARow);
  bool InterpretCell(int32_t Col, int32_t Row, const QString& CellString, QString& Output);
  QString GetCellAsString(int32_t ACol, int32_t ARow);
  int32_t GetCellAsInteger(int32_t ACol, int32_t ARow);
  void SetCellAsInteger(int32_t ACol, int32_t ARow, int32_t Value) { SetCell(ACol, ARow, Value); }
  bool GetCellAsBool(int32_t ACol, int32_t ARow);
  void SetCellAsBool(int32_t ACol, int32_t ARow, bool Value) { SetCell(ACol, ARow, Value ? 1 : 0); }
  TDateTime GetCellDateTime(int32_t ACol, int32_t ARow);
  void SetCellDateTime(int32_t ACol, int32_t ARow, TDateTime Value);
  QString GetCellDisplay(int32_t ACol, int32_t ARow);  // CellAsDisplay
  QString GetCellsConverted(int32_t ACol, int32_t ARow);
  void SetCellsConverted(int32_t ACol, int32_t ARow, const QString& Value);
  // The path of every typed, pasted or stepped text (FromEditor: it comes from the in-place editor).
  void SetCellText(int32_t ACol, int32_t ARow, const QString& Text, bool FromEditor);
  // A data cell that the user may change: editable, not read-only ("r"), not disabled ("d"), not "x" or "f".
  // Paste, cut, delete, clearing, stepping and import write only such cells.
  bool IsCellWritable(int32_t ACol, int32_t ARow);
  // Writes Texts (rows of fields from cell (Left, Top) on, cut at the grid's counts) into the writable cells as
  // typed texts are written: a text that breaks a limit is corrected to it, one that a number cell cannot read
  // is refused (the cell keeps its value, and the refusals are told). Marks their rows and columns, raises
  // OnChange and reports the written cells with State. Returns the rectangle of the positions written to
  // (writable or not).
  TGridRect WriteCellTexts(int32_t Left, int32_t Top, const QList<QStringList>& Texts, TFloatGridChangedState State);

  // The cell tag: CellID stores the value + 1 in the cell's object, so an untagged cell reads -1.
  int32_t GetCellID(int32_t ACol, int32_t ARow) const;
  void SetCellID(int32_t ACol, int32_t ARow, int32_t Value);
  uintptr_t GetCellIDN(int32_t ACol, int32_t ARow) const;
  void SetCellIDN(int32_t ACol, int32_t ARow, uintptr_t Value);
  void* GetCellIDP(int32_t ACol, int32_t ARow) const { return GetObjects(ACol, ARow); }
  void SetCellIDP(int32_t ACol, int32_t ARow, void* Value) { SetObjects(ACol, ARow, Value); }

  void UpdateHeaders();

  // Units, limits and validation.
  double ConvertCellValue(int32_t ACol, int32_t ARow, double Value, bool ToStored);
  bool ValidateCell(int32_t ACol, int32_t ARow, QString& Text, bool Correct, bool ClearInvalid);
  // Ends the edit of the cell being changed and reports it; a text that the cell refuses (RefusesText) is told
  // with its reason: the cell takes back the text it had before the edit, and nothing is reported.
  void EndCellChange();
  virtual void DoChangedRange(const TGridRect& Range, TFloatGridChangedState State);
  virtual void DoChanged(TFloatGridChangedState State);
  // Why, when asked, receives the reason of a text that does not read (DateTextRefusal).
  static bool StrToDateTime(const QString& Format, const QString& Value, TDateTime& ResultValue, bool IncludeSeconds,
                            QString* Why = nullptr);
  // The reasons of the texts refused since the last call (ValidateCell, WriteCellTexts, EndCellChange and the date
  // editor refuse an impossible date or time, and a number cell a text that is no number; the cell keeps its
  // value), for the grid to tell.
  QStringList TakeRefusals();
  // Tells the user the refusals taken (a grid without a window only forgets them).
  virtual void TellRefusals() { fRefusals.clear(); }
  static QString DateTimeToStr(const QString& Format, TDateTime Value, bool IncludeSeconds) {
    return GridDateTimeToStr(Format, Value, IncludeSeconds);
  }

  // Flag lists 1 to 7 ("1" set, blank clear, one character per row or column; other numbers: ERangeError).
  bool GetBoolList(int32_t Item, int32_t Index) const;
  void SetBoolList(int32_t Item, int32_t Index, bool Value);
  bool GetNotBoolList(int32_t Item, int32_t Index) const { return !GetBoolList(Item, Index); }
  void SetNotBoolList(int32_t Item, int32_t Index, bool Value) { SetBoolList(Item, Index, !Value); }
  bool GetRowUpdate(int32_t Row) const { return GetBoolList(Row, 1); }
  void SetRowUpdate(int32_t Row, bool Value) { SetBoolList(Row, 1, Value); }
  bool GetColUpdate(int32_t Col) const { return GetBoolList(Col, 2); }
  void SetColUpdate(int32_t Col, bool Value) { SetBoolList(Col, 2, Value); }
  bool GetFixedRowButton(int32_t Col) const { return GetBoolList(Col, 3); }
  void SetFixedRowButton(int32_t Col, bool Value) { SetBoolList(Col, 3, Value); }
  bool GetFixedColButton(int32_t Row) const { return GetBoolList(Row, 4); }
  void SetFixedColButton(int32_t Row, bool Value) { SetBoolList(Row, 4, Value); }
  bool GetRowBold(int32_t Row) const { return GetBoolList(Row, 5); }
  void SetRowBold(int32_t Row, bool Value) { SetBoolList(Row, 5, Value); }
  bool GetFormatEnabled(int32_t Index) const { return GetNotBoolList(Index, 6); }
  void SetFormatEnabled(int32_t Index, bool Value) { SetNotBoolList(Index, 6, Value); }
  bool GetRowVisible(int32_t Index);
  void SetRowVisible(int32_t Index, bool Value);
  TColor GetRowColor(int32_t ARow) const;
  void SetRowColor(int32_t ARow, TColor Value);

  // Change marks.
  void SetCellChanged(int32_t ACol, int32_t ARow);
  void DoChange();
  void ClearUpdate();
  bool IsChanged() const;
  void SetIsChanged(bool Value);
  void SetValueChanged(const QString& Name, int32_t Index);

  // Rows and columns.
  int32_t InsertRow(int32_t beforeRow);
  int32_t InsertCol(int32_t beforeCol);
  void AddRow() { SetRowCount(RowCount() + 1); }
  void AddCol() { SetColCount(ColCount() + 1); }
  void RemoveRow(int32_t ARow);
  void RemoveCol(int32_t ACol);
  void RemoveSelectedRows();
  void RemoveSelectedColumns();
  void UpdateSize() { SetBoundsToCells(fAutoSizeWidth, fAutoSizeHeight); }
  void Clear();
  void ClearAll();
  void ClearSelection(bool IncludeID);
  // Tag -1 and the default text of the cell's value (empty when none).
  void ResetCell(int32_t ACol, int32_t ARow);
  QString GetDefaultValue(const QString& Name);
  // Every value with a default ("Name=Default,Unit") gets it in every data cell.
  void SetDefaultValues();

  // Values by name: with ftColumn the name gives the column and Index the row, with ftRows the other way round.
  int32_t GetValueIndex(const QString& Name) const;
  int32_t GetSafeValueIndex(const QString& Name) const;
  bool GetValueExists(const QString& Name) const { return GetSafeValueIndex(Name) >= 0; }
  QString GetSafeValueName(int32_t Idx) const;
  QString GetSafeValueHint(int32_t Idx) const;
  QString GetValueAsString(const QString& Name, int32_t Index) const;
  void SetValueAsString(const QString& Name, int32_t Index, const QString& Value);
  QString GetValueAsDisplay(const QString& Name, int32_t Index);
  double GetValueAsDouble(const QString& Name, int32_t Index);
  void SetValueAsDouble(const QString& Name, int32_t Index, double Value);
  int32_t GetValueAsInteger(const QString& Name, int32_t Index);
  void SetValueAsInteger(const QString& Name, int32_t Index, int32_t Value);
  bool GetValueAsBool(const QString& Name, int32_t Index);
  void SetValueAsBool(const QString& Name, int32_t Index, bool Value);
  TDateTime GetValueAsDateTime(const QString& Name, int32_t Index);
  void SetValueAsDateTime(const QString& Name, int32_t Index, TDateTime Value);
  int32_t GetValueID(const QString& Name, int32_t Index) const;
  void SetValueID(const QString& Name, int32_t Index, int32_t Value);
  bool GetValueIsValid(const QString& Name, int32_t Index) const;
  bool GetValueEnabled(const QString& Name) const { return GetFormatEnabled(GetValueIndex(Name)); }
  void SetValueEnabled(const QString& Name, bool Value) { SetFormatEnabled(GetValueIndex(Name), Value); }

  // Sorting of the rows below the fixed rows. Rows move whole (texts, tags, heights, flags and colours); rows with
  // equal keys keep their order except in a descending text sort, which reverses the ascending one.
  void SortRows(int32_t SortOnCol, bool AsString, bool Descending);
  void SortRowsMultiple(const std::vector<int32_t>& Cols, const std::vector<bool>& AsString,
                        const std::vector<bool>& Descending);

  TNotifyEvent OnChange;
  TNotifyEvent OnChanged;
  TFloatGridChangedRangeEvent OnChangedRange;
  TNotifyEvent OnSizeChanged;
  TGridGetCellFormatEvent OnGetCellFormat;
  TGetEditEvent OnValidateEditText;
  TOnGridInterpretCellEvent OnInterpretCell;

protected:
  // The grid the events name as their Sender (nullptr for a plain store).
  virtual TCustomGridEx* EventSender() = 0;
  virtual int32_t BaseColCount() const = 0;
  virtual void SetBaseColCount(int32_t Value) = 0;
  virtual int32_t BaseRowCount() const = 0;
  virtual void SetBaseRowCount(int32_t Value) = 0;
  virtual void SetBaseFixedRows(int32_t Value) = 0;
  virtual void SetBaseFixedCols(int32_t Value) = 0;
  virtual void DeleteRow(int32_t ARow) = 0;
  virtual void DeleteColumn(int32_t ACol) = 0;
  // Stores a checked text as the string grid's editor does (with its OnSetEditText).
  virtual void StoreEditText(int32_t ACol, int32_t ARow, const QString& Value) = 0;
  // An in-place editor is open; DisarmEditor removes goEditing from Options.
  virtual bool CellEditorOpen() const = 0;
  virtual void DisarmEditor() = 0;
  // Hides the controls shown over single cells (cell button and date editors).
  virtual void HideCellControls() = 0;

  // The format of the cell is exactly "h" (any case): a group header.
  bool IsGroupHeader(int32_t ACol, int32_t ARow);

  // A number typed into the cell, read in the locale (ReadTypedNumber, with the unit the cell's mask shows).
  bool ReadCellNumber(int32_t ACol, int32_t ARow, const QString& Text, double& Value, QString& Reason);
  // SetCellText; with KeepRefused a text that the check refuses is stored all the same (for the caller to
  // correct), as it is while an editor is open.
  void StoreCellText(int32_t ACol, int32_t ARow, const QString& Text, bool FromEditor, bool KeepRefused);
  // Reports the cells of Range for which Written is true, rows with the same runs of written cells together, so
  // that an owner hears of exactly the cells that changed.
  void DoChangedCells(const TGridRect& Range, const std::function<bool(int32_t, int32_t)>& Written,
                      TFloatGridChangedState State);
  // After CellsEnabled changed.
  virtual void EditModeChanged() {}
  // Copies formats, limits, headers, value names and hints, the row colours and the switches of this model from
  // Source without running the setters' side effects.
  void AssignCellModel(const TFloatGridCells& Source);

  // After the counts changed; after rows moved (the store has moved their cells).
  virtual void SizeChanged(int32_t OldColCount, int32_t OldRowCount);
  virtual void RowMoved(int32_t FromIndex, int32_t ToIndex);
  virtual void RowsPermuted(const std::vector<int32_t>& Order);

  TGridCoord fEditingCoords{-1, -1};
  // The text of the cell being edited before its edit began (what a refusal gives back).
  QString fTextBeforeEdit;
  TGridCoord fTextBeforeEditCoords{-1, -1};
  QStringList fRefusals;

private:
  // Whether the cell refuses Text, the reason then going to the refusals: a date or time cell an impossible date
  // or time, a number cell a text that is not empty and no number.
  bool RefusesText(int32_t ACol, int32_t ARow, const QString& Text);
  bool IsFixedCell(int32_t ACol, int32_t ARow) const { return ACol < FixedCols() || ARow < FixedRows(); }
  TGridCoord ValueCell(const QString& Name, int32_t Index) const;
  QString ListDisplayText(int32_t ACol, int32_t ARow, const TCellFormat& Format, const QString& Text);
  QString NumberDisplayText(int32_t ACol, int32_t ARow, const TCellFormat& Format, const QString& Text,
                            bool Converted);
  // Reads the records of the Formats entries and the bounds of the Limits entries.
  void ParseFormats();
  void ParseLimits();
  // The record of a format text that OnGetCellFormat gave.
  std::shared_ptr<const TCellFormat> HandlerFormat(const QString& Text);
  QString& BoolList(int32_t Item);
  const QString& BoolList(int32_t Item) const;
  // The per-row flag lists and the row colours follow a row move or a reordering.
  void MoveRowState(int32_t FromIndex, int32_t ToIndex);
  // Clears the flags and colour of a row that comes into being and resets its cells.
  void ResetNewRow(int32_t ARow);
  void ApplySortOrder(std::vector<int32_t>& Order);

  TStringList FFormats;
  std::vector<std::shared_ptr<const TCellFormat>> fFormatRecords;  // one per entry of FFormats
  QHash<QString, std::shared_ptr<const TCellFormat>> fHandlerFormats;
  TStringList fLimits;
  // The lower and upper bound of each Limits entry, where it has them.
  std::vector<std::array<std::optional<double>, 2>> fLimitValues;
  TStringList FStringCols;
  TStringList FStringRows;
  TStringList FValueNames;
  TStringList FValueHints;
  TFormatType FFormatType = TFormatType::ftColumn;
  bool FFormatTypeLoaded = false;
  std::array<QString, 7> BoolLists;
  std::vector<TColor> fRowColor;
  QString fDefaultDateTimeFormat;
  bool fDisplayNullAsMinus = false;
  bool fCellsEnabled = true;
  bool fHeaderCollapse = false;
  bool fClearDataOnSizeChange = true;
  bool fAutoSizeWidth = false;
  bool fAutoSizeHeight = false;
  TFloatGridChangedState fChangedState = TFloatGridChangedState::csUser;
};
