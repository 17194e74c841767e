// The main window's project list: the find box, the filter panel and the debounced refill.

#include "MainFormFixture.h"
#include "app/QuillonListBox.h"
#include "controls/CheckedComboBox.h"
#include "controls/MirelTransparentButton.h"
#include "model/QuillonClients.h"
#include "support/Wait.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// StartWithProjects replaces the default projects with five in known categories, one client K1
// tied to Audit and two tags on Tax, then refills the list and the filter combos from them.
class MainFormProjectsTest : public MainFormTest {
protected:
  TQuillonMainForm& StartWithProjects() {
    TQuillonMainForm& f = Start();
    // The list lets go of the projects that go before new ones come.
    GetQuillon()->Projects().Clear();
    f.UpdateButtons(nullptr, false);
    for (const auto& [name, category] : std::vector<std::pair<QString, QString>>{
             {"Website", "Web"}, {"Webshop", "Web"}, {"Audit", "Finance"}, {"Tax", "finance"}, {"Misc", ""}}) {
      TQuillonProject* p = GetQuillon()->Projects().Add();
      p->SetName(name);
      p->SetCategory(category);
    }
    TQuillonClient* client = GetQuillon()->Clients().Add();
    client->SetNumber("K1");
    client->SetName("Known");
    P("Audit")->SetClientNumber("K1");
    P("Tax")->SetAttributes("done;paid");
    f.UpdateButtons(nullptr, false);
    f.FillFilterLists();
    return f;
  }
  static TQuillonProject* P(const QString& name) { return GetQuillon()->Projects().GetByName(name); }
  static QStringList Entries(const TCheckedComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->Count(); ++i)
      texts << combo->Text(i);
    return texts;
  }
  // Rows without a project, such as group headers, are skipped; names come in list order.
  static QStringList Listed(const TQuillonListBox* list) {
    QStringList names;
    for (qsizetype i = 0; i < list->Items().Count(); ++i)
      if (const TQuillonProject* p = list->Items().ProjectAt(i))
        names << p->Name();
    return names;
  }
};

TEST_F(MainFormProjectsTest, FindBoxKeystrokesRefillOnceOnTheFourthTick) {
  TQuillonMainForm& f = StartWithProjects();
  // The list is grouped by category: the uncategorised Misc first, then Finance, where Tax's
  // lower-case "finance" joins Audit, then Web.
  EXPECT_EQ(Listed(f.lbProjects), QStringList({"Misc", "Audit", "Tax", "Website", "Webshop"}));
  // The counters are read as baselines, so later checks count only the fills and project tests
  // caused here.
  const int64_t fills = f.lbProjects->Items().FillCount();
  const int64_t tests = f.lbProjects->Items().MatchCount();

  // Keystrokes only arm the debounce timer; the list is not filled until the timer's fourth tick
  // after the last key.
  for (const QChar c : QStringLiteral("webs"))
    QTest::keyClick(f.edFindProjects, c.toLatin1());
  EXPECT_EQ(f.lbProjects->Items().FillCount(), fills) << "typing waits for the timer";
  EXPECT_TRUE(f.tmUpdateProjects->isActive());
  f.tmUpdateProjectsTimer();
  f.tmUpdateProjectsTimer();
  f.tmUpdateProjectsTimer();
  QTest::keyClick(f.edFindProjects, Qt::Key_H);  // a keystroke starts the count again
  for (int tick = 0; tick < 3; ++tick)
    f.tmUpdateProjectsTimer();
  EXPECT_EQ(f.lbProjects->Items().FillCount(), fills);
  f.tmUpdateProjectsTimer();
  // The fourth tick after "h" fills once, testing each of the five projects once, and stops the
  // timer.
  EXPECT_EQ(f.lbProjects->Items().FillCount(), fills + 1);
  EXPECT_EQ(f.lbProjects->Items().MatchCount(), tests + 5) << "each project tested once";
  EXPECT_FALSE(f.tmUpdateProjects->isActive());
  EXPECT_EQ(f.lbProjects->SearchStringEx(), "websh");
  EXPECT_EQ(Listed(f.lbProjects), QStringList({"Webshop"}));
}

// Down, End and Home in the find box move the list's selection while focus stays in the box; from
// Misc, two Downs reach Tax.
TEST_F(MainFormProjectsTest, FindBoxKeysMoveTheListAndEnterAndEscapeFinish) {
  TQuillonMainForm& f = StartWithProjects();
  f.FormProperties(nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f, WaitDeadlineMs));
  f.edFindProjects->setFocus();
  ASSERT_EQ(f.lbProjects->Selected(), P("Misc"));
  QTest::keyClick(f.edFindProjects, Qt::Key_Down);
  QTest::keyClick(f.edFindProjects, Qt::Key_Down);
  EXPECT_EQ(f.lbProjects->Selected(), P("Tax"));
  QTest::keyClick(f.edFindProjects, Qt::Key_End);
  EXPECT_EQ(f.lbProjects->Selected(), P("Webshop"));
  QTest::keyClick(f.edFindProjects, Qt::Key_Home);
  EXPECT_EQ(f.lbProjects->Selected(), P("Misc"));
  EXPECT_TRUE(f.edFindProjects->hasFocus());

  int focusRequests = 0;
  // The hook counts calls and returns false, meaning no activity table took focus, so Escape must
  // fall back to the list.
  f.FocusActivityTable = [&] {
    ++focusRequests;
    return false;
  };
  QTest::keyClicks(f.edFindProjects, "tag:done");
  const int64_t fills = f.lbProjects->Items().FillCount();
  // Return fills at once instead of waiting for the timer, drops the pending refill and asks for
  // the activity table; "tag:done" matches Tax through its tags.
  QTest::keyClick(f.edFindProjects, Qt::Key_Return);
  EXPECT_EQ(f.lbProjects->Items().FillCount(), fills + 1) << "at once";
  EXPECT_FALSE(f.tmUpdateProjects->isActive()) << "the pending refill is dropped";
  EXPECT_EQ(Listed(f.lbProjects), QStringList({"Tax"}));
  EXPECT_EQ(focusRequests, 1);

  // Escape also asks for the activity table, then clears the find text and the list's search
  // string.
  QTest::keyClick(f.edFindProjects, Qt::Key_Escape);
  EXPECT_EQ(focusRequests, 2);
  EXPECT_TRUE(f.lbProjects->hasFocus()) << "no activity table to focus: the list";
  EXPECT_EQ(f.edFindProjects->text(), "");
  EXPECT_EQ(f.lbProjects->SearchStringEx(), "");

  QTest::mouseClick(f.Label14, Qt::LeftButton);
  ASSERT_EQ(dialogs->information.size(), 1);
  EXPECT_TRUE(dialogs->information[0].startsWith("You can use the keywords to find specific projects, e.g. "
                                                 "\"tag:done\" finds all project with the \"done\" tag.\n\nThe"));
}

// Each combo lists a "(No ...)" entry first, then sorted values: client entries read number -
// name, tags come from the semicolon list, and the differently cased categories make one entry.
TEST_F(MainFormProjectsTest, FilterPanelListsChecksAndReset) {
  TQuillonMainForm& f = StartWithProjects();
  EXPECT_EQ(Entries(f.cbFilterCategory), QStringList({"(No category)", "Finance", "Web"}));
  EXPECT_EQ(Entries(f.cbFilterClient), QStringList({"(No client)", "K1 - Known"}));
  EXPECT_EQ(Entries(f.cbFilterAttributes), QStringList({"(No category)", "done", "paid"}));
  EXPECT_EQ(f.cbFilterOptions->Count(), 8);
  EXPECT_EQ(f.Label8->text(), " Filters");

  // Checks are by index: 2 is Web and 0 the empty category, so Misc, Website and Webshop remain,
  // and the label, header colour and list caption show the filter is on.
  f.cbFilterCategory->SetChecked(2, true);
  f.cbFilterCategory->SetChecked(0, true);
  f.FillProjects(nullptr);
  EXPECT_EQ(Listed(f.lbProjects), QStringList({"Misc", "Website", "Webshop"}));
  EXPECT_EQ(f.Label8->text(), " Filters (Click to reset)");
  EXPECT_EQ(f.pnlFilterHeader->palette().color(QPalette::Window), ToQColor(0x3686E2));
  EXPECT_EQ(f.lbProjects->Items().HeaderCaption(0), "Projects - (Filtered)");

  // Client K1 belongs to Audit, a Finance project the category filter excludes, so nothing is
  // left.
  f.cbFilterClient->SetChecked(1, true);
  f.FillProjects(nullptr);
  EXPECT_EQ(Listed(f.lbProjects), QStringList());
  f.cbFilterClient->SetChecked(1, false);
  f.cbFilterOptions->SetChecked(1, true);  // without open hours: none of them has any
  f.edFilter->setText("site");
  f.FillProjects(nullptr);
  EXPECT_EQ(Listed(f.lbProjects), QStringList({"Website"}));

  // A new category and a rebuild keep the checks by text.
  P("Misc")->SetCategory("Another");
  // Rebuilt with Another added, Web moves from index 2 to 3 and stays checked, since checks are
  // carried over by text.
  f.FillFilterLists();
  EXPECT_EQ(Entries(f.cbFilterCategory), QStringList({"(No category)", "Another", "Finance", "Web"}));
  EXPECT_TRUE(f.cbFilterCategory->Checked(0));
  EXPECT_FALSE(f.cbFilterCategory->Checked(1));
  EXPECT_TRUE(f.cbFilterCategory->Checked(3));

  // Clicking the label resets every filter and arms the timer; the list refills on the fourth
  // tick.
  QTest::mouseClick(f.Label8, Qt::LeftButton);
  EXPECT_TRUE(f.tmUpdateProjects->isActive());
  for (int tick = 0; tick < 4; ++tick)
    f.tmUpdateProjectsTimer();
  EXPECT_EQ(f.edFilter->text(), "");
  EXPECT_EQ(f.cbFilterCategory->CheckedText(), "");
  EXPECT_EQ(f.cbFilterOptions->CheckedText(), "");
  EXPECT_EQ(f.Label8->text(), " Filters");
  EXPECT_EQ(f.pnlFilterHeader->palette().color(QPalette::Window), ToQColor(clBtnFace));
  EXPECT_EQ(Listed(f.lbProjects).size(), 5);

  // The user's check restarts the refill.
  f.tmUpdateProjects->stop();
  // A check change made in the combo itself arms the timer too.
  f.cbFilterAttributes->InvertAll();
  EXPECT_TRUE(f.tmUpdateProjects->isActive());
}

TEST_F(MainFormProjectsTest, FilterToggleOpensAndClosesTheBody) {
  TQuillonMainForm& f = StartWithProjects();
  EXPECT_FALSE(f.pnlFilterBody->isVisibleTo(&f)) << "collapsed at start";
  EXPECT_EQ(f.btnFilterToggle->GlyphFontChar(), QChar(0xF054));
  QTest::mouseClick(f.btnFilterToggle, Qt::LeftButton);
  EXPECT_TRUE(f.pnlFilterBody->isVisibleTo(&f));
  EXPECT_EQ(f.btnFilterToggle->GlyphFontChar(), QChar(0xF078));
  QTest::mouseClick(f.btnFilterToggle, Qt::LeftButton);
  EXPECT_FALSE(f.pnlFilterBody->isVisibleTo(&f));
  EXPECT_EQ(f.btnFilterToggle->GlyphFontChar(), QChar(0xF054));
}

TEST_F(MainFormProjectsTest, PlayButtonTogglesTheTimerAndSelectProjectOpensItsHeader) {
  TQuillonMainForm& f = StartWithProjects();
  // OnStartStop toggles the given project's timer: the first call starts it, the second stops it.
  f.lbProjects->OnStartStop(f.lbProjects, P("Tax"));
  EXPECT_TRUE(P("Tax")->GetActive());
  f.lbProjects->OnStartStop(f.lbProjects, P("Tax"));
  EXPECT_FALSE(P("Tax")->GetActive());

  int tableRefills = 0;
  f.RefillActivityTable = [&] { ++tableRefills; };
  P("Audit")->SetArchived(true);
  // An order change refills the activity table once and the list; the archived Audit now sits
  // under the closed archive group and has no row.
  f.lbProjects->OnOrderChanged(f.lbProjects);
  EXPECT_EQ(tableRefills, 1);
  EXPECT_EQ(f.lbProjects->Items().IndexOfProject(P("Audit")), -1) << "refilled: under the closed archive";

  // SelectProject opens the archive header, so Audit gets a row and is selected.
  f.SelectProject(P("Audit"));
  EXPECT_EQ(f.lbProjects->Selected(), P("Audit")) << "its header opened";
  f.edFindProjects->setText("web");
  f.FillProjects(nullptr);
  // Tax is hidden by the "web" search, so selecting it leaves the selection at Website.
  f.SelectProject(P("Tax"));
  EXPECT_EQ(f.lbProjects->Selected(), P("Website")) << "a project the filter hides stays unselected";
}

// The grouping survives a silent save and Restart; with client grouping, the row above Audit is
// its client's header, number - name.
TEST_F(MainFormProjectsTest, GroupingIsKeptInTheDataFile) {
  TQuillonMainForm& f = StartWithProjects();
  EXPECT_EQ(f.lbProjects->Grouping(), TQuillonListBoxGrouping::lbgCategory);
  f.lbProjects->SetGrouping(TQuillonListBoxGrouping::lbgClients);
  ASSERT_TRUE(f.Save(TQUILSaveMode::qsmSilent));
  TQuillonMainForm& again = Restart();
  EXPECT_EQ(again.lbProjects->Grouping(), TQuillonListBoxGrouping::lbgClients);
  EXPECT_EQ(again.lbProjects->Items().HeaderCaption(again.lbProjects->Items().IndexOfProject(P("Audit")) - 1),
            "K1 - Known");
}

}  // namespace
