/*
 * Turns a report's headings and tables into export text and writes it to disk. An export
 * document's Execute walks the report objects in order and appends lines to its list, calling Step
 * once per table row. SaveToFile then streams those lines through TExportFile and calls Step once
 * per line, so a progress callback that returns false stops either stage by throwing
 * EExportCancelled. TExportFile buffers UTF-8 text behind a byte-order mark and replaces the
 * target file only on Commit. The cell helpers choose between a cell's shown text and a plain
 * number or date form for the CSV variants.
 */
#include "QuillonExportHTML.h"

#include "base/Exception.h"
#include "base/Format.h"
#include "base/FormatSettings.h"
#include "base/SysUtils.h"
#include "platform/Folders.h"

#include <QFile>
#include <algorithm>
#include <cstring>

namespace {

// A CSV field: between double quotes, each double quote inside doubled.
QString Quoted(const QString& Text) {
  // Example: He said "hi" becomes "He said ""hi""", so a delimiter or line break inside the text
  // stays part of the field.
  return u'"' + QString(Text).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
}

}  // namespace

// The euro sign as the HTML entity.
QString WithEuroEntity(QString Text) {
  // Only U+20AC is replaced; every other non-ASCII character is left to the UTF-8 encoding.
  return Text.replace(QChar(0x20AC), QStringLiteral("&euro;"));
}

namespace {

// 1 MiB: text collects here and reaches the file only when the next piece would overflow the
// buffer, or on Commit.
constexpr qsizetype ExportBufferSize = 1 << 20;

}  // namespace

// A file that cannot be opened throws at once, so a constructed object always has an open
// temporary file.
TExportFile::TExportFile(const QString& FileName) : fFile(FileName), fBuffer(ExportBufferSize, Qt::Uninitialized) {
  if (!fFile.open(QIODevice::WriteOnly))
    Fail();
  // The UTF-8 byte-order mark goes into the buffer first, so the first flush writes it with no
  // separate call.
  std::memcpy(fBuffer.data(), "\xEF\xBB\xBF", 3);
  fUsed = 3;
}

void TExportFile::Write(QStringView Text) {
  // requiredSpace is an upper bound on the bytes the encoder may emit for this text, so checking
  // it first keeps appendToBuffer inside the buffer.
  const qsizetype needed = fEncoder.requiredSpace(Text.size());
  if (fUsed + needed > fBuffer.size()) {
    Flush();
    // A single text larger than the whole buffer grows it; after the flush fUsed is 0, so the
    // grown buffer holds that text entirely.
    if (needed > fBuffer.size())
      fBuffer.resize(needed);
  }
  // appendToBuffer returns the end of what it wrote, and the distance from the buffer start is the
  // new fill.
  fUsed = fEncoder.appendToBuffer(fBuffer.data() + fUsed, Text) - fBuffer.data();
}

void TExportFile::WriteLine(QStringView Line) {
  Write(Line);
  // Every line ends with CR LF, the last one included.
  Write(u"\r\n");
}

void TExportFile::Flush() {
  // A short write counts as a failure, the same as an error.
  if (fFile.write(fBuffer.constData(), fUsed) != fUsed)
    Fail();
  fUsed = 0;
}

void TExportFile::Commit() {
  // Bytes still in the buffer must reach the temporary file before commit moves it into place.
  Flush();
  if (!fFile.commit())
    Fail();
}

void TExportFile::Fail() {
  // The reason is taken before cancelWriting drops the temporary file, and the exception carries
  // it together with the file name.
  const QString reason = fFile.errorString();
  fFile.cancelWriting();
  throw EInOutError(QStringLiteral("Cannot write the file \"%1\": %2").arg(fFile.fileName(), reason));
}

void SaveExportLines(const QString& FileName, const QStringList& Lines, const std::function<void()>& OnLine) {
  // If OnLine throws, for example on cancel, file is destroyed uncommitted and QSaveFile discards
  // the temporary file, so an existing FileName stays untouched.
  TExportFile file(FileName);
  for (const QString& line : Lines) {
    file.WriteLine(line);
    if (OnLine)
      OnLine();
  }
  file.Commit();
}

QString JoinExportLines(const QStringList& Lines) {
  QString text;
  qsizetype size = 0;
  for (const QString& line : Lines)
    size += line.size() + 2;
  text.reserve(size);
  for (const QString& line : Lines) {
    text += line;
    text += QStringLiteral("\r\n");
  }
  return text;
}

QString HTMLEscape(const QString& Text) {
  return Text.toHtmlEscaped();
}

namespace {

// A number cell's value as a number alone (Text), in the locale's decimal separator and with the decimals its mask
// shows, so that a spreadsheet reads it as a number: the number the cell shows (an empty cell that shows none stays
// empty); false for a text that is no number.
bool PlainNumberText(TFloatGrid& Grid, int32_t ACol, int32_t ARow, const TCellFormat& Format, QString& Text) {
  const QString stored = Grid.GetCellAsString(ACol, ARow);
  double value = 0;
  Text.clear();
  // When both the stored value and the shown text are blank, the cell exports as empty but still
  // counts as a number.
  if (stored.trimmed().isEmpty() && Grid.GetCellDisplay(ACol, ARow).isEmpty())
    return true;
  // A stored text that is not a float returns false, and the caller falls back to the shown text.
  // A blank stored value whose cell still shows text goes on as 0.
  if (!stored.trimmed().isEmpty() && !TryStrToFloat(stored, value))
    return false;
  // The stored number passes through the grid's ConvertCellValue before it is formatted.
  value = Grid.ConvertCellValue(ACol, ARow, value, false);
  // A table's cells share a few masks: the last one's digits are kept (exports run on the GUI thread only).
  static QString lastMask, digits;
  // The digits are recomputed only when the mask differs from the previous call's mask.
  if (Format.Mask != lastMask) {
    lastMask = Format.Mask;
    digits = SplitNumberMask(Format.Mask).Digits;
    // Digits with no 0 or # placeholder give no usable pattern, so FloatToStr is used instead.
    if (!digits.contains(u'0') && !digits.contains(u'#'))
      digits.clear();
  }
  Text = digits.isEmpty() ? FloatToStr(value) : FormatFloat(digits, value);
  return true;
}

}  // namespace

QString CSVCellText(TFloatGrid& Grid, int32_t ACol, int32_t ARow) {
  const std::shared_ptr<const TCellFormat> format = Grid.FormatRecord(ACol, ARow);
  // Formats beginning with & are checked before the number path, and a cell whose text is blank
  // yields an empty field.
  if (format->Format.startsWith(u'&')) {
    if (Grid.GetCells(ACol, ARow).trimmed().isEmpty())
      return QString();
    return TFloatGrid::DateTimeToStr(format->Format, Grid.GetCell(ACol, ARow), true);
  }
  QString number;
  // A number cell whose stored text does not parse exports as displayed, and so does every other
  // kind of cell.
  if (format->Kind == TCellKind::Number && PlainNumberText(Grid, ACol, ARow, *format, number))
    return number;
  return Grid.GetCellDisplay(ACol, ARow);
}

QString CSVHeaderText(TFloatGrid& Grid, int32_t ACol, int32_t ARow) {
  const QString title = Grid.GetCellDisplay(ACol, ARow);
  // Only grids formatted per column carry a column mask. Other grids, and columns beyond the
  // format list, keep their plain title.
  if (Grid.FormatType() != TFormatType::ftColumn || ACol >= Grid.Formats().Count())
    return title;
  const TCellFormat format = ParseCellFormat(Grid.Formats()[ACol]);
  const QString unit = format.Kind == TCellKind::Number ? NumberMaskUnit(format.Mask) : QString();
  // With no unit or an empty title, the title stays as it is. Otherwise a title without a closing
  // parenthesis, such as "Total" with unit EUR, becomes "Total (EUR)".
  if (unit.isEmpty() || title.isEmpty())
    return title;
  // "Total (gross)" becomes "Total (gross, EUR)".
  return title.endsWith(u')') ? title.chopped(1) + QStringLiteral(", %1)").arg(unit)
                              : QStringLiteral("%1 (%2)").arg(title, unit);
}

bool IsExportedRow(TFloatGrid& Grid, int32_t ARow) {
  // With a default height of 20, rows of height 18 or more are exported and rows of 17 or less are
  // not.
  return Grid.GetRowHeights(ARow) > Grid.DefaultRowHeight() - 3;
}

// ---------------------------------------------------------------------------------------------------------------

void TReportWidgetObjects::Add(const TReportLabel& Label) {
  // The text and tag are copied now, so later changes to the label do not reach the export.
  fObjects.push_back({{Label.text(), Label.Tag()}, nullptr});
}

void TReportWidgetObjects::Add(TFloatGridEx& Table) {
  fObjects.push_back({{}, &Table});
}

const TReportHeading* TReportWidgetObjects::Heading(size_t Index) const {
  const TObject& object = fObjects[Index];
  // Table entries carry an empty heading, so the table pointer alone decides which kind the object
  // is.
  return object.Table ? nullptr : &object.Heading;
}

int64_t TReportWidgetObjects::TableRows() const {
  // This sums RowCount over the table entries; headings add nothing.
  int64_t rows = 0;
  for (const TObject& object : fObjects)
    if (object.Table)
      rows += object.Table->RowCount();
  return rows;
}

// ---------------------------------------------------------------------------------------------------------------

EExportCancelled::EExportCancelled() : Exception(QStringLiteral("The export was cancelled.")) {}

void TExportDocument::Step() {
  // One count runs across reading and writing, so progress continues from the table rows into the
  // file lines.
  ++fDone;
  // Without an OnProgress handler the export cannot be cancelled.
  if (OnProgress && !OnProgress(fDone))
    throw EExportCancelled();
}

void TExportFileDocument::Execute(TReportObjects& Objects) {
  // Room is reserved for the lines already there, one line per object, and each table's
  // TableLineCount.
  qsizetype lines = fLines.size() + static_cast<qsizetype>(Objects.size());
  for (size_t i = 0; i < Objects.size(); ++i)
    if (TFloatGridEx* grid = Objects.Table(i))
      lines += TableLineCount(*grid);
  fLines.reserve(lines);
  for (size_t i = 0; i < Objects.size(); ++i) {
    if (const TReportHeading* heading = Objects.Heading(i)) {
      // Tag 0 is treated like 1, so a label whose tag was never set still gives a top-level
      // heading.
      if (heading->Tag == 0 || heading->Tag == 1)
        AddHeading2(heading->Text);
      else
        AddHeading3(heading->Text);
    } else if (TFloatGridEx* grid = Objects.Table(i)) {
      AddTable(*grid);
    }
  }
}

void TExportFileDocument::SaveToFile(const QString& FileName) {
  // Each written line is a Step, so cancelling during the save stops partway and the uncommitted
  // file is discarded.
  SaveExportLines(FileName, fLines, [this] { Step(); });
}

// ---------------------------------------------------------------------------------------------------------------

THTMLDocument::THTMLDocument()
    : fStyleFileName(ProgramFilesFolder() + QStringLiteral("default.css")) {}

void THTMLDocument::AddParagraph(const QString& Text) {
  fLines << QStringLiteral("<p style=\"text-align: left\">%1</p>").arg(HTMLEscape(Text));
}

void THTMLDocument::AddHeading2(const QString& Text) {
  fLines << QStringLiteral("<h2>%1</h2>").arg(HTMLEscape(Text));
}

void THTMLDocument::AddHeading3(const QString& Text) {
  fLines << QStringLiteral("<h3>%1</h3>").arg(HTMLEscape(Text));
}

void THTMLDocument::AddTable(TFloatGrid& Grid) {
  // The opening and closing tags take one line each; these are the 2 in TableLineCount.
  fLines << QStringLiteral("<table width=\"100%\" id=\"_ptbl\">");
  const int32_t rows = Grid.RowCount();
  const int32_t cols = Grid.ColCount();
  for (int32_t r = 0; r < rows; ++r) {
    // Every row, fixed or not, counts as one Step.
    Step();
    fLines << QStringLiteral("<tr>");
    // Rows above FixedRows are header rows and use th; all other rows use td.
    const bool fixed = r < Grid.FixedRows();
    const QString open = fixed ? QStringLiteral("<th><span>") : QStringLiteral("<td><span>");
    const QString close = fixed ? QStringLiteral("</span></th>") : QStringLiteral("</span></td>");
    for (int32_t c = 0; c < cols; ++c) {
      const QString text = HTMLEscape(Grid.GetCellDisplay(c, r));
      QString line;
      // Each cell is one line. Reserving the joined length avoids growing the string during the
      // three appends.
      line.reserve(open.size() + text.size() + close.size());
      line += open;
      line += text;
      line += close;
      fLines.append(std::move(line));
    }
  }
  fLines << QStringLiteral("</table>");
}

qsizetype THTMLDocument::TableLineCount(TFloatGrid& Grid) const {
  // There is a <tr> line per row, a line per cell, and the table's two tags. Example: 3 rows of 4
  // columns give 2 + 3 × 5 = 17 lines.
  return 2 + static_cast<qsizetype>(Grid.RowCount()) * (Grid.ColCount() + 1);
}

QString THTMLDocument::GetText() const {
  // The lines are joined first, and then a single pass over the whole text replaces the euro
  // signs.
  return WithEuroEntity(JoinExportLines(fLines));
}

void THTMLDocument::WritePage(const std::function<void(QStringView Indent, const QString& Text)>& Line) const {
  QString style;
  QFile css(fStyleFileName);
  // A style sheet that cannot be opened leaves the style element empty instead of failing the
  // export.
  if (css.open(QIODevice::ReadOnly))
    style = QString::fromUtf8(css.readAll());
  for (const char* head : {"<!DOCTYPE html>", "<html>", "  <head>", "    <title>Quillon Report</title>"})
    Line({}, QString::fromLatin1(head));
  Line({}, WithEuroEntity(QStringLiteral("    <style>%1</style>").arg(style)));
  for (const char* head : {"  </head>", "  <body>", "    <div id=\"_pd\" class=\"project\" >",
                           "    <div id=\"_wr\" align=\"left\" style=\"display:none;\"></div>"})
    Line({}, QString::fromLatin1(head));
  for (const QString& line : fLines)
    Line(u"    ", line.contains(QChar(0x20AC)) ? WithEuroEntity(line) : line);
  for (const char* tail : {"    </div>", "  </body>", "</html>"})
    Line({}, QString::fromLatin1(tail));
}

QString THTMLDocument::PageText() const {
  QStringList page;
  // This produces the same sequence that SaveToFile writes, with indent and text joined per line
  // and the lines joined with CR LF.
  WritePage([&page](QStringView indent, const QString& text) { page << indent.toString() + text; });
  return JoinExportLines(page);
}

void THTMLDocument::SaveToFile(const QString& FileName) {
  TExportFile file(FileName);
  // Indent and text are written into the buffer separately, avoiding a joined copy per line, and
  // each line written is a Step.
  WritePage([this, &file](QStringView indent, const QString& text) {
    file.Write(indent);
    file.WriteLine(text);
    Step();
  });
  file.Commit();
}

// ---------------------------------------------------------------------------------------------------------------

TCSVDocument::TCSVDocument() : fDelimiter(FormatSettings().ListSeparator), fIsCSV(true) {}

// A non-empty delimiter selects unquoted delimited text. An empty one falls back to the CSV form
// with the locale's list separator.
TCSVDocument::TCSVDocument(const QString& Delimiter) : fDelimiter(Delimiter), fIsCSV(false) {
  if (fDelimiter.isEmpty()) {
    fDelimiter = FormatSettings().ListSeparator;
    fIsCSV = true;
  }
}

QString TCSVDocument::Field(const QString& Text) const {
  if (fIsCSV)
    return Quoted(Text);
  QString text = Text;
  // Delimited text has no quoting, so tab, CR and LF become blanks to keep each field on one line.
  for (QChar& c : text)
    if (c == u'\t' || c == u'\r' || c == u'\n')
      c = u' ';
  return text;
}

void TCSVDocument::AddTable(TFloatGrid& Grid) {
  // An empty line separates this table from what came before; it is the +1 in TableLineCount.
  fLines << QString();
  // Only a TFloatGridEx has Title and Period, so a plain grid gets the header words in every row.
  auto* gridEx = dynamic_cast<TFloatGridEx*>(&Grid);
  const QString project = Field(QStringLiteral("Project"));
  const QString period = Field(QStringLiteral("Period"));
  const int32_t rows = Grid.RowCount();
  const int32_t cols = Grid.ColCount();
  for (int32_t r = 0; r < rows; ++r) {
    // Step comes before the row filter, so skipped rows still advance the count.
    Step();
    if (!IsExportedRow(Grid, r))
      continue;
    const bool fixed = r < Grid.FixedRows();
    // Every line starts with two leading columns before the cells.
    QString line = fixed || !gridEx ? project + fDelimiter + period
                                    : Field(gridEx->Title()) + fDelimiter + Field(gridEx->Period());
    for (int32_t c = 0; c < cols; ++c) {
      line += fDelimiter;
      line += Field(fixed ? CSVHeaderText(Grid, c, r) : CSVCellText(Grid, c, r));
    }
    fLines.append(std::move(line));
  }
}

// ---------------------------------------------------------------------------------------------------------------

void TExportDetailDocument::Execute(TReportObjects& Objects) {
  // The flag is shared across all grids, so the whole file gets a single header line.
  bool headerPending = true;
  for (size_t i = 0; i < Objects.size(); ++i)
    if (TFloatGridEx* grid = Objects.Table(i))
      AddGrid(*grid, headerPending);
}

void TExportDetailDocument::AddGrid(TFloatGridEx& Grid, bool& HeaderPending) {
  // Budget tables contribute neither a header nor data.
  if (Grid.IsBudget())
    return;
  // The separator is always the locale's list separator, and every field is quoted.
  const QString s = FormatSettings().ListSeparator;
  const int32_t rows = Grid.RowCount();
  const int32_t cols = Grid.ColCount();
  for (int32_t r = 0; r < rows; ++r) {
    Step();
    // The first row that fails IsExportedRow ends this table, and rows after it are not read.
    if (!IsExportedRow(Grid, r))
      return;
    QString line;
    if (r < Grid.FixedRows()) {
      // Further header rows, and the header rows of later tables, are skipped.
      if (!HeaderPending)
        continue;
      HeaderPending = false;
      line = Quoted(QStringLiteral("Project")) + s + Quoted(QStringLiteral("Client")) + s +
             Quoted(QStringLiteral("Contact")) + s + Quoted(QStringLiteral("Period"));
      for (int32_t c = 0; c < cols; ++c) {
        line += s;
        line += Quoted(CSVHeaderText(Grid, c, r));
      }
    } else {
      line = Quoted(Grid.Title()) + s + Quoted(Grid.Client()) + s + Quoted(Grid.Contact()) + s +
             Quoted(Grid.Period());
      for (int32_t c = 0; c < cols; ++c) {
        line += s;
        line += Quoted(CSVCellText(Grid, c, r));
      }
    }
    fLines.append(std::move(line));
  }
}

void TExportDetailDocument::SaveToFile(const QString& FileName) {
  SaveExportLines(FileName, fLines, [this] { Step(); });
}
