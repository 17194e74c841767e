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
    TDataFileStore store(writer);
    for (const char* state : {"one", "two", "three"}) {
      writer.model = state;
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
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
      EXPECT_EQ(told.size(), 3) << "each rotating backup named: " << host.questions[0].toStdString();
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
TEST_F(DataFileCopies, ASessionsCopyOfTheDataFileAsItStandsIsLoadedByTheDefaultAnswer) {
  TRowsRun rows;
  for (const bool immutable : {true, false}) {
    for (const bool changed : {false, true}) {
      const std::string row = std::string(immutable ? "an immutable data file" : "a read-only data file and folder") +
                              (changed ? ", changed before the next start" : "");
      SCOPED_TRACE(row);
      TNobodysFolder nobodys;
      std::optional<TUnprivileged> user;
      if (!immutable)
        user.emplace();  // root writes every file
      if (!rows.Runs(nobodys.Reached() && (!user || user->Acting()), row, NotHere(user)))
        continue;
      const QString folder = nobodys.dir.path() + "/Data";
      ASSERT_TRUE(QDir().mkpath(folder));
      const QStringList emergencyFolders = {nobodys.dir.path() + "/emergency"};
      const QString data = folder + "/QuillonData.xml";
      WriteBytes(data, DataFileBytes("the user's"));
      const QByteArray dataName = QFile::encodeName(data), folderName = QFile::encodeName(folder);
      std::optional<Immutable> fixed;
      if (immutable) {
        fixed.emplace(data);
        if (!rows.Runs(fixed->Held(), row + " (the flag)", "the file system or the process may not set the flag"))
          continue;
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
        WriteBytes(data, DataFileBytes("changed"));

      FakeHost host(folder);
      host.emergencyFolders = emergencyFolders;
      host.takesDefault = true;
      TDataFileStore store(host);
      store.Load(data, false, false);
      ASSERT_EQ(host.questions.size(), 1);
      const QString question = host.questions[0];
      EXPECT_EQ(host.preferredAnswers, QList<R>{changed ? R::raIgnore : R::raLoad}) << question.toStdString();
      EXPECT_EQ(host.model, changed ? "changed" : "session two");
      EXPECT_EQ(ReadModelOf(data), host.model);
      const QString copy = EmergencyCopyName(data, emergencyFolders[0]);
      if (changed) {
        const QRegularExpressionMatch kept = QRegularExpression("the copy is kept aside as \"([^\"]+)\"").match(question);
        ASSERT_TRUE(kept.hasMatch()) << question.toStdString();
        EXPECT_EQ(QFileInfo(kept.captured(1)).absolutePath(), folder) << "beside the data file";
        EXPECT_EQ(ReadModelOf(kept.captured(1)), "session two");
        EXPECT_TRUE(BackupFiles(data).contains(QFileInfo(kept.captured(1)).fileName()));
      }
      EXPECT_FALSE(QFileInfo::exists(copy));
    }
  }
  if (rows.None())
    GTEST_SKIP() << rows.NotRun();
}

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
    next.takesDefault = true;
    TDataFileStore nextStore(next);
    nextStore.Load(data, false, false);
    ASSERT_EQ(next.questions.size(), 1);
    EXPECT_TRUE(next.questions[0].startsWith("The application has been closed incorrectly."))
        << next.questions[0].toStdString();
    EXPECT_EQ(next.preferredAnswers, QList<R>{R::raLoad});
    EXPECT_EQ(next.model, "after");
  }
}
