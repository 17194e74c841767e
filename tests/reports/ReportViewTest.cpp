// The report area of the report page: a report of many sections scrolled through shows each section as a label and
// a grid of its own would; a rebuild in slices gives way to a new choice of period and gives the control back also
// while a pass looks at activities it leaves out; cells are selected, copied and the table's popup menu used with
// the mouse and keys.

#include "ReportFrameFixture.h"
#include "controls/Indicator.h"
#include "treefile/TreeFiler.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

namespace {

class ReportViewTest : public ReportFrameTest {
protected:
  // Work on Days days from April 2026 on, so that a report by day has many sections.
  void AddDays(int Days) {
    for (int d = 0; d < Days; ++d)
      AddReportActivity(d % 2 ? f.Website : f.Internal, EncodeDateTime(2026, 4, 1, 9, 0, 0, 0) + d, 1 + d % 3,
                        QStringLiteral("Work"), 59, QStringLiteral("Day %1").arg(d));
  }
  void Show() {
    frame->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get(), WaitDeadlineMs));
  }
  TReportView& View() { return *frame->ScrollBox1; }
  // The page shown with the details of every project; the section of the table of "Internal".
  size_t ShowDetails() {
    Show();
    Enter();
    Check(frame->clbReportTypes, "Overviews", false);
    frame->BuildReport();
    return TableSection("Internal");
  }
  const TReportContent& Report() { return frame->Objects(); }

  // The section of the first table of that title.
  size_t TableSection(const QString& Title) {
    for (size_t i = 0; i < Report().size(); ++i)
      if (Report().Section(i).IsTable && Report().Table(Report().Section(i)).Title == Title)
        return i;
    return NoReportSection;
  }
  // The middle of a cell of a table in the viewport.
  QPoint CellCenter(size_t Section, int32_t Col, int32_t Row) {
    const TReportTable& table = Report().Table(Report().Section(Section));
    int32_t x = 0;
    for (int32_t c = 0; c < Col; ++c)
      x += table.Columns->Widths[static_cast<size_t>(c)] + 1;
    const QRect rect = View().SectionRect(Section);
    return {rect.left() + x + table.Columns->Widths[static_cast<size_t>(Col)] / 2,
            rect.top() + (Report().RowTop(table, Row) + Report().RowTop(table, Row + 1)) / 2};
  }

  // A section as it looks on its own: a heading as a label of its font on white, a table as a grid of the table
  // look, sized to its cells, holding it.
  QImage SectionPicture(size_t Section) {
    const TReportSection& section = Report().Section(Section);
    if (!section.IsTable) {
      // A label inside a window: a window of its own would keep its width within the screen's.
      QWidget holder;
      QLabel label(&holder);
      label.setTextFormat(Qt::PlainText);
      label.setText(Report().Heading(section).Heading.Text);
      label.setFont(ReportHeadingFont(Report().Heading(section)));
      QPalette palette = label.palette();
      palette.setColor(QPalette::WindowText, ToQColor(0x353535));
      palette.setColor(QPalette::Window, Qt::white);
      label.setPalette(palette);
      label.setAutoFillBackground(true);
      label.adjustSize();
      return label.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    TReportTableGrid grid(*frame->pgHourTable);
    grid.setFocusPolicy(Qt::NoFocus);
    grid.Bind(frame->Content(), Section);
    grid.resize(section.Width, section.Height);
    grid.show();
    return grid.grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(ReportViewTest, AReportOfManySectionsScrolledThroughShowsEachSectionInItsPlace) {
  AddDays(30);
  Show();
  Enter();
  Check(frame->clbReportTypes, "Timeline", true);
  Check(frame->clbStatus, "[Select all]", true);
  Check(frame->clbOptions, ShowBudgetsText, true);
  frame->cbPeriodType->setCurrentIndex(1);
  frame->BuildReport();
  ASSERT_GT(Report().size(), 150u);

  // The content tree holds the same sections in the same order.
  TTreeFilerNode tree;
  frame->BuildReportData(tree);
  ASSERT_EQ(tree.NodeCount(), static_cast<int>(Report().size()));
  for (size_t i = 0; i < Report().size(); ++i) {
    const TReportSection& section = Report().Section(i);
    TTreeFilerNode* item = tree.GetNodes("Items", static_cast<int>(i));
    if (section.IsTable)
      EXPECT_EQ(item->ReadString("ItemType", ""), "Table") << i;
    else
      EXPECT_EQ(item->ReadString("Label", ""), Report().Heading(section).Heading.Text) << i;
  }

  // Down the report in steps that cut tables between and across rows: every section shows where it stands, as on
  // its own, and each one comes into view.
  QScrollBar* bar = View().verticalScrollBar();
  QWidget* viewport = View().viewport();
  std::map<size_t, QImage> pictures;
  std::vector<size_t> seen;
  for (int value = 0;; value = std::min(value + viewport->height() * 2 / 3 + 7, bar->maximum())) {
    bar->setValue(value);
    const QImage shown = viewport->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QImage expected(shown.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    for (size_t i = 0; i < Report().size(); ++i) {
      const QRect rect = View().SectionRect(i);
      if (!rect.intersects(viewport->rect()))
        continue;
      if (!pictures.count(i))
        pictures[i] = SectionPicture(i);
      painter.drawImage(rect.topLeft(), pictures[i]);
      if (seen.empty() || seen.back() < i)
        seen.push_back(i);
    }
    painter.end();
    ASSERT_EQ(shown, expected) << "scrolled to " << value;
    if (value == bar->maximum())
      break;
  }
  ASSERT_EQ(seen.size(), Report().size());
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], i);
}

TEST_F(ReportViewTest, ANewPeriodChosenDuringARebuildShowsTheNewPeriodOnly) {
  AddDays(60);
  Show();
  Enter();
  Check(frame->clbReportTypes, "Timeline", true);
  frame->BuildSliceMilliseconds = 0;
  frame->cbPeriodType->setCurrentIndex(1);
  ASSERT_TRUE(WaitUntil([&] { return frame->Building() && Report().size() > 3; }));
  EXPECT_TRUE(frame->idBuilding->isVisible()) << "the busy sign turns while the report is made";
  EXPECT_TRUE(frame->idBuilding->Active());
  const int builds = frame->BuildCount();

  frame->cbPeriodType->setCurrentIndex(3);
  EXPECT_FALSE(frame->Building()) << "the choice stops the rebuild under way";
  ASSERT_TRUE(WaitUntil([&] { return frame->BuildCount() == builds + 1 && !frame->Building(); }));
  EXPECT_FALSE(frame->idBuilding->isVisible());
  EXPECT_EQ(View().Content(), frame->Content()) << "the view shows the new report";
  const QStringList shown = Outline();
  EXPECT_TRUE(shown.contains("## Period: April 2026"));
  EXPECT_FALSE(shown.join('\n').contains("Wednesday 1 April 2026")) << "nothing of the day report is left";

  frame->BuildReport();
  EXPECT_EQ(shown, Outline()) << "the same report as one made at once";
}

TEST_F(ReportViewTest, CellsAreSelectedCopiedAndThePopupMenuWorksOnItsTable) {
  const size_t internal = ShowDetails();
  ASSERT_NE(internal, NoReportSection);
  QWidget* viewport = View().viewport();

  // A click selects a cell of the table; a drag makes a range from it; Ctrl+C copies the range as the grid does.
  QTest::mouseClick(viewport, Qt::LeftButton, {}, CellCenter(internal, 2, 1));
  EXPECT_EQ(View().FocusSection(), internal);
  EXPECT_EQ(View().Current(internal), (TGridCoord{2, 1}));
  QTest::mousePress(viewport, Qt::LeftButton, {}, CellCenter(internal, 2, 1));
  QTest::mouseMove(viewport, CellCenter(internal, 3, 2));
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, CellCenter(internal, 3, 2));
  EXPECT_EQ(View().Anchor(internal), (TGridCoord{3, 2}));
  QTest::keyClick(&View(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text(), "Work\tTeam meeting\r\nWork\tReview\r\n");

  // Keys move the current cell within the table, Shift keeps the anchor.
  QTest::keyClick(&View(), Qt::Key_Down);
  EXPECT_EQ(View().Current(internal), (TGridCoord{2, 2}));
  EXPECT_EQ(View().Anchor(internal), (TGridCoord{2, 2}));
  QTest::keyClick(&View(), Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(View().Current(internal), (TGridCoord{3, 2}));
  EXPECT_EQ(View().Anchor(internal), (TGridCoord{2, 2}));

  // Another table keeps its own selection; its popup menu's "Copy All" copies that table.
  const size_t website = TableSection("Website");
  ASSERT_NE(website, NoReportSection);
  QStringList actions;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
      actions << action->text();
    for (QAction* action : menu->actions())
      if (action->text() == "Copy All")
        action->trigger();
    menu->close();
  });
  // Through the window, as the pointer does: the right button's press asks for the context menu.
  QTest::mouseClick(frame->windowHandle(), Qt::RightButton, {},
                    viewport->mapTo(frame.get(), CellCenter(website, 3, 1)));
  EXPECT_TRUE(actions.contains("Copy All")) << actions.join(", ").toStdString();
  const QString copied = QApplication::clipboard()->text();
  EXPECT_TRUE(copied.startsWith("In time\tOut time\tTask\tDescription\tStatus\tHours\tPrice\tTotal\r\n"))
      << copied.toStdString();
  EXPECT_TRUE(copied.contains("\tDesign <b>\"home\"</b> & menu\t"));
  EXPECT_TRUE(copied.contains("Total:"));
  EXPECT_EQ(View().Current(internal), (TGridCoord{3, 2})) << "the first table keeps its selection";
}

// A pass of a rebuild looks at every activity it is given, also those it leaves out (the budget pass at work, the
// hours pass of the details at budgets it sums, the timeline at budgets not shown), and a million of them must not
// hold the page: it gives the control back at least once per 1024 activities it looks at.
TEST_F(ReportViewTest, APassGivesTheControlBackAlsoOverTheActivitiesItLeavesOut) {
  constexpr int Many = 40000;
  struct TCase {
    const char* Type;
    const char* Task;
    // The pass is the budget pass: measured as the stretches it adds to the report without budgets.
    bool BudgetPass;
  } cases[] = {
      {"Overviews", "Work", true},
      {"Details", "Work", true},
      {"Details", "Budget", false},
      {"Timeline", "Budget", false},
  };
  // The stretches of a rebuild in slices of one stretch each (the event loop turns once a slice).
  const auto stretches = [this](bool Budgets) {
    Check(frame->clbOptions, ShowBudgetsText, Budgets);
    frame->tmUpdate->stop();
    frame->BuildSliceMilliseconds = 0;
    frame->RebuildInSlices();
    int count = 1;
    for (; frame->Building(); ++count)
      QCoreApplication::processEvents();
    return count;
  };
  for (const TCase& c : cases) {
    TQuillonProject* project = GetQuillon()->Projects().Add();
    project->SetName(QStringLiteral("Many %1 %2").arg(c.Type, c.Task));
    for (int i = 0; i < Many; ++i)
      AddReportActivity(project, EncodeDateTime(2026, 1, 5, 8, 0, 0, 0) + i / 96.0, 0.25, c.Task, 59,
                        QStringLiteral("Item %1").arg(i));
    Enter(project);
    OnlyType(c.Type);
    const int pass = c.BudgetPass ? stretches(true) - stretches(false) : stretches(false);
    EXPECT_GE(pass, Many / 1024) << c.Type << " over " << c.Task;
  }
}

TEST_F(ReportViewTest, ThePointerRestingOnACutTextShowsItWhole) {
  const QString text = QStringLiteral("A description far too long for its column, so that the table cuts it short");
  AddReportActivity(f.Internal, EncodeDateTime(2026, 1, 16, 9, 0, 0, 0), 1, "Work", 59, text);
  const size_t internal = ShowDetails();
  ASSERT_NE(internal, NoReportSection);
  QWidget* viewport = View().viewport();
  QLabel* hint = View().CommandGrid(internal).HintWindow();

  QTest::mouseMove(viewport, CellCenter(internal, 3, 2));
  EXPECT_FALSE(hint->isVisible()) << "not before the pointer rests";
  ASSERT_TRUE(WaitUntil([&] { return hint->isVisible(); }));
  EXPECT_EQ(hint->text(), text);
  QTest::mouseMove(viewport, CellCenter(internal, 4, 2));
  EXPECT_FALSE(hint->isVisible()) << "moving on hides it";
  EXPECT_FALSE(View().CommandGrid(internal).CellHintTimer()->isActive()) << "a text that fits its cell has no hint";
}

}  // namespace
