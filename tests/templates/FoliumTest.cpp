// Folium through its exports, with a callback that records what it is asked to draw.

#include "TemplateTestSupport.h"
#include "treefile/TreeFiler.h"

#include <cmath>
#include <vector>

namespace {

struct Call {
  int page;
  int32_t command, p1, p2, p3, p4;
  QString text;
};

std::vector<Call> gCalls;
int gPage = 0;
double gScale = 10.0;

void Record(int32_t Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4, const char16_t* Text, int32_t* Result) {
  gCalls.push_back({gPage, Command, P1, P2, P3, P4, Text ? QString::fromUtf16(Text) : QString()});
  if (Command == tdcSetFont && Result)
    *Result = static_cast<int32_t>(std::lround(P2 * gScale));
}

// The document's text as the exports take it: its XML, one byte of the UTF-8 form per UTF-16 unit.
QString DocumentText(const TTreeFilerNode& Document) {
  QByteArray xml;
  TreeTemplateText(Document)->Next(xml);
  return QString::fromLatin1(xml);
}

// Folium loaded from the build, its three exports bound.
class FoliumTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitializeTreeFiler(true);
    handle = dlopen(QUILLON_FOLIUM, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    initialize = reinterpret_cast<InitializeTemplate_t>(dlsym(handle, "InitializeTemplate"));
    render = reinterpret_cast<RenderPage_t>(dlsym(handle, "RenderPage"));
    finalize = reinterpret_cast<FinalizeTemplate_t>(dlsym(handle, "FinalizeTemplate"));
    part = reinterpret_cast<InitializeTemplatePart_t>(dlsym(handle, "InitializeTemplatePart"));
    ASSERT_TRUE(initialize && render && finalize && part);
    EXPECT_EQ(dlsym(handle, "TemplateGetInfo"), nullptr);
    gCalls.clear();
  }
  void TearDown() override {
    if (handle)
      dlclose(handle);
  }

  // Renders the document on pages of the print rectangle (0, 0)-(4100, Height) at Scale 10 (line height 60);
  // returns the page count.
  int Render(const TTreeFilerNode& Document, int32_t Height) { return RenderText(DocumentText(Document), Height); }
  // The same with the document's text given.
  int RenderText(const QString& Text, int32_t Height) {
    gCalls.clear();
    initialize(reinterpret_cast<const char16_t*>(Text.utf16()));
    return RenderPages(Height);
  }
  // The same with the text handed over in pieces of Units units.
  int RenderInPieces(const TTreeFilerNode& Document, int32_t Height, qsizetype Units) {
    gCalls.clear();
    const QString text = DocumentText(Document);
    int32_t index = 0;
    for (qsizetype at = 0; at < text.size(); at += Units) {
      const QString piece = text.mid(at, Units);
      part(index++, reinterpret_cast<const char16_t*>(piece.utf16()), at + Units >= text.size());
    }
    return RenderPages(Height);
  }
  int RenderPages(int32_t Height) {
    const TemplateRect print{0, 0, 4100, Height};
    const TemplateRect page{-100, -100, 4200, Height + 100};
    int pages = 0;
    for (gPage = 0; gPage < 10000; ++gPage) {
      ++pages;
      if (!render(gPage, &print, &page, gScale, Record))
        break;
    }
    finalize();
    return pages;
  }

  std::vector<Call> Texts(int Page = -1) const {
    std::vector<Call> out;
    for (const Call& c : gCalls)
      if (c.command == tdcDrawText && (Page < 0 || c.page == Page))
        out.push_back(c);
    return out;
  }
  bool Drawn(int Page, const QString& Text) const {
    for (const Call& c : Texts(Page))
      if (c.text == Text)
        return true;
    return false;
  }

  void* handle = nullptr;
  InitializeTemplate_t initialize = nullptr;
  RenderPage_t render = nullptr;
  FinalizeTemplate_t finalize = nullptr;
  InitializeTemplatePart_t part = nullptr;
};

bool operator==(const Call& a, const Call& b) {
  return a.page == b.page && a.command == b.command && a.p1 == b.p1 && a.p2 == b.p2 && a.p3 == b.p3 && a.p4 == b.p4 &&
         a.text == b.text;
}

// A report: items of headings ("#text", "##text") and tables (rows "R<n>"), the tables with a text column "Task"
// (mode 0) and a right-aligned "Hours" column (mode 1), and the total row "Total:".
TTreeFilerNode& Report(TTreeFilerNode& Tree, const std::vector<QString>& Items, const std::vector<int>& Rows) {
  size_t table = 0;
  for (size_t i = 0; i < Items.size(); ++i) {
    TTreeFilerNode* item = Tree.AddUnChecked(QStringLiteral("Items"), static_cast<int>(i));
    const QString& entry = Items[i];
    if (entry.startsWith(u'#')) {
      const bool sub = entry.startsWith(QLatin1String("##"));
      item->WriteString(QStringLiteral("ItemType"), sub ? QStringLiteral("SubHeader") : QStringLiteral("Header"));
      item->WriteString(QStringLiteral("Label"), entry.mid(sub ? 2 : 1));
      continue;
    }
    item->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
    const QString titles[] = {QStringLiteral("Task"), QStringLiteral("Hours")};
    for (int c = 0; c < 2; ++c) {
      TTreeFilerNode* column = item->AddUnChecked(QStringLiteral("Column"), c);
      column->WriteString(QStringLiteral("Title"), titles[c]);
      column->WriteDouble(QStringLiteral("Width"), c == 0 ? 0.7 : 0.3);
      column->WriteInteger(QStringLiteral("Mode"), c);
    }
    for (int r = 0; r < Rows[table]; ++r) {
      TTreeFilerNode* row = item->AddUnChecked(QStringLiteral("Row"), r);
      row->AddUnChecked(QStringLiteral("Cell"), 0)->SetAsString(QStringLiteral("R%1").arg(r));
      row->AddUnChecked(QStringLiteral("Cell"), 1)->SetAsString(QStringLiteral("%1:00").arg(r));
    }
    TTreeFilerNode* total = item->GetNodeByName(QStringLiteral("TotalRow"));
    total->AddUnChecked(QStringLiteral("Cell"), 0)->SetAsString(QStringLiteral("Total:"));
    total->AddUnChecked(QStringLiteral("Cell"), 1)->SetAsString(QStringLiteral("99:00"));
    ++table;
  }
  return Tree;
}

TEST_F(FoliumTest, BreaksALongTableAcrossPages) {
  TTreeFilerNode tree;
  const int pages = Render(Report(tree, {QStringLiteral("#Time report"), QStringLiteral("table")}, {200}), 6000);
  ASSERT_GE(pages, 3);
  int rows = 0;
  for (int page = 0; page < pages; ++page) {
    const std::vector<Call> texts = Texts(page);
    ASSERT_GE(texts.size(), 2u);
    // The page header: the title at the left, "Page n" ending at the right edge.
    EXPECT_EQ(texts[0].text, QStringLiteral("Quillon Report"));
    EXPECT_EQ(texts[1].text, QStringLiteral("Page %1").arg(page + 1));
    EXPECT_EQ(texts[1].p1, 4100);
    EXPECT_EQ(texts[1].p3, 1);
    // The column band on every page; the total row only on the last.
    EXPECT_TRUE(Drawn(page, QStringLiteral("Task")));
    EXPECT_TRUE(Drawn(page, QStringLiteral("Hours")));
    EXPECT_EQ(Drawn(page, QStringLiteral("Total:")), page == pages - 1);
    // Stripes start with $F4F4F4 at the first row of every page.
    std::vector<int32_t> brushes;
    for (const Call& c : gCalls)
      if (c.page == page && c.command == tdcSetBrush)
        brushes.push_back(c.p3);
    ASSERT_GE(brushes.size(), 4u);
    EXPECT_EQ(brushes[0], 0xA6A6B9);
    EXPECT_EQ(brushes[2], 0xF4F4F4);
    EXPECT_EQ(brushes[3], 0xFFFFFF);
    for (const Call& c : texts) {
      if (c.text.startsWith(u'R'))
        ++rows;
      EXPECT_LE(c.p2 + 60, 6000) << c.text.toStdString();
    }
  }
  EXPECT_TRUE(Drawn(0, QStringLiteral("Time report")));
  EXPECT_EQ(rows, 200);
}

TEST_F(FoliumTest, AlignsColumnsByModeAndDrawsAnEmptyTable) {
  TTreeFilerNode tree;
  ASSERT_EQ(Render(Report(tree, {QStringLiteral("table"), QStringLiteral("table")}, {1, 0}), 6000), 1);
  // Columns: 0.7 and 0.3 of the width less one gap of Round(Scale x 3).
  const int32_t width = 4100 - 30;
  for (const Call& c : Texts()) {
    if (c.text == QStringLiteral("R0")) {
      EXPECT_EQ(std::vector<int32_t>({c.p1, c.p3, c.p4}), std::vector<int32_t>({0, 0, std::lround(0.7 * width)}));
    }
    if (c.text == QStringLiteral("0:00")) {
      EXPECT_EQ(std::vector<int32_t>({c.p1, c.p3}), std::vector<int32_t>({std::lround(0.7 * width) + 30, 1}));
    }
    if (c.text == QStringLiteral("Task")) {
      EXPECT_EQ(c.p3, 2);
    }
  }
  int bands = 0, totals = 0;
  for (const Call& c : Texts()) {
    bands += c.text == QStringLiteral("Task");
    totals += c.text == QStringLiteral("Total:");
  }
  EXPECT_EQ(bands, 2);
  EXPECT_EQ(totals, 2);
}

TEST_F(FoliumTest, MovesAHeadingThatDoesNotFitToTheNextPage) {
  // Page header 60 + 15, a table of one row: band 60, row 60, total 10 + 60, down to 265; a page of 330 leaves no
  // room for a heading of 80.
  TTreeFilerNode tree;
  const int pages =
      Render(Report(tree, {QStringLiteral("table"), QStringLiteral("#Next"), QStringLiteral("##Small")}, {1}), 330);
  ASSERT_EQ(pages, 2);
  EXPECT_FALSE(Drawn(0, QStringLiteral("Next")));
  EXPECT_TRUE(Drawn(1, QStringLiteral("Next")));
  EXPECT_TRUE(Drawn(1, QStringLiteral("Small")));
  for (const Call& c : Texts())
    if (c.text == QStringLiteral("Next")) {
      EXPECT_EQ(c.p2, 75);
    }
}

TEST_F(FoliumTest, StartsEveryDocumentAtItsFirstItem) {
  TTreeFilerNode tree;
  Report(tree, {QStringLiteral("#Zoë € 日本"), QStringLiteral("table")}, {150});
  // The first document is left after its first page.
  const QString text = DocumentText(tree);
  initialize(reinterpret_cast<const char16_t*>(text.utf16()));
  const TemplateRect print{0, 0, 4100, 6000};
  gPage = 0;
  ASSERT_TRUE(render(0, &print, &print, gScale, Record));
  finalize();
  // Texts arrive as they were in the tree (UTF-8 through the one-byte mapping).
  EXPECT_TRUE(Drawn(0, QStringLiteral("Zoë € 日本")));
  const int pages = Render(tree, 6000);
  EXPECT_TRUE(Drawn(0, QStringLiteral("Zoë € 日本")));
  EXPECT_TRUE(Drawn(0, QStringLiteral("R0")));
  EXPECT_TRUE(Drawn(pages - 1, QStringLiteral("Total:")));
}

TEST_F(FoliumTest, ADocumentWithoutItemsPrintsThePageHeader) {
  TTreeFilerNode tree;
  EXPECT_EQ(Render(tree, 6000), 1);
  ASSERT_EQ(Texts().size(), 2u);
  // A damaged text gives the same.
  gCalls.clear();
  initialize(u"<?xml version=\"1.0\"?>\r\n<NODE Name=\"Items[0]\"><broken");
  const TemplateRect print{0, 0, 4100, 6000};
  gPage = 0;
  EXPECT_FALSE(render(0, &print, &print, gScale, Record));
  finalize();
  EXPECT_EQ(Texts().size(), 2u);
}

// Rows written out of their order, with a gap and a row written twice, beside values of the document's own and
// texts that need escapes: the rows are drawn by their index, the last of a name counting, a gap as an empty row.
TEST_F(FoliumTest, DrawsRowsByTheirIndex) {
  TTreeFilerNode tree;
  tree.WriteString(QStringLiteral("Field0"), QStringLiteral("a value of the document"));
  TTreeFilerNode* item = tree.AddUnChecked(QStringLiteral("Items"), 0);
  item->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
  TTreeFilerNode* column = item->AddUnChecked(QStringLiteral("Column"), 0);
  column->WriteString(QStringLiteral("Title"), QStringLiteral("Task"));
  column->WriteDouble(QStringLiteral("Width"), 1.0);
  const std::pair<int, QString> rows[] = {{2, QStringLiteral("two <b> & \"c\"")},
                                          {0, QStringLiteral("zero")},
                                          {1, QStringLiteral("one, first")},
                                          {4, QStringLiteral("four: Zo\u00EB\r\nnext line")},
                                          {1, QStringLiteral("one, last")}};
  for (const auto& [index, text] : rows)
    item->AddUnChecked(QStringLiteral("Row"), index)->AddUnChecked(QStringLiteral("Cell"), 0)->SetAsString(text);
  item->GetNodeByName(QStringLiteral("TotalRow"))->AddUnChecked(QStringLiteral("Cell"), 0)->SetAsString(
      QStringLiteral("Total:"));
  ASSERT_EQ(Render(tree, 6000), 1);
  QStringList drawn;
  int stripes = 0;
  for (const Call& c : gCalls) {
    if (c.command == tdcDrawText && c.page == 0 && c.p2 >= 75)
      drawn << c.text;
    stripes += c.command == tdcFillRect;
  }
  EXPECT_EQ(drawn, QStringList({QStringLiteral("Task"), QStringLiteral("zero"), QStringLiteral("one, last"),
                                QStringLiteral("two <b> & \"c\""), QStringLiteral("four: Zo\u00EB\r\nnext line"),
                                QStringLiteral("Total:")}));
  EXPECT_EQ(stripes, 1 + 5 + 1) << "the band, rows 0 to 4 (3 empty) and the total row";
}

// A table is read without its rows: what stands between them (here a column after the first row) counts as much
// as what stands before and after them.
TEST_F(FoliumTest, ReadsWhatStandsBetweenATablesRows) {
  TTreeFilerNode tree;
  Report(tree, {QStringLiteral("table")}, {3});
  ASSERT_EQ(Render(tree, 6000), 1);
  const std::vector<Call> expected = gCalls;
  QString text = DocumentText(tree);
  const qsizetype from = text.indexOf(QStringLiteral("<NODE Name=\"Column[1]\""));
  const qsizetype to = text.indexOf(QStringLiteral("</NODE>"), from) + 7;
  ASSERT_GT(from, 0);
  const QString column = text.mid(from, to - from);
  text.remove(from, to - from);
  text.insert(text.indexOf(QStringLiteral("<NODE Name=\"Row[1]\"")), column);
  ASSERT_EQ(RenderText(text, 6000), 1) << text.toStdString();
  EXPECT_TRUE(Drawn(0, QStringLiteral("Hours")));
  EXPECT_TRUE(gCalls == expected) << text.toStdString();
}

// The text in pieces of any size, a long table's text spanning many of the blocks it is kept in: the same pages as
// the text in one piece.
TEST_F(FoliumTest, TakesTheTextInPieces) {
  TTreeFilerNode tree;
  tree.WriteString(QStringLiteral("Field0"), QStringLiteral("value"));
  Report(tree, {QStringLiteral("#Report \u00E9"), QStringLiteral("table"), QStringLiteral("##Sub"), QStringLiteral("table"),
                QStringLiteral("table")},
         {30000, 0, 7});
  TTreeFilerNode* first = tree.GetNodes(QStringLiteral("Items"), 1);
  for (int r = 0; r < 30000; r += 97)
    first->GetNodes(QStringLiteral("Row"), r)->AddUnChecked(QStringLiteral("Cell"), 2)->SetAsString(
        QString(120, u'x') + QString::number(r));
  const int pages = Render(tree, 6000);
  ASSERT_GT(pages, 300);
  const std::vector<Call> whole = gCalls;
  int rows = 0;
  for (const Call& c : whole)
    rows += c.command == tdcDrawText && c.text.startsWith(u'R') && c.text != QStringLiteral("Report \u00E9");
  EXPECT_EQ(rows, 30007);
  for (const qsizetype units : {qsizetype(1), qsizetype(7), qsizetype(4096), qsizetype(1) << 30}) {
    if (units == 1) {
      // Piece by unit through a small document; the long one by larger pieces.
      TTreeFilerNode small;
      Report(small, {QStringLiteral("#A"), QStringLiteral("table")}, {150});
      const int smallPages = Render(small, 6000);
      const std::vector<Call> expected = gCalls;
      EXPECT_EQ(RenderInPieces(small, 6000, 1), smallPages);
      EXPECT_TRUE(gCalls == expected);
      continue;
    }
    EXPECT_EQ(RenderInPieces(tree, 6000, units), pages) << units;
    EXPECT_TRUE(gCalls == whole) << units;
  }
}

}  // namespace
