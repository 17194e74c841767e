// Folium, the standard report template: a page header, the report's headings and its tables, which break across
// pages with their column titles repeated on every page and their total row at the end.

#include "FoliumDocument.h"
#include "QuillonTemplateSDK.h"
#include "base/MathUtils.h"
#include "treefile/TreeFiler.h"

#include <QString>
#include <memory>
#include <vector>

namespace {

const QString SHeaderFont = QStringLiteral("Calibri");
const QString SHeadingFont = QStringLiteral("Segoe UI Light");

// The document of InitializeTemplate (or of its pieces) and the place reached in it.
std::unique_ptr<TFoliumDocument> gDocument;
int gItemIndex = 0;
int gRowIndex = 0;
// The columns of the table being drawn ("Column[i]" by i), read once per table.
int gColumnsItem = -1;
std::vector<TTreeFilerNode*> gColumns;

TemplateRect gPrintRect{};
int32_t gSpacing = 0;

// Runs at load: the tree file reads texts as UTF-8.
__attribute__((constructor)) void LoadFolium() {
  InitializeTreeFiler(true);
}

// The children name[0..max] by index (null where one is missing).
std::vector<TTreeFilerNode*> IndexedChildren(TTreeFilerNode& Node, const QString& Name) {
  std::vector<TTreeFilerNode*> out(static_cast<size_t>(Node.GetNodesMax(Name) + 1), nullptr);
  for (TTreeFilerNode* child : Node.GetIndexedNodes(Name)) {
    const QString name = child->Name();
    const int open = name.lastIndexOf(u'[');
    bool ok = false;
    const int index = name.mid(open + 1, name.size() - open - 2).toInt(&ok);
    if (ok && index >= 0 && index < static_cast<int>(out.size()))
      out[static_cast<size_t>(index)] = child;
  }
  return out;
}

QString Text(TTreeFilerNode* Node, const QString& Name) {
  return Node ? Node->ReadString(Name, {}) : QString();
}

struct TColumn {
  int32_t Left = 0;
  int32_t Width = 0;
  int32_t Right = 0;
  int32_t Mode = 0;
};

// The vertical lines between the columns, from Top to Bottom.
void ColumnLines(const std::vector<TColumn>& Columns, int32_t Gap, int32_t Top, int32_t Bottom) {
  for (size_t i = 0; i + 1 < Columns.size(); ++i) {
    const int32_t x = Columns[i].Right + Gap / 2;
    TemplateLine(x, Top, x, Bottom);
  }
}

// The cells of a row in their columns, aligned by the columns' modes and cut with an ellipsis.
void DrawCells(TTreeFilerNode* Row, const std::vector<TColumn>& Columns, int32_t Y) {
  if (!Row)
    return;
  const std::vector<TTreeFilerNode*> cells = IndexedChildren(*Row, QStringLiteral("Cell"));
  for (size_t i = 0; i < Columns.size() && i < cells.size(); ++i) {
    if (!cells[i] || !cells[i]->HasValue())
      continue;
    const TColumn& column = Columns[i];
    TemplateTextOut(column.Left, Y, cells[i]->AsString(), column.Mode == 1 ? 1 : 0, column.Width);
  }
}

// Draws the table from gRowIndex on, from y down; true when the table is finished on this page.
bool DrawTable(TTreeFilerNode& Table, int32_t& y) {
  const double scale = TemplateScale();
  const int32_t hb = TemplateSetFont(SHeaderFont, 6, 1, 0xFFFFFF);
  if (gColumnsItem != gItemIndex) {
    gColumns = IndexedChildren(Table, QStringLiteral("Column"));
    gColumnsItem = gItemIndex;
  }
  const std::vector<TTreeFilerNode*>& columnNodes = gColumns;
  const int columnCount = static_cast<int>(columnNodes.size());
  const int lastRow = gDocument->RowCount() - 1;
  const int32_t gap = static_cast<int32_t>(Round(scale * 3.0));
  const int32_t width = gPrintRect.Right - gPrintRect.Left - std::max(columnCount - 1, 0) * gap;
  TemplateSetBrush(0xA6A6B9, false);
  TemplateSetPen(0xC0C0C0, 0.01);
  TemplateFillRect(gPrintRect.Left, y, gPrintRect.Right, y + hb);

  std::vector<TColumn> columns(static_cast<size_t>(columnCount));
  int32_t x = gPrintRect.Left;
  for (int i = 0; i < columnCount; ++i) {
    TColumn& column = columns[static_cast<size_t>(i)];
    TTreeFilerNode* node = columnNodes[static_cast<size_t>(i)];
    column.Left = x;
    column.Width = static_cast<int32_t>(Round((node ? node->ReadDouble(QStringLiteral("Width"), 0) : 0) * width));
    column.Mode = node ? node->ReadInteger(QStringLiteral("Mode"), 0) : 0;
    x += column.Width;
    column.Right = x;
    TemplateTextOutCentered(column.Left, y, column.Width, Text(node, QStringLiteral("Title")));
    x += gap;
  }
  ColumnLines(columns, gap, y, y + hb);
  y += hb;

  TemplateSetBrush(0xFFFFFF, false);
  const int32_t h = TemplateSetFont(SHeaderFont, 6, 0, 0);
  int stripe = 0;
  while (gRowIndex <= lastRow && y < gPrintRect.Bottom - 3 * h) {
    TemplateSetBrush(stripe % 2 == 0 ? 0xF4F4F4 : 0xFFFFFF, false);
    TemplateFillRect(gPrintRect.Left, y, gPrintRect.Right, y + h);
    DrawCells(gDocument->Row(gRowIndex), columns, y);
    ColumnLines(columns, gap, y, y + h);
    y += h;
    ++gRowIndex;
    ++stripe;
  }
  if (gRowIndex <= lastRow)
    return false;

  gRowIndex = 0;
  gColumnsItem = -1;
  const int32_t l = static_cast<int32_t>(Round(scale));
  TemplateSetBrush(stripe % 2 == 0 ? 0xF4F4F4 : 0xFFFFFF, false);
  TemplateFillRect(gPrintRect.Left, y, gPrintRect.Right, y + h + l);
  TemplateSetPen(0xA6A6B9, 1.0);
  TemplateLine(gPrintRect.Left, y, gPrintRect.Right, y);
  y += l;
  TemplateSetPen(0xC0C0C0, 0.01);
  TTreeFilerNode* total = Table.GetNodeExists(QStringLiteral("TotalRow")) ? Table.GetNodeByName(QStringLiteral("TotalRow"))
                                                                           : nullptr;
  DrawCells(total, columns, y);
  ColumnLines(columns, gap, y - l, y + h);
  y += h;
  TemplateSetBrush(0xFFFFFF, true);
  return true;
}

bool DrawPage(int32_t PageIndex) {
  int32_t y = gPrintRect.Top;
  const int32_t h = TemplateSetFont(SHeaderFont, 6, 0, 0);
  gSpacing = h / 4;
  TemplateTextOut(gPrintRect.Left, y, QStringLiteral("Quillon Report"), 0, 0);
  TemplateTextOutRight(gPrintRect.Right, y, 0, QStringLiteral("Page %1").arg(PageIndex + 1));
  y += h + gSpacing;
  const int32_t contentTop = y;

  while (gDocument && gItemIndex < gDocument->ItemCount()) {
    TTreeFilerNode* item = gDocument->Item(gItemIndex);
    const QString type = Text(item, QStringLiteral("ItemType"));
    if (type == QLatin1String("Header") || type == QLatin1String("SubHeader")) {
      const int32_t size = type == QLatin1String("Header") ? 8 : 6;
      const int32_t lineHeight = TemplateSetFont(SHeadingFont, size, 0, 0);
      // A heading that does not fit goes to the next page, unless it stands first on this one.
      if (y + lineHeight > gPrintRect.Bottom && y > contentTop)
        return true;
      TemplateTextOut(gPrintRect.Left, y, Text(item, QStringLiteral("Label")), 0, 0);
      y += lineHeight + gSpacing;
    } else if (type == QLatin1String("Table")) {
      if (!DrawTable(*item, y))
        return true;
    }
    ++gItemIndex;
  }
  return false;
}

void ResetDocument() {
  gColumns.clear();
  gColumnsItem = -1;
  gItemIndex = 0;
  gRowIndex = 0;
  gDocument.reset();
}

// A piece of the document's text; piece 0 starts a new document.
void AddPiece(int32_t Index, const char16_t* XML, bool Last) {
  if (Index == 0) {
    ResetDocument();
    gDocument = std::make_unique<TFoliumDocument>();
  }
  if (!gDocument)
    return;
  gDocument->Add(XML);
  if (Last)
    gDocument->Finish();
}

}  // namespace

extern "C" {

TEMPLATE_EXPORT void InitializeTemplate(const char16_t* XML) {
  try {
    AddPiece(0, XML, true);
  } catch (...) {
    ResetDocument();
  }
}

TEMPLATE_EXPORT void InitializeTemplatePart(int32_t Index, const char16_t* XML, bool Last) {
  try {
    AddPiece(Index, XML, Last);
  } catch (...) {
    ResetDocument();
  }
}

TEMPLATE_EXPORT bool RenderPage(int32_t PageIndex, const TemplateRect* PrintRect, const TemplateRect* /*PageRect*/,
                                double Scale, TTemplateDrawCallback Callback) {
  try {
    if (!PrintRect || !Callback)
      return false;
    if (gDocument)
      gDocument->Finish();
    gPrintRect = *PrintRect;
    TemplateSetTarget(Callback, Scale);
    return DrawPage(PageIndex);
  } catch (...) {
    return false;
  }
}

TEMPLATE_EXPORT void FinalizeTemplate(void) {
  try {
    ResetDocument();
  } catch (...) {
  }
}

}  // extern "C"
