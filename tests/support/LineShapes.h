#pragma once

// Texts of many lines from "First" to "Second", as pages and pastes bring them: line breaks (<br>) between two
// headings, paragraphs of a line break each, blocks of a no-break space each, preformatted lines, and plain text in each
// kind of line end (line feeds, carriage returns with and without line feeds, line separators). The bounds count the
// lines each becomes (MaxPastedTextLines): at the bound it shows whole, one line past it and at 1,000,000 lines (the
// HTML of <br> 4 MB, the plain text 1 to 2 MB) the pane says that it is too large and a paste is refused, each told,
// never cut without a word.

#include "controls/TextBounds.h"
#include "support/TableRows.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

// In the unnamed namespace of each file that includes it, as TableRows.h's printer of rows is.
namespace {

struct TLineShape {
  const char* what;
  bool html;                                          // HTML, else plain text
  std::function<QString(qsizetype Breaks)> between;  // what comes between "First" and "Second" for Breaks line ends
};

inline const std::vector<TLineShape>& LineShapes() {
  static const std::vector<TLineShape> shapes = {
      {"line breaks between two headings", true,
       [](qsizetype Breaks) {
         return "<h1>First</h1>" + QStringLiteral("<br>").repeated(Breaks - 1) + "<h1>Second</h1>";
       }},
      {"paragraphs of a line break", true,
       [](qsizetype Breaks) {
         return "<h1>First</h1>" + QStringLiteral("<p><br></p>").repeated(Breaks - 1) + "<h1>Second</h1>";
       }},
      {"blocks of a no-break space", true,
       [](qsizetype Breaks) {
         return "<h1>First</h1>" + QStringLiteral("<div>&nbsp;</div>").repeated(Breaks - 1) + "<h1>Second</h1>";
       }},
      {"preformatted lines", true,
       [](qsizetype Breaks) { return "<pre>First" + QString(Breaks, u'\n') + "Second</pre>"; }},
      {"plain text of line feeds", false,
       [](qsizetype Breaks) { return "First" + QString(Breaks, u'\n') + "Second"; }},
      {"plain text of carriage returns and line feeds", false,
       [](qsizetype Breaks) { return "First" + QStringLiteral("\r\n").repeated(Breaks) + "Second"; }},
      {"plain text of carriage returns", false,
       [](qsizetype Breaks) { return "First" + QString(Breaks, u'\r') + "Second"; }},
      {"plain text of line separators", false,
       [](qsizetype Breaks) { return "First" + QString(Breaks, QChar::LineSeparator) + "Second"; }},
  };
  return shapes;
}

// A shape in a number of lines, within the bounds or past them.
struct TLineRow {
  std::string what;
  const TLineShape* shape = nullptr;
  qsizetype lines = 0;
  bool within = false;
  // The text or HTML.
  QString Text() const { return shape->between(lines - 1); }
};

// Each shape at MaxPastedTextLines lines, one line past them, and at 1,000,000 lines.
inline std::vector<TLineRow> LineRows() {
  std::vector<TLineRow> rows;
  for (const TLineShape& shape : LineShapes())
    for (const auto& [count, name] :
         {std::pair{MaxPastedTextLines, "at the bound"}, std::pair{MaxPastedTextLines + 1, "one line past the bound"},
          std::pair{qsizetype(1000000), "1,000,000 lines"}})
      rows.push_back({std::string(shape.what) + ", " + name, &shape, count, count <= MaxPastedTextLines});
  return rows;
}

// The lines of a text as an editor or the pane gives it back (a line feed between each two).
inline qsizetype LinesShown(const QString& Text) {
  return Text.count(u'\n') + 1;
}

}  // namespace
