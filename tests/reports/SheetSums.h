#pragma once

// What a spreadsheet made of an export holds (the checks with outside readers): LibreOffice Calc reads a CSV or
// tab export as a user opens it and stores it as a flat OpenDocument sheet (.fods); CheckSheetSums reads that sheet
// and finds every amount read as a number and every table's amounts summing to its total row.
//
// A table begins with a row whose first cell is "Project"; its amount columns are those whose title names the
// currency ("Total (\u20ac)", "Total (gross, \u20ac)"). Each amount cell of its rows must be a number, empty, or
// "n.a." (a hidden price). The last amount column of its rows up to its total row (a cell "Total:" or "Total") must
// add up to the total row's, to the cent; tables that list budgets (a cell "Budget"), whose budget lines do not
// count in their totals, are not summed.

#include <QFile>
#include <QString>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

struct TSheetCell {
  bool Number = false;
  double Value = 0;
  QString Text;
};
using TSheetRow = std::vector<TSheetCell>;

// The rows of the first table of a flat OpenDocument sheet, repeated rows and cells spelled out (up to a bound).
inline std::vector<TSheetRow> ReadSheetRows(const QString& FileName, QString& Error) {
  std::vector<TSheetRow> rows;
  QFile file(FileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Error = QStringLiteral("cannot read %1").arg(FileName);
    return rows;
  }
  QXmlStreamReader xml(&file);
  TSheetRow row;
  int rowRepeat = 1;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement() && xml.name() == u"table-row") {
      row.clear();
      rowRepeat = std::min(xml.attributes().value(QStringLiteral("table:number-rows-repeated")).toInt(), 100);
      rowRepeat = std::max(rowRepeat, 1);
    } else if (xml.isStartElement() && (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell")) {
      TSheetCell cell;
      cell.Number = xml.attributes().value(QStringLiteral("office:value-type")) == u"float" ||
                    xml.attributes().value(QStringLiteral("office:value-type")) == u"currency";
      cell.Value = xml.attributes().value(QStringLiteral("office:value")).toDouble();
      const int repeat =
          std::clamp(xml.attributes().value(QStringLiteral("table:number-columns-repeated")).toInt(), 1, 64);
      // The cell's text: its paragraphs.
      while (!(xml.isEndElement() && (xml.name() == u"table-cell" || xml.name() == u"covered-table-cell")) &&
             !xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters() && !xml.isWhitespace())
          cell.Text += xml.text();
      }
      for (int i = 0; i < repeat; ++i)
        row.push_back(cell);
    } else if (xml.isEndElement() && xml.name() == u"table-row") {
      for (int i = 0; i < rowRepeat; ++i)
        rows.push_back(row);
    } else if (xml.isEndElement() && xml.name() == u"table") {
      break;
    }
  }
  if (xml.hasError())
    Error = QStringLiteral("%1: %2").arg(FileName, xml.errorString());
  return rows;
}

// 0 when every amount of the sheet is a number and every table sums; else 1, each fault on stderr.
inline int CheckSheetSums(const QString& FileName, const QString& Currency) {
  QString error;
  const std::vector<TSheetRow> rows = ReadSheetRows(FileName, error);
  if (!error.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  int faults = 0, amounts = 0, summed = 0;
  std::vector<size_t> columns;  // the amount columns of the current table
  double sum = 0;
  bool budgets = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    const TSheetRow& row = rows[r];
    if (!row.empty() && row[0].Text == u"Project") {
      columns.clear();
      for (size_t c = 0; c < row.size(); ++c)
        if (row[c].Text.endsWith(QStringLiteral("(") + Currency + u')') ||
            row[c].Text.endsWith(QStringLiteral(", ") + Currency + u')'))
          columns.push_back(c);
      sum = 0;
      budgets = false;
      continue;
    }
    bool total = false;
    for (const TSheetCell& cell : row) {
      total = total || cell.Text == u"Total:" || cell.Text == u"Total";
      budgets = budgets || cell.Text == u"Budget";
    }
    for (const size_t c : columns) {
      if (c >= row.size() || row[c].Text.isEmpty() || row[c].Text == u"n.a.")
        continue;
      if (!row[c].Number) {
        std::fprintf(stderr, "%s: row %zu, column %zu holds the text \"%s\" where an amount belongs\n",
                     qPrintable(FileName), r + 1, c + 1, qPrintable(row[c].Text));
        ++faults;
        continue;
      }
      ++amounts;
    }
    if (columns.empty())
      continue;
    const size_t last = columns.back();
    const double value = last < row.size() && row[last].Number ? row[last].Value : 0;
    if (!total) {
      sum += value;
      continue;
    }
    if (!budgets) {
      ++summed;
      if (std::fabs(sum - value) > 0.005) {
        std::fprintf(stderr, "%s: the amounts above row %zu add up to %.2f, its total is %.2f\n",
                     qPrintable(FileName), r + 1, sum, value);
        ++faults;
      }
    }
    sum = 0;
  }
  if (amounts == 0 || summed == 0) {
    std::fprintf(stderr, "%s: no amounts read as numbers (%d) or no table summed (%d)\n", qPrintable(FileName),
                 amounts, summed);
    return 1;
  }
  std::printf("%s: %d amounts read as numbers, %d tables summed\n", qPrintable(FileName), amounts, summed);
  return faults == 0 ? 0 : 1;
}
