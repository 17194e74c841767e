// The settings page: its drop-down lists, the texts it reads, the names it accepts, the restore of a backup, and
// the page itself offscreen (edits into the model, tasks and statuses, backups) and in the main window (restore,
// relocation).

#include "MainFormFixture.h"
#include "app/QuillonSettings.h"
#include "app/QuillonSettingsRules.h"
#include "app/RelocateFrom.h"
#include "controls/Dialogs.h"
#include "controls/ProgressWindow.h"
#include "grid/FloatGrid.h"
#include "model/QuillonInvoices.h"
#include "platform/DataFolderLock.h"
#include "platform/InstanceProbeRun.h"
#include "treefile/TreeFiler.h"
#include "support/FailingFolder.h"
#include "support/TableRows.h"
#include "support/Wait.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

QString Shown(const TSettingChoice& choice, int32_t value) {
  const int index = ChoiceIndex(choice, value);
  return index < 0 ? QStringLiteral("<none>") : choice.Items[index];
}

}  // namespace

TEST(SettingsChoices, StoredValuesShowAsTheirItem) {
  struct Case {
    const char* name;
    const TSettingChoice& choice;
    int32_t stored;
    const char* shown;
  };
  const Case cases[] = {
      {"reminder", ReminderIntervalChoice(), 240, "4 hours"},
      {"reminder", ReminderIntervalChoice(), 500, "Disabled (default)"},
      {"reminder", ReminderIntervalChoice(), 3, "5 minutes"},
      {"reminder", ReminderIntervalChoice(), 12, "10 minutes "},
      {"default duration", DefaultDurationChoice(), -3, "60 minutes (1 hour)"},
      {"default duration", DefaultDurationChoice(), 46, "60 minutes (1 hour)"},
      {"default duration", DefaultDurationChoice(), 45, "30 minutes"},
      {"minimum duration", MinimumDurationChoice(), 7201, "5 Seconds"},
      {"minimum duration", MinimumDurationChoice(), 7200, "60 minutes (1 hour)"},
      {"minimum duration", MinimumDurationChoice(), 100, "1 minutes"},
      {"idle", IdleReminderTimeOutChoice(), 1001, "24 hours"},
      {"idle", IdleReminderTimeOutChoice(), -5, "24 hours"},
      {"idle", IdleReminderTimeOutChoice(), 600, "8 hours"},
      {"sync", MinimumSyncIntervalChoice(), 0, "Manual sync"},
      {"sync", MinimumSyncIntervalChoice(), 3, "5 minutes"},
      {"sync", MinimumSyncIntervalChoice(), 21, "1 minutes (default)"},
      {"grouping", GroupingChoice(), 2, "Per Category"},
      {"position", PopupPositionChoice(), 4, "Custom"},
      // A stored position the list does not offer selects nothing.
      {"position", PopupPositionChoice(), 7, "<none>"},
      {"backup", BackupIntervalChoice(), 4, "No backup"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Shown(c.choice, c.stored), c.shown) << c.name << " " << c.stored;
}

TEST(SettingsChoices, EveryItemShowsItselfAgainAndNoSelectionStoresTheDefault) {
  const std::pair<const TSettingChoice*, int32_t> choices[] = {
      {&ReminderIntervalChoice(), 0},   {&DefaultDurationChoice(), 0},      {&MinimumDurationChoice(), 5},
      {&IdleReminderTimeOutChoice(), 5}, {&MinimumSyncIntervalChoice(), 1}, {&UpdateUserChoice(), 0},
      {&DecimalResolutionChoice(), 0},  {&SortModeChoice(), 0},           {&ClientDisplayModeChoice(), 0},
      {&ReportPeriodChoice(), 0},
  };
  for (const auto& [choice, noSelection] : choices) {
    for (int i = 0; i < choice->Items.size(); ++i)
      EXPECT_EQ(ChoiceIndex(*choice, ChoiceValue(*choice, i)), i) << choice->Items[i].toStdString();
    EXPECT_EQ(ChoiceValue(*choice, -1), noSelection) << choice->Items[0].toStdString();
  }
}

TEST(SettingsTexts, TypedValues) {
  const std::pair<const char*, int32_t> due[] = {
      {"14 days (two weeks)", 14}, {"  30 Days", 30}, {"Days 30", 0}, {"", 0}, {"7x", 7}, {"-3", 0}};
  for (const auto& [text, value] : due)
    EXPECT_EQ(DuePeriodFromText(text), value) << text;
  const std::pair<const char*, int32_t> sizes[] = {{"(auto)", 0}, {"", 0}, {"11", 11}, {"10.5", 0}, {"big", 0}};
  for (const auto& [text, value] : sizes)
    EXPECT_EQ(GridFontSizeFromText(text), value) << text;
  EXPECT_EQ(GridFontSizeText(0), "(Auto)");
  EXPECT_EQ(GridFontSizeText(14), "14");
  EXPECT_EQ(GridFontNameFromText("(Standaard)"), "");
  EXPECT_EQ(GridFontNameFromText("Arial"), "Arial");
  EXPECT_EQ(LastSavedText(0), "Not yet saved...");
  EXPECT_EQ(LastSavedText(EncodeDateTime(2026, 3, 4, 5, 6, 0, 0)), "Last saved on 4-3-26 5:06");
  EXPECT_EQ(LastSavedText(29000), "Last saved on ");
}

TEST(SettingsNames, EmptyOrTakenIgnoringCaseIsRefused) {
  const QStringList others = {"Work", "Meeting", "Travel"};
  const std::pair<const char*, bool> cases[] = {
      {"Design", true}, {"", false}, {"   ", false}, {"work", false}, {"MEETING", false}, {"Work ", true},
  };
  for (const auto& [name, accepted] : cases)
    EXPECT_EQ(NameAccepted(name, others), accepted) << name;
}

namespace {

// The bytes of a data file with one task of that name.
QByteArray DataFileWith(const QString& task) {
  TTreeFilerNode root;
  root.GetNodeByName("Projects")->AddUnChecked("Project", 0)->WriteString("Name", "Website");
  root.GetNodeByName("Tasks")->AddUnChecked("Task", 0)->WriteString("Name", task);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  root.SaveToXML(buffer);
  return buffer.data();
}

void WriteFile(const QString& fileName, const QByteArray& data) {
  QFile f(fileName);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(data);
}

QByteArray ReadFile(const QString& fileName) {
  QFile f(fileName);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file of a folder with its content.
std::map<QString, QByteArray> FolderFiles(const QString& folder) {
  std::map<QString, QByteArray> files;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
    files[name] = ReadFile(folder + "/" + name);
  return files;
}

// The backups as the page's list shows them, and as the data file's folder holds them.
QStringList ShownBackups(const TQUILSettingsFrame& page) {
  QStringList names;
  for (int r = 1; r < page.fgBackups->RowCount(); ++r)
    names << page.fgBackups->GetValueAsString("Filename", r);
  return names;
}

QStringList BackupsBeside(const QString& dataFile) {
  QStringList names;
  for (const QString& name : BackupFiles(dataFile))
    names << BackupDisplayName(name);
  return names;
}

}  // namespace

// Only a file that reads as a data file is restored; the copy kept before it has a dated name of its own.
TEST(Restore, ABackupIsReadOnlyWhenItIsDataAndTheKeptCopyIsDated) {
  QTemporaryDir dir;
  const QString data = dir.filePath("QuillonData.xml");
  struct Case {
    const char* name;
    QByteArray content;
    bool read;
  };
  const Case cases[] = {
      {"QuillonData-00.bak", DataFileWith("Before"), true},
      {"empty.bak", "", false},
      {"text.bak", "backup one", false},
      {"foreign.bak", "<?xml version=\"1.0\"?><other><thing/></other>", false},
  };
  for (const Case& c : cases)
    WriteFile(dir.filePath(c.name), c.content);
  // A FIFO under a backup's name is refused at once: opening it for reading would wait for a writer.
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.bak")).constData(), 0600), 0);
  const std::vector<TListedBackup> listed = ListBackups(data);
  ASSERT_EQ(listed.size(), std::size(cases) + 1);
  for (const TListedBackup& backup : listed) {
    const auto c = std::find_if(std::begin(cases), std::end(cases),
                                [&backup](const Case& c) { return backup.Name == c.name; });
    QFile file;
    QByteArray bytes;
    QString error;
    const bool opened = OpenListedBackup(dir.path(), backup, file, error);
    const bool read = opened && ReadBackup(file, backup.Version, bytes, error);
    EXPECT_EQ(read, c != std::end(cases) && c->read) << backup.Name.toStdString();
    EXPECT_EQ(error.isEmpty(), read) << backup.Name.toStdString();
    if (read) {
      EXPECT_EQ(bytes, c->content);
    }
  }
  QFile file;
  QString error;
  EXPECT_FALSE(OpenListedBackup(dir.path(), {"missing.bak", {}, {}}, file, error));
  EXPECT_FALSE(error.isEmpty());

  const TDateTime now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
  EXPECT_EQ(RestoreKeptName(data, now), dir.filePath("QuillonData_before_restore_20261212_0930.bak"));
  WriteFile(RestoreKeptName(data, now), "kept once");
  EXPECT_EQ(RestoreKeptName(data, now), dir.filePath("QuillonData_before_restore_20261212_0930-1.bak"));
  EXPECT_TRUE(BackupFiles(data).contains("QuillonData_before_restore_20261212_0930.bak"));
}

namespace {

// The page on the model, alone.
class SettingsPage : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    dataFile = dir.filePath("QuillonData.xml");
    QFile f(dataFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("data");
    f.close();
    TQuillon* q = GetQuillon();
    q->Tasks().Add("Work");
    q->Tasks().Add("Meeting");
    page = std::make_unique<TQUILSettingsFrame>();
    page->Window.DataFileName = [this] { return dataFile; };
    page->OnLoadSettings = [this] { ++reloads; };
    page->OnTaskChanged = [this] { ++taskChanges; };
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      return answer;
    });
  }
  void TearDown() override {
    page.reset();
    SetMessageDlgFunction({});
    SetInputQueryFunction({});
    FinalizeQuillonUnit();
  }
  void EditTask(int row, const QString& valueName, const QString& text) {
    page->pgTasks->SetValueAsString(valueName, row, text);
    page->TaskCellChanged(page->pgTasks->GetValueIndex(valueName), row);
  }
  void EditStatus(int row, const QString& valueName, const QString& text) {
    page->fgStatus->SetValueAsString(valueName, row, text);
    page->StatusCellChanged(page->fgStatus->GetValueIndex(valueName), row);
  }
  QStringList TaskNames() {
    QStringList names;
    for (qsizetype i = 0; i < GetQuillon()->Tasks().Count(); ++i)
      names << GetQuillon()->Tasks().GetTask(i)->Name();
    return names;
  }

  QTemporaryDir dir;
  QString dataFile;
  std::unique_ptr<TQUILSettingsFrame> page;
  QStringList messages;
  TModalResult answer = TModalResult::mrYes;
  int reloads = 0;
  int taskChanges = 0;
};

}  // namespace

TEST_F(SettingsPage, FillingWritesNothingAndChoosingAnItemStoresItsValue) {
  TQuillon* q = GetQuillon();
  q->SetMinimumDuration(7201);
  q->SetReminderInterval(500);
  q->SetMinimumSyncInterval(3);
  q->SetGridFontSize(0);
  q->Invoices().SetDefaultDuePeriod(21);
  page->ConfigToGUI();
  EXPECT_EQ(page->cbMinimumDuration->currentText(), "5 Seconds");
  EXPECT_EQ(page->cbReminder->currentText(), "Disabled (default)");
  EXPECT_EQ(page->cbSyncInterval->currentText(), "5 minutes");
  EXPECT_EQ(page->cbGridFontSize->currentText(), "(Auto)");
  EXPECT_EQ(page->cbDuePeriod->currentText(), "21 Days");
  EXPECT_EQ(q->MinimumDuration(), 7201);
  EXPECT_EQ(q->ReminderInterval(), 500);
  EXPECT_EQ(q->MinimumSyncInterval(), 3);
  EXPECT_EQ(q->Invoices().DefaultDuePeriod(), 21);

  page->cbReminder->setCurrentText("4 hours");
  page->cbMinimumDuration->setCurrentIndex(4);
  page->cbGridFontSize->setCurrentText("abc");
  page->cbDuePeriod->setCurrentText("14 days (two weeks)");
  page->cbGridFontName->setCurrentText("(Standaard)");
  EXPECT_EQ(q->ReminderInterval(), 240);
  EXPECT_EQ(q->MinimumDuration(), 60);
  EXPECT_EQ(q->GridFontSize(), 0);
  EXPECT_EQ(q->Invoices().DefaultDuePeriod(), 14);
  EXPECT_EQ(q->GridFontName(), "");
  page->ConfigToGUI();
  EXPECT_EQ(page->cbReminder->currentText(), "4 hours");
}

TEST_F(SettingsPage, TaskNamesAreUniqueIgnoringCaseAndNeverEmpty) {
  page->ConfigToGUI();
  struct Case {
    const char* typed;
    const char* name;  // the first task's name afterwards
  };
  const Case cases[] = {
      {"Meeting", "Work"}, {"MEETING", "Work"}, {"", "Work"}, {"  ", "Work"}, {"work", "work"}, {"Design", "Design"},
  };
  for (const Case& c : cases) {
    EditTask(1, "Name", c.typed);
    EXPECT_EQ(GetQuillon()->Tasks().GetTask(0)->Name(), c.name) << c.typed;
    EXPECT_EQ(page->pgTasks->GetValueAsString("Name", 1), c.name) << c.typed;
  }
  // Adding: an empty name or a name taken ignoring case is refused with a message.
  for (const char* typed : {"", "design", "MEETING"}) {
    messages.clear();
    SetInputQueryFunction([typed](const QString&, const QString&, QString& Value) {
      Value = typed;
      return true;
    });
    page->btnAddTaskClick();
    EXPECT_EQ(TaskNames(), (QStringList{"Design", "Meeting"})) << typed;
    EXPECT_EQ(messages.size(), 1) << typed;
  }
  SetInputQueryFunction([](const QString&, const QString&, QString& Value) {
    Value = "Travel";
    return true;
  });
  page->btnAddTaskClick();
  EXPECT_EQ(TaskNames(), (QStringList{"Design", "Meeting", "Travel"}));
  EXPECT_EQ(page->pgTasks->RowCount(), 4);
}

TEST_F(SettingsPage, TaskEditsReachTheModelAndAreRememberedByIdentifier) {
  page->ConfigToGUI();
  TQuillonTaskList& tasks = GetQuillon()->Tasks();
  EditTask(1, "Price", "42.5");
  EditTask(2, "VAT", "21");
  EditTask(2, "Default", "1");
  EditTask(1, "Default", "1");
  EXPECT_DOUBLE_EQ(tasks.GetTask(0)->Price(), 42.5);
  EXPECT_DOUBLE_EQ(tasks.GetTask(1)->VAT(), 0.21);
  // At most one default task.
  EXPECT_TRUE(tasks.GetTask(0)->IsDefault());
  EXPECT_FALSE(tasks.GetTask(1)->IsDefault());
  EXPECT_FALSE(page->pgTasks->GetValueAsBool("Default", 2));
  EXPECT_EQ(page->TasksToUpdate(), (std::vector<int64_t>{tasks.GetTask(0)->UID(), tasks.GetTask(1)->UID()}));
  EXPECT_EQ(taskChanges, 4);
  // Without a cloud connection leaving the page forgets them.
  page->UpdateCloud();
  EXPECT_TRUE(page->TasksToUpdate().empty());
}

TEST_F(SettingsPage, DeletingTasksKeepsTheLastOne) {
  page->ConfigToGUI();
  page->pgTasks->SetRow(2);
  answer = TModalResult::mrNo;
  page->btnDeleteTaskClick();
  EXPECT_EQ(TaskNames(), (QStringList{"Work", "Meeting"}));
  answer = TModalResult::mrYes;
  page->btnDeleteTaskClick();
  EXPECT_EQ(messages, (QStringList{"Remove task 'Meeting'?", "Remove task 'Meeting'?"}));
  EXPECT_EQ(TaskNames(), QStringList{"Work"});
  messages.clear();
  page->pgTasks->SetRow(1);
  page->btnDeleteTaskClick();
  EXPECT_TRUE(messages.isEmpty());
  EXPECT_EQ(TaskNames(), QStringList{"Work"});
}

TEST_F(SettingsPage, OneDefaultStatusPerType) {
  TQuillonStatusList& statuses = GetQuillon()->Statuses();
  statuses.Clear();
  statuses.Add("Open")->SetIsDefault(true);
  statuses.Add("Paid")->SetStatusType(TQuillonStatusType::qlsClosed);
  statuses.GetStatus(1)->SetIsDefault(true);
  statuses.Add("Billed")->SetStatusType(TQuillonStatusType::qlsClosed);
  statuses.Add("Waiting");
  page->ConfigToGUI();
  // Unchecking the only default re-checks it.
  EditStatus(1, "Default", "0");
  EXPECT_TRUE(statuses.GetStatus(0)->IsDefault());
  EXPECT_TRUE(page->fgStatus->GetValueAsBool("Default", 1));
  // A closed status as default clears the other closed default only.
  EditStatus(3, "Default", "1");
  EXPECT_TRUE(statuses.GetStatus(2)->IsDefault());
  EXPECT_FALSE(statuses.GetStatus(1)->IsDefault());
  EXPECT_TRUE(statuses.GetStatus(0)->IsDefault());
  // The type of a default status stays.
  EditStatus(3, "Type", "0");
  EXPECT_EQ(statuses.GetStatus(2)->StatusType(), TQuillonStatusType::qlsClosed);
  EXPECT_EQ(page->fgStatus->GetValueAsInteger("Type", 3), 1);
  EditStatus(4, "Name", "paid");
  EXPECT_EQ(statuses.GetStatus(3)->Name(), "Waiting");
  page->fgStatus->SetRow(1);
  page->btnDeleteStatusClick();
  EXPECT_EQ(messages, QStringList{"Cannot remove a default status"});
  EXPECT_EQ(statuses.Count(), 4);
}

TEST_F(SettingsPage, RestoreKeepsWhatIsOnScreenThenLoadsTheBackupOrChangesNothing) {
  SetNowFunction([] { return EncodeDateTime(2026, 12, 12, 9, 30, 0, 0); });
  WriteFile(dataFile, DataFileWith("Saved"));
  WriteFile(dir.filePath("QuillonData-00.bak"), DataFileWith("Older"));
  const auto before = FolderFiles(dir.path());
  // What is on screen, as the window's save writes it.
  QString keepFails;
  page->Window.WriteDataCopy = [&keepFails](const QString& FileName, QString& Error) {
    if (!keepFails.isEmpty()) {
      Error = keepFails;
      return false;
    }
    QString error;
    return WriteFileAtomic(FileName, DataFileWith("On screen"), error);
  };
  page->ConfigToGUI();
  ASSERT_EQ(page->fgBackups->RowCount(), 2);
  EXPECT_EQ(page->fgBackups->GetValueAsString("Filename", 1), "QuillonData-00");
  // Its one column is in sight (a grid without fixed columns could scroll past it).
  EXPECT_EQ(page->fgBackups->LeftCol(), 0);
  page->fgBackups->SetRow(1);
  const QString question = "Would you like to restore \"QuillonData-00\"?\n"
                           "Your current data is kept as \"QuillonData_before_restore_20261212_0930\".";

  // Each way it can end early: no answer Yes, the keep fails, a cancel before or after the keep, the data file's
  // write fails. The files stay as they were (no kept copy left behind) and nothing is reloaded.
  struct Case {
    const char* what;
    TModalResult answer;
    QString keepFails;
    int cancelAtStep;
    bool writeFails;
    const char* told;  // the message after the question, or nothing
  };
  const Case cases[] = {
      {"No", TModalResult::mrNo, {}, 0, false, nullptr},
      {"the keep fails", TModalResult::mrYes, "Disk full", 0, false,
       "Your current data could not be kept as \"QuillonData_before_restore_20261212_0930\": Disk full\n"
       "Nothing was restored."},
      {"cancel before the keep", TModalResult::mrYes, {}, 1, false, nullptr},
      {"cancel after the keep", TModalResult::mrYes, {}, 2, false, nullptr},
      {"the data file's write fails", TModalResult::mrYes, {}, 0, true,
       "Could not restore \"QuillonData-00\": No space left on device\nNothing was changed."},
  };
  for (const Case& c : cases) {
    messages.clear();
    answer = c.answer;
    keepFails = c.keepFails;
    int steps = 0;
    SetProgressCancelFunction([&](const QString&, int64_t) { return ++steps == c.cancelAtStep; });
    page->RestoreWriter = [&c](const QString& FileName, const QByteArray& Data, QString& Error) {
      if (c.writeFails) {
        Error = "No space left on device";
        return false;
      }
      return WriteFileAtomic(FileName, Data, Error);
    };
    page->btnRestoreClick();
    SetProgressCancelFunction({});
    QStringList expected{question};
    if (c.told)
      expected << c.told;
    EXPECT_EQ(messages, expected) << c.what;
    EXPECT_EQ(reloads, 0) << c.what;
    EXPECT_EQ(FolderFiles(dir.path()), before) << c.what;
  }

  answer = TModalResult::mrYes;
  keepFails.clear();
  messages.clear();
  page->RestoreWriter = WriteFileAtomic;
  const QFile::Permissions privateFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
  ASSERT_TRUE(QFile::setPermissions(dataFile, privateFile));
  page->btnRestoreClick();
  EXPECT_EQ(messages, QStringList{question});
  EXPECT_EQ(reloads, 1);
  EXPECT_EQ(QFile::permissions(dataFile), privateFile) << "the restored data file keeps its rights";
  auto files = FolderFiles(dir.path());
  EXPECT_EQ(files["QuillonData.xml"], DataFileWith("Older"));
  EXPECT_EQ(files["QuillonData-00.bak"], DataFileWith("Older"));
  EXPECT_EQ(files["QuillonData_before_restore_20261212_0930.bak"], DataFileWith("On screen"));
  EXPECT_EQ(files.size(), 3u);
  page->UpdateBackupList();
  EXPECT_EQ(page->fgBackups->RowCount(), 3);
  // Deleting a backup asks first.
  messages.clear();
  page->fgBackups->SetRow(2);
  page->btnDeleteBackupClick();
  SetNowFunction({});
  EXPECT_EQ(messages, QStringList{"Would you like to delete \"QuillonData_before_restore_20261212_0930\"?"});
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{"QuillonData-00.bak", "QuillonData.xml"}));
}

// The saves are held from a Restore's or a Delete's click on, and a save that ends while the hold waits for it may
// have put another file under the picked backup's name, or none: then the user is told, nothing is restored, kept
// or removed, and the list shows the backups as they are, so that the next click acts on what the name holds then.
// A Delete checks the name again once its question is answered (the question may stay open long). A change of the
// backup's rights leaves its bytes: the command goes ahead.
TEST_F(SettingsPage, RestoreAndDeleteActOnTheBackupAsListedOrNotAtAll) {
  SetNowFunction([] { return EncodeDateTime(2026, 12, 12, 9, 30, 0, 0); });
  page->Window.WriteDataCopy = [](const QString& FileName, QString& Error) {
    return WriteFileAtomic(FileName, DataFileWith("On screen"), Error);
  };
  QStringList events;
  std::function<void()> whileHeld, whileAsked;
  page->Window.HoldSaves = [&](bool Hold) {
    events << (Hold ? "hold" : "release");
    if (Hold && whileHeld)
      std::exchange(whileHeld, {})();
  };
  SetMessageDlgFunction([&](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    events << Msg;
    if (Msg.startsWith("Would you like") && whileAsked)
      std::exchange(whileAsked, {})();
    return TModalResult::mrYes;
  });
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), WaitDeadlineMs));
  const QString picked = dir.filePath("QuillonData-01.bak");
  const QString replaced = "a save or another program replaced it after the list was shown; the list now shows the "
                           "backups as they are";
  const QString removed = "a save or another program removed it after the list was shown; the list now shows the "
                          "backups as they are";
  struct Case {
    const char* what;
    std::function<void()> change;
    QString reason;  // why the command is refused; empty: it goes ahead
  };
  const Case cases[] = {
      {"replaced whole",
       [&] {
         QString error;
         ASSERT_TRUE(WriteFileAtomic(picked, DataFileWith("Renewed"), error));
       },
       replaced},
      {"written to in place",
       [&] {
         QFile f(picked);
         ASSERT_TRUE(f.open(QIODevice::Append));
         f.write("\n");
       },
       replaced},
      {"moved aside", [&] { ASSERT_TRUE(QFile::rename(picked, dir.filePath("QuillonData-01.$$$"))); }, removed},
      {"its rights changed", [&] { ASSERT_TRUE(QFile::setPermissions(picked, QFile::ReadOwner)); }, {}},
  };
  struct Command {
    const char* what;
    QPushButton* button;
    QString question;
    QString refused;  // %1: the reason
    // The change comes while the question is open, else while the hold waits for a save.
    bool whileAsked;
  };
  const QString restoreQuestion = "Would you like to restore \"QuillonData-01\"?\n"
                                  "Your current data is kept as \"QuillonData_before_restore_20261212_0930\".";
  const QString restoreRefused = "Could not restore \"QuillonData-01\": %1\nNothing was changed.";
  const QString deleteQuestion = "Would you like to delete \"QuillonData-01\"?";
  const QString deleteRefused = "Could not delete \"QuillonData-01\": %1";
  const Command commands[] = {
      {"Restore", page->btnRestore, restoreQuestion, restoreRefused, false},
      {"Delete", page->btnDeleteBackup, deleteQuestion, deleteRefused, false},
      {"Delete answered after the change", page->btnDeleteBackup, deleteQuestion, deleteRefused, true},
  };
  for (const Command& command : commands)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(command.what) + ", " + c.what);
      for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(name));
      WriteFile(dataFile, DataFileWith("Saved"));
      WriteFile(dir.filePath("QuillonData-00.bak"), DataFileWith("Oldest"));
      WriteFile(picked, DataFileWith("Older"));
      page->UpdateBackupList();
      page->fgBackups->SetRow(2);
      std::map<QString, QByteArray> saved;
      (command.whileAsked ? whileAsked : whileHeld) = [&] {
        c.change();
        saved = FolderFiles(dir.path());
      };
      events.clear();
      reloads = 0;
      QTest::mouseClick(command.button, Qt::LeftButton);
      if (c.reason.isEmpty()) {
        EXPECT_EQ(events, (QStringList{"hold", command.question, "release"}));
        if (command.button == page->btnRestore) {
          EXPECT_EQ(ReadFile(dataFile), DataFileWith("Older"));
          EXPECT_EQ(ReadFile(dir.filePath("QuillonData_before_restore_20261212_0930.bak")), DataFileWith("On screen"));
          EXPECT_EQ(reloads, 1);
          continue;
        }
        saved.erase("QuillonData-01.bak");
        EXPECT_EQ(FolderFiles(dir.path()), saved);
        EXPECT_EQ(ShownBackups(*page), QStringList{"QuillonData-00"});
        continue;
      }
      QStringList told{"hold", command.refused.arg(c.reason), "release"};
      if (command.whileAsked)
        told.insert(1, command.question);
      EXPECT_EQ(events, told);
      EXPECT_EQ(FolderFiles(dir.path()), saved);
      EXPECT_EQ(reloads, 0);
      EXPECT_EQ(ShownBackups(*page), BackupsBeside(dataFile));
      // Still selected in the list as it is now, the backup goes as it is now.
      if (!QFile::exists(picked))
        continue;
      EXPECT_EQ(page->fgBackups->GetValueAsString("Filename", page->fgBackups->Row()), "QuillonData-01");
      events.clear();
      QTest::mouseClick(command.button, Qt::LeftButton);
      EXPECT_EQ(events, (QStringList{"hold", command.question, "release"}));
      if (command.button == page->btnRestore) {
        EXPECT_EQ(ReadFile(dataFile), saved["QuillonData-01.bak"]);
        EXPECT_EQ(reloads, 1);
      } else {
        EXPECT_FALSE(QFile::exists(picked));
        EXPECT_EQ(ShownBackups(*page), QStringList{"QuillonData-00"});
      }
    }
  SetNowFunction({});
}

// A listed backup whose head is no data file's (a picture, zeros, another kind of XML), however large, is refused from
// its head before anything is asked, and nothing changes.
TEST_F(SettingsPage, ABackupThatIsNoDataFileIsRefusedBeforeAnythingIsAsked) {
  page->Window.WriteDataCopy = [](const QString&, QString&) {
    ADD_FAILURE() << "the data on screen is kept for a restore";
    return false;
  };
  QStringList events;
  page->Window.HoldSaves = [&](bool Hold) { events << (Hold ? "hold" : "release"); };
  SetMessageDlgFunction([&](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    events << Msg;
    return TModalResult::mrYes;
  });
  const QString picked = dir.filePath("QuillonData-01.bak");
  struct Case {
    const char* what;
    QByteArray head;
    qint64 size;
  };
  const Case cases[] = {
      {"a PNG picture of 2 GB", QByteArray("\x89PNG\r\n\x1a\n", 8), qint64(2) << 30},
      {"zeros, 2 GB of them", QByteArray(1, '\0'), qint64(2) << 30},
      {"an SVG picture", "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dataFile, DataFileWith("Saved"));
    WriteFile(picked, c.head);
    if (c.size > 0) {
      ASSERT_TRUE(QFile::resize(picked, c.size));  // sparse: nothing written past the head
    }
    page->UpdateBackupList();
    ASSERT_EQ(ShownBackups(*page), QStringList{"QuillonData-01"});
    page->fgBackups->SetRow(1);
    events.clear();
    reloads = 0;
    QTest::mouseClick(page->btnRestore, Qt::LeftButton);
    EXPECT_EQ(events, (QStringList{"hold",
                                   "Could not restore \"QuillonData-01\": the file cannot be read as Quillon data\n"
                                   "Nothing was changed.",
                                   "release"}));
    EXPECT_EQ(ReadFile(dataFile), DataFileWith("Saved"));
    EXPECT_EQ(reloads, 0);
    QFile::remove(picked);
  }
}

namespace {

// A folder that refuses removals, and the system's reason.
struct TRefusingFolderRow {
  const char* what;
  bool readOnlyDisk;  // else a folder without write rights
  const char* reason;
};

class SettingsPageRefused : public SettingsPage, public ::testing::WithParamInterface<TRefusingFolderRow> {};

}  // namespace

// A removal that the system refuses names its reason; nothing is removed and the list shows the backups as they
// are.
TEST_P(SettingsPageRefused, ADeleteTheSystemRefusesSaysWhyAndRemovesNothing) {
  const TRefusingFolderRow& c = GetParam();
  page->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get(), WaitDeadlineMs));
  const QString locked = dir.filePath("locked");
  ASSERT_TRUE(QDir().mkpath(locked));
  const auto unlock = qScopeGuard([&] {
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  });
  std::optional<TFailingFolder> disk;
  if (c.readOnlyDisk) {
    disk.emplace(dir.path(), TFolderFault::ffReadOnly);
    SKIP_WITHOUT_DISK(disk->Made()) << "not run: " << c.what << " (" << disk->Why().toStdString() << ")";
  } else if (geteuid() == 0) {
    GTEST_SKIP() << "not run: " << c.what << " (root removes files from a folder without write rights)";
  }
  const QString folder = disk ? disk->Path() : locked;
  const QString data = folder + "/QuillonData.xml";
  WriteFile(data, DataFileWith("Saved"));
  WriteFile(folder + "/QuillonData-00.bak", DataFileWith("Oldest"));
  WriteFile(folder + "/QuillonData-01.bak", DataFileWith("Older"));
  // From now on the folder refuses removals.
  ASSERT_TRUE(disk ? disk->Fail() : QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
  page->Window.DataFileName = [data] { return data; };
  page->UpdateBackupList();
  page->fgBackups->SetRow(2);
  const auto before = FolderFiles(folder);
  messages.clear();
  QTest::mouseClick(page->btnDeleteBackup, Qt::LeftButton);
  EXPECT_EQ(messages, (QStringList{"Would you like to delete \"QuillonData-01\"?",
                                   QStringLiteral("Could not delete \"QuillonData-01\": %1").arg(c.reason)}));
  EXPECT_EQ(FolderFiles(folder), before);
  EXPECT_EQ(ShownBackups(*page), BackupsBeside(data));
}

INSTANTIATE_TEST_SUITE_P(EachFolder, SettingsPageRefused,
                         ::testing::Values(TRefusingFolderRow{"read-only disk", true, "Read-only file system"},
                                           TRefusingFolderRow{"folder without write rights", false,
                                                              "Permission denied"}),
                         TRowNames());

TEST_F(SettingsPage, CommandsWithoutTheirWorkAreDisabled) {
  page->ConfigToGUI();
  for (QWidget* w : std::initializer_list<QWidget*>{page->btnUpdatePrice, page->btnUpdateAllPrices,
                                                    page->chkIntroHints, page->btnResetHints, page->btnCloudRefresh})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  QStringList asked;
  page->QueryPriceChange = [&asked](const QString& Task) { asked << Task; };
  page->ConfigToGUI();
  page->pgTasks->SetRow(2);
  page->btnUpdatePrice->click();
  page->btnUpdateAllPrices->click();
  EXPECT_EQ(asked, (QStringList{"Meeting", ""}));
}

// The page's Save makes its files while the window takes input, and says how it ended; after the save for close it
// says at once that nothing was saved. What is typed during the save goes into the data, and into the next save.
TEST_F(MainFormTest, TheSettingsPagesSaveRunsWhileTheWindowTakesInput) {
  // The files of a save wait while the test holds them (for the deadline at most: a save that wrongly runs on the
  // window's thread ends, and the test fails).
  std::atomic<bool> hold = false, held = false;
  TQuillonMainForm& form = Start([&](const QString& file, const QByteArray& data, QString& error) {
    if (hold) {
      held = true;
      const QDeadlineTimer deadline(WaitDeadlineMs);
      while (hold && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WriteFileAtomic(file, data, error);
  });
  ASSERT_NO_FATAL_FAILURE(ShowActive(form));
  form.SetPageType(TQUILPageType::qptConfig);
  TQUILSettingsFrame* page = form.SettingsFrame();
  GetQuillon()->Tasks().Add("Typed before the save");
  while (QApplication::overrideCursor())  // what earlier tests left
    QApplication::restoreOverrideCursor();
  page->edCompany->setFocus();
  ASSERT_TRUE(WaitUntil([&] { return page->edCompany->hasFocus(); }));
  hold = true;
  const auto release = qScopeGuard([&] { hold = false; });  // also where the test ends early
  page->btnSave->click();
  EXPECT_TRUE(form.SavingInBackground()) << "the click returns while the save goes on";
  EXPECT_EQ(page->btnSave->text(), "Saving");
  EXPECT_FALSE(page->btnSave->isEnabled());
  ASSERT_TRUE(WaitUntil([&] { return held.load(); })) << "the save writes its files";

  // Keys to the window reach the page's field while the files are written.
  for (const Qt::Key key : {Qt::Key_A, Qt::Key_C, Qt::Key_M, Qt::Key_E})
    QTest::keyClick(form.windowHandle(), key);
  ASSERT_TRUE(WaitUntil([&] { return page->edCompany->text() == "acme"; }));
  EXPECT_EQ(GetQuillon()->Invoices().Company(), "acme");
  EXPECT_TRUE(form.SavingInBackground() && page->btnSave->text() == "Saving") << "before the save ends";
  hold = false;

  ASSERT_TRUE(WaitUntil([&] { return page->btnSave->text() == "Saved"; }));
  EXPECT_TRUE(page->lbSaveStatus->text().startsWith("Duration:"));
  EXPECT_TRUE(ReadFile(form.ProjectFileName()).contains("Typed before the save"));
  EXPECT_FALSE(ReadFile(form.ProjectFileName()).contains("acme")) << "the save holds the data of its start";
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
  EXPECT_TRUE(dialogs->errors.isEmpty());

  form.ApplicationOnTerminate();
  EXPECT_TRUE(ReadFile(form.ProjectFileName()).contains("acme")) << "typed during the save, saved at the end";
  ASSERT_TRUE(WaitUntil([&] { return page->btnSave->isEnabled(); }));
  page->btnSave->click();
  EXPECT_EQ(page->btnSave->text(), "Failed");
  EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is restored";
}

// The work since the last save is not lost to a restore: it is in the kept copy, which loads again.
TEST_F(MainFormTest, TheSettingsPageRestoresABackupKeepingTheUnsavedWork) {
  TQuillonMainForm& form = Start();
  GetQuillon()->Tasks().Add("Before");
  ASSERT_TRUE(form.Save(TQUILSaveMode::qmsMessageOnError));
  const QString saved = form.ProjectFileName();
  ASSERT_TRUE(QFile::copy(saved, Data("QuillonData-before.bak")));
  GetQuillon()->Tasks().Add("After");
  ASSERT_TRUE(form.Save(TQUILSaveMode::qmsMessageOnError));
  GetQuillon()->Tasks().Add("Unsaved");
  form.SetPageType(TQUILPageType::qptConfig);
  TQUILSettingsFrame* page = form.SettingsFrame();
  ASSERT_TRUE(page->isVisibleTo(&form));
  QStringList listed;
  for (int r = 1; r < page->fgBackups->RowCount(); ++r)
    listed << page->fgBackups->GetValueAsString("Filename", r);
  ASSERT_TRUE(listed.contains("QuillonData-before"));
  page->fgBackups->SetRow(static_cast<int>(listed.indexOf("QuillonData-before")) + 1);
  QStringList asked;
  SetMessageDlgFunction([&asked](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    asked << Msg;
    return TModalResult::mrYes;
  });
  page->btnRestore->click();
  SetMessageDlgFunction({});
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].endsWith("Your current data is kept as \"QuillonData_before_restore_20261212_0930\"."))
      << asked[0].toStdString();
  EXPECT_EQ(form.PageType(), TQUILPageType::qptProject);
  EXPECT_TRUE(GetQuillon()->Tasks().GetByName("Before"));
  EXPECT_FALSE(GetQuillon()->Tasks().GetByName("After"));
  EXPECT_FALSE(GetQuillon()->Tasks().GetByName("Unsaved"));

  // The kept copy holds every task, the unsaved one too, and restores like any backup.
  form.SetPageType(TQUILPageType::qptConfig);
  listed.clear();
  for (int r = 1; r < page->fgBackups->RowCount(); ++r)
    listed << page->fgBackups->GetValueAsString("Filename", r);
  ASSERT_TRUE(listed.contains("QuillonData_before_restore_20261212_0930"));
  page->fgBackups->SetRow(static_cast<int>(listed.indexOf("QuillonData_before_restore_20261212_0930")) + 1);
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrYes; });
  page->btnRestore->click();
  SetMessageDlgFunction({});
  for (const char* task : {"Before", "After", "Unsaved"})
    EXPECT_TRUE(GetQuillon()->Tasks().GetByName(task)) << task;
  EXPECT_TRUE(QFile::exists(Data("QuillonData_before_restore_20261212_0930-1.bak")));
}

// Ctrl+S and Restore or Delete at once: the save under way ends before the question. A backup that save renewed
// since the list was shown (the rotating backup it writes, the day's backup it replaces) is neither restored nor
// removed: the user is told, the data file and the model stay the save's, and the list shows the backups as they
// are. A backup it left restores with exactly the bytes the list showed, or is removed.
TEST_F(MainFormTest, ARestoreOrDeleteClickedDuringASaveActsOnTheListedBackupOrNotAtAll) {
  TQuillonMainForm& form = Start();
  ASSERT_NO_FATAL_FAILURE(ShowActive(form));
  const QString data = form.ProjectFileName();
  for (const char* task : {"First", "Second", "Third"}) {
    GetQuillon()->Tasks().Add(task);
    ASSERT_TRUE(form.Save(TQUILSaveMode::qmsMessageOnError));
  }
  const auto backupOfThisDay = [&] {
    return PeriodicBackupName(data, static_cast<int>(GetQuillon()->BackupInterval()), Now());
  };
  const auto rotatingItWrites = [&] { return RotatingBackupName(data, (form.ArchiveNr() + 1) % 3); };
  const auto rotatingItLeaves = [&] { return RotatingBackupName(data, (form.ArchiveNr() + 2) % 3); };
  TQUILSettingsFrame* page = form.SettingsFrame();
  const QString restoreRefused = "Could not restore \"%1\": a save or another program replaced it after the list was "
                                 "shown; the list now shows the backups as they are\nNothing was changed.";
  const QString deleteRefused = "Could not delete \"%1\": a save or another program replaced it after the list was "
                                "shown; the list now shows the backups as they are";
  struct Case {
    const char* what;
    QPushButton* button;
    std::function<QString()> picked;  // the backup's file, before the save
    bool done;                        // restored or removed
  };
  const Case cases[] = {
      {"Restore of the rotating backup the save writes", page->btnRestore, rotatingItWrites, false},
      {"Restore of the day's backup", page->btnRestore, backupOfThisDay, false},
      {"Restore of a rotating backup the save leaves", page->btnRestore, rotatingItLeaves, true},
      {"Delete of the rotating backup the save writes", page->btnDeleteBackup, rotatingItWrites, false},
      {"Delete of the day's backup", page->btnDeleteBackup, backupOfThisDay, false},
      {"Delete of a rotating backup the save leaves", page->btnDeleteBackup, rotatingItLeaves, true},
  };
  const auto kept = [&] { return QDir(Data()).entryList({"*_before_restore_*"}, QDir::Files); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    form.SetPageType(TQUILPageType::qptProject);
    form.SetPageType(TQUILPageType::qptConfig);
    const QString picked = c.picked();
    const QString name = BackupDisplayName(ExtractFileName(picked));
    const QByteArray shown = ReadFile(picked);
    ASSERT_FALSE(shown.isEmpty());
    const qsizetype row = ShownBackups(*page).indexOf(name);
    ASSERT_GE(row, 0);
    page->fgBackups->SetRow(static_cast<int32_t>(row) + 1);
    const QString typed = QStringLiteral("Typed before the save of ") + c.what;
    GetQuillon()->Tasks().Add(typed);
    const QStringList keptBefore = kept();
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(form.SavingInBackground());
    QStringList asked;
    bool savingWhenAsked = true;
    SetMessageDlgFunction([&](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      asked << Msg;
      savingWhenAsked = form.SavingInBackground();
      return TModalResult::mrYes;
    });
    QTest::mouseClick(c.button, Qt::LeftButton);
    SetMessageDlgFunction({});
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(savingWhenAsked);
    EXPECT_TRUE(dialogs->errors.isEmpty());
    QStringList keptNow = kept();
    for (const QString& before : keptBefore)
      keptNow.removeOne(before);
    if (c.done && c.button == page->btnRestore) {
      EXPECT_TRUE(asked[0].startsWith("Would you like to restore")) << asked[0].toStdString();
      EXPECT_EQ(ReadFile(data), shown);
      EXPECT_EQ(form.PageType(), TQUILPageType::qptProject);
      EXPECT_FALSE(GetQuillon()->Tasks().GetByName(typed));
      ASSERT_EQ(keptNow.size(), 1);
      EXPECT_TRUE(ReadFile(Data(keptNow[0])).contains(typed.toUtf8()));
      continue;
    }
    if (c.done) {
      EXPECT_EQ(asked[0], QStringLiteral("Would you like to delete \"%1\"?").arg(name));
      EXPECT_FALSE(QFile::exists(picked));
    } else {
      EXPECT_EQ(asked[0], (c.button == page->btnRestore ? restoreRefused : deleteRefused).arg(name));
      EXPECT_NE(ReadFile(picked), shown) << "the save renewed it";
    }
    EXPECT_TRUE(ReadFile(data).contains(typed.toUtf8()));
    EXPECT_TRUE(GetQuillon()->Tasks().GetByName(typed));
    EXPECT_EQ(form.PageType(), TQUILPageType::qptConfig);
    EXPECT_TRUE(keptNow.isEmpty());
    EXPECT_EQ(ShownBackups(*page), BackupsBeside(data));
  }
}

// The backup list follows the saves while the page is open: once the hourly save has ended it shows the backups
// that save wrote, the selected row stays on its backup though a new one is listed before it, and a Restore then
// brings back the backup selected.
TEST_F(MainFormTest, TheBackupListFollowsASaveThatEndsWhileThePageIsOpen) {
  TQuillonMainForm& form = Start();
  const QString data = form.ProjectFileName();
  for (const char* task : {"First", "Second", "Third"}) {
    GetQuillon()->Tasks().Add(task);
    ASSERT_TRUE(form.Save(TQUILSaveMode::qmsMessageOnError));
  }
  // The next save writes this rotating backup anew: it is listed again, before the day's backup.
  const QString written = RotatingBackupName(data, (form.ArchiveNr() + 1) % 3);
  ASSERT_TRUE(QFile::remove(written));
  const QString yesterday = PeriodicBackupName(data, static_cast<int>(GetQuillon()->BackupInterval()), Now());
  const QString yesterdayName = BackupDisplayName(ExtractFileName(yesterday));
  const QByteArray shown = ReadFile(yesterday);
  ASSERT_FALSE(shown.isEmpty());
  form.SetPageType(TQUILPageType::qptConfig);
  TQUILSettingsFrame* page = form.SettingsFrame();
  const qsizetype row = ShownBackups(*page).indexOf(yesterdayName);
  ASSERT_GE(row, 0);
  page->fgBackups->SetRow(static_cast<int32_t>(row) + 1);

  // A day later the hourly save is due; it moves the data file to that day's backup.
  now += 1;
  GetQuillon()->Tasks().Add("Saved by the hourly save");
  form.tmRefresherTimer();
  ASSERT_TRUE(form.SavingInBackground());
  ASSERT_TRUE(WaitUntil([&] { return !form.SavingInBackground(); }));
  ASSERT_TRUE(QFile::exists(written));
  EXPECT_EQ(ShownBackups(*page), BackupsBeside(data));
  EXPECT_LT(ShownBackups(*page).indexOf(BackupDisplayName(ExtractFileName(written))),
            ShownBackups(*page).indexOf(yesterdayName));
  EXPECT_EQ(page->fgBackups->GetValueAsString("Filename", page->fgBackups->Row()), yesterdayName);

  QStringList asked;
  SetMessageDlgFunction([&asked](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    asked << Msg;
    return TModalResult::mrYes;
  });
  QTest::mouseClick(page->btnRestore, Qt::LeftButton);
  SetMessageDlgFunction({});
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked[0].startsWith(QStringLiteral("Would you like to restore \"%1\"?").arg(yesterdayName)))
      << asked[0].toStdString();
  EXPECT_EQ(ReadFile(data), shown);
  EXPECT_EQ(form.PageType(), TQUILPageType::qptProject);
}

// Saves while the page is open list new backups above the selected one (the last, a copy a restore kept): after
// each the list shows every backup whole, from the first at the top, and the selected one stays selected.
TEST_F(MainFormTest, TheBackupListShowsEveryBackupAfterSavesThatListNewOnesAboveTheSelectedOne) {
  TQuillonMainForm& form = Start();
  ASSERT_NO_FATAL_FAILURE(ShowActive(form));
  const QString data = form.ProjectFileName();
  WriteFile(Data("QuillonData_before_restore_20261201_0900.bak"), DataFileWith("Kept"));
  form.SetPageType(TQUILPageType::qptConfig);
  TQUILSettingsFrame* page = form.SettingsFrame();
  TFloatGrid* grid = page->fgBackups;
  // The backups the grid does not show whole.
  const auto outOfView = [grid] {
    QStringList names;
    for (int32_t r = grid->FixedRows(); r < grid->RowCount(); ++r) {
      const QRect cell = grid->CellRect(0, r).ToQRect();
      if (cell.height() < grid->GetRowHeights(r) || !grid->viewport()->rect().contains(cell))
        names << grid->GetValueAsString("Filename", r);
    }
    return names;
  };
  for (int save = 1; save <= 3; ++save) {
    SCOPED_TRACE(save);
    grid->SetRow(grid->RowCount() - 1);
    const QString selected = grid->GetValueAsString("Filename", grid->Row());
    const int32_t rows = grid->RowCount();
    now += 1;  // a day later: the save writes that day's backup
    QTest::keyClick(&form, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(WaitUntil([&] { return !form.SavingInBackground(); }));
    ASSERT_EQ(ShownBackups(*page), BackupsBeside(data));
    ASSERT_GT(grid->RowCount(), rows);
    EXPECT_EQ(grid->GetValueAsString("Filename", grid->Row()), selected);
    EXPECT_EQ(grid->TopRow(), grid->FixedRows()) << "the first backup at the top";
    EXPECT_EQ(outOfView(), QStringList());
  }
}

// The data folder's lock moves with the data: after a relocation a second start on the new folder (another
// session, so it passes the single-instance guard) is refused, and the old folder is free again.
TEST_F(MainFormTest, AfterARelocationASecondStartOnTheNewFolderIsRefused) {
  TQuillonMainForm& form = Start();
  const QString oldFolder = QDir::cleanPath(GetDataFolder());
  HoldDataFolderLock(std::make_unique<TDataFolderLock>(oldFolder));
  struct TRelease {
    ~TRelease() { ReleaseDataFolderLock(); }
  } release;
  ASSERT_EQ(HeldDataFolderLock()->Lock(), TDataFolderLockState::dlLocked);
  const QString runtime = dir.path() + "/runtime-b";
  ASSERT_TRUE(QDir().mkpath(runtime));
  const QString newFolder = dir.path() + "/moved";
  SetExecuteModalFunction([&newFolder](QDialog& Dialog) {
    auto* relocate = qobject_cast<TRelocateFrom*>(&Dialog);
    relocate->deCopyNewLocation->setText(newFolder);
    return relocate->Button1->isEnabled();
  });
  form.SetPageType(TQUILPageType::qptConfig);
  form.SettingsFrame()->btnRelocate->click();
  SetExecuteModalFunction({});
  EXPECT_EQ(QDir::cleanPath(GetDataFolder()), newFolder);
  EXPECT_TRUE(QFile::exists(newFolder + "/QuillonData.xml"));
  EXPECT_EQ(form.ProjectFileName(), newFolder + "/QuillonData.xml");

  QString told;
  EXPECT_EQ(RunProbe(runtime, {"--data", newFolder}, &told), 4);
  EXPECT_TRUE(told.contains(QStringLiteral("in use by process %1 ").arg(QCoreApplication::applicationPid())))
      << told.toStdString();
  EXPECT_EQ(RunProbe(runtime, {"--data", oldFolder}), 1);
}
