#include "QuillonAddInvoiceActivities.h"

#include "base/Format.h"
#include "base/Money.h"
#include "base/ShownText.h"
#include "controls/Dialogs.h"
#include "graphics/MirelFrmUtils.h"
#include "grid/GridText.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The most of a description an activity's row of the list holds: more than any screen is wide in pixels.
constexpr qsizetype ListedDescriptionChars = 4096;

constexpr int ObjectRole = Qt::UserRole;

TQuillonActivity* ActivityOf(const QModelIndex& Index) {
  return static_cast<TQuillonActivity*>(Index.data(ObjectRole).value<void*>());
}

// A row: the check box, the start date, the duration, the description and the amount at the right.
class TActivityRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ScaleForDpi(20));
  }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const TQuillonActivity* a = ActivityOf(index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    if (a)
      opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    if (!a)
      return;
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // Six tenths of ten wide letters, and never narrower than the date it follows.
    const QString date = FormatDateTime(QStringLiteral("ddddd"), a->StartTime());
    const int c = std::max(painter->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")) * 6 / 10,
                           painter->fontMetrics().horizontalAdvance(date) + ScaleForDpi(8));
    painter->save();
    painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text));
    const int flags = Qt::AlignVCenter | Qt::AlignLeft;
    painter->drawText(QRect(r.left(), r.top(), c, r.height()), flags, date);
    painter->drawText(QRect(r.left() + c, r.top(), c, r.height()), flags, DurationToStr(a->Duration(), false, true));
    const QString amount = Format(GetQuillon()->CurrencyFormat(), {a->Euro()});
    const int amountWidth = painter->fontMetrics().horizontalAdvance(amount);
    const int amountLeft = r.right() - c - amountWidth;
    painter->drawText(QRect(r.left() + 2 * c, r.top(), std::max(0, amountLeft - r.left() - 2 * c - 4), r.height()),
                      flags, ElideCellText(painter->fontMetrics(), a->Description(), Qt::ElideRight,
                                           std::max(0, amountLeft - r.left() - 2 * c - 4)));
    painter->drawText(QRect(amountLeft, r.top(), amountWidth, r.height()), flags, amount);
    painter->restore();
  }
};

}  // namespace

TAddInvoiceActivitiesForm::TAddInvoiceActivitiesForm(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TAddInvoiceActivitiesForm"));
  setWindowTitle(QStringLiteral("Add activities to invoice"));
  resize(ScaleForDpi(620), ScaleForDpi(460));
  auto* column = new QVBoxLayout(this);
  column->addWidget(new QLabel(QStringLiteral("Project:"), this));
  cbProject = new QComboBox(this);
  cbProject->setObjectName(QStringLiteral("cbProject"));
  column->addWidget(cbProject);
  column->addWidget(new QLabel(QStringLiteral("Activities:"), this));
  clbActivities = new QListWidget(this);
  clbActivities->setObjectName(QStringLiteral("clbActivities"));
  clbActivities->setItemDelegate(new TActivityRowDelegate(clbActivities));
  clbActivities->setUniformItemSizes(true);
  column->addWidget(clbActivities, 1);
  auto* totals = new QFormLayout();
  lbTotalExclVAT = new QLabel(this);
  lbTotalVAT = new QLabel(this);
  lbTotalIncVAT = new QLabel(this);
  totals->addRow(QStringLiteral("Total excl. VAT"), lbTotalExclVAT);
  totals->addRow(QStringLiteral("VAT"), lbTotalVAT);
  totals->addRow(QStringLiteral("Total incl. VAT"), lbTotalIncVAT);
  column->addLayout(totals);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  connect(cbProject, &QComboBox::currentIndexChanged, this, [this] { cbProjectChange(); });
  connect(clbActivities, &QListWidget::itemChanged, this, [this] { UpdateTotals(); });
}

void TAddInvoiceActivitiesForm::cbProjectChange() {
  const QSignalBlocker blocker(clbActivities);
  clbActivities->clear();
  auto* project = static_cast<TQuillonProject*>(cbProject->currentData(ObjectRole).value<void*>());
  if (project) {
    const TQuillonActivityListOwner& list = project->Activities();
    for (qsizetype i = 0; i < list.Count(); ++i) {
      TQuillonActivity* a = list.GetActivity(i);
      if (a->Deleted() || a->StatusType() != TQuillonStatusType::qlsOpen || !a->InvoiceNumber().isEmpty())
        continue;
      // The row draws the description itself; the item's text is what the list measures and searches.
      auto* item = new QListWidgetItem(ShownPart(a->Description(), ListedDescriptionChars), clbActivities);
      item->setData(ObjectRole, QVariant::fromValue(static_cast<void*>(a)));
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(Qt::Unchecked);
    }
  }
  UpdateTotals();
}

std::vector<TQuillonActivity*> TAddInvoiceActivitiesForm::TickedActivities() const {
  std::vector<TQuillonActivity*> ticked;
  for (int i = 0; i < clbActivities->count(); ++i)
    if (clbActivities->item(i)->checkState() == Qt::Checked)
      ticked.push_back(static_cast<TQuillonActivity*>(clbActivities->item(i)->data(ObjectRole).value<void*>()));
  return ticked;
}

void TAddInvoiceActivitiesForm::UpdateTotals() {
  TVATTotals totals;
  for (const TQuillonActivity* a : TickedActivities())
    totals.Add(a->Euro(), a->GetVAT());
  const QString currency = GetQuillon()->CurrencyFormat();
  lbTotalExclVAT->setText(Format(currency, {totals.Net()}));
  lbTotalVAT->setText(Format(currency, {totals.VAT()}));
  lbTotalIncVAT->setText(Format(currency, {totals.Gross()}));
}

bool TAddInvoiceActivitiesForm::Execute(TQuillonInvoice* Invoice) {
  TQuillon* quillon = GetQuillon();
  const TQuillonInvoiceActivityList& copies = Invoice->Activities();
  const TQuillonProject* invoiceProject =
      copies.Count() > 0 ? copies.GetInvoiceItem(copies.Count() - 1)->Project() : nullptr;
  {
    const QSignalBlocker blocker(cbProject);
    cbProject->clear();
    cbProject->addItem(QStringLiteral("Please select a project..."));
    int selected = 0;
    for (qsizetype i = 0; i < quillon->Projects().Count(); ++i) {
      TQuillonProject* project = quillon->Projects().GetProject(i);
      if (!project->IsProjectInvoicer())
        continue;
      cbProject->addItem(project->Name(), QVariant::fromValue(static_cast<void*>(project)));
      if (project == invoiceProject)
        selected = cbProject->count() - 1;
    }
    cbProject->setCurrentIndex(selected);
  }
  cbProjectChange();
  if (!ExecuteModal(*this))
    return false;
  const std::vector<TQuillonActivity*> ticked = TickedActivities();
  for (TQuillonActivity* a : ticked) {
    a->SetInvoiceNumber(Invoice->Number());
    a->SetModified();
  }
  quillon->Invoices().UpdateInvoiceItems(Invoice);
  return !ticked.empty();
}
