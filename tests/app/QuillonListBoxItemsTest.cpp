// The project list's rules without a widget: find texts and filters, header fills, keys and drops.

#include "app/QuillonListBoxItems.h"
#include "model/ModelFixture.h"
#include "model/QuillonClients.h"

#include <QStringList>

namespace {

// Fixture for the list's rules with no widget: the helpers turn the rows and the filter results
// into string lists, so that each expectation compares a whole list at once.
class ListBoxItemsTest : public ModelTest {
protected:
  // Rows as text: headers in brackets, projects by name.
  QStringList Rows() const {
    QStringList rows;
    // A row counts as a header when HeaderAt returns non-null. Headers print as their caption in
    // brackets, and every other row prints as its item's text.
    for (qsizetype i = 0; i < items.Count(); ++i)
      rows << (items.HeaderAt(i) ? u'[' + items.HeaderCaption(i) + u']' : items.Items(i).Text);
    return rows;
  }
  // The names of the projects the filter lets through, in list order.
  QStringList Matching() const {
    QStringList names;
    // Walks the model's projects, not the listed rows, so projects in closed groups and archived
    // ones are tested against the filter too. The result keeps model order.
    for (qsizetype i = 0; i < Q().Projects().Count(); ++i)
      if (items.MatchesFilter(*Q().Projects().GetProject(i)))
        names << Q().Projects().GetProject(i)->Name();
    return names;
  }
  // All project names in model order, joined with commas, for example "P1,P2,P3". The drop tests
  // compare it to see whether a drop moved a project in the model.
  QString Order() const {
    QStringList names;
    for (qsizetype i = 0; i < Q().Projects().Count(); ++i)
      names << Q().Projects().GetProject(i)->Name();
    return names.join(u',');
  }
  TQuillonProject* P(const QString& name) const { return Q().Projects().GetByName(name); }
  TQuillon& Q() const { return *GetQuillon(); }

  // The object under test. It is built fresh for each test and never shown.
  TQuillonListBoxItems items;
};

// Projects for the find texts: every field a keyword reads, set on one project each.
class FindTextTest : public ListBoxItemsTest {
protected:
  // Each field a keyword reads is set on one project only, so each case in the table below
  // isolates one keyword.
  void SetUp() override {
    ListBoxItemsTest::SetUp();
    TQuillonProject* web = AddProject("Website");
    web->SetAttributes("done;Urgent");
    web->SetDescription("Notes about the SHOP");
    // The client number C-100 links Website to the client named Acme Corp. The cases show that
    // "client:" finds the project by this name, while "clientnr:" compares the number only.
    web->SetClientNumber("C-100");
    TQuillonClient* client = Q().Clients().Add();
    client->SetNumber("C-100");
    client->SetName("Acme Corp");
    web->SetCategory("Internal");
    // An open activity with status "Billed", matched by both "status:" and "openstatus:".
    AddActivity(web, clock - 2, 1, "Design")->SetStatus("Billed");

    TQuillonProject* audit = AddProject("Audit of the web");
    audit->SetAttributes("review");
    TQuillonActivity* closed = AddActivity(audit, clock - 3, 1, "Design");
    // Being closed keeps this "Design" activity out of "task:design", which therefore lists
    // Website alone.
    closed->SetStatusType(TQuillonStatusType::qlsClosed);
    closed->SetDescription("Meeting with legal");
    // 50 newer activities hide an old status from the keywords that read activities.
    AddActivity(audit, clock - 400, 1, "Old")->SetStatus("Archived status");
    // These 50 activities are dated clock - 1, newer than the clock - 400 one, so that old
    // activity's status drops out of reach.
    for (int i = 0; i < 50; ++i)
      AddActivity(audit, clock - 1, 1, "Support")->SetDescription("Meeting notes");

    // A project with no activities: the one that "empty:" lists.
    AddProject("Empty one");
    TQuillonProject* shared = AddProject("\xC3\x89tude shared");
    // The shared project is the only one that "owner:!" lists and "owner:" leaves out. Its only
    // activity is deleted, so "status:deleted" finds nothing.
    Share(shared, 12, 3);
    TQuillonActivity* gone = AddActivity(shared, clock - 1, 1, "Travel");
    gone->SetStatus("Deleted status");
    gone->SetDeleted(true);

    TQuillonProject* running = AddProject("Running");
    // The only active project. "active:" and "act:" list it whatever argument follows.
    running->SetActive(true);
  }
};

TEST_F(FindTextTest, KeywordsArgumentsAndNegation) {
  const QStringList all = {"Website", "Audit of the web", "Empty one", "\xC3\x89tude shared", "Running"};
  // Keywords end in a colon and their argument matches as a part, without regard to case. "!"
  // negates the keyword. An empty argument after "tag:" matches nothing, while "tag:!" matches
  // every project. With a quote mark, "web" finds only Website, the name that starts with it.
  struct Case {
    const char* find;
    QStringList expected;
  } cases[] = {
      {"", all},
      {"web", {"Website", "Audit of the web"}},
      {"WEB", {"Website", "Audit of the web"}},
      {"\"web", {"Website"}},
      {"\"we\"b", {"Website"}},
      {"\xC3\xA9tude", {}},  // only A to Z are lower-cased
      {"\xC3\x89tude", {"\xC3\x89tude shared"}},
      {"tag:done", {"Website"}},
      {"TAG:URGENT", {"Website"}},
      {"attr:review", {"Audit of the web"}},
      {"attribute:view", {"Audit of the web"}},
      {"tag:", {}},
      {"tag:!", all},
      {"tag:!done", {"Audit of the web", "Empty one", "\xC3\x89tude shared", "Running"}},
      {"info:shop", {"Website"}},
      {"description:about", {"Website"}},
      {"clientnr:c-1", {"Website"}},
      {"clientnr:acme", {}},  // never taken for "client:"
      {"client:acme", {"Website"}},
      {"category:intern", {"Website"}},
      {"status:bill", {"Website"}},
      {"status:archived", {}},  // beyond the last 50 activities
      {"status:deleted", {}},   // deleted activities are skipped
      {"openstatus:bill", {"Website"}},
      {"task:design", {"Website"}},  // the audit's design activity is closed
      {"task:!design", {"Audit of the web", "Empty one", "\xC3\x89tude shared", "Running"}},
      {"activity:meeting", {"Audit of the web"}},
      {"activity:legal", {}},
      {"empty:", {"Empty one"}},
      {"empty:!", {"Website", "Audit of the web", "\xC3\x89tude shared", "Running"}},
      {"active:", {"Running"}},
      {"act:whatever", {"Running"}},
      {"owner:", {"Website", "Audit of the web", "Empty one", "Running"}},
      {"owner:!", {"\xC3\x89tude shared"}},
      {"unknown:x", {}},  // no keyword: the name must contain the text
  };
  for (const Case& c : cases) {
    // Each case replaces the find text. The case's text is streamed after the check, so a failure
    // names its case.
    items.SetSearchStringEx(QString::fromUtf8(c.find));
    EXPECT_EQ(Matching(), c.expected) << c.find;
  }
}

TEST_F(FindTextTest, ThePanelFiltersCombineWithTheFindText) {
  TQuillonListBoxFilter& filter = items.Filter();
  // GetIsEmpty reports only the panel's own filters, starting from an empty panel.
  EXPECT_TRUE(filter.GetIsEmpty());
  items.SetSearchStringEx("x");
  EXPECT_TRUE(filter.GetIsEmpty()) << "the find text does not count";
  items.SetSearchStringEx("");

  // The panel's search string matches the name without regard to case. Together with the find text
  // "tag:review", only a project meeting both is left.
  filter.SetSearchString("WEB");
  EXPECT_EQ(Matching(), QStringList({"Website", "Audit of the web"}));
  EXPECT_FALSE(filter.GetIsEmpty());
  items.SetSearchStringEx("tag:review");
  EXPECT_EQ(Matching(), QStringList({"Audit of the web"}));
  items.SetSearchStringEx("");
  filter.SetSearchString("");

  filter.Categories().Add("internal");
  EXPECT_EQ(Matching(), QStringList({"Website"})) << "categories compare without regard to case";
  // Entries in one list widen the match: "internal" lists Website, and "" adds every project with
  // no category, which here is all five.
  filter.Categories().Add("");
  EXPECT_EQ(Matching().size(), 5) << "the empty entry stands for no category";
  filter.Categories().Clear();

  // An empty client entry lists the projects without a client number, so Website is left out.
  // Adding "c-100" takes it back in, again without regard to case.
  filter.Clients().Add("");
  EXPECT_EQ(Matching(),
            QStringList({"Audit of the web", "Empty one", QString::fromUtf8("\xC3\x89tude shared"), "Running"}));
  filter.Clients().Add("c-100");
  EXPECT_EQ(Matching().size(), 5);
  filter.Clients().Clear();

  // "undone" does not match the entry "Done", because entries are compared whole. "Review" is then
  // matched by "review", just as "review" on the audit is.
  P("Empty one")->SetAttributes("undone;Review");
  filter.Attributes().Add("Done");
  EXPECT_EQ(Matching(), QStringList({"Website"})) << "whole entries between ';' only";
  filter.Attributes().Add("review");
  EXPECT_EQ(Matching(), QStringList({"Website", "Audit of the web", "Empty one"}));
  filter.Attributes().Clear();
  // An empty attribute entry lists only projects with no attributes. "Empty one" has just been
  // given attributes, so it drops out.
  filter.Attributes().Add("");
  EXPECT_EQ(Matching(), QStringList({QString::fromUtf8("\xC3\x89tude shared"), "Running"}));
}

TEST_F(ListBoxItemsTest, OptionsReadTheOpenActivities) {
  // Fixed at 2026-03-15 noon, so the 1 month limit is 2026-02-15. clock - 60 (mid January) then
  // falls inside 3 months but outside 1 month.
  clock = EncodeDateTime(2026, 3, 15, 12, 0, 0, 0);
  TQuillonProject* fresh = AddProject("Fresh invoiced");
  AddActivity(fresh, clock - 2, 1)->SetInvoiceNumber("2026-1");
  TQuillonProject* twoMonths = AddProject("Two months");
  AddActivity(twoMonths, clock - 60, 1);
  TQuillonProject* closedOnly = AddProject("Closed only");
  // Recent, but closed, with an invoice number. The cases show that neither counts toward any
  // option.
  TQuillonActivity* closed = AddActivity(closedOnly, clock - 1, 1);
  closed->SetStatusType(TQuillonStatusType::qlsClosed);
  closed->SetInvoiceNumber("2026-2");
  TQuillonProject* deleted = AddProject("Deleted only");
  // A deleted activity gives its project no open hours and no recent activity.
  AddActivity(deleted, clock - 1, 1)->SetDeleted(true);
  AddProject("Nothing");

  using O = TQuillonListBoxFilterOption;
  struct Case {
    TQuillonListBoxFilterOptions options;
    QStringList expected;
  } cases[] = {
      {{O::lfoWithOpenHours}, {"Fresh invoiced", "Two months"}},
      {{O::lfoWithoutOpenHours}, {"Closed only", "Deleted only", "Nothing"}},
      {{O::lfoWithOpenHours, O::lfoWithoutOpenHours}, {}},
      {{O::lfoWithInvoices}, {"Fresh invoiced"}},
      {{O::lfoWithoutInvoices}, {"Two months", "Closed only", "Deleted only", "Nothing"}},
      {{O::lfoWithRecentActivity1m}, {"Fresh invoiced"}},
      {{O::lfoWithRecentActivity3m}, {"Fresh invoiced", "Two months"}},
      {{O::lfoWithoutRecentActivity1m}, {"Two months", "Closed only", "Deleted only", "Nothing"}},
      {{O::lfoWithoutRecentActivity3m, O::lfoWithOpenHours}, {}},
      {{O::lfoWithRecentActivity3m, O::lfoWithoutRecentActivity1m}, {"Two months"}},
  };
  for (const Case& c : cases) {
    items.Filter().SetOptions(c.options);
    // ToBits streams the option set into a failure message.
    EXPECT_EQ(Matching(), c.expected) << c.options.ToBits();
  }
}

TEST(ListBoxMatcherTest, RecentActivityLimitsFollowThePreviousMonth) {
  const TQuillonListBoxFilter filter;
  struct Case {
    TDateTime now;
    TDateTime limit1m;
  } cases[] = {
      {EncodeDateTime(2026, 3, 15, 10, 30, 0, 0), EncodeDate(2026, 2, 15)},
      {EncodeDateTime(2024, 3, 15, 10, 30, 0, 0), EncodeDate(2024, 2, 15)},
      {EncodeDateTime(2026, 1, 15, 0, 0, 0, 0), EncodeDate(2025, 12, 15)},
      {EncodeDateTime(2026, 3, 31, 23, 0, 0, 0), EncodeDate(2026, 3, 3)},
  };
  for (const Case& c : cases) {
    const TQuillonListBoxMatcher matcher(filter, {}, c.now);
    EXPECT_DOUBLE_EQ(matcher.RecentLimit1m(), c.limit1m) << c.now;
    // The 3 month limit is simply now minus 91 days, and it keeps the time of day.
    EXPECT_DOUBLE_EQ(matcher.RecentLimit3m(), c.now - 91);
  }
}

// Projects in categories for the header fills.
class FillTest : public ListBoxItemsTest {
protected:
  void SetUp() override {
    ListBoxItemsTest::SetUp();
    // "Alpha" and "alpha" differ only in case, and P2 has no category. The archived "Old" is alone
    // in Gamma.
    for (const auto& [name, category] : std::vector<std::pair<QString, QString>>{
             {"P1", "beta"}, {"P2", ""}, {"P3", "Alpha"}, {"P4", "beta"}, {"P5", "alpha"}, {"P6", "Alpha"}})
      AddProject(name)->SetCategory(category);
    AddProject("Old")->SetArchived(true);
    P("Old")->SetCategory("Gamma");
  }
};

TEST_F(FillTest, HeadersPerGroupInTextOrderAndTheArchiveClosed) {
  // FillProjects returns true when the selection changes. Here it moves from none to the first
  // listed project.
  EXPECT_TRUE(items.FillProjects(nullptr)) << "the first project becomes the selection";
  // "Alpha" and "alpha" are two groups; the archived project's category makes a header of its own.
  EXPECT_EQ(Rows(), QStringList({"[Projects]", "P2", "[Alpha]", "P3", "P6", "[alpha]", "P5", "[beta]", "P1", "P4",
                                 "[Gamma]", "[Archived projects]"}));
  // Row 1 is P2, and row 11 is the closed archive header. GetVisibleCount counts only the 6
  // project rows, and a header's Index equals its own row.
  EXPECT_EQ(items.Selected(), P("P2"));
  EXPECT_EQ(items.ItemIndex(), 1);
  EXPECT_EQ(items.ArchiveIndex(), 11);
  EXPECT_EQ(items.GetVisibleCount(), 6);
  EXPECT_EQ(items.HeaderAt(2)->Index(), 2);

  // With no grouping, every project that is not archived lists under the single "Projects" header,
  // in model order.
  items.SetGrouping(TQuillonListBoxGrouping::lbgNone);
  items.FillProjects(nullptr);
  EXPECT_EQ(Rows(), QStringList({"[Projects]", "P1", "P2", "P3", "P4", "P5", "P6", "[Archived projects]"}));

  // Client headers read "number - name", and a number no client has reads "(Unknown)". Projects
  // without a client number stay under "Projects".
  items.SetGrouping(TQuillonListBoxGrouping::lbgClients);
  P("P1")->SetClientNumber("K2");
  P("P3")->SetClientNumber("K1");
  TQuillonClient* client = Q().Clients().Add();
  client->SetNumber("K1");
  client->SetName("Known");
  items.FillProjects(nullptr);
  EXPECT_EQ(Rows(), QStringList({"[Projects]", "P2", "P4", "P5", "P6", "[K1 - Known]", "P3", "[K2 - (Unknown)]", "P1",
                                 "[Archived projects]"}));
}

TEST_F(FillTest, OpenStateSurvivesFillsAndAFindTextListsClosedHeaders) {
  items.FillProjects(nullptr);
  // After the first fill, row 7 is the [beta] header.
  TQuillonListBoxHeader* beta = items.HeaderAt(7);
  ASSERT_EQ(beta->Tag(), "beta");
  beta->SetOpen(false);
  // Opening the archive header lists Old under it. The Gamma header stays empty, because Old is
  // listed in the archive instead.
  items.Headers().back()->SetOpen(true);
  items.FillProjects(nullptr);
  EXPECT_EQ(Rows(), QStringList({"[Projects]", "P2", "[Alpha]", "P3", "P6", "[alpha]", "P5", "[beta]", "[Gamma]",
                                 "[Archived projects]", "Old"}));
  EXPECT_EQ(items.HeaderAt(7), beta) << "the same header, kept";

  // Any find text lists a closed header's projects. It is cleared afterwards so the later fills
  // are unaffected.
  items.SetSearchStringEx("p");
  items.FillProjects(nullptr);
  EXPECT_EQ(Rows().mid(7, 3), QStringList({"[beta]", "P1", "P4"})) << "a find text lists a closed header's projects";
  items.SetSearchStringEx("");

  // A group that is no longer listed loses its header; back again it starts open.
  P("P1")->SetCategory("");
  P("P4")->SetCategory("");
  items.FillProjects(nullptr);
  EXPECT_FALSE(Rows().contains("[beta]"));
  P("P4")->SetCategory("beta");
  items.FillProjects(nullptr);
  EXPECT_EQ(Rows().mid(Rows().indexOf("[beta]"), 2), QStringList({"[beta]", "P4"}));

  // Under another grouping a header of the same tag is not taken for the old one.
  items.HeaderAt(Rows().indexOf("[Alpha]"))->SetOpen(false);
  items.SetGrouping(TQuillonListBoxGrouping::lbgClients);
  P("P2")->SetClientNumber("Alpha");
  items.FillProjects(nullptr);
  // The client header tagged "Alpha" is a new header and open, so P2 shows under it.
  EXPECT_EQ(Rows().mid(Rows().indexOf("[Alpha - (Unknown)]"), 2), QStringList({"[Alpha - (Unknown)]", "P2"}));
}

TEST_F(FillTest, SelectionFollowsTheListedProjectsAndOnlyRowZeroShowsTheFilter) {
  items.FillProjects(nullptr);
  // SetSelected returns true on a change. Row 9 is P4.
  EXPECT_TRUE(items.SetSelected(P("P4")));
  EXPECT_EQ(items.ItemIndex(), 9);
  EXPECT_FALSE(items.FillProjects(nullptr)) << "the selection is kept";
  EXPECT_EQ(items.Selected(), P("P4"));
  EXPECT_EQ(items.ItemIndex(), 9);
  // Old is under the closed archive header and so not listed. The fill falls back to the first
  // listed project, P2, and returns true.
  EXPECT_TRUE(items.FillProjects(P("Old"))) << "an unlisted project to select: the first listed one";
  EXPECT_EQ(items.Selected(), P("P2"));
  EXPECT_FALSE(items.SetSelected(P("Old")));
  EXPECT_EQ(items.Selected(), P("P2"));

  // Only P3 passes, so rows read [Projects - (Filtered)], [Alpha], P3. Row 2 is a project row and
  // has no caption.
  items.Filter().SetSearchString("3");
  EXPECT_TRUE(items.FillProjects(nullptr));
  EXPECT_EQ(items.Selected(), P("P3")) << "the first listed project";
  EXPECT_EQ(items.HeaderCaption(0), "Projects - (Filtered)");
  EXPECT_EQ(items.HeaderCaption(1), "Alpha");
  EXPECT_EQ(items.HeaderCaption(2), "");

  // A filter that matches nothing leaves no selection and no project rows.
  items.Filter().SetSearchString("none");
  EXPECT_TRUE(items.FillProjects(nullptr));
  EXPECT_EQ(items.Selected(), nullptr);
  EXPECT_EQ(items.GetVisibleCount(), 0);
  EXPECT_FALSE(items.SetSelected(nullptr)) << "no project row to take";
}

TEST_F(FillTest, SortModeOrdersTheRowsUnderEachHeader) {
  // Sorting by name orders the rows within each header, so the renamed A6 comes before P3 under
  // Alpha.
  Q().SetSortMode(TQuillonSortMode::smName);
  P("P6")->SetName("A6");
  items.FillProjects(nullptr);
  EXPECT_EQ(Rows().mid(2, 3), QStringList({"[Alpha]", "A6", "P3"}));
}

TEST_F(FillTest, KeysMoveAmongProjectRowsSkippingHeaders) {
  items.FillProjects(nullptr);
  struct Case {
    qsizetype from;
    int key;
    qsizetype target;
  } cases[] = {
      {1, Qt::Key_Down, 3},  {4, Qt::Key_Down, 6},  {9, Qt::Key_Down, -1}, {-1, Qt::Key_Down, 1},
      {3, Qt::Key_Up, 1},    {1, Qt::Key_Up, -1},   {-1, Qt::Key_Up, -1},  {7, Qt::Key_Up, 6},
      {5, Qt::Key_Home, 1},  {5, Qt::Key_End, 9},   {5, Qt::Key_Left, -1}, {11, Qt::Key_Up, 9},
  };
  for (const Case& c : cases) {
    items.SetItemIndex(c.from);
    EXPECT_EQ(items.KeyTarget(c.key), c.target) << c.from << " " << c.key;
  }
  EXPECT_TRUE(TQuillonListBoxItems::IsMoveKey(Qt::Key_End));
  EXPECT_FALSE(TQuillonListBoxItems::IsMoveKey(Qt::Key_PageDown));

  // Clicking project row 6 selects P5 and returns true.
  EXPECT_TRUE(items.Click(6));
  EXPECT_EQ(items.Selected(), P("P5"));
  EXPECT_FALSE(items.Click(5)) << "a header row moves the item index only";
  EXPECT_EQ(items.ItemIndex(), 5);
  EXPECT_EQ(items.Selected(), P("P5"));
}

TEST_F(FillTest, DropsArchiveRegroupAndReorder) {
  // Rows: [Projects] P2 [Alpha] P3 P6 [alpha] P5 [beta] P1 P4 [Gamma] [Archived projects]
  struct Case {
    const char* dragged;
    qsizetype row;
    TQuillonListBoxDropResult result;
    const char* order;
    const char* category;  // of the dragged project afterwards
    bool archived;
  } cases[] = {
      {"P1", 12, TQuillonListBoxDropResult::drChanged, "P1,P2,P3,P4,P5,P6,Old", "beta", true},
      {"P1", 11, TQuillonListBoxDropResult::drChanged, "P1,P2,P3,P4,P5,P6,Old", "beta", true},
      {"P3", 5, TQuillonListBoxDropResult::drChanged, "P1,P2,P3,P4,P5,P6,Old", "alpha", false},
      {"P6", 2, TQuillonListBoxDropResult::drChanged, "P1,P2,P6,P3,P4,P5,Old", "Alpha", false},
      {"P3", 2, TQuillonListBoxDropResult::drNothing, "P1,P2,P3,P4,P5,P6,Old", "Alpha", false},
      {"P2", 0, TQuillonListBoxDropResult::drNothing, "P1,P2,P3,P4,P5,P6,Old", "", false},
      {"P5", 0, TQuillonListBoxDropResult::drChanged, "P1,P2,P3,P4,P5,P6,Old", "", false},
      {"P4", 3, TQuillonListBoxDropResult::drChanged, "P1,P2,P3,P4,P5,P6,Old", "Alpha", false},
      {"P4", 8, TQuillonListBoxDropResult::drChanged, "P4,P1,P2,P3,P5,P6,Old", "beta", false},
      {"P1", 9, TQuillonListBoxDropResult::drChanged, "P2,P3,P4,P1,P5,P6,Old", "beta", false},
      {"P6", 3, TQuillonListBoxDropResult::drChanged, "P1,P2,P6,P3,P4,P5,Old", "Alpha", false},
      {"P6", 4, TQuillonListBoxDropResult::drNothing, "P1,P2,P3,P4,P5,P6,Old", "Alpha", false},
      {"P6", -1, TQuillonListBoxDropResult::drNothing, "P1,P2,P3,P4,P5,P6,Old", "Alpha", false},
  };
  for (const Case& c : cases) {
    // Every case starts from a freshly built model and a new list, so the cases do not affect each
    // other.
    FinalizeQuillonUnit();
    SetUp();
    TQuillonListBoxItems list;
    list.FillProjects(nullptr);
    list.SetSelected(P(c.dragged));
    EXPECT_EQ(list.Drop(c.row), c.result) << c.dragged << " on " << c.row;
    EXPECT_EQ(Order(), c.order) << c.dragged << " on " << c.row;
    EXPECT_EQ(P(c.dragged)->Category(), c.category) << c.dragged << " on " << c.row;
    EXPECT_EQ(P(c.dragged)->Archived(), c.archived) << c.dragged << " on " << c.row;
  }
}

TEST_F(FillTest, DropsOfArchivedProjectsAndRefusalWhenSorted) {
  items.Headers().back()->SetOpen(true);
  items.FillProjects(nullptr);
  items.SetSelected(P("Old"));
  // On a category header: back from the archive, into that category.
  EXPECT_EQ(items.Drop(Rows().indexOf("[beta]")), TQuillonListBoxDropResult::drChanged);
  EXPECT_FALSE(P("Old")->Archived());
  EXPECT_EQ(P("Old")->Category(), "beta");

  P("Old")->SetArchived(true);
  items.FillProjects(nullptr);
  items.SetSelected(P("Old"));
  // Row 1 is P2, which is not archived and has no category. Old takes both.
  EXPECT_EQ(items.Drop(1), TQuillonListBoxDropResult::drChanged) << "on a project: that project's state and group";
  EXPECT_FALSE(P("Old")->Archived());
  EXPECT_EQ(P("Old")->Category(), "");

  items.FillProjects(nullptr);
  items.SetSelected(P("P3"));
  // Old's row is taken while it is still listed. Archiving it afterwards does not refill the list,
  // so P3 is dropped onto a row whose project is now archived.
  const qsizetype old = items.IndexOfProject(P("Old"));
  P("Old")->SetArchived(true);
  EXPECT_EQ(items.Drop(old), TQuillonListBoxDropResult::drChanged) << "on an archived project: archived";
  EXPECT_TRUE(P("P3")->Archived());
  EXPECT_EQ(P("P3")->Category(), "Alpha") << "an archived project keeps its category";

  Q().SetSortMode(TQuillonSortMode::smName);
  items.FillProjects(nullptr);
  items.SetSelected(P("P1"));
  // P1 and P4 share beta. Under a sort mode a reorder within a group is refused and the model
  // order stays.
  EXPECT_EQ(items.Drop(items.IndexOfProject(P("P4"))), TQuillonListBoxDropResult::drRefused);
  EXPECT_EQ(Order(), "P1,P2,P3,P4,P5,P6,Old");
  EXPECT_EQ(items.Drop(items.IndexOfProject(P("P2"))), TQuillonListBoxDropResult::drChanged)
      << "regrouping is no reorder";
  EXPECT_EQ(P("P1")->Category(), "");

  // A list that was never filled has no selection, so a drop does nothing.
  TQuillonListBoxItems empty;
  EXPECT_EQ(empty.Drop(0), TQuillonListBoxDropResult::drNothing) << "nothing selected";
}

TEST_F(FillTest, GroupTextFollowsTheGrouping) {
  P("P1")->SetClientNumber("K9");
  // GetGroupText gives the field the grouping reads, and "" for no grouping or for an archived
  // project. SetGroupText likewise writes only the field of that grouping, and not to an archived
  // project.
  EXPECT_EQ(GetGroupText(*P("P1"), TQuillonListBoxGrouping::lbgCategory), "beta");
  EXPECT_EQ(GetGroupText(*P("P1"), TQuillonListBoxGrouping::lbgClients), "K9");
  EXPECT_EQ(GetGroupText(*P("P1"), TQuillonListBoxGrouping::lbgNone), "");
  EXPECT_EQ(GetGroupText(*P("Old"), TQuillonListBoxGrouping::lbgCategory), "");
  SetGroupText(*P("P1"), "K1", TQuillonListBoxGrouping::lbgClients);
  SetGroupText(*P("P1"), "x", TQuillonListBoxGrouping::lbgNone);
  SetGroupText(*P("Old"), "x", TQuillonListBoxGrouping::lbgCategory);
  EXPECT_EQ(P("P1")->ClientNumber(), "K1");
  EXPECT_EQ(P("P1")->Category(), "beta");
  EXPECT_EQ(P("Old")->Category(), "Gamma");
}

}  // namespace
