#include "DataFileStoreFixture.h"

#include <sys/xattr.h>

// What a start trusts of the copies of the data it finds (the data file's bytes, what stands at a copy's name, whose
// the copy and its folder are), and that no copy, and no temporary of a write, is kept twice or for good.

namespace {

using R = TDataFileHost::TRecoveryAnswer;

class KeptCopies : public DataFileStoreTest {};

// The data file rewritten as a tree without the marks of the saves of this program, as an older program or another
// tool writes it.
void StripMarks(const QString& data) {
  TTreeFilerNode tree;
  ASSERT_TRUE(ReadDataTree(data, tree));
  for (const char* key : {"SaveMark", "DataFileState", "DataFileMark", "DataFileSum"})
    while (tree.DeleteNode(key)) {
    }
  ASSERT_TRUE(IsXMLFile(data) ? tree.SaveToXML(data, false) : tree.SaveToBinary(data));
  ASSERT_TRUE(HeadMark(data).isEmpty());
}

// A session that loads the data file, changes its model and ends without a save (killed): its recovery file holds
// what it had.
void CrashedSession(FakeHost& host, const QString& model) {
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  host.model = model;
  QString error;
  ASSERT_TRUE(store.WriteCopy(RecoveryName(host.ProjectFileName()), error)) << error.toStdString();
}

// A store whose writes and renames into folder fail as a folder the user may not write fails them.
std::unique_ptr<TDataFileStore> RefusedIn(FakeHost& host, const QString& folder) {
  return std::make_unique<TDataFileStore>(
      host,
      [folder](const QString& file, const QByteArray& bytes, QString& error) {
        if (QFileInfo(file).absolutePath() == folder) {
          error = ErrorText(EACCES);
          return false;
        }
        return WriteFileAtomic(file, bytes, error);
      },
      CloneFileAtomic, [](const QString&, const QString&, QString& error) {
        error = ErrorText(EACCES);
        return false;
      });
}

// What a user does to the data file that leaves its bytes as they are, or changes them in place.
struct TAct {
  const char* what;
  bool keepsBytes;
  std::function<bool(const QString& data)> act;  // false: not possible on this system
};

bool SameBytesAgain(const QString& data, bool keepTime) {
  struct stat info {};
  if (::stat(QFile::encodeName(data).constData(), &info) != 0)
    return false;
  const QString other = data + ".copy";
  WriteBytes(other, Bytes(data));
  const timespec times[2] = {info.st_atim, info.st_mtim};
  if (keepTime && ::utimensat(AT_FDCWD, QFile::encodeName(other).constData(), times, 0) != 0)
    return false;
  return ::rename(QFile::encodeName(other).constData(), QFile::encodeName(data).constData()) == 0;
}

const TAct Acts[] = {
    {"its rights set to what they are", true,
     [](const QString& data) { return ::chmod(QFile::encodeName(data).constData(), Stat(data).st_mode & 07777) == 0; }},
    {"its owner set to who it is", true,
     [](const QString& data) {
       return ::chown(QFile::encodeName(data).constData(), Stat(data).st_uid, Stat(data).st_gid) == 0;
     }},
    {"touched", true, [](const QString& data) { return ::utimensat(AT_FDCWD, QFile::encodeName(data).constData(), nullptr, 0) == 0; }},
    {"copied over itself", true, [](const QString& data) { return SameBytesAgain(data, false); }},
    {"restored with its time from a copy", true, [](const QString& data) { return SameBytesAgain(data, true); }},
    {"moved away and back", true,
     [](const QString& data) {
       const QByteArray name = QFile::encodeName(data), away = QFile::encodeName(data + ".away");
       return ::rename(name.constData(), away.constData()) == 0 && ::rename(away.constData(), name.constData()) == 0;
     }},
    {"given a hard link", true,
     [](const QString& data) {
       return ::link(QFile::encodeName(data).constData(), QFile::encodeName(data + ".link").constData()) == 0;
     }},
    {"given a user attribute", true,
     [](const QString& data) {
       return ::setxattr(QFile::encodeName(data).constData(), "user.tag", "x", 1, 0) == 0;
     }},
    {"one letter changed in place, past its head", false,
     [](const QString& data) {
       QFile file(data);
       if (!file.open(QIODevice::ReadWrite))
         return false;
       const QByteArray bytes = file.readAll();
       const qsizetype at = bytes.indexOf("padding") + 30000;
       return at > 20000 && file.seek(at) && file.write("y", 1) == 1;
     }},
};

}  // namespace

// The default answer loads a session's copy exactly when the data file holds the bytes that session last read or
// wrote: whatever leaves them as they are (its rights, owner, times, inode, links, attributes) keeps the default, on a
// data file this program wrote and on one without its marks; a change of its bytes, even in place at the same size
// past the head that holds a save's mark, makes the question say the configuration was saved since.
TEST_F(KeptCopies, TheDefaultLoadsACopyExactlyWhileTheDataFileHoldsTheBytesItsSessionHad) {
  for (const bool binary : {false, true}) {
    for (const bool marked : {true, false}) {
      for (const TAct& act : Acts) {
        if (binary && !act.keepsBytes)
          continue;  // a change in place breaks the compressed form's check: a damaged file, asked about apart
        SCOPED_TRACE(std::string(act.what) + (marked ? ", written by a save" : ", without the saves' marks") +
                     (binary ? ", binary" : ", XML"));
        QTemporaryDir d;
        FakeHost host(d.path());
        host.binFile = binary;
        const QString data = host.ProjectFileName();
        host.model = "start padding" + QString(40000, u'x');
        {
          TDataFileStore store(host);
          ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
        }
        if (!marked)
          StripMarks(data);
        const QString before = ReadModelOf(data);
        CrashedSession(host, "the session's work");
        if (!act.act(data)) {
          std::printf("  not run here: %s (%s)\n", act.what, std::strerror(errno));
          continue;
        }
        const QString dataNow = ReadModelOf(data);
        ASSERT_EQ(dataNow == before, act.keepsBytes);

        FakeHost next(d.path());
        next.binFile = binary;
        const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
        ASSERT_EQ(next.questions.size(), 1);
        const QString& question = next.questions[0];
        EXPECT_EQ(next.preferredAnswers, QList<R>{act.keepsBytes ? R::raLoad : R::raIgnore}) << question.toStdString();
        EXPECT_EQ(next.model, act.keepsBytes ? "the session's work" : dataNow);
        EXPECT_EQ(question.contains("has been saved since that session last read or wrote it"), !act.keepsBytes)
            << question.toStdString();
      }
    }
  }
}

// What is no regular file at a copy's name (a FIFO, a folder, a link to a device) is told, in one line with what it
// is and where, and neither opened, offered nor moved: the start goes on with the data file at once.
TEST_F(KeptCopies, WhatIsNoRegularFileAtACopysNameIsToldAndNeitherOpenedOfferedNorMoved) {
  GTEST_FLAG_SET(death_test_style, "fast");
  enum class At { fifoAndFifo, fifoAndEmptyFile, folder, linkToZero };
  const std::pair<At, const char*> rows[] = {{At::fifoAndFifo, "FIFOs at the emergency copy's and the recovery file's names"},
                                             {At::fifoAndEmptyFile, "a FIFO at the emergency copy's name, an empty recovery file"},
                                             {At::folder, "a folder at the emergency copy's name"},
                                             {At::linkToZero, "a link to /dev/zero at the emergency copy's name"}};
  for (const auto& [at, what] : rows) {
    SCOPED_TRACE(what);
    QTemporaryDir d;
    const QString home = d.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(home));
    FakeHost host(d.path());
    host.emergencyFolders = {home};
    const QString data = host.ProjectFileName();
    host.model = "the data file";
    {
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    const QString copy = EmergencyCopyName(data, home), recovery = RecoveryName(data);
    const QByteArray copyName = QFile::encodeName(copy);
    switch (at) {
    case At::fifoAndFifo:
      ASSERT_EQ(::mkfifo(copyName.constData(), 0600), 0);
      ASSERT_EQ(::mkfifo(QFile::encodeName(recovery).constData(), 0600), 0);
      break;
    case At::fifoAndEmptyFile:
      ASSERT_EQ(::mkfifo(copyName.constData(), 0600), 0);
      WriteBytes(recovery, {});
      break;
    case At::folder:
      ASSERT_TRUE(QDir().mkpath(copy));
      break;
    case At::linkToZero:
      ASSERT_EQ(::symlink("/dev/zero", copyName.constData()), 0);
      break;
    }
    // In a child of its own with a deadline: a start that blocks on a FIFO ends it.
    const auto start = [&] {
      ::alarm(120);
      FakeHost next(d.path());
      next.emergencyFolders = {home};
      next.recoveryAnswer = R::raIgnore;
      TDataFileStore store(next);
      store.Load(data, false, false);
      bool ok = next.model == "the data file";
      for (const QString& question : next.questions)
        ok = ok && !question.contains(copy);
      ok = ok && next.information.size() == 1 && next.information[0].contains("\"" + copy + "\" is a");
      struct stat info {};
      ok = ok && ::lstat(copyName.constData(), &info) == 0 && !S_ISREG(info.st_mode);
      if (!ok)
        std::fprintf(stderr, "model %s; questions: %s; told: %s\n", qPrintable(next.model),
                     qPrintable(next.questions.join(" | ")), qPrintable(next.information.join(" | ")));
      std::_Exit(ok ? 0 : 1);
    };
    EXPECT_EXIT(start(), ::testing::ExitedWithCode(0), "");
  }

  // A session's end whose data the data folder refuses leaves what is no copy at the emergency copy's name as it is,
  // and keeps its copy in the next folder.
  QTemporaryDir d;
  const QString first = d.path() + "/first", second = d.path() + "/second";
  ASSERT_TRUE(QDir().mkpath(first) && QDir().mkpath(second));
  FakeHost host(d.path());
  host.emergencyFolders = {first, second};
  const QString fifo = EmergencyCopyName(host.ProjectFileName(), first);
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  host.model = "unsaved";
  EXPECT_TRUE(RefusedIn(host, d.path())->SaveForClose(true));
  EXPECT_EQ(Stat(fifo).st_mode & S_IFMT, S_IFIFO);
  EXPECT_EQ(Files(first), QStringList());
  EXPECT_EQ(ReadModelOf(EmergencyCopyName(host.ProjectFileName(), second)), "unsaved");
  ASSERT_FALSE(host.journal.isEmpty());
  EXPECT_TRUE(host.journal.last().contains("\"" + fifo + "\" is a FIFO")) << host.journal.last().toStdString();
}

// Copies are written to, and offered from, a folder of the user's own that no other user may write: a copy another
// user planted in a folder anyone may write (as /tmp) is told, never offered, and the session's end keeps none there.
// A copy that is not the user's own is never loaded by a default answer.
TEST_F(KeptCopies, OnlyTheUsersOwnCopiesInFoldersOfTheirOwnAreLoadedByDefault) {
  for (const mode_t rights : {mode_t(0777), mode_t(01777)}) {
    SCOPED_TRACE(rights == 0777 ? "a folder anyone may write" : "a sticky folder anyone may write");
    QTemporaryDir d;
    const QString shared = d.path() + "/shared";
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), rights), 0);
    FakeHost host(d.path() + "/Data");
    ASSERT_TRUE(QDir().mkpath(host.fFolder));
    host.emergencyFolders = {shared};
    const QString data = host.ProjectFileName();
    host.model = "mine";
    {
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    const QString planted = EmergencyCopyName(data, shared);
    WriteBytes(planted, DataFileBytes("another user's"));
    const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(host, data);
    EXPECT_TRUE(host.questions.isEmpty()) << host.questions.join(" | ").toStdString();
    EXPECT_EQ(host.model, "mine");
    ASSERT_EQ(host.information.size(), 1);
    EXPECT_TRUE(host.information[0].contains("\"" + shared + "\" may be written by other users"))
        << host.information[0].toStdString();
    EXPECT_EQ(ReadModelOf(planted), "another user's") << "left where it is";
    // The session ends while the data folder takes no save: the journal says why the folder took no copy.
    const std::unique_ptr<TDataFileStore> ending = RefusedIn(host, host.fFolder);
    host.model = "unsaved";
    EXPECT_FALSE(ending->SaveForClose(true));
    ASSERT_FALSE(host.journal.isEmpty());
    EXPECT_TRUE(host.journal.last().contains("may be written by other users")) << host.journal.last().toStdString();
    EXPECT_EQ(ReadModelOf(planted), "another user's");
  }

  if (::geteuid() != 0) {
    std::printf("  not run: a copy of another user's (only root gives a file away)\n");
    return;
  }
  QTemporaryDir d;
  const QString home = d.path() + "/home";
  ASSERT_TRUE(QDir().mkpath(home));
  FakeHost host(d.path());
  host.emergencyFolders = {home};
  host.model = "the data file";
  const QString data = host.ProjectFileName();
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  CrashedSession(host, "a session's");
  ASSERT_TRUE(QFile::rename(RecoveryName(data), EmergencyCopyName(data, home)));
  ASSERT_EQ(::chown(QFile::encodeName(EmergencyCopyName(data, home)).constData(), 65534, 65534), 0);
  const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(host, data);
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_EQ(host.preferredAnswers, QList<R>{R::raIgnore});
  EXPECT_TRUE(host.questions[0].contains("is not yours")) << host.questions[0].toStdString();
  EXPECT_EQ(host.model, "the data file");
}

// The one move of a copy never replaces a file that took the new name meanwhile; to another disk, where the original
// cannot be removed (a read-only disk), the move is undone and fails with the system's reason: each start's answer
// tells it, and no start copies the same copy into the data folder again.
TEST_F(KeptCopies, AMoveNeverReplacesAFileAndIsUndoneWhereItsOriginalStays) {
  {
    QTemporaryDir d;
    const QString from = d.path() + "/from", to = d.path() + "/to";
    WriteBytes(from, "the copy");
    WriteBytes(to, "took the name meanwhile");
    TDataFileCopies copies;
    QString error;
    EXPECT_FALSE(copies.Move(from, to, &error));
    EXPECT_EQ(error, ErrorText(EEXIST));
    EXPECT_EQ(Bytes(from), "the copy");
    EXPECT_EQ(Bytes(to), "took the name meanwhile");
  }
  TRowsRun rows;
  QTemporaryDir d;
  TFailingFolder readOnly(d.path(), TFolderFault::ffReadOnly);
  if (!rows.Runs(readOnly, "an emergency folder on a read-only disk")) {
    if (rows.None())
      GTEST_SKIP() << rows.NotRun();
    return;
  }
  FakeHost host(d.path() + "/Data");
  ASSERT_TRUE(QDir().mkpath(host.fFolder));
  host.emergencyFolders = {readOnly.Path()};
  const QString data = host.ProjectFileName();
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  const QString copy = EmergencyCopyName(data, readOnly.Path());
  const QByteArray bytes = DataFileBytes("a session's");
  WriteBytes(copy, bytes);
  ASSERT_EQ(::chmod(QFile::encodeName(readOnly.Path()).constData(), 0700), 0) << "a folder of the user's own";
  ASSERT_TRUE(readOnly.Fail());
  host.recoveryAnswer = R::raIgnore;
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    host.errors.clear();
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(ErrorText(EROFS))) << host.errors[0].toStdString();
    for (const QString& name : Files(host.fFolder))
      EXPECT_NE(Bytes(host.fFolder + "/" + name), bytes) << name.toStdString() << " is the copy again";
    EXPECT_EQ(Bytes(copy), bytes);
  }
}

// The temporaries that writes cut short leave beside the data file and the emergency copies, for any of the copies'
// names: the next start removes those whose bytes stand whole elsewhere and those cut short, and offers the one that
// is the only whole copy of its bytes.
TEST_F(KeptCopies, AStartRemovesTemporariesWhoseBytesStandElsewhereAndOffersTheOnlyWholeOne) {
  const QString home = Path("home");
  ASSERT_TRUE(QDir().mkpath(home));
  FakeHost host(dir.path());
  host.emergencyFolders = {home};
  const QString data = host.ProjectFileName();
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  const QByteArray kept = DataFileBytes("kept " + QString(5000, u'k'));
  const QByteArray only = DataFileBytes("only here " + QString(5000, u'o'));
  const QString dated = Path("QuillonData_emergency_20261201_0800.bak");
  WriteBytes(dated, kept);
  const QString mark = ".~quillon-save-AbC123";
  const QString moved = dated + mark;                                      // a move cut between link and rename
  const QString cut = Path("QuillonData_emergency_20261202_0800.bak") + mark;  // a move cut while it wrote
  const QString whole = Path("QuillonData_kept_20261203_0800.bak") + mark;     // a copy no other file holds
  const QString emergency = EmergencyCopyName(data, home) + mark;             // an emergency copy's write
  WriteBytes(moved, kept);
  WriteBytes(cut, kept.left(kept.size() / 2));
  WriteBytes(whole, only);
  WriteBytes(emergency, kept);
  now += 1;
  host.recoveryAnswer = R::raIgnore;
  TDataFileStore store(host);
  store.Load(data, false, false);
  for (const QString& gone : {moved, cut, emergency})
    EXPECT_FALSE(QFileInfo::exists(gone)) << gone.toStdString();
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_TRUE(host.questions[0].contains(whole)) << host.questions[0].toStdString();
  int holding = 0;
  for (const QString& name : Files(dir.path())) {
    EXPECT_FALSE(name.contains(mark)) << name.toStdString();
    holding += Bytes(Path(name)) == only;
  }
  EXPECT_EQ(holding, 1) << "the only whole copy, kept aside among the copies";
  EXPECT_EQ(Bytes(dated), kept);
}

// The save's mark is read at the head of a data file of the binary form whatever the alignment of its texts.
TEST_F(KeptCopies, TheSavesMarkIsReadAtEitherAlignmentOfTheBinaryForm) {
  for (int length = 0; length < 6; ++length) {
    SCOPED_TRACE(length);
    QTemporaryDir d;
    FakeHost host(d.path());
    host.binFile = true;
    host.version = QString(length + 1, u'1');
    const QString mark = QStringLiteral("%1").arg(length, 32, 16, QLatin1Char('a'));
    SetSaveMarkSource([mark] { return mark; });
    TDataFileStore store(host);
    const bool saved = store.Save(TQUILSaveMode::qsmSilent);
    SetSaveMarkSource({});
    ASSERT_TRUE(saved);
    EXPECT_EQ(HeadMark(host.ProjectFileName()), mark);
  }
}

// A start's questions name what they keep and where: the name a damaged data file is kept under, every path on one
// line whatever its characters; the settings page lists the earlier versions of the periodic backup beside the
// backups, and a restore looks at what a chosen file is before reading it whole.
TEST_F(KeptCopies, TheQuestionsNameWhatTheyKeepAndTheListShowsEveryCopy) {
  {
    SCOPED_TRACE("a damaged data file");
    FakeHost host(dir.path());
    const QString data = host.ProjectFileName();
    {
      TDataFileStore store(host);
      for (const char* state : {"older", "newer"}) {
        host.model = state;
        ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      }
    }
    WriteBytes(data, "<?xml damaged");
    host.chosenCopy = 0;
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.questions.size(), 1);
    const QString kept =
        QRegularExpression(R"rx(the damaged file is kept aside as "([^"]+)")rx").match(host.questions[0]).captured(1);
    ASSERT_FALSE(kept.isEmpty()) << host.questions[0].toStdString();
    EXPECT_EQ(Bytes(kept), "<?xml damaged");
    // The earlier versions of the periodic backup are listed among the backups, under names of their own.
    WriteBytes(ChangeFileExt(PeriodicBackupName(data, host.interval, now), ".$$$"), DataFileBytes("earlier today"));
    QStringList shown;
    for (const TListedBackup& listed : ListBackups(data))
      shown << ListedDisplayName(listed);
    EXPECT_TRUE(shown.contains("QuillonData-20261212.$$$")) << shown.join(", ").toStdString();
    EXPECT_EQ(shown.removeDuplicates(), 0);
    // What is no data file is refused from its head.
    const QString notData = Path("QuillonData_kept_20261212_0930.bak");
    WriteBytes(notData, QByteArray(1 << 20, 'z'));
    QFile file(notData);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(ReadBackup(file, TFileVersion::Of(notData), bytes, error));
    EXPECT_TRUE(bytes.isEmpty()) << "not read whole";
    EXPECT_EQ(file.pos(), 0);
    // Nor is it offered as a copy at a copy's name.
    WriteBytes(RecoveryName(data), "\n");
    EXPECT_TRUE(NotACopyText(RecoveryName(data)).contains("is a file that holds no data"));
    EXPECT_TRUE(NotACopyText(notData).contains("is a file that holds no data"));
    EXPECT_TRUE(NotACopyText(data).isEmpty());
  }
  {
    SCOPED_TRACE("a folder with a line break in its name");
    const QString folder = Path("two\nlines");
    ASSERT_TRUE(QDir().mkpath(folder));
    FakeHost host(folder);
    {
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    CrashedSession(host, "a session's");
    host.recoveryAnswer = R::raIgnore;
    TDataFileStore store(host);
    store.Load(host.ProjectFileName(), false, false);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_FALSE(host.questions[0].contains("two\nlines")) << host.questions[0].toStdString();
    EXPECT_TRUE(host.questions[0].contains(QStringLiteral("two\uFFFDlines"))) << host.questions[0].toStdString();
  }
}
