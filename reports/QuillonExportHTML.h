#pragma once

// The report as files: an export document walks the report's objects (headings and tables, in display order) and
// writes one part per object as HTML, CSV, tab-separated text or detailed CSV. Also the report's table class,
// which carries the project, period, client and contact of its table, and the report's heading label.
//
// Every file is UTF-8 with a byte-order mark, its lines joined by CR LF with a line break after the last. A file
// is written under a temporary name and takes its own name only when complete; a failure raises EInOutError with
// the file's name and the reason.

#include "base/Exception.h"
#include "grid/FloatGrid.h"

#include <QLabel>
#include <QSaveFile>
#include <QStringEncoder>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

// A heading of a report; Tag tells its level (1 heading, 2 sub-heading).
class TReportLabel : public QLabel {
public:
  using QLabel::QLabel;
  int32_t Tag() const { return fTag; }
  void SetTag(int32_t Value) { fTag = Value; }

private:
  int32_t fTag = 0;
};

class TFloatGridEx : public TFloatGrid {
public:
  using TFloatGrid::TFloatGrid;

  // The project's name for a project's table, the overview caption for an overview table.
  const QString& Title() const { return fTitle; }
  void SetTitle(const QString& Value) { fTitle = Value; }
  const QString& Period() const { return fPeriod; }
  void SetPeriod(const QString& Value) { fPeriod = Value; }
  // The table lists budgets (the detailed CSV leaves it out).
  bool IsBudget() const { return fIsBudget; }
  void SetIsBudget(bool Value) { fIsBudget = Value; }
  const QString& Client() const { return fClient; }
  void SetClient(const QString& Value) { fClient = Value; }
  const QString& Contact() const { return fContact; }
  void SetContact(const QString& Value) { fContact = Value; }

private:
  QString fTitle;
  QString fPeriod;
  bool fIsBudget = false;
  QString fClient;
  QString fContact;
};

// A heading of a report: its text and its level (Tag 0 or 1 a heading, 2 a sub-heading).
struct TReportHeading {
  QString Text;
  int32_t Tag = 1;
};

// The objects of a report in display order, headings and tables, as the exports and the report content tree read
// them. A table is read through a grid that holds it: a report may bind one grid to each of its tables in turn,
// so the grid Table gives is valid until the next call of Table.
class TReportObjects {
public:
  virtual ~TReportObjects() = default;
  virtual size_t size() const = 0;
  bool empty() const { return size() == 0; }
  // Object Index when it is a heading, else nullptr.
  virtual const TReportHeading* Heading(size_t Index) const = 0;
  // Object Index when it is a table, else nullptr.
  virtual TFloatGridEx* Table(size_t Index) = 0;
  // The rows of all tables together (without binding any).
  virtual int64_t TableRows() const = 0;
};

// Report objects that are widgets: headings of TReportLabel (their text and tag as they are when added) and
// tables of TFloatGridEx, not owned.
class TReportWidgetObjects : public TReportObjects {
public:
  void Add(const TReportLabel& Label);
  void Add(TFloatGridEx& Table);
  void clear() { fObjects.clear(); }
  size_t size() const override { return fObjects.size(); }
  const TReportHeading* Heading(size_t Index) const override;
  TFloatGridEx* Table(size_t Index) override { return fObjects[Index].Table; }
  int64_t TableRows() const override;

private:
  struct TObject {
    TReportHeading Heading;
    TFloatGridEx* Table = nullptr;
  };
  std::vector<TObject> fObjects;
};

// An export file: UTF-8 with a byte-order mark, each line ended by CR LF, written under a temporary name that
// Commit turns into FileName. Opening, writing and committing raise EInOutError with the name and the reason; a file
// not committed leaves no trace.
class TExportFile {
public:
  explicit TExportFile(const QString& FileName);
  // Text, then (for WriteLine) the line end.
  void Write(QStringView Text);
  void WriteLine(QStringView Line);
  void Commit();

private:
  void Flush();
  [[noreturn]] void Fail();

  QSaveFile fFile;
  QStringEncoder fEncoder{QStringConverter::Utf8};
  QByteArray fBuffer;
  qsizetype fUsed = 0;  // bytes of fBuffer that hold text
};
// The lines as an export file; OnLine, when given, is called after each line.
void SaveExportLines(const QString& FileName, const QStringList& Lines, const std::function<void()>& OnLine = {});
// Lines joined by CR LF, with a line break after the last.
QString JoinExportLines(const QStringList& Lines);
// & < > and " as HTML entities.
QString HTMLEscape(const QString& Text);
// The text of a data cell in the CSV forms: a cell whose format (as shown, after OnGetCellFormat) begins with "&"
// is written as date, time or duration text with seconds, an empty one stays empty; a number (an amount, a
// price) as the number alone, with the decimals its mask shows and the locale's decimal separator, so that a
// spreadsheet reads it as a number and can sum it; any other cell as shown.
QString CSVCellText(TFloatGrid& Grid, int32_t ACol, int32_t ARow);
// The text of a header cell in the CSV forms: the column's title, and the unit its numbers leave out, such as the
// currency ("Total (\u20ac)").
QString CSVHeaderText(TFloatGrid& Grid, int32_t ACol, int32_t ARow);
// A row takes part in the CSV forms when it is higher than the default row height minus 3 (so no spacer row and
// no hidden row does).
bool IsExportedRow(TFloatGrid& Grid, int32_t ARow);

// The user stopped an export; no part of its file is left.
class EExportCancelled : public Exception {
public:
  EExportCancelled();
};

class TExportDocument {
public:
  virtual ~TExportDocument() = default;
  virtual void Execute(TReportObjects& Objects) { (void)Objects; }

  // Asked after each table row read and each line written, with the count so far; false stops the export:
  // EExportCancelled is raised, and the file being written is left unwritten.
  std::function<bool(int64_t Done)> OnProgress;

protected:
  void Step();

private:
  int64_t fDone = 0;
};

class TExportFileDocument : public TExportDocument {
public:
  // A heading of Tag 0 or 1 goes to AddHeading2, any other heading to AddHeading3, a table to AddTable.
  void Execute(TReportObjects& Objects) override;
  virtual void AddParagraph(const QString& Text) { (void)Text; }
  virtual void AddHeading2(const QString& Text) { (void)Text; }
  virtual void AddHeading3(const QString& Text) { (void)Text; }
  virtual void AddTable(TFloatGrid& Grid) { (void)Grid; }
  virtual void SaveToFile(const QString& FileName);
  const QStringList& Lines() const { return fLines; }

protected:
  // The lines AddTable makes of a table (Execute makes room for all of them at once).
  virtual qsizetype TableLineCount(TFloatGrid& Grid) const {
    (void)Grid;
    return 0;
  }

  QStringList fLines;
};

// Every text put into the page is escaped, so that no text of a report can add markup.
class THTMLDocument : public TExportFileDocument {
public:
  THTMLDocument();
  void AddParagraph(const QString& Text) override;
  void AddHeading2(const QString& Text) override;
  void AddHeading3(const QString& Text) override;
  // Every row, spacer and hidden rows included; header cells as th, the others as td, each with its shown text.
  void AddTable(TFloatGrid& Grid) override;
  // The page: "default.css" as its style sheet, the lines inside its body.
  void SaveToFile(const QString& FileName) override;
  // The lines as one text with every euro sign as "&euro;".
  QString GetText() const;
  qsizetype TableLineCount(TFloatGrid& Grid) const override;
  // The whole page as SaveToFile writes it, line by line (each an indent and a text with euro signs as "&euro;"),
  // and as one text.
  void WritePage(const std::function<void(QStringView Indent, const QString& Text)>& Line) const;
  QString PageText() const;
  // The style sheet read into the page: "default.css" of the program's files unless set.
  const QString& StyleFileName() const { return fStyleFileName; }
  void SetStyleFileName(const QString& Value) { fStyleFileName = Value; }

private:
  QString fStyleFileName;
};

// CSV (fields quoted, the locale's list separator) or delimited text (fields unquoted; a tab, CR or LF inside a
// field becomes a blank). Headings write nothing.
class TCSVDocument : public TExportFileDocument {
public:
  TCSVDocument();
  // An empty Delimiter gives the CSV form.
  explicit TCSVDocument(const QString& Delimiter);
  const QString& Delimiter() const { return fDelimiter; }
  bool IsCSV() const { return fIsCSV; }
  // An empty line, then the header rows ("Project", "Period", the column titles) and the data rows (Title,
  // Period and the cells of a TFloatGridEx; the header words of a plain grid) that IsExportedRow takes.
  void AddTable(TFloatGrid& Grid) override;
  qsizetype TableLineCount(TFloatGrid& Grid) const override { return Grid.RowCount() + 1; }

private:
  QString Field(const QString& Text) const;

  QString fDelimiter;
  bool fIsCSV = true;
};

// One header line from the first table ("Project", "Client", "Contact", "Period", the column titles), then the
// data lines of every TFloatGridEx that is no budget table, each up to its first row that IsExportedRow refuses.
class TExportDetailDocument : public TExportDocument {
public:
  void Execute(TReportObjects& Objects) override;
  void SaveToFile(const QString& FileName);
  void AddGrid(TFloatGridEx& Grid, bool& HeaderPending);
  const QStringList& Lines() const { return fLines; }

private:
  QStringList fLines;
};
