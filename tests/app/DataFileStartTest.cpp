#include "DataFileStoreFixture.h"
#include "app/MainFormDialogs.h"

namespace {

using R = TDataFileHost::TRecoveryAnswer;
using M = TDataFileHost::TMissingAnswer;
using U = TDataFileHost::TUnwritableAnswer;

// The names of folder that hold model.
QStringList Holding(const QString& folder, const QString& model) {
  QStringList names;
  for (const QString& name : Files(folder))
    if (ReadModelOf(folder + "/" + name) == model)
      names << name;
  return names;
}

// The backups of a data file (rotating and periodic), each with its inode, size and time of its last write, which a
// save that fails leaves alone (their rights it may narrow).
QStringList BackupsState(const QString& folder) {
  QStringList state = FolderState(folder).filter(QRegularExpression("^QuillonData-[0-9-]+\\.bak "));
  for (QString& entry : state) {
    QStringList fields = entry.split(' ');
    fields.removeAt(2);
    entry = fields.join(' ');
  }
  return state;
}

// The start of the store, with the folder and clock of the store's tests.
class DataFileStart : public DataFileStoreTest {};

// A session that began without the data file, which could not be read: how it stood at its name, how the session
// began, in which form, and whether the session ended or its user quit without saving.
struct TSessionRow {
  std::string what;
  bool unprivileged;  // a data file its user cannot read, acted as nobody (root reads every file); else a loop
  M began;
  bool binary;
  bool sessionEnd;
};

std::vector<TSessionRow> SessionsWithoutTheDataFile() {
  std::vector<TSessionRow> rows;
  for (const bool unprivileged : {false, true})
    for (const M began : {M::maIgnore, M::maLoad})
      for (const bool binary : {false, true})
        for (const bool sessionEnd : {false, true})
          rows.push_back({std::string(unprivileged ? "a data file its user cannot read"
                                                   : "a link that loops at its name") +
                              (began == M::maIgnore ? ", went on empty" : ", a copy loaded") +
                              (binary ? ", binary" : ", XML") +
                              (sessionEnd ? ", the session ended" : ", quit without saving"),
                          unprivileged, began, binary, sessionEnd});
  return rows;
}

class DataFileStartWithoutTheDataFile : public DataFileStart, public ::testing::WithParamInterface<TSessionRow> {};

// What stands at the data file's name where a session's copy is found, made at data: the user's data file (of the bytes
// users), nothing, a folder, or an immutable data file, whose flag fixed holds. False where the row cannot run here.
struct TStandingRow {
  const char* what;
  std::function<bool(const QString& data, const QByteArray& users, std::optional<Immutable>& fixed)> make;
  bool marked;        // the copy is of a session that did not begin from the data file
  R preferred;
  const char* model;  // what the program then holds
  bool folder = false;  // a folder stood at the name, kept aside under its own name
};

bool UsersFile(const QString& data, const QByteArray& users, std::optional<Immutable>&) {
  WriteBytes(data, users);
  return true;
}

bool Nothing(const QString&, const QByteArray&, std::optional<Immutable>&) {
  return true;
}

const TStandingRow StandingRows[] = {
    {"the data file", UsersFile, false, R::raLoad, "session"},
    {"nothing", Nothing, false, R::raLoad, "session"},
    {"nothing, a copy of a session without the data file", Nothing, true, R::raLoad, "session"},
    {"a folder", [](const QString& data, const QByteArray&, std::optional<Immutable>&) { return QDir().mkdir(data); },
     true, R::raLoad, "session", true},
    {"an immutable data file",
     [](const QString& data, const QByteArray& users, std::optional<Immutable>& fixed) {
       UsersFile(data, users, fixed);
       fixed.emplace(data);
       return fixed->Held();
     },
     false, R::raIgnore, "the user's"},
};

class DataFileStartStanding : public DataFileStart, public ::testing::WithParamInterface<TStandingRow> {};

}  // namespace

// A session that did not begin from the data file (the user went on without it, or loaded one of its copies, while
// the data file stood at its name but could not be read) cannot save there: its saves keep the new state in the
// recovery file only and leave every backup where it is, and its copies say where the session began. Once the data
// file is mended, the next start tells the user which file holds what, and its default answer loads the data file
// and keeps the session's copy aside, where the copies question offers it; the start after that asks nothing.
TEST_P(DataFileStartWithoutTheDataFile, ACopyOfASessionWithoutTheDataFileNeverTakesItsPlaceByTheDefaultAnswer) {
  const auto& [what, unprivileged, began, binary, sessionEnd] = GetParam();
  TNobodysFolder nobodys;
  std::optional<TUnprivileged> user;
  if (unprivileged)
    user.emplace();
  if (!nobodys.Reached() || (user && !user->Acting()))
    GTEST_SKIP() << "not run: " << what << " (" << NotHere(user) << ")";
  const QString folder = nobodys.dir.path();
  FakeHost first(folder);
  first.binFile = binary;
  first.emergencyFolders = {folder + "/emergency"};
  // A folder of the user's own: one yet to be made under another user's folder takes no copy.
  ASSERT_TRUE(QDir().mkpath(first.emergencyFolders[0]));
  const QString data = first.ProjectFileName();
  const QByteArray name = QFile::encodeName(data);
  // The user's data file, with backups of an older state beside it.
  const QString real = folder + "/real" + (binary ? ".bin" : ".xml");
  {
    FakeHost writer(folder + "/w");
    QDir().mkpath(folder + "/w");
    writer.binFile = binary;
    writer.model = "kept";
    TDataFileStore store(writer);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    WriteBytes(RotatingBackupName(data, 1), Bytes(writer.ProjectFileName()));
    WriteBytes(PeriodicBackupName(data, first.interval, now - 1), Bytes(writer.ProjectFileName()));
    writer.model = "the user's";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    WriteBytes(unprivileged ? data : real, Bytes(writer.ProjectFileName()));
    QDir(folder + "/w").removeRecursively();
  }
  const QByteArray users = Bytes(unprivileged ? data : real);
  if (unprivileged) {
    ASSERT_EQ(::chmod(name.constData(), 0), 0);
  } else {
    ASSERT_TRUE(QFile::link(data, data));
  }
  const QStringList backups = BackupsState(folder);

  // The session without the data file: its change is kept in the recovery file (and the emergency copy).
  {
    first.missingAnswer = began;
    first.chosenCopy = 0;
    first.exitAnswers = {TDataFileHost::TExitSaveAnswer::esQuit};
    TDataFileStore store(first);
    store.Load(data, false, false);
    ASSERT_FALSE(first.terminated);
    EXPECT_EQ(first.model, began == M::maIgnore ? "initial" : "kept");
    first.model = "session";
    EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent));
    EXPECT_EQ(store.SaveForClose(sessionEnd), sessionEnd) << "the emergency copy keeps the data";
    EXPECT_EQ(BackupsState(folder), backups) << "no backup is moved or written over";
    EXPECT_EQ(ReadModelOf(RecoveryName(data)), "session");
    if (sessionEnd) {
      EXPECT_EQ(ReadModelOf(EmergencyCopyName(data, folder + "/emergency")), "session");
    }
  }
  // Mended: the data file reads at its name.
  if (unprivileged) {
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
  } else {
    ASSERT_TRUE(QFile::remove(data));
    ASSERT_TRUE(QFile::link(real, data));
  }

  FakeHost second(folder);
  second.binFile = binary;
  second.emergencyFolders = first.emergencyFolders;
  second.takesDefault = true;
  second.model.clear();
  {
    TDataFileStore store(second);
    store.Load(data, false, false);
    ASSERT_EQ(second.questions.size(), 1) << second.questions.join("; ").toStdString();
    const QString& question = second.questions[0];
    EXPECT_EQ(second.preferredAnswers, QList<R>{R::raIgnore});
    EXPECT_TRUE(question.contains("did not begin from the configuration")) << question.toStdString();
    EXPECT_TRUE(question.contains("The configuration \"" + data + "\" stands at its name"))
        << question.toStdString();
    EXPECT_TRUE(question.contains(began == M::maIgnore ? "it went on with an empty one" : "from the copy \""))
        << question.toStdString();
    if (sessionEnd) {
      // The recovery file and the emergency copy of one failed save hold the same bytes: kept once. Ignore and OK
      // each say so, and OK that the copy it loads goes once its data is saved; Close removes nothing.
      const QString copy = EmergencyCopyName(data, folder + "/emergency");
      const QString removed = "\"" + RecoveryName(data) + "\", which holds the same data as \"" + copy + "\"";
      QStringList buttons;
      for (const QString& line : question.split('\r'))
        if (line.startsWith("- Press "))
          buttons << line;
      ASSERT_EQ(buttons.size(), 3) << question.toStdString();
      EXPECT_TRUE(buttons[0].startsWith("- Press \"Ignore\"") && buttons[0].endsWith(removed))
          << buttons[0].toStdString();
      EXPECT_TRUE(buttons[1].startsWith("- Press \"OK\"") && buttons[1].endsWith(removed) &&
                  buttons[1].contains("removes \"" + copy + "\" once its data is saved as the configuration"))
          << buttons[1].toStdString();
      EXPECT_EQ(buttons[2], "- Press \"Close\" to close Quillon directly");
    }
    EXPECT_EQ(second.model, "the user's");
    EXPECT_EQ(Bytes(data), users) << "the data file stays at its name as it was";
    EXPECT_FALSE(QFileInfo::exists(RecoveryName(data)));
    EXPECT_EQ(Holding(folder, "session")
                  .filter(QRegularExpression("^QuillonData_(recovery|emergency)_\\d{8}_\\d{4}\\.bak$"))
                  .size(),
              1)
        << "the session's copy is kept aside once: " << Files(folder).join(", ").toStdString();
    EXPECT_EQ(BackupsState(folder), backups);
  }
  // The next start loads the data file and asks nothing; the copy kept aside is offered where the copies
  // are.
  FakeHost third(folder);
  third.binFile = binary;
  third.emergencyFolders = first.emergencyFolders;
  third.model.clear();
  {
    TDataFileStore store(third);
    store.Load(data, false, false);
    EXPECT_TRUE(third.questions.isEmpty()) << third.questions.join("; ").toStdString();
    EXPECT_EQ(third.model, "the user's");
  }
  ASSERT_TRUE(QFile::remove(data));
  FakeHost fourth(folder);
  fourth.binFile = binary;
  fourth.missingAnswer = M::maClose;
  TDataFileStore store(fourth);
  store.Load(data, false, false);
  ASSERT_EQ(fourth.questions.size(), 1);
  EXPECT_TRUE(fourth.offeredCopies.filter(QRegularExpression("QuillonData_(recovery|emergency)_")).size() == 1)
      << fourth.offeredCopies.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWay, DataFileStartWithoutTheDataFile, ::testing::ValuesIn(SessionsWithoutTheDataFile()),
                         TRowNames());

// The copy a session left is loaded by the default answer, as the program always did, where the session began from
// the data file and the data file can be replaced, or where nothing that holds data stands at the name. Where the data
// file stands but cannot be replaced, the question says so and its default keeps the data file. A folder at the name
// goes aside under a name of its own kind, never as a backup's.
TEST_P(DataFileStartStanding, TheDefaultAnswerForASessionsCopyDependsOnWhatStandsAtTheDataFilesName) {
  const TStandingRow& c = GetParam();
  const QByteArray users = DataFileBytes("the user's");
  std::optional<Immutable> fixed;
  QTemporaryDir d;
  FakeHost host(d.path());
  const QString data = host.ProjectFileName();
  {
    FakeHost writer(d.path());
    writer.model = "session";
    TDataFileStore store(writer);
    QString error;
    ASSERT_TRUE(store.WriteCopy(RecoveryName(data), error)) << error.toStdString();
  }
  if (c.marked) {
    TTreeFilerNode tree;
    ASSERT_TRUE(ReadDataTree(RecoveryName(data), tree));
    tree.WriteBool("BegunWithoutDataFile", true);
    ASSERT_TRUE(tree.SaveToXML(RecoveryName(data), false));
  }
  if (!c.make(data, users, fixed))
    GTEST_SKIP() << "not run: " << c.what << " (the file system or the process may not set the immutable flag)";
  host.takesDefault = true;
  host.unwritableAnswers = {U::uaIgnore};
  host.model.clear();
  TDataFileStore store(host);
  store.Load(data, false, false);
  fixed.reset();
  ASSERT_EQ(host.preferredAnswers, QList<R>{c.preferred}) << host.questions.join("; ").toStdString();
  EXPECT_EQ(host.model, c.model);
  if (c.preferred == R::raIgnore) {
    EXPECT_TRUE(host.questions[0].contains("may not be written: " + ErrorText(EPERM)))
        << host.questions[0].toStdString();
    EXPECT_EQ(Bytes(data), users);
  }
  const QStringList kept = QDir(d.path()).entryList({"QuillonData_*"}, QDir::AllEntries | QDir::NoDotAndDotDot);
  if (c.folder) {
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(QRegularExpression("^QuillonData_kept_\\d{8}_\\d{4}\\.xml$").match(kept[0]).hasMatch()) << kept[0].toStdString();
    EXPECT_TRUE(QFileInfo(d.path() + "/" + kept[0]).isDir());
  }
}

INSTANTIATE_TEST_SUITE_P(EachThing, DataFileStartStanding, ::testing::ValuesIn(StandingRows), TRowNames());

namespace {

// A host whose user, asked about a data file that may not be written, sees the folder first and may mend the file.
class UnwritableHost : public FakeHost {
public:
  using FakeHost::FakeHost;
  TUnwritableAnswer AskUnwritableFile(const QString& text, bool canTakeOver) override {
    if (atQuestion)
      atQuestion();
    atQuestion = {};
    return FakeHost::AskUnwritableFile(text, canTakeOver);
  }
  std::function<void()> atQuestion;
};

// A data file its user may not write, and the answer to the question about it.
enum class TUnwritable { ownReadOnly, anothersByGroup, immutable };

struct TUnwritableRow {
  std::string what;
  TUnwritable kind;
  U answer;
};

std::vector<TUnwritableRow> UnwritableRows() {
  const char* kinds[] = {"the user's own, read-only", "another user's, readable by the group", "immutable"};
  const char* answers[] = {"Retry once mended", "Ignore", "Take over", "Close"};
  std::vector<TUnwritableRow> rows;
  for (const TUnwritable kind : {TUnwritable::ownReadOnly, TUnwritable::anothersByGroup, TUnwritable::immutable})
    for (const U answer : {U::uaRetry, U::uaIgnore, U::uaTakeOver, U::uaClose})
      rows.push_back({std::string(kinds[int(kind)]) + ", " + answers[int(answer)], kind, answer});
  return rows;
}

class DataFileStartUnwritable : public DataFileStart, public ::testing::WithParamInterface<TUnwritableRow> {};

}  // namespace

// A data file its user may not write (made read-only by its owner, another user's that the user may only read, an
// immutable one) is never replaced unasked: the start names the system's reason and whose the file is, and changes
// nothing before the answer. Retry once mended loads it and saves; Ignore goes on with it while saves fail with the
// reason and the file stays; Take over keeps it aside as it is and puts a file of the user's own in its place (an
// immutable file cannot go aside: the user is told, and saves fail); Close ends the program.
TEST_P(DataFileStartUnwritable, ADataFileItsUserMayNotWriteIsReplacedOnlyWhenTheUserTakesItOver) {
  using Kind = TUnwritable;
  const auto& [what, kind, answer] = GetParam();
  // Root may write any file but an immutable one: the others are tried as nobody.
  const bool unprivileged = kind != Kind::immutable;
  const int error = kind == Kind::immutable ? EPERM : EACCES;
  // The system's reason, and the flag where one forbids the write.
  const QString reason = ErrorText(error) + (kind == Kind::immutable ? ": it is marked immutable" : "");
  TNobodysFolder nobodys;
  const QString folder = nobodys.dir.path();
  const bool root = ::geteuid() == 0;
  // Without root, another user's file is one shown so through an ID mapping, which takes a disk of the test's own.
  std::optional<TSmallDisk> disk;
  if (kind == Kind::anothersByGroup && !root) {
    if (answer == U::uaTakeOver)
      GTEST_SKIP() << "not run: " << what << " (only root makes a file of another user that can be moved: one shown "
                                             "as another user's through an ID mapping is a mount point)";
    disk.emplace(folder, 1 << 20);
    SKIP_WITHOUT_DISK(disk->Mounted()) << "not run: " << what << " (" << disk->Why().toStdString() << ")";
  }
  UnwritableHost host(folder);
  const QString data = host.ProjectFileName();
  const QByteArray name = QFile::encodeName(data);
  const QByteArray users = DataFileBytes("the user's");
  WriteBytes(RotatingBackupName(data, 1), DataFileBytes("kept"));
  std::optional<Immutable> fixed;
  bool made = nobodys.given;  // reached as the row acts, below
  std::string whyNotGiven;
  if (made && kind == Kind::anothersByGroup) {
    // Root's file, which nobody reads through its group; without root, another user's file of the user's group.
    WriteBytes(data, users);
    made = ::chmod(name.constData(), 0640) == 0 &&
           (root ? ::chown(name.constData(), 0, 65534) == 0 : GiveAway(name.toStdString(), whyNotGiven, true));
  }
  std::optional<TUnprivileged> user;
  if (unprivileged)
    user.emplace();
  made = made && (!user || user->Acting()) && nobodys.Reached();
  if (made && kind == Kind::ownReadOnly) {
    WriteBytes(data, users);
    made = ::chmod(name.constData(), 0444) == 0;
  }
  if (made && kind == Kind::immutable) {
    WriteBytes(data, users);
    fixed.emplace(data);
    made = fixed->Held();
  }
  if (!made) {
    std::string why = "the file cannot be made so here";
    if (!nobodys.Reached() || (user && !user->Acting()))
      why = NotHere(user);
    else if (kind == Kind::immutable)
      why = "the file system or the process may not set the immutable flag";
    else if (!whyNotGiven.empty())
      why = whyNotGiven;
    GTEST_SKIP() << "not run: " << what << " (" << why << ")";
  }
  const struct stat before = Stat(data);
  const QStringList state = FolderState(folder);
  QStringList atQuestion;
  host.unwritableAnswers = {answer};
  host.atQuestion = [&] {
    atQuestion = FolderState(folder);
    if (answer != U::uaRetry)
      return;
    if (fixed)
      fixed.reset();
    else if (kind == Kind::ownReadOnly)
      ::chmod(name.constData(), 0644);
  };
  host.model.clear();
  TDataFileStore store(host);
  store.Load(data, false, false);
  ASSERT_FALSE(host.questions.isEmpty());
  EXPECT_TRUE(host.questions[0].startsWith("The configuration \"" + data + "\" may not be written: " + reason +
                                           " ("))
      << host.questions[0].toStdString();
  EXPECT_TRUE(host.questions[0].contains(kind != Kind::anothersByGroup ? "it is yours, with the rights r"
                                         : root ? "it belongs to the user \"root\", with the rights rw-r-----"
                                                : "it belongs to the user \"nobody\", with the rights rw-r-----"))
      << host.questions[0].toStdString();
  EXPECT_EQ(atQuestion, state) << "nothing changes before the answer";
  if (answer == U::uaRetry && kind == Kind::anothersByGroup) {
    // Nobody cannot mend root's file: asked again, the user closes.
    EXPECT_TRUE(host.terminated);
    return;
  }
  if (answer == U::uaClose) {
    EXPECT_TRUE(host.terminated);
    fixed.reset();
    EXPECT_EQ(FolderState(folder), state);
    return;
  }
  ASSERT_FALSE(host.terminated);
  EXPECT_EQ(host.model, "the user's");
  host.model = "after";
  // An immutable file cannot go aside.
  const bool replaced = answer == U::uaRetry || (answer == U::uaTakeOver && kind != Kind::immutable);
  EXPECT_EQ(store.Save(TQUILSaveMode::qmsMessageOnError), replaced) << host.errors.join("; ").toStdString();
  fixed.reset();
  if (!replaced) {
    ASSERT_FALSE(host.errors.isEmpty());
    EXPECT_TRUE(host.errors.last().contains("\"" + data + "\": " + reason))
        << host.errors.last().toStdString();
    if (answer == U::uaTakeOver) {
      EXPECT_TRUE(host.errors[0].startsWith("The configuration \"" + data + "\" could not be kept aside: " +
                                            ErrorText(EPERM)))
          << host.errors[0].toStdString();
    }
    EXPECT_EQ(Bytes(data), users);
    EXPECT_EQ(Stat(data).st_ino, before.st_ino) << "the file stays";
    return;
  }
  EXPECT_EQ(ReadModelOf(data), "after");
  if (answer == U::uaTakeOver) {
    const QStringList kept = QDir(folder).entryList({"QuillonData_kept_*.bak"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << Files(folder).join(", ").toStdString();
    const struct stat aside = Stat(folder + "/" + kept[0]);
    EXPECT_EQ(aside.st_ino, before.st_ino) << "the file itself is kept aside";
    EXPECT_EQ(aside.st_uid, before.st_uid);
    EXPECT_EQ(Bytes(folder + "/" + kept[0]), users);
    EXPECT_EQ(Stat(data).st_uid, ::geteuid()) << "the data file is the user's own";
    EXPECT_EQ(Stat(data).st_mode & 077, before.st_mode & 077) << "and no more open than the one it replaces";
  }
}

INSTANTIATE_TEST_SUITE_P(EachAnswer, DataFileStartUnwritable, ::testing::ValuesIn(UnwritableRows()), TRowNames());

namespace {

// The buttons a question's text names ("press \"OK\"").
QStringList NamedButtons(const QString& text) {
  QStringList buttons;
  for (const QRegularExpressionMatch& m : QRegularExpression(R"re([Pp]ress "([^"]+)")re").globalMatch(text))
    buttons << m.captured(1);
  return buttons;
}

}  // namespace

// The start's question about a session's copy names the buttons its window shows, each named button answers as its
// name says, and Return gives the answer the store prefers: the data file is kept (Ignore) where the copy is not to
// take its place unasked, the copy loaded (OK) otherwise.
TEST_F(DataFileStart, TheQuestionAboutASessionsCopyNamesTheButtonsItsWindowShowsAndReturnGivesItsDefault) {
  TQtMainFormDialogs dialogs;

  // A copy of a session that did not begin from the data file, which stands at its name.
  FakeHost host(dir.path());
  const QString data = host.ProjectFileName();
  WriteBytes(data, DataFileBytes("the user's"));
  TTreeFilerNode marked;
  ASSERT_TRUE(ReadDataTree(data, marked));
  marked.WriteBool("BegunWithoutDataFile", true);
  ASSERT_TRUE(marked.SaveToXML(RecoveryName(data), false));
  host.recoveryAnswer = R::raClose;
  {
    TDataFileStore store(host);
    store.Load(data, false, false);
  }
  ASSERT_EQ(host.questions.size(), 1);
  const QString copyQuestion = host.questions[0];
  const QMap<QString, R> copyAnswers{{"Ignore", R::raIgnore}, {"OK", R::raLoad}, {"Close", R::raClose}};
  EXPECT_EQ(NamedButtons(copyQuestion), QStringList({"Ignore", "OK", "Close"})) << copyQuestion.toStdString();
  for (const QString& button : NamedButtons(copyQuestion)) {
    SCOPED_TRACE(button.toStdString());
    QStringList shown;
    AnswerWhenShown(button, shown);
    EXPECT_EQ(dialogs.AskLoadRecovery(copyQuestion, R::raIgnore), copyAnswers.value(button));
    EXPECT_TRUE(shown.contains(button)) << shown.join(", ").toStdString();
  }
  for (const R preferred : {R::raIgnore, R::raLoad}) {
    AnswerByDefaultWhenShown();
    EXPECT_EQ(dialogs.AskLoadRecovery(copyQuestion, preferred), preferred);
  }
}

// The start's question about a data file its user may not write (made read-only by its user: nobody, where the
// process is root's) names the buttons its window shows, each named button answers as its name says, and Return asks
// about it again (Retry).
TEST_F(DataFileStart, TheQuestionAboutADataFileItsUserMayNotWriteNamesTheButtonsItsWindowShowsAndReturnRetries) {
  TQtMainFormDialogs dialogs;
  TNobodysFolder nobodys;
  // Made before the process acts as another user, who may not write to the temporary folder.
  const QByteArray usersBytes = DataFileBytes("the user's");
  std::optional<TUnprivileged> user;
  user.emplace();
  if (!user->Acting() || !nobodys.Reached())
    GTEST_SKIP() << "not run: " << NotHere(user);
  UnwritableHost own(nobodys.dir.path());
  const QString ownData = own.ProjectFileName();
  WriteBytes(ownData, usersBytes);
  ASSERT_EQ(::chmod(QFile::encodeName(ownData).constData(), 0444), 0);
  {
    TDataFileStore store(own);
    store.Load(ownData, false, false);
  }
  ASSERT_EQ(own.questions.size(), 1);
  const QString writeQuestion = own.questions[0];
  const QMap<QString, U> writeAnswers{
      {"Retry", U::uaRetry}, {"Ignore", U::uaIgnore}, {"Take over", U::uaTakeOver}, {"Close", U::uaClose}};
  EXPECT_EQ(NamedButtons(writeQuestion), QStringList({"Retry", "Ignore", "Take over", "Close"}))
      << writeQuestion.toStdString();
  for (const QString& button : NamedButtons(writeQuestion)) {
    SCOPED_TRACE(button.toStdString());
    QStringList shown;
    AnswerWhenShown(button, shown);
    EXPECT_EQ(dialogs.AskUnwritableFile(writeQuestion, true), writeAnswers.value(button));
    EXPECT_TRUE(shown.contains(button)) << shown.join(", ").toStdString();
  }
  AnswerByDefaultWhenShown();
  EXPECT_EQ(dialogs.AskUnwritableFile(writeQuestion, true), U::uaRetry);
}
