// The invoices page's frame: its controls, the filter panel and the list, showing an invoice, the layout pass and
// the owner-drawn client and status boxes. The edits and commands are in QuillonInvoicesFrameEdit.cpp.

#include "QuillonInvoicesFrameUnit.h"

#include "QuillonPrint.h"

#include "base/Format.h"
#include "base/ShownText.h"
#include "base/SysUtils.h"
#include "controls/AeroPanel.h"
#include "controls/CheckedComboBox.h"
#include "controls/DropDownFrameUnit.h"
#include "controls/PlainTextEdit.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PageHelpers.h"
#include "controls/PlainText.h"
#include "graphics/Colors.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cmath>

namespace {

// The same role the edit commands use: each list entry's invoice pointer is stored under it.
constexpr int ObjectRole = Qt::UserRole;
constexpr TColor NavigationColor = 0xF5F5F5;
constexpr TColor ActiveFilterColor = 0x3686E2;
// Height of both bottom bars; the preview's height leaves room for the lower one.
constexpr int BarHeight = 54;
// Unscaled row height; CreateGrid scales it for DPI, and LayoutPass fits each grid to its rows.
constexpr int GridRowHeight = 22;

// One hooks object for the whole program, made on first use. SetInvoiceReportHooks replaces it,
// and the frame reads it when enabling and using the report button.
TInvoiceReportHooks& ReportHooks() {
  static TInvoiceReportHooks hooks;
  return hooks;
}

QFont CaptionFont() {
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(18);
  return font;
}

// A text-only tool button, used for the add and delete buttons under the grids.
QToolButton* SmallButton(QWidget* Parent, const QString& Name, const QString& Caption) {
  auto* b = new QToolButton(Parent);
  b->setObjectName(Name);
  b->setText(Caption);
  b->setToolButtonStyle(Qt::ToolButtonTextOnly);
  b->setAutoRaise(false);
  return b;
}

// The client box: the closed box shows the invoice's client in full; its entries are client numbers, drawn
// as "[Add new client...]", a client's text or "%s (Unknown)".
class TClientComboDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Each entry is 30 scaled pixels high; the width comes from the default hint.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ScaleForDpi(30));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // The style draws the background, selection and focus with the text removed, so only the text
    // drawn below appears.
    opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    // The entry holds a client number, which ClientComboEntryText turns into the shown text by
    // looking it up in the current register.
    const QString text = ClientComboEntryText(index.data(Qt::DisplayRole).toString(), GetQuillon()->Clients());
    painter->save();
    painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text));
    const QRect r = opt.rect.adjusted(ScaleForDpi(4), 0, -ScaleForDpi(4), 0);
    // The text is elided at the right to fit the rectangle inset by 4 scaled pixels on each side.
    painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, painter->fontMetrics().elidedText(text, Qt::ElideRight,
                                                                                             r.width()));
    painter->restore();
  }
};

class TClientCombo : public QComboBox {
public:
  using QComboBox::QComboBox;
  std::function<QString()> EditText;

protected:
  // Draws the box frame without its own text and then the text from EditText, so the closed box
  // can show more than the selected entry holds.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    opt.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect r = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    // Without EditText, the current entry's text is drawn.
    const QString text = EditText ? EditText() : currentText();
    // A disabled box uses the disabled text colour.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
    painter.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text, Qt::ElideRight, r.width()));
  }
};

// The status box's entries: the status in the top 25 pixels, its description below in a smaller grey font.
class TStatusComboDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ScaleForDpi(88));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // Three descriptions; rows past the third reuse the last one.
    static const QString descriptions[] = {
        QStringLiteral("- Editable\r\n- Active Link to activities\r\n- No change warning"),
        QStringLiteral("- Non-editable\r\n- Active Link to activities\r\n- Display change warning"),
        QStringLiteral("- Read only\r\n- Embedded activities\r\n- No link to activities")};
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    const bool selected = opt.state & QStyle::State_Selected;
    painter->save();
    const QRect r = opt.rect.adjusted(ScaleForDpi(4), 0, -ScaleForDpi(4), 0);
    // The status name takes the top 25 scaled pixels, and the description takes the rest of the
    // 88-pixel entry.
    const int top = ScaleForDpi(25);
    painter->setPen(opt.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRect(r.left(), r.top(), r.width(), top), Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(Qt::DisplayRole).toString());
    QFont small(QStringLiteral("Calibri"));
    // 80% of the item font's point size. The max keeps the size positive when the font is set in
    // pixels, where pointSizeF gives -1.
    small.setPointSizeF(std::max(1.0, opt.font.pointSizeF() * 0.8));
    painter->setFont(small);
    painter->setPen(selected ? opt.palette.color(QPalette::HighlightedText) : ToQColor(0x353535));
    QString text = descriptions[std::min(index.row(), 2)];
    // drawText breaks lines at \n, so each stored CR LF pair is reduced to that.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    painter->drawText(QRect(r.left(), r.top() + top, r.width(), r.height() - top), Qt::AlignLeft | Qt::AlignTop,
                      text);
    painter->restore();
  }
};

class TFixedHeightDelegate : public QStyledItemDelegate {
public:
  // Every entry gets Height as its height; the invoice-kind box uses this delegate.
  TFixedHeightDelegate(int Height, QObject* Parent) : QStyledItemDelegate(Parent), fHeight(Height) {}
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), fHeight);
  }

private:
  int fHeight;
};

}  // namespace

void SetInvoiceReportHooks(TInvoiceReportHooks Hooks) {
  // Replaces every hook at once. A frame made before this call picks up the Create hook on
  // Initialize, where the report button's state is set again.
  ReportHooks() = std::move(Hooks);
}

const TInvoiceReportHooks& InvoiceReportHooks() {
  return ReportHooks();
}

// ---------------------------------------------------------------------------------------------------------------
// Construction

TQUILInvoicesFrame::TQUILInvoicesFrame(QWidget* aOwner) : QFrame(aOwner) {
  setObjectName(QStringLiteral("fInvoices"));
  // OpenUrl is a replaceable member; this default hands the URL to the desktop.
  OpenUrl = [](const QUrl& Url) { QDesktopServices::openUrl(Url); };
  tmFilter = fFilter.Timer();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  CreateNavigation();
  row->addWidget(pnlNavigation);
  CreateInvoicePanel();
  row->addWidget(pnlClient, 1);
  // Scaling runs once, after every control exists.
  ScaleControlForDpi(this);
  pnlFilterBody->show();
  // The body is shown first, so the toggle's flip hides it and sets the closed arrow: the filter
  // panel starts collapsed.
  btnFilterToggleClick();
  // With no invoice, the page is hidden and the invoice buttons are disabled until Initialize
  // fills the list.
  InvoiceToGUI(nullptr, false);
}

TQUILInvoicesFrame::~TQUILInvoicesFrame() = default;

void TQUILInvoicesFrame::CreateNavigation() {
  pnlNavigation = new QFrame(this);
  pnlNavigation->setObjectName(QStringLiteral("pnlNavigation"));
  pnlNavigation->setFixedWidth(271);
  SetBackground(pnlNavigation, NavigationColor);
  auto* column = new QVBoxLayout(pnlNavigation);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* inner = new QVBoxLayout();
  inner->setContentsMargins(5, 5, 5, 5);
  inner->setSpacing(4);
  auto* caption = new QLabel(QStringLiteral("Invoices"), pnlNavigation);
  QFont font(QStringLiteral("Segoe UI Light"));
  font.setPixelSize(20);
  caption->setFont(font);
  inner->addWidget(caption);
  CreateFilterPanel(pnlNavigation);
  inner->addWidget(pnlFilters);
  lbInvoices = new QListWidget(pnlNavigation);
  lbInvoices->setObjectName(QStringLiteral("lbInvoices"));
  lbInvoices->setFrameShape(QFrame::NoFrame);
  SetBackground(lbInvoices, 0xFAFAFA);
  // Selection changes the frame makes itself run under fUpdating and are ignored here. A user's
  // change shows the new invoice and redraws the preview for it if the preview is open.
  connect(lbInvoices, &QListWidget::currentRowChanged, this, [this](int) {
    if (fUpdating)
      return;
    InvoiceToGUI(Active(), false);
    if (fPrintPreview && fPrintPreview->isVisible() && Active())
      RefreshPreview();
  });
  inner->addWidget(lbInvoices, 1);
  column->addLayout(inner, 1);

  AeroPanel2 = new TAeroPanel(pnlNavigation);
  AeroPanel2->setObjectName(QStringLiteral("AeroPanel2"));
  AeroPanel2->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel2->SetColor(0x55585C);
  AeroPanel2->setFixedHeight(BarHeight);
  // Watched for double clicks, which drop the report widget.
  AeroPanel2->installEventFilter(this);
  auto* bar = new QHBoxLayout(AeroPanel2);
  bar->setContentsMargins(ScaleForDpi(4), 0, ScaleForDpi(4), 0);
  btnAddInvoice = NewBarButton(AeroPanel2, QStringLiteral("btnAddInvoice"), QStringLiteral("Add"), 80);
  btnDeleteInvoice = NewBarButton(AeroPanel2, QStringLiteral("btnDeleteInvoice"), QStringLiteral("Delete"), 80);
  btnReport = NewBarButton(AeroPanel2, QStringLiteral("btnReport"), QStringLiteral("Report"), 80);
  bar->addWidget(btnAddInvoice);
  bar->addWidget(btnDeleteInvoice);
  bar->addStretch(1);
  bar->addWidget(btnReport);
  btnAddInvoice->OnClick = [this](TMiTransparentButton*) { btnAddInvoiceClick(); };
  btnDeleteInvoice->OnClick = [this](TMiTransparentButton*) { btnDeleteInvoiceClick(); };
  btnReport->OnClick = [this](TMiTransparentButton*) { btnReportClick(); };
  // Enabled only when a report Create hook is set; Initialize checks again.
  btnReport->setEnabled(static_cast<bool>(ReportHooks().Create));
  column->addWidget(AeroPanel2);
}

void TQUILInvoicesFrame::CreateFilterPanel(QWidget* Parent) {
  pnlFilters = new QFrame(Parent);
  pnlFilters->setObjectName(QStringLiteral("pnlFilters"));
  auto* column = new QVBoxLayout(pnlFilters);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  pnlFilterHeader = new QFrame(pnlFilters);
  pnlFilterHeader->setObjectName(QStringLiteral("pnlFilterHeader"));
  SetBackground(pnlFilterHeader, clBtnFace);
  auto* header = new QHBoxLayout(pnlFilterHeader);
  header->setContentsMargins(2, 2, 2, 2);
  FilterLabel = new QLabel(QStringLiteral(" Filters"), pnlFilterHeader);
  FilterLabel->setObjectName(QStringLiteral("FilterLabel"));
  // A click on the label resets the filter, but only while a filter is active (see eventFilter).
  FilterLabel->installEventFilter(this);
  header->addWidget(FilterLabel, 1);
  btnFilterToggle = new QToolButton(pnlFilterHeader);
  btnFilterToggle->setObjectName(QStringLiteral("btnFilterToggle"));
  btnFilterToggle->setAutoRaise(true);
  connect(btnFilterToggle, &QToolButton::clicked, this, [this] { btnFilterToggleClick(); });
  header->addWidget(btnFilterToggle);
  column->addWidget(pnlFilterHeader);

  pnlFilterBody = new QFrame(pnlFilters);
  auto* body = new QVBoxLayout(pnlFilterBody);
  body->setContentsMargins(2, 4, 2, 4);
  body->setSpacing(2);
  body->addWidget(new QLabel(QStringLiteral("Filter on status"), pnlFilterBody));
  clbFilterStatus = new TCheckedComboBox(pnlFilterBody);
  clbFilterStatus->setObjectName(QStringLiteral("clbFilterStatus"));
  // Check i stands for status i, and FilterState builds bit i of the mask from it.
  for (const QString& name : InvoiceStatusNames)
    clbFilterStatus->AddItem(name);
  clbFilterStatus->OnChange = [this](TCheckedComboBox*) { FilterChanged(); };
  body->addWidget(clbFilterStatus);
  body->addWidget(new QLabel(QStringLiteral("Filter on text"), pnlFilterBody));
  edFilterText = new QLineEdit(pnlFilterBody);
  edFilterText->setObjectName(QStringLiteral("edFilterText"));
  edFilterText->setPlaceholderText(QStringLiteral("Enter search text..."));
  // textEdited fires only for the user's typing, so SetFilterState's setText does not start a
  // refill.
  connect(edFilterText, &QLineEdit::textEdited, this, [this] { FilterChanged(); });
  body->addWidget(edFilterText);
  auto* dates = new QGridLayout();
  dates->setHorizontalSpacing(5);
  // Makes a tick box and a date edit for one end of the date range; both a tick and a date the
  // user picks request a refill.
  const auto datePicker = [this](const QString& name, const QString& caption, QCheckBox*& check, QDateEdit*& edit) {
    check = new QCheckBox(caption, pnlFilterBody);
    check->setObjectName(name + QStringLiteral("Check"));
    edit = new QDateEdit(pnlFilterBody);
    edit->setObjectName(name);
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
    connect(check, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    connect(edit, &QDateEdit::userDateChanged, this, [this] { FilterChanged(); });
  };
  datePicker(QStringLiteral("dtFrom"), QStringLiteral("From date"), cbFromDate, dtFrom);
  datePicker(QStringLiteral("dtToDate"), QStringLiteral("To date"), cbToDate, dtToDate);
  dates->addWidget(cbFromDate, 0, 0);
  dates->addWidget(cbToDate, 0, 1);
  dates->addWidget(dtFrom, 1, 0);
  dates->addWidget(dtToDate, 1, 1);
  body->addLayout(dates);
  cbFilterOlderYear = new QCheckBox(QStringLiteral("Hide invoices older than one year"), pnlFilterBody);
  cbFilterOlderYear->setObjectName(QStringLiteral("cbFilterOlderYear"));
  cbFilterClients = new QCheckBox(QStringLiteral("Hide invoices from other client"), pnlFilterBody);
  cbFilterClients->setObjectName(QStringLiteral("cbFilterClients"));
  for (QCheckBox* box : {cbFilterOlderYear, cbFilterClients}) {
    // Both hide options start ticked.
    box->setChecked(true);
    connect(box, &QCheckBox::toggled, this, [this] { FilterChanged(); });
    body->addWidget(box);
  }
  column->addWidget(pnlFilterBody);
}

TFloatGrid* TQUILInvoicesFrame::CreateGrid(const QString& Name) {
  // Shared setup for both grids: one fixed header row, and no scroll bars, because LayoutPass
  // gives each grid the height of all its rows. The user cannot add or delete rows or columns.
  auto* g = new TFloatGrid(pnlInvoice);
  g->setObjectName(Name);
  g->SetFormatType(TFormatType::ftColumn);
  g->SetDefaultRowHeight(ScaleForDpi(GridRowHeight));
  g->SetFixedRows(1);
  g->SetFixedCols(0);
  g->SetOptions({TGridOption::goFixedVertLine, TGridOption::goFixedHorzLine, TGridOption::goVertLine,
                 TGridOption::goHorzLine, TGridOption::goRangeSelect, TGridOption::goTabs,
                 TGridOption::goThumbTracking});
  g->SetScrollBars(TScrollStyle::ssNone);
  g->SetMayAddDelRows(false);
  g->SetMayAddDelCols(false);
  g->SetColor(0xFAFAFA);
  g->SetDrawingStyle(TGridDrawingStyle::gdsGradient);
  g->SetGradientStartColor(0xA6A6B9);
  g->SetGradientEndColor(0xA6A6B9);
  g->SetSelectionLumaOffset(-50);
  g->SetReadOnlyColor(0x808080);
  return g;
}

void TQUILInvoicesFrame::CreateInvoicePanel() {
  pnlClient = new QFrame(this);
  pnlClient->setObjectName(QStringLiteral("pnlClient"));
  auto* column = new QVBoxLayout(pnlClient);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // pnlInvoice sits in a vertical scroll area, and its widgets are placed by hand in LayoutPass.
  ScrollBox1 = AddPageScrollArea(column, pnlClient, QStringLiteral("pnlInvoice"), pnlInvoice);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The viewport's resizes are watched so the page can be laid out again.
  ScrollBox1->viewport()->installEventFilter(this);

  QWidget* p = pnlInvoice;
  const auto caption = [p](const QString& text) {
    auto* l = new QLabel(text, p);
    l->setFont(CaptionFont());
    return l;
  };
  // LayoutPass finds the captions again by object name, so these names must stay as they are.
  caption(QStringLiteral("Invoice"))->setObjectName(QStringLiteral("lblInvoice"));
  edNumber = new QLineEdit(p);
  edNumber->setObjectName(QStringLiteral("edNumber"));
  edNumber->setPlaceholderText(QStringLiteral("Number"));
  edNumber->setToolTip(QStringLiteral("Number"));
  edDescription = new QLineEdit(p);
  edDescription->setObjectName(QStringLiteral("edDescription"));
  edDescription->setPlaceholderText(QStringLiteral("Description"));
  edDescription->setToolTip(QStringLiteral("Description"));
  dtDate = new QDateEdit(p);
  dtDate->setObjectName(QStringLiteral("dtDate"));
  dtDate->setCalendarPopup(true);
  dtDate->setDisplayFormat(QStringLiteral("dd-MM-yyyy"));
  caption(QStringLiteral("Client"))->setObjectName(QStringLiteral("lblClient"));
  auto* client = new TClientCombo(p);
  // The closed client box shows the client text of the invoice on screen, or nothing when no
  // invoice is shown.
  client->EditText = [this]() { return fShown ? InvoiceClientComboText(*fShown) : QString(); };
  cbClient = client;
  cbClient->setObjectName(QStringLiteral("cbClient"));
  cbClient->setItemDelegate(new TClientComboDelegate(cbClient));
  caption(QStringLiteral("Info"))->setObjectName(QStringLiteral("lblInfo"));
  mmExtra = new TPlainTextEdit(p);
  ShowRefusedPastes(*mmExtra, *this);
  mmExtra->setObjectName(QStringLiteral("mmExtra"));
  caption(QStringLiteral("Invoice status"))->setObjectName(QStringLiteral("lblStatus"));
  cbStatus = new QComboBox(p);
  cbStatus->setObjectName(QStringLiteral("cbStatus"));
  cbStatus->setItemDelegate(new TStatusComboDelegate(cbStatus));
  // The box's index is used as the status value, so the items must follow the status order.
  for (const QString& name : InvoiceStatusNames)
    cbStatus->addItem(name);
  caption(QStringLiteral("Invoice type"))->setObjectName(QStringLiteral("lblInvoiceKind"));
  cbInvoiceKind = new QComboBox(p);
  cbInvoiceKind->setObjectName(QStringLiteral("cbInvoiceKind"));
  cbInvoiceKind->setItemDelegate(new TFixedHeightDelegate(ScaleForDpi(30), cbInvoiceKind));
  // Likewise, this box's index is used as the kind value.
  cbInvoiceKind->addItems({QStringLiteral("Activities"), QStringLiteral("Budget"), QStringLiteral("Overspend"),
                           QStringLiteral("No activities")});
  btnProjectMenu = new QToolButton(p);
  btnProjectMenu->setObjectName(QStringLiteral("btnProjectMenu"));
  btnProjectMenu->setText(QString(QChar(0x2699)));
  btnProjectMenu->setToolTip(QStringLiteral("Invoice options"));
  lbPDFFileName = new QLabel(p);
  lbPDFFileName->setObjectName(QStringLiteral("lbPDFFileName"));
  lbPDFFileName->setTextFormat(Qt::PlainText);  // a path
  lbPDFFileName->setCursor(Qt::PointingHandCursor);
  lbPDFFileName->setStyleSheet(QStringLiteral("color: #1F5FA8; text-decoration: underline;"));
  // Clicks on the link are caught in eventFilter.
  lbPDFFileName->installEventFilter(this);
  lbPDFFileName->hide();

  lblActivities = caption(QStringLiteral("Quillon data"));
  lblActivities->setObjectName(QStringLiteral("lblActivities"));
  lblActivities->setCursor(Qt::PointingHandCursor);
  // A click on the caption collapses or opens the activities, just as the arrow button does.
  lblActivities->installEventFilter(this);
  btnCollapseActivities = new QToolButton(p);
  btnCollapseActivities->setObjectName(QStringLiteral("btnCollapseActivities"));
  btnCollapseActivities->setAutoRaise(true);
  btnCollapseActivities->setText(QString(QChar(0x25BC)));
  connect(btnCollapseActivities, &QToolButton::clicked, this, [this] { btnCollapseActivitiesClick(); });

  fgActivities = CreateGrid(QStringLiteral("fgActivities"));
  fgActivities->SetColCount(7);
  fgActivities->SetColumnHeaders(TStringList({QStringLiteral("Date"), QStringLiteral("Description"),
                                              QStringLiteral("Task"), QStringLiteral("Hours"), QStringLiteral("Price"),
                                              QStringLiteral("VAT"), QStringLiteral("Total")}));
  // Columns are addressed in code by these value names, so the Hours column is named Amount.
  fgActivities->SetValueNames(TStringList({QStringLiteral("Date"), QStringLiteral("Description"),
                                           QStringLiteral("Task"), QStringLiteral("Amount"), QStringLiteral("Price"),
                                           QStringLiteral("VAT"), QStringLiteral("Total")}));
  // The activities grid is for viewing only; it changes through the add and delete buttons.
  fgActivities->SetMayEdit(false);
  fgActivities->OnGetCellFont = [this](TCustomGridEx*, int32_t Col, int32_t Row, QFont& Font) {
    ActivitiesGetCellFont(Col, Row, Font);
  };
  fgActivities->Loaded();
  btnAddActivities = SmallButton(p, QStringLiteral("btnAddActivities"), QStringLiteral("Add activities"));
  btnDeleteActivities = SmallButton(p, QStringLiteral("btnDeleteActivities"), QStringLiteral("Delete activities"));
  connect(btnAddActivities, &QToolButton::clicked, this, [this] { btnAddActivitiesClick(); });
  connect(btnDeleteActivities, &QToolButton::clicked, this, [this] { btnDeleteActivitiesClick(); });
  lblTotalHours = new QLabel(QStringLiteral("Total hours"), p);
  lbTotalHours = new QLabel(p);
  lbTotalHours->setObjectName(QStringLiteral("lbTotalHours"));
  lblTotal = new QLabel(QStringLiteral("Total:"), p);
  lbTotal = new QLabel(p);
  lbTotal->setObjectName(QStringLiteral("lbTotal"));

  lblEntries = caption(QStringLiteral("Invoice entries"));
  lblEntries->setObjectName(QStringLiteral("lblEntries"));
  fgInvoiceItems = CreateGrid(QStringLiteral("fgInvoiceItems"));
  fgInvoiceItems->SetColCount(8);
  fgInvoiceItems->SetColumnHeaders(
      TStringList({QStringLiteral("Show"), QStringLiteral("Task"), QStringLiteral("Description"),
                   QStringLiteral("Amount"), QStringLiteral("Unit"), QStringLiteral("Price"), QStringLiteral("VAT"),
                   QStringLiteral("Total")}));
  fgInvoiceItems->SetValueNames(
      TStringList({QStringLiteral("Visible"), QStringLiteral("Task"), QStringLiteral("Description"),
                   QStringLiteral("Amount"), QStringLiteral("ItemUnit"), QStringLiteral("Price"), QStringLiteral("VAT"),
                   QStringLiteral("Total")}));
  fgInvoiceItems->OnGetCellFormat = [this](TCustomGridEx*, int32_t Col, int32_t Row, QString& Format,
                                           TStringList*& Strings, bool& Enabled) {
    fgInvoiceItemsGetCellFormat(Col, Row, Format, Strings, Enabled);
  };
  fgInvoiceItems->OnGetCellFont = [this](TCustomGridEx*, int32_t Col, int32_t Row, QFont& Font) {
    ItemsGetCellFont(Col, Row, Font);
  };
  // Each changed cell in the range goes through InvoiceChanged in turn. The grid's pending changes
  // are then cleared and the event is marked as handled.
  fgInvoiceItems->OnChangedRange = [this](TCustomGridEx*, const TGridRect& Range, TFloatGridChangedState,
                                          bool& Handled) {
    for (int row = Range.Top; row <= Range.Bottom; ++row)
      for (int col = Range.Left; col <= Range.Right; ++col)
        InvoiceChanged(fgInvoiceItems, row, col);
    fgInvoiceItems->ClearUpdate();
    Handled = true;
  };
  fgInvoiceItems->Loaded();
  btnAddEntry = SmallButton(p, QStringLiteral("btnAddEntry"), QStringLiteral("Add entry"));
  btnDeleteEntry = SmallButton(p, QStringLiteral("btnDeleteEntry"), QStringLiteral("Delete entry"));
  connect(btnAddEntry, &QToolButton::clicked, this, [this] { btnAddEntryClick(); });
  connect(btnDeleteEntry, &QToolButton::clicked, this, [this] { btnDeleteEntryClick(); });
  lblTotalExTax = new QLabel(QStringLiteral("Total excl. VAT"), p);
  lbInvoiceTotalExTax = new QLabel(p);
  lbInvoiceTotalExTax->setObjectName(QStringLiteral("lbInvoiceTotalExTax"));
  lblTotalTax = new QLabel(QStringLiteral("VAT"), p);
  lbInvoiceTotalTax = new QLabel(p);
  lbInvoiceTotalTax->setObjectName(QStringLiteral("lbInvoiceTotalTax"));
  lblTotalIncTax = new QLabel(QStringLiteral("Total incl. VAT"), p);
  lbInvoiceTotalIncTax = new QLabel(p);
  lbInvoiceTotalIncTax->setObjectName(QStringLiteral("lbInvoiceTotalIncTax"));
  for (QLabel* l : {lblTotalHours, lbTotalHours, lblTotal, lbTotal, lblTotalExTax, lbInvoiceTotalExTax, lblTotalTax,
                    lbInvoiceTotalTax, lblTotalIncTax, lbInvoiceTotalIncTax})
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

  // The number is taken only when editing ends, because InvoiceChanged then tries to renumber the
  // invoice. The description follows each keystroke the user types.
  connect(edNumber, &QLineEdit::editingFinished, this, [this] { InvoiceChanged(edNumber); });
  connect(edDescription, &QLineEdit::textEdited, this, [this] { InvoiceChanged(edDescription); });
  connect(dtDate, &QDateEdit::userDateChanged, this, [this] { InvoiceChanged(dtDate); });
  // activated fires only for the user's choice, so setCurrentIndex calls while the boxes are
  // filled do not reach these handlers.
  connect(cbClient, &QComboBox::activated, this, [this] { cbClientChange(); });
  connect(cbStatus, &QComboBox::activated, this, [this] { cbStatusChange(); });
  connect(cbInvoiceKind, &QComboBox::activated, this, [this] { cbInvoiceKindChange(); });
  // textChanged also fires when the frame fills the memo, which mmExtraChange ignores under
  // fUpdating.
  connect(mmExtra, &QPlainTextEdit::textChanged, this, [this] { mmExtraChange(); });
  connect(btnProjectMenu, &QToolButton::clicked, this, [this] { btnProjectMenuClick(); });

  AeroPanel1 = new TAeroPanel(pnlClient);
  AeroPanel1->setObjectName(QStringLiteral("AeroPanel1"));
  AeroPanel1->SetAeroStyle(TAeroStyle::asNone);
  AeroPanel1->SetColor(0x3D3D4D);
  AeroPanel1->setFixedHeight(BarHeight);
  auto* bar = new QHBoxLayout(AeroPanel1);
  bar->setContentsMargins(ScaleForDpi(8), 0, ScaleForDpi(8), 0);
  btnPreview = NewBarButton(AeroPanel1, QStringLiteral("btnPreview"), QStringLiteral("Print or PDF"), 130);
  btnPreview->OnClick = [this](TMiTransparentButton*) { btnPreviewClick(); };
  bar->addStretch(1);
  bar->addWidget(btnPreview);
  column->addWidget(AeroPanel1);
}

// ---------------------------------------------------------------------------------------------------------------
// Filter panel and list

TInvoiceFilterState TQUILInvoicesFrame::FilterState() const {
  TInvoiceFilterState s;
  // The mask starts empty and gets bit i for each ticked status i: ticking the first and third
  // gives 5.
  s.StatusMask = 0;
  for (int i = 0; i < clbFilterStatus->Count(); ++i)
    if (clbFilterStatus->Checked(i))
      s.StatusMask |= 1u << i;
  s.Text = edFilterText->text();
  s.FromChecked = cbFromDate->isChecked();
  s.From = DateOfEdit(dtFrom);
  s.ToChecked = cbToDate->isChecked();
  s.To = DateOfEdit(dtToDate);
  s.OlderOneYear = cbFilterOlderYear->isChecked();
  s.SameClients = cbFilterClients->isChecked();
  return s;
}

void TQUILInvoicesFrame::SetFilterState(const TInvoiceFilterState& State) {
  // fUpdating is saved and restored rather than cleared, so a caller that is already filling the
  // frame keeps it set.
  const bool updating = fUpdating;
  fUpdating = true;
  for (int i = 0; i < clbFilterStatus->Count(); ++i)
    clbFilterStatus->SetChecked(i, State.StatusMask & (1u << i));
  clbFilterStatus->update();
  // setText does not fire textEdited, and the blockers silence the tick boxes and date edits, so
  // loading a state requests no refill.
  edFilterText->setText(State.Text);
  const QSignalBlocker b1(cbFromDate), b2(cbToDate), b3(dtFrom), b4(dtToDate), b5(cbFilterOlderYear),
      b6(cbFilterClients);
  cbFromDate->setChecked(State.FromChecked);
  SetEditDate(dtFrom, State.From);
  cbToDate->setChecked(State.ToChecked);
  SetEditDate(dtToDate, State.To);
  cbFilterOlderYear->setChecked(State.OlderOneYear);
  cbFilterClients->setChecked(State.SameClients);
  fUpdating = updating;
}

void TQUILInvoicesFrame::ReadFilter() {
  // The stored filter text is read back into the controls, and missing parts take defaults based
  // on today.
  SetFilterState(ReadInvoiceFilter(GetQuillon()->Invoices().FilterSettings(), Today()));
}

void TQUILInvoicesFrame::FilterChanged() {
  if (fUpdating)
    return;
  // The refill is handed to fFilter instead of running at once.
  fFilter.Request();
}

void TQUILInvoicesFrame::FilterLabelClick() {
  // Clearing the stored text and reading it back gives the default filter, and the list is then
  // refilled.
  GetQuillon()->Invoices().SetFilterSettings(QString());
  ReadFilter();
  fFilter.Request();
}

void TQUILInvoicesFrame::btnFilterToggleClick() {
  const bool open = pnlFilterBody->isHidden();
  pnlFilterBody->setVisible(open);
  // The arrow points down while the body is open and right while it is closed.
  btnFilterToggle->setText(QString(QChar(open ? 0x25BC : 0x25B6)));
}

void TQUILInvoicesFrame::ShowFilterIndicator(bool Active) {
  // An active filter colours the header and turns the label into a reset link.
  SetBackground(pnlFilterHeader, Active ? ActiveFilterColor : clBtnFace);
  FilterLabel->setCursor(Active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  FilterLabel->setText(Active ? QStringLiteral(" Filters (Click to reset)") : QStringLiteral(" Filters"));
}

TQuillonInvoice* TQUILInvoicesFrame::Active() const {
  const QListWidgetItem* item = lbInvoices->currentItem();
  // Reads back the pointer stored by FillInvoiceList or btnAddInvoiceClick; no current entry gives
  // null.
  return item ? static_cast<TQuillonInvoice*>(item->data(ObjectRole).value<void*>()) : nullptr;
}

void TQUILInvoicesFrame::FillInvoiceList() {
  TQuillonInvoiceList& invoices = GetQuillon()->Invoices();
  // The list follows the register's order, which is sorted by number first.
  invoices.SortByNumber();
  const TInvoiceFilterState state = FilterState();
  TQuillonInvoice* target = nullptr;
  // A number left by SelectInvoice or ForgetModelObjects takes priority over the current row and
  // is used up by this fill.
  const bool fromSelect = !fInitSelectInvoice.isEmpty();
  if (fromSelect) {
    target = invoices.GetByName(fInitSelectInvoice);
    fInitSelectInvoice.clear();
  } else {
    target = Active();
  }
  const TInvoiceListFilter filter =
      MakeInvoiceListFilter(state, target ? target->ClientNumber() : QStringLiteral("_"), Now());
  fUpdating = true;
  // The list is rebuilt under fUpdating with repaints off, so clearing and adding entries neither
  // shows invoices one by one nor fires the row handler.
  lbInvoices->setUpdatesEnabled(false);
  lbInvoices->clear();
  int targetRow = -1;
  for (qsizetype i = 0; i < invoices.Count(); ++i) {
    TQuillonInvoice* invoice = invoices.GetInvoice(i);
    if (!InvoiceMatches(*invoice, filter))
      continue;
    auto* item = new QListWidgetItem(invoice->GetPrettyText(), lbInvoices);
    item->setData(ObjectRole, QVariant::fromValue(static_cast<void*>(invoice)));
    // The target's row is its position among the entries that pass the filter.
    if (invoice == target)
      targetRow = lbInvoices->count() - 1;
  }
  lbInvoices->setUpdatesEnabled(true);
  fUpdating = false;
  // A target still in the list is selected quietly. It is shown again only when it came from a
  // pending number, because otherwise it is already on screen.
  if (targetRow >= 0) {
    fUpdating = true;
    lbInvoices->setCurrentRow(targetRow);
    fUpdating = false;
    if (fromSelect)
      InvoiceToGUI(Active(), false);
  } else {
    // Otherwise the last entry is shown, or no invoice when the filter leaves the list empty.
    ShowInvoiceAt(lbInvoices->count() - 1);
  }
  const bool active = InvoiceFilterActive(state);
  ShowFilterIndicator(active);
  // The filter text is stored on every fill, so the register keeps the latest filter.
  invoices.SetFilterSettings(InvoiceFilterText(state));
}

void TQUILInvoicesFrame::ShowInvoiceAt(int Index) {
  // Selects quietly and then shows the invoice at Index directly; an Index of -1 shows no invoice.
  fUpdating = true;
  lbInvoices->setCurrentRow(Index);
  fUpdating = false;
  InvoiceToGUI(Active(), false);
}

void TQUILInvoicesFrame::SelectInvoice(const QString& aInvoiceNumber) {
  // The number stays pending even when found, so the next FillInvoiceList keeps this invoice
  // selected. When it is not in the list yet, that fill selects it if it passes the filter.
  fInitSelectInvoice = aInvoiceNumber;
  for (int i = 0; i < lbInvoices->count(); ++i) {
    const auto* invoice = static_cast<const TQuillonInvoice*>(lbInvoices->item(i)->data(ObjectRole).value<void*>());
    if (invoice->Number() == aInvoiceNumber) {
      ShowInvoiceAt(i);
      return;
    }
  }
}

void TQUILInvoicesFrame::FillLookups() {
  TQuillon* quillon = GetQuillon();
  fTasks.Clear();
  // "(none)" comes first, and ItemsChanged maps it to an empty task.
  fTasks.Add(QStringLiteral("(none)"));
  for (qsizetype i = 0; i < quillon->Tasks().Count(); ++i)
    fTasks.Add(quillon->Tasks().GetTask(i)->Name());
  // The client text shown before the refill is selected again by exact match; when it is absent,
  // nothing is selected.
  const QString previous = cbClient->currentText();
  const bool updating = fUpdating;
  fUpdating = true;
  cbClient->setUpdatesEnabled(false);
  cbClient->clear();
  cbClient->addItems(ClientComboEntries(quillon->Clients()));
  // Without a way to make a client, "[Add new client...]" cannot be chosen.
  if (auto* model = qobject_cast<QStandardItemModel*>(cbClient->model()))
    model->item(0)->setEnabled(static_cast<bool>(OnNewClient));
  cbClient->setCurrentIndex(previous.isEmpty() ? -1 : cbClient->findText(previous, Qt::MatchExactly));
  cbClient->setUpdatesEnabled(true);
  fUpdating = updating;
}

void TQUILInvoicesFrame::Initialize() {
  TQuillon* quillon = GetQuillon();
  const QFont font = quillon->GridFont(fgInvoiceItems->font());
  for (QWidget* w : std::initializer_list<QWidget*>{fgActivities, fgInvoiceItems, lbTotalHours, lbTotal,
                                                    lbInvoiceTotalExTax, lbInvoiceTotalTax, lbInvoiceTotalIncTax})
    w->setFont(font);
  const QString currency = quillon->CurrencyGridFormat();
  // One format per column, in the order of the value names; the money columns of both grids use
  // the register's currency format.
  fgActivities->SetFormats(TStringList({QStringLiteral("&Date"), QStringLiteral("$"), QStringLiteral("$"),
                                        QStringLiteral("&Duration"), currency, QStringLiteral("0.0%"),
                                        QStringLiteral("r") + currency}));
  fgInvoiceItems->SetFormats(TStringList({QStringLiteral("b"), QStringLiteral("lookuplist string"),
                                          QStringLiteral("$"), QStringLiteral("0.00"), QStringLiteral("$"), currency,
                                          QStringLiteral("0.0%"), QStringLiteral("r") + currency}));
  btnReport->setEnabled(static_cast<bool>(ReportHooks().Create));
  // The filter controls are loaded before the list is filled, since FillInvoiceList reads them and
  // stores them back.
  ReadFilter();
  quillon->Invoices().UpdateInvoiceItems(nullptr);
  FillInvoiceList();
  FillLookups();
  // The invoice is shown once more now that the task and client lookups exist.
  InvoiceToGUI(Active(), false);
}

void TQUILInvoicesFrame::ForgetModelObjects() {
  // The shown invoice's number becomes pending unless a number already is, so the next fill
  // selects it again.
  if (fInitSelectInvoice.isEmpty())
    if (const TQuillonInvoice* shown = Active())
      fInitSelectInvoice = shown->Number();
  // Pending filter refills are stopped before the list is cleared.
  fFilter.Stop();
  fUpdating = true;
  lbInvoices->clear();
  fUpdating = false;
  // The list and page let go of their invoices, and the preview is hidden.
  InvoiceToGUI(nullptr, false);
  if (fPrintPreview)
    fPrintPreview->hide();
  // Made again on its next use.
  delete fInvoiceReport;
  fInvoiceReport = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Showing an invoice

TQuillonInvoiceItem* TQUILInvoicesFrame::RowItem(int Row) const {
  // Row 0 is the header, so row r maps to item r - 1. Rows outside 1 to Count give null, as does
  // having no invoice shown.
  if (!fShown || Row < 1 || Row > fShown->Items().Count())
    return nullptr;
  return fShown->Items().GetInvoiceItem(Row - 1);
}

void TQUILInvoicesFrame::WriteItemRow(int Row, const TQuillonInvoiceItem& Item) {
  TFloatGrid* g = fgInvoiceItems;
  g->SetValueAsBool(QStringLiteral("Visible"), Row, Item.Visible());
  g->SetValueAsString(QStringLiteral("Task"), Row, Item.Task());
  g->SetValueAsString(QStringLiteral("Description"), Row, Item.Description());
  g->SetValueAsDouble(QStringLiteral("Amount"), Row, Item.Amount());
  g->SetValueAsString(QStringLiteral("ItemUnit"), Row, Item.ItemUnit());
  g->SetValueAsDouble(QStringLiteral("Price"), Row, Item.Price());
  // The item keeps VAT as a fraction; the grid shows it times 100.
  g->SetValueAsDouble(QStringLiteral("VAT"), Row, Item.VAT() * 100);
  g->SetValueAsDouble(QStringLiteral("Total"), Row, Item.Total());
}

void TQUILInvoicesFrame::InvoiceToGUI(TQuillonInvoice* aInvoice, bool ItemsOnly) {
  // fShown is set first, because grid callbacks and the client box read it while the controls are
  // filled.
  fShown = aInvoice;
  if (!aInvoice) {
    // With no invoice, the page is hidden and every button that needs an invoice is disabled.
    pnlInvoice->hide();
    for (QWidget* w : std::initializer_list<QWidget*>{btnDeleteInvoice, btnAddEntry, btnDeleteEntry,
                                                      btnAddActivities, btnDeleteActivities, btnPreview})
      w->setEnabled(false);
    lbPDFFileName->hide();
    return;
  }
  // Entries and activity prices are recomputed on each showing, so the grids show current values.
  aInvoice->ComputeInvoiceEntries(false);
  aInvoice->UpdateActivityPrices();
  const bool updating = fUpdating;
  // Filling controls under fUpdating keeps their change handlers from writing the values back.
  fUpdating = true;
  pnlInvoice->show();
  btnDeleteInvoice->setEnabled(true);
  btnPreview->setEnabled(true);
  // ItemsOnly skips the header fields; the grids, totals, edit state and layout are still
  // refreshed.
  if (!ItemsOnly) {
    edNumber->setText(aInvoice->Number());
    edDescription->setText(aInvoice->Description());
    cbStatus->setCurrentIndex(static_cast<int>(aInvoice->Status()));
    SelectClientEntry(aInvoice->ClientNumber());
    SetEditDate(dtDate, aInvoice->Date());
    // A memo the box shows already stays as it is, its caret and steps to undo with it.
    if (mmExtra->HoldsPart() || aInvoice->Memo().size() > MostEditedChars ||
        CRLFLineBreaks(mmExtra->toPlainText()) != aInvoice->Memo())
      mmExtra->ShowEdited(aInvoice->Memo());
    cbInvoiceKind->setCurrentIndex(static_cast<int>(aInvoice->InvoiceKind()));
    ShowPDFLink(aInvoice);
  }
  TFloatGrid* g = fgInvoiceItems;
  const int count = static_cast<int>(aInvoice->Items().Count());
  // LockCount is raised while the rows are written and lowered before the single repaint at the
  // end.
  ++g->LockCount;
  // One row more than there are items, for the header.
  g->SetRowCount(count + 1);
  for (int i = 0; i < count; ++i)
    WriteItemRow(i + 1, *aInvoice->Items().GetInvoiceItem(i));
  // Clears the grid's pending changes from these writes, as OnChangedRange does after handling
  // edits.
  g->ClearUpdate();
  --g->LockCount;
  FillActivities(aInvoice);
  ShowTotals(aInvoice);
  ApplyEditState(aInvoice);
  LayoutPass();
  g->InvalidateGrid();
  fUpdating = updating;
}

void TQUILInvoicesFrame::SelectClientEntry(const QString& Number) {
  // An empty number selects nothing.
  int index = Number.isEmpty() ? -1 : cbClient->findText(Number, Qt::MatchExactly);
  // A number the register does not know stays the invoice's (shown as unknown): the next edit takes the
  // client from the box.
  if (index < 0 && !Number.isEmpty()) {
    cbClient->addItem(Number);
    index = cbClient->count() - 1;
  }
  cbClient->setCurrentIndex(index);
  // Repainted so the closed box redraws its text from fShown.
  cbClient->update();
}

void TQUILInvoicesFrame::ShowPDFLink(TQuillonInvoice* aInvoice) {
  const QString file = aInvoice->LastPDFFileName();
  // The link stays hidden while the invoice has no PDF.
  lbPDFFileName->setVisible(!file.isEmpty());
  if (file.isEmpty())
    return;
  const QFileInfo info(file);
  // Shown as the file name followed by its folder, for example "a.pdf in /x/y".
  const QString text = Format(QStringLiteral("%s in %s"), {info.fileName(), info.absolutePath()});
  lbPDFFileName->setText(text);
  lbPDFFileName->setToolTip(PlainHint(text));
}

void TQUILInvoicesFrame::FillActivities(TQuillonInvoice* aInvoice) {
  TFloatGrid* g = fgActivities;
  const TQuillonInvoiceActivityList& list = aInvoice->Activities();
  const int count = static_cast<int>(list.Count());
  ++g->LockCount;
  g->SetRowCount(count + 1);
  TDateTime hours = 0;
  double total = 0;
  for (int i = 0; i < count; ++i) {
    const TQuillonInvoiceActivity* a = list.GetInvoiceItem(i);
    const int row = i + 1;
    g->SetValueAsDateTime(QStringLiteral("Date"), row, a->StartTime());
    g->SetValueAsString(QStringLiteral("Description"), row, a->ProjectName() + QStringLiteral(" - ") + a->Description());
    g->SetValueAsString(QStringLiteral("Task"), row, a->Task());
    // Activity amounts are hours; dividing by 24 gives the day fraction a date-time cell shows as
    // a duration, so 1.5 hours becomes 0.0625.
    g->SetValueAsDateTime(QStringLiteral("Amount"), row, a->Amount() / 24);
    g->SetValueAsDouble(QStringLiteral("Price"), row, a->Price());
    g->SetValueAsDouble(QStringLiteral("Total"), row, a->Total());
    g->SetValueAsDouble(QStringLiteral("VAT"), row, a->VAT() * 100);
    // The hours total is summed in the same day units, so DurationToClockStr can show it as a
    // clock time.
    hours += a->Amount() / 24;
    total += a->Total();
  }
  g->ClearUpdate();
  --g->LockCount;
  g->InvalidateGrid();
  lbTotalHours->setText(DurationToClockStr(hours, GridIncludeSeconds));
  lbTotal->setText(Format(GetQuillon()->CurrencyFormat(), {total}));
}

void TQUILInvoicesFrame::ShowTotals(TQuillonInvoice* aInvoice) {
  const QString format = GetQuillon()->CurrencyFormat();
  lbInvoiceTotalExTax->setText(Format(format, {aInvoice->TotalExclVAT()}));
  lbInvoiceTotalTax->setText(Format(format, {aInvoice->TotalVAT()}));
  lbInvoiceTotalIncTax->setText(Format(format, {aInvoice->TotalIncVAT()}));
}

void TQUILInvoicesFrame::ApplyEditState(TQuillonInvoice* aInvoice) {
  if (!aInvoice)
    return;
  // For the status, InvoiceEditState says which header fields, buttons and grid cells can be
  // edited and whether the totals are greyed.
  const TInvoiceEditState s = InvoiceEditState(aInvoice->Status());
  for (QWidget* w : std::initializer_list<QWidget*>{edNumber, edDescription, cbClient, dtDate, cbInvoiceKind, mmExtra})
    w->setEnabled(s.Header);
  for (QWidget* w : std::initializer_list<QWidget*>{btnAddEntry, btnDeleteEntry, btnAddActivities, btnDeleteActivities})
    w->setEnabled(s.EntryButtons);
  fgInvoiceItems->SetMayEdit(s.Items);
  const QColor colour = ToQColor(s.GreyTotals ? clGrayText : clWindowText);
  for (QLabel* l : {lblTotalHours, lbTotalHours, lblTotal, lbTotal, lblTotalExTax, lbInvoiceTotalExTax, lblTotalTax,
                    lbInvoiceTotalTax, lblTotalIncTax, lbInvoiceTotalIncTax}) {
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
  }
  fgInvoiceItems->InvalidateGrid();
}

void TQUILInvoicesFrame::fgInvoiceItemsGetCellFormat(int Col, int Row, QString& Format, TStringList*& Strings,
                                                     bool& Enabled) {
  // The header row, and rows without an item, keep the grid's defaults.
  const TQuillonInvoiceItem* item = RowItem(Row);
  if (!item)
    return;
  const QString name = fgInvoiceItems->GetSafeValueName(Col);
  if (name == QLatin1String("Task"))
    Strings = &fTasks;
  // A status that locks items disables every cell.
  if (!InvoiceEditState(fShown->Status()).Items)
    Enabled = false;
  // For time entries, the Task cell gets format "$" instead of the lookup, and only Visible,
  // Description, Price and VAT stay editable.
  if (item->ItemType() == TQuillonInvoiceItemType::iiuTime) {
    if (name == QLatin1String("Task"))
      Format = QStringLiteral("$");
    if (name != QLatin1String("Visible") && name != QLatin1String("Description") && name != QLatin1String("Price") &&
        name != QLatin1String("VAT"))
      Enabled = false;
  } else if (item->Task().isEmpty() && Col >= fgInvoiceItems->GetSafeValueIndex(QStringLiteral("Amount"))) {
    // Entries without a task get format "x" and no editing from the Amount column rightwards; the
    // columns before it are untouched.
    Format = QStringLiteral("x");
    Enabled = false;
  }
}

void TQUILInvoicesFrame::ItemsGetCellFont(int Col, int Row, QFont& Font) {
  const TQuillonInvoiceItem* item = RowItem(Row);
  if (!item || item->ItemType() != TQuillonInvoiceItemType::iiuTime)
    return;
  const QString name = fgInvoiceItems->GetSafeValueName(Col);
  // Bold marks a price or VAT flagged as modified, on time entries only.
  if ((name == QLatin1String("Price") && item->PriceModified()) || (name == QLatin1String("VAT") && item->VATModified()))
    Font.setBold(true);
}

void TQUILInvoicesFrame::ActivitiesGetCellFont(int Col, int Row, QFont& Font) {
  // Rows outside the activities, including the header, keep the default font.
  if (!fShown || Row < 1 || Row > fShown->Activities().Count())
    return;
  const TQuillonInvoiceActivity* a = fShown->Activities().GetInvoiceItem(Row - 1);
  const QString name = fgActivities->GetSafeValueName(Col);
  if ((name == QLatin1String("Price") && a->PriceModified()) || (name == QLatin1String("VAT") && a->VATModified()))
    Font.setBold(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Layout

void TQUILInvoicesFrame::LayoutPass() {
  const int s5 = ScaleForDpi(5), s10 = ScaleForDpi(10), s20 = ScaleForDpi(20);
  // The page is at least 600 scaled pixels wide; otherwise it takes the viewport's width less a
  // scroll bar's width and 20 pixels.
  const int width = std::max(ScaleForDpi(600), ScrollBox1->width() - ScrollBox1->verticalScrollBar()->sizeHint().width() - s20);
  const int left = s10;
  const int editHeight = edNumber->sizeHint().height();
  // Two header columns of equal width, with gaps at the left, between and at the right: a width of
  // 600 gives 285 each.
  const int half = (width - 3 * s10) / 2;
  const auto place = [](QWidget* w, int x, int y, int wd, int h) { w->setGeometry(x, y, wd, h); };
  QWidget* p = pnlInvoice;
  // Captions are looked up by the object names set in CreateInvoicePanel.
  const auto child = [p](const char* name) { return p->findChild<QLabel*>(QLatin1String(name)); };
  // Header fields: invoice and client on the left, status and type on the right.
  int y = s10;
  const int captionHeight = child("lblInvoice")->sizeHint().height();
  place(child("lblInvoice"), left, y, half, captionHeight);
  place(child("lblStatus"), left + half + s10, y, half, captionHeight);
  y += captionHeight + s5;
  // The number takes a third of the left column and the description the rest.
  place(edNumber, left, y, half / 3, editHeight);
  place(edDescription, left + half / 3 + s5, y, half - half / 3 - s5, editHeight);
  // The status box leaves a square at the column's right end for the options button.
  place(cbStatus, left + half + s10, y, half - editHeight - s5, editHeight);
  place(btnProjectMenu, left + 2 * half + s10 - editHeight, y, editHeight, editHeight);
  y += editHeight + s5;
  place(dtDate, left, y, half / 3, editHeight);
  place(child("lblInvoiceKind"), left + half + s10, y, half, captionHeight);
  y += editHeight + s5;
  place(child("lblClient"), left, y, half, captionHeight);
  place(cbInvoiceKind, left + half + s10, y, half, editHeight);
  y += captionHeight + s5;
  place(cbClient, left, y, half, editHeight);
  // The PDF link sits beside the client box only while ShowPDFLink has made it visible.
  if (lbPDFFileName->isVisibleTo(p))
    place(lbPDFFileName, left + half + s10, y, half, editHeight);
  y += editHeight + s5;
  place(child("lblInfo"), left, y, half, captionHeight);
  y += captionHeight + s5;
  const int memoHeight = ScaleForDpi(60);
  // The memo spans both columns.
  place(mmExtra, left, y, 2 * half + s10, memoHeight);
  y += memoHeight + s10;

  // A grid fitted to its rows; its Description column takes the width the others leave.
  const auto fitGrid = [&](TFloatGrid* g, int y0) {
    const int descr = g->GetSafeValueIndex(QStringLiteral("Description"));
    int others = 0;
    for (int c = 0; c < g->ColCount(); ++c)
      if (c != descr)
        others += g->GetColWidths(c) + 1;
    // The Description column gets whatever width the other columns leave, at least 80 scaled
    // pixels, so the grid fills the page width.
    g->SetColWidths(descr, std::max(ScaleForDpi(80), width - others - 2));
    // Each row adds one pixel for its grid line and the border adds 2: two rows of 22 pixels give
    // a height of 48.
    int height = 2;
    for (int r = 0; r < g->RowCount(); ++r)
      height += g->GetRowHeights(r) + 1;
    place(g, left, y0, width, height);
    return y0 + height;
  };
  // The totals captions and values under the columns from Hours (Price) to Total.
  const auto columnLeft = [](TFloatGrid* g, int col) {
    // Left edge of column col inside the grid, counting one pixel of grid line for each column
    // before it.
    int x = 0;
    for (int c = 0; c < col; ++c)
      x += g->GetColWidths(c) + 1;
    return x;
  };
  const auto totalsRow = [&](TFloatGrid* g, int y0, QLabel* caption, QLabel* value, const QString& firstCol) {
    const int totalCol = g->GetSafeValueIndex(QStringLiteral("Total"));
    const int first = g->GetSafeValueIndex(firstCol);
    const int x0 = left + columnLeft(g, first);
    const int x1 = left + columnLeft(g, totalCol);
    // The caption ends 5 pixels before the Total column, and the value sits exactly under Total.
    place(caption, x0, y0, x1 - x0 - s5, editHeight);
    place(value, x1, y0, g->GetColWidths(totalCol), editHeight);
    return y0 + editHeight;
  };

  const int buttonHeight = btnAddEntry->sizeHint().height();
  place(lblActivities, left, y, half, captionHeight);
  place(btnCollapseActivities, left + width - captionHeight, y, captionHeight, captionHeight);
  y += captionHeight + s5;
  for (QWidget* w : std::initializer_list<QWidget*>{fgActivities, btnAddActivities, btnDeleteActivities,
                                                    lblTotalHours, lbTotalHours, lblTotal, lbTotal})
    w->setVisible(!fActivitiesCollapsed);
  if (!fActivitiesCollapsed) {
    y = fitGrid(fgActivities, y) + s5;
    place(btnAddActivities, left, y, btnAddActivities->sizeHint().width(), buttonHeight);
    place(btnDeleteActivities, left + btnAddActivities->sizeHint().width() + s5, y,
          btnDeleteActivities->sizeHint().width(), buttonHeight);
    // "Total hours" right-aligned before the Hours column, its value in it; "Total:" under Price, the sum under
    // Total.
    const int hoursCol = fgActivities->GetSafeValueIndex(QStringLiteral("Amount"));
    const int hoursLeft = left + columnLeft(fgActivities, hoursCol);
    // The caption is right-aligned in an 85-pixel box that ends 5 pixels before the Hours column.
    place(lblTotalHours, hoursLeft - ScaleForDpi(90), y, ScaleForDpi(85), editHeight);
    place(lbTotalHours, hoursLeft, y, fgActivities->GetColWidths(hoursCol), editHeight);
    y += editHeight;
    y = totalsRow(fgActivities, y, lblTotal, lbTotal, QStringLiteral("Price")) + s10;
  }
  place(lblEntries, left, y, half, captionHeight);
  y += captionHeight + s5;
  y = fitGrid(fgInvoiceItems, y) + s5;
  place(btnAddEntry, left, y, btnAddEntry->sizeHint().width(), buttonHeight);
  place(btnDeleteEntry, left + btnAddEntry->sizeHint().width() + s5, y, btnDeleteEntry->sizeHint().width(),
        buttonHeight);
  // Three rows of totals stack under the entries grid, starting on the line of the add and delete
  // buttons.
  y = totalsRow(fgInvoiceItems, y, lblTotalExTax, lbInvoiceTotalExTax, QStringLiteral("Price"));
  y = totalsRow(fgInvoiceItems, y, lblTotalTax, lbInvoiceTotalTax, QStringLiteral("Price"));
  y = totalsRow(fgInvoiceItems, y, lblTotalIncTax, lbInvoiceTotalIncTax, QStringLiteral("Price"));
  // The page is resized to the full height of its content, so the scroll area can scroll all of
  // it.
  pnlInvoice->resize(width + 2 * left, y + s10);
}

void TQUILInvoicesFrame::btnCollapseActivitiesClick() {
  fActivitiesCollapsed = !fActivitiesCollapsed;
  btnCollapseActivities->setText(QString(QChar(fActivitiesCollapsed ? 0x25B6 : 0x25BC)));
  LayoutPass();
}

void TQUILInvoicesFrame::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // Only a shown invoice has a layout to redo.
  if (fShown)
    LayoutPass();
}

bool TQUILInvoicesFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease) {
    // A click on the filter label resets the filter only while the filter is active.
    if (watched == FilterLabel && InvoiceFilterActive(FilterState()))
      FilterLabelClick();
    else if (watched == lblActivities)
      btnCollapseActivitiesClick();
    else if (watched == lbPDFFileName)
      lbPDFFileNameClick();
  } else if (event->type() == QEvent::MouseButtonDblClick && watched == AeroPanel2 && fInvoiceReport) {
    // A double click on the bottom bar drops the report widget; deleteLater waits until event
    // handling ends, and the next Report click makes a new widget.
    fInvoiceReport->deleteLater();
    fInvoiceReport = nullptr;
  } else if (event->type() == QEvent::Resize && watched == ScrollBox1->viewport() && fShown) {
    // The page is laid out again whenever the scroll area's viewport changes size.
    LayoutPass();
  }
  // The base filter's answer is returned, so the watched events are not consumed here.
  return QFrame::eventFilter(watched, event);
}

bool TQUILInvoicesFrame::HandleMouseWheel(const QPoint& GlobalPos, int Delta) {
  const auto over = [&](QWidget* w) { return w->isVisible() && w->rect().contains(w->mapFromGlobal(GlobalPos)); };
  // Over the invoice list, the list takes focus and the wheel event is left unhandled for it.
  if (over(lbInvoices)) {
    lbInvoices->setFocus();
    return false;
  }
  if (!over(ScrollBox1))
    return false;
  QScrollBar* bar = ScrollBox1->verticalScrollBar();
  // Each wheel event moves two single steps; a negative Delta scrolls down, and the value is
  // clamped to the bar's range.
  const int step = 2 * bar->singleStep();
  bar->setValue(std::clamp(bar->value() + (Delta < 0 ? step : -step), 0, bar->maximum()));
  // True tells the caller the wheel event was used here.
  return true;
}

void TQUILInvoicesFrame::StartUpdate() {
  StartDropDownFrameUpdate(this);
}

void TQUILInvoicesFrame::StopUpdate() {
  StopDropDownFrameUpdate(this);
}

void TQUILInvoicesFrame::CloseDropDown() {
  CloseDropDownFrame(this);
}
