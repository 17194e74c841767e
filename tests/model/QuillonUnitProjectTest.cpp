/*
 * Exercises projects and the root's project list: flag parsing from description lines, palette
 * colours, ordering, unique names, roles derived from sharing options, time and price totals,
 * indexes, moving activities, attributes, project tasks, filtered views and pictures. Projects and
 * activities come from the fixture's AddProject, AddActivity and Share helpers. Server calls are
 * read from cloud.calls and steered with cloud.result, and Q()'s connection mode decides whether
 * the setters of a shared project reach the server at all.
 */
#include "ModelFixture.h"

#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>
#include <QTemporaryDir>

using ProjectTest = ModelTest;

TEST_F(ProjectTest, FlagsFromDescriptionLines) {
  struct Case {
    const char* line;
    int glyph;
    TColor color;
    const char* text;
  } cases[] = {
      {"!red;coffee;Coffee break", 61684, 0x0000FF, "Coffee break"},
      {"!Call the client", 61476, clNone, "Call the client"},
      {"!ff8000;Orange", 61476, 0x0080FF, "Orange"},
      {"!  Navy ; STAR ;Starred", 61445, 0x800000, "Starred"},
      {"!moneygreen;bed;", 62006, 0xC0DCC0, ""},
      {"!;handshake;Deal; signed", 62133, clNone, "Deal; signed"},
      {"!nocolour;f0f4;Hex glyph", 0xF0F4, clNone, "Hex glyph"},
      {"!blue;10000;Too big", 61476, 0xFF0000, "Too big"},
      {"!blue;unknown;Default glyph", 61476, 0xFF0000, "Default glyph"},
      {"!", 61476, clNone, ""},
  };
  // A flag line is '!' then up to three ';'-separated fields, colour, glyph and text, with any
  // further ';' kept in the text and a single field taken as text. Colours are names or hex with
  // the byte order reversed, ff8000 giving 0x0080FF; an unknown colour gives clNone. Glyphs are
  // names or hex like f0f4, so 10000 is past a 16-bit character and, like an unknown name, falls
  // back to 61476. Spaces around fields and the case of names do not matter.
  for (const Case& c : cases) {
    const TProjectFlagList flags = ParseProjectFlags(c.line);
    ASSERT_EQ(flags.size(), 1u) << c.line;
    EXPECT_EQ(flags[0]->Flag.unicode(), c.glyph) << c.line;
    EXPECT_EQ(flags[0]->Color, c.color) << c.line;
    EXPECT_EQ(flags[0]->Text, c.text) << c.line;
  }
  // Only lines starting with '!' at the very first column count, so an indented flag is ignored.
  EXPECT_TRUE(ParseProjectFlags("no flag\n !indented\r\n").empty());
  // \r\n, \n and a lone \r all end a line.
  EXPECT_EQ(ParseProjectFlags("!a\r\ntext\n!b\r!c").size(), 3u);
}

TEST_F(ProjectTest, FlagListFollowsTheDescription) {
  TQuillonProject* p = AddProject("P");
  EXPECT_TRUE(p->GetFlags()->empty());
  // Setting the description reparses the flags at once, and an empty description empties the list.
  p->SetDescription("Notes\n!red;bell;Ring");
  EXPECT_TRUE(p->DescriptionChanged());
  ASSERT_EQ(p->GetFlags()->size(), 1u);
  EXPECT_EQ(p->GetFlags()->at(0)->Text, "Ring");
  p->SetDescription("");
  EXPECT_TRUE(p->GetFlags()->empty());
}

TEST_F(ProjectTest, PaletteColoursAndIndexes) {
  for (int i = 0; i < 18; ++i) {
    // The expected colour cycles through the first 17 palette entries by i % 17, so the 18th
    // project repeats the first colour.
    EXPECT_EQ(Q().Projects().NextProjectColor(), ProjectPalette[static_cast<size_t>(i % 17)]);
    TQuillonProject* p = Q().Projects().Add();
    EXPECT_EQ(p->Index(), i);
  }
  EXPECT_EQ(Q().Projects().GetProject(17)->Color(), 0x0008DB);
  EXPECT_EQ(Q().Projects().GetProject(16)->Color(), 0xFA892B);
  // After a removal the remaining projects are renumbered so Index stays equal to the position.
  Q().Projects().RemoveProject(Q().Projects().GetProject(3), false);
  for (qsizetype i = 0; i < Q().Projects().Count(); ++i)
    EXPECT_EQ(Q().Projects().GetProject(i)->Index(), i);
}

TEST_F(ProjectTest, MoveShiftsTheProjectsBetweenAndRenumbers) {
  for (const char* name : {"A", "B", "C", "D"})
    AddProject(name);
  // Builds the order as a string of names and checks on the way that each Index matches its
  // position.
  const auto order = [this] {
    QString names;
    for (qsizetype i = 0; i < Q().Projects().Count(); ++i) {
      names += Q().Projects().GetProject(i)->Name();
      EXPECT_EQ(Q().Projects().GetProject(i)->Index(), i);
    }
    return names;
  };
  // Move takes the project out at the first index and inserts it at the second, shifting those
  // between: ABCD becomes BCAD.
  Q().Projects().Move(0, 2);
  EXPECT_EQ(order(), "BCAD");
  Q().Projects().Move(3, 0);
  EXPECT_EQ(order(), "DBCA");
  Q().Projects().Move(1, 1);
  EXPECT_EQ(order(), "DBCA");
  // A target equal to Count is out of range; it throws and leaves the order untouched.
  EXPECT_THROW(Q().Projects().Move(0, 4), Exception);
  EXPECT_EQ(order(), "DBCA");
}

TEST_F(ProjectTest, UniqueNames) {
  TQuillonProject* n = AddProject("N");
  AddProject("N (1)");
  TQuillonProject* other = AddProject("Other");
  // "N" and "N (1)" are both taken, so Other gets "N (2)".
  other->SetUniqueName("N");
  EXPECT_EQ(other->Name(), "N (2)");
  // A project asking for its own name keeps it; it does not clash with itself.
  n->SetUniqueName("N");
  EXPECT_EQ(n->Name(), "N");
  // Project names are compared with case, unlike task names, so "n" is free.
  other->SetUniqueName("n");  // exact comparison
  EXPECT_EQ(other->Name(), "n");
  EXPECT_EQ(Q().Projects().GetByName("N (1)")->Name(), "N (1)");
  EXPECT_EQ(Q().Projects().GetByName("n (1)"), nullptr);
}

TEST_F(ProjectTest, RenamingASharedProjectAsksTheServer) {
  AddProject("Taken");
  TQuillonProject* p = AddProject("P");
  Share(p, 12, 1);
  // The shared project asks the server with the unique name already worked out, "Taken (1)", and
  // only takes it once the server agrees.
  p->ChangeName("Taken");
  EXPECT_EQ(cloud.calls, QStringList{"setProjectName 12 Taken (1)"});
  EXPECT_EQ(p->Name(), "Taken (1)");
  cloud.result = -5;
  // The refused rename is still sent, hence two recorded calls, but the name stays.
  p->ChangeName("Refused");
  EXPECT_EQ(p->Name(), "Taken (1)");
  TQuillonProject* local = AddProject("L");
  // An unshared project is renamed without a server call; "Taken (1)" is now used, so it gets
  // "(2)".
  local->ChangeName("Taken");
  EXPECT_EQ(local->Name(), "Taken (2)");
  EXPECT_EQ(cloud.calls.size(), 2);
}

TEST_F(ProjectTest, RoleTable) {
  struct Case {
    int32_t dbID, options;
    bool invoicerSetting;
    TQuillonUserType type;
    bool owner, editor, invoicer, moderator, restricted;
  } cases[] = {
      {0, 3, false, TQuillonUserType::utOwner, true, true, true, true, false},
      {7, 1, false, TQuillonUserType::utOwner, true, true, true, false, false},
      {7, 2, false, TQuillonUserType::utReadWrite, false, true, false, false, false},
      {7, 2, true, TQuillonUserType::utReadWrite, false, true, true, false, false},
      {7, 4, true, TQuillonUserType::utPersonal, false, true, false, false, false},
      {7, 5, false, TQuillonUserType::utRestricted, false, false, false, false, true},
      {7, 10, false, TQuillonUserType::utModerator, false, true, false, true, false},
      {7, 10, true, TQuillonUserType::utModerator, false, true, true, true, false},
      {7, 3, false, TQuillonUserType::utReadOnly, false, false, false, false, false},
      {7, 0, false, TQuillonUserType::utReadOnly, false, false, false, false, false},
      {-1, 99, false, TQuillonUserType::utReadOnly, false, false, false, false, false},
  };
  TQuillonProject* p = AddProject("P");
  // A dbID of 0 makes the user owner whatever the options; a positive dbID lets the options pick
  // the type, and a negative one gives read-only. The invoicer setting adds the invoicer right for
  // read-write and moderator users but not for personal ones.
  for (const Case& c : cases) {
    Share(p, c.dbID, c.options);
    TQuillonCloudSettings settings;
    settings.SetInvoicer(c.invoicerSetting);
    p->SetCloudSettings(settings);
    const auto where = QStringLiteral("dbID %1 options %2").arg(c.dbID).arg(c.options).toStdString();
    EXPECT_EQ(p->UserType(), c.type) << where;
    EXPECT_EQ(p->IsProjectOwner(), c.owner) << where;
    EXPECT_EQ(p->IsProjectEditor(), c.editor) << where;
    EXPECT_EQ(p->IsProjectInvoicer(), c.invoicer) << where;
    EXPECT_EQ(p->IsProjectModerator(), c.moderator) << where;
    EXPECT_EQ(p->IsRestricted(), c.restricted) << where;
  }
  Share(p, 0, 0);
  EXPECT_TRUE(p->IsInvoiceable());
  TQuillonCloudSettings hidden;
  hidden.SetPriceOption(TQuillonPriceOption::poNone);
  p->SetCloudSettings(hidden);
  // Hiding prices with poNone makes even the owner's project not invoiceable.
  EXPECT_FALSE(p->IsInvoiceable());
}

TEST_F(ProjectTest, TotalTimeTextsPerLayout) {
  Q().SetCurrency("EUR");
  TQuillonProject* p = AddProject("P");
  AddActivity(p, clock - 1, 2.25, {}, 20);                                      // 45
  AddActivity(p, clock - 1, 1, {}, 20)->SetTaskType(TQuillonTaskType::ttFixPrice);  // 20, no hours
  AddActivity(p, clock - 1, 4, {}, 20)->SetTaskType(TQuillonTaskType::ttBudget);     // not counted
  AddActivity(p, clock - 1, 1, {}, 20)->SetStatus("Closed");
  // Only open activities with hours count: the fixed-price, budget and closed ones add nothing,
  // leaving 2.25 hours.
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllDefault), "2 h 15 m");
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllCompact), "02:15");
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllNone), "2 h 15 m");
  Q().SetShowProjectPrices(true);
  // The price is added to the text only in the qllNone layout and only with ShowProjectPrices set;
  // 45 plus the fixed price 20 gives 65.
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllNone), "2 h 15 m (EUR 65.00)");
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllDefault), "2 h 15 m");
  Q().SetReportPeriod(TQuillonPeriodType::qlYear);
  AddActivity(p, EncodeDate(2025, 12, 31), 1, {}, 20);
  // With a yearly report period the activity dated in that other year is left out; with qlpNone it
  // adds its hour, giving 03:15.
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllCompact), "02:15");
  Q().SetReportPeriod(TQuillonPeriodType::qlpNone);
  EXPECT_EQ(p->GetTotalTimeStr(TQUilLayout::qllCompact), "03:15");

  // TotalTime counts the other-year hour but not the closed one; TotalEuro adds the budget's 4
  // hours at 20, 80, to the 45, 20 and 20.
  EXPECT_NEAR(p->TotalTime() * 24, 3.25, 1e-6);
  EXPECT_NEAR(p->TotalEuro(), 45 + 20 + 80 + 20, 1e-6);
}

TEST_F(ProjectTest, CreateIndexKeepsTheFirstOfEqualKeys) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* a = AddActivity(p, clock - 1, 1);
  TQuillonActivity* b = AddActivity(p, clock - 1, 1);
  TQuillonActivity* c = AddActivity(p, clock - 1, 1);
  a->SetdbID(5);
  b->SetdbID(5);
  b->SetID(a->ID());
  std::unique_ptr<TStringList> byDB;
  // Equal keys do not throw; the first activity with a key is kept, so dbID 5 points at a and c,
  // with dbID 0, is not indexed.
  ASSERT_NO_THROW(byDB = p->CreateIndex(TQuillonIndexOption::ioDBIndex));
  ASSERT_EQ(byDB->Count(), 1);
  EXPECT_EQ(byDB->Strings(0), "5");
  EXPECT_EQ(byDB->Objects(0), a);
  // a and b share an ID, so the ID index holds a and c only.
  const auto byID = p->CreateIndex(TQuillonIndexOption::ioIDindex);
  EXPECT_EQ(byID->Count(), 2);
  qsizetype i;
  ASSERT_TRUE(byID->Find(QString::number(a->ID()), i));
  EXPECT_EQ(byID->Objects(i), a);
  // ioIDIndexZeroDB takes only activities without a dbID.
  const auto zero = p->CreateIndex(TQuillonIndexOption::ioIDIndexZeroDB);
  ASSERT_EQ(zero->Count(), 1);
  EXPECT_EQ(zero->Objects(0), c);
}

TEST_F(ProjectTest, MakeOfflineAndDeleteFromCloud) {
  TQuillonProject* local = AddProject("L");
  // An unshared project has nothing to take offline or delete on the server.
  EXPECT_FALSE(local->MakeOffline());
  EXPECT_FALSE(local->DeleteFromCloud());

  TQuillonProject* p = AddProject("S");
  Share(p, 44, 2);
  p->ProjectTasks().Add("Own");
  TQuillonActivity* kept = AddActivity(p, clock - 1, 1);
  kept->SetdbID(900);
  kept->SetModifiedState(TQuillonActivityModified::msPending);
  AddActivity(p, clock - 1, 1)->SetDeleted(true);
  p->ActiveRemoteActivities().Add(901);

  // Without a connection no call is made at all.
  EXPECT_FALSE(p->DeleteFromCloud());  // not connected
  EXPECT_TRUE(cloud.calls.isEmpty());
  Q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  cloud.result = -3;
  // A failed delete keeps the project linked to its dbID.
  EXPECT_FALSE(p->DeleteFromCloud());
  EXPECT_EQ(p->dbID(), 44);
  cloud.result = 0;
  EXPECT_TRUE(p->DeleteFromCloud());
  // Both the failed and the successful attempt reached the server.
  EXPECT_EQ(cloud.calls, (QStringList{"deleteProject 44", "deleteProject 44"}));
  EXPECT_EQ(p->dbID(), 0);
  // After the delete the project is a local copy: no dbID, a suffixed name, deleted activities
  // dropped, the remaining ones unlinked and unchanged, and the remote list empty, while the
  // sharing options and own tasks stay.
  EXPECT_EQ(p->Name(), "S (offline copy)");
  ASSERT_EQ(p->Activities().Count(), 1);
  EXPECT_EQ(kept->dbID(), 0);
  EXPECT_EQ(kept->Modified(), TQuillonActivityModified::msUnchanged);
  EXPECT_EQ(p->ActiveRemoteActivities().Count(), 0);
  EXPECT_EQ(p->CloudOptions(), 2);
  EXPECT_TRUE(p->HasProjectTasks());
}

TEST_F(ProjectTest, SharedSettersForwardToTheServer) {
  TQuillonProject* p = AddProject("P");
  // Unshared, the setters only change local values and send nothing.
  p->SetColor(0x123456);
  p->SetAttributes("a;b");
  p->SaveTasksToCloud();
  EXPECT_TRUE(cloud.calls.isEmpty());
  Share(p, 3, 1);
  p->SetColor(0x654321);
  EXPECT_TRUE(cloud.calls.isEmpty());  // not connected
  Q().SetCloudConnectionMode(TQuillonConnectionMode::cmConnected);
  cloud.result = -9;
  // Connected and shared, each setter sends its call; the colour goes as lowercase hex.
  p->SetColor(0xABCDEF);
  p->SetAttributes("x;y");
  p->SaveTasksToCloud();
  EXPECT_EQ(p->Color(), 0xABCDEF);  // kept whatever the server says
  EXPECT_EQ(p->Attributes(), "x;y");
  EXPECT_EQ(cloud.calls, (QStringList{"setProjectColor 3 abcdef", "setProjectAttr 3 x;y", "updateTasks 3 0"}));
  // With these options SaveTasksToCloud sends nothing, so the count stays at three.
  p->SetCloudOptions(2);
  p->SaveTasksToCloud();
  EXPECT_EQ(cloud.calls.size(), 3);
  // Synchronize passes the server's result code straight back.
  EXPECT_EQ(p->Synchronize(TQuillonSyncMode::smPost), -9);
  EXPECT_EQ(cloud.calls.last(), "synchronize 1 2");
}

TEST_F(ProjectTest, MovingAndCopyingActivities) {
  TQuillonProject* from = AddProject("From");
  TQuillonProject* to = AddProject("To");
  TQuillonActivity* closed = AddActivity(from, clock - 1, 1, {}, 30);
  closed->SetStatus("Closed");
  closed->SetdbID(50);
  closed->SetInvoiceNumber("INV-1");
  TQuillonActivity* open = AddActivity(from, clock - 2, 2, {}, 10);
  TQuillonActivityList selection;
  selection.Add(closed);
  selection.Add(open);

  // With true, the activities are copied. Each copy keeps its status but gets a new ID, no dbID,
  // no invoice number and the modified state, and belongs to the target project. The selection
  // order is kept and the source keeps its activities.
  to->MoveActivities(selection, true);
  ASSERT_EQ(to->Activities().Count(), 2);
  TQuillonActivity* copy = to->Activities().GetActivity(0);
  EXPECT_EQ(copy->Status(), "Closed");
  EXPECT_EQ(copy->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(copy->Modified(), TQuillonActivityModified::msModified);
  EXPECT_NE(copy->ID(), closed->ID());
  EXPECT_EQ(copy->dbID(), 0);
  EXPECT_EQ(copy->InvoiceNumber(), "");
  EXPECT_EQ(copy->Project(), to);
  EXPECT_EQ(from->Activities().Count(), 2);

  // With false they are moved: the source is emptied, and the moved activities, appended after the
  // copies, keep their invoice number.
  to->MoveActivities(selection, false);
  EXPECT_EQ(from->Activities().Count(), 0);
  ASSERT_EQ(to->Activities().Count(), 4);
  EXPECT_EQ(to->Activities().GetActivity(2)->InvoiceNumber(), "INV-1");
}

TEST_F(ProjectTest, Attributes) {
  TQuillonProject* p = AddProject("P");
  TStringList wanted;
  // An empty wanted list always matches.
  EXPECT_TRUE(p->HasAttributes(wanted, false));
  wanted.Add("red");
  EXPECT_FALSE(p->HasAttributes(wanted, false));
  p->SetAttributes("blue; red;green");
  EXPECT_FALSE(p->HasAttributes(wanted, false));  // " red" is not "red"
  p->SetAttributes("blue;red;green");
  EXPECT_TRUE(p->HasAttributes(wanted, false));
  wanted.SetStrings(0, "Red");
  EXPECT_FALSE(p->HasAttributes(wanted, false));
  // The wanted entry ";green;" matches only with the last argument true.
  wanted.SetStrings(0, ";green;");
  EXPECT_TRUE(p->HasAttributes(wanted, true));
  EXPECT_EQ(p->GetAttrText(), "blue, red, green");

  // GetAttributes trims each piece and drops empty ones, unlike HasAttributes, which compares
  // pieces as stored.
  p->SetAttributes(" a ;;b ");
  TStringList parts;
  p->GetAttributes(parts);
  EXPECT_EQ(parts.ToStringList(), (QStringList{"a", "b"}));

  // The merged list takes the account attributes trimmed and the project ones untrimmed, drops
  // duplicates ignoring case with the account spelling kept, and sorts ignoring case, so " gamma"
  // comes first. Each entry's object is 1 when it comes from the account and null otherwise.
  CloudAccountAttributes = "  Zeta;beta  ";
  AddProject("Q")->SetAttributes("BETA;alpha; gamma");
  p->SetAttributes("zeta");
  TStringList all;
  Q().Projects().GetAllAttributes(all);
  EXPECT_EQ(all.ToStringList(), (QStringList{" gamma", "alpha", "beta", "Zeta"}));
  qsizetype i;
  ASSERT_TRUE(all.Find("beta", i));
  EXPECT_EQ(all.Objects(i), reinterpret_cast<void*>(1));
  ASSERT_TRUE(all.Find("alpha", i));
  EXPECT_EQ(all.Objects(i), nullptr);
}

TEST_F(ProjectTest, ProjectTasksAndRenaming) {
  Q().Tasks().Add("Work")->SetPrice(59);
  TQuillonTask* travel = Q().Tasks().Add("Travel");
  travel->SetVAT(0.21);
  travel->SetIsDefault(true);
  TQuillonProject* p = AddProject("P");
  EXPECT_FALSE(p->HasProjectTasks());
  // Without own tasks a project uses the root task list.
  EXPECT_EQ(&p->Tasks(), &Q().Tasks());
  EXPECT_FALSE(p->ChangeTaskName("Work", "Labour"));

  // The copy keeps each task's default flag and VAT, and from then on Tasks() returns the
  // project's own list.
  p->CopyProjectTasks();
  ASSERT_EQ(p->ProjectTasks().Count(), 2);
  EXPECT_EQ(&p->Tasks(), &p->ProjectTasks());
  EXPECT_TRUE(p->ProjectTasks().GetTask(1)->IsDefault());
  EXPECT_EQ(p->ProjectTasks().GetVAT("Travel"), 0.21);
  TQuillonActivity* a = AddActivity(p, clock - 1, 1, "Work");
  EXPECT_EQ(p->ProjectTasks().GetPrice("Work"), 59);
  // A new name already used by another task is refused.
  EXPECT_FALSE(p->ChangeTaskName("Work", "Travel"));
  // A rename changes the project's task and every activity using the old name; the root list keeps
  // "Work".
  EXPECT_TRUE(p->ChangeTaskName("Work", "Labour"));
  EXPECT_EQ(p->ProjectTasks().GetPrice("Labour"), 59);
  EXPECT_EQ(a->TaskName(), "Labour");
  EXPECT_EQ(Q().Tasks().GetPrice("Work"), 59);

  TStringList names;
  EXPECT_TRUE(p->GetTaskList(names));
  EXPECT_EQ(names.ToStringList(), (QStringList{"Labour", "Travel"}));
  p->ClearProjectTasks();
  EXPECT_FALSE(p->HasProjectTasks());
}

TEST_F(ProjectTest, CloseActivitiesLeavesTheRunningOneOpen) {
  TQuillonProject* p = AddProject("P");
  TQuillonActivity* stopped = AddActivity(p, clock - 1, 1);
  p->SetActive(true);
  TQuillonActivity* running = Q().ActiveActivity();
  running->SetModifiedState(TQuillonActivityModified::msUnchanged);
  // CloseActivities closes every activity but the running one; both are marked modified, and the
  // running one stays Open.
  p->CloseActivities();
  EXPECT_EQ(stopped->Status(), "Closed");
  EXPECT_EQ(stopped->Modified(), TQuillonActivityModified::msModified);
  EXPECT_EQ(running->Status(), "Open");
  EXPECT_EQ(running->Modified(), TQuillonActivityModified::msModified);
}

TEST_F(ProjectTest, FilteredListsAreViews) {
  TQuillonProject* p = AddProject("P");
  AddActivity(p, clock - 1, 1);
  AddActivity(p, clock - 1, 1)->SetDeleted(true);
  AddActivity(p, clock - 1, 1)->SetStatus("Closed");
  TQuillonFilter open;
  open.SetStatusTypes({TQuillonStatusType::qlsOpen});
  TQuillonActivityList view;
  // The open filter leaves out the deleted and the closed activity, while a null filter lists all
  // three, the deleted one included.
  p->GetFilteredList(&open, view);
  EXPECT_EQ(view.Count(), 1);
  TQuillonActivityList all;
  p->GetFilteredList(nullptr, all);
  EXPECT_EQ(all.Count(), 3);
  // A part of the list at a time: the parts together are the whole list's view.
  struct Part {
    qsizetype from, count, listed;
  };
  // from and count are positions in the activity list, and the only open activity sits at position
  // 0. A count past the end is cut off, and a start past the end lists nothing.
  for (const Part& part : {Part{0, 1, 1}, Part{1, 2, 0}, Part{2, 5, 0}, Part{0, 3, 1}, Part{7, 2, 0}}) {
    TQuillonActivityList some;
    p->GetFilteredList(&open, some, part.from, part.count);
    EXPECT_EQ(some.Count(), part.listed) << part.from << "+" << part.count;
  }
  TQuillonActivityList parts;
  // Results are appended to the target list, so three one-entry calls give three entries.
  for (qsizetype from = 0; from < 3; ++from)
    p->GetFilteredList(nullptr, parts, from, 1);
  EXPECT_EQ(parts.Count(), 3);
  try {
    // A list that owns its objects cannot take a view.
    p->GetFilteredList(&open, AddProject("Other")->Activities());
    FAIL();
  } catch (const EQuillonError& e) {
    EXPECT_EQ(e.Message(), "Cannot use OwnsObject");
  }
}

TEST_F(ProjectTest, LastUpdateAndRemoteActivity) {
  TQuillonProject* p = AddProject("P");
  EXPECT_EQ(p->LastUpdate(), 0);
  AddActivity(p, clock - 3, 1);
  TQuillonActivity* newest = AddActivity(p, clock - 2, 1);
  AddActivity(p, clock - 10, 1);
  EXPECT_EQ(p->LastUpdate(), clock - 2);
  for (int i = 0; i < 25; ++i)
    AddActivity(p, clock - 20, 1);
  // ResetLastUpdate looks only at the last 25 activities, so it finds the latest start among
  // those, not the overall latest.
  p->ResetLastUpdate();
  EXPECT_EQ(p->LastUpdate(), clock - 20);  // only the last 25 entries are looked at

  EXPECT_FALSE(p->HasRemoteActivity());
  newest->SetdbID(333);
  p->ActiveRemoteActivities().Add(333);
  EXPECT_EQ(newest->ActiveState(), TQuillonActiveState::asRemote);
  // newest is remote, but HasRemoteActivity gives up at an activity older than a week before
  // reaching it.
  EXPECT_FALSE(p->HasRemoteActivity());  // behind an activity older than a week
  TQuillonProject* q = AddProject("Q");
  TQuillonActivity* remote = AddActivity(q, clock - 1, 0);
  remote->SetdbID(5);
  AddActivity(q, clock - 0.5, 1);
  q->ActiveRemoteActivities().Add(5);
  EXPECT_TRUE(q->HasRemoteActivity());
  // Finding the remote activity stretches its end time to the current clock.
  EXPECT_EQ(remote->EndTime(), clock);
}

TEST_F(ProjectTest, AssignCopiesLookAndSharingSettings) {
  TQuillonProject* source = AddProject("Source");
  source->SetAttributes("x");
  source->SetCategory("Clients");
  source->SetCloudSettings(TQuillonCloudSettings::CreateAs("Invoicer=1"));
  source->SetImage(std::make_unique<QImage>(32, 32, QImage::Format_ARGB32), nullptr);
  source->SetdbID(4);
  TQuillonProject* target = AddProject("Target");
  target->SetImage(nullptr, std::make_unique<QImage>(16, 16, QImage::Format_ARGB32));
  // The large picture is copied as a separate image; the small one stays because the source has
  // none, and the dbID is not copied.
  target->Assign(*source);
  EXPECT_EQ(target->Name(), "Source");
  EXPECT_EQ(target->Attributes(), "x");
  EXPECT_EQ(target->Category(), "Clients");
  EXPECT_TRUE(target->CloudSettings().Invoicer());
  ASSERT_NE(target->GetPicture(true), nullptr);
  EXPECT_NE(target->GetPicture(true), source->GetPicture(true));
  EXPECT_NE(target->GetPicture(false), nullptr);  // kept: the source has no small picture
  EXPECT_EQ(target->dbID(), 0);
}

TEST_F(ProjectTest, PictureFromImageFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString file = dir.filePath("logo.png");
  QImage picture(64, 48, QImage::Format_ARGB32);
  picture.fill(Qt::red);
  ASSERT_TRUE(picture.save(file));
  TQuillonProject* p = AddProject("P");
  // A missing file leaves the project without a picture.
  p->SetImageName(dir.filePath("missing.png"));
  EXPECT_EQ(p->Image(), nullptr);
  p->SetImageName(file);
  ASSERT_NE(p->Image(), nullptr);
  // A 64 by 48 picture becomes 32 wide as large picture and 16 wide as small.
  EXPECT_EQ(p->Image()->width(), 32);
  EXPECT_EQ(p->ImageSmall()->width(), 16);
}

TEST_F(ProjectTest, LookupByServerIdentifier) {
  TQuillonProject* local = AddProject("L");
  TQuillonProject* shared = AddProject("S");
  Share(shared, 31, 1);
  // Identifier 0 never matches, though the local project has dbID 0.
  EXPECT_EQ(Q().Projects().GetByID(0), nullptr);
  EXPECT_EQ(Q().Projects().GetByID(31), shared);
  EXPECT_EQ(Q().Projects().GetByID(32), nullptr);
  EXPECT_EQ(Q().Projects().IndexOf(local), 0);
}

TEST_F(ProjectTest, TestImageIsTheApplicationIcon) {
  TQuillonProject* p = AddProject("P");
  p->SetTestImage();
  // With no window icon set, SetTestImage leaves the image empty.
  EXPECT_EQ(p->Image(), nullptr);  // no application icon
  QImage icon(48, 48, QImage::Format_ARGB32);
  icon.fill(Qt::blue);
  QGuiApplication::setWindowIcon(QIcon(QPixmap::fromImage(icon)));
  p->SetTestImage();
  ASSERT_NE(p->Image(), nullptr);
  EXPECT_EQ(p->Image()->width(), 32);
  // The icon is cleared so it does not carry over to later tests.
  QGuiApplication::setWindowIcon(QIcon());
}
