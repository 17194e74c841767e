#pragma once

// The price change dialog: carries the current task prices into the activities of chosen projects and statuses,
// for one task or for all tasks, leaving invoiced activities alone unless told otherwise. GUI thread only.

#include <QDialog>
#include <QString>
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

// What the dialog's OK applies: the task (empty for all tasks), the ticked projects and statuses by name, and
// whether invoiced activities are skipped.
struct TPriceChangeChoice {
  QString TaskName;
  QStringList Projects;
  QStringList Statuses;
  bool SkipInvoiced = true;
};
// Gives every activity of the chosen projects whose status is chosen (names compared without regard to case) the
// task's price: for one task every activity of that task name, whatever the task's type; for all tasks the price
// of the activity's task in its project's tasks when that task is a standard one. A price within 0.0001 stays.
// Changed activities are marked modified; returns how many changed.
int ApplyPriceChange(const TPriceChangeChoice& Choice);

class TQueryPriceChangeDialog : public QDialog {
public:
  explicit TQueryPriceChangeDialog(QWidget* Parent = nullptr);

  const QString& TaskName() const { return fTaskName; }
  void SetTaskName(const QString& Value) { fTaskName = Value; }
  // False without showing itself for a task that is not a global task, and on Cancel; true when the prices were
  // applied.
  bool Execute();
  // Fills the lists and the question; false for an unknown task.
  bool Prepare();
  TPriceChangeChoice Choice() const;
  void rbLeavePriceClick();
  void cbSkipInvoicedClick();

  QLabel* Label1;
  QRadioButton* rbLeavePrice;
  QRadioButton* rbChangePrice;
  QLabel* Label2;
  QListWidget* clbProjects;
  QLabel* Label3;
  QListWidget* clbStatus;
  QCheckBox* cbSkipInvoiced;
  QLabel* Label4;
  QPushButton* Button1;
  QPushButton* Button2;

private:
  QString fTaskName;
};

// The settings page's price buttons: the dialog for a task (empty: all tasks); true when prices were applied.
bool QueryPriceChange(const QString& TaskName, QWidget* Parent = nullptr);
