#pragma once

#include "QuillonListBoxItems.h"
#include "graphics/Colors.h"

#include <QAbstractScrollArea>
#include <QPoint>
#include <functional>

class QMimeData;
class QTimer;
class TQuillonListBox;
class TQuillonProject;

using TQuillonListBoxNotify = std::function<void(TQuillonListBox* Sender)>;
// The play button of a project row was pressed.
using TQuillonListBoxStartStop = std::function<void(TQuillonListBox* Sender, TQuillonProject* Project)>;
// The project menu was asked for at X, Y (the list's client coordinates).
using TQuillonListBoxPopup = std::function<void(TQuillonListBox* Sender, TQuillonProject* Project, int X, int Y)>;
// An action on a project (the Delete key).
using TQuillonListBoxAction = std::function<void(TQuillonListBox* Sender, TQuillonProject* Project)>;

// The project list of the main window: group header rows that open and close, project rows drawn by the
// projects themselves, a play button and a menu zone per row, flag hints, keys that move the selection, and
// drag and drop of the selected project that archives, regroups and reorders projects. The rows, the filter and
// the drop rules are TQuillonListBoxItems; this widget draws them and dispatches the input.
class TQuillonListBox : public QAbstractScrollArea {
  Q_OBJECT
public:
  explicit TQuillonListBox(QWidget* parent = nullptr);
  ~TQuillonListBox() override;

  // Rebuilds all rows; nullptr keeps the current selection where possible. Raises OnChanged when the selection
  // changed.
  void FillProjects(TQuillonProject* SelectProject);
  TQuillonProject* Selected() const { return fItems.Selected(); }
  // Every row and the selection go without OnChanged: the model is about to free its projects. The next
  // FillProjects lists the model's projects again.
  void ForgetProjects();
  // With a project that has a row: selects it and scrolls it into view; with nullptr while nothing is selected:
  // the first project row becomes the selection. Raises OnChanged when the selection changed.
  void SetSelected(TQuillonProject* Value);
  // Down, Up, Home and End (Qt::Key) move the selection among the project rows and are consumed (Key := 0),
  // also when no row qualifies; other keys pass.
  void HandleKey(int& Key);

  QString GetGroupText(const TQuillonProject& Project) const;
  void SetGroupText(TQuillonProject& Project, const QString& Text);
  TQuillonListBoxGrouping Grouping() const { return fItems.Grouping(); }
  void SetGrouping(TQuillonListBoxGrouping Value) { fItems.SetGrouping(Value); }
  TQuillonListBoxFilter& Filter() { return fItems.Filter(); }
  const QString& SearchStringEx() const { return fItems.SearchStringEx(); }
  void SetSearchStringEx(const QString& Value) { fItems.SetSearchStringEx(Value); }
  bool MatchesFilter(const TQuillonProject& Project) const { return fItems.MatchesFilter(Project); }
  // The number of project rows.
  int32_t GetVisibleCount() const { return fItems.GetVisibleCount(); }
  const TQuillonListBoxItems& Items() const { return fItems; }
  // The list's background, behind the header rows and below the last row.
  TColor Color() const { return fColor; }
  void SetColor(TColor Value);

  qsizetype ItemIndex() const { return fItems.ItemIndex(); }
  qsizetype TopIndex() const { return fItems.TopIndex(); }
  void SetTopIndex(qsizetype Value);
  // The row's rectangle in the list's client area (empty above the top row); ItemAtPos: the row at a point of
  // the client area, Count() below the last row.
  QRect ItemRect(qsizetype Index) const;
  qsizetype ItemAtPos(const QPoint& Pos) const;
  // The row under the mouse (-1: none) and the row that shows its play button (-1: none).
  int32_t FocusedIndex() const { return fFocusedIndex; }
  int32_t PlayButtonIndex() const { return fPlayButtonIndex; }
  // Whether a press on the row may start a drag (a project row was clicked last).
  bool DragAutomatic() const { return fDragAutomatic; }

  TQuillonListBoxNotify OnChanged;
  TQuillonListBoxNotify OnOrderChanged;
  TQuillonListBoxStartStop OnStartStop;
  TQuillonListBoxPopup OnPopup;
  TQuillonListBoxAction OnProjectDelete;

  // The data of a drag of the selected project: the process and the list, in DragMimeType. A drop is taken
  // only with the data of this list.
  QMimeData* CreateDragData() const;
  static const QString DragMimeType;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;

private:
  int RowHeight(qsizetype Index) const;
  void DrawItem(QPainter& painter, qsizetype Index, const QRect& rect);
  void DrawProject(QPainter& painter, qsizetype Index, const QRect& rect);
  void DrawHeader(QPainter& painter, qsizetype Index, const QRect& rect);
  void UpdateScrollBar();
  void EnsureVisible(qsizetype Index);
  // The row's click, with OnChanged when the selection changed.
  void Click(qsizetype Index);
  void ToggleHeader(qsizetype Index);
  void UpdateHover(const QPoint& pos);
  void UnfocusTimer();
  void StartDrag();
  QByteArray DragIdentity() const;
  bool AcceptsDrag(const QDropEvent* event) const;
  void AutoScroll(const QPoint& pos);
  void Changed();

  TQuillonListBoxItems fItems;
  TColor fColor = clWindow;
  int32_t fFocusedIndex = -1;
  int32_t fPlayButtonIndex = -1;
  int32_t fLineWidth = 0;
  bool fDragAutomatic = false;
  bool fDragArmed = false;
  QPoint fPressPos;
  QTimer* fUnfocusTimer = nullptr;
  QString fHint;
};
