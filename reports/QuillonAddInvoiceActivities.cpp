/*
 * Lets the user tick open activities of one project that are not yet invoiced, and books them on
 * an invoice. Execute fills cbProject with the projects that invoice, preselecting the project of
 * the invoice's last item. While the dialog runs, Execute chains ProjectSynchronized onto the
 * model's OnProjectSynchronized. Every rebuild of the list goes through ListActivities, which
 * looks the project up again through ChosenProject, keeps ticks by activity identifier and reports
 * the ticked rows that dropped out. The rows hold copies of the shown values, which
 * TActivityRowDelegate paints and UpdateTotals sums, and TickedActivities maps the ticks back to
 * the model's activities only after OK.
 */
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
#include <QScopeGuard>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <unordered_set>

namespace {

// The most of a description an activity's row of the list holds: more than any screen is wide in pixels.
constexpr qsizetype ListedDescriptionChars = 4096;
// The most of the ticked activities that left the list that lbGone names one by one.
constexpr qsizetype NamedGone = 5;

// cbProject's entries carry their project's server id; the list's rows the activity's identifier and what they
// show.
constexpr int ProjectRole = Qt::UserRole;
// IDRole shares its value with ProjectRole, which sits on cbProject's entries, not on the list;
// the delegate tells an activity row apart by whether IDRole holds a value at all.
constexpr int IDRole = Qt::UserRole;
constexpr int StartRole = Qt::UserRole + 1;
constexpr int DurationRole = Qt::UserRole + 2;
constexpr int AmountRole = Qt::UserRole + 3;
constexpr int VATRole = Qt::UserRole + 4;

// The one test for what may be booked. Both the rebuilt list and TickedActivities apply it, so an
// activity that was deleted, left the open status or got an invoice number in the meantime is
// neither shown nor booked.
bool Listed(const TQuillonActivity& Activity) {
  return !Activity.Deleted() && Activity.StatusType() == TQuillonStatusType::qlsOpen &&
         Activity.InvoiceNumber().isEmpty();
}

// A row as a line of text: its date and the start of its description.
QString RowName(const QListWidgetItem& Item) {
  // Names a ticked row after it left the list, using only the values the row copied, so no model
  // activity is needed; ShownPart cuts the description at 60 characters.
  return FormatDateTime(QStringLiteral("ddddd"), Item.data(StartRole).toDouble()) + u' ' +
         ShownPart(Item.text(), 60);
}

// A row: the check box, the start date, the duration, the description and the amount at the right.
class TActivityRowDelegate : public QStyledItemDelegate {
public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Every row is 20 pixels high at the base DPI; with uniform item sizes the list takes this one
  // hint for all rows.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), ScaleForDpi(20));
  }
  // Lets the style draw the background, the selection and the check box with the text removed,
  // then draws the columns itself inside the text rectangle; a row without IDRole is drawn by the
  // style unchanged.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const bool activity = index.data(IDRole).isValid();
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString description = opt.text;
    if (activity)
      opt.text.clear();
    const QStyle* style = opt.widget ? opt.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, opt.widget);
    if (!activity)
      return;
    const QRect r = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, opt.widget);
    // Six tenths of ten wide letters, and never narrower than the date it follows.
    const QString date = FormatDateTime(QStringLiteral("ddddd"), index.data(StartRole).toDouble());
    const int c = std::max(painter->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWWWW")) * 6 / 10,
                           painter->fontMetrics().horizontalAdvance(date) + ScaleForDpi(8));
    // The pen depends on the selection state, so the painter is saved and restored around the text
    // drawing.
    painter->save();
    painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                             : QPalette::Text));
    const int flags = Qt::AlignVCenter | Qt::AlignLeft;
    painter->drawText(QRect(r.left(), r.top(), c, r.height()), flags, date);
    painter->drawText(QRect(r.left() + c, r.top(), c, r.height()), flags,
                      DurationToStr(index.data(DurationRole).toDouble(), false, true));
    const QString amount = Format(GetQuillon()->CurrencyFormat(), {index.data(AmountRole).toDouble()});
    const int amountWidth = painter->fontMetrics().horizontalAdvance(amount);
    // The amount ends one column width c short of the right edge, and the description fills the
    // space from the end of the duration column to 4 pixels before the amount. With r from 0 to
    // 600, c = 78 and an amount 60 wide, amountLeft is 462 and the description gets 462 - 156 - 4
    // = 302 pixels, elided at its right; on a narrow row the width clamps to 0.
    const int amountLeft = r.right() - c - amountWidth;
    painter->drawText(QRect(r.left() + 2 * c, r.top(), std::max(0, amountLeft - r.left() - 2 * c - 4), r.height()),
                      flags, ElideCellText(painter->fontMetrics(), description, Qt::ElideRight,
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
  lbGone = new QLabel(this);
  lbGone->setObjectName(QStringLiteral("lbGone"));
  lbGone->setWordWrap(true);
  lbGone->hide();
  column->addWidget(lbGone);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Ok)->setDefault(true);
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  column->addWidget(buttons);
  // Choosing another project rebuilds the list without the old ticks; ticking a box emits
  // itemChanged, which refreshes the totals.
  connect(cbProject, &QComboBox::currentIndexChanged, this, [this] { cbProjectChange(); });
  connect(clbActivities, &QListWidget::itemChanged, this, [this] { UpdateTotals(); });
}

// The names in lbGone belong to the project shown so far, so they are dropped together with the
// ticks.
void TAddInvoiceActivitiesForm::cbProjectChange() {
  fGone.clear();
  lbGone->hide();
  ListActivities(false);
}

// Looks the project up again on each call instead of holding a pointer. Entry 0 is the prompt, and
// an entry with server id 0 is found by its shown name instead.
TQuillonProject* TAddInvoiceActivitiesForm::ChosenProject() const {
  if (cbProject->currentIndex() <= 0)
    return nullptr;
  const TQuillonProjectList& projects = GetQuillon()->Projects();
  const int32_t dbID = cbProject->currentData(ProjectRole).toInt();
  return dbID != 0 ? projects.GetByID(dbID) : projects.GetByName(cbProject->currentText());
}

QStringList TAddInvoiceActivitiesForm::ListActivities(bool KeepTicks) {
  // Ticks are remembered by activity identifier together with the row's name, because clear
  // deletes the rows.
  std::vector<std::pair<int64_t, QString>> ticked;
  for (int i = 0; KeepTicks && i < clbActivities->count(); ++i)
    if (const QListWidgetItem* item = clbActivities->item(i); item->checkState() == Qt::Checked)
      ticked.emplace_back(item->data(IDRole).toLongLong(), RowName(*item));
  std::unordered_set<int64_t> tickedIDs;
  for (const auto& [id, name] : ticked)
    tickedIDs.insert(id);
  std::unordered_set<int64_t> stillTicked;
  // clear resets the scroll bar, so its position is read first and put back after the rebuild; a
  // shorter list clamps the value to its new range.
  const int scrolled = clbActivities->verticalScrollBar()->value();
  {
    // setData and setCheckState on each new row would emit itemChanged and recompute the totals
    // once per row; the blocker holds that back and the totals are computed once below.
    const QSignalBlocker blocker(clbActivities);
    clbActivities->clear();
    // With no project chosen, or one no longer found, the list stays empty.
    if (const TQuillonProject* project = ChosenProject()) {
      const TQuillonActivityListOwner& list = project->Activities();
      for (qsizetype i = 0; i < list.Count(); ++i) {
        const TQuillonActivity* a = list.GetActivity(i);
        if (!Listed(*a))
          continue;
        // The row draws the description itself; the item's text is what the list measures and searches.
        auto* item = new QListWidgetItem(ShownPart(a->Description(), ListedDescriptionChars), clbActivities);
        item->setData(IDRole, QVariant::fromValue(static_cast<qlonglong>(a->ID())));
        item->setData(StartRole, a->StartTime());
        item->setData(DurationRole, a->Duration());
        item->setData(AmountRole, a->Euro());
        item->setData(VATRole, a->GetVAT());
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // An activity that was ticked before the rebuild and is still listed keeps its tick; it is
        // recorded so that every other remembered tick counts as gone.
        const bool tick = tickedIDs.count(a->ID()) > 0;
        item->setCheckState(tick ? Qt::Checked : Qt::Unchecked);
        if (tick)
          stillTicked.insert(a->ID());
      }
    }
  }
  clbActivities->verticalScrollBar()->setValue(scrolled);
  UpdateTotals();
  // Each remembered tick whose activity was not listed again is returned by name; with KeepTicks
  // false nothing was remembered, so the result is empty.
  QStringList gone;
  for (const auto& [id, name] : ticked)
    if (!stillTicked.count(id))
      gone << name;
  return gone;
}

// Reacts only to the project the dialog shows, compared by pointer with a fresh lookup. Names
// accumulate in fGone over several synchronisations until the project is changed: with seven gone
// in all, five are named and the label adds "and 2 more".
void TAddInvoiceActivitiesForm::ProjectSynchronized(TQuillonProject& Project) {
  if (&Project != ChosenProject())
    return;
  const QStringList gone = ListActivities(true);
  if (gone.isEmpty())
    return;
  fGone += gone;
  QStringList named = fGone.mid(0, NamedGone);
  if (fGone.size() > NamedGone)
    named << Format(QStringLiteral("and %d more"), {static_cast<int32_t>(fGone.size() - NamedGone)});
  lbGone->setText(QStringLiteral("No longer open for invoicing after a synchronization, and not ticked any more:\n") +
                  named.join(u'\n'));
  lbGone->show();
}

// Reads the identifiers from the ticked rows, then walks the project's activities as they are now
// and applies Listed again. Erasing each found identifier returns every activity at most once, in
// the project's order; an identifier the project no longer has is simply left out.
std::vector<TQuillonActivity*> TAddInvoiceActivitiesForm::TickedActivities() const {
  std::unordered_set<int64_t> ids;
  for (int i = 0; i < clbActivities->count(); ++i)
    if (clbActivities->item(i)->checkState() == Qt::Checked)
      ids.insert(clbActivities->item(i)->data(IDRole).toLongLong());
  std::vector<TQuillonActivity*> ticked;
  const TQuillonProject* project = ChosenProject();
  if (!project || ids.empty())
    return ticked;
  const TQuillonActivityListOwner& list = project->Activities();
  for (qsizetype i = 0; i < list.Count(); ++i)
    if (TQuillonActivity* a = list.GetActivity(i); Listed(*a) && ids.erase(a->ID()) > 0)
      ticked.push_back(a);
  return ticked;
}

// Sums over the ticked rows only, using the amounts and VAT the rows copied when they were listed
// rather than the model's current values.
void TAddInvoiceActivitiesForm::UpdateTotals() {
  TVATTotals totals;
  for (int i = 0; i < clbActivities->count(); ++i) {
    const QListWidgetItem* item = clbActivities->item(i);
    if (item->checkState() == Qt::Checked)
      totals.Add(item->data(AmountRole).toDouble(), item->data(VATRole).toDouble());
  }
  const QString currency = GetQuillon()->CurrencyFormat();
  lbTotalExclVAT->setText(Format(currency, {totals.Net()}));
  lbTotalVAT->setText(Format(currency, {totals.VAT()}));
  lbTotalIncVAT->setText(Format(currency, {totals.Gross()}));
}

bool TAddInvoiceActivitiesForm::Execute(TQuillonInvoice* Invoice) {
  TQuillon* quillon = GetQuillon();
  const TQuillonInvoiceActivityList& copies = Invoice->Activities();
  // The project of the invoice's last activity copy is preselected; an invoice without copies
  // starts on the prompt entry.
  const TQuillonProject* invoiceProject =
      copies.Count() > 0 ? copies.GetInvoiceItem(copies.Count() - 1)->Project() : nullptr;
  {
    // Each added entry would emit currentIndexChanged and rebuild the list; signals are held back,
    // and cbProjectChange runs once after the choice is made.
    const QSignalBlocker blocker(cbProject);
    cbProject->clear();
    cbProject->addItem(QStringLiteral("Please select a project..."));
    int selected = 0;
    for (qsizetype i = 0; i < quillon->Projects().Count(); ++i) {
      TQuillonProject* project = quillon->Projects().GetProject(i);
      if (!project->IsProjectInvoicer())
        continue;
      // The server id goes under Qt::UserRole, which is ProjectRole, where ChosenProject reads it.
      cbProject->addItem(project->Name(), project->dbID());
      if (project == invoiceProject)
        selected = cbProject->count() - 1;
    }
    cbProject->setCurrentIndex(selected);
  }
  cbProjectChange();
  // A synchronisation while the dialog is open changes its list at once.
  const auto before = quillon->OnProjectSynchronized;
  // The handler that was set before still runs first; the scope guard puts it back on every way
  // out of Execute, cancelling included.
  quillon->OnProjectSynchronized = [this, before](TQuillonProject& Project) {
    if (before)
      before(Project);
    ProjectSynchronized(Project);
  };
  const auto restore = qScopeGuard([quillon, before] { quillon->OnProjectSynchronized = before; });
  if (!ExecuteModal(*this))
    return false;
  // What the list shows is what the model holds now; a change that no synchronisation told of is named here.
  const QStringList gone = ListActivities(true);
  if (!gone.isEmpty())
    ShowMessage(QStringLiteral("These ticked activities are no longer open for invoicing and were not added:\n") +
                    gone.join(u'\n'),
                this);
  // Taken after the relisting, so only activities still listed and ticked are booked.
  const std::vector<TQuillonActivity*> ticked = TickedActivities();
  for (TQuillonActivity* a : ticked) {
    a->SetInvoiceNumber(Invoice->Number());
    a->SetModified();
  }
  // Runs after OK even when nothing was ticked, so the invoice's activity copies follow the model.
  quillon->Invoices().UpdateInvoiceItems(Invoice);
  return !ticked.empty();
}
