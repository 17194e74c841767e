#pragma once

// The formatting a rich text document shows, as the tests of pasted text and of fetched pages look at it.

#include <QFont>
#include <QStringList>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextList>
#include <QTextTable>

// "bold", "image", "italic", "link", "list", "table", each once that the document shows it; none for plain text.
inline QStringList Formatting(const QTextDocument& Document) {
  QStringList found;
  const auto note = [&found](const char* what) {
    if (!found.contains(QLatin1String(what)))
      found << QLatin1String(what);
  };
  for (QTextBlock block = Document.begin(); block.isValid(); block = block.next()) {
    if (block.textList())
      note("list");
    if (QTextCursor(block).currentTable())
      note("table");
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat format = it.fragment().charFormat();
      if (format.fontWeight() >= QFont::Bold)
        note("bold");
      if (format.fontItalic())
        note("italic");
      if (format.isImageFormat())
        note("image");
      if (format.isAnchor())
        note("link");
    }
  }
  found.sort();
  return found;
}
