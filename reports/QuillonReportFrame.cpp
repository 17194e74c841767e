// The report page's frame: its controls, entering and leaving the page, the filters and their state, the
// filter column's layout, the stored settings and the commands of the bar.

#include "QuillonReportFrame.h"

#include "QuillonExportRun.h"
#include "QuillonPrint.h"

#include "QuillonReportSelectProjects.h"
#include "ReportTableGrid.h"
#include "ReportView.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/Dialogs.h"
#include "controls/Indicator.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PageHelpers.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QEvent>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Function-local static, built on first use and shared by SetReportInvoiceDialogFactory,
// Initialize and btnAddToInvoiceClick. While it holds no callable, Initialize hides the invoice
// button and btnAddToInvoiceClick returns at once.
TReportInvoiceDialogFactory& InvoiceDialogFactory() {
  static TReportInvoiceDialogFactory factory;
  return factory;
}

// Item data role that holds a model object pointer as void*. FillCheckList writes it on check list
// items and Initialize on client combo entries; ObjectOf, FilterState and the project delegate
// read it back.
constexpr int ObjectRole = Qt::UserRole;
// Background of the filter column; it is kept apart from the lighter list background below.
constexpr TColor NavigationColor = 0xF5F5F5;
constexpr TColor ListColor = 0xFAFAFA;
// Both bars at the foot of the frame get this one height: the filter column's dark bar and the
// report's command bar.
constexpr int BarHeight = 54;

// Shared by every check list and by the period, client and user combos, so their rows measure
// alike.
QFont ListFont() {
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(11);
  return font;
}

// One row height for every check list. The delegate's sizeHint forces it, and every list height
// computed from an item count (SizeCheckList, Initialize, pnlNavigationExResize) multiplies by it,
// so these must change together.
int ItemHeight() {
  return ScaleForDpi(17);
}

// The items of the check lists: all of one height; the project list draws a bar in the project's colour, the
// name and the project's tags in grey after the check box.
class TCheckListDelegate : public QStyledItemDelegate {
public:
  // Projects is true only for the list created under the name clbProjects (see CreateCheckList);
  // all other lists paint as plain check items.
  TCheckListDelegate(bool Projects, QObject* Parent) : QStyledItemDelegate(Parent), fProjects(Projects) {}

  // Keeps the default width but forces the height, so fixed list heights worked out from item
  // counts fit their rows exactly.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ItemHeight());
  }

  // The default item is drawn first with its text cleared, which leaves the background, selection
  // and check box. The name and tags are then painted by hand inside the text rectangle. Rows with
  // no stored project, such as "[Select all]", and every row of the other lists fall back to
  // default painting.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* project = static_cast<const TQuillonProject*>(index.data(ObjectRole).value<void*>());
    if (!fProjects || !project) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const QRect text = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    painter->save();
    // Colour bar 8 px wide (before scaling) at the left of the text area; the name starts 10 px
    // in, which leaves a 2 px gap.
    painter->fillRect(QRect(text.left(), text.top(), ScaleForDpi(8), text.height()), ToQColor(project->GetColor()));
    const bool selected = opt.state & QStyle::State_Selected;
    // The pen follows the selection state so the name stays readable on a highlighted row.
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const int nameLeft = text.left() + ScaleForDpi(10);
    painter->drawText(QRect(nameLeft, text.top(), text.right() - nameLeft, text.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, project->Name());
    if (!project->Attributes().isEmpty()) {
      QString tags = project->Attributes();
      // Attributes is a ';'-separated list. Marks of '!' are dropped and separators become commas,
      // so "!urgent;billable" is shown as "urgent, billable".
      tags.remove(u'!');
      tags.replace(u';', QStringLiteral(", "));
      // Tags start 15 px past the text left plus the name's width, 5 px beyond where the name
      // ends.
      const int tagsLeft = text.left() + ScaleForDpi(15) + painter->fontMetrics().horizontalAdvance(project->Name());
      painter->setPen(ToQColor(0x808080));
      // The width is clamped at zero, so a name that already reaches the right edge leaves an
      // empty tag rectangle rather than a negative one.
      painter->drawText(QRect(tagsLeft, text.top(), std::max(0, text.right() - tagsLeft), text.height()),
                        Qt::AlignVCenter | Qt::AlignLeft, tags);
    }
    // Restores the pen changed above so later items paint with the style's own pen.
    painter->restore();
  }

private:
  bool fProjects;
};

// Returns null for rows that were never given ObjectRole data, such as the "[Select all]" row
// FillCheckList puts first, because an invalid QVariant yields a null void*.
void* ObjectOf(const QListWidgetItem* Item) {
  return Item->data(ObjectRole).value<void*>();
}

}  // namespace

// Replaces the shared factory. Button visibility only follows on the next Initialize, while the
// next click uses the new factory at once.
void SetReportInvoiceDialogFactory(TReportInvoiceDialogFactory Factory) {
  InvoiceDialogFactory() = std::move(Factory);
}

// ---------------------------------------------------------------------------------------------------------------
// Construction

TReportFrame::TReportFrame(QWidget* Owner) : QFrame(Owner) {
  setObjectName(QStringLiteral("ReportFrame"));
  // Keeps the update timer owned by fUpdate at hand, so Finalize can stop an update that is still
  // pending.
  tmUpdate = fUpdate.Timer();
  // Zero-interval single-shot timer. Each time it is started it fires once on the next pass of the
  // event loop and runs one ContinueBuild under Guarded, so a long build is done in slices between
  // events.
  fSlice = new QTimer(this);
  fSlice->setSingleShot(true);
  fSlice->setInterval(0);
  connect(fSlice, &QTimer::timeout, this, [this] { Guarded(this, [this] { ContinueBuild(); }); });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The navigation column keeps its fixed width on the left; the report area takes all extra width
  // (stretch 1).
  CreateNavigation();
  row->addWidget(pnlNavigation);
  CreateReportArea();
  row->addWidget(Panel3, 1);
  // Replaceable URL opener; btnHTMLClick calls it, and by default it hands the file to the
  // desktop's associated program.
  OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  ScaleControlForDpi(this);
  // Runs after ScaleControlForDpi, so above 140 ppi the already scaled template table font is made
  // one pixel smaller.
  if (CurrentPPI > 140) {
    QFont font = pgHourTable->font();
    font.setPixelSize(font.pixelSize() - 1);
    pgHourTable->setFont(font);
  }
}

TReportFrame::~TReportFrame() = default;

// Headings are clickable: this frame filters their events, and a left-button release reaches
// Label1Click, which toggles the part listed under that heading.
QLabel* TReportFrame::CreateHeading(QWidget* Parent, const QString& Caption) {
  auto* label = new QLabel(Caption, Parent);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(16);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setCursor(Qt::PointingHandCursor);
  label->installEventFilter(this);
  return label;
}

// The name decides both the delegate and the handler. clbOptions reports only the changed row to
// clbOptionsClickCheck; every other list reports itself and the row to clbReportTypesClickCheck.
// itemChanged also fires when code sets a check state, which is why every refill in this file
// blocks the list's signals.
QListWidget* TReportFrame::CreateCheckList(QWidget* Parent, const QString& Name) {
  auto* list = new QListWidget(Parent);
  list->setObjectName(Name);
  list->setFont(ListFont());
  list->setFrameShape(QFrame::NoFrame);
  // Only the list named clbProjects gets the project painting; the name must match the one passed
  // from CreateNavigation.
  list->setItemDelegate(new TCheckListDelegate(Name == QLatin1String("clbProjects"), list));
  // Uniform sizes match the fixed row height the delegate reports, and let the view skip measuring
  // each row.
  list->setUniformItemSizes(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetBackground(list, ListColor);
  if (Name == QLatin1String("clbOptions"))
    connect(list, &QListWidget::itemChanged, this,
            [this, list](QListWidgetItem* item) { clbOptionsClickCheck(list->row(item)); });
  else
    connect(list, &QListWidget::itemChanged, this,
            [this, list](QListWidgetItem* item) { clbReportTypesClickCheck(list, list->row(item)); });
  return list;
}

// Builds the left column: a light filter panel above a dark bar of BarHeight. Inside the panel the
// project list is the only part that stretches; pnlNavigationExResize works out what room is left
// for it.
void TReportFrame::CreateNavigation() {
  pnlNavigation = new QFrame(this);
  pnlNavigation->setObjectName(QStringLiteral("pnlNavigation"));
  // Fixed width, which SetNavigationWidth later replaces; the report area never squeezes the
  // column.
  pnlNavigation->setFixedWidth(271);
  auto* column = new QVBoxLayout(pnlNavigation);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  pnlNavigationEx = new QFrame(pnlNavigation);
  pnlNavigationEx->setObjectName(QStringLiteral("pnlNavigationEx"));
  SetBackground(pnlNavigationEx, NavigationColor);
  // Lets eventFilter see this panel's resizes and re-run pnlNavigationExResize.
  pnlNavigationEx->installEventFilter(this);
  auto* nav = new QVBoxLayout(pnlNavigationEx);
  nav->setContentsMargins(5, 5, 5, 5);
  nav->setSpacing(2);
  column->addWidget(pnlNavigationEx, 1);
  AeroPanel2 = new TAeroPanel(pnlNavigation);
  AeroPanel2->setObjectName(QStringLiteral("AeroPanel2"));
  AeroPanel2->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel2->SetColor(0x55585C);
  AeroPanel2->setFixedHeight(BarHeight);
  column->addWidget(AeroPanel2);

  pnActiveProjects = new QFrame(pnlNavigationEx);
  auto* header = new QHBoxLayout(pnActiveProjects);
  header->setContentsMargins(0, 0, 0, 0);
  auto* caption = new QLabel(QStringLiteral("Report filters"), pnActiveProjects);
  QFont captionFont(QStringLiteral("Segoe UI Light"));
  captionFont.setPixelSize(20);
  caption->setFont(captionFont);
  header->addWidget(caption, 1);
  btnProjectMenu = new QToolButton(pnActiveProjects);
  btnProjectMenu->setObjectName(QStringLiteral("btnProjectMenu"));
  btnProjectMenu->setPopupMode(QToolButton::InstantPopup);
  btnProjectMenu->setAutoRaise(true);
  btnProjectMenu->setArrowType(Qt::DownArrow);
  // The first three actions (store, delete, separator) are fixed. FillSettingsMenu removes
  // everything from index 3 on and appends the stored settings, so this order must stay as it is.
  PopupMenu1 = new QMenu(btnProjectMenu);
  QAction* store = PopupMenu1->addAction(QStringLiteral("Store current settings"));
  PopupMenu1->setDefaultAction(store);
  connect(store, &QAction::triggered, this, [this] { Guarded(this, [this] { Storecurrentsettings1Click(); }); });
  connect(PopupMenu1->addAction(QStringLiteral("Delete setting")), &QAction::triggered, this,
          [this] { Guarded(this, [this] { Deletesetting1Click(); }); });
  PopupMenu1->addSeparator();
  btnProjectMenu->setMenu(PopupMenu1);
  header->addWidget(btnProjectMenu);
  pnActiveProjects->setFixedHeight(ScaleForDpi(30));
  nav->addWidget(pnActiveProjects);

  Label3 = CreateHeading(pnlNavigationEx, QStringLiteral("Report types"));
  nav->addWidget(Label3);
  clbReportTypes = CreateCheckList(pnlNavigationEx, QStringLiteral("clbReportTypes"));
  // Row order matters: FilterState and ApplyFilterState read row 0 as Overviews, 1 as Details and
  // 2 as Timeline.
  for (const char* type : {"Overviews", "Details", "Timeline"}) {
    auto* item = new QListWidgetItem(QString::fromLatin1(type), clbReportTypes);
    item->setCheckState(Qt::Unchecked);
  }
  // These three rows never change, so the list gets a fixed height fitting exactly three items.
  SizeCheckList(clbReportTypes);
  nav->addWidget(clbReportTypes);

  auto* projectsRow = new QHBoxLayout();
  auto* projects = CreateHeading(pnlNavigationEx, QStringLiteral("Projects "));
  // It goes through CreateHeading for the font only; the arrow cursor marks it as inert, and
  // Label1Click finds no part for it.
  projects->setCursor(Qt::ArrowCursor);
  projectsRow->addWidget(projects);
  // Link-styled label; a left-button release on it opens the project selection dialog through
  // eventFilter.
  Label10 = new QLabel(QStringLiteral("Select..."), pnlNavigationEx);
  Label10->setObjectName(QStringLiteral("Label10"));
  Label10->setCursor(Qt::PointingHandCursor);
  QPalette link = Label10->palette();
  link.setColor(QPalette::WindowText, Qt::blue);
  Label10->setPalette(link);
  Label10->installEventFilter(this);
  projectsRow->addWidget(Label10);
  projectsRow->addStretch(1);
  nav->addLayout(projectsRow);
  clbProjects = CreateCheckList(pnlNavigationEx, QStringLiteral("clbProjects"));
  // Stretch 1: the project list absorbs all height the other parts leave. pnlNavigationExResize
  // therefore leaves it out of its count of used space.
  nav->addWidget(clbProjects, 1);

  // Builds one collapsible filter section: a panel with a clickable heading, added to the column
  // and returned. The heading is handed back through the reference so Label1Click can match it.
  const auto section = [&](const QString& name, const QString& caption, QLabel*& heading) {
    auto* panel = new QFrame(pnlNavigationEx);
    panel->setObjectName(name);
    auto* box = new QVBoxLayout(panel);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    heading = CreateHeading(panel, caption);
    box->addWidget(heading);
    nav->addWidget(panel);
    return panel;
  };
  pnlTaskFilter = section(QStringLiteral("pnlTaskFilter"), QStringLiteral("Tasks"), lblTasks);
  clbTasks = CreateCheckList(pnlTaskFilter, QStringLiteral("clbTasks"));
  pnlTaskFilter->layout()->addWidget(clbTasks);
  pnlStatusFilter = section(QStringLiteral("pnlStatusFilter"), QStringLiteral("Status"), lblStatus);
  clbStatus = CreateCheckList(pnlStatusFilter, QStringLiteral("clbStatus"));
  pnlStatusFilter->layout()->addWidget(clbStatus);

  pnlPeriodFilter = section(QStringLiteral("pnlPeriodFilter"), QStringLiteral("Report Period "), lblPeriod);
  pnlPeriodFilterInner = new QFrame(pnlPeriodFilter);
  auto* period = new QGridLayout(pnlPeriodFilterInner);
  period->setContentsMargins(0, 0, 0, 0);
  period->setHorizontalSpacing(ScaleForDpi(5));
  period->setVerticalSpacing(2);
  cbPeriodType = new QComboBox(pnlPeriodFilterInner);
  cbPeriodType->setObjectName(QStringLiteral("cbPeriodType"));
  cbPeriodType->addItems({QStringLiteral("None"), QStringLiteral("Per day"), QStringLiteral("Per week"),
                          QStringLiteral("Per month"), QStringLiteral("Per quarter"), QStringLiteral("Per year")});
  period->addWidget(cbPeriodType, 0, 0, 1, 2);
  cbFromDate = new QCheckBox(QStringLiteral("From date"), pnlPeriodFilterInner);
  cbToDate = new QCheckBox(QStringLiteral("To date"), pnlPeriodFilterInner);
  dtFrom = new QDateEdit(pnlPeriodFilterInner);
  dtToDate = new QDateEdit(pnlPeriodFilterInner);
  // Date edits get a calendar pop-up. Their changes, like the check boxes below, call
  // clbReportTypesClickCheck with no list, which only requests a report update.
  for (QDateEdit* edit : {dtFrom, dtToDate}) {
    edit->setCalendarPopup(true);
    connect(edit, &QDateEdit::dateChanged, this, [this] { clbReportTypesClickCheck(nullptr, -1); });
  }
  for (QCheckBox* box : {cbFromDate, cbToDate})
    connect(box, &QCheckBox::toggled, this, [this] { clbReportTypesClickCheck(nullptr, -1); });
  period->addWidget(cbFromDate, 1, 0);
  period->addWidget(cbToDate, 1, 1);
  period->addWidget(dtFrom, 2, 0);
  period->addWidget(dtToDate, 2, 1);
  pnlPeriodFilter->layout()->addWidget(pnlPeriodFilterInner);

  pnlOptionsFilter = section(QStringLiteral("pnlOptionsFilter"), QStringLiteral("Report options"), lblOptions);
  clbOptions = CreateCheckList(pnlOptionsFilter, QStringLiteral("clbOptions"));
  pnlOptionsFilter->layout()->addWidget(clbOptions);
  pnlReportClient = section(QStringLiteral("pnlReportClient"), QStringLiteral("Report per client"), lblClient);
  cbClient = new QComboBox(pnlReportClient);
  cbClient->setObjectName(QStringLiteral("cbClient"));
  pnlReportClient->layout()->addWidget(cbClient);
  pnlReportUser = section(QStringLiteral("pnlReportUser"), QStringLiteral("Report per user"), lblUser);
  cbUsers = new QComboBox(pnlReportUser);
  cbUsers->setObjectName(QStringLiteral("cbUsers"));
  pnlReportUser->layout()->addWidget(cbUsers);
  // All three combos share the list font, and any index change requests a report update.
  for (QComboBox* box : {cbPeriodType, cbClient, cbUsers}) {
    box->setFont(ListFont());
    connect(box, &QComboBox::currentIndexChanged, this, [this] { clbReportTypesClickCheck(nullptr, -1); });
  }
}

// Builds the right side: the scrolling report view above the command bar. The template table must
// exist first because TReportView takes it by reference.
void TReportFrame::CreateReportArea() {
  Panel3 = new QFrame(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* column = new QVBoxLayout(Panel3);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  CreateTemplateTable();
  ScrollBox1 = new TReportView(*pgHourTable, Panel3);
  column->addWidget(ScrollBox1, 1);

  AeroPanel1 = new TAeroPanel(Panel3);
  AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
  AeroPanel1->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel1->SetColor(0x3D3D4D);
  AeroPanel1->setFixedHeight(BarHeight);
  auto* bar = new QHBoxLayout(AeroPanel1);
  bar->setContentsMargins(ScaleForDpi(8), 0, ScaleForDpi(8), 0);
  // Creates one bar button with a caption-based minimum width, as the comment inside explains.
  const auto button = [this](const QString& name, const QString& caption) {
    TMiTransparentButton* b = NewBarButton(AeroPanel1, name, caption, 100);
    // At least 100 pixels, wider where the caption needs it ("Make invoice").
    b->setFixedWidth(std::max(b->width(), QFontMetrics(b->font()).horizontalAdvance(caption) + ScaleForDpi(16)));
    return b;
  };
  btnHTML = button(QStringLiteral("btnHTML"), QStringLiteral("HTML"));
  JvTransparentButton1 = button(QStringLiteral("JvTransparentButton1"), QStringLiteral("Print"));
  btnExport = button(QStringLiteral("btnExport"), QStringLiteral("Export"));
  btnAddToInvoice = button(QStringLiteral("btnAddToInvoice"), QStringLiteral("Make invoice"));
  // Hidden until Initialize decides whether invoices can be made.
  btnAddToInvoice->hide();
  bar->addWidget(btnHTML);
  bar->addWidget(JvTransparentButton1);
  bar->addWidget(btnExport);
  // Busy indicator; ShowBusy shows it and runs it together, and it sits hidden and inactive until
  // then.
  idBuilding = new TIndicator(AeroPanel1);
  idBuilding->setObjectName(QStringLiteral("idBuilding"));
  idBuilding->setFixedSize(16, 16);
  idBuilding->FillBackGround(0x3D3D4D);
  idBuilding->SetActive(false);
  idBuilding->hide();
  bar->addSpacing(ScaleForDpi(8));
  bar->addWidget(idBuilding);
  // The stretch pushes the invoice button to the right end, apart from the three export commands.
  bar->addStretch(1);
  bar->addWidget(btnAddToInvoice);
  btnHTML->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnHTMLClick(); }); };
  btnExport->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnExportClick(); }); };
  JvTransparentButton1->OnClick = [this](TMiTransparentButton*) {
    Guarded(this, [this] { JvTransparentButton1Click(); });
  };
  btnAddToInvoice->OnClick = [this](TMiTransparentButton*) { Guarded(this, [this] { btnAddToInvoiceClick(); }); };
  column->addWidget(AeroPanel1);
}

// Sets up the hidden grid that is never shown on screen. It serves as the column template: the
// report view, exports and print text all take it by reference for column titles, value names,
// formats, widths and font. Columns come from TemplateReportColumns with the currency format, one
// grid column each.
void TReportFrame::CreateTemplateTable() {
  pgHourTable = new TFloatGridEx(Panel3);
  pgHourTable->setObjectName(QStringLiteral("pgHourTable"));
  pgHourTable->hide();
  pgHourTable->move(ScaleForDpi(16), 0);
  pgHourTable->SetFormatType(TFormatType::ftColumn);
  const TReportColumns columns = TemplateReportColumns(GetQuillon()->CurrencyGridFormat());
  // The column count must be set before the per-column lists and widths below are assigned.
  pgHourTable->SetColCount(static_cast<int32_t>(columns.size()));
  pgHourTable->SetFixedCols(0);
  pgHourTable->SetFixedRows(1);
  TStringList titles, names, formats;
  for (const TReportColumn& column : columns) {
    titles.Add(column.Title);
    names.Add(column.ValueName);
    formats.Add(column.Format);
  }
  pgHourTable->SetFormats(formats);
  pgHourTable->SetValueNames(names);
  pgHourTable->SetColumnHeaders(titles);
  for (size_t c = 0; c < columns.size(); ++c)
    pgHourTable->SetColWidths(static_cast<int32_t>(c), ScaleForDpi(columns[c].Width));
  pgHourTable->SetDefaultRowHeight(20);
  pgHourTable->SetRowHeights(0, 20);
  QFont font(QStringLiteral("Segoe UI"));
  font.setPixelSize(12);
  pgHourTable->setFont(font);
  QPalette palette = pgHourTable->palette();
  palette.setColor(QPalette::Text, ToQColor(0x0A0A0A));
  pgHourTable->setPalette(palette);
  pgHourTable->SetAutoSizeWidth(true);
  pgHourTable->SetAutoSizeHeight(true);
  pgHourTable->SetMayEdit(false);
  pgHourTable->SetMayAddDelRows(false);
  pgHourTable->SetMayAddDelCols(false);
  pgHourTable->SetDefaultDateTimeFormat(QStringLiteral("dd-mm-yy hh:nn:ss"));
  pgHourTable->SetSelectionLumaOffset(-50);
  pgHourTable->SetGradientStartColor(0xA6A6B9);
  pgHourTable->SetGradientEndColor(0xA6A6B9);
  pgHourTable->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  // No scroll bars: the grid is only a template, and TReportView does the scrolling.
  pgHourTable->SetScrollBars(TScrollStyle::ssNone);
}

// Fits the list exactly to its rows plus a small border. With three items at a row height of 17
// this gives 3 × 17 + 4 = 55 px.
void TReportFrame::SizeCheckList(QListWidget* List) {
  List->setFixedHeight(List->count() * ItemHeight() + 4);
}

// ---------------------------------------------------------------------------------------------------------------
// Entering and leaving

void TReportFrame::Initialize(TQuillonProject* SelectedProject) {
  // Prepares every filter for the current model before showing the page, in a fixed order. The
  // report types and the four fixed options come first, because FillProjectList reads the archive
  // option. The model lists follow, then the layout and dates, and at last the per-project stored
  // setting. Signals are blocked throughout, so a single UpdateReports at the end starts the
  // build.
  TQuillon* quillon = GetQuillon();
  pgHourTable->setFont(quillon->GridFont(pgHourTable->font()));
  // The invoice button needs invoicing switched on in the model and a factory set through
  // SetReportInvoiceDialogFactory.
  btnAddToInvoice->setVisible(quillon->Invoices().Use() && InvoiceDialogFactory() != nullptr);

  {
    const QSignalBlocker blocker(clbReportTypes);
    clbReportTypes->item(0)->setCheckState(Qt::Checked);
    clbReportTypes->item(1)->setCheckState(Qt::Checked);
  }

  {
    const QSignalBlocker blocker(clbOptions);
    clbOptions->clear();
    // The fixed options fill rows 0 to 3 in this order. FilterState and ApplyFilterState map
    // state.Options to rows by index, and OptionChecked(roArchived) reads the archive option from
    // among them.
    const std::pair<const char*, bool> options[] = {{"Show in and out time columns", true},
                                                    {"Show prices", true},
                                                    {"Show archived projects", false},
                                                    {"Show decimal times", false}};
    for (auto [text, checked] : options)
      (new QListWidgetItem(QString::fromLatin1(text), clbOptions))
          ->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  }
  // No marks are kept here. With a selected project only that project is checked; with none, every
  // listed project is.
  FillProjectList(SelectedProject, false);
  FillSettingsMenu();

  // Global tasks come first, then each project's own tasks. Only the first task of each name is
  // listed; the sorted name list serves lookup only, so the check list keeps the order found. A
  // project task named like a global task is skipped.
  TReportCheckList tasks;
  TStringList listed;
  listed.SetSorted(true);
  const auto addTask = [&](TQuillonTask* task) {
    qsizetype at = 0;
    if (listed.Find(task->Name(), at))
      return;
    listed.Add(task->Name());
    tasks.Items.push_back({task->Name(), true, task});
  };
  for (qsizetype i = 0; i < quillon->Tasks().Count(); ++i)
    addTask(quillon->Tasks().GetTask(i));
  for (qsizetype p = 0; p < quillon->Projects().Count(); ++p) {
    TQuillonTaskList& own = quillon->Projects().GetProject(p)->ProjectTasks();
    for (qsizetype i = 0; i < own.Count(); ++i)
      addTask(own.GetTask(i));
  }
  UpdateSelectAllState(tasks);
  FillCheckList(clbTasks, tasks);

  {
    const QSignalBlocker blocker(clbOptions);
    idxShowUsers = -1;
    idxShowInvoiceable = -1;
    const auto add = [this](const QString& text) {
      (new QListWidgetItem(text, clbOptions))->setCheckState(Qt::Unchecked);
      return clbOptions->count() - 1;
    };
    if (quillon->CloudConnectionAllowed())
      idxShowUsers = add(ShowUsersText);
    if (quillon->Invoices().Use())
      idxShowInvoiceable = add(ShowInvoiceableText);
    idxShowBudgets = add(ShowBudgetsText);
    // Row height plus one per item. With seven options at a row height of 17 the list is 7 × 18 +
    // 4 = 130 px.
    clbOptions->setFixedHeight(clbOptions->count() * (ItemHeight() + 1) + 4);
  }
  // The per-user filter is offered only when the users option exists.
  pnlReportUser->setVisible(idxShowUsers >= 0);

  {
    const QSignalBlocker usersBlocker(cbUsers);
    const QSignalBlocker clientBlocker(cbClient);
    // User names from every project's activities, trimmed names that are empty skipped, duplicates
    // dropped and the list sorted. "(None)" takes index 0.
    TStringList users;
    users.SetDuplicates(TDuplicates::dupIgnore);
    users.SetSorted(true);
    for (qsizetype p = 0; p < quillon->Projects().Count(); ++p) {
      const TQuillonActivityListOwner& activities = quillon->Projects().GetProject(p)->Activities();
      for (qsizetype i = 0; i < activities.Count(); ++i)
        if (!Trim(activities.GetActivity(i)->UserName()).isEmpty())
          users.Add(activities.GetActivity(i)->UserName());
    }
    cbUsers->clear();
    cbUsers->addItem(QStringLiteral("(None)"));
    cbUsers->addItems(users.ToStringList());
    cbUsers->setCurrentIndex(0);
    cbClient->clear();
    cbClient->addItem(QStringLiteral("(None)"));
    // Each client entry stores its pointer; "(None)" at index 0 stores none, so FilterState
    // records null for it.
    for (qsizetype i = 0; i < quillon->Clients().Count(); ++i) {
      TQuillonClient* client = quillon->Clients().GetClient(i);
      cbClient->addItem(client->GetDisplayText(), QVariant::fromValue(static_cast<void*>(client)));
    }
    cbClient->setCurrentIndex(0);
  }

  // Open statuses start checked, all others unchecked.
  TReportCheckList statuses;
  for (qsizetype i = 0; i < quillon->Statuses().Count(); ++i) {
    TQuillonStatus* status = quillon->Statuses().GetStatus(i);
    statuses.Items.push_back({status->Name(), status->StatusType() == TQuillonStatusType::qlsOpen, status});
  }
  UpdateSelectAllState(statuses);
  FillCheckList(clbStatus, statuses);

  // The count includes the "[Select all]" row. Lists of more than four rows wrap into columns with
  // a height capped at four rows; shorter lists fit their rows. At a row height of 17 both cases
  // give 4 × 17 + 8 = 76 px once there are four rows or more. The height is kept in the "Tag"
  // property.
  for (QListWidget* list : {clbTasks, clbStatus}) {
    const bool columns = list->count() > 4;
    const int height = (columns ? 4 : list->count()) * ItemHeight() + 8;
    list->setFixedHeight(height);
    list->setProperty("Tag", height);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(columns);
  }
  // Runs now that the list heights and wrapping are known, so the parts can be measured.
  pnlNavigationExResize();

  {
    // Both dates start at today and both bounds start off, with signals blocked so no update is
    // requested yet.
    const QSignalBlocker from(dtFrom), to(dtToDate), fromBox(cbFromDate), toBox(cbToDate);
    SetEditDate(dtFrom, Now());
    SetEditDate(dtToDate, Now());
    cbFromDate->setChecked(false);
    cbToDate->setChecked(false);
  }

  // A stored setting for the selected project overrides the defaults when one exists; LoadSettings
  // returns false and changes nothing otherwise.
  if (SelectedProject)
    LoadSettings(ProjectSettingName(SelectedProject->Name()));
  // No named setting counts as active after entering, so Delete setting first asks to activate
  // one.
  fActiveSetting.clear();
  UpdateReports();
  // The tour starts a second later, and only if a handler is set and the page is still shown by
  // then.
  QTimer::singleShot(1000, this, [this] {
    if (OnRunTour && isVisible())
      OnRunTour(QStringLiteral("Report"));
  });
}

// Stops any pending update before the report is cleared, so it cannot start a build after leaving.
void TReportFrame::Finalize() {
  tmUpdate->stop();
  ClearReport();
}

// The check lists and the client combo hold raw model pointers, so they are emptied with signals
// blocked, and the frame's own state and project list are reset. The user combo holds only names
// and is left as is.
void TReportFrame::ForgetModelObjects() {
  Finalize();
  for (QListWidget* list : {clbProjects, clbTasks, clbStatus}) {
    const QSignalBlocker blocker(list);
    list->clear();
  }
  {
    const QSignalBlocker blocker(cbClient);
    cbClient->clear();
  }
  fState = {};
  fFilter = {};
  fProjects.clear();
}

// Tour steps in the order shown, each tied to the widget it points at.
std::vector<TReportTourItem> TReportFrame::TourItems() const {
  return {{QStringLiteral("Report filters"),
           QStringLiteral("Here you can modifyt the filters that will be applied to the report directly. "),
           pnActiveProjects, true},
          {QStringLiteral("Export to HTML"),
           QStringLiteral("Exports the report to HTML, that can be copied into a Word document or Email."), btnHTML,
           false},
          {QStringLiteral("Print report"),
           QStringLiteral("Prints the report to a printer and can be used to create PDF files."), JvTransparentButton1,
           false},
          {QStringLiteral("Export"), QStringLiteral("Exports the report to a data file, like csv, tab or xml."),
           btnExport, false}};
}

int TReportFrame::NavigationWidth() const {
  return pnlNavigation->width();
}

void TReportFrame::SetNavigationWidth(int Value) {
  // Fixed, like the width set in CreateNavigation, so the layout keeps exactly this value.
  pnlNavigation->setFixedWidth(Value);
}

// ---------------------------------------------------------------------------------------------------------------
// Filters

void TReportFrame::FillCheckList(QListWidget* List, const TReportCheckList& State) {
  const QSignalBlocker blocker(List);
  List->clear();
  auto* all = new QListWidgetItem(QStringLiteral("[Select all]"), List);
  all->setCheckState(State.SelectAll);
  for (const TReportCheckItem& entry : State.Items) {
    auto* item = new QListWidgetItem(entry.Text, List);
    item->setData(ObjectRole, QVariant::fromValue(entry.Object));
    item->setCheckState(entry.Checked ? Qt::Checked : Qt::Unchecked);
  }
}

// Reverses FillCheckList: row 0 gives SelectAll, later rows give the items with their text, mark
// and stored pointer. An empty list yields a default state with no items.
TReportCheckList TReportFrame::CheckListState(const QListWidget* List) const {
  TReportCheckList state;
  if (List->count() == 0)
    return state;
  state.SelectAll = List->item(0)->checkState();
  for (int r = 1; r < List->count(); ++r) {
    const QListWidgetItem* item = List->item(r);
    state.Items.push_back({item->text(), item->checkState() == Qt::Checked, ObjectOf(item)});
  }
  return state;
}

// Rebuilds the project list from the model. With KeepChecks, marks carry over by name: a project
// checked before stays checked, and one that newly appears, such as an archived project once
// archived projects are shown, comes in unchecked. Projects sharing a name share the mark.
// Archived projects are listed only while the archive option is checked.
void TReportFrame::FillProjectList(TQuillonProject* SelectedProject, bool KeepChecks) {
  const TReportCheckList previous = CheckListState(clbProjects);
  QStringList checkedTexts;
  for (const TReportCheckItem& item : previous.Items)
    if (item.Checked)
      checkedTexts << item.Text;
  const bool archived = OptionChecked(roArchived);
  TReportCheckList list;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  for (qsizetype i = 0; i < projects.Count(); ++i) {
    TQuillonProject* project = projects.GetProject(i);
    if (project->Archived() && !archived)
      continue;
    const bool checked =
        KeepChecks ? checkedTexts.contains(project->Name()) : (!SelectedProject || SelectedProject == project);
    list.Items.push_back({project->Name(), checked, project});
  }
  UpdateSelectAllState(list);
  FillCheckList(clbProjects, list);
}

bool TReportFrame::OptionChecked(int Index) const {
  // Out-of-range indexes, including the -1 of an absent option, read as unchecked.
  return Index >= 0 && Index < clbOptions->count() && clbOptions->item(Index)->checkState() == Qt::Checked;
}

// Snapshot of every filter, used to build, store and check invoices. Combo indexes of -1 (nothing
// selected) become 0. The full user names and client pointers are stored with the index so the
// selection can be resolved without the combos. Option rows beyond the list read false, and the
// optional flags are set only when that option exists.
TReportFilterState TReportFrame::FilterState() const {
  TReportFilterState state;
  const auto typeChecked = [this](int row) {
    return row < clbReportTypes->count() && clbReportTypes->item(row)->checkState() == Qt::Checked;
  };
  state.Overviews = typeChecked(0);
  state.Details = typeChecked(1);
  state.Timeline = typeChecked(2);
  state.Projects = CheckListState(clbProjects);
  state.Tasks = CheckListState(clbTasks);
  state.Status = CheckListState(clbStatus);
  state.PeriodType = std::max(cbPeriodType->currentIndex(), 0);
  state.FromChecked = cbFromDate->isChecked();
  state.FromDate = DateOfEdit(dtFrom);
  state.ToChecked = cbToDate->isChecked();
  state.ToDate = DateOfEdit(dtToDate);
  for (int i = 0; i < cbUsers->count(); ++i)
    state.Users << cbUsers->itemText(i);
  state.UserIndex = std::max(cbUsers->currentIndex(), 0);
  for (int i = 0; i < cbClient->count(); ++i)
    state.Clients.push_back(static_cast<TQuillonClient*>(cbClient->itemData(i).value<void*>()));
  state.ClientIndex = std::max(cbClient->currentIndex(), 0);
  for (int i = 0; i < static_cast<int>(state.Options.size()); ++i)
    state.Options[static_cast<size_t>(i)] = OptionChecked(i);
  if (idxShowUsers >= 0)
    state.ShowUsers = OptionChecked(idxShowUsers);
  if (idxShowInvoiceable >= 0)
    state.ShowInvoiceable = OptionChecked(idxShowInvoiceable);
  if (idxShowBudgets >= 0)
    state.ShowBudgets = OptionChecked(idxShowBudgets);
  return state;
}

void TReportFrame::ApplyFilterState(const TReportFilterState& State) {
  // Every control is blocked while the state is applied, so applying requests no update; callers
  // request one themselves. The filled check lists block their own signals inside FillCheckList.
  const QSignalBlocker types(clbReportTypes), options(clbOptions), period(cbPeriodType), users(cbUsers),
      clients(cbClient), from(dtFrom), to(dtToDate), fromBox(cbFromDate), toBox(cbToDate);
  const bool typeStates[] = {State.Overviews, State.Details, State.Timeline};
  // At most three rows, matching the three stored type flags.
  for (int r = 0; r < clbReportTypes->count() && r < 3; ++r)
    clbReportTypes->item(r)->setCheckState(typeStates[r] ? Qt::Checked : Qt::Unchecked);
  FillCheckList(clbProjects, State.Projects);
  FillCheckList(clbTasks, State.Tasks);
  FillCheckList(clbStatus, State.Status);
  cbPeriodType->setCurrentIndex(State.PeriodType);
  cbFromDate->setChecked(State.FromChecked);
  // A date of zero or less means none was stored, and today is shown in its place.
  SetEditDate(dtFrom, State.FromDate > 0 ? State.FromDate : Now());
  cbToDate->setChecked(State.ToChecked);
  SetEditDate(dtToDate, State.ToDate > 0 ? State.ToDate : Now());
  cbUsers->setCurrentIndex(State.UserIndex);
  cbClient->setCurrentIndex(State.ClientIndex);
  const auto setOption = [this](int index, bool checked) {
    if (index >= 0 && index < clbOptions->count())
      clbOptions->item(index)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  };
  for (int i = 0; i < static_cast<int>(State.Options.size()); ++i)
    setOption(i, State.Options[static_cast<size_t>(i)]);
  // Optional flags are applied only when the state holds them and the option row exists in this
  // session.
  if (State.ShowUsers)
    setOption(idxShowUsers, *State.ShowUsers);
  if (State.ShowInvoiceable)
    setOption(idxShowInvoiceable, *State.ShowInvoiceable);
  if (State.ShowBudgets)
    setOption(idxShowBudgets, *State.ShowBudgets);
}

// Handles a click in any check list except the options, and every date, check box and combo
// change. For the task, status and project lists, ClickCheck works out the new marks from the
// clicked row. The report types and the other controls, which pass no list, go straight to a
// report update.
void TReportFrame::clbReportTypesClickCheck(QListWidget* List, int Row) {
  if (List && List != clbReportTypes && Row >= 0) {
    TReportCheckList state = CheckListState(List);
    ClickCheck(state, Row);
    // The items stay (with the list's scroll position and current item); only their marks follow the click.
    const QSignalBlocker blocker(List);
    // The marks are written back with signals blocked, so these writes do not call this handler
    // again.
    List->item(0)->setCheckState(state.SelectAll);
    for (size_t i = 0; i < state.Items.size(); ++i)
      List->item(static_cast<int>(i) + 1)->setCheckState(state.Items[i].Checked ? Qt::Checked : Qt::Unchecked);
  }
  UpdateReports();
}

void TReportFrame::clbOptionsClickCheck(int Row) {
  // Toggling the archive option only refills the project list, keeping its marks by name; no
  // report update is requested here.
  if (Row == roArchived) {
    FillProjectList(nullptr, true);
    return;
  }
  UpdateReports();
}

void TReportFrame::UpdateReports() {
  // Any build in progress is cancelled first, so a stale build cannot finish after the filters
  // change.
  CancelBuild();
  fUpdate.Request();
}

void TReportFrame::ShowBusy(bool Busy) {
  idBuilding->setVisible(Busy);
  idBuilding->SetActive(Busy);
}

// Scrolls the report only when the wheel position falls on the report area: from Panel3's left
// edge to the frame's right, within its height. Otherwise it returns false so the caller handles
// the event. Each notch moves ten single steps, down for a negative delta, clamped to the bar's
// range; with a single step of 20 that is 200 px.
bool TReportFrame::HandleMouseWheel(const QPoint& GlobalPos, int Delta) {
  const QPoint p = mapFromGlobal(GlobalPos);
  if (p.y() < 0 || p.y() >= height() || p.x() < Panel3->x() || p.x() >= width())
    return false;
  QScrollBar* bar = ScrollBox1->verticalScrollBar();
  const int step = 10 * bar->singleStep();
  bar->setValue(std::clamp(bar->value() + (Delta < 0 ? step : -step), 0, bar->maximum()));
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Filter column layout

void TReportFrame::pnlNavigationExResize() {
  // Lists of more than four entries show two columns of half the column's width each.
  for (QListWidget* list : {clbTasks, clbStatus})
    list->setGridSize(list->isWrapping() ? QSize((pnlNavigationEx->width() - 10) / 2, ItemHeight()) : QSize());
  // All six collapsible parts are shown again before measuring, so a part collapsed by clicking
  // its heading reappears on each resize unless it is hidden again below.
  QWidget* parts[] = {cbUsers, cbClient, clbOptions, pnlPeriodFilterInner, clbStatus, clbTasks};
  for (QWidget* part : parts)
    part->show();
  auto* layout = static_cast<QVBoxLayout*>(pnlNavigationEx->layout());
  // Adds up the heights of the visible items other than the project list, plus the spacing after
  // each of them. What is left of the panel's height is the room for the project list.
  int used = layout->contentsMargins().top() + layout->contentsMargins().bottom();
  int shown = 0;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (item->widget() == clbProjects || (item->widget() && item->widget()->isHidden()))
      continue;
    used += item->sizeHint().height();
    ++shown;
  }
  used += layout->spacing() * shown;
  const int remaining = pnlNavigationEx->height() - used;
  std::vector<std::optional<int>> heights;
  // Each part's height plus 2 px. The user combo counts as absent while its section is hidden, so
  // CollapsedNavigationParts does not weigh it.
  for (QWidget* part : parts) {
    const bool present = part != cbUsers || pnlReportUser->isVisibleTo(pnlNavigationEx);
    heights.push_back(present ? std::optional<int>(part->sizeHint().height() + 2) : std::nullopt);
  }
  // The remaining height, a minimum of three list rows and the part heights decide which parts to
  // collapse. The result follows the order of parts.
  const std::vector<bool> hidden = CollapsedNavigationParts(remaining, 3 * ItemHeight(), heights);
  for (size_t i = 0; i < hidden.size(); ++i)
    if (hidden[i])
      parts[i]->hide();
}

// Toggles the part under the clicked heading. Headings not listed here, such as "Projects ",
// change nothing.
void TReportFrame::Label1Click(QLabel* Heading) {
  const std::pair<QLabel*, QWidget*> parts[] = {{lblTasks, clbTasks},       {lblStatus, clbStatus},
                                                {lblOptions, clbOptions},   {Label3, clbReportTypes},
                                                {lblPeriod, pnlPeriodFilterInner}, {lblUser, cbUsers},
                                                {lblClient, cbClient}};
  for (auto [heading, part] : parts)
    if (heading == Heading)
      part->setVisible(part->isHidden());
}

bool TReportFrame::eventFilter(QObject* watched, QEvent* event) {
  // Panel3 is watched only once the print preview exists; each resize keeps the preview covering
  // the report area.
  if (event->type() == QEvent::Resize && watched == Panel3)
    PlacePrintPreview();
  if (event->type() == QEvent::Resize && watched == pnlNavigationEx)
    pnlNavigationExResize();
  // A left-button release on the project link opens the selection dialog; on any other watched
  // label it toggles that heading's part.
  if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    if (watched == Label10)
      Guarded(this, [this] { LabelProjectSelectClick(); });
    else if (auto* heading = qobject_cast<QLabel*>(watched))
      Label1Click(heading);
  }
  // Events are always passed on to the base class, so this filter never consumes them.
  return QFrame::eventFilter(watched, event);
}

// The dialog edits a copy of the project marks, and a cancel leaves the list untouched. When
// accepted, the list is refilled and the report is rebuilt in slices rather than through the
// delayed update.
void TReportFrame::LabelProjectSelectClick() {
  TQuillonProjectSelect dialog(this);
  TReportCheckList projects = CheckListState(clbProjects);
  if (!dialog.Execute(projects))
    return;
  FillCheckList(clbProjects, projects);
  RebuildInSlices();
}

// ---------------------------------------------------------------------------------------------------------------
// Stored settings

void TReportFrame::StoreSettings(const QString& Name, bool Ask) {
  TQuillonReportConfigList& configs = GetQuillon()->ReportConfigs();
  TQuillonReportConfig* config = configs.GetByName(Name);
  if (!config) {
    config = configs.Add();
    config->SetName(Name);
    configs.DropIndexes();
  } else if (Ask && MessageDlg(QStringLiteral("This setting already exist, update?"), TMsgDlgType::mtConfirmation,
                               {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}, this) != TModalResult::mrYes) {
    return;
  }
  StoreReportSettings(FilterState(), config->Data());
}

// Applies a stored setting by name and returns false when none exists. It requests no report
// update; callers such as StoredSettingClick and Initialize do that.
bool TReportFrame::LoadSettings(const QString& Name) {
  TQuillonReportConfig* config = GetQuillon()->ReportConfigs().GetByName(Name);
  if (!config)
    return false;
  TTreeFilerNode& data = config->Data();
  // The project list follows the stored archive option first, so that archived projects can be checked.
  const bool archived = data.ReadBool(QStringLiteral("OptionArchived"), OptionChecked(roArchived));
  // When the stored archive option differs from the current one, the option is set silently and
  // the project list is refilled. A setting stored with archived projects shown thus finds those
  // projects listed when its marks are applied. The count check skips this if the options are not
  // filled yet.
  if (archived != OptionChecked(roArchived) && clbOptions->count() > roArchived) {
    const QSignalBlocker blocker(clbOptions);
    clbOptions->item(roArchived)->setCheckState(archived ? Qt::Checked : Qt::Unchecked);
    FillProjectList(nullptr, true);
  }
  // Starts from the current state, so whatever LoadReportSettings leaves alone keeps its current
  // value.
  TReportFilterState state = FilterState();
  LoadReportSettings(data, state);
  ApplyFilterState(state);
  return true;
}

void TReportFrame::FillSettingsMenu() {
  const QList<QAction*> actions = PopupMenu1->actions();
  // Removes and deletes every action after the first three fixed ones, then appends one action per
  // stored setting.
  for (qsizetype i = 3; i < actions.size(); ++i) {
    PopupMenu1->removeAction(actions[i]);
    delete actions[i];
  }
  const TQuillonReportConfigList& configs = GetQuillon()->ReportConfigs();
  for (qsizetype i = 0; i < configs.Count(); ++i) {
    const QString name = configs.GetItem(i)->Name();
    // Per-project settings are loaded automatically in Initialize and are not offered in the menu.
    if (IsProjectSettingName(name))
      continue;
    QAction* action = PopupMenu1->addAction(name);
    connect(action, &QAction::triggered, this,
            [this, name] { Guarded(this, [this, name] { StoredSettingClick(name); }); });
  }
}

void TReportFrame::StoredSettingClick(const QString& Name) {
  // Only a setting that actually loaded becomes active and can then be deleted.
  if (!LoadSettings(Name))
    return;
  fActiveSetting = Name;
  UpdateReports();
}

void TReportFrame::Storecurrentsettings1Click() {
  QString name;
  // A cancel, or a name that is empty after trimming, stores nothing.
  if (!InputQuery(QStringLiteral("Store settings"), QStringLiteral("Enter name"), name, this) || Trim(name).isEmpty())
    return;
  StoreSettings(name, true);
  FillSettingsMenu();
}

void TReportFrame::Deletesetting1Click() {
  // Deletes the active setting after confirmation. fActiveSetting is cleared in every branch, so a
  // further delete needs the setting activated again.
  if (fActiveSetting.isEmpty()) {
    ShowMessage(QStringLiteral("Please activate the setting before deleting it"), this);
  } else if (MessageDlg(Format(QStringLiteral("Delete setting \"%s\"?"), {fActiveSetting}),
                        TMsgDlgType::mtConfirmation, {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo},
                        this) == TModalResult::mrYes) {
    TQuillonReportConfigList& configs = GetQuillon()->ReportConfigs();
    // Walks backwards so deleting an entry does not shift the ones not yet visited; every config
    // with that name goes.
    for (qsizetype i = configs.Count(); i-- > 0;)
      if (configs.GetItem(i)->Name() == fActiveSetting)
        configs.Delete(i);
    FillSettingsMenu();
  }
  fActiveSetting.clear();
}

// ---------------------------------------------------------------------------------------------------------------
// Commands

void TReportFrame::btnHTMLClick() {
  // Writes the report to export.html in the data folder, removing any older file first. The file
  // is opened only when the export succeeds.
  TReportContentObjects objects(FinishedContent(), *pgHourTable);
  THTMLDocument document;
  const QString fileName = IncludeTrailingPathDelimiter(GetDataFolder()) + QStringLiteral("export.html");
  if (QFile::exists(fileName))
    QFile::remove(fileName);
  if (ExportDocument(this, document, objects, fileName))
    OpenUrl(QUrl::fromLocalFile(fileName));
}

void TReportFrame::PlacePrintPreview() {
  // The preview covers the report area above the command bar.
  if (fPrintPreview)
    fPrintPreview->setGeometry(0, 0, Panel3->width(), Panel3->height() - AeroPanel1->height());
}

void TReportFrame::JvTransparentButton1Click() {
  // The print button toggles: a second click hides a shown preview.
  if (fPrintPreview && !fPrintPreview->isHidden()) {
    fPrintPreview->hide();
    return;
  }
  // The preview is created once. From then on Panel3's resizes are watched to keep it placed.
  if (!fPrintPreview) {
    fPrintPreview = new TPrintPreviewFrame(Panel3);
    Panel3->installEventFilter(this);
    fPrintPreview->SetRendererType(TQuillonTemplateType::rtReport);
    // The report reaches the template as it is when a rendering starts, finished first where it is still being
    // built, and its text is made piece by piece while the template takes it.
    fPrintPreview->SetTextSource([this](const TTreeFilerNode& Data) {
      return std::make_unique<TReportTemplateText>(
          [this]() -> std::shared_ptr<const TReportContent> {
            // A build still in progress gets one more slice. If it is still unfinished the source
            // returns null; otherwise it returns the current content.
            if (Building()) {
              ContinueBuild();
              if (Building())
                return nullptr;
            }
            return fContent;
          },
          *pgHourTable, Data, [this] { return static_cast<int64_t>(fContent->LineCount()); });
    });
  }
  // The report comes through the text source; the tree holds only what the preview adds.
  fPrintPreview->RenderData().RemoveChilds();
  PlacePrintPreview();
  fPrintPreview->show();
  fPrintPreview->raise();
  fPrintPreview->UpdatePreview();
}

// The dialog's filter index is 0-based while SaveExport counts from 1. Choosing "XML (*.xml)",
// index 3, becomes 4 and writes a tree file.
void TReportFrame::btnExportClick() {
  const TFileDialogRequest request{QStringLiteral("Export..."),
                                   {QStringLiteral("Comma separated values (*.csv)"),
                                    QStringLiteral("Tab separated values (*.txt)"), QStringLiteral("HTML (*.html)"),
                                    QStringLiteral("XML (*.xml)"), QStringLiteral("Detailed csv file (*.csv)")},
                                   true};
  QString fileName;
  int filterIndex = 0;
  if (!ExecuteFileDialog(request, fileName, filterIndex, this))
    return;
  const int index = filterIndex + 1;
  // The captured references are used only during this call, so capturing by reference is enough
  // here.
  Guarded(this, [&] { SaveExport(ExportFileName(fileName, index), index); });
}

// Writes the finished report in the chosen format: 1 comma-separated, 2 tab-separated, 3 HTML, 4
// XML tree, 5 detailed CSV. Any other index writes nothing.
void TReportFrame::SaveExport(const QString& FileName, int FilterIndex) {
  TReportContentObjects objects(FinishedContent(), *pgHourTable);
  switch (FilterIndex) {
  case 1:
  case 2: {
    TCSVDocument document = FilterIndex == 1 ? TCSVDocument() : TCSVDocument(QStringLiteral("\t"));
    ExportDocument(this, document, objects, FileName);
    return;
  }
  case 3: {
    THTMLDocument document;
    ExportDocument(this, document, objects, FileName);
    return;
  }
  case 4: {
    TTreeFilerNode tree;
    WriteReportData(objects, tree);
    ExportTree(this, tree, FileName);
    return;
  }
  case 5: {
    TExportDetailDocument document;
    ExportDocument(this, document, objects, FileName);
    return;
  }
  default: return;
  }
}

// Builds the dialog first, then checks the activities that the current filters select across the
// counted projects. Any message from the check is shown instead of the dialog. Otherwise every
// open activity is added and the dialog runs; it is destroyed when this method returns.
void TReportFrame::btnAddToInvoiceClick() {
  if (!InvoiceDialogFactory())
    return;
  std::unique_ptr<TReportInvoiceDialog> dialog = InvoiceDialogFactory()(this);
  const TReportFilterState state = FilterState();
  const TInvoiceCheck check = CheckInvoiceActivities(CountedProjects(state), ::BuildFilter(state));
  const QString message = InvoiceCheckMessage(check);
  if (!message.isEmpty()) {
    ShowMessage(LFLineBreaks(message), this);
    return;
  }
  for (TQuillonActivity* activity : check.Open)
    dialog->AddActivity(activity);
  dialog->Execute();
}
