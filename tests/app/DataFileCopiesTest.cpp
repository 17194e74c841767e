#include "DataFileStoreFixture.h"

// The copies of the data that a session writes (the recovery file, the backups, an emergency copy, a copy written
// aside) and those it loads at start.

namespace {

using R = TDataFileHost::TRecoveryAnswer;
using M = TDataFileHost::TMissingAnswer;
using U = TDataFileHost::TUnwritableAnswer;

// What each file of folder holds, by name.
QMap<QString, QString> ModelsOf(const QString& folder) {
  QMap<QString, QString> models;
  for (const QString& name : Files(folder))
    models[name] = ReadModelOf(folder + "/" + name);
  return models;
}

// The models that some file of folder holds: what none holds is lost.
QSet<QString> ModelsHeld(const QString& folder) {
  QSet<QString> held;
  for (const QString& model : ModelsOf(folder))
    held << model;
  return held;
}

// The backups a start's question says it keeps aside, each with the name it goes under.
QList<std::pair<QString, QString>> KeptAsideTold(const QString& question) {
  static const QRegularExpression told(R"rx("([^"/]+\.bak)" as "([^"/]+_kept_[^"/]+\.bak)")rx");
  QList<std::pair<QString, QString>> pairs;
  for (auto match = told.globalMatch(question); match.hasNext();) {
    const QRegularExpressionMatch one = match.next();
    pairs.append({one.captured(1), one.captured(2)});
  }
  return pairs;
}

// The name a start's question tells for the copy it offers, where Ignore keeps it: in the sentence of Ignore, or in
// the line of its button where the question asks.
QString IgnoreKeeps(const QString& question) {
  return QRegularExpression(R"rx("Ignore"[^"\r]* keeps "[^"]+" aside as "([^"]+)")rx").match(question).captured(1);
}

// A host whose user, asked about the missing data file, loads the complete copy of that name.
class ChoosingHost : public FakeHost {
public:
  using FakeHost::FakeHost;
  TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies, int& chosen) override {
    FakeHost::AskMissingFile(text, copies, chosen);
    chosen = -1;
    for (int i = 0; i < copies.size(); ++i)
      if (copies[i].startsWith(copyName + ", saved"))
        chosen = i;
    return copyName.isEmpty() ? missingAnswer : TMissingAnswer::maLoad;
  }
  QString copyName;
};

// The saves a session runs: the user's (Ctrl+S), the clock's on its thread (hourly), and the one at an exit the user
// asked for (quit without saving where it fails).
enum class TSaveKind { skUser, skHourly, skExit };
const std::pair<TSaveKind, const char*> SaveKinds[] = {
    {TSaveKind::skUser, "the user's save"}, {TSaveKind::skHourly, "the hourly save"}, {TSaveKind::skExit, "the exit's save"}};

bool SaveAs(TDataFileStore& store, TSaveKind kind) {
  switch (kind) {
  case TSaveKind::skUser:
    return store.Save(TQUILSaveMode::qmsMessageOnError);
  case TSaveKind::skHourly: {
    bool saved = false;
    store.SaveInBackground(TQUILSaveMode::qsmSilent, [&saved](bool outcome) { saved = outcome; });
    store.WaitForSave();
    return saved;
  }
  case TSaveKind::skExit:
    return store.SaveForClose(false);
  }
  return false;
}

// Writes three saves into folder ("one" in -01, "two" in -02, "three" in -00 and the data file) and leaves no other
// file beside them.
void ThreeSaves(const QString& folder, bool binary) {
  {
    FakeHost writer(folder);
    writer.binFile = binary;
    ASSERT_TRUE(SaveEach(writer, {"one", "two", "three"}));
  }
  for (const QString& name : Files(folder))
    if (!QRegularExpression(R"(^QuillonData(-0\d\.bak|\.xml|\.bin)$)").match(name).hasMatch()) {
      ASSERT_TRUE(QFile::remove(folder + "/" + name));
    }
}

// Marks the data file's copy as one of a session that did not begin from the data file (an empty configuration).
void MarkAsBegunWithout(const QString& copy) {
  TTreeFilerNode tree;
  ASSERT_TRUE(ReadDataTree(copy, tree));
  tree.WriteBool("BegunWithoutDataFile", true);
  ASSERT_TRUE(tree.SaveToXML(copy, false));
}

// The store's copies, with the folder and clock of the store's tests.
class DataFileCopies : public DataFileStoreTest {};

// A data file that a session could not replace, immutable or read-only in a read-only folder, and whether it changed
// before the next start.
struct TFixedDataFileRow {
  std::string what;
  bool immutable;
  bool changed;
};

std::vector<TFixedDataFileRow> FixedDataFileRows() {
  std::vector<TFixedDataFileRow> rows;
  for (const bool immutable : {true, false})
    for (const bool changed : {false, true})
      rows.push_back({std::string(immutable ? "an immutable data file" : "a read-only data file and folder") +
                          (changed ? ", changed before the next start" : ""),
                      immutable, changed});
  return rows;
}

class DataFileCopiesOfAFixedDataFile : public DataFileCopies,
                                       public ::testing::WithParamInterface<TFixedDataFileRow> {};

// A data folder that refuses a save's files: where the user may not write, or on a read-only mount.
struct TRefusingFolderRow {
  const char* what;
  bool mount;
};

const TRefusingFolderRow RefusingFolders[] = {{"a folder that refuses the user's files", false},
                                              {"a read-only mount", true}};

class DataFileCopiesRefused : public DataFileCopies, public ::testing::WithParamInterface<TRefusingFolderRow> {};

// A copy kept where a start may miss it: the older emergency copy of a read-only data folder, or the complete file of
// a save cut at its rename.
struct TKeptCopyRow {
  const char* what;
  bool readOnlyFolder;
};

const TKeptCopyRow KeptCopyRows[] = {{"a read-only data folder, two sessions", true},
                                     {"a save cut at its rename after an older recovery file", false}};

class DataFileCopiesKept : public DataFileCopies, public ::testing::WithParamInterface<TKeptCopyRow> {};

}  // namespace

// A copy loaded at start goes on with its own archive number, so the saves that follow would write over the backups
// in turn: each that holds other data than the copy goes aside first, under the name the start's question told, among
// the backups the settings page lists. Every state the folder held at the start is held after every kind of save, in
// both forms.
TEST_F(DataFileCopies, NoSaveAfterALoadedCopyWritesOverABackupThatHoldsOtherData) {
  enum class How { olderBackup, sessionsCopy };
  for (const How how : {How::olderBackup, How::sessionsCopy}) {
    for (const bool binary : {false, true}) {
      SCOPED_TRACE(std::string(how == How::olderBackup ? "the second-newest backup loaded at the missing file's question"
                                                       : "the copy of a session begun empty loaded by OK") +
                   (binary ? ", binary" : ", XML"));
      QTemporaryDir d;
      ThreeSaves(d.path(), binary);
      ChoosingHost host(d.path());
      host.binFile = binary;
      host.model.clear();
      const QString data = host.ProjectFileName();
      QString loaded = "two";
      if (how == How::olderBackup) {
        ASSERT_TRUE(QFile::remove(data));
        host.copyName = "QuillonData-02.bak";
      } else {
        FakeHost session(d.path());
        session.model = loaded = "session";
        TDataFileStore store(session);
        QString error;
        ASSERT_TRUE(store.WriteCopy(RecoveryName(data), error)) << error.toStdString();
        MarkAsBegunWithout(RecoveryName(data));
        host.recoveryAnswer = R::raLoad;
      }
      const QMap<QString, QString> before = ModelsOf(d.path());
      TDataFileStore store(host);
      store.Load(data, false, false);
      ASSERT_EQ(host.model, loaded);
      ASSERT_EQ(host.questions.size(), 1);
      const QList<std::pair<QString, QString>> told = KeptAsideTold(host.questions[0]);
      // Where the data file goes aside in the copy's place, the backup of its bytes stays: it is not kept twice.
      EXPECT_EQ(told.size(), how == How::olderBackup ? 3 : 2)
          << "each rotating backup named that goes: " << host.questions[0].toStdString();
      for (const auto& [backup, kept] : told) {
        if (before.value(backup) == loaded) {
          EXPECT_FALSE(QFileInfo::exists(d.path() + "/" + kept)) << "the loaded copy stays: " << kept.toStdString();
        } else {
          EXPECT_EQ(ReadModelOf(d.path() + "/" + kept), before.value(backup)) << kept.toStdString();
          EXPECT_TRUE(BackupFiles(data).contains(kept)) << "listed on the settings page: " << kept.toStdString();
        }
      }
      for (const auto& [kind, what] : SaveKinds) {
        host.model = QString("after ") + what;
        EXPECT_TRUE(SaveAs(store, kind)) << what;
        for (const QString state : {"one", "two", "three"})
          EXPECT_TRUE(ModelsHeld(d.path()).contains(state)) << state.toStdString() << " after " << what << " in none of "
                                                            << Files(d.path()).join(", ").toStdString();
      }
      EXPECT_EQ(ReadModelOf(data), "after the exit's save");
    }
  }
}

// In a session whose saves cannot replace the data file (its name a link that loops, which the system refuses), the
// recovery file is the only copy of what was saved: a save cut while it writes the next one (the disk full, the file
// size limit, the program killed alike) leaves it as it was, at every kind of save; a save that completes replaces it
// whole. A symbolic link at its name is none of the program's files: it is removed, never written through.
TEST_F(DataFileCopies, ARecoveryFileIsReplacedOnlyByACompleteNewerOne) {
  const QString big = "second " + QString(5000, u'x');  // beyond the file size limit of the cut
  for (const auto& [kind, what] : SaveKinds) {
    for (const bool streamed : {false, true}) {
      SCOPED_TRACE(std::string(what) + (streamed ? ", written as made" : ", written whole"));
      QTemporaryDir d, elsewhere;
      FakeHost host(d.path());
      const QString data = host.ProjectFileName(), recovery = RecoveryName(data);
      ASSERT_TRUE(QFile::link(data, data));
      bool cut = false;
      // A temporary takes part of the bytes, and the writing stops there.
      const TFileWriter cutWriter = [&cut](const QString& file, const QByteArray& bytes, QString& error) {
        if (!cut)
          return WriteFileAtomic(file, bytes, error);
        QSaveFile partial(file);
        partial.open(QIODevice::WriteOnly);
        partial.write(bytes.left(bytes.size() / 2));
        partial.cancelWriting();
        error = "No space left on device";
        return false;
      };
      std::optional<TDataFileStore> store;
      if (streamed)
        store.emplace(host);
      else
        store.emplace(host, cutWriter);
      store->Load(data, false, false);  // the user goes on without it
      ASSERT_FALSE(host.terminated);
      const QString outside = elsewhere.path() + "/outside";
      WriteBytes(outside, "someone else's");
      ASSERT_TRUE(QFile::remove(recovery) && QFile::link(outside, recovery));
      host.model = "first";
      EXPECT_FALSE(store->Save(TQUILSaveMode::qsmSilent));
      EXPECT_EQ(Bytes(outside), "someone else's") << "nothing is written through the link";
      ASSERT_EQ(ReadModelOf(recovery), "first");
      EXPECT_FALSE(QFileInfo(recovery).isSymLink());
      host.model = big;
      cut = true;
      const bool saved = streamed ? WithSmallFileLimit([&] { return SaveAs(*store, kind); }) : SaveAs(*store, kind);
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadModelOf(recovery), "first") << "the last save's copy stays whole";
      EXPECT_EQ(Files(d.path()), QStringList{"QuillonData.recovery"}) << "and no part of the cut one is left";
      cut = false;
      EXPECT_FALSE(SaveAs(*store, kind));
      EXPECT_EQ(ReadModelOf(recovery), big);
    }
  }
}

// Every copy of the data that the program writes has the rights of the data it holds, wherever it goes: where the
// data file is a link to a drive that is not mounted and a private backup was loaded in its place, a copy written
// beside the data file, a copy saved into another folder at an exit and the emergency copy of a session's end are
// as private as the backup, whatever the umask.
TEST_F(DataFileCopies, EveryCopyOfTheDataHasTheRightsOfTheDataItHolds) {
  const Umask open(022);
  QTemporaryDir emergency, other;
  ChoosingHost host(dir.path());
  host.copyName = "QuillonData-01.bak";
  host.emergencyFolders = {emergency.path() + "/Quillon"};
  host.otherFolder = other.path();
  const QString data = host.ProjectFileName();
  WriteBytes(RotatingBackupName(data, 1), DataFileBytes("private"));
  ASSERT_EQ(::chmod(QFile::encodeName(RotatingBackupName(data, 1)).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link(Path("unmounted/QuillonData.xml"), data));
  TDataFileStore store(host);
  store.Load(data, false, false);
  ASSERT_EQ(host.model, "private");
  host.model = "session";
  const std::pair<const char*, std::function<QString()>> copies[] = {
      {"a copy written beside the data file",
       [&] {
         QString error;
         EXPECT_TRUE(store.WriteCopy(Path("copy.bak"), error)) << error.toStdString();
         return Path("copy.bak");
       }},
      {"a copy saved into another folder at an exit",
       [&] {
         host.exitAnswers = {TDataFileHost::TExitSaveAnswer::esSaveElsewhere};
         EXPECT_TRUE(store.SaveForClose(false));
         return other.path() + "/QuillonData.xml";
       }},
      {"the emergency copy of a session's end",
       [&] {
         EXPECT_TRUE(store.SaveForClose(true));
         return EmergencyCopyName(data, host.emergencyFolders[0]);
       }},
  };
  for (const auto& [what, write] : copies) {
    const QString copy = write();
    EXPECT_EQ(ReadModelOf(copy), "session") << what;
    EXPECT_EQ(Stat(copy).st_mode & 07777, 0600u) << what << ": " << std::oct << (Stat(copy).st_mode & 07777);
  }
}

// A session that began from a copy while the data file could not be replaced (immutable, or read-only in a read-only
// folder), where that copy came of the data file as it stands, holds newer work of it: once the data file can be
// replaced, the next start's default answer loads the session's copy. Where the data file changed meanwhile, the copy
// is of another state, and the default keeps the data file: the copy goes aside beside the data file, under the name
// the question told, where the backups are listed.
TEST_P(DataFileCopiesOfAFixedDataFile, ASessionsCopyOfTheDataFileAsItStandsIsLoadedByTheDefaultAnswer) {
  const auto& [what, immutable, changed] = GetParam();
  TNobodysFolder nobodys;
  // Made before the process acts as another user, who may not write to the temporary folder.
  const QByteArray usersBytes = DataFileBytes("the user's"), changedBytes = DataFileBytes("changed");
  std::optional<TUnprivileged> user;
  if (!immutable)
    user.emplace();  // root writes every file
  if (!nobodys.Reached() || (user && !user->Acting()))
    GTEST_SKIP() << "not run: " << what << " (" << NotHere(user) << ")";
  const QString folder = nobodys.dir.path() + "/Data";
  ASSERT_TRUE(QDir().mkpath(folder));
  const QStringList emergencyFolders = {nobodys.dir.path() + "/emergency"};
  // A folder of the user's own: one yet to be made under another user's folder takes no copy.
  ASSERT_TRUE(QDir().mkpath(emergencyFolders[0]));
  const QString data = folder + "/QuillonData.xml";
  WriteBytes(data, usersBytes);
  const QByteArray dataName = QFile::encodeName(data), folderName = QFile::encodeName(folder);
  std::optional<Immutable> fixed;
  if (immutable) {
    fixed.emplace(data);
    if (!fixed->Held())
      GTEST_SKIP() << "not run: " << what << " (the file system or the process may not set the immutable flag)";
  } else {
    ASSERT_EQ(::chmod(dataName.constData(), 0444), 0);
    ASSERT_EQ(::chmod(folderName.constData(), 0555), 0);
  }
  // Two sessions: the first began from the data file, the second from the first one's emergency copy.
  for (const char* session : {"session one", "session two"}) {
    FakeHost host(folder);
    host.emergencyFolders = emergencyFolders;
    host.unwritableAnswers = {U::uaIgnore};
    host.recoveryAnswer = R::raLoad;
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_FALSE(host.terminated) << session;
    host.model = session;
    EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent)) << session;
    EXPECT_TRUE(store.SaveForClose(true)) << session;
  }
  fixed.reset();
  ASSERT_EQ(::chmod(folderName.constData(), 0755), 0);
  ASSERT_EQ(::chmod(dataName.constData(), 0644), 0);
  if (changed)
    WriteBytes(data, changedBytes);

  FakeHost host(folder);
  host.emergencyFolders = emergencyFolders;
  const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(host, data);
  ASSERT_EQ(host.questions.size(), 1);
  const QString question = host.questions[0];
  EXPECT_EQ(host.preferredAnswers, QList<R>{changed ? R::raIgnore : R::raLoad}) << question.toStdString();
  EXPECT_EQ(host.model, changed ? "changed" : "session two");
  EXPECT_EQ(ReadModelOf(data), host.model);
  const QString copy = EmergencyCopyName(data, emergencyFolders[0]);
  if (changed) {
    const QString kept = IgnoreKeeps(question);
    ASSERT_FALSE(kept.isEmpty()) << question.toStdString();
    EXPECT_EQ(QFileInfo(kept).absolutePath(), folder) << "beside the data file";
    EXPECT_EQ(ReadModelOf(kept), "session two");
    EXPECT_TRUE(BackupFiles(data).contains(QFileInfo(kept).fileName()));
  }
  EXPECT_FALSE(QFileInfo::exists(copy));
}

INSTANTIATE_TEST_SUITE_P(EachWay, DataFileCopiesOfAFixedDataFile, ::testing::ValuesIn(FixedDataFileRows()),
                         TRowNames());

// A session that did not begin from the data file marks its copies so only until a save puts its data at the data
// file's name: a copy it leaves after that is one of the data file's, which the next start's default answer loads.
TEST_F(DataFileCopies, ASaveThatPlacesTheDataFileEndsTheMarkOfASessionWithoutIt) {
  for (const bool binary : {false, true}) {
    SCOPED_TRACE(binary ? "binary" : "XML");
    QTemporaryDir d;
    FakeHost host(d.path());
    host.binFile = binary;
    const QString data = host.ProjectFileName();
    bool refused = false;  // the data file cannot be replaced
    TDataFileStore store(
        host,
        [&](const QString& file, const QByteArray& bytes, QString& error) {
          return !(refused && file == data) && WriteFileAtomic(file, bytes, error);
        },
        CloneFileAtomic,
        [&](const QString& from, const QString& to, QString& error) {
          return !(refused && to == data) && RenameFileAtomic(from, to, error);
        });
    store.Load(data, true, false);  // a first run: an empty configuration, saved at once
    ASSERT_EQ(ReadModelOf(data), "initial");
    host.model = "after";
    refused = true;
    EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent));
    ASSERT_EQ(ReadModelOf(RecoveryName(data)), "after");

    FakeHost next(d.path());
    next.binFile = binary;
    const std::unique_ptr<TDataFileStore> nextStore = StartTakingTheDefault(next, data);
    ASSERT_EQ(next.questions.size(), 1);
    EXPECT_TRUE(next.questions[0].startsWith("The application has been closed incorrectly."))
        << next.questions[0].toStdString();
    EXPECT_EQ(next.preferredAnswers, QList<R>{R::raLoad});
    EXPECT_EQ(next.model, "after");
  }
}

namespace {

// What the paragraph of a start's question on the answers' moves says that loading the copy and Ignore do, each
// apart; empty where it says nothing of one.
std::pair<QString, QString> LoadAndIgnoreMoves(const QString& question) {
  for (const QString& paragraph : question.split(QRegularExpression("\r\n\r\n|\r\r"))) {
    const qsizetype ignore = paragraph.indexOf("\"Ignore\" ");
    if (ignore == 0 || (ignore > 0 && paragraph.startsWith("Loading it ")))
      return {paragraph.left(ignore), paragraph.mid(ignore)};
  }
  return {};
}

// A store whose writes and renames to the files that refuses names fail as the system refuses them (Permission
// denied), the others done as the program does them.
struct TRefusingStore {
  TRefusingStore(FakeHost& host, std::function<bool(const QString& file)> refuses)
      : store(
            host,
            [refuses](const QString& file, const QByteArray& bytes, QString& error) {
              return !Refused(refuses, file, error) && WriteFileAtomic(file, bytes, error);
            },
            CloneFileAtomic,
            [refuses](const QString& from, const QString& to, QString& error) {
              return !Refused(refuses, to, error) && RenameFileAtomic(from, to, error);
            }) {}
  static bool Refused(const std::function<bool(const QString&)>& refuses, const QString& file, QString& error) {
    if (!refuses(file))
      return false;
    error = ErrorText(EACCES);
    return true;
  }
  TDataFileStore store;
};

}  // namespace

// A copy moved to another disk (the home folder's emergency copy into the data folder) goes through a complete
// temporary, no more open than the data file, and its original goes only once it stands whole: where the data disk
// has no room for it, nothing stands at the new name, and the copy stays whole where it was, for the next start to
// offer.
TEST_F(DataFileCopies, ACopyMovedToAnotherDiskStandsWholeUnderItsNewNameOrNotAtAll) {
  for (const bool room : {true, false}) {
    SCOPED_TRACE(room ? "the data disk takes the copy" : "the data disk has no room for the copy");
    QTemporaryDir d;
    const QString folder = d.path() + "/Data", home = d.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(home));
    TSmallDisk disk(folder, room ? 4 << 20 : 64 << 10);
    SKIP_WITHOUT_DISK(disk.Mounted()) << disk.Why().toStdString();
    FakeHost host(folder);
    host.emergencyFolders = {home};
    const QString data = host.ProjectFileName();
    WriteBytes(data, DataFileBytes("the data file"));
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0600), 0);
    const QString older = EmergencyCopyName(data, home);
    const QByteArray olderBytes = DataFileBytes("an older session " + QString(200000, u'x'));
    WriteBytes(older, olderBytes);
    ASSERT_EQ(::chmod(QFile::encodeName(older).constData(), 0644), 0);
    host.recoveryAnswer = R::raIgnore;
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.questions.size(), 1);
    const QString kept = IgnoreKeeps(host.questions[0]);
    ASSERT_EQ(QFileInfo(kept).absolutePath(), folder) << host.questions[0].toStdString();
    EXPECT_EQ(host.model, "the data file");
    if (room) {
      EXPECT_EQ(Bytes(kept), olderBytes);
      EXPECT_EQ(Stat(kept).st_mode & 0777, 0600u) << "as private as the data file";
      EXPECT_FALSE(QFileInfo::exists(older));
      EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join("; ").toStdString();
    } else {
      EXPECT_FALSE(QFileInfo::exists(kept)) << "no copy cut short at the new name";
      EXPECT_EQ(Files(folder).filter("emergency"), QStringList()) << Files(folder).join(", ").toStdString();
      EXPECT_EQ(Bytes(older), olderBytes) << "the copy stays whole where it was";
      ASSERT_EQ(host.errors.size(), 1);
      EXPECT_TRUE(host.errors[0].contains("It stays where it is")) << host.errors[0].toStdString();
    }
  }
}

// Every copy records the data file as its session last read or wrote it. The next start's default answer loads the
// copy only while the data file is still that state, however it was copied or moved meanwhile (the same bytes under
// another inode and time, in either form); where another session wrote the data file since, even with data of the
// same size, the question says which is newer, and its default keeps the data file and the copy aside where copies
// are listed.
TEST_F(DataFileCopies, ASessionsCopyIsLoadedByDefaultOnlyWhileTheDataFileIsTheStateItHad) {
  enum class Since { nothing, copiedOver, sameSizeOtherState, anotherSessionSaved };
  const std::pair<Since, const char*> rows[] = {{Since::nothing, "the data file as it was"},
                                                {Since::copiedOver, "the same bytes copied over it"},
                                                {Since::sameSizeOtherState, "another state of the same size"},
                                                {Since::anotherSessionSaved, "another session loaded its recovery file and saved"}};
  for (const bool binary : {false, true}) {
    for (const auto& [since, what] : rows) {
      SCOPED_TRACE(std::string(what) + (binary ? ", binary" : ", XML"));
      QTemporaryDir d;
      const QString home1 = d.path() + "/home1", home2 = d.path() + "/home2";
      FakeHost first(d.path());
      first.binFile = binary;
      first.emergencyFolders = {home1};
      const QString data = first.ProjectFileName();
      {
        FakeHost writer(d.path());
        writer.binFile = binary;
        writer.model = "start";
        TDataFileStore store(writer);
        ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      }
      // Session one: its saves cannot replace the data file; its session ends.
      {
        // Its saves cannot replace the data file (its name taken by another program, say): they leave their data in
        // the recovery file.
        TRefusingStore session(first, [&](const QString& file) { return file == first.ProjectFileName(); });
        session.store.Load(data, false, false);
        ASSERT_EQ(first.model, "start");
        first.model = "session 1";
        EXPECT_FALSE(session.store.Save(TQUILSaveMode::qsmSilent));
        EXPECT_TRUE(session.store.SaveForClose(true));
      }
      const QString copy = EmergencyCopyName(data, home1);
      ASSERT_EQ(ReadModelOf(copy), "session 1");
      switch (since) {
      case Since::nothing:
        break;
      case Since::copiedOver: {
        const QByteArray bytes = Bytes(data);
        WriteBytes(data + ".other", bytes);
        ASSERT_TRUE(QFile::remove(data) && QFile::rename(data + ".other", data));
        QFile touched(data);
        ASSERT_TRUE(touched.open(QIODevice::ReadWrite));
        touched.setFileTime(QDateTime::currentDateTime().addSecs(3600), QFileDevice::FileModificationTime);
        break;
      }
      case Since::sameSizeOtherState: {
        // Another state of the same size: a model of as many letters, saved until its bytes come to that size (the
        // binary form compresses each save's mark a little differently).
        const qint64 size = QFileInfo(data).size();
        FakeHost writer(d.path() + "/w");
        QDir().mkpath(d.path() + "/w");
        writer.binFile = binary;
        for (int attempt = 0; attempt < 200 && QFileInfo(writer.ProjectFileName()).size() != size; ++attempt) {
          writer.model = QStringLiteral("st%1").arg(attempt % 100, 3, 10, QLatin1Char('0'));
          TDataFileStore store(writer);
          ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
        }
        WriteBytes(data, Bytes(writer.ProjectFileName()));
        ASSERT_EQ(QFileInfo(data).size(), size) << "the same size, another state";
        break;
      }
      case Since::anotherSessionSaved: {
        FakeHost second(d.path());
        second.binFile = binary;
        second.emergencyFolders = {home2};
        const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(second, data);
        ASSERT_EQ(second.preferredAnswers, QList<R>{R::raLoad}) << second.questions.join("; ").toStdString();
        ASSERT_EQ(second.model, "session 1");
        second.model = "session 1 and 2";
        ASSERT_TRUE(store->Save(TQUILSaveMode::qsmSilent));
        ASSERT_EQ(ReadModelOf(data), "session 1 and 2");
        break;
      }
      }
      const QString dataBefore = ReadModelOf(data);
      const bool current = since == Since::nothing || since == Since::copiedOver;

      FakeHost third(d.path());
      third.binFile = binary;
      third.emergencyFolders = {home1};
      const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(third, data);
      ASSERT_EQ(third.questions.size(), 1);
      const QString& question = third.questions[0];
      EXPECT_EQ(third.preferredAnswers, QList<R>{current ? R::raLoad : R::raIgnore}) << question.toStdString();
      EXPECT_EQ(third.model, current ? "session 1" : dataBefore);
      if (!current) {
        EXPECT_TRUE(question.contains("has been saved since that session last read or wrote it")) << question.toStdString();
        EXPECT_TRUE(question.contains("saved " + QFileInfo(data).lastModified().toString("yyyy-MM-dd hh:mm")))
            << question.toStdString();
        const QString kept = IgnoreKeeps(question);
        EXPECT_EQ(ReadModelOf(kept), "session 1") << question.toStdString();
        EXPECT_TRUE(BackupFiles(data).contains(QFileInfo(kept).fileName()));
        EXPECT_EQ(ReadModelOf(data), dataBefore) << "the data file stays";
      }
      EXPECT_FALSE(QFileInfo::exists(copy));
    }
  }
}

// A save whose recovery file the data folder refuses (a read-only folder or mount) keeps its data in the emergency
// copy, says where, and the next start offers it; once a save places the data file, that copy goes.
TEST_P(DataFileCopiesRefused, ASaveTheDataFolderRefusesKeepsItsDataInAnEmergencyCopy) {
  const auto& [what, mount] = GetParam();
  QTemporaryDir d;
  std::optional<TFailingFolder> readOnly;
  QString folder = d.path() + "/Data";
  if (mount) {
    readOnly.emplace(d.path(), TFolderFault::ffReadOnly);
    SKIP_WITHOUT_DISK(readOnly->Made()) << "not run: " << what << " (" << readOnly->Why().toStdString() << ")";
    folder = readOnly->Path();
  } else {
    ASSERT_TRUE(QDir().mkpath(folder));
  }
  bool refused = false;
  const auto refuses = [&](const QString& file) { return refused && QFileInfo(file).absolutePath() == folder; };
  FakeHost host(folder);
  host.emergencyFolders = {d.path() + "/home"};
  const QString data = host.ProjectFileName();
  const QString copy = EmergencyCopyName(data, host.emergencyFolders[0]);
  {
    TRefusingStore refusing(host, refuses);
    TDataFileStore& store = refusing.store;
    host.model = "saved";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    if (mount)
      ASSERT_TRUE(readOnly->Fail());
    else
      refused = true;
    host.model = "refused";
    EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains("Your data was kept in \"" + copy + "\"")) << host.errors[0].toStdString();
    EXPECT_EQ(ReadModelOf(copy), "refused");
    if (!mount) {
      // Mended: the save places the data file, and its emergency copy goes.
      refused = false;
      host.model = "placed";
      EXPECT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError));
      EXPECT_EQ(ReadModelOf(data), "placed");
      EXPECT_FALSE(QFileInfo::exists(copy));
      return;
    }
  }
  // The program ended without its session's end (killed): the next start offers the copy, and loads it by default.
  FakeHost next(folder);
  next.emergencyFolders = host.emergencyFolders;
  const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
  ASSERT_EQ(next.questions.size(), 1);
  EXPECT_TRUE(next.questions[0].contains(copy)) << next.questions[0].toStdString();
  EXPECT_EQ(next.preferredAnswers, QList<R>{R::raLoad});
  EXPECT_EQ(next.model, "refused");
}

INSTANTIATE_TEST_SUITE_P(EachWay, DataFileCopiesRefused, ::testing::ValuesIn(RefusingFolders), TRowNames());

// Every copy the program keeps is listed on the settings page wherever it stands, and a start names every copy that
// holds other work than what it loads: an older emergency copy that the read-only data folder took not (kept beside
// itself), and the complete file of a save cut at its rename, newer than the recovery file it is offered over.
TEST_P(DataFileCopiesKept, EveryCopyKeptIsListedAndNamedByTheNextStart) {
  const auto& [what, readOnlyFolder] = GetParam();
  if (readOnlyFolder) {
    QTemporaryDir d;
    TFailingFolder readOnly(d.path(), TFolderFault::ffReadOnly);
    SKIP_WITHOUT_DISK(readOnly.Made()) << "not run: " << what << " (" << readOnly.Why().toStdString() << ")";
    const QString folder = readOnly.Path(), home = d.path() + "/home";
    FakeHost host(folder);
    host.emergencyFolders = {home};
    const QString data = host.ProjectFileName();
    {
      TDataFileStore store(host);
      host.model = "saved";
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    ASSERT_TRUE(readOnly.Fail());
    for (const char* session : {"session one", "session two"}) {
      FakeHost at(folder);
      at.emergencyFolders = {home};
      at.recoveryAnswer = R::raIgnore;
      TDataFileStore store(at);
      store.Load(data, false, false);
      at.model = session;
      EXPECT_TRUE(store.SaveForClose(true)) << session;
    }
    const QString copy = EmergencyCopyName(data, home);
    EXPECT_EQ(ReadModelOf(copy), "session two");
    const QStringList elsewhere = CopiesKeptElsewhere(data, {home});
    ASSERT_EQ(elsewhere.size(), 1) << Files(home).join(", ").toStdString();
    EXPECT_EQ(ReadModelOf(elsewhere[0]), "session one");
    QStringList listed;
    for (const TListedBackup& backup : ListBackups(data, {home}))
      listed << ListedFolder(backup, data) + "/" + backup.Name;
    EXPECT_TRUE(listed.contains(copy) && listed.contains(elsewhere[0])) << listed.join(", ").toStdString();

    FakeHost next(folder);
    next.emergencyFolders = {home};
    next.recoveryAnswer = R::raClose;
    TDataFileStore store(next);
    store.Load(data, false, false);
    ASSERT_EQ(next.questions.size(), 1);
    // Loading the copy and Ignore each keep the older copy aside; Close keeps nothing.
    const auto [load, ignore] = LoadAndIgnoreMoves(next.questions[0]);
    for (const QString& moves : {load, ignore})
      EXPECT_TRUE(moves.contains(" and \"" + elsewhere[0] + "\" aside as \"")) << next.questions[0].toStdString();
    return;
  }
  QTemporaryDir d;
  FakeHost host(d.path());
  host.model = "saved";
  const QString data = host.ProjectFileName();
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    host.model = "recovered";
    QString error;
    ASSERT_TRUE(store.WriteCopy(RecoveryName(data), error));
    host.model = "cut at its rename";
    ASSERT_TRUE(store.WriteCopy(data + ".~quillon-save-Q7x2Lm", error));
  }
  for (const R answer : {R::raLoad, R::raIgnore}) {
    QTemporaryDir copyOf;
    for (const QString& name : Files(d.path()))
      ASSERT_TRUE(QFile::copy(d.path() + "/" + name, copyOf.path() + "/" + name));
    // The data file, then the recovery file, then the cut save, a minute apart.
    for (const auto& [name, age] : {std::pair{"QuillonData.recovery", 60}, std::pair{"QuillonData.xml.~quillon-save-Q7x2Lm", 120}}) {
      QFile f(copyOf.path() + "/" + name);
      ASSERT_TRUE(f.open(QIODevice::ReadWrite));
      f.setFileTime(QDateTime::currentDateTime().addSecs(age), QFileDevice::FileModificationTime);
    }
    FakeHost next(copyOf.path());
    next.recoveryAnswer = answer;
    TDataFileStore store(next);
    store.Load(next.ProjectFileName(), false, false);
    ASSERT_EQ(next.questions.size(), 1);
    const QString& question = next.questions[0];
    EXPECT_TRUE(question.startsWith("A save of Quillon was cut short")) << question.toStdString();
    const auto [load, ignore] = LoadAndIgnoreMoves(question);
    for (const QString& moves : {load, ignore})
      EXPECT_TRUE(moves.contains(" and \"" + RecoveryName(next.ProjectFileName()) + "\" aside as \""))
          << question.toStdString();
    EXPECT_EQ(next.model, answer == R::raLoad ? "cut at its rename" : "saved");
    for (const QString state : {"saved", "recovered", "cut at its rename"})
      EXPECT_TRUE(ModelsHeld(copyOf.path()).contains(state)) << state.toStdString();
    EXPECT_TRUE(Files(copyOf.path()).filter("quillon-save").isEmpty());
  }
}

INSTANTIATE_TEST_SUITE_P(EachCopy, DataFileCopiesKept, ::testing::ValuesIn(KeptCopyRows), TRowNames());

namespace {

// A copy a start offers: the recovery file, the complete file of a save cut at its rename (alone, or with the
// complete file of another write cut short that holds the same bytes), a session's emergency copy; of a session that
// had the data file as it stands, or of one after which the data file was saved again, which the start asks about.
enum class TOffered { recovery, cutSave, cutSaveWithATwin, emergency };
struct TOfferedRow {
  const char* what;
  TOffered offered;
  bool savedSince;
};
const TOfferedRow OfferedRows[] = {{"the recovery file", TOffered::recovery, false},
                                   {"a cut save", TOffered::cutSave, false},
                                   {"a cut save with a twin", TOffered::cutSaveWithATwin, false},
                                   {"an emergency copy", TOffered::emergency, false},
                                   {"an emergency copy of a data file saved since", TOffered::emergency, true},
                                   {"a cut save of a data file saved since", TOffered::cutSave, true}};
class DataFileCopiesOffered : public DataFileCopies, public ::testing::WithParamInterface<TOfferedRow> {};

// The bytes of every file in folders, by path.
QMap<QString, QByteArray> FilesIn(const QStringList& folders) {
  QMap<QString, QByteArray> files;
  for (const QString& folder : folders)
    for (const QString& name : Files(folder))
      files[folder + "/" + name] = Bytes(folder + "/" + name);
  return files;
}

// What a start's question says that an answer does with the files it found: the sentence of loading the copy or of
// Ignore, or the line of its button where the question asks; for loading the copy, with the paragraph on the
// backups it keeps aside, which names them without their folder.
QString AnswerSays(const QString& question, R answer) {
  QString says;
  const QString button = answer == R::raLoad ? "- Press \"OK\"" : "- Press \"Ignore\" to go on";
  for (const QString& line : question.split('\r'))
    if (line.startsWith(button))
      says = line;
  if (says.isEmpty()) {
    const auto [load, ignore] = LoadAndIgnoreMoves(question);
    says = answer == R::raLoad ? load : ignore;
  }
  for (const QString& paragraph : question.split("\r\n\r\n"))
    if (answer == R::raLoad && paragraph.startsWith("Loading the copy keeps the backups"))
      says += "\n" + paragraph;
  return says;
}

}  // namespace

// Every answer's line names each file it moves or removes: whichever copy is offered, the files that loading it or
// Ignore and the save after it leave gone, changed or new (but for the data file and the backups the saves write)
// are those the answer's line names: the copy loaded, the data file kept aside, and the backups that go as a copy
// kept holds their bytes.
TEST_P(DataFileCopiesOffered, EachAnswersLineNamesEveryFileItMovesOrRemoves) {
  const TOfferedRow& row = GetParam();
  for (const R answer : {R::raLoad, R::raIgnore}) {
    SCOPED_TRACE(answer == R::raLoad ? "OK" : "Ignore");
    QTemporaryDir d;
    const QString folder = d.path() + "/Data", home = d.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(folder) && QDir().mkpath(home));
    FakeHost host(folder);
    host.emergencyFolders = {home};
    const QString data = host.ProjectFileName();
    host.model = "saved";
    {
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      host.model = "crashed";
      const QString copy = row.offered == TOffered::recovery    ? RecoveryName(data)
                           : row.offered == TOffered::emergency ? EmergencyCopyName(data, home)
                                                                : data + ".~quillon-save-Q7x2Lm";
      QString error;
      ASSERT_TRUE(store.WriteCopy(copy, error)) << error.toStdString();
      if (row.offered == TOffered::cutSaveWithATwin)
        WriteBytes(RecoveryName(data) + ".~quillon-save-Zz9Yy8", Bytes(copy));
      // Backups of the same bytes as the data file, and as a copy that is no cut save (whose bytes would then stand
      // whole elsewhere), as a save that failed its rename leaves them.
      WriteBytes(RotatingBackupName(data, 1), Bytes(data));
      if (row.offered == TOffered::recovery || row.offered == TOffered::emergency)
        WriteBytes(RotatingBackupName(data, 2), Bytes(copy));
      if (row.savedSince) {
        host.holdsDataFolder = false;  // the cut file stays while the data file is saved again
        host.model = "saved since";
        ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      }
    }
    const QMap<QString, QByteArray> before = FilesIn({folder, home});
    FakeHost next(folder);
    next.emergencyFolders = {home};
    next.recoveryAnswer = answer;
    TDataFileStore store(next);
    store.Load(data, false, false);
    ASSERT_EQ(next.questions.size(), 1);
    const QString& question = next.questions[0];
    EXPECT_EQ(next.model, answer == R::raLoad ? "crashed" : row.savedSince ? "saved since" : "saved");
    const QMap<QString, QByteArray> answered = FilesIn({folder, home});
    next.model = "after";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    const QString says = AnswerSays(question, answer);
    ASSERT_FALSE(says.isEmpty()) << question.toStdString();
    const QMap<QString, QByteArray> after = FilesIn({folder, home});
    // Every file gone, after the answer (a save may write a backup again) or after the save; every file written anew
    // or made but the saves' own: the data file, and the backups they turn.
    static const QRegularExpression saves(
        R"(/QuillonData(\.xml|-(\d{2}|\d{8}-\d{2}|\d{8}|\d{4}-\d{2})\.bak|.*\.\$\$\$)$)");
    QStringList touched;
    for (auto file = before.cbegin(); file != before.cend(); ++file)
      if (!answered.contains(file.key()) || !after.contains(file.key()) ||
          (after[file.key()] != file.value() && !saves.match(file.key()).hasMatch()))
        touched << file.key();
    for (auto file = after.cbegin(); file != after.cend(); ++file)
      if (!before.contains(file.key()) && !saves.match(file.key()).hasMatch())
        touched << file.key();
    QStringList unnamed;
    for (const QString& file : touched)
      if (!says.contains("\"" + file + "\"") &&
          !(QFileInfo(file).absolutePath() == folder && says.contains("\"" + QFileInfo(file).fileName() + "\"")))
        unnamed << file;
    EXPECT_EQ(unnamed, QStringList()) << says.toStdString();
    EXPECT_TRUE(ModelsHeld(folder).contains("crashed")) << "the copy's data is lost";
  }
}

INSTANTIATE_TEST_SUITE_P(EachCopy, DataFileCopiesOffered, ::testing::ValuesIn(OfferedRows), TRowNames());

// Each question of a start names exactly the moves its answers make: loading a session's copy keeps the data file
// aside under the name told, Ignore keeps the copy under the name told; a backup of the same bytes as the copy loaded
// or the data file kept stays and is named by no question. After five crash recoveries no two copies kept aside hold
// the same bytes.
TEST_F(DataFileCopies, AStartsQuestionNamesTheMovesItsAnswersMakeAndNoCopyIsKeptTwice) {
  for (const R answer : {R::raLoad, R::raIgnore}) {
    SCOPED_TRACE(answer == R::raLoad ? "OK" : "Ignore");
    QTemporaryDir d;
    ThreeSaves(d.path(), false);
    FakeHost host(d.path());
    const QString data = host.ProjectFileName();
    {
      TDataFileStore store(host);
      store.Load(data, false, false);
      host.model = "crashed";
      QString error;
      ASSERT_TRUE(store.WriteCopy(RecoveryName(data), error));
    }
    const QMap<QString, QString> before = ModelsOf(d.path());
    host.recoveryAnswer = answer;
    host.questions.clear();
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.questions.size(), 1);
    const QString& question = host.questions[0];
    const QRegularExpressionMatch dataKept =
        QRegularExpression("Loading it keeps the configuration \"([^\"]+)\" aside as \"([^\"]+)\"").match(question);
    ASSERT_TRUE(dataKept.hasMatch()) << question.toStdString();
    EXPECT_EQ(dataKept.captured(1), data);
    const QString copyKept = IgnoreKeeps(question);
    if (answer == R::raLoad) {
      EXPECT_EQ(ReadModelOf(dataKept.captured(2)), "three");
      EXPECT_FALSE(QFileInfo::exists(copyKept));
    } else {
      EXPECT_EQ(ReadModelOf(copyKept), "crashed");
      EXPECT_FALSE(QFileInfo::exists(dataKept.captured(2)));
    }
    // -00 holds the data file's bytes, which go aside themselves: it is named by no question and stays.
    const QList<std::pair<QString, QString>> told = KeptAsideTold(question);
    QStringList named;
    for (const auto& [backup, kept] : told)
      named << backup;
    EXPECT_EQ(named, QStringList({"QuillonData-01.bak", "QuillonData-02.bak"})) << question.toStdString();
    host.model = "after";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    for (const auto& [backup, kept] : told)
      EXPECT_EQ(ReadModelOf(d.path() + "/" + kept), answer == R::raLoad ? before.value(backup) : "<unreadable>")
          << kept.toStdString();
  }

  QTemporaryDir d;
  FakeHost host(d.path());
  const QString data = host.ProjectFileName();
  host.recoveryAnswer = R::raLoad;
  for (int recovery = 1; recovery <= 5; ++recovery) {
    now += 1;
    TDataFileStore store(host);
    store.Load(data, recovery == 1, false);
    for (int save = 1; save <= 3; ++save) {
      host.model = QStringLiteral("recovery %1, save %2").arg(recovery).arg(save);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    host.model = QStringLiteral("recovery %1, crashed").arg(recovery);
    QString error;
    ASSERT_TRUE(store.WriteCopy(RecoveryName(data), error));
  }
  {
    now += 1;
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.model, "recovery 5, crashed");
  }
  // No copy kept aside under a dated name holds the bytes of another copy kept, nor of a backup.
  QMap<QByteArray, QString> backups;
  for (const QString& name : Files(d.path()))
    if (name.endsWith(".bak") && !QRegularExpression(R"(_\d{8}_\d{4}(-\d+)?\.bak$)").match(name).hasMatch())
      backups[Bytes(d.path() + "/" + name)] = name;
  QMap<QByteArray, QString> kept;
  for (const QString& name : Files(d.path()))
    if (QRegularExpression(R"(_\d{8}_\d{4}(-\d+)?\.bak$)").match(name).hasMatch()) {
      const QByteArray bytes = Bytes(d.path() + "/" + name);
      EXPECT_FALSE(kept.contains(bytes)) << name.toStdString() << " holds the bytes of " << kept.value(bytes).toStdString();
      EXPECT_FALSE(backups.contains(bytes)) << name.toStdString() << " holds the bytes of " << backups.value(bytes).toStdString();
      kept[bytes] = name;
    }
}
