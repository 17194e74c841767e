/*
 * Carries task prices into project activities and provides the dialog that asks whether to do so.
 * Prepare fills the project list and the status list from the global store and words the question
 * for fTaskName. Choice reads the ticked item texts back into a TPriceChangeChoice, and Execute
 * runs Prepare, then the modal dialog, then ApplyPriceChange, but only after OK with "Change
 * prices" selected. ApplyPriceChange works from names alone and looks each project, status and
 * task up again, so a name that no longer matches is skipped.
 */
#include "QuillonPriceChange.h"

#include "base/Format.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonUnit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// Prices this close count as equal, so an activity at 12.50004 is not re-priced to 12.50 or marked
// modified.
constexpr double PriceTolerance = 0.0001;

bool ChangePrice(TQuillonActivity& Activity, double Price) {
  if (std::abs(Activity.Price() - Price) <= PriceTolerance)
    return false;
  Activity.SetPrice(Price);
  Activity.SetModified();
  return true;
}

// Returns item texts in list order; an item in any state other than Checked is left out.
QStringList CheckedTexts(const QListWidget* List) {
  QStringList texts;
  for (int r = 0; r < List->count(); ++r)
    if (List->item(r)->checkState() == Qt::Checked)
      texts << List->item(r)->text();
  return texts;
}

}  // namespace

int ApplyPriceChange(const TPriceChangeChoice& Choice) {
  TQuillon& quillon = *GetQuillon();
  TStringList statuses;
  // Sorted so Find can look up each activity's status. With no statuses chosen, every activity
  // fails the lookup and nothing changes.
  statuses.SetSorted(true);
  for (const QString& status : Choice.Statuses)
    statuses.Add(status);
  // An empty task name means all tasks. A named task that is missing from the global tasks returns
  // 0 before any project is touched.
  const TQuillonTask* task = Choice.TaskName.isEmpty() ? nullptr : quillon.Tasks().GetByName(Choice.TaskName);
  if (!Choice.TaskName.isEmpty() && !task)
    return 0;
  int changed = 0;
  for (const QString& name : Choice.Projects) {
    TQuillonProject* project = quillon.Projects().GetByName(name);
    if (!project)
      continue;
    const TQuillonActivityListOwner& activities = project->Activities();
    for (qsizetype i = 0; i < activities.Count(); ++i) {
      TQuillonActivity& activity = *activities.GetActivity(i);
      qsizetype at = 0;
      // An activity counts as invoiced when its invoice number is not empty.
      if (Choice.SkipInvoiced && !activity.InvoiceNumber().isEmpty())
        continue;
      // The position written into at is not used; only the hit matters.
      if (!statuses.Find(activity.Status(), at))
        continue;
      if (task) {
        // For a single task, the price comes from the global task whatever its type. The continue
        // stops activities of other tasks from reaching the all-tasks branch.
        if (activity.TaskName() == Choice.TaskName && ChangePrice(activity, task->Price()))
          ++changed;
        continue;
      }
      // For all tasks, the price comes from the project's own task of the same name, and only when
      // that task is of standard type; an activity with no such task is left alone.
      const TQuillonTask* own = project->Tasks().GetByName(activity.TaskName());
      if (own && own->TaskType() == TQuillonTaskType::ttStandard && ChangePrice(activity, own->Price()))
        ++changed;
    }
  }
  return changed;
}

TQueryPriceChangeDialog::TQueryPriceChangeDialog(QWidget* Parent)
    : QDialog(Parent),
      Label1(new QLabel(this)),
      rbLeavePrice(new QRadioButton(QStringLiteral("Leave prices in activities unchanged"), this)),
      rbChangePrice(new QRadioButton(QStringLiteral("Change prices in activities"), this)),
      Label2(new QLabel(QStringLiteral("Change prices for projects:"), this)),
      clbProjects(new QListWidget(this)),
      Label3(new QLabel(QStringLiteral("Change prices for status:"), this)),
      clbStatus(new QListWidget(this)),
      cbSkipInvoiced(new QCheckBox(QStringLiteral("Skip invoiced activities"), this)),
      Label4(new QLabel(QStringLiteral("Important: Fixed prices are not updated in activities..."), this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
  setObjectName(QStringLiteral("QueryPriceChangeDialog"));
  setWindowTitle(QStringLiteral("Change activity price..."));
  Label1->setWordWrap(true);
  Label1->setTextFormat(Qt::PlainText);  // it names a task
  // Prepare ends with rbLeavePriceClick, which disables the lists and OK to match this default.
  rbLeavePrice->setChecked(true);
  cbSkipInvoiced->setChecked(true);
  clbProjects->setObjectName(QStringLiteral("clbProjects"));
  clbStatus->setObjectName(QStringLiteral("clbStatus"));
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  column->addWidget(rbLeavePrice);
  column->addWidget(rbChangePrice);
  auto* lists = new QHBoxLayout();
  auto* projects = new QVBoxLayout();
  projects->addWidget(Label2);
  projects->addWidget(clbProjects);
  auto* status = new QVBoxLayout();
  status->addWidget(Label3);
  status->addWidget(clbStatus);
  lists->addLayout(projects, 1);
  lists->addLayout(status, 1);
  column->addLayout(lists, 1);
  column->addWidget(cbSkipInvoiced);
  column->addWidget(Label4);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  Button1->setDefault(true);
  column->addLayout(buttons);
  for (QRadioButton* radio : {rbLeavePrice, rbChangePrice})
    connect(radio, &QRadioButton::clicked, this, [this] { rbLeavePriceClick(); });
  // clicked fires only on user action, so ticks set in code show no message. The message appears
  // on ticking as well as unticking.
  connect(cbSkipInvoiced, &QCheckBox::clicked, this, [this] { cbSkipInvoicedClick(); });
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  resize(ScaleForDpi(480), ScaleForDpi(380));
  ScaleFormForDpi(this);
}

bool TQueryPriceChangeDialog::Prepare() {
  TQuillon& quillon = *GetQuillon();
  // Both lists are emptied first, so a repeated Prepare does not add items twice.
  clbProjects->clear();
  for (qsizetype i = 0; i < quillon.Projects().Count(); ++i) {
    const TQuillonProject* project = quillon.Projects().GetProject(i);
    // Projects that have tasks of their own are not offered.
    if (!project->HasProjectTasks())
      (new QListWidgetItem(project->Name(), clbProjects))->setCheckState(Qt::Checked);
  }
  clbStatus->clear();
  for (qsizetype i = 0; i < quillon.Statuses().Count(); ++i) {
    const TQuillonStatus* status = quillon.Statuses().GetStatus(i);
    (new QListWidgetItem(status->Name(), clbStatus))
        ->setCheckState(status->StatusType() == TQuillonStatusType::qlsOpen ? Qt::Checked : Qt::Unchecked);
  }
  if (!fTaskName.isEmpty()) {
    const TQuillonTask* task = quillon.Tasks().GetByName(fTaskName);
    // An unknown task returns false before the dialog shows, although the lists are already
    // filled.
    if (!task)
      return false;
    Label4->hide();
    Label1->setText(Format(QStringLiteral("Update task prices in project activities to the default price for task "
                                          "'%s' of ") +
                               quillon.CurrencyFormat() + u'?',
                           {fTaskName, task->Price()}));
  } else {
    Label4->show();
    Label1->setText(QStringLiteral("Update task prices in project activities to the default prices?"));
  }
  // Brings the enabled state of the lists and OK in line with whichever radio button is selected.
  rbLeavePriceClick();
  return true;
}

TPriceChangeChoice TQueryPriceChangeDialog::Choice() const {
  TPriceChangeChoice choice;
  choice.TaskName = fTaskName;
  choice.Projects = CheckedTexts(clbProjects);
  choice.Statuses = CheckedTexts(clbStatus);
  choice.SkipInvoiced = cbSkipInvoiced->isChecked();
  return choice;
}

bool TQueryPriceChangeDialog::Execute() {
  if (!Prepare())
    return false;
  // Cancel, or OK with "Leave prices" still selected, returns false and changes nothing.
  if (!ExecuteModal(*this) || !rbChangePrice->isChecked())
    return false;
  // The count is discarded, so the result is true even when no activity changed.
  ApplyPriceChange(Choice());
  return true;
}

void TQueryPriceChangeDialog::rbLeavePriceClick() {
  const bool change = rbChangePrice->isChecked();
  // Casting every control to QWidget* gives the initializer list a single element type.
  for (QWidget* control : {static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3),
                           static_cast<QWidget*>(clbProjects), static_cast<QWidget*>(clbStatus),
                           static_cast<QWidget*>(Button1)})
    control->setEnabled(change);
}

void TQueryPriceChangeDialog::cbSkipInvoicedClick() {
  // Only warns; the tick stays as the user set it.
  ShowMessage(QStringLiteral("Important: Unchecking this option will result in differences in invoice and project "
                             "data"),
              this);
}

bool QueryPriceChange(const QString& TaskName, QWidget* Parent) {
  TQueryPriceChangeDialog dialog(Parent);
  dialog.SetTaskName(TaskName);
  return dialog.Execute();
}
