// Carrying task prices into recorded activities: the rule and the dialog.

#include "CreateInvoiceFixture.h"
#include "reports/QuillonPriceChange.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

// Every test gets two projects: Web, which prices its activities from the general task list (Work
// at 59), and Own, whose copied task list prices Work at 80, so a run reading the wrong price list
// shows up as a wrong price.
class PriceChangeTest : public InvoiceTest {
protected:
  void SetUp() override {
    InvoiceTest::SetUp();
    // The extra status lets the rows check that a chosen status matches whatever its case.
    Q().Statuses().Add(QStringLiteral("Waiting"));
    web = AddProject(QStringLiteral("Web"));
    own = AddProject(QStringLiteral("Own"));
    own->CopyProjectTasks();
    own->Tasks().GetByName(QStringLiteral("Work"))->SetPrice(80);
  }

  // The activity's price after each rule run starts from Price again.
  TQuillonActivity* Add(TQuillonProject* Project, const QString& Task, double Price,
                        const QString& Status = QStringLiteral("Open")) {
    TQuillonActivity* a = AddActivity(Project, At(2, 1, 9), 1, Task, Price);
    a->SetStatus(Status);
    // Marking the activity unchanged means that only a change made by the rule afterwards reads as
    // msModified, which is how the tests pick out the touched rows.
    a->SetModifiedState(TQuillonActivityModified::msUnchanged);
    return a;
  }

  TQuillonProject* web = nullptr;
  TQuillonProject* own = nullptr;
};

// Rows cover each reason to skip an activity (closed status, an invoice number, a price already
// within 0.0001) and the task types; cases cover one named task against an empty name, which means
// all standard tasks.
TEST_F(PriceChangeTest, OneTaskOrAllTasks) {
  Q().Tasks().GetByName(QStringLiteral("Travel"))->SetPrice(45);
  Q().Tasks().GetByName(QStringLiteral("Budget"))->SetPrice(500);
  struct Row {
    QString Name;
    QString Task;
    double Price;
    QString Status;
    bool Invoiced;
  } rows[] = {
      {"work", "Work", 50, "Open", false},
      {"close", "Work", 59.00005, "Open", false},  // within 0.0001 of 59
      {"closed", "Work", 50, "Closed", false},
      {"waiting", "Work", 50, "waiting", false},  // the status set ignores case
      {"invoiced", "Work", 50, "Open", true},
      {"travel", "Travel", 30, "Open", false},
      {"budget", "Budget", 300, "Open", false},
  };
  struct Case {
    QString TaskName;
    bool SkipInvoiced;
    QString Changed;  // the rows whose price changed, with their new price
  } cases[] = {
      {"Work", true, "work:59 waiting:59"},
      {"Work", false, "work:59 waiting:59 invoiced:59"},
      // One task: whatever its type.
      {"Travel", true, "travel:45"},
      {"Budget", true, "budget:500"},
      // All tasks: standard tasks only.
      {"", true, "work:59 waiting:59"},
  };
  for (const Case& c : cases) {
    // Each case rebuilds Web's activities, so the prices changed by the previous case cannot carry
    // over.
    while (web->Activities().Count() > 0)
      web->Activities().Delete(0);
    std::vector<TQuillonActivity*> activities;
    for (const Row& r : rows) {
      TQuillonActivity* a = Add(web, r.Task, r.Price, r.Status);
      if (r.Invoiced)
        a->SetInvoiceNumber(QStringLiteral("I-1"));
      activities.push_back(a);
    }
    // This Own activity is outside the chosen projects and must keep 50; it is deleted at the end
    // of every case.
    TQuillonActivity* ownWork = Add(own, QStringLiteral("Work"), 50);
    TPriceChangeChoice choice;
    choice.TaskName = c.TaskName;
    choice.Projects = {QStringLiteral("Web")};
    // "WAITING" against the row's "waiting" shows the status match ignores case.
    choice.Statuses = {QStringLiteral("Open"), QStringLiteral("WAITING")};
    choice.SkipInvoiced = c.SkipInvoiced;
    const int changed = ApplyPriceChange(choice);
    QStringList names;
    for (size_t i = 0; i < activities.size(); ++i)
      if (activities[i]->Modified() == TQuillonActivityModified::msModified)
        names << rows[i].Name + u':' + QString::number(activities[i]->Price());
    EXPECT_EQ(names.join(u' '), c.Changed) << c.TaskName.toStdString();
    // The returned count must equal the number of rows marked modified.
    EXPECT_EQ(changed, names.size());
    EXPECT_DOUBLE_EQ(ownWork->Price(), 50) << "an unchosen project stays";
    own->Activities().Delete(own->Activities().IndexOf(ownWork));
  }
}

// With no task name, Own's Work activity takes the 80 from Own's task list, not the general 59.
TEST_F(PriceChangeTest, AllTasksTakeTheProjectsOwnPrices) {
  TQuillonActivity* a = Add(own, QStringLiteral("Work"), 59);
  TPriceChangeChoice choice;
  choice.Projects = {QStringLiteral("Own")};
  choice.Statuses = {QStringLiteral("Open")};
  EXPECT_EQ(ApplyPriceChange(choice), 1);
  EXPECT_DOUBLE_EQ(a->Price(), 80);
}

TEST_F(PriceChangeTest, Dialog) {
  TQuillonActivity* a = Add(web, QStringLiteral("Work"), 50);
  bool shown = false;
  // The hook only records that a dialog was shown.
  SetExecuteModalFunction([&shown](QDialog&) { return shown = true; });
  EXPECT_FALSE(QueryPriceChange(QStringLiteral("Nothing")));
  EXPECT_FALSE(shown) << "an unknown task ends at once";

  TQueryPriceChangeDialog dialog;
  dialog.SetTaskName(QStringLiteral("Work"));
  ASSERT_TRUE(dialog.Prepare());
  EXPECT_EQ(dialog.Label1->text(),
            "Update task prices in project activities to the default price for task 'Work' of \u20ac 59.00?");
  EXPECT_TRUE(dialog.Label4->isHidden());
  ASSERT_EQ(dialog.clbProjects->count(), 1) << "a project with its own tasks is not offered";
  EXPECT_EQ(dialog.clbProjects->item(0)->text(), "Web");
  ASSERT_EQ(dialog.clbStatus->count(), 3);
  EXPECT_EQ(dialog.clbStatus->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(dialog.clbStatus->item(1)->checkState(), Qt::Unchecked) << "closed";
  // The dialog opens on leaving prices; choosing the change radio enables OK.
  EXPECT_FALSE(dialog.Button1->isEnabled()) << "leaving prices can only be cancelled";
  dialog.rbChangePrice->setChecked(true);
  // setChecked emits no click, so the click handler is run by hand to update the buttons and
  // lists.
  dialog.rbLeavePriceClick();
  EXPECT_TRUE(dialog.Button1->isEnabled());
  EXPECT_TRUE(dialog.clbProjects->isEnabled());
  // Two clicks leave the box as it was, while each one still adds a warning to messages.
  dialog.cbSkipInvoiced->click();
  dialog.cbSkipInvoiced->click();
  EXPECT_EQ(messages.size(), 2) << "every click of the skip box warns";

  // The hook picks "change" and accepts, so an empty task name runs the rule over all standard
  // tasks and Web's Work goes from 50 to 59.
  SetExecuteModalFunction([](QDialog& d) {
    static_cast<TQueryPriceChangeDialog&>(d).rbChangePrice->setChecked(true);
    return true;
  });
  EXPECT_TRUE(QueryPriceChange(QString()));
  EXPECT_DOUBLE_EQ(a->Price(), 59);
  // Accepting without picking "change" keeps the leave choice, so nothing is applied and the call
  // returns false.
  SetExecuteModalFunction([](QDialog&) { return true; });
  a->SetPrice(50);
  EXPECT_FALSE(QueryPriceChange(QString())) << "OK needs \"Change prices in activities\"";
  EXPECT_DOUBLE_EQ(a->Price(), 50);
}
