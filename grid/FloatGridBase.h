#pragma once

#include "GridLayout.h"
#include "GridStrings.h"
#include "GridTypes.h"
#include "SparseList.h"
#include "graphics/AeroPaint.h"
#include "graphics/Colors.h"
#include "controls/MirelFrmUtilsWidgets.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QLineEdit>
#include <QRegion>
#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QPainter;
class QStyle;
class TCustomGridEx;
class TStringGridEx;

using TNotifyEvent = std::function<void(TCustomGridEx* Sender)>;
using TSelectCellEvent = std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow, bool& CanSelect)>;
// Draw through Sender->Canvas(), which is valid while the handler runs.
using TDrawCellEvent =
    std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow, const TRect& Rect, TGridDrawState State)>;
using TFixedCellClickEvent = std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow)>;
using TColRowResizeEvent = std::function<void(TCustomGridEx* Sender, int32_t Index)>;
using TGetEditEvent = std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow, QString& Value)>;
using TSetEditEvent = std::function<void(TCustomGridEx* Sender, int32_t ACol, int32_t ARow, const QString& Value)>;
using TMovedEvent = std::function<void(TCustomGridEx* Sender, int32_t FromIndex, int32_t ToIndex)>;
// Key is a Qt key code; setting it to 0 swallows the key.
using TKeyEvent = std::function<void(TCustomGridEx* Sender, int& Key, TShiftState Shift)>;
// Key is the typed character (8 backspace, 9 tab, 13 enter, 27 escape, 1 to 26 Ctrl+letter); a null character
// swallows it.
using TKeyPressEvent = std::function<void(TCustomGridEx* Sender, QChar& Key)>;
using TMouseEvent =
    std::function<void(TCustomGridEx* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = std::function<void(TCustomGridEx* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseWheelUpDownEvent =
    std::function<void(TCustomGridEx* Sender, TShiftState Shift, QPoint MousePos, bool& Handled)>;

// The character a key press types, as the grid's key handling sees it (see TKeyPressEvent); null for keys that
// type nothing. The key code the key handlers see, and the modifiers of a key press.
QChar KeyEventChar(const QKeyEvent* event);
int KeyEventKey(const QKeyEvent* event);
TShiftState KeyEventShift(const QKeyEvent* event);

// One key press as a control's key handlers see it: the key-down step with the key code (Shift+Tab as Tab with
// Shift), then the key-press step with the typed character. Either step may clear or change what it is given.
struct TKeyPressSteps {
  QChar typed;       // the character the key types, null for none
  QChar ch;          // that character after the key-press step
  bool keyConsumed;  // the key-down step cleared the key
  // Whether the control's own handling should still see the event unchanged.
  bool PassOn() const { return !keyConsumed && ch == typed; }
};
TKeyPressSteps RunKeyPressSteps(const QKeyEvent* event, const std::function<void(int&, TShiftState)>& keyDown,
                                const std::function<void(QChar&)>& keyPress);

// The numeric keypad's plus, minus and decimal keys, which Qt reports as the main keys with Qt::KeypadModifier;
// KeyEventKey gives them these codes so that key handlers tell them apart. Digits are the same on both.
inline constexpr int vkAdd = static_cast<int>(Qt::KeypadModifier) | Qt::Key_Plus;
inline constexpr int vkSubtract = static_cast<int>(Qt::KeypadModifier) | Qt::Key_Minus;
inline constexpr int vkDecimal = static_cast<int>(Qt::KeypadModifier) | Qt::Key_Period;

// The edit laid over the current cell of a grid with goEditing. Every change the user makes reaches the grid at
// once (SetEditText); texts loaded by the grid do not.
class TInplaceEdit : public QLineEdit {
public:
  explicit TInplaceEdit(QWidget* AOwner = nullptr);

  // Caret at the end of the text, nothing selected.
  void Deselect();
  // Hides the edit without moving the focus elsewhere than to the grid.
  void Hide();
  void Invalidate();
  void Move(const TRect& Loc);
  void UpdateLoc(const TRect& Loc);
  bool PosEqual(const TRect& Rect) const;
  void SetFocus();
  bool Visible() const { return isVisible(); }
  // Text inset: 2 pixels left, top and right.
  virtual void BoundsChanged();
  // Loads mask, text and length limit of the grid's current cell.
  virtual void UpdateContents();
  void SetGrid(TCustomGridEx* Grid) { FGrid = Grid; }
  TCustomGridEx* Grid() const { return FGrid; }

  // The mask in the line edit's input-mask syntax; empty for none.
  const QString& EditMask() const { return fEditMask; }
  void SetEditMask(const QString& Value);
  // 0 for no limit; -1 marks the text as not modifiable.
  int32_t MaxLength() const { return fMaxLength; }
  // The cell's text is longer than a line edit holds: the editor shows its start, read-only, and never writes it
  // back, so the cell keeps its whole text.
  bool HoldsPart() const { return fHoldsPart; }
  void SetMaxLength(int32_t Value);
  // Handles Ch as a typed character that had no key press of its own (the grid hands over the first character).
  void TypeChar(QChar Ch);

protected:
  virtual bool EditCanModify();
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void KeyPress(QChar& Key);
  virtual void KeyUp(int& Key, TShiftState Shift);
  void InternalMove(const TRect& Loc, bool Redraw);

  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

private:
  // Passes a character to the line edit's own handling.
  void InsertChar(QChar Ch, Qt::KeyboardModifiers Modifiers);

  TCustomGridEx* FGrid = nullptr;
  quint64 FClickTime = 0;  // time stamp of the last left press on the grid
  QString fEditMask;
  int32_t fMaxLength = 0;
  bool fHoldsPart = false;

  friend class TCustomGridEx;
};

// The scrollable cell grid: columns and rows of individual sizes, fixed header rows and columns, grid lines,
// scrolling by whole lines, painting in three styles, selection, keyboard and mouse, sizing and moving of lines
// and the in-place editor. Geometry and navigation are computed by its TGridLayout; this class wires Qt's events
// to them. Descendants draw the cells (DrawCell).
class TCustomGridEx : public QAbstractScrollArea, public IDpiScalable {
public:
  explicit TCustomGridEx(QWidget* AOwner = nullptr);
  ~TCustomGridEx() override;

  // Counts: below 1 becomes 1; a fixed count always stays below its count.
  int32_t ColCount() const { return F.ColCount; }
  void SetColCount(int32_t Value);
  int32_t RowCount() const { return F.RowCount; }
  void SetRowCount(int32_t Value);
  int32_t FixedCols() const { return F.FixedCols; }
  void SetFixedCols(int32_t Value);
  int32_t FixedRows() const { return F.FixedRows; }
  void SetFixedRows(int32_t Value);
  // Setting a default drops the individual sizes.
  int32_t DefaultColWidth() const { return F.DefaultColWidth; }
  void SetDefaultColWidth(int32_t Value);
  int32_t DefaultRowHeight() const { return F.DefaultRowHeight; }
  void SetDefaultRowHeight(int32_t Value);
  // Reads outside the grid give the default; writes outside raise "Grid index out of range". A size of 0 or
  // below hides the line (-1 with 1-pixel lines takes no space at all).
  int32_t GetColWidths(int32_t Index) const { return F.ColWidth(Index); }
  void SetColWidths(int32_t Index, int32_t Value);
  int32_t GetRowHeights(int32_t Index) const { return F.RowHeight(Index); }
  void SetRowHeights(int32_t Index, int32_t Value);
  bool GetTabStops(int32_t Index) const { return F.TabStop(Index); }
  void SetTabStops(int32_t Index, bool Value);

  int32_t GridLineWidth() const { return F.GridLineWidth; }
  void SetGridLineWidth(int32_t Value);
  TColor FixedColor() const { return FFixedColor; }
  void SetFixedColor(TColor Value);
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TColor GradientStartColor() const { return FGradientStartColor; }
  void SetGradientStartColor(TColor Value);
  TColor GradientEndColor() const { return FGradientEndColor; }
  void SetGradientEndColor(TColor Value);
  TGridDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TGridDrawingStyle Value);
  TGridOptions Options() const { return F.Options; }
  void SetOptions(TGridOptions Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle Value);
  // A sunken border and raised frames of classic fixed cells.
  bool Ctl3D() const { return FCtl3D; }
  void SetCtl3D(bool Value);
  bool DefaultDrawing() const { return FDefaultDrawing; }
  void SetDefaultDrawing(bool Value) { FDefaultDrawing = Value; }
  // Keep a bar whose axis cannot scroll visible and disabled instead of hiding it.
  bool DisableInactiveScrollbars() const { return fDisableInactiveScrollbars; }
  void SetDisableInactiveScrollbars(bool Value) { fDisableInactiveScrollbars = Value; }
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);

  int32_t GridWidth() const;
  int32_t GridHeight() const;
  // Values outside 0..count-1 raise "Grid index out of range".
  int32_t LeftCol() const { return F.TopLeft.X; }
  void SetLeftCol(int32_t Value);
  int32_t TopRow() const { return F.TopLeft.Y; }
  void SetTopRow(int32_t Value);
  // Cells outside the grid are ignored (the editor is still updated and OnClick raised).
  int32_t Col() const { return F.Current.X; }
  void SetCol(int32_t Value);
  int32_t Row() const { return F.Current.Y; }
  void SetRow(int32_t Value);
  TGridRect Selection() const { return F.Selection(); }
  // The anchor goes to the top-left corner and the current cell to the bottom-right one; both must lie inside
  // the grid ("Grid index out of range"). Nothing is asked or scrolled.
  void SetSelection(const TGridRect& Value);
  bool EditorMode() const { return FEditorMode; }
  void SetEditorMode(bool Value);
  // The painter while the grid paints (DrawCell and OnDrawCell draw through it), else nullptr. Its pen is the
  // text colour, its brush the cell background (Qt::NoBrush when the background must be kept).
  QPainter* Canvas() const { return fCanvas; }
  TInplaceEdit* InplaceEditor() const { return FInplaceEdit.get(); }

  TRect BoxRect(int32_t ALeft, int32_t ATop, int32_t ARight, int32_t ABottom);
  TGridCoord MouseCoord(int32_t X, int32_t Y);
  void InvalidateCell(int32_t ACol, int32_t ARow);
  void InvalidateRect(const TGridRect& ARect);
  void InvalidateGrid();
  void ChangeSize(int32_t NewColCount, int32_t NewRowCount);
  // Every width and height and both defaults become MulDiv(value, M, D).
  void ChangeScale(int32_t M, int32_t D) override;
  // Paints the grid onto Painter as it paints itself, for a client of Size with row TopRow first below the fixed
  // rows, within Region (in Painter's coordinates); Active paints the current cell as the focused control's. A view
  // that shows many tables draws them this way through one grid that is never shown.
  void PaintTo(QPainter& Painter, const QRegion& Region, int32_t TopRow, QSize Size, bool Active);

  void FocusCell(int32_t ACol, int32_t ARow, bool MoveAnchor);
  // A cell outside the grid raises "Grid index out of range".
  void MoveCurrent(int32_t ACol, int32_t ARow, bool MoveAnchor, bool Show);
  void MoveAnchor(const TGridCoord& NewAnchor);
  // Moves a line with its size, tab stop, current cell, anchor and editor; indexes outside the grid raise
  // "Grid index out of range".
  void MoveColumn(int32_t FromIndex, int32_t ToIndex);
  void MoveRow(int32_t FromIndex, int32_t ToIndex);
  // Reorders every row at once: row i takes what row Order[i] held, with its size, and the current cell, anchor
  // and editor follow their rows. Order must be a permutation of 0..RowCount-1 ("Grid index out of range").
  void PermuteRows(const std::vector<int32_t>& Order);
  // Ends the mouse operation under way.
  void CancelMode();
  bool Sizing(int32_t X, int32_t Y);
  // The grid (or its editor) has the focus in the active window.
  bool IsActiveControl() const;

  void ShowEditor();
  void HideEditor();
  void ShowEditorChar(QChar Ch);
  void InvalidateEditor();
  void UpdateEdit();
  void HideEdit();
  void UpdateText();

  void UpdateScrollRange();
  void UpdateScrollPos();
  void ModifyScrollBar(TScrollBarKind ScrollBar, TScrollCode ScrollCode, int32_t Pos);
  void MoveTopLeft(int32_t ALeft, int32_t ATop);
  void ClampInView(const TGridCoord& Coord);
  void ScrollData(int32_t DX, int32_t DY);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TKeyEvent OnKeyDown;
  TKeyPressEvent OnKeyPress;
  TKeyEvent OnKeyUp;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TMouseWheelUpDownEvent OnMouseWheelDown;
  TMouseWheelUpDownEvent OnMouseWheelUp;
  TFixedCellClickEvent OnFixedCellClick;
  // After the user sized column Index.
  TColRowResizeEvent OnColumnSized;

protected:
  TRect CellRect(int32_t ACol, int32_t ARow);
  void MouseToCell(int32_t X, int32_t Y, int32_t& ACol, int32_t& ARow);
  int32_t VisibleColCount();
  int32_t VisibleRowCount();
  TGridDrawInfo CalcDrawInfo();
  TGridCoord CalcMaxTopLeft(const TGridCoord& Coord, const TGridDrawInfo& DrawInfo) const {
    return F.CalcMaxTopLeft(Coord, DrawInfo);
  }
  TGridCoord CalcCoordFromPoint(int32_t X, int32_t Y, const TGridDrawInfo& DrawInfo) const {
    return F.CalcCoordFromPoint(X, Y, DrawInfo);
  }
  // The client size the geometry is computed for.
  int32_t ClientWidth() const;
  int32_t ClientHeight() const;
  // The window has been created (the grid was shown once); geometry needing it does nothing before.
  bool HandleAllocated() const { return fHandleAllocated; }
  // Raises "Grid index out of range" for a cell outside the grid.
  void CheckCell(int32_t ACol, int32_t ARow) const;

  // Platform operations.
  virtual void CreateWnd();
  virtual void Paint();
  virtual void Click();
  virtual void DblClick();
  virtual void DoExit();
  virtual void KeyDown(int& Key, TShiftState Shift);
  virtual void KeyUp(int& Key, TShiftState Shift);
  virtual void KeyPress(QChar& Key);
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseLeave();
  // The character of a key press, after KeyDown: typed into the editor of a grid with goEditing, else KeyPress.
  virtual void WMChar(QChar Ch);
  virtual bool DoMouseWheelDown(TShiftState Shift, QPoint MousePos);
  virtual bool DoMouseWheelUp(TShiftState Shift, QPoint MousePos);

  // Operations of the grid, in the order descendants know them.
  virtual void CalcSizingState(int32_t X, int32_t Y, TGridState& State, int32_t& Index, int32_t& SizingPos,
                               int32_t& SizingOfs, const TGridDrawInfo& DrawInfo);
  virtual std::unique_ptr<TInplaceEdit> CreateEditor();
  virtual bool CanEditShow();
  virtual void SelectionMoved(const TGridRect& OldSel);
  virtual void DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) = 0;
  virtual void DrawCellBackground(const TRect& ARect, TColor AColor, TGridDrawState AState, int32_t ACol,
                                  int32_t ARow);
  virtual void DrawCellHighlight(const TRect& ARect, TGridDrawState AState, int32_t ACol, int32_t ARow);
  virtual bool SelectCell(int32_t ACol, int32_t ARow);
  virtual void DeleteColumn(int32_t ACol);
  virtual void DeleteRow(int32_t ARow);
  virtual void AdjustCount(int32_t Index, int32_t Amount, bool Rows);
  virtual bool CanEditAcceptKey(QChar Key);
  virtual bool CanGridAcceptKey(int Key, TShiftState Shift);
  virtual bool CanEditModify();
  virtual void FixedCellClick(int32_t ACol, int32_t ARow);
  virtual QString GetEditText(int32_t ACol, int32_t ARow);
  virtual void SetEditText(int32_t ACol, int32_t ARow, const QString& Value);
  virtual int32_t GetEditLimit();
  virtual QString GetEditMask(int32_t ACol, int32_t ARow);
  virtual int32_t GetEditStyle(int32_t ACol, int32_t ARow);
  virtual void ColumnMoved(int32_t FromIndex, int32_t ToIndex);
  virtual void RowMoved(int32_t FromIndex, int32_t ToIndex);
  // After PermuteRows reordered the sizes; descendants reorder their row data the same way.
  virtual void RowsPermuted(const std::vector<int32_t>& Order);
  virtual void SizeChanged(int32_t OldColCount, int32_t OldRowCount);
  virtual void TopLeftChanged();
  virtual void TimedScroll(TGridScrollDirection Direction);
  virtual void ColWidthsChanged();
  virtual void RowHeightsChanged();
  virtual bool BeginColumnDrag(int32_t& Origin, int32_t& Destination, const QPoint& MousePt);
  virtual bool BeginRowDrag(int32_t& Origin, int32_t& Destination, const QPoint& MousePt);
  virtual bool CheckColumnDrag(int32_t& Origin, int32_t& Destination, const QPoint& MousePt);
  virtual bool CheckRowDrag(int32_t& Origin, int32_t& Destination, const QPoint& MousePt);
  virtual bool EndColumnDrag(int32_t& Origin, int32_t& Destination, const QPoint& MousePt);
  virtual bool EndRowDrag(int32_t& Origin, int32_t& Destination, const QPoint& MousePt);

  // Qt events.
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  bool event(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void scrollContentsBy(int dx, int dy) override;

  // The geometry, selection and navigation state.
  TGridLayout F;
  TGridState FGridState = TGridState::gsNormal;
  int32_t FSizingIndex = 0;
  int32_t FSizingPos = 0;
  int32_t FSizingOfs = 0;
  int32_t FMoveIndex = 0;
  int32_t FMovePos = 0;
  QPoint FHitTest;
  QPoint FPanPoint;
  std::unique_ptr<TInplaceEdit> FInplaceEdit;
  int32_t FInplaceCol = -1;
  int32_t FInplaceRow = -1;
  bool FCanEditModify = true;
  bool FEditorMode = false;
  bool VirtualView = false;
  TColor FInternalColor = clWindow;
  TGridDrawingStyle FInternalDrawingStyle = TGridDrawingStyle::gdsThemed;
  THotTrackCellInfo FHotTrackCell;

private:
  // Paint pieces.
  void DrawLines(const TGridDrawInfo& DrawInfo, bool DoHorz, bool DoVert, int32_t ACol, int32_t ARow,
                 const TRect& Bounds, TColor OnColor, TColor OffColor);
  void DrawAxisLines(const TGridAxisDrawInfo& Axis, int32_t Cell, bool Horizontal, const TRect& Bounds, TColor Color,
                     int32_t MaxStroke);
  void DrawCells(const TGridDrawInfo& DrawInfo, int32_t ACol, int32_t ARow, int32_t StartX, int32_t StartY,
                 int32_t StopX, int32_t StopY, TColor AColor, TGridDrawState IncludeDrawState);
  void DrawRaisedEdges(const TRect& ARect, bool Right, bool Bottom, bool Left, bool Top);
  void DrawFocusRect(const TRect& ARect);
  void DrawGradient(const TRect& ARect, TColor Top, TColor Bottom);
  void DrawDragLines(QPainter& Painter);
  void FillRect(const TRect& ARect, TColor AColor);
  // A rectangle laid out left to right in client coordinates (mirrored in right-to-left mode).
  TRect ToClient(const TRect& ARect) const;
  QRect ClientRect(const TRect& ARect) const { return ToClient(ARect).ToQRect(); }
  QStyle* ThemeStyle() const;

  // Input pieces.
  void MoveAndScroll(int32_t Mouse, int32_t CellHit, TGridDrawInfo& DrawInfo, bool Horizontal, const QPoint& MousePt);
  void InvalidateSizingLine();
  void InvalidateMoveLine();
  void UpdateHotTrack(int32_t X, int32_t Y);
  void ClearHotTrack();
  void StartTimer();
  void StopTimer();
  void HandleTimer();
  // The split cursor over a border that can be dragged (at FHitTest) or while one is dragged.
  void UpdateCursor();
  void HandlePan(QEvent* event);
  void FocusLeaving(QWidget* NewFocus, Qt::FocusReason Reason);

  // Scrolling pieces.
  void TopLeftMoved(const TGridCoord& OldTopLeft);
  void ScrollDataInfo(int32_t DX, int32_t DY, const TGridDrawInfo& DrawInfo);
  void ApplyScrollBarPolicies();
  void SetBarRange(TScrollBarKind Bar, const TScrollBarSetup& Setup);
  void SetBarPos(TScrollBarKind Bar, int32_t Pos);
  void ClampTopLeft();
  void ScrollBarAction(TScrollBarKind Bar, int Action);
  void LayoutScrollBars();

  // Size and option pieces.
  void ResetTopLeftAndCurrent();
  void ApplyBorder();

  TColor FColor = clWindow;
  TColor FFixedColor = clBtnFace;
  TColor FGradientStartColor = clWhite;
  TColor FGradientEndColor;
  TGridDrawingStyle FDrawingStyle = TGridDrawingStyle::gdsThemed;
  TScrollStyle FScrollBars = TScrollStyle::ssBoth;
  TBorderStyle FBorderStyle = TBorderStyle::bsSingle;
  bool FCtl3D = true;
  bool FDefaultDrawing = true;
  bool fDisableInactiveScrollbars = false;
  bool FTabStop = true;

  bool fHandleAllocated = false;
  bool fUpdatingScrollRange = false;
  bool fFocusFromEditor = false;
  QPainter* fCanvas = nullptr;
  QRegion fPaintRegion;
  // The client size and focus PaintTo paints for, while it paints.
  std::optional<QSize> fPaintClient;
  bool fPaintActive = false;
  QBasicTimer fTimer;
  QPoint fLastMousePos;
  int fWheelDelta = 0;

  friend class TInplaceEdit;
};

// Adds the cell events and makes CellRect and MouseToCell public.
class TCustomDrawGridEx : public TCustomGridEx {
public:
  using TCustomGridEx::TCustomGridEx;
  using TCustomGridEx::CellRect;
  using TCustomGridEx::MouseToCell;

  TMovedEvent OnColumnMoved;
  TDrawCellEvent OnDrawCell;
  TGetEditEvent OnGetEditMask;
  TGetEditEvent OnGetEditText;
  TMovedEvent OnRowMoved;
  TSelectCellEvent OnSelectCell;
  TSetEditEvent OnSetEditText;
  TNotifyEvent OnTopLeftChanged;

protected:
  void DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) override;
  bool SelectCell(int32_t ACol, int32_t ARow) override;
  QString GetEditMask(int32_t ACol, int32_t ARow) override;
  QString GetEditText(int32_t ACol, int32_t ARow) override;
  void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;
  void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
  void RowMoved(int32_t FromIndex, int32_t ToIndex) override;
  void TopLeftChanged() override;
};

// The draw grid with its visible counts public.
class TDrawGridEx : public TCustomDrawGridEx {
public:
  using TCustomDrawGridEx::TCustomDrawGridEx;
  using TCustomGridEx::VisibleColCount;
  using TCustomGridEx::VisibleRowCount;
};

// The view of one row or one column of a string grid as a string list: item i of a row view is cell (i, row),
// of a column view cell (column, i). Insert and Delete raise "Cannot insert or delete rows from grid".
class TStringGridStrings : public TStrings {
public:
  // AIndex: 0 for no line, row + 1 for a row, -column - 1 for a column.
  TStringGridStrings(TStringGridEx* AGrid, int32_t AIndex) : FGrid(AGrid), FIndex(AIndex) {}

  int32_t Count() const override;
  QString Strings(int32_t Index) const override;
  void SetStrings(int32_t Index, const QString& S) override;
  void* Objects(int32_t Index) const override;
  void SetObjects(int32_t Index, void* AObject) override;
  // S (a single space when S is empty) goes into the first item without text; -1 when every item has text.
  int32_t Add(const QString& S) override;
  void Insert(int32_t Index, const QString& S) override;
  void Delete(int32_t Index) override;
  // Blanks text and object of the line's cells.
  void Clear() override;
  // In one batch, items 0 to min(counts) - 1 take the source's texts and objects; the rest stay.
  void Assign(const TStrings& Source) override;
  void Assign(const TStringList& Source) override;

protected:
  void SetUpdateState(bool Updating) override;

private:
  TStringGridEx* FGrid;
  int32_t FIndex;
};

// A draw grid with a text and an object pointer (not owned) per cell, stored sparsely: a row list comes into
// being with the first write into its row, a cell entry with its first text or object. Cells beyond the counts
// stay stored when the counts shrink and reappear when they grow. Cell indexes outside the grid raise
// "Grid index out of range".
class TStringGridEx : public TDrawGridEx {
public:
  explicit TStringGridEx(QWidget* AOwner = nullptr);
  ~TStringGridEx() override;

  QString GetCells(int32_t ACol, int32_t ARow) const;
  void SetCells(int32_t ACol, int32_t ARow, const QString& Value);
  void* GetObjects(int32_t ACol, int32_t ARow) const;
  void SetObjects(int32_t ACol, int32_t ARow, void* Value);
  TStrings* GetCols(int32_t Index);
  void SetCols(int32_t Index, const TStrings& Value);
  TStrings* GetRows(int32_t Index);
  void SetRows(int32_t Index, const TStrings& Value);

  // Repaints the cell (or notes a repaint during a batch) and reloads the editor when it is the current cell.
  void UpdateCell(int32_t ACol, int32_t ARow);
  // A batch repaints once at its end.
  void SetUpdateState(bool Updating);
  // While raised, cell writes do not reload the editor.
  void DisableEditUpdate() { ++FEditUpdate; }
  void EnableEditUpdate() { --FEditUpdate; }

protected:
  void DrawCell(int32_t ACol, int32_t ARow, const TRect& ARect, TGridDrawState AState) override;
  void ColumnMoved(int32_t FromIndex, int32_t ToIndex) override;
  void RowMoved(int32_t FromIndex, int32_t ToIndex) override;
  void RowsPermuted(const std::vector<int32_t>& Order) override;
  QString GetEditText(int32_t ACol, int32_t ARow) override;
  void SetEditText(int32_t ACol, int32_t ARow, const QString& Value) override;

private:
  TStringSparseList* EnsureRow(int32_t ARow);
  TStringGridStrings* EnsureView(TSparseOwner<TStringGridStrings>& Views, int32_t Index, int32_t Encoded);
  // Cell writes of a line view go through the grid but may reach cells beyond the counts (row Clear).
  void ClearRowEntries(int32_t ARow);

  bool FUpdating = false;
  bool FNeedsUpdating = false;
  int32_t FEditUpdate = 0;
  TSparseOwner<TStringSparseList> FData;
  TSparseOwner<TStringGridStrings> FRows;
  TSparseOwner<TStringGridStrings> FCols;

  friend class TStringGridStrings;
};
