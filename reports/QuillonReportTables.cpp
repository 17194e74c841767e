// The report's tables: the rebuild, the overview, the details with their budget summaries, the timeline, the
// columns the options leave, the cell callbacks of the tables, and the report content tree.

#include "QuillonReportFrame.h"

#include "base/Format.h"
#include "model/QuillonClients.h"
#include "treefile/TreeFiler.h"

#include <QScrollArea>
#include <algorithm>
#include <array>
#include <optional>

namespace {

const QString SStartTime = QStringLiteral("StartTime");
const QString SEndTime = QStringLiteral("EndTime");
const QString STask = QStringLiteral("Task");
const QString SDescription = QStringLiteral("Description");
const QString SStatus = QStringLiteral("Status");
const QString SUser = QStringLiteral("User");
const QString SDuration = QStringLiteral("Duration");
const QString SPrice = QStringLiteral("Price");
const QString STotal = QStringLiteral("Total");

constexpr int32_t HiddenPriceMark = -2;

QString NumberText(double Value) {
  return FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, FormatSettings());
}

QString ClientText(const TQuillonProject& Project) {
  const TQuillonClient* client = Project.GetClient();
  return client ? client->GetDisplayText() : QString();
}

bool PricesShown(const TQuillonProject& Project) {
  return Project.CloudSettings().PriceOption() == TQuillonPriceOption::poPrice;
}

bool IsBudgetTask(TQuillonTaskType Type) {
  return Type == TQuillonTaskType::ttBudget;
}

}  // namespace

// A table being filled: its lines, their summed duration (days) and amount, and its columns by value name.
struct TReportFrame::TOpenTable {
  TFloatGridEx* Grid = nullptr;
  int32_t Lines = 0;
  TDateTime Duration = 0;
  double Amount = 0;
  int32_t StartTime = -1, EndTime = -1, Task = -1, Description = -1, Status = -1, User = -1, DurationCol = -1,
          Price = -1, Total = -1;

  void Open(TFloatGridEx* Table) {
    Grid = Table;
    Lines = 0;
    Duration = 0;
    Amount = 0;
    StartTime = Grid->GetSafeValueIndex(SStartTime);
    EndTime = Grid->GetSafeValueIndex(SEndTime);
    Task = Grid->GetSafeValueIndex(STask);
    Description = Grid->GetSafeValueIndex(SDescription);
    Status = Grid->GetSafeValueIndex(SStatus);
    User = Grid->GetSafeValueIndex(SUser);
    DurationCol = Grid->GetSafeValueIndex(SDuration);
    Price = Grid->GetSafeValueIndex(SPrice);
    Total = Grid->GetSafeValueIndex(STotal);
    ++Grid->LockCount;
  }
  // A new line's row; the rows grow by doubling, so that filling a table costs its lines once.
  int32_t AddLine() {
    ++Lines;
    const int32_t needed = Lines + 3;
    if (Grid->RowCount() < needed)
      Grid->SetRowCount(std::max(needed, Grid->RowCount() * 2));
    return Lines;
  }
  // A new line of one activity: times, duration (hours when Decimal), the task and description columns as given,
  // status, prices (hidden ones marked and shown as 0) and user.
  void AddActivityLine(TQuillonActivity* Activity, const QString& TaskText, const QString& DescriptionText,
                       bool Decimal, bool Prices, bool Users) {
    const int32_t row = AddLine();
    Grid->SetCellIDP(0, row, Activity);
    Number(StartTime, row, Activity->StartTime());
    Number(EndTime, row, Activity->EndTime());
    const TDateTime duration = Activity->Duration();
    Number(DurationCol, row, Decimal ? duration * 24 : duration);
    Text(Task, row, TaskText);
    Text(Description, row, DescriptionText);
    Text(Status, row, Activity->Status());
    if (Prices) {
      Number(Price, row, Activity->Price());
      Number(Total, row, Activity->Euro());
    } else {
      Grid->SetCellID(1, row, HiddenPriceMark);
      Number(Price, row, 0);
      Number(Total, row, 0);
    }
    if (Users)
      Text(User, row, Activity->UserName());
  }
  void Text(int32_t Col, int32_t Row, const QString& Value) const {
    if (Col >= 0)
      Grid->SetCells(Col, Row, Value);
  }
  // Consecutive lines often repeat a price, an amount or a duration: a column's last text is used again.
  void Number(int32_t Col, int32_t Row, double Value) {
    if (Col < 0)
      return;
    if (static_cast<size_t>(Col) >= fLast.size()) {
      Grid->SetCells(Col, Row, NumberText(Value));
      return;
    }
    TLastNumber& last = fLast[static_cast<size_t>(Col)];
    if (last.Text.isNull() || last.Value != Value)
      last = {Value, NumberText(Value)};
    Grid->SetCells(Col, Row, last.Text);
  }

private:
  struct TLastNumber {
    double Value = 0;
    QString Text;
  };
  std::array<TLastNumber, 9> fLast;
};

// ---------------------------------------------------------------------------------------------------------------
// Rebuild

void TReportFrame::ClearReport() {
  for (QWidget* object : fWidgets)
    delete object;
  fWidgets.clear();
  fObjects.clear();
  for (QWidget* child : Panel1->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child != pgHourTable && !child->isHidden())
      delete child;
  fPanelPositionTop = 0;
}

void TReportFrame::BuildReport() {
  ++fBuildCount;
  Panel1->hide();
  ClearReport();
  fState = FilterState();
  DisplayUsers = fState.DisplayUsers();
  fFilter = ::BuildFilter(fState);
  fProjects = CountedProjects(fState);
  TStringList formats = pgHourTable->Formats();
  const QString currency = GetQuillon()->CurrencyGridFormat();
  for (const QString& name : {SPrice, STotal})
    formats.SetStrings(pgHourTable->GetValueIndex(name), currency);
  pgHourTable->SetFormats(formats);
  if (fState.Overviews)
    UpdateOverViews();
  if (fState.Details)
    UpdateDetails();
  if (fState.Timeline)
    UpdateChrono();
  int32_t width = ScrollBox1->viewport()->width();
  for (QWidget* object : fWidgets)
    width = std::max(width, object->x() + object->width() + ScaleForDpi(16));
  Panel1->resize(width, ScaleForDpi(10) + fPanelPositionTop);
  Panel1->show();
  const auto checked = std::count_if(fState.Projects.Items.begin(), fState.Projects.Items.end(),
                                     [](const TReportCheckItem& item) { return item.Checked; });
  if (checked == 1)
    for (const TReportCheckItem& item : fState.Projects.Items)
      if (item.Checked)
        StoreSettings(ProjectSettingName(item.Text), false);
}

// ---------------------------------------------------------------------------------------------------------------
// Placing headings and tables

TReportLabel* TReportFrame::AddHeading(const QString& Text, int32_t Tag, bool Bold, int32_t PointSize, int32_t Gap) {
  auto* label = new TReportLabel(Panel1);
  label->setTextFormat(Qt::PlainText);
  label->setText(Text);
  label->SetTag(Tag);
  QFont font(Bold ? QStringLiteral("Segoe UI") : QStringLiteral("Segoe UI Light"));
  font.setPointSize(PointSize);
  font.setBold(Bold);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, ToQColor(0x353535));
  label->setPalette(palette);
  label->adjustSize();
  label->move(pgHourTable->x(), fPanelPositionTop);
  label->show();
  fPanelPositionTop += Gap + label->height();
  fWidgets.push_back(label);
  fObjects.Add(*label);
  return label;
}

void TReportFrame::AdjustColumns(TFloatGridEx& Table) {
  TReportColumns columns;
  for (int32_t c = 0; c < Table.ColCount(); ++c)
    columns.push_back({Table.ColumnHeaders()[c], Table.ValueNames()[c], Table.Formats()[c], Table.GetColWidths(c)});
  AdjustReportColumns(columns, fState.Option(roTimeColumns), DisplayUsers, fState.Option(roPrices),
                      fState.Option(roDecimal), GetQuillon()->DecimalResolution());
  TStringList titles, names, formats;
  for (const TReportColumn& column : columns) {
    titles.Add(column.Title);
    names.Add(column.ValueName);
    formats.Add(column.Format);
  }
  Table.SetColCount(static_cast<int32_t>(columns.size()));
  Table.SetFormats(formats);
  Table.SetValueNames(names);
  Table.SetColumnHeaders(titles);
  for (size_t c = 0; c < columns.size(); ++c)
    Table.SetColWidths(static_cast<int32_t>(c), columns[c].Width);
}

TFloatGridEx* TReportFrame::NewTable(const std::vector<std::pair<int, QString>>& Titles,
                                     int32_t SelectionLumaOffset) {
  auto* table = new TFloatGridEx(Panel1);
  pgHourTable->Replicate(*table, {TReplicateOption::roPosition, TReplicateOption::roEvents,
                                  TReplicateOption::roProperties});
  TStringList headers = table->ColumnHeaders();
  for (const auto& [index, title] : Titles)
    headers.SetStrings(index, title);
  table->SetColumnHeaders(headers);
  AdjustColumns(*table);
  table->setFont(pgHourTable->font());
  table->setPalette(pgHourTable->palette());
  table->SetBorderStyle(TBorderStyle::bsNone);
  table->SetScrollBars(TScrollStyle::ssNone);
  table->SetGradientStartColor(0xA6A6B9);
  table->SetGradientEndColor(0xA6A6B9);
  table->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  table->SetSelectionLumaOffset(SelectionLumaOffset);
  // The rows a table grows by are empty already.
  table->SetClearDataOnSizeChange(false);
  fWidgets.push_back(table);
  fObjects.Add(*table);
  table->move(pgHourTable->x(), fPanelPositionTop);
  table->SetRowCount(5);
  table->show();
  return table;
}

void TReportFrame::PlaceTable(TFloatGridEx& Table) {
  Table.UpdateSize();
  fPanelPositionTop += ScaleForDpi(10) + Table.height();
}

void TReportFrame::CloseTable(TOpenTable& Table, bool StatusTotal, int32_t SpacerHeight) {
  TFloatGridEx& grid = *Table.Grid;
  const int32_t n = Table.Lines;
  grid.SetRowCount(n + 3);
  grid.SetRowHeights(n + 1, SpacerHeight);
  const int32_t total = n + 2;
  Table.Number(Table.Total, total, Table.Amount);
  Table.Number(Table.DurationCol, total, fState.Option(roDecimal) ? Table.Duration * 24 : Table.Duration);
  const int32_t word = !StatusTotal && DisplayUsers && Table.User >= 0 ? Table.User : Table.Status;
  Table.Text(word, total, QStringLiteral("Total:"));
  --grid.LockCount;
  PlaceTable(grid);
  Table.Grid = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Overview

void TReportFrame::UpdateOverViews() {
  const bool budgets = fState.ShowsBudgets();
  const bool decimal = fState.Option(roDecimal);
  const TQuillonPeriodType period = fState.Period();
  TQuillonFilter filter = fFilter;
  filter.SetTaskTypes(budgets ? TQuillonTaskTypeSet{TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice,
                                                    TQuillonTaskType::ttBudget}
                              : TQuillonTaskTypeSet{TQuillonTaskType::ttStandard, TQuillonTaskType::ttFixPrice});
  TQuillonReportItemList items(period, MakeKeyOptions(false, DisplayUsers));
  TQuillonActivityList activities;
  for (TQuillonProject* project : fProjects)
    project->GetFilteredList(&filter, activities);
  items.AddActivities(activities);

  AddHeading(QStringLiteral("Overview"), 1, true, 18, ScaleForDpi(2));
  std::vector<bool> passes = budgets ? std::vector<bool>{true, false} : std::vector<bool>{false};
  for (const bool budgetPass : passes) {
    const QString suffix = !budgets ? QString() : budgetPass ? QStringLiteral(" - Budget") : QStringLiteral(" - Hours");
    const QString title = !budgets   ? QStringLiteral("Overview")
                          : budgetPass ? QStringLiteral("Overview - Budgets")
                                       : QStringLiteral("Overview - Hours");
    TOpenTable table;
    std::optional<int32_t> current;
    for (qsizetype i = 0; i < items.Count(); ++i) {
      const TQuillonReportItem* item = items.GetItem(i);
      if (IsBudgetTask(item->TaskType()) != budgetPass)
        continue;
      if (!current || *current != item->Period()) {
        if (table.Grid)
          CloseTable(table, true, 3);
        current = item->Period();
        const QString caption = item->GetPeriodLongStr();
        if (period != TQuillonPeriodType::qlpNone)
          AddHeading(QStringLiteral("Period: ") + caption + suffix, 2, true, 12, ScaleForDpi(2));
        TFloatGridEx* grid = NewTable({{3, QStringLiteral("Project")}, {4, QStringLiteral("Status")}}, 0);
        grid->SetTitle(title);
        grid->SetPeriod(caption);
        grid->OnGetCellColor = [this](TCustomGridEx* Sender, int32_t Col, int32_t Row, TColor& Color) {
          pgReportGetCellColor(Sender, Col, Row, Color);
        };
        table.Open(grid);
      }
      const int32_t row = table.AddLine();
      const TQuillonProject* project = item->Project();
      table.Number(table.StartTime, row, item->StartTime());
      table.Number(table.EndTime, row, item->EndTime());
      QString description = item->GetProjectName();
      if (project && project->GetClient())
        description += QStringLiteral(" (") + ClientText(*project) + u')';
      table.Text(table.Description, row, description);
      table.Text(table.Task, row, item->Task());
      table.Text(table.Status, row, item->Status());
      if (DisplayUsers)
        table.Text(table.User, row, item->User());
      table.Number(table.DurationCol, row, decimal ? item->Duration() * 24 : item->Duration());
      table.Number(table.Price, row, item->GetEuro());
      table.Number(table.Total, row, item->GetTotal());
      if (project && !PricesShown(*project))
        table.Grid->SetCellID(1, row, HiddenPriceMark);
      table.Duration += item->Duration();
      table.Amount += item->GetTotal();
    }
    if (table.Grid)
      CloseTable(table, true, 3);
  }
  Panel1->resize(Panel1->width(), ScaleForDpi(10) + fPanelPositionTop);
}

// ---------------------------------------------------------------------------------------------------------------
// Details

void TReportFrame::UpdateDetails() {
  const bool budgets = fState.ShowsBudgets();
  const bool decimal = fState.Option(roDecimal);
  const TQuillonPeriodType period = fState.Period();
  for (TQuillonProject* project : fProjects) {
    const bool prices = PricesShown(*project);
    double budgetHours = 0, budgetAmount = 0, spentHours = 0, spentAmount = 0;
    TQuillonActivityList activities;
    project->GetFilteredList(&fFilter, activities);
    activities.Sort();
    const TQuillonClient* client = project->GetClient();
    QString heading = QStringLiteral("Project ") + project->Name();
    if (client)
      heading += QStringLiteral(" - Client ") + client->GetDisplayText();
    AddHeading(heading, 1, true, 18, ScaleForDpi(2));

    std::vector<bool> passes = budgets ? std::vector<bool>{true, false} : std::vector<bool>{false};
    for (const bool budgetPass : passes) {
      const QString suffix =
          !budgets ? QString() : budgetPass ? QStringLiteral(" - Budget") : QStringLiteral(" - Hours");
      TOpenTable table;
      std::optional<int32_t> current;
      for (qsizetype i = 0; i < activities.Count(); ++i) {
        TQuillonActivity* activity = activities.GetActivity(i);
        const bool budget = IsBudgetTask(activity->TaskType());
        if (!budgetPass && budget) {
          budgetHours += activity->Duration();
          if (prices)
            budgetAmount += activity->Euro();
          continue;
        }
        if (budgetPass != budget)
          continue;
        const int32_t activityPeriod = activity->GetPeriod(period);
        if (!current || *current != activityPeriod) {
          if (table.Grid)
            CloseTable(table, false, ScaleForDpi(3));
          current = activityPeriod;
          const QString caption = PeriodToStr(activityPeriod, period, true);
          if (period != TQuillonPeriodType::qlpNone)
            AddHeading(QStringLiteral("Period: ") + caption + suffix, 2, false, 12, ScaleForDpi(2));
          TFloatGridEx* grid = NewTable({}, -20);
          grid->SetTitle(project->Name());
          if (client) {
            grid->SetClient(client->Name());
            grid->SetContact(client->Contact());
          }
          grid->SetPeriod(caption);
          table.Open(grid);
        }
        table.AddActivityLine(activity, activity->TaskName(), activity->Description(), decimal, prices, DisplayUsers);
        const TDateTime duration = activity->Duration();
        if (prices) {
          table.Amount += activity->Euro();
          if (!budgetPass)
            spentAmount += activity->Euro();
        }
        table.Duration += duration;
        if (!budgetPass)
          spentHours += duration;
      }
      if (table.Grid)
        CloseTable(table, false, ScaleForDpi(3));
    }
    if (budgetHours > 0 || budgetAmount > 0)
      AddBudgetSummary(*project, budgetHours, budgetAmount, spentHours, spentAmount);
  }
}

void TReportFrame::AddBudgetSummary(TQuillonProject& Project, double BudgetHours, double BudgetAmount,
                                    double SpentHours, double SpentAmount) {
  const bool decimal = fState.Option(roDecimal);
  AddHeading(QStringLiteral("Budget:"), 2, false, 12, ScaleForDpi(2));
  TFloatGridEx* grid = NewTable({}, -20);
  grid->SetTitle(Project.Name());
  if (const TQuillonClient* client = Project.GetClient()) {
    grid->SetClient(client->Name());
    grid->SetContact(client->Contact());
  }
  grid->SetIsBudget(true);
  TOpenTable table;
  table.Open(grid);
  const auto hours = [decimal](double days) { return decimal ? days * 24 : days; };
  table.Number(table.DurationCol, 1, hours(BudgetHours));
  table.Number(table.Total, 1, BudgetAmount);
  table.Number(table.DurationCol, 2, hours(SpentHours));
  table.Number(table.Total, 2, SpentAmount);
  grid->SetRowHeights(3, ScaleForDpi(3));
  const TBudgetVerdict verdict = ComputeBudgetVerdict(BudgetHours, BudgetAmount, SpentHours, SpentAmount);
  if (verdict.Hours)
    table.Number(table.DurationCol, 4, hours(*verdict.Hours));
  if (verdict.Amount)
    table.Number(table.Total, 4, *verdict.Amount);
  TStringList formats = grid->Formats();
  if (!verdict.Amount && table.Total >= 0)
    formats.SetStrings(table.Total, QStringLiteral("_"));
  if (!verdict.Hours && table.DurationCol >= 0)
    formats.SetStrings(table.DurationCol, QStringLiteral("_"));
  grid->SetFormats(formats);
  const int32_t word = DisplayUsers && table.User >= 0 ? table.User : table.Status;
  table.Text(word, 1, QStringLiteral("Budget"));
  table.Text(word, 2, QStringLiteral("Spend"));
  table.Text(word, 4, verdict.Word);
  --grid->LockCount;
  PlaceTable(*grid);
}

// ---------------------------------------------------------------------------------------------------------------
// Timeline

void TReportFrame::UpdateChrono() {
  const bool budgets = fState.ShowsBudgets();
  const bool decimal = fState.Option(roDecimal);
  const TQuillonPeriodType period = fState.Period();
  TQuillonActivityList activities;
  for (TQuillonProject* project : fProjects)
    project->GetFilteredList(&fFilter, activities);
  activities.Sort();
  QString lastHeading = QStringLiteral("Time report");
  AddHeading(lastHeading, 1, true, 18, 2);
  TOpenTable table;
  std::optional<int32_t> current;
  for (qsizetype i = 0; i < activities.Count(); ++i) {
    TQuillonActivity* activity = activities.GetActivity(i);
    const TQuillonProject* project = activity->Project();
    const bool prices = PricesShown(*project);
    const bool budget = IsBudgetTask(activity->TaskType());
    if (budget && !budgets)
      continue;
    const int32_t activityPeriod = activity->GetPeriod(period);
    if (!current || *current != activityPeriod) {
      if (table.Grid)
        CloseTable(table, false, ScaleForDpi(3));
      current = activityPeriod;
      const QString caption = PeriodToStr(activityPeriod, period, true);
      if (period != TQuillonPeriodType::qlpNone)
        lastHeading = AddHeading(QStringLiteral("Period: ") + caption, 2, false, 12, ScaleForDpi(2))->text();
      TFloatGridEx* grid = NewTable({{2, QStringLiteral("Project")}}, -20);
      grid->SetTitle(lastHeading);
      grid->SetPeriod(caption);
      table.Open(grid);
    }
    table.AddActivityLine(activity, project->Name(),
                          activity->Description() + QStringLiteral(" (") + activity->TaskName() + u')', decimal, prices,
                          DisplayUsers);
    const TDateTime duration = activity->Duration();
    if (!budget) {
      table.Duration += duration;
      if (prices)
        table.Amount += activity->Euro();
    }
  }
  if (table.Grid)
    CloseTable(table, false, ScaleForDpi(3));
}

// ---------------------------------------------------------------------------------------------------------------
// Cell callbacks

void TReportFrame::pgHourTableGetCellFormat(TCustomGridEx* Sender, int32_t Col, int32_t Row, QString& FormatString) {
  auto* grid = dynamic_cast<TFloatGridEx*>(Sender);
  if (!grid || grid == pgHourTable || Row < grid->FixedRows())
    return;
  const int32_t rows = grid->RowCount();
  if (Row == rows - 2) {
    FormatString = QStringLiteral("$");
    return;
  }
  const QString name = grid->GetSafeValueName(Col);
  if (Row == rows - 1 || grid->IsBudget()) {
    if (name != SDuration && name != STotal)
      FormatString = QStringLiteral("$");
    return;
  }
  if ((name == SPrice || name == STotal) && grid->GetCellID(1, Row) == HiddenPriceMark)
    FormatString = QStringLiteral("_n.a.");
}

void TReportFrame::pgHourTableGetCellColor(TCustomGridEx* Sender, int32_t, int32_t Row, TColor& CellColor) {
  if (Sender == pgHourTable) {
    CellColor = 0xC0C0C0;
    return;
  }
  auto* grid = dynamic_cast<TFloatGridEx*>(Sender);
  if (!grid || Row < grid->FixedRows())
    return;
  const int32_t rows = grid->RowCount();
  if (Row == rows - 2) {
    CellColor = 0xC0C0C0;
    return;
  }
  if (Row == rows - 1) {
    CellColor = 0xFFFFFF;
    return;
  }
  if (grid->IsBudget())
    return;
  const bool even = Row % 2 == 0;
  CellColor = even ? 0xF4F4F4 : 0xFFFFFF;
  const auto* activity = static_cast<const TQuillonActivity*>(grid->GetCellIDP(0, Row));
  if (!activity)
    return;
  if (activity->StatusType() == TQuillonStatusType::qlsOpen) {
    const TQuillonActiveState state = activity->ActiveState();
    if (state == TQuillonActiveState::asActive)
      CellColor = 0x42E2EC;
    else if (state == TQuillonActiveState::asRemote)
      CellColor = 0xA2F0F5;
    if (IsBudgetTask(activity->TaskType()))
      CellColor = even ? 0xFFDADA : 0xFFD0D0;
  } else {
    CellColor = even ? 0xDFDFDF : 0xD4D4D4;
  }
}

void TReportFrame::pgReportGetCellColor(TCustomGridEx* Sender, int32_t, int32_t Row, TColor& CellColor) {
  auto* grid = dynamic_cast<TFloatGrid*>(Sender);
  if (!grid || Row < grid->FixedRows())
    return;
  const int32_t rows = grid->RowCount();
  if (Row == rows - 2)
    CellColor = 0xC0C0C0;
  else if (Row == rows - 1)
    CellColor = 0xFFFFFF;
  else
    CellColor = Row % 2 == 0 ? 0xF4F4F4 : 0xFFFFFF;
}

// ---------------------------------------------------------------------------------------------------------------
// Content tree

void TReportFrame::BuildReportData(TTreeFilerNode& Node) {
  static const QStringList rightAligned = {SStartTime, SEndTime, SDuration, SPrice, STotal};
  Node.RemoveChilds();
  for (size_t i = 0; i < fObjects.size(); ++i) {
    TTreeFilerNode* item = Node.AddUnChecked(QStringLiteral("Items"), static_cast<int>(i));
    if (const TReportHeading* heading = fObjects.Heading(i)) {
      item->WriteString(QStringLiteral("ItemType"),
                        heading->Tag == 2 ? QStringLiteral("SubHeader") : QStringLiteral("Header"));
      item->WriteString(QStringLiteral("Label"), heading->Text);
    } else if (TFloatGridEx* grid = fObjects.Table(i)) {
      item->WriteString(QStringLiteral("ItemType"), QStringLiteral("Table"));
      const int32_t cols = grid->ColCount();
      double sum = 0;
      for (int32_t c = 0; c < cols; ++c)
        sum += grid->GetColWidths(c);
      for (int32_t c = 0; c < cols; ++c) {
        TTreeFilerNode* column = item->AddUnChecked(QStringLiteral("Column"), c);
        const QString name = grid->GetSafeValueName(c);
        column->WriteString(QStringLiteral("Name"), name);
        column->WriteString(QStringLiteral("Title"), grid->GetCells(c, 0));
        column->WriteDouble(QStringLiteral("Width"), sum > 0 ? grid->GetColWidths(c) / sum : 0);
        column->WriteInteger(QStringLiteral("Mode"), rightAligned.contains(name) ? 1 : 0);
      }
      const int32_t rows = grid->RowCount();
      item->ReserveNodes(cols + rows);
      for (int32_t r = 1; r <= rows - 3; ++r) {
        TTreeFilerNode* row = item->AddUnChecked(QStringLiteral("Row"), r - 1);
        row->ReserveNodes(cols);
        for (int32_t c = 0; c < cols; ++c)
          row->AddUnChecked(QStringLiteral("Cell"), c)->SetAsString(grid->GetCellDisplay(c, r));
      }
      TTreeFilerNode* total = item->GetNodeByName(QStringLiteral("TotalRow"));
      for (int32_t c = 0; c < cols; ++c)
        total->AddUnChecked(QStringLiteral("Cell"), c)->SetAsString(grid->GetCellDisplay(c, rows - 1));
    }
  }
}
