#include "DataFileStoreFixture.h"

#include <QCryptographicHash>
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

// The data file in host's folder saved holding "the data file", and home, a folder of the user's own, the folder for
// its emergency copies.
void SaveWithHome(FakeHost& host, const QString& home) {
  ASSERT_TRUE(QDir().mkpath(home));
  host.emergencyFolders = {home};
  host.model = "the data file";
  TDataFileStore store(host);
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
}

// A folder of its own for the data file, and home in it for its emergency copies; SaveWithHome saves it.
struct TSavedWithHome {
  QTemporaryDir d;
  const QString home = d.path() + "/home";
  FakeHost host{d.path()};
  const QString data = host.ProjectFileName();
};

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

// A row of the acts' table: an act on a data file of either form, written by a save or without the saves' marks. A
// change in place breaks the compressed form's check (a damaged file, asked about apart): it has XML rows alone.
struct TActRow {
  std::string what;
  const TAct* act;
  bool binary;
  bool marked;
};

std::vector<TActRow> ActRows() {
  std::vector<TActRow> rows;
  for (const bool binary : {false, true})
    for (const bool marked : {true, false})
      for (const TAct& act : Acts)
        if (!binary || act.keepsBytes)
          rows.push_back({std::string(act.what) + (marked ? ", written by a save" : ", without the saves' marks") +
                              (binary ? ", binary" : ", XML"),
                          &act, binary, marked});
  return rows;
}

class KeptCopiesActs : public KeptCopies, public ::testing::WithParamInterface<TActRow> {};

// What stands at a name, told without opening it where it is no regular file (a FIFO would wait for a writer): its
// kind, and the bytes of a regular file or where a link leads.
QString WhatStands(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
    return "nothing";
  if (S_ISLNK(info.st_mode))
    return "a link to " + QFileInfo(path).symLinkTarget();
  if (S_ISFIFO(info.st_mode))
    return "a FIFO";
  if (!S_ISREG(info.st_mode))
    return "no regular file";
  return "a file of " + QString::fromLatin1(QCryptographicHash::hash(Bytes(path), QCryptographicHash::Sha256).toHex());
}

// The regular files of folders, not through links, with bytes.
QStringList FilesHolding(const QStringList& folders, const QByteArray& bytes) {
  QStringList holding;
  for (const QString& folder : folders)
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
      const QString file = folder + "/" + name;
      struct stat info {};
      if (::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) && Bytes(file) == bytes)
        holding << file;
    }
  return holding;
}

// How often texts name path, in quotes.
qsizetype TimesNamed(const QStringList& texts, const QString& path) {
  return texts.join("\n").count("\"" + path + "\"");
}

}  // namespace

// The default answer loads a session's copy exactly when the data file holds the bytes that session last read or
// wrote: whatever leaves them as they are (its rights, owner, times, inode, links, attributes) keeps the default, on a
// data file this program wrote and on one without its marks; a change of its bytes, even in place at the same size
// past the head that holds a save's mark, makes the question say the configuration was saved since.
TEST_P(KeptCopiesActs, TheDefaultLoadsACopyExactlyWhileTheDataFileHoldsTheBytesItsSessionHad) {
  const TActRow& row = GetParam();
  const TAct& act = *row.act;
  QTemporaryDir d;
  FakeHost host(d.path());
  host.binFile = row.binary;
  const QString data = host.ProjectFileName();
  host.model = "start padding" + QString(40000, u'x');
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  if (!row.marked)
    StripMarks(data);
  const QString before = ReadModelOf(data);
  CrashedSession(host, "the session's work");
  if (!act.act(data))
    GTEST_SKIP() << "not run: " << act.what << " (" << std::strerror(errno) << ")";
  const QString dataNow = ReadModelOf(data);
  ASSERT_EQ(dataNow == before, act.keepsBytes);

  FakeHost next(d.path());
  next.binFile = row.binary;
  const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
  ASSERT_EQ(next.questions.size(), 1);
  const QString& question = next.questions[0];
  EXPECT_EQ(next.preferredAnswers, QList<R>{act.keepsBytes ? R::raLoad : R::raIgnore}) << question.toStdString();
  EXPECT_EQ(next.model, act.keepsBytes ? "the session's work" : dataNow);
  EXPECT_EQ(question.contains("has been saved since that session last read or wrote it"), !act.keepsBytes)
      << question.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachAct, KeptCopiesActs, ::testing::ValuesIn(ActRows()), TRowNames());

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
    TSavedWithHome saved;
    auto& [d, home, host, data] = saved;
    ASSERT_NO_FATAL_FAILURE(SaveWithHome(host, home));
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
}

// A copy that is not the user's own, where one of theirs would be loaded by the default answer (a session's copy of
// the data file as it stands, readable by all), is loaded only if the user chooses so: the question says whose it is,
// and its default keeps the data file. Another user's file needs root, or a disk of the test's own in a user
// namespace, where the test runs again without root.
TEST_F(KeptCopies, ACopyNotTheUsersOwnIsLoadedOnlyIfTheUserChoosesSo) {
  QTemporaryDir d;
  const QString home = d.path() + "/home";
  ASSERT_TRUE(QDir().mkpath(home));
  const TSmallDisk disk(home, 1 << 20);
  SKIP_WITHOUT_DISK(disk.Mounted()) << disk.Why().toStdString();
  ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0700), 0) << "a folder of the user's own";
  FakeHost host(d.path());
  ASSERT_NO_FATAL_FAILURE(SaveWithHome(host, home));
  const QString data = host.ProjectFileName(), copy = EmergencyCopyName(data, home);
  CrashedSession(host, "a session's");
  WriteBytes(copy, Bytes(RecoveryName(data)));
  ASSERT_TRUE(QFile::remove(RecoveryName(data)));
  ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0644), 0);
  std::string why;
  if (!GiveAway(QFile::encodeName(copy).toStdString(), why))
    GTEST_SKIP() << why;
  ASSERT_NE(Stat(copy).st_uid, ::geteuid());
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
  QTemporaryDir d;
  TFailingFolder readOnly(d.path(), TFolderFault::ffReadOnly);
  SKIP_WITHOUT_DISK(readOnly.Made()) << "not run: an emergency folder on a read-only disk ("
                                      << readOnly.Why().toStdString() << ")";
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
  // Whatever stands before it in the stream, by an odd count of bytes too, as another writer may put it.
  const QString mark = QStringLiteral("0123456789abcdef0123456789abcdef");
  const auto units = [](const QString& text) {
    QByteArray bytes;
    const qint32 count = qint32(text.size());
    bytes.append(reinterpret_cast<const char*>(&count), 4);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
  };
  for (int before = 0; before < 6; ++before) {
    SCOPED_TRACE("the mark " + std::to_string(before) + " bytes further");
    const QByteArray tree = QByteArray(before, '\x01') + units("SaveMark") + QByteArray(8, '\0') + units(mark);
    const QString file = Path("QuillonData.bin");
    WriteBytes(file, qCompress(tree).mid(4));
    EXPECT_EQ(HeadMark(file), mark);
  }
}

// Whether work returned without waiting for a writer of fifo. Where it waits, the FIFO is opened to write once the
// deadline has passed, which ends the wait, and false.
bool ReturnsWithoutWaiting(const QString& fifo, const std::function<void()>& work) {
  std::atomic<bool> done{false};
  std::thread worker([&] {
    work();
    done = true;
  });
  const bool returned = WaitUntil([&] { return done.load(); });
  while (!done) {
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0)
      ::close(writer);
    std::this_thread::yield();
  }
  worker.join();
  return returned;
}

// Nothing that reads a copy of the data opens it so that it would wait for a writer: each way the program opens a
// copy, met with a FIFO at the name it opens (as where one took a file's place after the name was looked at), returns
// at once and takes nothing from it, and so does a session's end that looks for what the data file lacks where a
// FIFO took its place.
TEST_F(KeptCopies, NothingThatReadsACopyWaitsForAFifosWriter) {
  const QString fifo = Path("QuillonData-00.bak"), file = Path("QuillonData-01.bak");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  WriteBytes(file, DataFileBytes("a copy"));
  struct TOpening {
    const char* what;
    std::function<bool()> takes;  // whether it took anything from the FIFO
  };
  TDataFileCopies copies;
  const TOpening openings[] = {
      {"the opening of a copy", [&] { QFile in; return OpenRegular(fifo, in); }},
      {"the opening that sums", [&] { TSummingReader in; return in.OpenRegular(fifo); }},
      {"the read of a tree", [&] { TTreeFilerNode tree; TDataState read; return ReadTreeFile(fifo, tree, &read); }},
      {"the checksum", [&] { return !FileSum(fifo).isEmpty(); }},
      {"the older checksum", [&] { return !Fingerprint(fifo).isEmpty(); }},
      {"the save's mark", [&] { return !HeadMark(fifo).isEmpty(); }},
      {"whether it looks complete", [&] { return LooksComplete(fifo); }},
      {"a copy of it", [&] { QString error; return CopyWith(WriteFileAtomic, fifo, Path("copied"), error); }},
      {"a copy through a temporary", [&] { QString error; return CopyFileAtomic(fifo, Path("copied"), error); }},
      {"a clone", [&] { QString error; return CloneFileAtomic(fifo, Path("cloned"), error); }},
      {"the comparison of two copies", [&] { return copies.SameBytes(file, fifo); }},
  };
  for (const TOpening& opening : openings) {
    SCOPED_TRACE(opening.what);
    bool took = true;
    EXPECT_TRUE(ReturnsWithoutWaiting(fifo, [&] { took = opening.takes(); })) << "it waited for a writer";
    EXPECT_FALSE(took);
    EXPECT_FALSE(NameTaken(Path("copied")) || NameTaken(Path("cloned")));
  }
  // A session without a folder for an emergency copy ends while a FIFO stands at the data file's name.
  FakeHost host(dir.path());
  const QString data = host.ProjectFileName();
  TDataFileStore store(host);
  store.Load(data, true, false);
  ASSERT_TRUE(QFile::remove(data) || !QFileInfo::exists(data));
  ASSERT_EQ(::mkfifo(QFile::encodeName(data).constData(), 0600), 0);
  host.model = "unsaved";
  bool kept = true;
  EXPECT_TRUE(ReturnsWithoutWaiting(data, [&] { kept = store.SaveForClose(true); })) << "it waited for a writer";
  EXPECT_FALSE(kept);
  ASSERT_FALSE(host.journal.isEmpty());
  EXPECT_TRUE(host.journal.last().contains("The changes since the last save")) << host.journal.last().toStdString();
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

// What is no copy of the data at a copy's name (a picture, another kind of XML or tree, a zlib stream of other bytes,
// an empty file, zeros, a FIFO, a link) is no copy from its head, whatever its first bytes: at the emergency copy's
// name, an older emergency copy's, a save's temporary, or at a backup's that the saves write over, it is told once at
// each start in one line that names it, never offered, moved, renamed or removed, and it stays where it is through
// the saves and the session's end, which keeps its copy in the next folder. At the recovery file's name it is told
// with what the next save does there. A save does the same with every copy's name as the one before it, but for the
// rotating backup it writes, which goes round in three saves.
TEST_F(KeptCopies, WhatIsNoCopyAtACopysNameStaysWhereItIsAndIsToldOnceAtEachStart) {
  struct TNoCopy {
    const char* what;
    std::function<void(const QString& at, const QString& elsewhere)> make;
    bool regular;  // a regular file with bytes of its own
  };
  const auto write = [](const QByteArray& bytes) {
    return [bytes](const QString& at, const QString&) { WriteBytes(at, bytes); };
  };
  const TNoCopy kinds[] = {
      {"an SVG picture",
       write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1\"/>\n"),
       true},
      {"a zlib stream of other bytes", write(qCompress(QByteArray(3000, 'q') + "no tree").mid(4)), true},
      {"a tree file whose root is named",
       write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE Name=\"Project\">\r\n  <Projects>x</Projects>\r\n"
             "</NODE>\r\n"),
       true},
      {"an empty file", write({}), false},
      {"a file of zeros", write(QByteArray(8192, '\0')), true},
      {"a PNG picture", write(QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'p')), true},
      {"a FIFO", [](const QString& at, const QString&) {
         ASSERT_EQ(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
       }, false},
      {"a symbolic link to a copy of the data", [](const QString& at, const QString& elsewhere) {
         ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(at).constData()), 0);
       }, false},
  };
  enum class At { emergency, olderEmergency, recovery, recoveryTemporary, dataTemporary, emergencyTemporary, rotating,
                  periodic };
  const std::pair<At, const char*> places[] = {
      {At::emergency, "the emergency copy's name"},
      {At::olderEmergency, "an older emergency copy's name"},
      {At::recovery, "the recovery file's name"},
      {At::recoveryTemporary, "the name of a temporary of the recovery file"},
      {At::dataTemporary, "the name of a temporary of the data file"},
      {At::emergencyTemporary, "the name of a temporary of the emergency copy"},
      {At::rotating, "the first rotating backup's name, the data file missing"},
      {At::periodic, "the day's backup's name, the data file missing"},
  };
  const QByteArray dataBytes = DataFileBytes("the data file"), elsewhereBytes = DataFileBytes("elsewhere");
  for (const auto& [place, where] : places)
    for (const TNoCopy& kind : kinds) {
      SCOPED_TRACE(std::string(kind.what) + " at " + where);
      QTemporaryDir d;
      const QString home = d.path() + "/home", second = d.path() + "/second", folder = d.path() + "/Data";
      for (const QString& made : {home, second, folder})
        ASSERT_TRUE(QDir().mkpath(made));
      FakeHost host(folder);
      host.emergencyFolders = {home, second};
      const QString data = host.ProjectFileName();
      const bool missing = place == At::rotating || place == At::periodic;
      if (!missing) {
        WriteBytes(data, dataBytes);
      }
      const QString emergency = EmergencyCopyName(data, home);
      const QString mark = ".~quillon-save-Ab12Cd";
      const QString at = [&] {
        switch (place) {
        case At::emergency: return emergency;
        case At::olderEmergency: return home + "/" + QFileInfo(emergency).completeBaseName() + "_20261201_0800.bak";
        case At::recovery: return RecoveryName(data);
        case At::recoveryTemporary: return RecoveryName(data) + mark;
        case At::dataTemporary: return data + mark;
        case At::emergencyTemporary: return emergency + mark;
        case At::rotating: return RotatingBackupName(data, 0);
        case At::periodic: return PeriodicBackupName(data, host.interval, now);
        }
        return QString();
      }();
      const QString elsewhere = d.path() + "/elsewhere.xml";
      WriteBytes(elsewhere, elsewhereBytes);
      ASSERT_NO_FATAL_FAILURE(kind.make(at, elsewhere));
      const QString before = WhatStands(at);
      const QByteArray bytes = kind.regular ? Bytes(at) : QByteArray();
      const QStringList folders{folder, home, second};
      const auto stays = [&](const char* when) {
        EXPECT_EQ(WhatStands(at), before) << when;
        if (kind.regular) {
          EXPECT_EQ(FilesHolding(folders, bytes), QStringList{at}) << when << ": moved, renamed or copied";
        }
      };
      // Two starts, the saves of a session and its end between them; the second start loads the session's copy and
      // saves at once.
      const int saves = place == At::rotating ? 3 : 1;
      for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE("start " + std::to_string(start));
        FakeHost next(folder);
        next.emergencyFolders = host.emergencyFolders;
        const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
        EXPECT_FALSE(next.terminated);
        for (const QString& question : next.questions)
          EXPECT_FALSE(question.contains(at)) << question.toStdString();
        EXPECT_EQ(TimesNamed(next.information, at), 1) << next.information.join(" | ").toStdString();
        if (place == At::recovery) {
          EXPECT_TRUE(next.information.join("").contains("the next save puts its own there"))
              << next.information.join(" | ").toStdString();
          stays("at start");
          break;
        }
        stays("at start");
        if (start == 2) {
          EXPECT_EQ(next.model, "the session's end");
          break;
        }
        EXPECT_EQ(next.model, missing ? "initial" : "the data file");
        for (int save = 1; save <= saves; ++save) {
          next.model = "saved " + QString::number(save);
          ASSERT_TRUE(store->Save(TQUILSaveMode::qsmSilent)) << next.silentFailures.join(" | ").toStdString();
        }
        stays("after the saves");
        // The session ends while the data folder takes no save: its copy goes to the first folder that takes it.
        next.model = "the session's end";
        const std::unique_ptr<TDataFileStore> ending = RefusedIn(next, folder);
        EXPECT_TRUE(ending->SaveForClose(true)) << next.journal.join(" | ").toStdString();
        stays("after the session's end");
        const QString kept = EmergencyCopyName(data, place == At::emergency ? second : home);
        EXPECT_EQ(ReadModelOf(kept), "the session's end");
        if (place == At::emergency) {
          EXPECT_EQ(TimesNamed(next.journal, at), 1) << next.journal.join(" | ").toStdString();
        }
      }
    }
}

// A temporary that holds the only copy of a save's bytes (the complete file of a write cut before its rename) is
// never removed for its time: dated an hour before the data file, as a clock or a copy leaves it, it is offered at
// start, and the default answer, which its bytes decide, loads the session's work it holds; one that appears during a
// session is kept aside among the copies by the next save. A copy dated ahead of a data file that was written since
// is offered without a word of which is newer, and the default keeps the data file and names where the copy goes.
TEST_F(KeptCopies, AWholeTemporaryIsNeverRemovedForItsTime) {
  const QString mark = ".~quillon-save-Ab12Cd";
  enum class For { recovery, data, emergency };
  const std::pair<For, const char*> targets[] = {{For::recovery, "the recovery file's temporary"},
                                                 {For::data, "the data file's temporary"},
                                                 {For::emergency, "the emergency copy's temporary"}};
  // Dates the file seconds after the data file.
  const auto date = [](const QString& file, const QString& data, int seconds) {
    struct stat info = Stat(data);
    info.st_mtim.tv_sec += seconds;
    const timespec times[2] = {info.st_mtim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
  };
  for (const auto& [target, what] : targets) {
    SCOPED_TRACE(what);
    TSavedWithHome saved;
    auto& [d, home, host, data] = saved;
    ASSERT_NO_FATAL_FAILURE(SaveWithHome(host, home));
    const QString temporary = (target == For::recovery ? RecoveryName(data)
                               : target == For::data   ? data
                                                       : EmergencyCopyName(data, home)) +
                              mark;
    {
      SCOPED_TRACE("found at start, dated an hour before the data file");
      CrashedSession(host, "the session's work, one more activity");
      ASSERT_TRUE(QFile::rename(RecoveryName(data), temporary));
      date(temporary, data, -3600);
      FakeHost next(d.path());
      next.emergencyFolders = {home};
      const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
      ASSERT_EQ(next.questions.size(), 1);
      EXPECT_TRUE(next.questions[0].contains(temporary)) << next.questions[0].toStdString();
      EXPECT_EQ(next.model, "the session's work, one more activity");
      EXPECT_FALSE(QFileInfo::exists(temporary));
    }
    {
      SCOPED_TRACE("dated ahead of a data file written since its session had it");
      CrashedSession(host, "another session's work");
      const QString away = home + "/away";
      ASSERT_TRUE(QFile::rename(RecoveryName(data), away));
      {
        TDataFileStore store(host);
        store.Load(data, false, false);
        host.model = "written since";
        ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      }
      ASSERT_TRUE(QFile::rename(away, temporary));
      date(temporary, data, 3600);
      const QByteArray bytes = Bytes(temporary);
      FakeHost next(d.path());
      next.emergencyFolders = {home};
      const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
      ASSERT_EQ(next.questions.size(), 1);
      const QString& question = next.questions[0];
      EXPECT_EQ(next.preferredAnswers, QList<R>{R::raIgnore});
      EXPECT_EQ(next.model, "written since");
      EXPECT_FALSE(question.contains("is the newer")) << question.toStdString();
      const QStringList kept = FilesHolding({d.path()}, bytes);
      ASSERT_EQ(kept.size(), 1);
      EXPECT_TRUE(kept[0].contains("_cut_save_")) << kept[0].toStdString();
      EXPECT_TRUE(question.contains("\"" + kept[0] + "\"")) << question.toStdString();
    }
    if (target == For::emergency)
      continue;  // a save looks over the data file's folder, where it changed
    {
      SCOPED_TRACE("appearing during a session");
      FakeHost next(d.path());
      next.emergencyFolders = {home};
      TDataFileStore store(next);
      store.Load(data, false, false);
      WriteBytes(temporary, DataFileBytes("only in the temporary"));
      date(temporary, data, -3600);
      const QByteArray bytes = Bytes(temporary);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      const QStringList kept = FilesHolding({d.path()}, bytes);
      ASSERT_EQ(kept.size(), 1);
      EXPECT_TRUE(kept[0].contains("_cut_save_")) << kept[0].toStdString();
    }
  }
}

// The folders a session's end keeps its copy in are judged as a start judges them: a folder yet to be made under one
// that others may write and where they may remove what is not theirs (no sticky bit) is not made, and the copy goes to
// the next folder of the user's own, which the journal tells.
TEST_F(KeptCopies, ASessionsEndMakesNoFolderUnderOneOthersMayWrite) {
  for (const mode_t rights : {mode_t(0777), mode_t(0770)}) {
    SCOPED_TRACE(rights == 0777 ? "a folder anyone may write" : "a folder its group may write");
    QTemporaryDir d;
    const QString shared = d.path() + "/share", home = d.path() + "/home";
    ASSERT_TRUE(QDir().mkpath(shared) && QDir().mkpath(home));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), rights), 0);
    const QString unmade = shared + "/Quillon";
    FakeHost host(d.path() + "/Data");
    ASSERT_TRUE(QDir().mkpath(host.fFolder));
    host.emergencyFolders = {unmade, home};
    {
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    {
      TDataFileStore store(host);
      store.Load(host.ProjectFileName(), false, false);
    }
    ASSERT_EQ(host.information.size(), 1);
    EXPECT_TRUE(host.information[0].contains("\"" + shared + "\" may be written by other users"))
        << host.information[0].toStdString();
    host.model = "unsaved";
    EXPECT_TRUE(RefusedIn(host, host.fFolder)->SaveForClose(true));
    EXPECT_FALSE(NameTaken(unmade)) << "made under a folder others may write";
    EXPECT_EQ(ReadModelOf(EmergencyCopyName(host.ProjectFileName(), home)), "unsaved");
    ASSERT_FALSE(host.journal.isEmpty());
    EXPECT_TRUE(host.journal.last().contains("\"" + shared + "\" may be written by other users"))
        << host.journal.last().toStdString();
  }
}

// No file of data is kept twice under a dated name beside the data file. A copy found at start that holds the bytes
// of a copy kept already is named by the question as kept there, and goes; a data file put aside for a copy loaded in
// its place, whose bytes a dated copy holds already, goes as well.
TEST_F(KeptCopies, NoDatedCopyIsKeptBesideOneOfTheSameBytes) {
  // The dated copies of folder that hold the bytes of another.
  const auto twice = [](const QString& folder) {
    QStringList dated, twice;
    for (const QString& name : Files(folder))
      if (IsDatedCopyName(name)) {
        for (const QString& other : dated)
          if (Bytes(folder + "/" + other) == Bytes(folder + "/" + name))
            twice << other + " and " + name;
        dated << name;
      }
    return twice;
  };
  FakeHost host(dir.path());
  const QString data = host.ProjectFileName(), recovery = RecoveryName(data);
  host.model = "the data file";
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  {
    SCOPED_TRACE("a recovery file of the bytes of a copy kept, kept aside");
    CrashedSession(host, "a session's");
    const QString kept = Path("QuillonData_recovery_20261201_0800.bak");
    WriteBytes(kept, Bytes(recovery));
    host.recoveryAnswer = R::raIgnore;
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].contains("\"Ignore\" removes \"" + recovery + "\", which holds the same data as \"" +
                                           kept + "\""))
        << host.questions[0].toStdString();
    EXPECT_FALSE(QFileInfo::exists(recovery));
    EXPECT_EQ(twice(dir.path()), QStringList());
    EXPECT_EQ(host.model, "the data file");
  }
  {
    SCOPED_TRACE("a data file of the bytes of a copy kept, put aside for the copy loaded");
    host.questions.clear();
    CrashedSession(host, "another session's");
    WriteBytes(Path("QuillonData_kept_20261202_0800.bak"), Bytes(data));
    host.recoveryAnswer = R::raLoad;
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.model, "another session's");
    EXPECT_EQ(twice(dir.path()), QStringList());
  }
}

namespace {

// A folder of the user's own that only the user may use, as lstat tells it.
bool IsOwnPrivate(const QString& folder) {
  struct stat info {};
  return ::lstat(QFile::encodeName(folder).constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
         info.st_uid == ::geteuid() && (info.st_mode & 07777) == 0700;
}

// The paragraphs of a text told at start, as the information box shows them: a blank line between them.
QStringList Paragraphs(const QString& text) {
  return text.split("\r\n\r\n");
}

}  // namespace

// The tester's start: a home folder that every user may write, without ".local", and a data folder on a read-only
// disk. The session's end keeps its change in a folder the user makes in a shared folder with the sticky bit (as
// /var/tmp), which only the user may use; the journal says where, and names the home folder once, which it judged for
// both folders it passed over. The next start offers that copy and loads it, and names the home folder once.
TEST_F(KeptCopies, ASessionsEndWhoseHomeOthersMayWriteKeepsItsCopyInAFolderOfItsOwn) {
  QTemporaryDir d;
  TFailingFolder readOnly(d.path(), TFolderFault::ffReadOnly);
  SKIP_WITHOUT_DISK(readOnly.Made()) << "A read-only disk cannot be mounted here: " << readOnly.Why().toStdString();
  const QString home = d.path() + "/home", shared = d.path() + "/tmp";
  ASSERT_TRUE(QDir().mkpath(home) && QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString own = shared + "/Quillon-" + QString::number(::geteuid());
  FakeHost host(readOnly.Path());
  host.emergencyFolders = {home + "/.local/share/Quillon", home, own};
  const QString data = host.ProjectFileName();
  host.model = "the data file";
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  ASSERT_TRUE(readOnly.Fail());
  host.holdsDataFolder = false;  // a read-only folder takes no lock file
  {
    TDataFileStore store(host);
    store.Load(data, false, false);
    ASSERT_EQ(host.model, "the data file");
    host.model = "the session's change";
    EXPECT_TRUE(store.SaveForClose(true));
  }
  const QString copy = EmergencyCopyName(data, own);
  EXPECT_EQ(ReadModelOf(copy), "the session's change");
  EXPECT_TRUE(IsOwnPrivate(own));
  EXPECT_FALSE(NameTaken(home + "/.local")) << "nothing is made in a folder others may write";
  ASSERT_EQ(host.journal.size(), 1);
  EXPECT_EQ(TimesNamed(host.journal, home), 1) << host.journal[0].toStdString();
  EXPECT_TRUE(host.journal[0].contains("Your data was kept in \"" + copy + "\"")) << host.journal[0].toStdString();

  FakeHost next(readOnly.Path());
  next.emergencyFolders = host.emergencyFolders;
  next.holdsDataFolder = false;
  const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
  ASSERT_EQ(next.questions.size(), 1);
  EXPECT_TRUE(next.questions[0].contains("\"" + copy + "\"")) << next.questions[0].toStdString();
  EXPECT_EQ(next.model, "the session's change");
  ASSERT_EQ(next.information.size(), 1);
  EXPECT_EQ(TimesNamed(next.information, home), 1) << next.information[0].toStdString();
}

// What stands at the name of a folder of the user's own in a shared folder.
namespace {

enum class TSharedAt { ownPrivate, anothersFolder, link, openToAll, sharedIsAnothers, linkAtTheCopysName };
struct TSharedRow {
  TSharedAt at;
  const char* what;
  bool givesAway;  // a folder of another user's: root's to give, else one shown so through an ID-mapped mount
  int kept;        // the name the copy is kept under: 0 the first, 1 the next; -1 none
};
const TSharedRow SharedRows[] = {
    {TSharedAt::ownPrivate, "a folder of the user's own that only the user may use", false, 0},
    {TSharedAt::anothersFolder, "another user's folder", true, 1},
    {TSharedAt::link, "a symbolic link to a folder of the user's own", false, 1},
    {TSharedAt::openToAll, "a folder of the user's own open to all", false, 1},
    {TSharedAt::sharedIsAnothers, "a shared folder that another user owns", true, -1},
    {TSharedAt::linkAtTheCopysName, "a folder of the user's own whose copy's name holds a link of the user's own",
     false, 1}};
class KeptCopiesInASharedFolder : public KeptCopies, public ::testing::WithParamInterface<TSharedRow> {};

}  // namespace

// What stands at the name of the folder a session's end makes in a shared folder with the sticky bit: a folder of the
// user's own that only the user may use serves; another user's folder, a symbolic link (to a folder of the user's own
// too) and a folder of the user's own open to all are neither used nor followed: each is told once, and the next name
// is taken, where the next start finds the copy and tells them again, each in a paragraph of its own; so is a link at
// the copy's name in a folder of the user's own there. A shared folder that another user owns, who may remove what
// others put in it, takes nothing.
TEST_P(KeptCopiesInASharedFolder, AFolderOfItsOwnThereIsNeverOneAnotherUserPutThere) {
  using At = TSharedAt;
  const TSharedRow& row = GetParam();
  QTemporaryDir d;
  const QString home = d.path() + "/home", shared = d.path() + "/tmp", elsewhere = d.path() + "/elsewhere";
  for (const QString& folder : {home, shared, elsewhere, d.path() + "/Data"})
    ASSERT_TRUE(QDir().mkpath(folder));
  // Without root, a folder is given away through an ID mapping, which takes a disk of the test's own.
  std::optional<TSmallDisk> disk;
  if (row.givesAway && ::geteuid() != 0) {
    disk.emplace(shared, 1 << 20);
    SKIP_WITHOUT_DISK(disk->Mounted()) << "not run: " << row.what << " (" << disk->Why().toStdString() << ")";
  }
  const auto giveAway = [&row](const QString& folder) {
    std::string why;
    if (!GiveAway(QFile::encodeName(folder).toStdString(), why))
      return "not run: " + std::string(row.what) + " (" + why + ")";
    return std::string();
  };
  ASSERT_EQ(::chmod(QFile::encodeName(home).constData(), 0777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(elsewhere).constData(), 0700), 0);
  const QString own = shared + "/Quillon-" + QString::number(::geteuid());
  const QByteArray ownName = QFile::encodeName(own);
  FakeHost host(d.path() + "/Data");
  host.emergencyFolders = {home, own};
  const QString data = host.ProjectFileName(), copyInOwn = EmergencyCopyName(data, own);
  switch (row.at) {
  case At::ownPrivate:
    ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
    break;
  case At::anothersFolder:
    ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
    if (const std::string why = giveAway(own); !why.empty())
      GTEST_SKIP() << why;
    break;
  case At::link:
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(), ownName.constData()), 0);
    break;
  case At::openToAll:
    ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
    ASSERT_EQ(::chmod(ownName.constData(), 0777), 0);
    break;
  case At::sharedIsAnothers:
    if (const std::string why = giveAway(shared); !why.empty())
      GTEST_SKIP() << why;
    break;
  case At::linkAtTheCopysName:
    ASSERT_EQ(::mkdir(ownName.constData(), 0700), 0);
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere + "/copy").constData(), QFile::encodeName(copyInOwn).constData()),
              0);
    break;
  }
  if (row.givesAway) {
    ASSERT_NE(Stat(row.at == At::sharedIsAnothers ? shared : own).st_uid, ::geteuid()) << "another user's";
  }
  const QString keptIn = row.kept < 0 ? QString() : OwnFolderNames(own)[row.kept];
  const QString told = row.at == At::sharedIsAnothers     ? shared
                       : row.at == At::linkAtTheCopysName ? copyInOwn
                       : row.kept == 1                    ? own
                                                          : QString();
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  host.model = "unsaved";
  EXPECT_EQ(RefusedIn(host, host.fFolder)->SaveForClose(true), !keptIn.isEmpty());
  ASSERT_EQ(host.journal.size(), 1);
  const QString& journal = host.journal[0];
  if (!keptIn.isEmpty()) {
    EXPECT_EQ(ReadModelOf(EmergencyCopyName(data, keptIn)), "unsaved");
    EXPECT_TRUE(IsOwnPrivate(keptIn));
    EXPECT_TRUE(journal.contains("Your data was kept in \"" + EmergencyCopyName(data, keptIn) + "\""))
        << journal.toStdString();
  } else {
    EXPECT_FALSE(NameTaken(own)) << "made in a folder another user may empty";
  }
  EXPECT_EQ(Files(elsewhere), QStringList()) << "written through a link";
  if (row.kept == 1) {
    EXPECT_EQ(QDir(own).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System),
              row.at == At::linkAtTheCopysName ? QStringList{QFileInfo(copyInOwn).fileName()} : QStringList())
        << "written into what another user may change, or beside a link at the copy's name";
  }
  if (!told.isEmpty()) {
    EXPECT_EQ(TimesNamed(host.journal, told), 1) << journal.toStdString();
  }

  FakeHost next(host.fFolder);
  next.emergencyFolders = host.emergencyFolders;
  const std::unique_ptr<TDataFileStore> store = StartTakingTheDefault(next, data);
  EXPECT_EQ(next.model, keptIn.isEmpty() ? "state" : "unsaved");
  ASSERT_EQ(next.information.size(), 1);
  const QStringList paragraphs = Paragraphs(next.information[0]);
  EXPECT_EQ(paragraphs.size(), told.isEmpty() ? 1 : 2) << next.information[0].toStdString();
  for (const QString& paragraph : paragraphs)
    EXPECT_FALSE(paragraph.contains('\r') || paragraph.contains('\n')) << paragraph.toStdString();
  EXPECT_EQ(TimesNamed(next.information, home), 1) << next.information[0].toStdString();
  if (!told.isEmpty()) {
    EXPECT_EQ(TimesNamed(next.information, told), 1) << next.information[0].toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(EachName, KeptCopiesInASharedFolder, ::testing::ValuesIn(SharedRows), TRowNames());

// A folder for copies that is not made yet holds no copy that a start passes over: why it could not serve (here, the
// folder it would be made in may be written by every user) is told only where no folder before it serves, as a
// session's end would then need it. A folder that stands is told wherever it comes.
TEST_F(KeptCopies, AFolderNotMadeYetIsToldOnlyWhereNoFolderBeforeItServes) {
  QTemporaryDir d;
  const QString own = d.path() + "/own", open = d.path() + "/open", alsoOpen = d.path() + "/also-open";
  for (const auto& [folder, mode] : {std::pair{own, 0700}, std::pair{open, 0777}, std::pair{alsoOpen, 0777}}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), mode), 0);
  }
  const QString notMade = alsoOpen + "/Quillon";
  const struct {
    const char* what;
    QStringList folders;
    QStringList usable;
    QStringList named;  // the folders the told lines name, one line each
  } cases[] = {
      {"after a folder that serves", {own, notMade}, {own}, {}},
      {"after a folder that does not serve", {open, notMade}, {}, {open, alsoOpen}},
      {"a folder that stands, after one that serves", {own, open}, {own}, {open}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    QStringList told;
    EXPECT_EQ(TDataFileCopies::PrivateFolders(c.folders, &told), c.usable);
    ASSERT_EQ(told.size(), c.named.size()) << told.join("\n").toStdString();
    for (qsizetype i = 0; i < told.size(); ++i)
      EXPECT_TRUE(told[i].contains('"' + c.named[i] + '"')) << told[i].toStdString();
  }
}

// Why a folder for copies cannot serve names what stands in its way: a folder of another user's that no other user
// may write is not the user's; a folder not made yet whose nearest folder is another user's is told with the folder
// that is missing on its way (as /var/tmp may be, under root's /var); a file at a folder's name is a file. A start
// tells each so.
TEST_F(KeptCopies, WhyAFolderForCopiesCannotServeNamesWhatStandsInItsWay) {
  if (const std::string why = WhyNobodyCannotReach(QDir::tempPath().toStdString()); ::geteuid() == 0 && !why.empty())
    GTEST_SKIP() << "not run: " << why;
  QTemporaryDir d;
  ASSERT_EQ(::chmod(QFile::encodeName(d.path()).constData(), 0755), 0);
  const QString file = d.path() + "/file";
  WriteBytes(file, "no folder");
  QString missing = QDir::rootPath() + "quillon-missing";
  for (int n = 1; NameTaken(missing); ++n)
    missing = QDir::rootPath() + "quillon-missing-" + QString::number(n);
  // The root folder is root's: root acts as nobody.
  const TUnprivileged nobody;
  ASSERT_TRUE(nobody.Acting()) << nobody.Why();
  const struct {
    const char* what;
    QString folder;
    QString told;
  } rows[] = {
      {"another user's folder", QDir::rootPath(), "The folder \"/\" is not yours ("},
      {"a folder not made yet in a missing folder under another user's", missing + "/tmp/Quillon-1",
       "The folder \"" + missing + "\" is missing, and Quillon makes no folder for copies of its data in \"/\", which "
       "is not yours ("},
      {"a file at the folder's name", file, "\"" + file + "\" is a file, not a folder of your own"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    QString why;
    EXPECT_FALSE(IsPrivateFolder(row.folder, why));
    EXPECT_TRUE(why.startsWith(row.told)) << why.toStdString();
    EXPECT_FALSE(why.contains("may be written by other users")) << why.toStdString();
    QStringList told;
    EXPECT_EQ(TDataFileCopies::PrivateFolders({row.folder}, &told), QStringList());
    EXPECT_EQ(told, QStringList{why});
  }
  EXPECT_FALSE(NameTaken(missing));
}

// Every name in a start's question stands on one line, whatever line breaks the data folder's name holds: the copy
// offered, and the names that the answers keep files aside under, the data file's "_recovery_backup_" name in the OK
// line too. Here the complete file of a save cut at its rename, whose session last had an earlier state of the data
// file, is asked about.
TEST_F(KeptCopies, EveryNameInAStartsQuestionStandsOnOneLine) {
  const QString folder = Path("two\nlines");
  ASSERT_TRUE(QDir().mkpath(folder));
  FakeHost host(folder);
  const QString data = host.ProjectFileName();
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    host.model = "cut at its rename";
    QString error;
    ASSERT_TRUE(store.WriteCopy(data + ".~quillon-save-Q7x2Lm", error)) << error.toStdString();
    host.holdsDataFolder = false;  // the cut file stays while the data file is saved again
    host.model = "saved since";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  FakeHost next(folder);
  next.recoveryAnswer = R::raIgnore;
  TDataFileStore store(next);
  store.Load(data, false, false);
  ASSERT_EQ(next.questions.size(), 1);
  const QString& question = next.questions[0];
  const QString shownFolder = Path(QStringLiteral("two\uFFFDlines"));
  EXPECT_TRUE(question.contains("- Press \"OK\" to load the copy instead: the configuration is kept aside as \"" +
                                shownFolder + "/QuillonData_recovery_backup_"))
      << question.toStdString();
  const QStringList parts = question.split('"');
  for (qsizetype i = 1; i < parts.size(); i += 2)
    EXPECT_FALSE(parts[i].contains('\n') || parts[i].contains('\r')) << parts[i].toStdString();
}
