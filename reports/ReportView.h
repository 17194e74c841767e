#pragma once

// The report area of the report page: one scrolling view over a report (TReportContent) that paints the headings
// and tables lying on the screen, the tables through a grid of the table look bound to each in turn, so that a
// report of any number of sections costs no widget per section. The tables take the grid's selection by mouse and
// keys, copy their cells as the grid does, open the grid's popup menu and show the grid's hint of a cell the pointer
// rests on; each table keeps its own selection. GUI thread only.

#include "ReportContent.h"
#include "grid/GridTypes.h"

#include <QAbstractScrollArea>
#include <QTimer>
#include <map>
#include <memory>

class TFloatGridEx;
class TReportTableGrid;

class TReportView : public QAbstractScrollArea {
  Q_OBJECT
public:
  // Template: the page's invisible template table, whose look the tables take.
  TReportView(TFloatGridEx& Template, QWidget* Parent);
  ~TReportView() override;

  // Shows Content from its top (nothing with nullptr); the previous report is let go.
  void SetContent(std::shared_ptr<const TReportContent> Content);
  const std::shared_ptr<const TReportContent>& Content() const { return fContent; }
  // Sections were added to the report shown: the scroll range follows and new sections on the screen are painted.
  void ContentGrown();
  // The tables take the template table's look again (its font may have changed).
  void ApplyTemplate();

  // A section's place in the viewport's coordinates.
  QRect SectionRect(size_t Section) const;
  // The section under a viewport point and the cell of a table there ({-1, -1} when none; npos for no section).
  size_t SectionAt(QPoint Point, TGridCoord& Cell) const;
  // The table that has the focus mark (NoReportSection when none), and a table's selection: its current cell and
  // anchor.
  size_t FocusSection() const { return fFocusSection; }
  TGridCoord Current(size_t Section) const { return Selection(Section).Current; }
  TGridCoord Anchor(size_t Section) const { return Selection(Section).Anchor; }
  // The grid that runs the commands of a table (copy, popup menu), bound to it with its selection.
  TReportTableGrid& CommandGrid(size_t Section);

protected:
  void paintEvent(QPaintEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void contextMenuEvent(QContextMenuEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void leaveEvent(QEvent* Event) override;

private:
  struct TSelection {
    TGridCoord Current{0, 1};
    TGridCoord Anchor{0, 1};
  };

  TSelection Selection(size_t Section) const;
  void UpdateScrollRange();
  void PaintHeading(QPainter& Painter, size_t Section);
  void PaintTable(QPainter& Painter, size_t Section, const QRegion& Region);
  // Scrolls the least that shows the cell of a table.
  void ShowCell(size_t Section, TGridCoord Cell);
  // The hint of the cell under the pointer: asked for when the pointer comes to rest on a cell, shown a second
  // later for five seconds, hidden when the pointer moves on.
  void HoverCell(QPoint Point);
  void ShowHint();
  void HideHint();
  void InvalidateSection(size_t Section);

  TFloatGridEx& fTemplate;
  std::shared_ptr<const TReportContent> fContent;
  // The grid that paints and the grid that runs commands: a command (a popup menu open) outlives paints.
  std::unique_ptr<TReportTableGrid> fPaintGrid;
  std::unique_ptr<TReportTableGrid> fCommandGrid;
  // The selections that differ from the grid's first cell, by section.
  std::map<size_t, TSelection> fSelections;
  size_t fFocusSection = NoReportSection;
  bool fSelecting = false;
  // The bottom of the report when the view last followed its growth.
  int32_t fShownBottom = 0;
  size_t fHintSection = NoReportSection;
  TGridCoord fHintCell{-1, -1};
  QPoint fHintPoint;
  QTimer fHintDelay;
  QTimer fHintTime;
};
