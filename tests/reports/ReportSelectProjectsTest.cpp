/*
 * Tests the project-selection dialog in two uses. From the report page, it edits which projects
 * the page's check list has checked. In cloud mode, it trims a list of project infos down to the
 * chosen ones. The page tests set a modal function so that running the dialog calls a lambda,
 * which drives its lists and buttons and answers OK or Cancel. The search tests call the parsing
 * and matching functions directly, with no dialog.
 */
#include "ReportFrameFixture.h"
#include "reports/QuillonReportSelectProjects.h"
#include "support/Wait.h"

#include <QLineEdit>
#include <QTest>
#include <functional>

namespace {

// Texts of a list widget's rows, in the order shown.
QStringList Texts(QListWidget* list) {
  QStringList out;
  for (int r = 0; r < list->count(); ++r)
    out << list->item(r)->text();
  return out;
}

// Texts of the dialog's items, used for AvailableProjects, which also holds items the search
// hides.
QStringList Texts(const std::vector<TProjectSelectItem*>& items) {
  QStringList out;
  for (const TProjectSelectItem* item : items)
    out << item->Text;
  return out;
}

std::vector<bool> Checks(const TReportCheckList& list) {
  std::vector<bool> checks;
  for (const TReportCheckItem& item : list.Items)
    checks.push_back(item.Checked);
  return checks;
}

// Selects exactly the rows whose text is listed and deselects all others, so no earlier selection
// carries over.
void Select(QListWidget* list, const QStringList& texts) {
  for (int r = 0; r < list->count(); ++r)
    list->item(r)->setSelected(texts.contains(list->item(r)->text()));
}

class ProjectSelect : public ReportFrameTest {
protected:
  // Runs the page's "Select..." with the dialog driven by Act; Act's answer is OK (true) or Cancel.
  void SelectOnPage(const std::function<bool(TQuillonProjectSelect&)>& Act) {
    // Act is captured by reference, which is enough because the click runs the dialog before
    // SelectOnPage returns.
    SetExecuteModalFunction([&](QDialog& dialog) { return Act(static_cast<TQuillonProjectSelect&>(dialog)); });
    frame->LabelProjectSelectClick();
  }
};

TEST_F(ProjectSelect, TheDialogEditsThePagesCheckedProjects) {
  Enter();
  // With Internal unchecked on the page, it is the only project the dialog offers, and the other
  // two start as selected.
  Check(frame->clbProjects, "Internal", false);
  // The update timer is stopped so that the build count below comes only from the dialog's OK.
  frame->tmUpdate->stop();
  SelectOnPage([](TQuillonProjectSelect& d) {
    EXPECT_EQ(d.windowTitle(), "Select projects for report");
    EXPECT_EQ(Texts(d.AvailableProjects()), QStringList({"Internal"}));
    EXPECT_EQ(Texts(d.lbAvailableProject), QStringList({"Internal"}));
    EXPECT_EQ(Texts(d.lbSelectedProjects), QStringList({"Website", "Support"}));
    return true;
  });
  EXPECT_EQ(State(frame->clbProjects, "Internal"), Qt::Unchecked) << "OK without changes changes nothing";
  EXPECT_EQ(State(frame->clbProjects, "[Select all]"), Qt::PartiallyChecked);
  EXPECT_EQ(frame->BuildCount(), 1) << "rebuilt at once";

  SelectOnPage([](TQuillonProjectSelect& d) {
    d.btnAddAllClick();
    EXPECT_TRUE(d.AvailableProjects().empty());
    return true;
  });
  EXPECT_EQ(State(frame->clbProjects, "Internal"), Qt::Checked);
  EXPECT_EQ(State(frame->clbProjects, "[Select all]"), Qt::Checked);

  SelectOnPage([](TQuillonProjectSelect& d) {
    d.btnDeleteAllClick();
    return true;
  });
  EXPECT_EQ(State(frame->clbProjects, "[Select all]"), Qt::Unchecked);

  const int builds = frame->BuildCount();
  SelectOnPage([](TQuillonProjectSelect& d) {
    d.btnAddAllClick();
    return false;
  });
  EXPECT_EQ(State(frame->clbProjects, "Website"), Qt::Unchecked) << "Cancel leaves the page";
  EXPECT_EQ(frame->BuildCount(), builds);
}

TEST_F(ProjectSelect, MovesTakeTheShownAndSelectedItems) {
  TReportCheckList list;
  for (TQuillonProject* p : {f.Website, f.Internal, f.Support, f.Old})
    list.Items.push_back({p->Name(), false, p});
  SetExecuteModalFunction([](QDialog& dialog) {
    auto& d = static_cast<TQuillonProjectSelect&>(dialog);
    EXPECT_FALSE(d.lbAttributes->isHidden()) << "the tag filter belongs to the report";
    Select(d.lbAvailableProject, {"Internal", "Support"});
    d.btnAddCurrentClick();
    EXPECT_EQ(Texts(d.lbSelectedProjects), QStringList({"Support", "Internal"})) << "taken from the bottom up";
    EXPECT_EQ(Texts(d.lbAvailableProject), QStringList({"Website", "Old"}));

    // The search filters the available list with a delay, so the test waits for the rows. Add all
    // then moves only the shown Website.
    d.edLocate->setText("we");
    EXPECT_TRUE(WaitUntil([&] { return Texts(d.lbAvailableProject) == QStringList({"Website"}); }));
    d.btnAddAllClick();
    EXPECT_EQ(Texts(d.AvailableProjects()), QStringList({"Old"})) << "a hidden item stays available";

    Select(d.lbSelectedProjects, {"Support"});
    d.btnDeleteCurrentClick();
    // The removed Support goes back to the available list, and clearing the search shows it again
    // after Old.
    EXPECT_EQ(Texts(d.lbSelectedProjects), QStringList({"Internal", "Website"}));
    d.edLocate->clear();
    EXPECT_TRUE(WaitUntil([&] { return Texts(d.lbAvailableProject) == QStringList({"Old", "Support"}); }));
    return true;
  });
  TQuillonProjectSelect dialog;
  ASSERT_TRUE(dialog.Execute(list));
  // OK writes the selected names back as checked flags: Website and Internal checked, Support and
  // Old not, which makes "[Select all]" partial.
  EXPECT_EQ(Checks(list), std::vector<bool>({true, true, false, false}));
  EXPECT_EQ(list.SelectAll, Qt::PartiallyChecked);
}

TEST_F(ProjectSelect, SearchTextTagsAndFromClauseFilterTheAvailableList) {
  struct Case {
    const char* search;
    QStringList tags;
    QStringList shown;
  } cases[] = {
      {"", {}, {"Website", "Internal", "Support", "Old"}},
      {"ERN", {}, {"Internal"}},
      {"", {"web"}, {"Website"}},
      {"", {"!urgent"}, {"Website"}},
      {"from:01-02-2026", {}, {"Website", "Internal", "Support"}},  // the latest start of the activities
      {"web from:01-03-2026", {}, {}},
      {"old from:01-11-2025", {}, {"Old"}},
      {"old from:no date", {}, {"Old"}},  // not a date: no date clause, but the clause goes
      {"s from:01-03-2026", {"web"}, {"Website"}},  // with tags the date does not count, the text does
  };
  // A project without activities is added so that the from-clause can be tried on one with no last
  // activity.
  Q().Projects().Add()->SetName("Empty");
  for (const Case& c : cases) {
    // An empty search shows every project without matching, which is why Empty() is asked first.
    const TProjectSearch search = ParseProjectSearch(QString::fromLatin1(c.search), c.tags);
    QStringList shown;
    for (TQuillonProject* p : {f.Website, f.Internal, f.Support, f.Old})
      if (search.Empty() || ProjectSearchMatches(search, ProjectSelectItem(p->Name(), *p)))
        shown << p->Name();
    EXPECT_EQ(shown, c.shown) << c.search;
  }
  TQuillonProject* empty = Q().Projects().GetByName("Empty");
  EXPECT_FALSE(ProjectSearchMatches(ParseProjectSearch("from:01-01-2000", {}), ProjectSelectItem("Empty", *empty)))
      << "a project without activities has no last activity";

  // A project info is matched through Lastactivity, a Unix time, so the from-clause works without
  // a loaded project, and the text must still match the name.
  TQuillonProjectInfo info;
  info.Name = "Alpha site";
  info.Lastactivity = static_cast<int32_t>(DateTimeToUnix(EncodeDate(2020, 3, 1)));
  const TProjectSelectItem alpha = ProjectSelectItem(info);
  EXPECT_TRUE(ProjectSearchMatches(ParseProjectSearch("alpha from:01-01-2020", {}), alpha));
  EXPECT_FALSE(ProjectSearchMatches(ParseProjectSearch("alpha from:01-04-2020", {}), alpha));
  EXPECT_FALSE(ProjectSearchMatches(ParseProjectSearch("beta from:01-01-2020", {}), alpha));
}

TEST_F(ProjectSelect, CloudModeKeepsOnlyTheChosenProjects) {
  TQuillonProjectInfoList list;
  const auto add = [&list](const QString& name, int32_t id) {
    TQuillonProjectInfo* info = list.Add();
    info->Name = name;
    info->dbID = id;
  };
  add("Internal", 501);
  add("Shared A", 900);
  add("Shared B", 901);
  // In cloud mode, the labels and title change and the tag filter is hidden.
  SetExecuteModalFunction([](QDialog& dialog) {
    auto& d = static_cast<TQuillonProjectSelect&>(dialog);
    EXPECT_EQ(d.windowTitle(), "Select cloud projects...");
    EXPECT_EQ(d.lbAvailable->text(), "Projects available in the Cloud:");
    EXPECT_EQ(d.lbSelected->text(), "Cloud projects available on this device:");
    EXPECT_TRUE(d.ccbAttributes->isHidden());
    EXPECT_EQ(Texts(d.lbSelectedProjects), QStringList({"Internal"})) << "projects on this device";
    Select(d.lbAvailableProject, {"Shared B"});
    d.btnAddCurrentClick();
    return false;
  });
  TQuillonProjectSelect cancelled;
  // Cancel returns false and keeps all three infos, even though a move was made in the dialog.
  EXPECT_FALSE(cancelled.ExecuteList(list));
  EXPECT_EQ(list.Count(), 3) << "Cancel leaves the list";

  SetExecuteModalFunction([](QDialog& dialog) {
    auto& d = static_cast<TQuillonProjectSelect&>(dialog);
    Select(d.lbAvailableProject, {"Shared B"});
    d.btnAddCurrentClick();
    return true;
  });
  TQuillonProjectSelect accepted;
  // OK keeps only the selected infos, in the order Internal then Shared B. Shared A, never moved
  // over, is dropped.
  ASSERT_TRUE(accepted.ExecuteList(list));
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.Items(0)->Name, "Internal");
  EXPECT_EQ(list.Items(1)->Name, "Shared B");
  EXPECT_EQ(list.Items(1)->Data, 1);
}

}  // namespace
