/*
 * Shows the invoice report: a left filter panel and, on the right, a scroll area holding four
 * section panels, each a caption over a grid. Every filter widget's change goes to
 * cbFilterChanged, which asks the debounce to run UpdateReport unless fFilling marks the controls
 * as being filled. UpdateReport reads the filter back from the controls, keeps the matching
 * invoices and fills each section's grid. It then shows the filter indicator and stores the filter
 * as text in the invoice list's settings, which ReadFilter reads back later. The exports and the
 * HTML view write the captions and grids of the visible sections that FillInvoices collects in
 * fObjects.
 */
#include "QuillonInvoiceReport.h"
#include "QuillonExportRun.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PageHelpers.h"
#include "graphics/Colors.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonClients.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {

// Item data role holding a client pointer on each client row. The "[Select all]" and "[No client]"
// rows carry none, so Filter reads a null pointer for them.
constexpr int ObjectRole = Qt::UserRole;
constexpr TColor RightBarColor = 0x3D3D4D;
constexpr TColor LeftBarColor = 0x55585C;
constexpr TColor ActiveFilterColor = 0x3686E2;
// Fixed pixel height shared by both bottom bars.
constexpr int BarHeight = 54;

// Value names key the grid columns for SetValueAsString/Double and GetValueIndex. They must stay
// in the same order as the formats and headers given in CreateGrid.
const QString SNumber = QStringLiteral("Number");
const QString SDescription = QStringLiteral("Description");
const QString SDate = QStringLiteral("Date");
const QString SClient = QStringLiteral("Client");
const QString SStatus = QStringLiteral("Status");
const QString STotalGross = QStringLiteral("TotalGross");
const QString SVAT = QStringLiteral("VAT");
const QString STotalNet = QStringLiteral("TotalNet");
const QString SDays = QStringLiteral("Days");

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Construction

TInvoiceReportFrame::TInvoiceReportFrame(QWidget* Owner) : QFrame(Owner) {
  setObjectName(QStringLiteral("InvoiceReportFrame"));
  SetBackground(this, clWhite);
  // The debounce's timer is kept here so Initialize can stop a pending request before it computes
  // the report directly.
  tmUpdate = fUpdate.Timer();
  OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  OnClose = [this] { hide(); };

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  auto* left = new QFrame(this);
  left->setObjectName(QStringLiteral("pnlReportFilters"));
  left->setFixedWidth(ScaleForDpi(260));
  SetBackground(left, 0xF5F5F5);
  auto* leftColumn = new QVBoxLayout(left);
  leftColumn->setContentsMargins(0, 0, 0, 0);
  leftColumn->setSpacing(0);
  auto* filters = new QWidget(left);
  CreateFilters(filters);
  leftColumn->addWidget(filters, 1);
  auto* leftBar = new TAeroPanel(left);
  leftBar->SetAeroStyle(TAeroStyle::asNone);
  leftBar->SetColor(LeftBarColor);
  leftBar->setFixedHeight(BarHeight);
  auto* leftBarRow = new QHBoxLayout(leftBar);
  btnCloseReport = NewBarButton(leftBar, QStringLiteral("btnCloseReport"), QStringLiteral("Close report"), 110);
  leftBarRow->addWidget(btnCloseReport);
  leftBarRow->addStretch(1);
  leftColumn->addWidget(leftBar);
  row->addWidget(left);

  auto* right = new QFrame(this);
  auto* rightColumn = new QVBoxLayout(right);
  rightColumn->setContentsMargins(0, 0, 0, 0);
  rightColumn->setSpacing(0);
  ScrollBox1 = new QScrollArea(right);
  ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
  ScrollBox1->setFrameShape(QFrame::NoFrame);
  ScrollBox1->setWidgetResizable(true);
  SetBackground(ScrollBox1->viewport(), clWhite);
  // Created without a parent; setWidget below hands it to the scroll area.
  fContainer = new QWidget();
  SetBackground(fContainer, clWhite);
  // Builds all four section panels hidden; FillInvoices shows only those that get rows.
  CreateSections(fContainer);
  ScrollBox1->setWidget(fContainer);
  rightColumn->addWidget(ScrollBox1, 1);
  auto* rightBar = new TAeroPanel(right);
  rightBar->SetAeroStyle(TAeroStyle::asNone);
  rightBar->SetColor(RightBarColor);
  rightBar->setFixedHeight(BarHeight);
  auto* rightBarRow = new QHBoxLayout(rightBar);
  btnHTML = NewBarButton(rightBar, QStringLiteral("btnHTML"), QStringLiteral("HTML"), 110);
  btnExport = NewBarButton(rightBar, QStringLiteral("btnExport"), QStringLiteral("Export"), 110);
  rightBarRow->addWidget(btnHTML);
  rightBarRow->addWidget(btnExport);
  rightBarRow->addStretch(1);
  rightColumn->addWidget(rightBar);
  row->addWidget(right, 1);

  btnHTML->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnHTMLClick(); }); };
  btnExport->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnExportClick(); }); };
  btnCloseReport->OnClick = [this](TMiTransparentButton*) { OnClose(); };
  ScaleControlForDpi(this);
}

TInvoiceReportFrame::~TInvoiceReportFrame() = default;

void TInvoiceReportFrame::CreateFilters(QWidget* Parent) {
  auto* column = new QVBoxLayout(Parent);
  column->setContentsMargins(ScaleForDpi(6), ScaleForDpi(6), ScaleForDpi(6), ScaleForDpi(6));
  column->setSpacing(ScaleForDpi(3));
  auto* caption = new QLabel(QStringLiteral("Report filters"), Parent);
  QFont captionFont(QStringLiteral("Segoe UI Light"));
  captionFont.setPixelSize(20);
  caption->setFont(captionFont);
  column->addWidget(caption);
  column->addWidget(new QLabel(QStringLiteral("Clients"), Parent));
  clbClients = new QListWidget(Parent);
  clbClients->setObjectName(QStringLiteral("clbClients"));
  QFont listFont = clbClients->font();
  listFont.setPointSize(9);
  clbClients->setFont(listFont);
  connect(clbClients, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { clbClientsClickCheck(item); });
  column->addWidget(clbClients, 1);

  auto* header = new QFrame(Parent);
  header->setObjectName(QStringLiteral("pnlFilterHeader"));
  header->setAutoFillBackground(true);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(2, 2, 2, 2);
  FilterLabel = new QLabel(QStringLiteral(" Filters"), header);
  FilterLabel->setObjectName(QStringLiteral("FilterLabel"));
  // Lets a left-button release on the label reach eventFilter, which resets the filter through
  // FilterLabelClick.
  FilterLabel->installEventFilter(this);
  headerRow->addWidget(FilterLabel, 1);
  btnFilterToggle = new QToolButton(header);
  btnFilterToggle->setObjectName(QStringLiteral("btnFilterToggle"));
  btnFilterToggle->setArrowType(Qt::DownArrow);
  btnFilterToggle->setAutoRaise(true);
  connect(btnFilterToggle, &QToolButton::clicked, this, [this] { btnFilterToggleClick(); });
  headerRow->addWidget(btnFilterToggle);
  column->addWidget(header);

  pnlFilterBody = new QWidget(Parent);
  auto* body = new QGridLayout(pnlFilterBody);
  body->setContentsMargins(0, 0, 0, 0);
  body->addWidget(new QLabel(QStringLiteral("Filter on status"), pnlFilterBody), 0, 0, 1, 2);
  clbFilterStatus = new QListWidget(pnlFilterBody);
  clbFilterStatus->setObjectName(QStringLiteral("clbFilterStatus"));
  // One ticked row per status name, in order. Row i is bit i of StatusMask in both ReadFilter and
  // Filter, so the rows must follow InvoiceStatusNames.
  for (const QString& name : InvoiceStatusNames)
    (new QListWidgetItem(name, clbFilterStatus))->setCheckState(Qt::Checked);
  clbFilterStatus->setFixedHeight(ScaleForDpi(5 * 17 + 6));
  connect(clbFilterStatus, &QListWidget::itemChanged, this, [this] { cbFilterChanged(); });
  body->addWidget(clbFilterStatus, 1, 0, 1, 2);
  body->addWidget(new QLabel(QStringLiteral("Filter on text"), pnlFilterBody), 2, 0, 1, 2);
  edFilterText = new QLineEdit(pnlFilterBody);
  edFilterText->setObjectName(QStringLiteral("edFilterText"));
  edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
  connect(edFilterText, &QLineEdit::textChanged, this, [this] { cbFilterChanged(); });
  body->addWidget(edFilterText, 3, 0, 1, 2);
  cbFromDate = new QCheckBox(QStringLiteral("From date"), pnlFilterBody);
  cbToDate = new QCheckBox(QStringLiteral("To date"), pnlFilterBody);
  dtFrom = new QDateEdit(pnlFilterBody);
  dtToDate = new QDateEdit(pnlFilterBody);
  body->addWidget(cbFromDate, 4, 0);
  body->addWidget(dtFrom, 4, 1);
  body->addWidget(cbToDate, 5, 0);
  body->addWidget(dtToDate, 5, 1);
  // Both date edits share the popup, the display format and the hookup to cbFilterChanged.
  for (QDateEdit* edit : {dtFrom, dtToDate}) {
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    connect(edit, &QDateEdit::dateChanged, this, [this] { cbFilterChanged(); });
  }
  cbFilterOlderYear = new QCheckBox(QStringLiteral("Hide invoices older than one year"), pnlFilterBody);
  // Ticked before the toggled connection below is made, so this default requests no update.
  cbFilterOlderYear->setChecked(true);
  body->addWidget(cbFilterOlderYear, 6, 0, 1, 2);
  for (QCheckBox* box : {cbFromDate, cbToDate, cbFilterOlderYear})
    connect(box, &QCheckBox::toggled, this, [this] { cbFilterChanged(); });
  column->addWidget(pnlFilterBody);
  // The filter panel starts collapsed to its header.
  pnlFilterBody->hide();
}

// Builds one section grid: nine read-only columns below a single fixed header row, sized to its
// cells and without scroll bars. Formats, value names, headers and widths are all listed in the
// same column order.
TFloatGridEx* TInvoiceReportFrame::CreateGrid(QWidget* Parent) {
  auto* grid = new TFloatGridEx(Parent);
  grid->SetFormatType(TFormatType::ftColumn);
  grid->SetColCount(9);
  grid->SetFixedCols(0);
  grid->SetFixedRows(1);
  const QString currency = GetQuillon()->CurrencyGridFormat();
  // Text format for most columns, a date format for Date, and the user's currency for the three
  // money columns.
  grid->SetFormats(TStringList({QStringLiteral("$"), QStringLiteral("$"), QStringLiteral("&Date"), QStringLiteral("$"),
                                QStringLiteral("$"), currency, currency, currency, QStringLiteral("$")}));
  grid->SetValueNames(TStringList({SNumber, SDescription, SDate, SClient, SStatus, STotalNet, SVAT, STotalGross,
                                   SDays}));
  grid->SetColumnHeaders(TStringList({QStringLiteral("Number"), QStringLiteral("Description"), QStringLiteral("Date"),
                                      QStringLiteral("Client"), QStringLiteral("Status"),
                                      QStringLiteral("Total (net)"), QStringLiteral("VAT"), QStringLiteral("Total (gross)"),
                                      QStringLiteral("Days")}));
  const int widths[] = {90, 220, 80, 160, 75, 90, 80, 90, 150};
  for (int c = 0; c < 9; ++c)
    grid->SetColWidths(c, ScaleForDpi(widths[c]));
  grid->SetDefaultRowHeight(20);
  grid->SetMayEdit(false);
  grid->SetMayAddDelRows(false);
  grid->SetMayAddDelCols(false);
  grid->SetAutoSizeWidth(true);
  grid->SetAutoSizeHeight(true);
  grid->SetScrollBars(TScrollStyle::ssNone);
  grid->SetBorderStyle(TBorderStyle::bsNone);
  grid->SetGradientStartColor(0xA6A6B9);
  grid->SetGradientEndColor(0xA6A6B9);
  grid->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  grid->SetDefaultDateTimeFormat(FormatSettings().ShortDateFormat);
  grid->setFont(GetQuillon()->GridFont(QFont()));
  QPalette palette = grid->palette();
  palette.setColor(QPalette::Text, ToQColor(0x0A0A0A));
  grid->setPalette(palette);
  // FillInvoices lays out the rows as header, n invoices, a thin spacer row and a totals row.
  // RowCount()-2 is therefore the spacer, which is given the text format here.
  grid->OnGetCellFormat = [](TCustomGridEx* Sender, int32_t, int32_t Row, QString& Format, TStringList*&, bool&) {
    auto* g = static_cast<TFloatGrid*>(Sender);
    if (Row == g->RowCount() - 2)
      Format = QStringLiteral("$");
  };
  // Invoice rows alternate, odd rows white and even rows shaded. The spacer gets its own colour
  // and the totals row is white. For example, n=2 gives RowCount 5: row 1 white, row 2 shaded, row
  // 3 spacer, row 4 totals.
  grid->OnGetCellColor = [](TCustomGridEx* Sender, int32_t, int32_t Row, TColor& Color) {
    auto* g = static_cast<TFloatGrid*>(Sender);
    // The header row keeps the grid's gradient drawing.
    if (Row < g->FixedRows())
      return;
    if (Row == g->RowCount() - 2)
      Color = 0xC0C0C0;
    else if (Row == g->RowCount() - 1 || Row % 2 == 1)
      Color = 0xFFFFFF;
    else
      Color = 0xF4F4F4;
  };
  return grid;
}

// Section i takes its caption and grid title from InvoiceReportSections()[i], so that list must
// have at least as many entries as fSections has (four).
void TInvoiceReportFrame::CreateSections(QWidget* Parent) {
  auto* column = new QVBoxLayout(Parent);
  column->setContentsMargins(ScaleForDpi(16), ScaleForDpi(8), ScaleForDpi(16), ScaleForDpi(8));
  column->setSpacing(0);
  for (size_t i = 0; i < fSections.size(); ++i) {
    TSection& section = fSections[i];
    section.Panel = new QWidget(Parent);
    auto* box = new QVBoxLayout(section.Panel);
    box->setContentsMargins(0, 0, 0, ScaleForDpi(5));
    box->setSpacing(ScaleForDpi(2));
    section.Caption = new TReportLabel(InvoiceReportSections()[i].Caption, section.Panel);
    section.Caption->SetTag(1);
    QFont font(QStringLiteral("Segoe UI"));
    font.setPointSize(14);
    font.setBold(true);
    section.Caption->setFont(font);
    box->addWidget(section.Caption);
    section.Grid = CreateGrid(section.Panel);
    section.Grid->SetTitle(InvoiceReportSections()[i].Caption);
    // Left alignment keeps the grid at its own fixed width instead of stretching it across the
    // panel.
    box->addWidget(section.Grid, 0, Qt::AlignLeft);
    section.Panel->hide();
    column->addWidget(section.Panel);
  }
  // The stretch keeps the visible sections packed at the top of the scroll area.
  column->addStretch(1);
}

// ---------------------------------------------------------------------------------------------------------------
// Filters

void TInvoiceReportFrame::Initialize() {
  fFilling = true;
  {
    const QSignalBlocker blocker(clbClients);
    clbClients->clear();
    (new QListWidgetItem(QStringLiteral("[Select all]"), clbClients))->setCheckState(Qt::Checked);
    (new QListWidgetItem(QStringLiteral("[No client]"), clbClients))->setCheckState(Qt::Checked);
    const TQuillonClientList& clients = GetQuillon()->Clients();
    for (qsizetype i = 0; i < clients.Count(); ++i) {
      TQuillonClient* client = clients.GetClient(i);
      auto* item = new QListWidgetItem(client->GetDisplayText(), clbClients);
      // Stored as void* so Filter can cast it back to the client.
      item->setData(ObjectRole, QVariant::fromValue(static_cast<void*>(client)));
      item->setCheckState(Qt::Checked);
    }
  }
  ReadFilter();
  fFilling = false;
  // Stops any debounced request made before now, since the report is computed directly below.
  tmUpdate->stop();
  // Every figure is the one the booked activities give now.
  GetQuillon()->Invoices().UpdateInvoiceItems(nullptr);
  UpdateReport();
}

void TInvoiceReportFrame::ReadFilter() {
  // The caller's flag is saved and restored, so when Initialize calls this, fFilling stays set
  // until Initialize clears it.
  const bool filling = fFilling;
  fFilling = true;
  const TInvoiceReportFilter filter =
      ReadInvoiceReportFilter(GetQuillon()->Invoices().ReportFilterSettings(), Now());
  {
    // Blocks every filter control's signals while they are set, so none of them fires
    // cbFilterChanged.
    const QSignalBlocker status(clbFilterStatus), text(edFilterText), from(dtFrom), to(dtToDate),
        fromBox(cbFromDate), toBox(cbToDate), older(cbFilterOlderYear);
    for (int i = 0; i < clbFilterStatus->count(); ++i)
      clbFilterStatus->item(i)->setCheckState((filter.StatusMask & (1 << i)) ? Qt::Checked : Qt::Unchecked);
    edFilterText->setText(filter.Text);
    cbFromDate->setChecked(filter.FromChecked);
    SetEditDate(dtFrom, filter.FromDate);
    cbToDate->setChecked(filter.ToChecked);
    SetEditDate(dtToDate, filter.ToDate);
    cbFilterOlderYear->setChecked(filter.OlderOneYear);
  }
  fFilling = filling;
}

TInvoiceReportFilter TInvoiceReportFrame::Filter() const {
  TInvoiceReportFilter filter;
  QStringList clients;
  // A client list is only put in the filter when some row is unticked. An unticked "[Select all]"
  // counts too, even when every client is ticked.
  bool all = true;
  for (int r = 0; r < clbClients->count(); ++r) {
    const QListWidgetItem* item = clbClients->item(r);
    if (item->checkState() != Qt::Checked) {
      all = false;
      continue;
    }
    const auto* client = static_cast<const TQuillonClient*>(item->data(ObjectRole).value<void*>());
    const QString number = client ? client->Number() : QString();
    // Each number is added once. Both leading rows have no client and give the same empty number,
    // so either ticked adds it once.
    if (!clients.contains(number))
      clients << number;
  }
  if (!all)
    filter.Clients = clients;
  // Built the way ReadFilter reads it: ticks on rows 0 and 2 give 5.
  filter.StatusMask = 0;
  for (int i = 0; i < clbFilterStatus->count(); ++i)
    if (clbFilterStatus->item(i)->checkState() == Qt::Checked)
      filter.StatusMask |= 1 << i;
  filter.Text = edFilterText->text();
  filter.FromChecked = cbFromDate->isChecked();
  filter.FromDate = DateOfEdit(dtFrom);
  filter.ToChecked = cbToDate->isChecked();
  filter.ToDate = DateOfEdit(dtToDate);
  filter.OlderOneYear = cbFilterOlderYear->isChecked();
  return filter;
}

void TInvoiceReportFrame::cbFilterChanged() {
  // Programmatic filling of the controls must not start a report.
  if (fFilling)
    return;
  fUpdate.Request();
}

void TInvoiceReportFrame::clbClientsClickCheck(QListWidgetItem* Item) {
  // Changes made under a signal blocker do not arrive here, but an empty list is still guarded
  // before item(0) is read.
  if (fFilling || clbClients->count() == 0)
    return;
  TReportCheckList state;
  // SelectAll keeps the full check state of row 0 rather than a plain boolean.
  state.SelectAll = clbClients->item(0)->checkState();
  for (int r = 1; r < clbClients->count(); ++r)
    state.Items.push_back({clbClients->item(r)->text(), clbClients->item(r)->checkState() == Qt::Checked, nullptr});
  // ClickCheck gets the list row of the clicked item, where 0 is the select-all row. It updates
  // the state, which is then written back to every row.
  ClickCheck(state, clbClients->row(Item));
  {
    // The write-back is blocked so each setCheckState does not re-enter this handler through
    // itemChanged.
    const QSignalBlocker blocker(clbClients);
    clbClients->item(0)->setCheckState(state.SelectAll);
    for (size_t i = 0; i < state.Items.size(); ++i)
      clbClients->item(static_cast<int>(i) + 1)->setCheckState(state.Items[i].Checked ? Qt::Checked : Qt::Unchecked);
  }
  cbFilterChanged();
}

void TInvoiceReportFrame::FilterLabelClick() {
  // Clears the stored filter text and reads it back, so the controls take what
  // ReadInvoiceReportFilter gives for no settings. The client ticks are left as they are. The
  // update requested next stores the new filter.
  GetQuillon()->Invoices().SetReportFilterSettings(QString());
  ReadFilter();
  cbFilterChanged();
}

void TInvoiceReportFrame::btnFilterToggleClick() {
  // Toggles the body, and the arrow then points down when it is collapsed and up when it is open.
  pnlFilterBody->setVisible(pnlFilterBody->isHidden());
  btnFilterToggle->setArrowType(pnlFilterBody->isHidden() ? Qt::DownArrow : Qt::UpArrow);
}

void TInvoiceReportFrame::ShowFilterIndicator(bool Active) {
  auto* header = FilterLabel->parentWidget();
  QPalette palette = header->palette();
  // Inactive, the header falls back to the palette's Button colour.
  palette.setColor(QPalette::Window, Active ? ToQColor(ActiveFilterColor) : palette.color(QPalette::Button));
  header->setPalette(palette);
  FilterLabel->setCursor(Active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  FilterLabel->setText(Active ? QStringLiteral(" Filters (Click to reset)") : QStringLiteral(" Filters"));
}

// ---------------------------------------------------------------------------------------------------------------
// The report

void TInvoiceReportFrame::UpdateReport() {
  // Counts each computation of the report; read through UpdateCount.
  ++fUpdateCount;
  // Cleared before every fill. FillInvoices adds back the caption and grid of each non-empty
  // section, in section order.
  fObjects.clear();
  const TInvoiceReportFilter filter = Filter();
  const TDateTime now = Now();
  fInvoices.clear();
  const TQuillonInvoiceList& invoices = GetQuillon()->Invoices();
  for (qsizetype i = 0; i < invoices.Count(); ++i)
    if (InvoiceReportMatches(filter, *invoices.GetInvoice(i), now))
      fInvoices.push_back(invoices.GetInvoice(i));
  for (size_t i = 0; i < fSections.size(); ++i)
    FillInvoices(InvoiceReportSections()[i], fSections[i]);
  const bool active = !filter.Inactive();
  ShowFilterIndicator(active);
  // Stored on every update, so the next Initialize or ReadFilter restores the last filter shown.
  GetQuillon()->Invoices().SetReportFilterSettings(InvoiceReportFilterText(filter));
}

void TInvoiceReportFrame::FillInvoices(const TInvoiceReportSection& Section, TSection& Target) {
  const TDateTime now = Now();
  // Each section takes its own Now() for choosing its invoices and computing their ages.
  const std::vector<TQuillonInvoice*> invoices = SectionInvoices(fInvoices, Section, now);
  TFloatGridEx& grid = *Target.Grid;
  // The money columns follow the user's currency.
  TStringList formats = grid.Formats();
  // The money formats are refreshed on each fill, so a currency changed after CreateGrid still
  // shows.
  for (const QString& name : {STotalGross, SVAT, STotalNet})
    formats.SetStrings(grid.GetValueIndex(name), GetQuillon()->CurrencyGridFormat());
  grid.SetFormats(formats);
  const int32_t n = static_cast<int32_t>(invoices.size());
  // Header, n invoice rows, a spacer and a totals row; n=2 gives 5 rows, with the spacer at 3 and
  // the totals at 4.
  grid.SetRowCount(n + 3);
  // Every cell below the header is emptied first, so the spacer and the unused totals columns hold
  // nothing from an earlier fill.
  for (int32_t r = 1; r < grid.RowCount(); ++r)
    for (int32_t c = 0; c < grid.ColCount(); ++c)
      grid.SetCells(c, r, QString());
  for (int32_t i = 0; i < n; ++i) {
    const TQuillonInvoice& invoice = *invoices[static_cast<size_t>(i)];
    const int32_t row = i + 1;
    grid.SetValueAsString(SNumber, row, invoice.Number());
    grid.SetValueAsString(SDescription, row, invoice.Description());
    grid.SetValueAsDateTime(SDate, row, invoice.Date());
    grid.SetValueAsString(SClient, row, invoice.GetClient()->GetDisplayText());
    grid.SetValueAsString(SStatus, row, InvoiceStatusNames[static_cast<size_t>(invoice.Status())]);
    grid.SetValueAsDouble(STotalNet, row, invoice.TotalExclVAT());
    grid.SetValueAsDouble(SVAT, row, invoice.TotalVAT());
    grid.SetValueAsDouble(STotalGross, row, invoice.TotalIncVAT());
    // The days text comes from the invoice's age against the same now used to select the section's
    // invoices.
    grid.SetValueAsString(SDays, row, InvoiceDaysText(invoice, InvoiceAgeDays(invoice.Date(), now)));
  }
  // Makes the spacer row 3 pixels high.
  grid.SetRowHeights(n + 1, 3);
  const TInvoiceReportTotals totals = SectionTotals(invoices);
  // The totals row is labelled in the Status column, to the left of the three sums.
  grid.SetValueAsString(SStatus, n + 2, QStringLiteral("Total"));
  grid.SetValueAsDouble(STotalNet, n + 2, totals.ExclVAT);
  grid.SetValueAsDouble(SVAT, n + 2, totals.VAT);
  grid.SetValueAsDouble(STotalGross, n + 2, totals.IncVAT);
  grid.UpdateSize();
  // The section's layout keeps the table at the size of its cells.
  grid.setFixedSize(grid.size());
  // Empty sections are hidden and left out of fObjects, so they appear neither on screen nor in
  // any export.
  Target.Panel->setVisible(n > 0);
  if (n > 0) {
    fObjects.Add(*Target.Caption);
    fObjects.Add(*Target.Grid);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Exports

void TInvoiceReportFrame::SaveExport(const QString& FileName, int FilterIndex) {
  const QString extensions[] = {QStringLiteral(".csv"), QStringLiteral(".txt"), QStringLiteral(".html")};
  // FilterIndex is 1-based, following the dialog's entries; any other value writes nothing.
  if (FilterIndex < 1 || FilterIndex > 3)
    return;
  // The extension is only added to a name without one: "report" with entry 2 becomes "report.txt",
  // while "report.dat" stays as it is.
  const QString name =
      ExtractFileExt(FileName).isEmpty() ? FileName + extensions[FilterIndex - 1] : FileName;
  if (FilterIndex == 3) {
    THTMLDocument document;
    ExportDocument(this, document, fObjects, name);
    return;
  }
  // Entry 1 uses the default CSV document; entry 2 uses a tab as separator.
  TCSVDocument document = FilterIndex == 1 ? TCSVDocument() : TCSVDocument(QStringLiteral("\t"));
  ExportDocument(this, document, fObjects, name);
}

void TInvoiceReportFrame::btnExportClick() {
  const TFileDialogRequest request{QStringLiteral("Export..."),
                                   {QStringLiteral("Comma separated values (*.csv)"),
                                    QStringLiteral("Tab separated values (*.txt)"), QStringLiteral("HTML (*.html)")},
                                   true};
  QString fileName;
  int filterIndex = 0;
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  // The dialog gives a 0-based entry index, while SaveExport counts from 1.
  SaveExport(fileName, filterIndex + 1);
}

void TInvoiceReportFrame::btnHTMLClick() {
  THTMLDocument document;
  // Always the same file in the data folder; any earlier copy is removed, and the browser opens
  // only when ExportDocument returns true.
  const QString fileName = IncludeTrailingPathDelimiter(GetDataFolder()) + QStringLiteral("export.html");
  if (QFile::exists(fileName))
    QFile::remove(fileName);
  if (ExportDocument(this, document, fObjects, fileName))
    OpenUrl(QUrl::fromLocalFile(fileName));
}

bool TInvoiceReportFrame::eventFilter(QObject* Watched, QEvent* Event) {
  // Only a left-button release on the label resets the filter. The event still goes on to
  // QFrame::eventFilter, so it is not consumed.
  if (Watched == FilterLabel && Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton)
    Guarded(this, [this] { FilterLabelClick(); });
  return QFrame::eventFilter(Watched, Event);
}

bool TInvoiceReportFrame::HandleMouseWheel(const QPoint& GlobalPos, int Delta) {
  const QPoint p = ScrollBox1->mapFromGlobal(GlobalPos);
  // Outside the scroll area the wheel is left for the caller to handle.
  if (!ScrollBox1->rect().contains(p))
    return false;
  QScrollBar* bar = ScrollBox1->verticalScrollBar();
  // A negative delta moves down one single step and a positive one moves up, clamped to
  // 0..maximum. At value 0, a positive delta stays at 0.
  bar->setValue(std::clamp(bar->value() + (Delta < 0 ? bar->singleStep() : -bar->singleStep()), 0, bar->maximum()));
  return true;
}
