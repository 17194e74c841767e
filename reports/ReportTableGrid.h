#pragma once

// A grid of the report page's table look that holds one table of a report at a time: its cells are read from the
// report's plain data as the grid asks for them, nothing is copied into it. The page paints its tables, copies their
// cells, opens their popup menu and writes its exports and content tree through a few such grids, each bound to one
// table after another, so that every table shows, copies and exports by the grid's own rules.

#include "QuillonExportHTML.h"
#include "QuillonPrintTemplates.h"
#include "ReportContent.h"
#include "treefile/TreeFiler.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class TReportTableGrid : public TFloatGridEx {
public:
  // A grid set up as Template (the page's invisible template table) is: font, colours, sizes and behaviour.
  explicit TReportTableGrid(TFloatGridEx& Template);

  // Takes Template's font, palette and sizes again (the user's grid font may have changed).
  void ApplyTemplate(TFloatGridEx& Template);
  // Holds the table of section Section of Content (kept alive until the next Bind or Release); binding the table
  // held already does nothing.
  void Bind(std::shared_ptr<const TReportContent> Content, size_t Section);
  void Release();
  // The current cell and the anchor of the selection (cells of the held table).
  void SetCursor(TGridCoord Current, TGridCoord Anchor);
  // The grid's geometry and selection as its key and mouse rules read them.
  const TGridLayout& Layout() const { return F; }

  // The header row as the grid keeps it; the other rows from the held table's lines.
  QString GetCells(int32_t ACol, int32_t ARow) const override;
  // The grid is never shown: it keeps its size whatever its cells.
  void SetBoundsToCells(bool SetBoundsWidth, bool SetBoundsHeight) override;

private:
  void ApplyColumns(const TReportTableColumns& Columns);
  TReportValue ValueOf(int32_t ACol) const;

  std::shared_ptr<const TReportContent> fContent;
  size_t fSection = 0;
  TReportTable fTable;
  int32_t fSpacerRow = -1;
  // The text of the number last asked for, per column (by the line's index): a cell is read several times in a row.
  struct TNumberText {
    size_t Line = NoReportLine;
    QString Text;
  };
  mutable std::array<TNumberText, 9> fNumbers;
};

// A report's headings and tables as its exports and content tree read them, the tables through one grid bound to
// each in turn. It keeps the report alive while it is read.
class TReportContentObjects : public TReportObjects {
public:
  TReportContentObjects(std::shared_ptr<const TReportContent> Content, TFloatGridEx& Template);
  ~TReportContentObjects() override;

  size_t size() const override { return fContent->size(); }
  const TReportHeading* Heading(size_t Index) const override;
  TFloatGridEx* Table(size_t Index) override;
  int64_t TableRows() const override;

private:
  std::shared_ptr<const TReportContent> fContent;
  TFloatGridEx& fTemplate;
  std::unique_ptr<TReportTableGrid> fGrid;  // made for the first table
};

// The report content tree of a report's objects (children of Node replaced).
void WriteReportData(TReportObjects& Objects, TTreeFilerNode& Node);

// The report content tree's XML text made piece by piece, as WriteReportData's tree would be written, after the
// values of Data: a long report's tree and text are never made whole.
class TReportTemplateText : public TTemplateText {
public:
  // The finished report; nullptr while it is still being built (the call may build a slice of it).
  using TContent = std::function<std::shared_ptr<const TReportContent>()>;
  // The rows of the report gathered so far while it is being built.
  using TGathered = std::function<int64_t()>;
  TReportTemplateText(TContent Content, TFloatGridEx& Template, const TTreeFilerNode& Data, TGathered Gathered = {});
  ~TReportTemplateText() override;
  bool Next(QByteArray& Piece) override;
  // While the report is built, the rows gathered; then the rows of its tables written (a table's header, lines,
  // spacer and total row) of all of them.
  TTextProgress Progress() const override;

private:
  void WriteSome();

  TContent fContent;
  TGathered fGathered;
  TFloatGridEx& fTemplate;
  TTreeFilerNode fValues;
  std::unique_ptr<TReportContentObjects> fObjects;
  TTreeFilerXMLWriter fWriter;
  std::unique_ptr<TTreeFilerNode> fItemTree;  // the item being written, without its rows
  TTreeFilerNode* fItemNode = nullptr;
  TFloatGridEx* fGrid = nullptr;  // the table being written
  size_t fItem = 0;
  int32_t fRow = 0;
  bool fDone = false;
  int64_t fRowsWritten = 0;
  int64_t fRows = 0;
};
