// The report's tables: the rebuild in slices, the overview, the details with their budget summaries, the timeline,
// the columns the options leave, and the report content tree.

#include "QuillonReportFrame.h"

#include "QuillonPrint.h"
#include "ReportTableGrid.h"
#include "ReportView.h"
#include "StartTimeOrder.h"
#include "base/Format.h"
#include "model/QuillonClients.h"
#include "treefile/TreeFiler.h"

#include <QElapsedTimer>
#include <QFontMetrics>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace {

const QString SStartTime = QStringLiteral("StartTime");
const QString SEndTime = QStringLiteral("EndTime");
const QString SDuration = QStringLiteral("Duration");
const QString SPrice = QStringLiteral("Price");
const QString STotal = QStringLiteral("Total");

// Returns the client's display text, or an empty string when the project has no client.
QString ClientText(const TQuillonProject& Project) {
  const TQuillonClient* client = Project.GetClient();
  return client ? client->GetDisplayText() : QString();
}

// Prices count as shown only when the project's cloud settings choose poPrice; any other option
// hides them. Detail and timeline lines are then marked hidden, and their amounts stay out of the
// table sums.
bool PricesShown(const TQuillonProject& Project) {
  return Project.CloudSettings().PriceOption() == TQuillonPriceOption::poPrice;
}

bool IsBudgetTask(TQuillonTaskType Type) {
  return Type == TQuillonTaskType::ttBudget;
}

// The activities of one period of the overview, in the order collected.
using TPeriodActivities = TBlockList<const TQuillonActivity*, 256>;

}  // namespace

// The table being filled: the sums of its lines, duration (days) and amount.
struct TReportFrame::TOpenTable {
  // Set to open with zero sums by NewTable and closed by CloseTable. Duration is kept in days and
  // turned into hours only on the total line when the decimal option is on.
  bool Open = false;
  TDateTime Duration = 0;
  double Amount = 0;
};

namespace {

// The order of the tests matters. Any status other than open gives Closed, even for a budget task.
// An open budget task is Budget whatever its active state. Only open non-budget activities are
// told apart by active state.
TReportLineMark MarkOf(const TQuillonActivity& Activity) {
  if (Activity.StatusType() != TQuillonStatusType::qlsOpen)
    return TReportLineMark::Closed;
  if (IsBudgetTask(Activity.TaskType()))
    return TReportLineMark::Budget;
  switch (Activity.ActiveState()) {
  case TQuillonActiveState::asActive: return TReportLineMark::Running;
  case TQuillonActiveState::asRemote: return TReportLineMark::Remote;
  default: return TReportLineMark::Open;
  }
}

// A line of one activity: times, duration (hours when Decimal), the task text given, the description, status,
// prices (hidden ones marked and 0) and user.
void FillActivityLine(TReportLine& Line, const TQuillonActivity& Activity, const QString& TaskText, bool Decimal,
                      bool Prices, bool Users) {
  Line.StartTime = Activity.StartTime();
  Line.EndTime = Activity.EndTime();
  const TDateTime duration = Activity.Duration();
  // Durations are TDateTime days, so hours are days times 24: a quarter-day activity (0.25) shows
  // as 6.
  Line.Duration = Decimal ? duration * 24 : duration;
  Line.Task = TaskText;
  Line.Description = Activity.Description();
  Line.Status = Activity.Status();
  if (Prices) {
    Line.Price = Activity.Price();
    Line.Total = Activity.Euro();
  } else {
    // With hidden prices both amounts are zeroed and the line is flagged, so the line shows no
    // amount.
    Line.HiddenPrice = true;
    Line.Price = 0;
    Line.Total = 0;
  }
  // The user is written only when users are displayed; otherwise the field keeps whatever the line
  // already had.
  if (Users)
    Line.User = Activity.UserName();
  Line.Mark = MarkOf(Activity);
}

// Lines made (or activities looked at) between two checkpoints of a rebuild. A line can take tens of microseconds
// on a busy machine (the first write to the texts it shares with the model faults in their pages), so the slice's
// clock is read often enough that a slice ends on time.
constexpr int LinesPerStep = 32;
// Activities a rebuild filters between two checkpoints.
constexpr qsizetype FilteredPerStep = 8192;

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Rebuild

TResumableWork TReportFrame::CollectActivities(std::vector<TQuillonProject*> Projects, const TQuillonFilter& Filter,
                                               TQuillonActivityList& Activities) {
  // Reserves for the list's present entries plus every activity of every project, so appending the
  // filtered results never reallocates, even though the filter may keep fewer.
  qsizetype all = Activities.Count();
  for (const TQuillonProject* project : Projects)
    all += project->Activities().Count();
  Activities.Reserve(all);
  for (const TQuillonProject* project : Projects)
    for (qsizetype from = 0; from < project->Activities().Count(); from += FilteredPerStep) {
      project->GetFilteredList(&Filter, Activities, from, FilteredPerStep);
      co_yield TCheckpoint{};
    }
}

void TReportFrame::ClearReport() {
  // The running rebuild writes into fContent, so it is cancelled before the content is swapped for
  // an empty one with default layout.
  CancelBuild();
  SetContent(std::make_shared<TReportContent>());
  ShowBusy(false);
}

void TReportFrame::SetContent(std::shared_ptr<TReportContent> Content) {
  // The scroll box is handed the new content first. The old one is freed on a pool thread only
  // when this local holds its last reference; otherwise its last remaining holder frees it.
  std::shared_ptr<TReportContent> previous = std::exchange(fContent, std::move(Content));
  ScrollBox1->SetContent(fContent);
  // A report of a million lines takes a good part of a second to free: a pool thread frees it (it is plain data
  // and shares nothing but immutable strings), so that a new choice does not wait for it.
  if (previous && previous.use_count() == 1)
    QThreadPool::globalInstance()->start([previous = std::move(previous)]() mutable { previous.reset(); });
}

void TReportFrame::BuildReport() {
  // Builds the whole report at once, whereas RebuildInSlices builds one time slice now and leaves
  // the rest to the slice timer.
  StartBuild();
  FinishBuild();
}

void TReportFrame::RebuildInSlices() {
  StartBuild();
  ContinueBuild();
}

void TReportFrame::StartBuild() {
  // Each rebuild bumps the build count, cancels any running work and takes a fresh snapshot of the
  // filter state, from which the filter, the users flag and the counted projects are all derived.
  ++fBuildCount;
  // A rebuild asked for meanwhile is this one.
  tmUpdate->stop();
  CancelBuild();
  fState = FilterState();
  DisplayUsers = fState.DisplayUsers();
  fFilter = ::BuildFilter(fState);
  fProjects = CountedProjects(fState);
  TStringList formats = pgHourTable->Formats();
  const QString currency = GetQuillon()->CurrencyGridFormat();
  // The template grid's Price and Total columns take the current currency format before any table
  // columns are derived from it.
  for (const QString& name : {SPrice, STotal})
    formats.SetStrings(pgHourTable->GetValueIndex(name), currency);
  pgHourTable->SetFormats(formats);
  ScrollBox1->ApplyTemplate();
  // These caches depend on the options and period type just taken, so they are emptied for every
  // rebuild.
  fColumns.clear();
  fHeadingSizes = {};
  fPeriodTexts.clear();
  // The new content takes its layout from the template grid: its x position, its first row height,
  // its default row height and its 3D flag.
  SetContent(std::make_shared<TReportContent>(TReportLayout{pgHourTable->x(), pgHourTable->GetRowHeights(0),
                                                            pgHourTable->DefaultRowHeight(), pgHourTable->Ctl3D()}));
  // The freed-object count at the start is what ResumeBuild compares against to detect that model
  // objects went away.
  fBuildFreed = QuillonFreedObjects();
  fBuild = BuildSteps();
  ShowBusy(true);
}

void TReportFrame::CancelBuild() {
  fBuild.Reset();
  fSlice->stop();
}

TResumableWork TReportFrame::BuildSteps() {
  // Sections come in a fixed order: overview, details, then timeline. Each inner work runs to its
  // end, and every checkpoint it reaches is passed outward so a slice can stop there.
  if (fState.Overviews)
    for (TResumableWork work = UpdateOverViews(); work.Resume();)
      co_yield TCheckpoint{};
  if (fState.Details)
    for (TResumableWork work = UpdateDetails(); work.Resume();)
      co_yield TCheckpoint{};
  if (fState.Timeline)
    for (TResumableWork work = UpdateChrono(); work.Resume();)
      co_yield TCheckpoint{};
}

bool TReportFrame::ResumeBuild() {
  // An activity or project the rebuild may hold was freed meanwhile: it starts again from the model as it is.
  if (fBuildFreed != QuillonFreedObjects())
    StartBuild();
  return fBuild.Resume();
}

void TReportFrame::ContinueBuild() {
  // The clock is checked only between checkpoints, so a slice can overrun BuildSliceMilliseconds
  // by one step. The small step sizes above keep that short.
  QElapsedTimer slice;
  slice.start();
  while (ResumeBuild())
    if (slice.elapsed() >= BuildSliceMilliseconds) {
      // Before yielding, the scroll box learns the content grew, and fSlice is started so the rest
      // of the build runs later.
      ScrollBox1->ContentGrown();
      fSlice->start();
      return;
    }
  EndBuild();
}

void TReportFrame::FinishBuild() {
  // This does nothing when no build is running. Otherwise the slice timer is stopped so no slice
  // fires on work this call completes.
  if (!fBuild.Running())
    return;
  fSlice->stop();
  while (ResumeBuild()) {
  }
  EndBuild();
}

void TReportFrame::EndBuild() {
  // Finishing resets the work and refreshes the print preview, but only when it is visible and not
  // rendering at that moment.
  fBuild.Reset();
  ScrollBox1->ContentGrown();
  ShowBusy(false);
  // A rendering going on took the report as it finished it.
  if (fPrintPreview && !fPrintPreview->isHidden() && !fPrintPreview->Running())
    fPrintPreview->UpdatePreview();
  // When exactly one project is checked, the settings of that one project are stored.
  const auto checked = std::count_if(fState.Projects.Items.begin(), fState.Projects.Items.end(),
                                     [](const TReportCheckItem& item) { return item.Checked; });
  if (checked == 1)
    for (const TReportCheckItem& item : fState.Projects.Items)
      if (item.Checked)
        StoreSettings(ProjectSettingName(item.Text), false);
}

const std::shared_ptr<TReportContent>& TReportFrame::FinishedContent() {
  // Any running build is completed synchronously first, so callers always get the whole report.
  FinishBuild();
  return fContent;
}

// ---------------------------------------------------------------------------------------------------------------
// Placing headings and tables

QString TReportFrame::AddHeading(const QString& Text, int32_t Tag, bool Bold, int32_t PointSize, int32_t Gap) {
  // Heading sizes come from the fHeadingSizes cache. The text is returned so UpdateChrono can
  // reuse the last heading as a table title.
  const TReportSectionHeading heading{{Text, Tag}, Bold, PointSize};
  const QSize size = fHeadingSizes.Size(heading);
  fContent->AddHeading(heading, size.width(), size.height(), Gap);
  return Text;
}

const TReportFrame::TPeriodTexts& TReportFrame::PeriodTexts(int32_t Period) {
  // One entry is kept per period number and cleared each rebuild. Headings are indexed by suffix:
  // 0 is "Period: X", 1 adds " - Budget" and 2 adds " - Hours".
  auto found = fPeriodTexts.find(Period);
  if (found == fPeriodTexts.end()) {
    const QString caption = PeriodToStr(Period, fState.Period(), true);
    const QString heading = QStringLiteral("Period: ") + caption;
    found = fPeriodTexts.insert(
        Period, {caption, {heading, heading + QStringLiteral(" - Budget"), heading + QStringLiteral(" - Hours")}});
  }
  return found.value();
}

QSize TReportHeadingSizes::Size(const TReportSectionHeading& Heading) {
  // The key packs point size and boldness into one number. 12 plain gives 24, 12 bold gives 25 and
  // 18 bold gives 37; each size and weight pair gets a distinct key.
  const int32_t font = Heading.PointSize * 2 + (Heading.Bold ? 1 : 0);
  auto found = fFonts.find(font);
  if (found == fFonts.end())
    found = fFonts.emplace(font, TFont{QFontMetrics(ReportHeadingFont(Heading)), {}}).first;
  TFont& measured = found->second;
  const auto size = measured.Sizes.constFind(Heading.Heading.Text);
  if (size != measured.Sizes.constEnd())
    return size.value();
  // Measured once per text and font inside a 2000 by 2000 box, left aligned, then cached.
  const QSize result =
      measured.Metrics.boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignLeft, Heading.Heading.Text).size();
  measured.Sizes.insert(Heading.Heading.Text, result);
  return result;
}

void TReportFrame::AdjustColumns(TReportTableColumns& Columns) {
  // The parallel lists are turned into one column vector, trimmed or changed by
  // AdjustReportColumns according to the time-column, users, price and decimal options, then
  // written back.
  TReportColumns columns;
  for (int32_t c = 0; c < Columns.Titles.Count(); ++c)
    columns.push_back(
        {Columns.Titles[c], Columns.ValueNames[c], Columns.Formats[c], Columns.Widths[static_cast<size_t>(c)]});
  AdjustReportColumns(columns, fState.Option(roTimeColumns), DisplayUsers, fState.Option(roPrices),
                      fState.Option(roDecimal), GetQuillon()->DecimalResolution());
  // Clearing everything, Values included, before refilling keeps all parallel lists the same
  // length as the adjusted columns.
  Columns = {};
  for (const TReportColumn& column : columns) {
    Columns.Titles.Add(column.Title);
    Columns.ValueNames.Add(column.ValueName);
    Columns.Formats.Add(column.Format);
    Columns.Widths.push_back(column.Width);
    Columns.Values.push_back(ReportValueOf(column.ValueName));
  }
}

std::shared_ptr<const TReportTableColumns> TReportFrame::TableColumns(
    const std::vector<std::pair<int, QString>>& Titles) {
  // A linear lookup keyed by the title overrides. The overview uses {3 Project, 4 Status}, the
  // details use none and the timeline uses {2 Project}, so at most a few entries exist per build.
  for (const auto& [titles, columns] : fColumns)
    if (titles == Titles)
      return columns;
  TReportTableColumns columns;
  for (int32_t c = 0; c < pgHourTable->ColCount(); ++c) {
    columns.Titles.Add(pgHourTable->ColumnHeaders()[c]);
    columns.ValueNames.Add(pgHourTable->ValueNames()[c]);
    columns.Formats.Add(pgHourTable->Formats()[c]);
    columns.Widths.push_back(pgHourTable->GetColWidths(c));
  }
  // Override indexes address columns of the template grid before AdjustColumns removes any.
  for (const auto& [index, title] : Titles)
    columns.Titles.SetStrings(index, title);
  AdjustColumns(columns);
  auto shared = std::make_shared<const TReportTableColumns>(std::move(columns));
  fColumns.emplace_back(Titles, shared);
  return shared;
}

TReportTable& TReportFrame::NewTable(TOpenTable& Table, std::shared_ptr<const TReportTableColumns> Columns,
                                     int32_t SelectionLumaOffset) {
  // Resets the sums, marks the table open and opens a table in the content that shares the given
  // columns.
  Table = {true, 0, 0};
  TReportTable& table = fContent->OpenTable(std::move(Columns));
  table.SelectionLumaOffset = SelectionLumaOffset;
  return table;
}

void TReportFrame::CloseTable(TOpenTable& Table, bool StatusTotal, int32_t SpacerHeight) {
  // The spacer must be set on the open table before CloseTable, which returns that table's total
  // line.
  fContent->OpenedTable().SpacerHeight = SpacerHeight;
  TReportLine& total = fContent->CloseTable(ScaleForDpi(10));
  total.Total = Table.Amount;
  total.Duration = fState.Option(roDecimal) ? Table.Duration * 24 : Table.Duration;
  (!StatusTotal && DisplayUsers ? total.User : total.Status) = QStringLiteral("Total:");
  Table.Open = false;
}

// ---------------------------------------------------------------------------------------------------------------
// Overview

TResumableWork TReportFrame::UpdateOverViews() {
  const bool budgets = fState.ShowsBudgets();
  const bool decimal = fState.Option(roDecimal);
  const TQuillonPeriodType period = fState.Period();
  // The overview works on a copy of the filter that takes standard and fixed-price tasks, plus
  // budget tasks only when budgets are shown.
  TQuillonFilter filter = fFilter;
  filter.SetTaskTypes(budgets ? TQuillonTaskTypeSet{TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice,
                                                    TQuillonTaskType::ttBudget}
                              : TQuillonTaskTypeSet{TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice});
  AddHeading(QStringLiteral("Overview"), 1, true, 18, ScaleForDpi(2));
  TQuillonActivityList activities;
  for (TResumableWork work = CollectActivities(fProjects, filter, activities); work.Resume();)
    co_yield TCheckpoint{};
  const std::shared_ptr<const TReportTableColumns> columns =
      TableColumns({{3, QStringLiteral("Project")}, {4, QStringLiteral("Status")}});
  // With budgets, a pass over the budget lines, then one over the others. The lines are in the order of their keys,
  // which begin with the period's number as text and tell budgets apart: a pass makes each period's lines apart
  // (from its activities in the order collected, so that a line sums its activities as one list of all lines
  // would), the periods following in the order of their texts. A line then joins a short list, and a period's list
  // is freed once its lines are on the page. A period's list grows in blocks (with no period it holds nearly every
  // activity), and every activity a pass looks at counts towards the next checkpoint, those it leaves out too.
  std::vector<bool> passes = budgets ? std::vector<bool>{true, false} : std::vector<bool>{false};
  // The count runs across both passes and all three phases (bucketing, adding, writing), so
  // checkpoints come every 32 units of work overall.
  size_t done = 0;
  for (const bool budgetPass : passes) {
    // Suffix picks the PeriodTexts heading: 0 without budgets, 1 in the budget pass, 2 in the
    // hours pass.
    const int suffix = !budgets ? 0 : budgetPass ? 1 : 2;
    const QString title = !budgets   ? QStringLiteral("Overview")
                          : budgetPass ? QStringLiteral("Overview - Budgets")
                                       : QStringLiteral("Overview - Hours");
    std::vector<int32_t> periods;
    std::vector<TPeriodActivities> byPeriod;
    std::unordered_map<int32_t, size_t> indexes;
    for (qsizetype i = 0; i < activities.Count(); ++i) {
      if (++done % LinesPerStep == 0)
        co_yield TCheckpoint{};
      const TQuillonActivity* activity = activities.GetActivity(i);
      if (IsBudgetTask(activity->TaskType()) != budgetPass)
        continue;
      // Buckets are made in order of first appearance. Activities in periods 5, 3, 5 give the
      // indexes {5: 0, 3: 1}, the periods [5, 3] and two buckets.
      const auto [found, added] = indexes.try_emplace(activity->GetPeriod(period), periods.size());
      if (added) {
        periods.push_back(found->first);
        byPeriod.emplace_back();
      }
      byPeriod[found->second].emplace_back() = activity;
    }
    // The periods by the text of their numbers, each text made once.
    std::vector<std::pair<QString, size_t>> order;
    order.reserve(periods.size());
    for (size_t index = 0; index < periods.size(); ++index)
      order.emplace_back(QString::number(periods[index]), index);
    // The sort is by text, not by number, matching the line keys: periods 9 and 10 come out as
    // "10" before "9". Period numbers are unique, so texts never tie.
    std::sort(order.begin(), order.end());
    for (const auto& [text, index] : order) {
      // A fresh item list per period sums that period's activities into lines by key.
      TQuillonReportItemList items(period, MakeKeyOptions(false, DisplayUsers));
      const TPeriodActivities& periodActivities = byPeriod[index];
      for (size_t a = 0; a < periodActivities.size(); ++a) {
        items.AddActivity(*periodActivities[a]);
        if (++done % LinesPerStep == 0)
          co_yield TCheckpoint{};
      }
      // Assigning an empty list frees the period's blocks once its activities are summed.
      byPeriod[index] = {};
      TOpenTable table;
      for (qsizetype i = 0; i < items.Count(); ++i) {
        const TQuillonReportItem* item = items.GetItem(i);
        // A heading and table appear only once a period yields at least one item.
        if (!table.Open) {
          const TPeriodTexts& texts = PeriodTexts(item->Period());
          if (period != TQuillonPeriodType::qlpNone)
            AddHeading(texts.Headings[suffix], 2, true, 12, ScaleForDpi(2));
          TReportTable& grid = NewTable(table, columns, 0);
          grid.Title = title;
          grid.Period = texts.Caption;
          grid.Overview = true;
        }
        TReportLine& line = fContent->AddLine();
        const TQuillonProject* project = item->Project();
        line.StartTime = item->StartTime();
        line.EndTime = item->EndTime();
        line.Description = item->GetProjectName();
        // The client's text is appended in parentheses, giving "Project (Client)".
        if (project && project->GetClient())
          line.Description += QStringLiteral(" (") + ClientText(*project) + u')';
        line.Task = item->Task();
        line.Status = item->Status();
        if (DisplayUsers)
          line.User = item->User();
        line.Duration = decimal ? item->Duration() * 24 : item->Duration();
        line.Price = item->GetEuro();
        line.Total = item->GetTotal();
        // Only items of a project that hides prices are marked hidden; an item without a project
        // shows its prices.
        line.HiddenPrice = project && !PricesShown(*project);
        // The table sums take each item's duration in days and its total.
        table.Duration += item->Duration();
        table.Amount += item->GetTotal();
        if (++done % LinesPerStep == 0)
          co_yield TCheckpoint{};
      }
      // Overview tables close with the Status-column label and a spacer of 3.
      if (table.Open)
        CloseTable(table, true, 3);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Details

TResumableWork TReportFrame::UpdateDetails() {
  const bool budgets = fState.ShowsBudgets();
  const bool decimal = fState.Option(roDecimal);
  const TQuillonPeriodType period = fState.Period();
  // Every detail table shares the one column set without title overrides.
  const std::shared_ptr<const TReportTableColumns> columns = TableColumns({});
  for (TQuillonProject* project : fProjects) {
    const bool prices = PricesShown(*project);
    // These sums feed AddBudgetSummary. Budget figures come from budget activities seen in the
    // hours pass; spent figures come from the non-budget lines listed there.
    double budgetHours = 0, budgetAmount = 0, spentHours = 0, spentAmount = 0;
    TQuillonActivityList activities;
    for (TResumableWork work = CollectActivities({project}, fFilter, activities); work.Resume();)
      co_yield TCheckpoint{};
    activities.Sort();
    const TQuillonClient* client = project->GetClient();
    QString heading = QStringLiteral("Project ") + project->Name();
    if (client)
      heading += QStringLiteral(" - Client ") + client->GetDisplayText();
    AddHeading(heading, 1, true, 18, ScaleForDpi(2));

    // With budgets, the budget lines come first, then the hours lines; otherwise there is only the
    // hours pass.
    std::vector<bool> passes = budgets ? std::vector<bool>{true, false} : std::vector<bool>{false};
    for (const bool budgetPass : passes) {
      const int suffix = !budgets ? 0 : budgetPass ? 1 : 2;
      TOpenTable table;
      std::optional<int32_t> current;
      for (qsizetype i = 0; i < activities.Count(); ++i) {
        // Every activity looked at counts towards the next checkpoint, those the pass leaves out too.
        if (i % LinesPerStep == LinesPerStep - 1)
          co_yield TCheckpoint{};
        TQuillonActivity* activity = activities.GetActivity(i);
        const bool budget = IsBudgetTask(activity->TaskType());
        // In the hours pass a budget activity is not listed but added to the budget sums, so each
        // is counted once whichever passes run. Its amount counts only when prices are shown.
        if (!budgetPass && budget) {
          budgetHours += activity->Duration();
          if (prices)
            budgetAmount += activity->Euro();
          continue;
        }
        if (budgetPass != budget)
          continue;
        const int32_t activityPeriod = activity->GetPeriod(period);
        // A new heading and table start whenever the period differs from the previous activity's,
        // so a period that recurs after another gets a second table.
        if (!current || *current != activityPeriod) {
          if (table.Open)
            CloseTable(table, false, ScaleForDpi(3));
          current = activityPeriod;
          const TPeriodTexts& texts = PeriodTexts(activityPeriod);
          if (period != TQuillonPeriodType::qlpNone)
            AddHeading(texts.Headings[suffix], 2, false, 12, ScaleForDpi(2));
          // Detail tables use a selection luma offset of -20; overview tables use 0.
          TReportTable& grid = NewTable(table, columns, -20);
          grid.Title = project->Name();
          if (client) {
            grid.Client = client->Name();
            grid.Contact = client->Contact();
          }
          grid.Period = texts.Caption;
        }
        FillActivityLine(fContent->AddLine(), *activity, activity->TaskName(), decimal, prices, DisplayUsers);
        const TDateTime duration = activity->Duration();
        // Amounts enter the table and the spent sum only when the project shows prices; durations
        // always do.
        if (prices) {
          table.Amount += activity->Euro();
          if (!budgetPass)
            spentAmount += activity->Euro();
        }
        table.Duration += duration;
        if (!budgetPass)
          spentHours += duration;
      }
      if (table.Open)
        CloseTable(table, false, ScaleForDpi(3));
    }
    // A summary is added only when some budget hours or amount is positive.
    if (budgetHours > 0 || budgetAmount > 0)
      AddBudgetSummary(*project, budgetHours, budgetAmount, spentHours, spentAmount);
    // A checkpoint after each project keeps a run of small projects from running past a slice.
    co_yield TCheckpoint{};
  }
}

void TReportFrame::AddBudgetSummary(TQuillonProject& Project, double BudgetHours, double BudgetAmount,
                                    double SpentHours, double SpentAmount) {
  const bool decimal = fState.Option(roDecimal);
  AddHeading(QStringLiteral("Budget:"), 2, false, 12, ScaleForDpi(2));
  // The verdict may lack an hours or an amount value. The matching column of the summary's copied
  // columns is then given the format "_".
  const TBudgetVerdict verdict = ComputeBudgetVerdict(BudgetHours, BudgetAmount, SpentHours, SpentAmount);
  // A copy is taken so the shared detail columns keep their formats.
  TReportTableColumns columns = *TableColumns({});
  for (int32_t c = 0; c < columns.Formats.Count(); ++c) {
    const TReportValue value = columns.Values[static_cast<size_t>(c)];
    if ((value == TReportValue::Total && !verdict.Amount) || (value == TReportValue::Duration && !verdict.Hours))
      columns.Formats.SetStrings(c, QStringLiteral("_"));
  }
  TOpenTable open;
  TReportTable& table = NewTable(open, std::make_shared<const TReportTableColumns>(std::move(columns)), -20);
  table.Title = Project.Name();
  if (const TQuillonClient* client = Project.GetClient()) {
    table.Client = client->Name();
    table.Contact = client->Contact();
  }
  table.IsBudget = true;
  table.SpacerHeight = ScaleForDpi(3);
  // Converts days to hours when decimal: 1.5 days shows as 36.
  const auto hours = [decimal](double days) { return decimal ? days * 24 : days; };
  const bool users = DisplayUsers;
  // Row labels go into the User column when users are displayed, otherwise into Status, like
  // CloseTable's label for detail tables.
  const auto row = [users](TReportLine& line, const QString& word) -> TReportLine& {
    (users ? line.User : line.Status) = word;
    return line;
  };
  TReportLine& budget = row(fContent->AddLine(), QStringLiteral("Budget"));
  budget.Duration = hours(BudgetHours);
  budget.Total = BudgetAmount;
  TReportLine& spend = row(fContent->AddLine(), QStringLiteral("Spend"));
  spend.Duration = hours(SpentHours);
  spend.Total = SpentAmount;
  // The verdict row is the table's closing total line, filled only with the values the verdict
  // has.
  TReportLine& result = row(fContent->CloseTable(ScaleForDpi(10)), verdict.Word);
  if (verdict.Hours)
    result.Duration = hours(*verdict.Hours);
  if (verdict.Amount)
    result.Total = *verdict.Amount;
}

// ---------------------------------------------------------------------------------------------------------------
// Timeline

TResumableWork TReportFrame::UpdateChrono() {
  const bool budgets = fState.ShowsBudgets();
  const bool decimal = fState.Option(roDecimal);
  const TQuillonPeriodType period = fState.Period();
  // The last heading titles the timeline's tables: "Time report" when there is no period,
  // otherwise the latest period heading.
  QString lastHeading = AddHeading(QStringLiteral("Time report"), 1, true, 18, 2);
  TQuillonActivityList activities;
  for (TResumableWork work = CollectActivities(fProjects, fFilter, activities); work.Resume();)
    co_yield TCheckpoint{};
  // Sorted a run at a time; the runs merge as the lines are written.
  TStartTimeOrder order(activities);
  // Runs are sorted one per checkpoint. Next then merges them in start-time order, returning null
  // after the last activity.
  while (order.SortRun())
    co_yield TCheckpoint{};
  co_yield TCheckpoint{};
  const std::shared_ptr<const TReportTableColumns> columns = TableColumns({{2, QStringLiteral("Project")}});
  TOpenTable table;
  std::optional<int32_t> current;
  qsizetype i = 0;
  while (TQuillonActivity* activity = order.Next()) {
    // Every activity taken counts towards the next checkpoint, the budget activities left out too.
    if (++i % LinesPerStep == 0)
      co_yield TCheckpoint{};
    const TQuillonProject* project = activity->Project();
    const bool prices = PricesShown(*project);
    const bool budget = IsBudgetTask(activity->TaskType());
    // Budget activities are skipped unless budgets are shown. When shown, they are listed but kept
    // out of the table sums.
    if (budget && !budgets)
      continue;
    const int32_t activityPeriod = activity->GetPeriod(period);
    if (!current || *current != activityPeriod) {
      if (table.Open)
        CloseTable(table, false, ScaleForDpi(3));
      current = activityPeriod;
      const TPeriodTexts& texts = PeriodTexts(activityPeriod);
      if (period != TQuillonPeriodType::qlpNone)
        lastHeading = AddHeading(texts.Headings[0], 2, false, 12, ScaleForDpi(2));
      TReportTable& grid = NewTable(table, columns, -20);
      grid.Title = lastHeading;
      grid.Period = texts.Caption;
    }
    TReportLine& line = fContent->AddLine();
    // In the timeline the Task column holds the project name, and the task name is shown after the
    // description.
    FillActivityLine(line, *activity, project->Name(), decimal, prices, DisplayUsers);
    line.DescriptionTask = activity->TaskName();
    line.TaskAfterDescription = true;
    const TDateTime duration = activity->Duration();
    if (!budget) {
      table.Duration += duration;
      if (prices)
        table.Amount += activity->Euro();
    }
  }
  if (table.Open)
    CloseTable(table, false, ScaleForDpi(3));
}

// ---------------------------------------------------------------------------------------------------------------
// Content tree

void TReportFrame::BuildReportData(TTreeFilerNode& Node) {
  // Finishes any running build, then writes the complete content as seen through the template
  // grid.
  TReportContentObjects objects(FinishedContent(), *pgHourTable);
  WriteReportData(objects, Node);
}

namespace {

// Item Index of the content tree without its rows: a heading's type and label, or a table's type and columns.
// Returns the table when the object is one.
TFloatGridEx* WriteReportItemHead(TReportObjects& Objects, size_t Index, TTreeFilerNode& Item) {
  static const QStringList rightAligned = {SStartTime, SEndTime, SDuration, SPrice, STotal};
  if (const TReportHeading* heading = Objects.Heading(Index)) {
    // Tag 2 becomes a SubHeader; every other tag becomes a Header.
    Item.WriteString(QStringLiteral("ItemType"), heading->Tag == 2 ? QStringLiteral("SubHeader") : QStringLiteral("Header"));
    Item.WriteString(QStringLiteral("Label"), heading->Text);
    return nullptr;
  }
  TFloatGridEx* grid = Objects.Table(Index);
  if (!grid)
    return nullptr;
  Item.WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
  const int32_t cols = grid->ColCount();
  // Widths are written as fractions of the total: widths 50 and 150 give 0.25 and 0.75. A zero
  // total writes 0 for every column.
  double sum = 0;
  for (int32_t c = 0; c < cols; ++c)
    sum += grid->GetColWidths(c);
  for (int32_t c = 0; c < cols; ++c) {
    TTreeFilerNode* column = Item.AddUnChecked(QStringLiteral("Column"), c);
    const QString name = grid->GetSafeValueName(c);
    column->WriteString(QStringLiteral("Name"), name);
    column->WriteString(QStringLiteral("Title"), grid->GetCells(c, 0));
    column->WriteDouble(QStringLiteral("Width"), sum > 0 ? grid->GetColWidths(c) / sum : 0);
    // Mode is 1 for the time, duration, price and total columns listed above, and 0 for all
    // others.
    column->WriteInteger(QStringLiteral("Mode"), rightAligned.contains(name) ? 1 : 0);
  }
  return grid;
}

// The cells of grid row Row as the children "Cell[c]" of Node.
void WriteReportCells(TFloatGridEx& Grid, int32_t Row, TTreeFilerNode& Node) {
  const int32_t cols = Grid.ColCount();
  // Reserves a node for each column, then adds one Cell child per column holding the cell's
  // display text.
  Node.ReserveNodes(cols);
  for (int32_t c = 0; c < cols; ++c)
    Node.AddUnChecked(QStringLiteral("Cell"), c)->SetAsString(Grid.GetCellDisplay(c, Row));
}

}  // namespace

void WriteReportData(TReportObjects& Objects, TTreeFilerNode& Node) {
  // Existing children are removed first, and each content object becomes an Items child numbered
  // by its index.
  Node.RemoveChilds();
  for (size_t i = 0; i < Objects.size(); ++i) {
    TTreeFilerNode* item = Node.AddUnChecked(QStringLiteral("Items"), static_cast<int>(i));
    TFloatGridEx* grid = WriteReportItemHead(Objects, i, *item);
    if (!grid)
      continue;
    const int32_t rows = grid->RowCount();
    item->ReserveNodes(grid->ColCount() + rows);
    // Row 0 holds the titles. Rows 1 to rows-3 become Row 0 onward, row rows-2 is not written, and
    // the last row is the total. A six-row grid writes data rows 1 to 3 as Row 0 to 2 and row 5 as
    // TotalRow.
    for (int32_t r = 1; r <= rows - 3; ++r)
      WriteReportCells(*grid, r, *item->AddUnChecked(QStringLiteral("Row"), r - 1));
    WriteReportCells(*grid, rows - 1, *item->GetNodeByName(QStringLiteral("TotalRow")));
  }
}

TReportTemplateText::TReportTemplateText(TContent Content, TFloatGridEx& Template, const TTreeFilerNode& Data,
                                         TGathered Gathered)
    : fContent(std::move(Content)), fGathered(std::move(Gathered)), fTemplate(Template) {
  // The given data tree is copied, so the caller's tree is not needed after construction.
  Data.CopyTo(fValues);
}

TTextProgress TReportTemplateText::Progress() const {
  // Until the content is ready, progress reports the gathered count (0 without a gatherer) over a
  // total of 0. After that it reports rows written over all table rows.
  if (!fObjects)
    return {fGathered ? fGathered() : 0, 0};
  return {fRowsWritten, fRows};
}

TReportTemplateText::~TReportTemplateText() = default;

bool TReportTemplateText::Next(QByteArray& Piece) {
  if (fDone)
    return false;
  if (!fObjects) {
    // The report is finished first (a slice of its building at a time).
    std::shared_ptr<const TReportContent> content = fContent();
    // While the content is not yet available, true is returned without touching Piece, so the
    // caller asks again.
    if (!content)
      return true;
    fObjects = std::make_unique<TReportContentObjects>(std::move(content), fTemplate);
    fRows = fObjects->TableRows();
    // The root is opened and its copied children are written at depth 1 before any report item.
    fWriter.Start(fValues, 0);
    for (int i = 0; i < fValues.NodeCount(); ++i)
      fWriter.Node(*fValues.GetNodeByIndex(i), 1);
  }
  constexpr size_t PieceBytes = 1 << 16;
  // Writing continues until at least 64 KiB (65536 bytes) is buffered or the end is written, so a
  // piece can exceed that by one step's output.
  while (fWriter.Size() < PieceBytes && !fDone)
    WriteSome();
  fWriter.TakeText(Piece);
  return true;
}

// Writes the next heading, the next table's head, a batch of its rows or its end.
void TReportTemplateText::WriteSome() {
  if (!fGrid) {
    // A null fGrid means the writer is between items. After the last item, the root is closed and
    // the text ends.
    if (fItem == fObjects->size()) {
      fWriter.End(fValues, 0);
      fDone = true;
      return;
    }
    // Fresh trees, since a tree keeps the texts of the nodes it removed.
    fItemTree = std::make_unique<TTreeFilerNode>();
    fItemNode = fItemTree->AddUnChecked(QStringLiteral("Items"), static_cast<int>(fItem));
    fGrid = WriteReportItemHead(*fObjects, fItem, *fItemNode);
    // A heading is written as one complete node and the writer moves to the next item.
    if (!fGrid) {
      fWriter.Node(*fItemNode, 1);
      ++fItem;
      return;
    }
    // A table's node is opened and its column children written. Its head counts as one row, and
    // writing starts at grid row 1, past the titles.
    fWriter.Start(*fItemNode, 1);
    for (int i = 0; i < fItemNode->NodeCount(); ++i)
      fWriter.Node(*fItemNode->GetNodeByIndex(i), 2);
    fRow = 1;
    ++fRowsWritten;
    return;
  }
  const int32_t count = fGrid->RowCount();
  constexpr int32_t RowsPerStep = 256;
  TTreeFilerNode rows;
  // At most 256 rows go per call. With a RowCount of 600, calls write rows 1 to 256, 257 to 512,
  // then 513 to 597, and the next call writes the total.
  for (const int32_t last = std::min(count - 3, fRow + RowsPerStep - 1); fRow <= last; ++fRow) {
    TTreeFilerNode* row = rows.AddUnChecked(QStringLiteral("Row"), fRow - 1);
    WriteReportCells(*fGrid, fRow, *row);
    fWriter.Node(*row, 2);
    ++fRowsWritten;
  }
  if (fRow <= count - 3)
    return;
  TTreeFilerNode* total = rows.GetNodeByName(QStringLiteral("TotalRow"));
  WriteReportCells(*fGrid, count - 1, *total);
  fWriter.Node(*total, 2);
  fWriter.End(*fItemNode, 1);
  // The total row and the end add 2, so with the head each table adds exactly its grid's RowCount
  // to fRowsWritten.
  fRowsWritten += 2;
  fGrid = nullptr;
  ++fItem;
}
