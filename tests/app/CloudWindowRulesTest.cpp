// The cloud windows' rules without widgets: the report of cloud results, the status line, the attribute split
// and join, the store of task rows, the new project's users array and the project menu's role rules.

#include "app/CloudWindowRules.h"
#include "base/DateTime.h"
#include "cloud/JSON.h"
#include "model/QuillonUnit.h"

#include <gtest/gtest.h>

// All steps share one state, so the table is a sequence. Codes -3 and -5 both count Counter down
// from 3, the fourth in a row (Counter 0) gives craUnavailable, and later ones stay silent at 0. A
// 0 result sets Counter to -1 and LastCode to 0. Any other code gives a balloon only when it
// differs from LastCode, which then holds it.
TEST(CloudResultReport, NetworkErrorsGreyTheButtonOnTheFourthReportAndAGoodResultResets) {
  using A = TCloudReportAction;
  struct Step {
    int32_t code;
    A action;
    int32_t last, counter;
  };
  // Each row holds the code fed in, the expected action, then LastCode and Counter after the call;
  // the -3 that follows a 0 starts again at 3, not 2.
  const std::vector<Step> steps = {
      {-3, A::craNone, 0, 3},   {-3, A::craNone, 0, 2},    {-5, A::craNone, 0, 1},
      {-3, A::craUnavailable, 0, 0},  // the fourth in a row
      {-3, A::craNone, 0, 0},         // told once
      {0, A::craNone, 0, -1},         // a good result resets
      {-3, A::craNone, 0, 3},   {0, A::craNone, 0, -1},    {-3, A::craNone, 0, 3},
      {-201, A::craBalloon, -201, -1},  // another code: a balloon, and the countdown starts again
      {-201, A::craNone, -201, -1},     // the same code again: no second balloon
      {-105, A::craBalloon, -105, -1},
      {0, A::craNone, 0, -1},   {-105, A::craBalloon, -105, -1},
  };
  // A default-constructed state is the start of the sequence: the first -3 already leaves Counter
  // at 3.
  TCloudReportState state;
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(CloudResultReport(state, steps[i].code), steps[i].action) << "step " << i;
    EXPECT_EQ(state.LastCode, steps[i].last) << "step " << i;
    EXPECT_EQ(state.Counter, steps[i].counter) << "step " << i;
  }
}

// in is the baseline every case copies: a shared project (non-zero dbID), connected, with no error
// codes set, so only the fields a case changes decide which line is chosen.
TEST(CloudStatusLine, ByConnectionProjectAndLastResult) {
  TCloudStatusInputs in;
  in.HasProject = true;
  in.dbID = 1001;
  in.Mode = TQuillonConnectionMode::cmConnected;
  in.LastSyncInfo = "3 records";
  // The time is built from local calendar fields, so its text follows the machine's locale and
  // zone. Hence the loose checks on the day and on the hour with or without a leading zero, and
  // the expected texts below embed time rather than spell it out.
  in.LastSyncTime = static_cast<int32_t>(DateTimeToUnix(EncodeDateTime(2026, 12, 12, 9, 30, 0, 0)));
  in.Performance = "120 ms";
  const QString time = LastSyncTimeText(in.LastSyncTime);
  EXPECT_TRUE(time.contains("12")) << time.toStdString();
  EXPECT_TRUE(time.contains("9:30") || time.contains("09:30")) << "the local clock: " << time.toStdString();

  // glyph is compared through QChar and the colours as TColor values; for hidden cases the text,
  // glyph and colours are never checked.
  struct Case {
    const char* name;
    std::function<void(TCloudStatusInputs&)> change;
    bool visible;
    QString text;
    char16_t glyph;
    TColor textColor, glyphColor;
  };
  // The up-to-date text is the not-yet-synchronised one with a leading sentence, and both end with
  // the Performance suffix.
  const QString upToDate = "Project is up to date. 3 records (last sync: " + time + ") - 120 ms";
  const std::vector<Case> cases = {
      {"no project", [](TCloudStatusInputs& i) { i.HasProject = false; }, false, {}, 0, 0, 0},
      {"local project", [](TCloudStatusInputs& i) { i.dbID = 0; }, false, {}, 0, 0, 0},
      {"disconnected", [](TCloudStatusInputs& i) { i.Mode = TQuillonConnectionMode::cmDisconnectedByError; }, true,
       "No cloud access...", 0xF071, 0x808080, 0x808080},
      {"connection error first",
       [](TCloudStatusInputs& i) {
         // With both codes set, the connection code wins over the project's and the line takes the
         // "Connection:" prefix.
         i.LastCloudErrorCode = -3;
         i.ProjectLastError = -201;
       },
       true, "Connection: Unknown network error - 120 ms", 0xF071, 0x0000FF, 0x0000FF},
      {"project error", [](TCloudStatusInputs& i) { i.ProjectLastError = -201; }, true,
       "Project: Project is no longer available in the cloud - 120 ms", 0xF071, 0x0000FF, 0x0000FF},
      {"up to date", [](TCloudStatusInputs& i) { i.ProjectLastError = 0; }, true, upToDate, 0xF00C, 0x008000,
       0x808080},
      {"not yet synchronised", [](TCloudStatusInputs& i) { i.ProjectLastError = 1; }, true,
       "3 records (last sync: " + time + ") - 120 ms", 0xF0C2, 0x808080, 0x808080},
      {"a failed run before all else",
       [](TCloudStatusInputs& i) {
         // A failure code outranks a set LastCloudErrorCode; its line carries the reason and the
         // last-sync time but no Performance suffix.
         i.SyncFailureCode = -1;
         i.SyncFailureReason = "SSL certificate problem: self-signed certificate in certificate chain";
         i.LastCloudErrorCode = -3;
         i.ProjectLastError = 0;
       },
       true,
       "Synchronization failed: SSL certificate problem: self-signed certificate in certificate chain (last sync: " +
           time + ")",
       0xF071, 0x0000FF, 0x0000FF},
      {"a failed run that ended the connection",
       [](TCloudStatusInputs& i) {
         // A failure that left the connection ended by error still shows its reason, and
         // LastSyncTime 0 reads as "never".
         i.Mode = TQuillonConnectionMode::cmDisconnectedByError;
         i.SyncFailureCode = -102;
         i.SyncFailureReason = "Invalid password";
         i.LastSyncTime = 0;
       },
       true, "Synchronization failed: Invalid password (last sync: never)", 0xF071, 0x0000FF, 0x0000FF},
      {"a failed run, then the user disconnected",
       [](TCloudStatusInputs& i) {
         // A plain user disconnect hides the failure behind the no-access text.
         i.Mode = TQuillonConnectionMode::cmDisconnected;
         i.SyncFailureCode = -102;
         i.SyncFailureReason = "Invalid password";
       },
       true, "No cloud access...", 0xF071, 0x808080, 0x808080},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh copy of in, so changes never leak into the next case.
    TCloudStatusInputs i = in;
    c.change(i);
    const TCloudStatusLine line = CloudStatusLine(i);
    EXPECT_EQ(line.Visible, c.visible) << c.name;
    if (!c.visible)
      continue;
    EXPECT_EQ(line.Text, c.text) << c.name;
    EXPECT_EQ(line.Glyph, QChar(c.glyph)) << c.name;
    EXPECT_EQ(line.TextColor, c.textColor) << c.name;
    EXPECT_EQ(line.GlyphColor, c.glyphColor) << c.name;
  }
}

// Split trims items and drops empty ones, so the joined text can differ from the input: " done ;
// x=y=z;;urgent" gives two tags and x with value "y=z", and joins back without spaces or the empty
// item.
TEST(Attributes, SplitAndJoinKeepEveryItem) {
  struct Case {
    QString text;
    std::vector<TAttributeRow> rows;
    QString joined;
  };
  const std::vector<Case> cases = {
      {"a=1;c=", {{"a", "1", false}, {"c", "", false}}, "a=1;c="},
      {"", {}, ""},
      // Tags (items without "=") stay tags; a value only in an item with "=" after the first "=".
      {" done ; x=y=z;;urgent", {{"done", "", true}, {"x", "y=z", false}, {"urgent", "", true}}, "done;x=y=z;urgent"},
      {"=5", {{"", "5", false}}, "=5"},
  };
  for (const Case& c : cases) {
    const std::vector<TAttributeRow> rows = SplitAttributes(c.text);
    ASSERT_EQ(rows.size(), c.rows.size()) << c.text.toStdString();
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(rows[i].Name, c.rows[i].Name) << c.text.toStdString();
      EXPECT_EQ(rows[i].Value, c.rows[i].Value) << c.text.toStdString();
      EXPECT_EQ(rows[i].Plain, c.rows[i].Plain) << c.text.toStdString();
    }
    EXPECT_EQ(JoinAttributes(rows), c.joined);
  }
  // A tag given a value becomes an item with "="; an empty row is "=".
  EXPECT_EQ(JoinAttributes({{"done", "yes", true}, {"", "", false}}), "done=yes;=");
}

// checked runs parallel to captions by index. Checked captions the project lacks are added, and
// unchecked ones are removed under any spelling. Checked ones already present keep the project's
// spelling: {"GAMMA","Beta"} with beta and Gamma checked gives "Beta;GAMMA". Items matching no
// caption are kept.
TEST(Attributes, TheMenuTogglesWithoutRegardToCaseAndDropsNothingElse) {
  const QStringList captions = {"alpha", "beta", "Gamma"};
  struct Case {
    const char* name;
    QStringList project;
    std::vector<bool> checked;
    QString want;
  };
  const std::vector<Case> cases = {
      {"checking adds in menu order", {"beta"}, {true, true, false}, "alpha;beta"},
      {"the project's own spelling stays", {"GAMMA", "Beta"}, {false, true, true}, "Beta;GAMMA"},
      {"unchecking removes every spelling", {"gamma", "alpha"}, {true, false, false}, "alpha"},
      {"items the menu lacks stay", {"prio=1", "beta", "x"}, {false, true, false}, "beta;prio=1;x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MenuAttributesText(c.project, captions, c.checked), c.want) << c.name;
    // For every caption the project already holds, checking all captions must keep it in the text,
    // whatever its spelling.
    for (qsizetype i = 0; i < captions.size(); ++i) {
      if (ProjectHasAttribute(c.project, captions[i])) {
        EXPECT_TRUE(MenuAttributesText(c.project, captions, {true, true, true}).contains(captions[i],
                                                                                       Qt::CaseInsensitive));
      }
    }
  }
  // A tag added to the menu comes last.
  EXPECT_EQ(MenuAttributesText({"beta"}, {"alpha", "beta", "zeta", "new one"}, {false, true, false, true}),
            "beta;new one");
}

TEST(TaskRows, NamesAreMadeUniqueAndValuesKept) {
  // FinalizeQuillonUnit before and after gives the test a fresh global model and leaves none
  // behind for later tests.
  FinalizeQuillonUnit();
  TQuillonProject* project = GetQuillon()->Projects().Add();
  TQuillonTaskList& tasks = project->ProjectTasks();
  tasks.Add("Old")->SetdbID(5);
  // Row values read as name, price, default flag, task type index and VAT percent. "Old" with dbID
  // 5 does not survive, so the store replaces the list rather than merging into it.
  StoreTaskRows(tasks, {{"Work", 50, false, 0, 21}, {"Work", 60, true, 1, 9}, {"work", 0, false, 2, 0},
                        {"Travel", 39, false, 0, 0}});
  ASSERT_EQ(tasks.Count(), 4);
  // Duplicate names are compared without regard to case and the suffix keeps counting: the second
  // "Work" becomes "Work (1)", and "work" becomes "work (2)" while keeping its own spelling.
  const QStringList names = {"Work", "Work (1)", "work (2)", "Travel"};
  for (qsizetype i = 0; i < tasks.Count(); ++i) {
    EXPECT_EQ(tasks.GetTask(i)->Name(), names[i]);
    EXPECT_EQ(tasks.GetTask(i)->dbID(), 0) << "new tasks carry no server identifier";
  }
  EXPECT_DOUBLE_EQ(tasks.GetTask(1)->Price(), 60);
  EXPECT_TRUE(tasks.GetTask(1)->IsDefault());
  // Type index 1 maps to ttFixPrice and 2 to ttBudget.
  EXPECT_EQ(tasks.GetTask(1)->TaskType(), TQuillonTaskType::ttFixPrice);
  // The VAT column is a percentage: 21 is stored as 0.21.
  EXPECT_DOUBLE_EQ(tasks.GetTask(0)->VAT(), 0.21);
  EXPECT_EQ(tasks.GetTask(2)->TaskType(), TQuillonTaskType::ttBudget);
  FinalizeQuillonUnit();
}

// Each row reads as user ID, rights index, prices index, invoicer and inform. The rights index
// maps to options as 0 to 3, 1 to 2, 2 to 4, 3 to 5 and 4 to 10. The prices index 0, 1, 2 gives
// PriceOption/PriceUsage 0/0, 0/1, 1/1. Invoicer and inform copy the flags.
TEST(NewProjectUsers, OneObjectPerTickedRowWithRoleAndSettings) {
  TJSON array;
  NewProjectUsersToJSON({{7, 0, 0, false, true}, {8, 1, 1, true, false}, {9, 4, 2, false, false}, {10, 2, 0, 0, 0},
                         {11, 3, 0, 0, 0}},
                        array);
  // The comparison is on the exact text, so it also fixes TJSON's spacing: a space after each
  // colon, none after commas.
  EXPECT_EQ(array.Text(),
            R"([{"ID": 7,"cloudSettings": "PriceOption=0;PriceUsage=0;Invoicer=0","options": 3,"inform": true},)"
            R"({"ID": 8,"cloudSettings": "PriceOption=0;PriceUsage=1;Invoicer=1","options": 2,"inform": false},)"
            R"({"ID": 9,"cloudSettings": "PriceOption=1;PriceUsage=1;Invoicer=0","options": 10,"inform": false},)"
            R"({"ID": 10,"cloudSettings": "PriceOption=0;PriceUsage=0;Invoicer=0","options": 4,"inform": false},)"
            R"({"ID": 11,"cloudSettings": "PriceOption=0;PriceUsage=0;Invoicer=0","options": 5,"inform": false}])");
}

// Owner (1) gets every command and Moderator (10) all but Delete; 2 only adds tags; 0, 3, 4 and 5
// get nothing. A role without a name, such as 7, gets no suffix at all, whereas 0 is labelled
// "(Unknown)".
TEST(ProjectMenu, RolesGateTheCommandsAndNameTheUsers) {
  struct Case {
    int32_t role;
    bool users, del, settings, tag;
    const char* suffix;
  };
  const Case cases[] = {{0, false, false, false, false, " - (Unknown)"},  {1, true, true, true, true, " - (Owner)"},
                        {2, false, false, false, true, " - (Read and write)"},
                        {3, false, false, false, false, " - (Read only)"},
                        {4, false, false, false, false, " - (Personal)"},
                        {5, false, false, false, false, " - (Restricted)"},
                        {10, true, false, true, true, " - (Moderator)"},  {7, false, false, false, false, ""}};
  for (const Case& c : cases) {
    const TProjectMenuRoleState s = ProjectMenuRoleState(c.role);
    EXPECT_EQ(s.EditUsers, c.users) << c.role;
    EXPECT_EQ(s.DeleteProject, c.del) << c.role;
    EXPECT_EQ(s.ProjectSettings, c.settings) << c.role;
    EXPECT_EQ(s.AddTag, c.tag) << c.role;
    EXPECT_EQ(ProjectUserLine("Ann", "ann@example.com", c.role, false), QString("Ann (ann@example.com)") + c.suffix);
  }
  // The invoicer flag appends " - Invoicer" after the role suffix.
  EXPECT_EQ(ProjectUserLine("Bob", "bob@x", 2, true), "Bob (bob@x) - (Read and write) - Invoicer");
}
