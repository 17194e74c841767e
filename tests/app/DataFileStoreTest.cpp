#include "DataFileStoreFixture.h"
#include "support/Acl.h"

#include <QBuffer>
#include <map>
#include <span>

TEST(DataFileNames, StampsPerBackupInterval) {
  const TDateTime t = EncodeDateTime(2027, 1, 1, 14, 5, 0, 0);  // a Friday in ISO week 53 of 2026
  EXPECT_EQ(PeriodicBackupStamp(0, t), "20270101-14");
  EXPECT_EQ(PeriodicBackupStamp(1, t), "20270101");
  EXPECT_EQ(PeriodicBackupStamp(2, t), "2026-53");
  EXPECT_EQ(PeriodicBackupStamp(3, t), "2027-01");
  EXPECT_EQ(PeriodicBackupName("/d/QuillonData.xml", 4, t), "/d/QuillonData.bak");
  EXPECT_EQ(PeriodicBackupName("/d/QuillonData.xml", 1, t), "/d/QuillonData-20270101.bak");
  EXPECT_EQ(RotatingBackupName("/d/QuillonData.bin", 2), "/d/QuillonData-02.bak");
  EXPECT_EQ(RecoveryName("/d/QuillonData.xml"), "/d/QuillonData.recovery");
}

TEST_F(DataFileStoreTest, AWriteTheSystemCutsShortNamesTheSystemsReasonAndLeavesNoFile) {
  const QByteArray big(5000, 'x');
  QFile source(Path("source.bin"));
  ASSERT_TRUE(source.open(QIODevice::WriteOnly) && source.write(big) == big.size());
  source.close();
  const std::function<bool(QString&)> writes[] = {
      [&](QString& error) { return WriteFileAtomic(Path("big.xml"), big, error); },
      [&](QString& error) {
        return WriteFileAtomicMade(
            Path("big.xml"), [&](QIODevice& out) { return out.write(big) == big.size(); }, error);
      },
      [&](QString& error) { return CopyFileAtomic(Path("source.bin"), Path("big.xml"), error); },
  };
  for (const auto& write : writes) {
    QString error;
    EXPECT_FALSE(WithSmallFileLimit([&] { return write(error); }));
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(Files(dir.path()), QStringList{"source.bin"});
    EXPECT_TRUE(write(error)) << error.toStdString();
    EXPECT_EQ(Bytes(Path("big.xml")), big);
    QFile::remove(Path("big.xml"));
  }
  QString error;
  EXPECT_FALSE(WriteFileAtomicMade(Path("big.xml"), [](QIODevice& out) { return out.write("part") < 0; }, error))
      << "content that cannot be made is no file";
  EXPECT_EQ(Files(dir.path()), QStringList{"source.bin"});
}

// With the system's writer a save's bytes go into the recovery file as they are made: its files hold the bytes
// that a writer of whole files is handed, in both forms; when the disk refuses them, the save fails with the
// system's reason and the data file stays as it was.
TEST_F(DataFileStoreTest, BytesWrittenAsTheyAreMadeAreTheWholeBytesAndAFailedWriteKeepsTheDataFile) {
  // Letters that do not compress much, so that the binary form is larger than the file size limit too.
  const auto letters = [](int count, uint32_t seed) {
    QString text;
    for (int i = 0; i < count; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += QChar(u'a' + (seed >> 16) % 26);
    }
    return text;
  };
  // Both saves with one mark, so that their bytes may be the same.
  SetSaveMarkSource([] { return QStringLiteral("0123456789abcdef0123456789abcdef"); });
  const std::shared_ptr<void> anyMark(nullptr, [](void*) { SetSaveMarkSource({}); });
  for (const bool binary : {false, true}) {
    QTemporaryDir made, whole;
    FakeHost madeHost(made.path()), wholeHost(whole.path());
    TDataFileStore madeStore(madeHost);
    TDataFileStore wholeStore(wholeHost, [](const QString& file, const QByteArray& data, QString& error) {
      return WriteFileAtomic(file, data, error);
    });
    for (FakeHost* host : {&madeHost, &wholeHost}) {
      host->binFile = binary;
      host->model = QString::fromUtf8("line\r\n \u00e9t\u00e9 <&> \U0001F600 ") + letters(3000, 1);
    }
    ASSERT_TRUE(madeStore.Save(TQUILSaveMode::qsmSilent));
    ASSERT_TRUE(wholeStore.Save(TQUILSaveMode::qsmSilent));
    EXPECT_EQ(Files(made.path()), Files(whole.path()));
    for (const QString& file : Files(whole.path()))
      EXPECT_EQ(Bytes(made.path() + "/" + file), Bytes(whole.path() + "/" + file)) << file.toStdString();

    const QString data = madeHost.ProjectFileName();
    const QByteArray before = Bytes(data);
    madeHost.model = "changed " + letters(3000, 2);
    EXPECT_FALSE(WithSmallFileLimit([&] { return madeStore.Save(TQUILSaveMode::qmsMessageOnError); }));
    EXPECT_EQ(Bytes(data), before);
    ASSERT_EQ(madeHost.errors.size(), 1);
    EXPECT_TRUE(madeHost.errors[0].endsWith(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << madeHost.errors[0].toStdString();
    ASSERT_TRUE(madeStore.Save(TQUILSaveMode::qsmSilent));
    EXPECT_EQ(ReadModelOf(data), madeHost.model);
  }
}

TEST_F(DataFileStoreTest, SavesRotateBackupsAndLeaveNoRecoveryFile) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  for (const char* state : {"one", "two", "three"}) {
    host.model = state;
    now += 1;  // one save a day
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError));
  }
  EXPECT_EQ(Files(dir.path()), QStringList({"QuillonData-00.bak", "QuillonData-01.bak", "QuillonData-02.bak",
                                            "QuillonData-20261214.bak", "QuillonData-20261215.bak",
                                            "QuillonData.xml"}));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "three");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-01.bak")), "one");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-00.bak")), "three");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261215.bak")), "two");  // the file as it was before the save
  EXPECT_TRUE(host.errors.isEmpty());
}

TEST_F(DataFileStoreTest, WithinOnePeriodTheOlderBackupIsDisplacedOnce) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  ASSERT_TRUE(SaveEach(store, host, {"a", "b", "c", "d"}));
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261212.bak")), "c");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261212.$$$")), "a");
}

TEST_F(DataFileStoreTest, AFailedWriteAtAnyStepKeepsTheOlderFiles) {
  for (const bool clones : {true, false})
  for (const QString failing : {"QuillonData.recovery", "QuillonData-02.bak", "QuillonData.xml"}) {
    QTemporaryDir d;
    FakeHost host(d.path());
    bool fail = false;
    // The failing name refuses its write, its clone and a move onto it alike.
    const auto refused = [&](const QString& file) { return fail && file.endsWith(failing); };
    TDataFileStore store(
        host,
        [&](const QString& file, const QByteArray& data, QString& error) {
          return !refused(file) && WriteFileAtomic(file, data, error);
        },
        [&](const QString& from, const QString& to, QString& error) {
          return clones && !refused(to) && StandInClone(from, to, error);
        },
        [&](const QString& from, const QString& to, QString& error) {
          return !refused(to) && RenameFileAtomic(from, to, error);
        });
    host.model = "old";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    host.model = "new";
    fail = true;
    const bool saved = store.Save(TQUILSaveMode::qsmSilent);
    const QString data = d.path() + "/QuillonData.xml";
    if (failing == "QuillonData.xml") {
      EXPECT_FALSE(saved);
      EXPECT_EQ(ReadModelOf(data), "old") << "the previous data file is put back";
      EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData.recovery"), "new") << "the new state waits in the recovery file";
      ASSERT_EQ(host.silentFailures.size(), 1);
      EXPECT_TRUE(host.silentFailures[0].startsWith("File did not save (medium not writable?)...\r\n\"" + data));
      store.Save(TQUILSaveMode::qsmSilent);
      EXPECT_EQ(host.silentFailures.size(), 1) << "told once";
    } else {
      EXPECT_TRUE(saved) << failing.toStdString();
      EXPECT_EQ(ReadModelOf(data), "new");
      EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-01.bak"), "old");
    }
  }
}

TEST_F(DataFileStoreTest, AWriterThatFailsAfterSomeBytesNeverLeavesAPartialFile) {
  FakeHost host(dir.path());
  host.model = "old";
  TDataFileStore good(host);
  ASSERT_TRUE(good.Save(TQUILSaveMode::qsmSilent));
  const QByteArray before = [&] {
    QFile f(Path("QuillonData.xml"));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  host.model = QString(5000, u'x');
  qint64 budget = 100;
  TDataFileStore failing(host, [&](const QString& file, const QByteArray& data, QString& error) {
    if (data.size() > budget) {  // the disk fills up during this file: its temporary is never committed
      QSaveFile partial(file);
      partial.open(QIODevice::WriteOnly);
      partial.write(data.left(budget));
      partial.cancelWriting();
      error = "No space left on device";
      return false;
    }
    budget -= data.size();
    return WriteFileAtomic(file, data, error);
  });
  failing.SetArchiveNr(good.ArchiveNr());
  EXPECT_FALSE(failing.Save(TQUILSaveMode::qmsMessageOnError));
  QFile f(Path("QuillonData.xml"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().size(), before.size());
  EXPECT_EQ(host.errors, QStringList({"File did not save (medium not writable?)...\r\n\"" + Path("QuillonData.xml") +
                                       "\": No space left on device"}));
}

TEST_F(DataFileStoreTest, LoadingTheRecoveryFileMovesTheDataFileAsideAndSavesAtOnce) {
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    host.model = "saved";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  TTreeFilerNode recovery;
  recovery.WriteString("Projects", "unsaved work");
  ASSERT_TRUE(recovery.SaveToXML(Path("QuillonData.recovery"), false));

  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.questions.size(), 1);
  EXPECT_EQ(host.model, "unsaved work");
  EXPECT_FALSE(QFile::exists(Path("QuillonData.recovery")));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "unsaved work");
  EXPECT_EQ(ReadModelOf(Path("QuillonData_recovery_backup_20261212_0930.bak")), "saved");
}

// A program asked to end while it starts (a signal to end) ends the load at the load's next look, and itself without
// a save. Asked before the load, nothing is read, asked or moved; asked while the data file or a copy is read, the
// read stops and the model takes none of it; asked while the model takes the data file, the model's read stops. A
// load that moves files for its answer (the recovery file loaded, the data file put aside) reads the model whole and
// goes on to the save that puts the copy's data at the data file's name, and ends after it.
TEST_F(DataFileStoreTest, AnEndAskedDuringTheLoadEndsItAtItsNextLookWithoutASave) {
  struct Case {
    const char* what;
    bool recovery;  // a recovery file waits beside the data file, and the user loads it
    std::function<bool(TStartStep step, const FakeHost& host)> asked;
    int questions;   // asked
    QString model;   // what the program holds afterwards
    QString data;    // what the data file holds afterwards
  } const cases[] = {
      {"asked before the load, a recovery file waiting", true, [](TStartStep, const FakeHost&) { return true; }, 0,
       "in memory", "saved"},
      {"asked while the data file is read", false,
       [](TStartStep step, const FakeHost&) { return step == TStartStep::ssRead; }, 0, "in memory", "saved"},
      {"asked while the model takes the data file", false,
       [](TStartStep step, const FakeHost&) { return step == TStartStep::ssModel; }, 0, "in memory", "saved"},
      {"asked while the recovery file is read for its question", true,
       [](TStartStep step, const FakeHost&) { return step == TStartStep::ssRead; }, 0, "in memory", "saved"},
      {"asked once the recovery file is loaded in the data file's place", true,
       [](TStartStep, const FakeHost& host) { return !host.questions.isEmpty(); }, 1, "unsaved work",
       "unsaved work"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir d;
    FakeHost host(d.path());
    {
      TDataFileStore store(host);
      host.model = "saved";
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    if (c.recovery) {
      TTreeFilerNode recovery;
      recovery.WriteString("Projects", "unsaved work");
      ASSERT_TRUE(recovery.SaveToXML(d.path() + "/QuillonData.recovery", false));
    }
    const QStringList before = FolderState(d.path());
    host.model = "in memory";
    bool asked = false;
    host.endRequested = [&](TStartStep step) { return asked = asked || c.asked(step, host); };

    TDataFileStore store(host);
    store.Load(host.ProjectFileName(), false, false);
    EXPECT_TRUE(host.terminated);
    EXPECT_EQ(host.questions.size(), c.questions);
    EXPECT_EQ(host.model, c.model);
    EXPECT_EQ(ReadModelOf(host.ProjectFileName()), c.data);
    if (c.model == "in memory")
      EXPECT_EQ(FolderState(d.path()), before) << "nothing was written or moved";
    else
      EXPECT_FALSE(QFile::exists(d.path() + "/QuillonData.recovery")) << "the save took the copy's place";
    host.model = "later";
    EXPECT_FALSE(store.SaveForClose(true)) << "no save after the load's end";
    EXPECT_EQ(ReadModelOf(host.ProjectFileName()), c.data);
  }
}

TEST_F(DataFileStoreTest, ADamagedRecoveryFileIsSaidAndTheDataFileLoads) {
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    host.model = "saved";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  QFile damaged(Path("QuillonData.recovery"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("<?xml version=\"1.0\"?>\r\n<NODE>\r\n  <Projects>half");
  damaged.close();

  host.model.clear();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.model, "saved");
  ASSERT_EQ(host.errors.size(), 1);
  EXPECT_TRUE(host.errors[0].startsWith("The recovery file"));
  EXPECT_TRUE(QFile::exists(Path("QuillonData.xml")));
  EXPECT_TRUE(QFile::exists(Path("QuillonData_recovery_20261212_0930.bak"))) << "kept for what can be read by hand";
}

TEST_F(DataFileStoreTest, IgnoringTheRecoveryFileKeepsItAside) {
  FakeHost host(dir.path());
  TTreeFilerNode recovery;
  recovery.WriteString("Projects", "x");
  ASSERT_TRUE(recovery.SaveToXML(Path("QuillonData.recovery"), false));
  host.recoveryAnswer = TDataFileHost::TRecoveryAnswer::raIgnore;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), true, false);
  EXPECT_FALSE(QFile::exists(Path("QuillonData.recovery")));
  EXPECT_EQ(ReadModelOf(Path("QuillonData_recovery_20261212_0930.bak")), "x");
  EXPECT_EQ(host.model, "initial");
}

TEST_F(DataFileStoreTest, TheOtherFormLoadsAndIsReplacedByTheCurrentOne) {
  FakeHost host(dir.path());
  host.binFile = true;
  {
    TDataFileStore store(host);
    host.model = "binary";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  host.binFile = false;
  host.model.clear();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.model, "binary");
  EXPECT_FALSE(QFile::exists(Path("QuillonData.bin")));
  EXPECT_TRUE(IsXMLFile(Path("QuillonData.xml")));
  EXPECT_EQ(ReadModelOf(Path("QuillonData-20261212.bak")), "binary");
}

TEST_F(DataFileStoreTest, AnotherVersionLeavesAnInstallBackupWithASafeName) {
  FakeHost host(dir.path());
  TTreeFilerNode old;
  old.WriteString("QUILVersion", "0.9/../../x");
  old.WriteString("Projects", "old");
  ASSERT_TRUE(old.SaveToXML(Path("QuillonData.xml"), false));
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_TRUE(QFile::exists(Path("QuillonData_install_backup_0.9_.._.._x_20261212.bak")));

  TTreeFilerNode unversioned;
  unversioned.WriteString("Projects", "older");
  ASSERT_TRUE(unversioned.SaveToXML(Path("QuillonData.xml"), false));
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_TRUE(QFile::exists(Path("QuillonData_install_backup_Unknown_20261212.bak")));
}

TEST_F(DataFileStoreTest, AMissingFileIsNotAFirstRunWhenDataExisted) {
  FakeHost host(dir.path());
  host.missingAnswer = TDataFileHost::TMissingAnswer::maClose;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_TRUE(host.questions[0].contains(host.ProjectFileName()));
  EXPECT_TRUE(host.terminated);
  EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent)) << "nothing is saved over data that was not found";
  EXPECT_TRUE(Files(dir.path()).isEmpty());
}

TEST_F(DataFileStoreTest, AnUnreadableDataFileEndsTheProgramWithoutSaving) {
  FakeHost host(dir.path());
  QFile bad(Path("QuillonData.xml"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("garbage that is neither form");
  bad.close();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_EQ(host.errors,
            QStringList({QString("Cannot read the configuration \"%1\".\r\nQuillon will be closed.\r\n\"%1\": Damaged data")
                             .arg(host.ProjectFileName())}));
  EXPECT_EQ(host.journal, QStringList({QString("Cannot read the configuration \"%1\".\r\n\"%1\": Damaged data")
                                           .arg(host.ProjectFileName())}));
  EXPECT_TRUE(host.terminated);
  EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_EQ(Files(dir.path()), QStringList({"QuillonData.xml"}));
}

TEST_F(DataFileStoreTest, NothingIsSavedAfterTheSaveForClose) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  ASSERT_TRUE(store.SaveForClose(false));
  store.SetSavedForClose(true);
  host.model = "later";
  EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "state");
}

// A pasted separator of 12 million equal characters compresses about 1,000 times: the binary data file holds it
// and reads back. Repetitive text beyond what the form can read back fails the save with the reason, in every
// way a save is made, and the data file stays as it was.
TEST_F(DataFileStoreTest, ALongRepeatedTextInTheBinaryFormReadsBackAndNoSaveWritesWhatCannotBeRead) {
  FakeHost host(dir.path());
  host.binFile = true;
  const QString separator(12000000, u'=');
  host.model = separator;
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError));
  }
  host.model.clear();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  EXPECT_TRUE(host.errors.isEmpty() && host.questions.isEmpty() && !host.terminated);
  EXPECT_EQ(host.model, separator);

  host.model = QString(48000000, u'=');
  const QByteArray saved = Bytes(Path("QuillonData.bin"));
  EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
  EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent));
  EXPECT_FALSE(store.SaveForClose(false));
  ASSERT_EQ(host.errors.size(), 2);
  EXPECT_TRUE(host.errors[0].startsWith("Write binary data to stream failed...\r\nThe data holds more repetitive text"));
  ASSERT_EQ(host.silentFailures.size(), 1);
  EXPECT_EQ(host.silentFailures[0], host.errors[0]);
  EXPECT_TRUE(host.errors[1].startsWith("Quillon could not save your data: the changes since the last save are lost."));
  EXPECT_TRUE(host.errors[1].contains(host.errors[0]));
  EXPECT_EQ(Bytes(Path("QuillonData.bin")), saved);
  EXPECT_FALSE(QFileInfo::exists(Path("QuillonData.recovery")));
}


namespace {

// A data folder whose disk refuses every write with the system's reason while it is full; other folders take
// writes.
struct FailingDisk {
  QString folder, reason;
  bool full = false;
  TFileWriter Writer() {
    return [this](const QString& file, const QByteArray& data, QString& error) {
      if (full && file.startsWith(folder + "/")) {
        error = reason;
        return false;
      }
      return WriteFileAtomic(file, data, error);
    };
  }
};

// "old" is saved, then the disk fills up and the model becomes "new".
void SaveOldThenFillTheDisk(TDataFileStore& store, FakeHost& host, FailingDisk& disk) {
  host.model = "old";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  disk.full = true;
  host.model = "new";
}

}  // namespace

TEST_F(DataFileStoreTest, AFailedSaveAtAnAskedExitOffersRetryAnotherFolderOrQuit) {
  using A = TDataFileHost::TExitSaveAnswer;
  struct Case {
    QList<A> answers;
    bool mendedAtFirstQuestion;
    bool saved;
    const char* newIn;  // where the unsaved state ends up
  };
  const Case cases[] = {{{A::esRetry}, true, true, "data file"},
                        {{A::esRetry, A::esSaveElsewhere}, false, true, "other folder"},
                        {{A::esQuit}, false, false, "nowhere"}};
  for (const QString reason : {"No space left on device", "Read-only file system"}) {
    for (const Case& c : cases) {
      QTemporaryDir d, other;
      FakeHost host(d.path());
      FailingDisk disk{d.path(), reason};
      TDataFileStore store(host, disk.Writer());
      SaveOldThenFillTheDisk(store, host, disk);
      host.exitAnswers = c.answers;
      host.otherFolder = other.path();
      host.onExitQuestion = [&] {
        if (c.mendedAtFirstQuestion)
          disk.full = false;
      };
      const std::string label = (reason + " / " + c.newIn).toStdString();

      EXPECT_EQ(store.SaveForClose(false), c.saved) << label;
      ASSERT_FALSE(host.questions.isEmpty()) << label;
      EXPECT_TRUE(host.questions[0].contains(d.path() + "/QuillonData.xml")) << "names the file: " << label;
      EXPECT_TRUE(host.questions[0].contains(reason)) << "and the system's reason: " << label;
      EXPECT_TRUE(host.questions[0].contains("will then be lost")) << label;
      EXPECT_TRUE(host.silentFailures.isEmpty()) << "asked, not reported: " << label;
      const QString newIn = c.newIn;
      EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData.xml"), newIn == "data file" ? "new" : "old") << label;
      EXPECT_EQ(ReadModelOf(other.path() + "/QuillonData.xml"), newIn == "other folder" ? "new" : "<unreadable>")
          << label;
      if (newIn == "other folder") {
        ASSERT_EQ(host.information.size(), 1);
        EXPECT_TRUE(host.information[0].contains(other.path() + "/QuillonData.xml"));
      }
    }
  }
}

TEST_F(DataFileStoreTest, AFailedSaveAtASessionEndGoesToTheEmergencyCopyWhichTheNextStartOffers) {
  for (const QString reason : {"No space left on device", "Read-only file system"}) {
    QTemporaryDir d, emergency;
    FakeHost host(d.path());
    host.emergencyFolders = {emergency.path() + "/Quillon", emergency.path() + "/home"};
    FailingDisk disk{d.path(), reason};
    const QString copy = EmergencyCopyName(d.path() + "/QuillonData.xml", emergency.path() + "/Quillon");
    {
      TDataFileStore store(host, disk.Writer());
      SaveOldThenFillTheDisk(store, host, disk);
      EXPECT_TRUE(store.SaveForClose(true)) << "the data is safe elsewhere";
      EXPECT_TRUE(host.questions.isEmpty()) << "nobody is there to answer";
    }
    EXPECT_EQ(ReadModelOf(copy), "new");
    ASSERT_EQ(host.journal.size(), 1);
    EXPECT_EQ(host.journal[0].split("\r\n"),
              (QStringList{"Quillon could not save your data when the session ended.",
                           "File did not save (medium not writable?)...",
                           "\"" + d.path() + "/QuillonData.xml\": " + reason,
                           "Your data was kept in \"" + copy + "\": the next start offers to load it."}));

    disk.full = false;
    host.model.clear();
    TDataFileStore next(host, disk.Writer());
    next.Load(host.ProjectFileName(), false, false);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].contains(copy));
    EXPECT_EQ(host.model, "new");
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData.xml"), "new") << "saved at once";
    EXPECT_FALSE(QFile::exists(copy)) << "gone once its data is in the data file";
    EXPECT_TRUE(QDir(d.path()).entryList({"QuillonData_recovery_backup_*"}, QDir::Files).size() == 1)
        << "the data file of before is kept";
  }
}

// A session end where neither the data folder nor an emergency folder takes the data (one cannot be made under a
// file, the other is on the full disk): the journal learns why the save failed, why each emergency folder refused
// the copy, and what is lost, the changes since the data file was last saved, or all of it where none was.
TEST_F(DataFileStoreTest, ASessionEndThatKeepsNoCopyTellsTheJournalEachReasonAndWhatIsLost) {
  for (const bool savedBefore : {true, false}) {
    SCOPED_TRACE(savedBefore ? "saved before" : "never saved");
    QTemporaryDir d;
    const QString data = d.path() + "/data", file = d.path() + "/file";
    ASSERT_TRUE(QDir().mkpath(data));
    QFile aFile(file);
    ASSERT_TRUE(aFile.open(QIODevice::WriteOnly));
    FakeHost host(data);
    host.emergencyFolders = {file + "/Quillon", d.path() + "/full/Quillon"};
    FailingDisk disk{d.path(), "No space left on device"};
    TDataFileStore store(host, disk.Writer());
    if (savedBefore)
      SaveOldThenFillTheDisk(store, host, disk);
    else
      disk.full = true;

    EXPECT_FALSE(store.SaveForClose(true));
    const QString lost = savedBefore ? "The changes since the last save, " +
                                           QFileInfo(data + "/QuillonData.xml").lastModified().toString("yyyy-MM-dd hh:mm") +
                                           ", are lost."
                                     : "The data is lost: it was never saved.";
    ASSERT_EQ(host.journal.size(), 1);
    EXPECT_EQ(host.journal[0].split("\r\n"),
              (QStringList{"Quillon could not save your data when the session ended.",
                           "File did not save (medium not writable?)...",
                           "\"" + data + "/QuillonData.xml\": No space left on device",
                           "No emergency copy could be written: \"" + file + "/Quillon\": Not a directory",
                           "No emergency copy could be written: \"" +
                               EmergencyCopyName(data + "/QuillonData.xml", d.path() + "/full/Quillon") +
                               "\": No space left on device",
                           lost}));
    EXPECT_TRUE(host.questions.isEmpty() && host.errors.isEmpty() && host.silentFailures.isEmpty())
        << "nobody is there to answer";
    EXPECT_EQ(ReadModelOf(data + "/QuillonData.xml"), savedBefore ? "old" : "<unreadable>");
  }
}

// The session ends (a termination signal, logind's shutdown) while the save at an exit the user asked for waits for
// the answer to its failure, or before it asks: nothing more is asked, and the data goes where a session end puts it,
// the journal told, before the question returns (the session may go on once the signal is handled), whatever the
// question that the session's end closed then answers. Nothing is written after that.
TEST_F(DataFileStoreTest, ASessionEndDuringTheSaveOfAnAskedExitSavesAsASessionEndAndAsksNothingMore) {
  using A = TDataFileHost::TExitSaveAnswer;
  struct Case {
    const char* what;
    bool endsBeforeTheQuestion;
    A closedAs;  // what the question answers once the session's end closed it
  };
  const Case cases[] = {{"ends before the question", true, A::esRetry},
                        {"ends at the question, closed as Retry", false, A::esRetry},
                        {"ends at the question, closed as Save elsewhere", false, A::esSaveElsewhere},
                        {"ends at the question, closed as Quit", false, A::esQuit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir d, emergency, other;
    FakeHost host(d.path());
    host.emergencyFolders = {emergency.path() + "/Quillon"};
    host.otherFolder = other.path();
    host.exitAnswers = {c.closedAs};
    FailingDisk disk{d.path(), "Read-only file system"};
    TDataFileStore store(host, disk.Writer());
    SaveOldThenFillTheDisk(store, host, disk);
    const QString copy = EmergencyCopyName(d.path() + "/QuillonData.xml", emergency.path() + "/Quillon");
    QStringList toldAtTheQuestion;
    QString keptAtTheQuestion;
    host.onExitQuestion = [&] {
      store.EndSession();
      toldAtTheQuestion = host.journal;
      keptAtTheQuestion = ReadModelOf(copy);
    };
    if (c.endsBeforeTheQuestion)
      store.EndSession();

    EXPECT_TRUE(store.SaveForClose(false)) << "the data is safe elsewhere";
    EXPECT_EQ(host.questions.size(), c.endsBeforeTheQuestion ? 0 : 1);
    EXPECT_EQ(ReadModelOf(copy), "new");
    ASSERT_EQ(host.journal.size(), 1) << "told once";
    EXPECT_EQ(host.journal[0].split("\r\n"),
              (QStringList{"Quillon could not save your data when the session ended.",
                           "File did not save (medium not writable?)...",
                           "\"" + d.path() + "/QuillonData.xml\": Read-only file system",
                           "Your data was kept in \"" + copy + "\": the next start offers to load it."}));
    if (!c.endsBeforeTheQuestion) {
      EXPECT_EQ(keptAtTheQuestion, "new") << "kept before the question returned";
      EXPECT_EQ(toldAtTheQuestion, host.journal) << "told before the question returned";
    }
    EXPECT_TRUE(Files(other.path()).isEmpty()) << "no folder is chosen once the session ends";
    EXPECT_TRUE(host.errors.isEmpty() && host.information.isEmpty() && host.silentFailures.isEmpty());
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData.xml"), "old");
    const QByteArray kept = Bytes(copy);
    store.EndSession();  // a later signal
    EXPECT_EQ(host.journal.size(), 1);
    EXPECT_EQ(Bytes(copy), kept);
  }
}

// A session end that keeps no copy (no emergency folder takes one) says that the changes since the last save are lost
// only when there are any: when what the program holds differs from the data file as it stands, in whatever form, the
// counters that change without a change of the data (the archive number a failed save advanced, the model's counter
// of identifiers) aside. Where the data file as it stands is not this process's last save (read at the start, written
// by another program), bytes that differ may be another writer's: the changes may be lost.
TEST_F(DataFileStoreTest, ASessionEndThatKeepsNoCopySaysThatChangesAreLostOnlyWhenThereAreAny) {
  enum class Lost { no, yes, unknown };
  struct Case {
    const char* what;
    bool binary;
    std::function<void(std::unique_ptr<TDataFileStore>&, FakeHost&, FailingDisk&)> since;  // after the save of "old"
    Lost lost;
  };
  const Case cases[] = {
      {"nothing changed", false, {}, Lost::no},
      {"nothing changed, in the binary form", true, {}, Lost::no},
      {"the model changed", false, [](auto&, FakeHost& host, FailingDisk&) { host.model = "new"; }, Lost::yes},
      {"the model changed, in the binary form", true, [](auto&, FakeHost& host, FailingDisk&) { host.model = "new"; },
       Lost::yes},
      {"nothing changed since the start that read the file", false,
       [](std::unique_ptr<TDataFileStore>& store, FakeHost& host, FailingDisk& disk) {
         host.model.clear();
         store = std::make_unique<TDataFileStore>(host, disk.Writer());
         store->Load(host.ProjectFileName(), false, false);
         ASSERT_EQ(host.model, "old");
       },
       Lost::no},
      {"the model changed since the start that read the file", false,
       [](std::unique_ptr<TDataFileStore>& store, FakeHost& host, FailingDisk& disk) {
         store = std::make_unique<TDataFileStore>(host, disk.Writer());
         store->Load(host.ProjectFileName(), false, false);
         host.model = "new";
       },
       Lost::unknown},
      {"nothing changed, a save failed meanwhile", false,
       [](std::unique_ptr<TDataFileStore>& store, FakeHost&, FailingDisk& disk) {
         disk.full = true;
         EXPECT_FALSE(store->Save(TQUILSaveMode::qsmSilent));
       },
       Lost::no},
      {"only the model's counter of identifiers advanced", false,
       [](auto&, FakeHost& host, FailingDisk&) { host.lastID = "$000C"; }, Lost::no},
      {"another program wrote the data file, which this process cannot tell from a change", false,
       [](auto&, FakeHost& host, FailingDisk&) {
         TTreeFilerNode other;
         other.WriteString("QUILVersion", host.version);
         other.WriteString("Last", host.lastID);
         other.WriteString("Projects", "other");
         other.WriteInteger("ArchiveNr", 1);
         ASSERT_TRUE(other.SaveToXML(host.ProjectFileName(), false));
       },
       Lost::unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir d;
    FakeHost host(d.path());
    host.binFile = c.binary;
    host.lastID = "$0009";
    host.model = "old";
    FailingDisk disk{d.path(), "No space left on device"};
    auto store = std::make_unique<TDataFileStore>(host, disk.Writer());
    ASSERT_TRUE(store->Save(TQUILSaveMode::qsmSilent));
    if (c.since)
      c.since(store, host, disk);
    disk.full = true;

    EXPECT_FALSE(store->SaveForClose(true));
    ASSERT_EQ(host.journal.size(), 1);
    const QString date = QFileInfo(host.ProjectFileName()).lastModified().toString("yyyy-MM-dd hh:mm");
    EXPECT_EQ(host.journal[0].split("\r\n").last(),
              c.lost == Lost::yes       ? "The changes since the last save, " + date + ", are lost."
              : c.lost == Lost::unknown ? "The changes since the last save, " + date +
                                              ", may be lost: this start did not write the data file, and what it "
                                              "lacks cannot be told."
                                        : "Nothing has changed since the last save, " + date + ": nothing is lost.");
  }
}

TEST_F(DataFileStoreTest, NoAnswerAtStartLosesTheLastCompleteCopyOfASaveCutAtAnyStep) {
  using R = TDataFileHost::TRecoveryAnswer;
  using M = TDataFileHost::TMissingAnswer;
  struct Cut : std::runtime_error {
    Cut() : std::runtime_error("killed") {}
  };
  // The save of "new" is cut before its n-th file (written, cloned or moved into place; 1: nothing there, 2: after
  // the recovery file, 3: after the rotating backup and the move of the data file), or (4) after its data file,
  // before the recovery file is removed, or (5) as 3 on a disk that took no recovery file.
  for (const bool clones : {true, false})
  for (int cutAt = 1; cutAt <= 5; ++cutAt) {
    for (R recovery : {R::raLoad, R::raIgnore, R::raClose}) {
      for (M missing : {M::maIgnore, M::maRetry, M::maClose}) {
        QTemporaryDir d;
        FakeHost host(d.path());
        now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
        {
          int files = 0;  // two complete saves put three files each before the cut one
          const auto next = [&] {
            ++files;
            if (cutAt == 5 && files == 7)
              return false;
            if (files == (cutAt == 5 ? 9 : cutAt + 6))
              throw Cut();
            return true;
          };
          TDataFileStore store(
              host,
              [&](const QString& file, const QByteArray& data, QString& error) {
                return next() && WriteFileAtomic(file, data, error);
              },
              [&](const QString& from, const QString& to, QString& error) {
                return clones && next() && StandInClone(from, to, error);
              },
              [&](const QString& from, const QString& to, QString& error) {
                return next() && RenameFileAtomic(from, to, error);
              });
          ASSERT_TRUE(SaveEach(store, host, {"a", "b"}));
          host.model = "new";
          if (cutAt != 4) {
            EXPECT_THROW(store.Save(TQUILSaveMode::qsmSilent), Cut);
          } else {
            ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
            QFile::copy(d.path() + "/QuillonData-00.bak", d.path() + "/QuillonData.recovery");
          }
        }
        const QString newest = cutAt == 1 ? "b" : "new";
        const std::string label = std::string(clones ? "clones" : "copies") + " cut " + std::to_string(cutAt) +
                                  " recovery " + std::to_string(int(recovery)) + " missing " +
                                  std::to_string(int(missing));

        host.model.clear();
        host.recoveryAnswer = recovery;
        host.missingAnswer = missing;
        TDataFileStore store(host);
        store.Load(host.ProjectFileName(), false, false);
        if (host.model == newest)
          continue;  // the program goes on with it
        for (int hour = 1; hour <= 4 && !host.terminated; ++hour) {
          now += 1.0 / 24;
          host.model = "later " + QString::number(hour);
          store.Save(TQUILSaveMode::qsmSilent);
        }
        bool kept = false;
        for (const QString& file : Files(d.path()))
          kept = kept || ReadModelOf(d.path() + "/" + file) == newest;
        EXPECT_TRUE(kept) << label << ": " << Files(d.path()).join(", ").toStdString();
      }
    }
  }
}

TEST_F(DataFileStoreTest, ADamagedDataFileOffersItsNewestCompleteCopies) {
  FakeHost host(dir.path());
  ASSERT_TRUE(SaveEach(host, {"a", "b", "c"}));
  // A damaged file in place of the data file (the name only: its bytes are also this save's rotating backup).
  ASSERT_TRUE(QFile::remove(Path("QuillonData.xml")));
  QFile damaged(Path("QuillonData.xml"));
  ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
  damaged.write("<?xml version=\"1.0\"?>\r\n<NODE>\r\n  <Projects>ha");
  damaged.close();
  {
    QFile newest(Path("QuillonData-00.bak"));
    ASSERT_TRUE(newest.open(QIODevice::ReadWrite));
    newest.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  }

  for (int choice : {-1, 0}) {
    host.chosenCopy = choice;
    host.model.clear();
    host.questions.clear();
    host.terminated = false;
    TDataFileStore store(host);
    store.Load(host.ProjectFileName(), false, false);
    ASSERT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.questions[0].startsWith("Cannot read the configuration \"" + Path("QuillonData.xml")));
    ASSERT_GE(host.offeredCopies.size(), 3);
    EXPECT_TRUE(host.offeredCopies[0].startsWith("QuillonData-00.bak, saved 20")) << "newest first, with its date";
    for (const QString& copy : host.offeredCopies)
      EXPECT_FALSE(copy.startsWith("QuillonData.xml")) << "the damaged file is no copy";
    if (choice < 0) {
      EXPECT_TRUE(host.terminated);
      EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "<unreadable>") << "left as it was";
    } else {
      EXPECT_FALSE(host.terminated);
      EXPECT_EQ(host.model, "c");
      EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "c");
      const QStringList aside = QDir(dir.path()).entryList({"QuillonData_damaged_*.bak"}, QDir::Files);
      ASSERT_EQ(aside.size(), 1) << "the damaged file is kept aside";
    }
  }
}

TEST_F(DataFileStoreTest, ADataFileCutWhileItIsReadOffersItsCopiesAndIsKeptAside) {
  FakeHost host(dir.path());
  const QString parts(1500000, u'x');  // read in several parts
  ASSERT_TRUE(SaveEach(host, {"a" + parts, "b" + parts}));
  const QString data = Path("QuillonData.xml");
  const qint64 size = QFileInfo(data).size();
  ASSERT_GT(size, 1 << 20);
  // Another program cuts the file once its first part is read.
  SetTreeFilerFileReadHook([&] {
    QFile::resize(data, size / 2);
    SetTreeFilerFileReadHook({});
  });
  host.model.clear();
  host.chosenCopy = 0;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  SetTreeFilerFileReadHook({});
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_TRUE(host.questions[0].startsWith("Cannot read the configuration \"" + data));
  EXPECT_FALSE(host.terminated);
  EXPECT_TRUE(host.model.startsWith("b")) << "the newest complete copy";
  const QStringList aside = QDir(dir.path()).entryList({"QuillonData_damaged_*.bak"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(QFileInfo(Path(aside[0])).size(), size / 2) << "the cut file, kept as it was";
  EXPECT_TRUE(ReadModelOf(data).startsWith("b"));
}

// A save cut short where the file system makes no nameless files (exFAT, vfat) leaves its temporaries under
// names of their own: the next save removes those whose bytes stand whole elsewhere (a backup or the data file cut
// after the recovery file was written whole) while the program holds the data folder; the recovery file's own, cut
// before any other file held its bytes, stays, and the next start tells it. The files a user keeps beside the data
// file, whatever their names, stay through saves and cut saves byte for byte.
TEST_F(DataFileStoreTest, ACutSaveLeavesTemporariesTheNextSaveRemovesWhereTheirBytesStandElsewhere) {
  // Forked: the child goes on from this point of the test (a new run of the test would make other files).
  GTEST_FLAG_SET(death_test_style, "fast");
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  const QStringList users = {
      "QuillonData-00.bak.backup", "QuillonData.recovery.before", "QuillonData-01.bak.Broken",
      "QuillonData.xml.backup",    "QuillonData.xml.AbCdEf",      "QuillonData-02.bak.XyZabc",
      "QuillonData-00.bak.clone3", "QuillonData.recovery.clone12", "QuillonData.xml~",
      "QuillonData.xml.old",       "QuillonData copy.xml",        "QuillonData.xml.~quillon-save-abc",
      "QuillonData.xml.~quillon-save-abcdefg", "QuillonData.xml.~quillon-save-ab_cd!",
      "Other.recovery.~quillon-save-OIihWN",   "QuillonData-03.bak.~quillon-save-OIihWN"};
  QMap<QString, QByteArray> kept;
  for (const QString& name : users) {
    kept[name] = name.toUtf8() + " of the user";
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kept[name]);
  }
  const auto cutSave = [&](const QString& at) {
    // A child process whose file size limit ends it (SIGXFSZ) in the middle of the write of `at`.
    const auto child = [&] {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      host.model = QString(200000, u'z');
      const auto refused = [](const QString&, const QString&, QString& error) {
        error = "refused";
        return false;
      };
      // Without clones and moves every file is written, the data file too.
      TDataFileStore store(
          host,
          [&](const QString& file, const QByteArray& data, QString& error) {
            if (file.endsWith(at)) {
              rlimit small{RLIM_INFINITY, RLIM_INFINITY};
              getrlimit(RLIMIT_FSIZE, &small);
              small.rlim_cur = 4096;
              setrlimit(RLIMIT_FSIZE, &small);
            }
            return WriteFileAtomicAs(TTemporaryForm::tfNamed, file, data, error);
          },
          refused, refused);
      store.Save(TQUILSaveMode::qsmSilent);
      std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGXFSZ), "");
  };
  const auto temporaries = [&] {
    QStringList found;
    for (const QString& name : Files(dir.path()))
      if (name.contains(".~quillon-save-") && !users.contains(name))
        found << name;
    return found;
  };
  QStringList stays;  // the temporaries whose bytes stand nowhere else
  for (const QString& at : {QStringLiteral(".recovery"), QStringLiteral("-01.bak"), QStringLiteral(".xml")}) {
    SCOPED_TRACE(at.toStdString());
    cutSave(at);
    QStringList left = temporaries();
    for (const QString& name : stays)
      left.removeOne(name);
    ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
    EXPECT_TRUE(left[0].startsWith(QStringLiteral("QuillonData") + at)) << left[0].toStdString();
    const bool unique = at == QStringLiteral(".recovery");
    // A save that does not hold the folder touches none; one that does, while the recovery file of the cut save
    // stands whole, removes those that hold the start of its bytes.
    for (const bool holds : {false, true}) {
      const QByteArray recovery = Bytes(RecoveryName(Path("QuillonData.xml")));
      host.holdsDataFolder = holds;
      host.model = "state";
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      EXPECT_EQ(temporaries().size(), stays.size() + (holds && !unique ? 0 : 1))
          << (holds ? "folder held" : "folder not held");
      if (!holds && !recovery.isEmpty())
        WriteBytes(RecoveryName(Path("QuillonData.xml")), recovery);  // as the cut save left it
      for (const QString& name : users)
        EXPECT_EQ(Bytes(Path(name)), kept[name]) << name.toStdString();
    }
    EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "state");
    if (unique)
      stays << left[0];
  }
  host.information.clear();
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(stays.size(), 1);
  EXPECT_EQ(host.information.join("|").count("\"" + Path(stays[0]) + "\" is the part of a copy that a write cut short"),
            1)
      << host.information.join(" | ").toStdString();
  EXPECT_TRUE(QFileInfo::exists(Path(stays[0])));
}

// The hourly save: the tree is taken from the program at once and the files are written on a thread of their
// own while the program goes on changing. The file holds the state of the save's start; a save asked for
// meanwhile follows it with the later state; a save with messages, the exit save and a copy wait for it first.
TEST_F(DataFileStoreTest, ABackgroundSaveWritesTheStateOfItsStartAndTheNextSaveWhatCameAfter) {
  FakeHost host(dir.path());
  host.savingThread = true;
  const std::thread::id gui = std::this_thread::get_id();
  std::atomic<bool> entered = false, release = false;
  QSet<QString> writtenOnGui;
  std::mutex lock;
  TDataFileStore store(host, [&](const QString& file, const QByteArray& data, QString& error) {
    if (std::this_thread::get_id() == gui) {
      const std::lock_guard<std::mutex> held(lock);
      writtenOnGui << QFileInfo(file).fileName();
    }
    entered = true;
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return WriteFileAtomic(file, data, error);
  });
  host.model = "one";
  ASSERT_TRUE(store.SaveInBackground());
  EXPECT_TRUE(store.SavingInBackground());
  ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
  host.model = "two";  // the program goes on while the files are written
  EXPECT_FALSE(store.SaveInBackground()) << "one save at a time: this one follows";
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return !store.SavingInBackground(); }));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "two") << "the save asked for meanwhile followed";
  EXPECT_EQ(ReadModelOf(Path("QuillonData-01.bak")), "one");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-02.bak")), "two");
  EXPECT_FALSE(QFile::exists(Path("QuillonData.recovery")));

  // Whatever asks for the files next waits for a save under way.
  for (const auto& next : std::vector<std::pair<const char*, std::function<void()>>>{
           {"a save with messages",
            [&] {
              EXPECT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError));
              EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "after a save with messages");
            }},
           {"a copy",
            [&] {
              QString error;
              EXPECT_TRUE(store.WriteCopy(Path("copy.xml"), error));
              EXPECT_EQ(ReadModelOf(Path("copy.xml")), "after a copy");
              EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "a copy");
            }},
           {"the exit save", [&] {
              EXPECT_TRUE(store.SaveForClose(false));
              EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "after the exit save");
            }}}) {
    SCOPED_TRACE(next.first);
    release = false;
    entered = false;
    host.model = next.first;
    ASSERT_TRUE(store.SaveInBackground());
    ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
    host.model = QStringLiteral("after ") + next.first;
    // Released a moment later, while the next step waits for it (its outcome does not depend on the moment).
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      release = true;
    });
    next.second();
    releaser.join();
    EXPECT_FALSE(store.SavingInBackground());
  }
  EXPECT_TRUE(host.errors.isEmpty() && host.silentFailures.isEmpty());
  EXPECT_EQ(writtenOnGui, QSet<QString>{"copy.xml"}) << "every save writes its files on a thread of its own";
}

// A save asked for with messages (Ctrl+S, the settings page's Save) runs on its thread: the program takes input
// while its files are written, a failure is told as a message once it ends, and whoever asked learns the outcome.
// A save asked for meanwhile follows it with what changed meanwhile, also when something waits for the files
// first.
TEST_F(DataFileStoreTest, ASaveWithMessagesOnItsThreadTakesInputAndTellsItsOutcome) {
  FakeHost host(dir.path());
  std::atomic<bool> entered = false, release = false, fail = false;
  TDataFileStore store(host, [&](const QString& file, const QByteArray& data, QString& error) {
    entered = true;
    while (!release)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (fail) {
      error = "No space left on device";
      return false;
    }
    return WriteFileAtomic(file, data, error);
  });
  QStringList outcomes;
  const auto tell = [&outcomes](const char* who) {
    return [&outcomes, who](bool saved) { outcomes << QString("%1 %2").arg(who, saved ? "saved" : "failed"); };
  };
  QLineEdit edit;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit, WaitDeadlineMs));

  host.model = "one";
  ASSERT_TRUE(store.SaveInBackground(TQUILSaveMode::qmsMessageOnError, tell("first")));
  ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
  QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x"));
  ASSERT_TRUE(WaitUntil([&] { return edit.text() == "x"; })) << "input is taken while the files are written";
  EXPECT_TRUE(store.SavingInBackground() && outcomes.isEmpty()) << "before the save ends";
  host.model = "two";  // typed during the save
  EXPECT_FALSE(store.SaveInBackground(TQUILSaveMode::qmsMessageOnError, tell("second")));
  release = true;
  ASSERT_TRUE(WaitUntil([&] { return outcomes.size() == 2 && !store.SavingInBackground(); }));
  EXPECT_EQ(outcomes, (QStringList{"first saved", "second saved"}));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "two") << "what changed during a save goes into the next";
  EXPECT_EQ(ReadModelOf(Path("QuillonData-01.bak")), "one");

  // A save asked for while another runs is not left out by what waits for the files: it runs first.
  outcomes.clear();
  release = false;
  entered = false;
  host.model = "three";
  ASSERT_TRUE(store.SaveInBackground());
  ASSERT_TRUE(WaitUntil([&] { return entered.load(); }));
  host.model = "four";
  EXPECT_FALSE(store.SaveInBackground(TQUILSaveMode::qmsMessageOnError, tell("queued")));
  std::thread releaser([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    release = true;
  });
  store.HoldSaves(true);
  releaser.join();
  EXPECT_EQ(outcomes, QStringList{"queued saved"});
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "four");
  EXPECT_FALSE(store.SaveInBackground(TQUILSaveMode::qmsMessageOnError, tell("held")));
  EXPECT_EQ(outcomes, (QStringList{"queued saved", "held failed"})) << "no save starts while saves are held";
  store.HoldSaves(false);
  EXPECT_TRUE(host.errors.isEmpty() && host.silentFailures.isEmpty());

  // A failure is told as a message, not as a silent save's.
  outcomes.clear();
  fail = true;
  ASSERT_TRUE(store.SaveInBackground(TQUILSaveMode::qmsMessageOnError, tell("failing")));
  ASSERT_TRUE(WaitUntil([&] { return !outcomes.isEmpty(); }));
  EXPECT_EQ(outcomes, QStringList{"failing failed"});
  ASSERT_EQ(host.errors.size(), 1);
  EXPECT_TRUE(host.errors[0].contains("No space left on device")) << host.errors[0].toStdString();
  EXPECT_TRUE(host.silentFailures.isEmpty());
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "four") << "the last good state stays";

  // After the save for close nothing more is saved, and whoever asks learns it at once.
  fail = false;
  ASSERT_TRUE(store.SaveForClose(false));
  store.SetSavedForClose(true);
  outcomes.clear();
  EXPECT_FALSE(store.SaveInBackground(TQUILSaveMode::qmsMessageOnError, tell("late")));
  EXPECT_EQ(outcomes, QStringList{"late failed"});
}

// A failed save on its thread is told once when it ends, as a silent save's failure, and the one after it that
// succeeds ends the silence.
TEST_F(DataFileStoreTest, ABackgroundSaveThatFailsIsToldOnceItEnds) {
  FakeHost host(dir.path());
  bool fail = true;
  TDataFileStore store(host, [&](const QString& file, const QByteArray& data, QString& error) {
    if (fail) {
      error = "No space left on device";
      return false;
    }
    return WriteFileAtomic(file, data, error);
  });
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(store.SaveInBackground());
    ASSERT_TRUE(WaitUntil([&] { return !store.SavingInBackground(); }));
  }
  ASSERT_EQ(host.silentFailures.size(), 1);
  EXPECT_TRUE(host.silentFailures[0].contains("No space left on device"));
  fail = false;
  ASSERT_TRUE(store.SaveInBackground());
  ASSERT_TRUE(WaitUntil([&] { return !store.SavingInBackground(); }));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "state");
  fail = true;
  ASSERT_TRUE(store.SaveInBackground());
  ASSERT_TRUE(WaitUntil([&] { return !store.SavingInBackground(); }));
  EXPECT_EQ(host.silentFailures.size(), 2) << "a failure after a success is told again";
  EXPECT_TRUE(host.errors.isEmpty());
}

// The question comes after one read of the damaged file: its copies are offered by their names and dates, and
// only the chosen one is read. A chosen copy that does not read is said, and the others are offered again.
TEST_F(DataFileStoreTest, ADamagedDataFileIsReadOnceAndOfItsCopiesOnlyTheChosenOne) {
  FakeHost host(dir.path());
  const QString parts(1500000, u'x');
  ASSERT_TRUE(SaveEach(host, {"a" + parts, "b" + parts, "c" + parts}));
  const QString data = Path("QuillonData.xml");
  ASSERT_TRUE(QFile::remove(data));
  ASSERT_TRUE(QFile::copy(Path("QuillonData-00.bak"), data));
  ASSERT_TRUE(QFile::resize(data, QFileInfo(data).size() / 2));
  // The newest copy ends as a whole file does but is damaged inside.
  const QString damaged = Path("QuillonData-00.bak");
  {
    QFile f(damaged);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write("</Projects></NODE></NODE>");
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  }
  int reads = 0;
  SetTreeFilerFileReadHook([&reads] { ++reads; });
  host.model.clear();
  host.copyChoices = {0, 0};
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  SetTreeFilerFileReadHook({});

  EXPECT_EQ(reads, 3) << "the data file, the damaged copy and the copy loaded";
  ASSERT_EQ(host.questions.size(), 2);
  EXPECT_TRUE(host.questions[1].startsWith("Cannot read the configuration \"" + data));
  EXPECT_TRUE(host.questions[1].endsWith("The copy \"" + damaged +
                                         "\" cannot be read either: An end tag without its start tag on line 8"))
      << host.questions[1].toStdString();
  for (const QString& copy : host.offeredCopies)
    EXPECT_FALSE(copy.startsWith("QuillonData-00.bak")) << "offered again";
  EXPECT_FALSE(host.terminated);
  EXPECT_TRUE(host.model.startsWith("b")) << "the newest copy that reads";
  EXPECT_EQ(ReadModelOf(data), host.model) << "saved as the data file at once";
  EXPECT_EQ(QDir(dir.path()).entryList({"QuillonData_damaged_*.bak"}, QDir::Files).size(), 1);
}

namespace {

// Loads the bytes as the data file, with complete copies beside it or none, the user closing the program or
// loading the first copy: the file is refused as damaged and told (with the reason where one is given) in the box and
// the journal, never saved over, and kept aside byte for byte when a copy is loaded.
void ExpectRefusedAndKeptAsItIs(const QByteArray& bytes, const std::string& what, const QString& reason) {
  struct Answer {
    bool copies;  // complete copies lie beside the file
    int choice;   // the copy the user loads, or -1 to close
  };
  for (const auto [copies, choice] : {Answer{true, -1}, Answer{true, 0}, Answer{false, -1}}) {
    QTemporaryDir d;
    FakeHost host(d.path());
    if (copies) {
      TDataFileStore store(host);
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    const QString data = d.path() + "/QuillonData.xml";
    WriteBytes(data, bytes);
    const std::string label = what + (copies ? ", copies" : "") + (choice < 0 ? ", closed" : ", copy chosen");
    host.model.clear();
    host.chosenCopy = choice;
    TDataFileStore store(host);
    store.Load(host.ProjectFileName(), false, false);
    const QString head = "Cannot read the configuration \"" + data + "\".\r\n";
    const QString why = reason.isEmpty() ? QString() : "\"" + data + "\": " + reason;
    if (copies) {
      ASSERT_EQ(host.questions.size(), 1) << label;
      EXPECT_TRUE(host.questions[0].startsWith(head + (why.isEmpty() ? QString() : why + "\r\n") +
                                               "Load one of its complete copies"))
          << label << "\n" << host.questions[0].toStdString();
    } else {
      ASSERT_EQ(host.errors.size(), 1) << label;
      EXPECT_TRUE(host.errors[0].startsWith(head + "Quillon will be closed." + (why.isEmpty() ? QString() : "\r\n" + why)))
          << label << "\n" << host.errors[0].toStdString();
    }
    EXPECT_EQ(host.journal, QStringList{"Cannot read the configuration \"" + data + "\"." +
                                        (why.isEmpty() ? QString() : "\r\n" + why)})
        << label;
    store.Save(TQUILSaveMode::qsmSilent);
    if (!copies || choice < 0) {
      EXPECT_TRUE(host.terminated) << label;
      EXPECT_EQ(Bytes(data), bytes) << label;
    } else {
      EXPECT_EQ(host.model, "state") << label;
      const QStringList aside = QDir(d.path()).entryList({"QuillonData_damaged_*.bak"}, QDir::Files);
      ASSERT_EQ(aside.size(), 1) << label;
      EXPECT_EQ(Bytes(d.path() + "/" + aside[0]), bytes) << label;
    }
  }
}

}  // namespace

// The reason names what makes it no data file.
TEST_F(DataFileStoreTest, AWellFormedFileOfAnotherKindIsRefusedAndKeptByteForByte) {
  const QString named = "It is a tree file whose first node is named \"%1\", where the first node of a data file of "
                        "Quillon has no name: it is no data file of Quillon.";
  const struct {
    QByteArray bytes;
    QString reason;
  } foreign[] = {
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<library>\n  <Projects>\n    <project name=\"Alpha\"/>\n"
       "  </Projects>\n</library>\n",
       named.arg("library")},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n  <projects>\r\n    <NODE Name=\"Project[0]\">\r\n"
       "      <Name>Alpha</Name>\r\n    </NODE>\r\n  </projects>\r\n</NODE>\r\n",
       "The data file holds the node \"projects\" on line 3, which Quillon does not read (it reads the node named "
       "\"Projects\", in that case): a save would leave it out with all it holds."},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE Name=\"Export\">\r\n  <Projects>x</Projects>\r\n</NODE>\r\n",
       named.arg("Export")},
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n  <Name>Alpha</Name>\r\n  <Activities/>\r\n</NODE>\r\n",
       "It is a tree file without the node \"Projects\" that every data file of Quillon holds: it is no data file of "
       "Quillon."}};
  for (const auto& c : foreign)
    ExpectRefusedAndKeptAsItIs(c.bytes, c.bytes.mid(40, 30).toStdString(), c.reason);
}

// A data file that another program wrote in any form of XML reads as such. One the tree cannot take (a node's name
// with a line break, an entity it cannot expand, a declaration its bytes contradict) is a damaged file: told with
// what and on which line, its copies offered, kept aside as it is when one is loaded, never saved over.
TEST_F(DataFileStoreTest, AFileAnotherProgramWroteReadsOrIsToldAsDamagedWithItsLine) {
  const auto utf16 = [](const QString& text) {
    QByteArray bytes("\xFF\xFE");
    for (const QChar c : text)
      bytes.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    return bytes;
  };
  const struct {
    const char* what;
    QByteArray bytes;
    QString model;
  } read[] = {
      {"single quotes, references, a comment and a document type",
       "<?xml version='1.0' encoding='UTF-8'?>\n<!DOCTYPE NODE>\n<!-- from a script -->\n<NODE>\n"
       "  <NODE Name = 'Pro&#x6A;ects' >A\xC3\xBF &#255;&#8364;</NODE >\n</NODE>\n",
       u"A\u00FF \u00FF\u20AC"_qs},
      {"windows-1252",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<NODE>\r\n  <Projects>\x80 \x93x\x94</Projects>\r\n"
       "</NODE>\r\n",
       u"\u20AC \u201Cx\u201D"_qs},
      {"UTF-16 with its mark", utf16(u"<NODE><Projects>\u00E9</Projects></NODE>"_qs), u"\u00E9"_qs},
  };
  for (const auto& c : read) {
    QTemporaryDir d;
    FakeHost host(d.path());
    WriteBytes(d.path() + "/QuillonData.xml", c.bytes);
    host.model.clear();
    TDataFileStore store(host);
    store.Load(host.ProjectFileName(), false, false);
    EXPECT_TRUE(host.questions.isEmpty() && host.errors.isEmpty()) << c.what;
    EXPECT_EQ(host.model, c.model) << c.what;
  }

  const struct {
    const char* what;
    QByteArray bytes;
    QString reason;
  } damaged[] = {
      {"a name with references to a line break",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n  <Projects>x</Projects>\r\n"
       "  <NODE Name=\"Project[3]&#13;&#10;\">\r\n    <Name>Gamma</Name>\r\n  </NODE>\r\n</NODE>\r\n",
       "A name with a line break or NUL (no node may have one) on line 4"},
      {"an entity it cannot expand",
       "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<NODE>\r\n  <Projects>a&nbsp;b</Projects>\r\n</NODE>\r\n",
       "The entity \"&nbsp;\" cannot be expanded on line 3"},
      {"declared UTF-16, written in UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<NODE>\r\n  <Projects>caf\xC3\xA9</Projects>\r\n</NODE>\r\n",
       "Declared \"UTF-16\", but its bytes are not UTF-16 (no byte order mark, one byte per character of its markup) on "
       "line 1"},
  };
  for (const auto& c : damaged)
    ExpectRefusedAndKeptAsItIs(c.bytes, c.what, c.reason);
}

namespace {

// A data file that another program or a hand wrote, one line per node; "@Tasks", "@Projects", "@ProjectTasks" and
// "@Invoices" stand where a row adds its nodes to that list (after the list's own).
const QByteArray HandWritten = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                               "<NODE>\r\n"
                               "  <Tasks>\r\n"
                               "    <NODE Name=\"Task[0]\"><Name>Work</Name></NODE>\r\n"
                               "@Tasks"
                               "  </Tasks>\r\n"
                               "  <Projects>\r\n"
                               "    <NODE Name=\"Project[0]\">\r\n"
                               "      <Name>Alpha</Name>\r\n"
                               "      <Surplus>not read: the form's rule</Surplus>\r\n"
                               "      <ProjectTasks>\r\n"
                               "        <NODE Name=\"Task[0]\"><Name>Design</Name></NODE>\r\n"
                               "@ProjectTasks"
                               "      </ProjectTasks>\r\n"
                               "    </NODE>\r\n"
                               "    <NODE Name=\"Project[1]\"><Name>Beta</Name></NODE>\r\n"
                               "@Projects"
                               "  </Projects>\r\n"
                               "  <Invoices>\r\n"
                               "    <Company>Firm</Company>\r\n"
                               "    <Retired>an older setting: the form's rule</Retired>\r\n"
                               "    <NODE Name=\"Invoice[0]\"><Number>1</Number></NODE>\r\n"
                               "@Invoices"
                               "  </Invoices>\r\n"
                               "</NODE>\r\n";

// The hand-written file with nodes added to a list, each on a line of its own.
QByteArray HandWrittenWith(const QByteArray& list, const QByteArray& nodes) {
  QByteArray text = HandWritten;
  if (!list.isEmpty())
    text.replace("@" + list, nodes);
  static const QRegularExpression others("@[A-Za-z]+");
  return QString::fromUtf8(text).remove(others).toUtf8();
}

// The same tree in the binary form.
QByteArray InBinaryForm(const QByteArray& xml) {
  TTreeFilerNode tree;
  QBuffer in;
  in.setData(xml);
  in.open(QIODevice::ReadOnly);
  EXPECT_TRUE(tree.LoadFromXML(in, false));
  QBuffer out;
  out.open(QIODevice::WriteOnly);
  EXPECT_TRUE(tree.SaveToBinary(out));
  return out.data();
}

// A file that the model would read in part: the nodes a row adds to a list (where), and what the start tells of it.
// A node left out is told with its list, its name as the message shows it (told) and the name of the list's entries;
// in the XML form with the line of the text `at`, in the binary form with its place among the list's nodes. A NUL
// byte (nul) is told with its line; the binary form holds no such file.
struct TUnreadRow {
  std::string what;
  QByteArray where;
  QByteArray nodes;
  QString list;
  QString told;
  QString entry;
  QByteArray at;
  int place;
  bool nul = false;
};

const TUnreadRow UnreadRows[] = {
    {"a project named with a blank at its end", "Projects",
     "    <NODE Name=\"Project[2] \"><Name>Gamma</Name></NODE>\r\n", "Projects", "the node \"Project[2] \"", "Project",
     "Gamma", 3},
    {"a project named in lower case", "Projects", "    <NODE Name=\"project[2]\"><Name>Gamma</Name></NODE>\r\n",
     "Projects", "the node \"project[2]\"", "Project", "Gamma", 3},
    {"a project numbered with a leading zero", "Projects",
     "    <NODE Name=\"Project[02]\"><Name>Gamma</Name></NODE>\r\n", "Projects", "the node \"Project[02]\"", "Project",
     "Gamma", 3},
    {"a project named with a tab at its end", "Projects",
     "    <NODE Name=\"Project[2]&#9;\"><Name>Gamma</Name></NODE>\r\n", "Projects", "the node \"Project[2]&#9;\"",
     "Project", "Gamma", 3},
    {"a project without a name", "Projects", "    <NODE><Name>Gamma</Name></NODE>\r\n", "Projects",
     "a node without a name", "Project", "Gamma", 3},
    {"a project whose number a later one has too", "Projects",
     "    <NODE Name=\"Project[1]\"><Name>Gamma</Name></NODE>\r\n", "Projects", "the node \"Project[1]\"", "Project",
     "Beta", 2},
    {"a value among the tasks", "Tasks", "    <Count>2</Count>\r\n", "Tasks", "the node \"Count\"", "Task", "Count", 2},
    {"a task of a project named in lower case", "ProjectTasks",
     "        <NODE Name=\"task[1]\"><Name>Build</Name></NODE>\r\n", "Projects/Project[0]/ProjectTasks",
     "the node \"task[1]\"", "Task", "Build", 2},
    {"an invoice numbered with a leading zero", "Invoices",
     "    <NODE Name=\"Invoice[01]\"><Number>2</Number></NODE>\r\n", "Invoices", "the node \"Invoice[01]\"", "Invoice",
     "<Number>2", 4},
    {"a NUL inside a project's name", "Projects",
     QByteArray("    <NODE Name=\"Project[2]\"><Name>Gam@ma</Name></NODE>\r\n").replace('@', QByteArray(1, '\0')), {},
     {}, {}, "Gam", 0, true},
};

// Each row in each form that holds it.
struct TUnreadCase {
  std::string what;
  QByteArray bytes;
  QString reason;
};

std::vector<TUnreadCase> UnreadCases() {
  std::vector<TUnreadCase> cases;
  for (const TUnreadRow& row : UnreadRows) {
    const QByteArray xml = HandWrittenWith(row.where, row.nodes);
    const int line = static_cast<int>(xml.left(xml.indexOf(row.at)).count('\n')) + 1;
    for (const bool binary : {false, true}) {
      if (row.nul && binary)
        continue;
      const QString place =
          binary ? QStringLiteral(" as its node %1").arg(row.place) : QStringLiteral(" on line %1").arg(line);
      const QString reason =
          row.nul ? QStringLiteral("A NUL byte (no XML document may hold one) on line %1").arg(line)
                  : QStringLiteral("The list \"%1\" holds %2%3, which Quillon does not read (it reads the nodes "
                                   "named \"%4[0]\", \"%4[1]\" and so on, the last of each number): a save would "
                                   "leave it out.")
                        .arg(row.list, row.told, place, row.entry);
      cases.push_back({row.what + (binary ? ", binary form" : ", XML form"), binary ? InBinaryForm(xml) : xml, reason});
    }
  }
  return cases;
}

class DataFileStoreUnread : public ::testing::TestWithParam<TUnreadCase> {};

}  // namespace

// A data file that another program or a hand wrote, holding a node of a list that the model does not read (a name
// that is none of the list's entries, or none, or an entry's number twice) or a NUL byte, is damaged: a save would
// lose the node. It is told with the node and its line (its place in the binary form), its copies offered, kept aside
// as it is when one is loaded, never saved over.
TEST_P(DataFileStoreUnread, NodesAreToldAndTheFileKeptAsItIs) {
  const TUnreadCase& c = GetParam();
  ExpectRefusedAndKeptAsItIs(c.bytes, c.what, c.reason);
}

INSTANTIATE_TEST_SUITE_P(EachShape, DataFileStoreUnread, ::testing::ValuesIn(UnreadCases()), TRowNames());

// A binary data file with a U+0000 in a string (which the XML form cannot hold, so that a save would change it) is
// damaged: told with the node and its place, kept as it is. The strings are made with U+E000 in their place, which
// the binary form's stream then holds as the bytes 00 E0 (a name also in its Name attribute).
TEST_F(DataFileStoreTest, ABinaryFileWithAU0000InAStringIsToldAndKeptAsItIs) {
  const auto withNul = [](const QByteArray& xml) {
    const QByteArray binary = InBinaryForm(xml);
    QByteArray records = qUncompress(QByteArray(4, '\xFF') + binary);
    EXPECT_GE(records.count(QByteArray("\x00\xE0", 2)), 1);
    records.replace(QByteArray("\x00\xE0", 2), QByteArray(2, '\0'));
    return qCompress(records).mid(4);
  };
  const QString nul = "A U+0000 character (which no XML file may hold, so that a save in that form would lose it)";
  const struct {
    const char* what;
    QByteArray from, to;
    QString reason;
  } cases[] = {
      {"inside a project's notes", "<Name>Alpha</Name>", "<Name>Alpha</Name><Description>Notes&#xE000;</Description>",
       nul + " in its value, in the node \"Projects/Project[0]/Description\" (node 2 of the node \"Projects/Project[0]\")"},
      {"inside the name of a project's task", "<Name>Design</Name>", "<Name>PTask&#xE000;Alpha</Name>",
       nul + " in its value, in the node \"Projects/Project[0]/ProjectTasks/Task[0]/Name\" (node 1 of the node "
             "\"Projects/Project[0]/ProjectTasks/Task[0]\")"},
      {"at the end of a node's name", "Name=\"Project[1]\"", "Name=\"Project[1]&#xE000;\"",
       nul + " in its name, in node 2 of the node \"Projects\""},
  };
  for (const auto& c : cases) {
    const QByteArray xml = HandWrittenWith({}, {}).replace(c.from, c.to);
    ExpectRefusedAndKeptAsItIs(withNul(xml), c.what, c.reason);
  }
}

// Of many nodes left out, the first three in the order of the file are told with their lines, and how many more.
TEST_F(DataFileStoreTest, OfManyUnreadNodesTheFirstThreeAreToldAndHowManyMore) {
  const QByteArray xml = HandWrittenWith("Invoices", "    <NODE Name=\"Invoice[1] \"><Number>2</Number></NODE>\r\n")
                             .replace("  </Tasks>", "    <NODE/>\r\n    <NODE/>\r\n  </Tasks>")
                             .replace("  </Projects>", "    <NODE Name=\"Project[1]\"/>\r\n  </Projects>");
  const QString told =
      "The list \"Tasks\" holds a node without a name on line 5, which Quillon does not read (it reads the nodes named "
      "\"Task[0]\", \"Task[1]\" and so on, the last of each number): a save would leave it out. The list \"Tasks\" "
      "holds a node without a name on line 6, which Quillon does not read (it reads the nodes named \"Task[0]\", "
      "\"Task[1]\" and so on, the last of each number): a save would leave it out. The list \"Projects\" holds the "
      "node \"Project[1]\" on line 16, which Quillon does not read (it reads the nodes named \"Project[0]\", "
      "\"Project[1]\" and so on, the last of each number): a save would leave it out. 1 more node is not read "
      "either.";
  ExpectRefusedAndKeptAsItIs(xml, "four nodes", told);
}

namespace {

// A data file with each node that the model reads by its name as a holder of nodes (the root's lists and panel
// positions, a project's activities and own tasks, an invoice's lines, activities and client, a report
// configuration's data), each beginning with a node on a line of its own, and values of each kind of node, each on
// a line of its own; and a node the model does not know in any case at the root and in a project, which a later
// version may add.
const QByteArray Holders = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                           "<NODE>\r\n"
                           "  <Later><Setting>1</Setting></Later>\r\n"
                           "  <ShowPrices>True</ShowPrices>\r\n"
                           "  <KeepOutTime>False</KeepOutTime>\r\n"
                           "  <Tasks>\r\n"
                           "    <NODE Name=\"Task[0]\"><Name>Work</Name></NODE>\r\n"
                           "    <NODE Name=\"Task[1]\">\r\n"
                           "      <Name>Travel</Name>\r\n"
                           "      <Price>80</Price>\r\n"
                           "    </NODE>\r\n"
                           "  </Tasks>\r\n"
                           "  <Status>\r\n"
                           "    <NODE Name=\"Status[0]\"><Name>Open</Name></NODE>\r\n"
                           "    <NODE Name=\"Status[1]\">\r\n"
                           "      <Name>Done</Name>\r\n"
                           "      <StatusType>1</StatusType>\r\n"
                           "    </NODE>\r\n"
                           "  </Status>\r\n"
                           "  <Clients>\r\n"
                           "    <DisplayMode>1</DisplayMode>\r\n"
                           "    <NODE Name=\"Client[0]\">\r\n"
                           "      <Number>1</Number>\r\n"
                           "      <Name>Acme</Name>\r\n"
                           "    </NODE>\r\n"
                           "  </Clients>\r\n"
                           "  <Projects>\r\n"
                           "    <NODE Name=\"Project[0]\"><Name>Alpha</Name></NODE>\r\n"
                           "    <NODE Name=\"Project[1]\">\r\n"
                           "      <Name>Beta</Name>\r\n"
                           "      <Later><Setting>1</Setting></Later>\r\n"
                           "      <Activities>\r\n"
                           "        <NODE Name=\"Activity[0]\"><Description>one</Description></NODE>\r\n"
                           "        <NODE Name=\"Activity[1]\">\r\n"
                           "          <Description>two</Description>\r\n"
                           "          <EndTime>45000.5</EndTime>\r\n"
                           "        </NODE>\r\n"
                           "      </Activities>\r\n"
                           "      <ProjectTasks>\r\n"
                           "        <NODE Name=\"Task[0]\"><Name>Design</Name></NODE>\r\n"
                           "        <NODE Name=\"Task[1]\"><Name>Build</Name></NODE>\r\n"
                           "      </ProjectTasks>\r\n"
                           "    </NODE>\r\n"
                           "  </Projects>\r\n"
                           "  <Invoices>\r\n"
                           "    <Company>Firm</Company>\r\n"
                           "    <NODE Name=\"Invoice[0]\">\r\n"
                           "      <Number>1</Number>\r\n"
                           "      <Items>\r\n"
                           "        <NODE Name=\"Item[0]\"><Description>a</Description></NODE>\r\n"
                           "        <NODE Name=\"Item[1]\">\r\n"
                           "          <Description>b</Description>\r\n"
                           "        </NODE>\r\n"
                           "      </Items>\r\n"
                           "      <Activities>\r\n"
                           "        <NODE Name=\"Activity[0]\"><Description>one</Description></NODE>\r\n"
                           "        <NODE Name=\"Activity[1]\"><Description>two</Description></NODE>\r\n"
                           "      </Activities>\r\n"
                           "      <Client>\r\n"
                           "        <Number>1</Number>\r\n"
                           "        <Name>Acme</Name>\r\n"
                           "      </Client>\r\n"
                           "    </NODE>\r\n"
                           "  </Invoices>\r\n"
                           "  <Report>\r\n"
                           "    <NODE Name=\"Config[0]\"><Name>X</Name></NODE>\r\n"
                           "    <NODE Name=\"Config[1]\">\r\n"
                           "      <Name>Y</Name>\r\n"
                           "      <Data>\r\n"
                           "        <Period>1</Period>\r\n"
                           "        <Type>2</Type>\r\n"
                           "      </Data>\r\n"
                           "    </NODE>\r\n"
                           "  </Report>\r\n"
                           "  <Popup>\r\n"
                           "    <Left>10</Left>\r\n"
                           "    <Top>20</Top>\r\n"
                           "  </Popup>\r\n"
                           "  <TimePopup>\r\n"
                           "    <Left>30</Left>\r\n"
                           "    <Top>40</Top>\r\n"
                           "  </TimePopup>\r\n"
                           "</NODE>\r\n";

// How a node that the model reads by its name is written wrong: split after its first node (two holders of its
// name, each with part of it), in another case (its first letter in lower case), or twice (an empty node of its
// name after it).
enum class TNamedShape { nsSplit, nsOtherCase, nsTwice };

// A node that the model reads by its name: the first of its name after the text `after`, and where the node that
// holds it stands.
struct TNamedRow {
  std::string what;
  QByteArray after;
  QByteArray name;
  QString parent;
};

const TNamedRow HolderRows[] = {
    {"tasks", "<NODE>", "Tasks", ""},
    {"statuses", "<NODE>", "Status", ""},
    {"clients", "<NODE>", "Clients", ""},
    {"projects", "<NODE>", "Projects", ""},
    {"invoices", "<NODE>", "Invoices", ""},
    {"report configurations", "<NODE>", "Report", ""},
    {"the panel's position", "<NODE>", "Popup", ""},
    {"the time window's position", "<NODE>", "TimePopup", ""},
    {"a project's activities", "Project[1]", "Activities", "Projects/Project[1]"},
    {"a project's own tasks", "Project[1]", "ProjectTasks", "Projects/Project[1]"},
    {"an invoice's lines", "Invoice[0]", "Items", "Invoices/Invoice[0]"},
    {"an invoice's activities", "Invoice[0]", "Activities", "Invoices/Invoice[0]"},
    {"an invoice's client", "Invoice[0]", "Client", "Invoices/Invoice[0]"},
    {"a report configuration's data", "Config[1]", "Data", "Report/Config[1]"},
};

// Values of each kind of node that the model reads values from.
const TNamedRow ValueRows[] = {
    {"a setting", "<NODE>", "ShowPrices", ""},
    {"a setting of older files", "<NODE>", "KeepOutTime", ""},
    {"a task's price", "Task[1]", "Price", "Tasks/Task[1]"},
    {"a status's type", "Status[1]", "StatusType", "Status/Status[1]"},
    {"the clients' display mode", "<Clients>", "DisplayMode", "Clients"},
    {"a client's name", "Client[0]", "Name", "Clients/Client[0]"},
    {"a project's name", "Project[1]", "Name", "Projects/Project[1]"},
    {"an activity's text", "Activity[1]", "Description", "Projects/Project[1]/Activities/Activity[1]"},
    {"an activity's end", "Activity[1]", "EndTime", "Projects/Project[1]/Activities/Activity[1]"},
    {"an invoice's number", "Invoice[0]", "Number", "Invoices/Invoice[0]"},
    {"an invoice line's text", "Item[1]", "Description", "Invoices/Invoice[0]/Items/Item[1]"},
    {"the name of an invoice's client", "<Client>", "Name", "Invoices/Invoice[0]/Client"},
    {"a report configuration's name", "Config[1]", "Name", "Report/Config[1]"},
    {"the panel's left", "<Popup>", "Left", "Popup"},
};

// The holders file with one node written wrong, the line of the node told (the node's first line) and its name.
QByteArray HoldersWith(const TNamedRow& row, TNamedShape shape, int& line, QByteArray& told) {
  QByteArray text = Holders;
  const qsizetype start = text.indexOf("<" + row.name + ">", text.indexOf(row.after));
  const qsizetype lineStart = text.lastIndexOf('\n', start) + 1;
  const QByteArray indent = text.mid(lineStart, start - lineStart);
  const QByteArray endTag = "</" + row.name + ">";
  const qsizetype end = text.indexOf(endTag, start);
  line = static_cast<int>(text.left(start).count('\n')) + 1;
  told = row.name;
  switch (shape) {
  case TNamedShape::nsSplit: {
    const qsizetype firstNodeEnd = text.indexOf('\n', text.indexOf('\n', start) + 1) + 1;
    text.insert(firstNodeEnd, indent + endTag + "\r\n" + indent + "<" + row.name + ">\r\n");
    break;
  }
  case TNamedShape::nsOtherCase:
    told[0] = static_cast<char>(QChar::toLower(static_cast<char16_t>(told[0])));
    text.replace(end, endTag.size(), "</" + told + ">");
    text.replace(start, row.name.size() + 2, "<" + told + ">");
    break;
  case TNamedShape::nsTwice:
    text.insert(text.indexOf('\n', end) + 1, indent + "<" + row.name + "/>\r\n");
    break;
  }
  return text;
}

// Each node of rows written wrong in each of shapes, in each form, with what the start tells: in the XML form with
// its line, in the binary form with its place among the children of the node that holds it; of a holder, that a
// save would leave out what it holds too.
std::vector<TUnreadCase> NamedCases(std::span<const TNamedRow> rows, std::vector<TNamedShape> shapes, bool holders) {
  std::vector<TUnreadCase> cases;
  const std::map<TNamedShape, const char*> shapeNames = {
      {TNamedShape::nsSplit, "split"}, {TNamedShape::nsOtherCase, "in another case"}, {TNamedShape::nsTwice, "twice"}};
  const QString leftOut = holders ? "a save would leave it out with all it holds." : "a save would leave it out.";
  for (const TNamedRow& row : rows) {
    for (const TNamedShape shape : shapes) {
      int line = 0;
      QByteArray told;
      const QByteArray xml = HoldersWith(row, shape, line, told);
      TTreeFilerNode tree;
      QBuffer buffer;
      buffer.setData(xml);
      buffer.open(QIODevice::ReadOnly);
      EXPECT_TRUE(tree.LoadFromXML(buffer, false)) << row.what;
      TTreeFilerNode* parent = &tree;
      for (const QString& step : row.parent.split(u'/', Qt::SkipEmptyParts))
        parent = parent->GetNodeByName(step);
      int place = 0;
      while (place < parent->NodeCount() && !parent->GetNodeByIndex(place)->HasName(QString::fromLatin1(told)))
        ++place;
      const QString holds = row.parent.isEmpty() ? "The data file" : "The node \"" + row.parent + "\"";
      for (const bool binary : {false, true}) {
        const QString at = binary ? QString(" as its node %1").arg(place + 1) : QString(" on line %1").arg(line);
        const QString reason =
            shape == TNamedShape::nsOtherCase
                ? holds + " holds the node \"" + told + "\"" + at + ", which Quillon does not read (it reads the node "
                      "named \"" + row.name + "\", in that case): " + leftOut
                : holds + " holds the node \"" + told + "\"" + at + " and a later node of that name, of which Quillon "
                      "reads only the last: " + leftOut;
        cases.push_back({row.what + ", " + shapeNames.at(shape) + (binary ? ", binary form" : ", XML form"),
                         binary ? InBinaryForm(xml) : xml, reason});
      }
    }
  }
  return cases;
}

std::vector<TUnreadCase> HolderCases() {
  return NamedCases(HolderRows, {TNamedShape::nsSplit, TNamedShape::nsOtherCase, TNamedShape::nsTwice}, true);
}

std::vector<TUnreadCase> ValueCases() {
  return NamedCases(ValueRows, {TNamedShape::nsOtherCase, TNamedShape::nsTwice}, false);
}

class DataFileStoreHolders : public ::testing::TestWithParam<TUnreadCase> {};
class DataFileStoreValues : public ::testing::TestWithParam<TUnreadCase> {};

}  // namespace

// What the form leaves out by its rule (an element the model does not know inside an entry, a setting beside the
// entries of a list that has settings, a node whose name the model does not know in any case at the root or in a
// project, as a later version may add, once, twice or in two cases) loads without a word, in both forms; so does a
// file with every holder written right.
TEST_F(DataFileStoreTest, WhatTheFormLeavesOutByItsRuleLoadsWithoutAWord) {
  const QByteArray laterTwice = QByteArray(Holders)
                                    .replace("\n  <Later>", "\n  <Later/>\r\n  <Later>")
                                    .replace("\n      <Later>", "\n      <later/>\r\n      <Later>")
                                    .replace("<EndTime>", "<Surplus>1</Surplus><Surplus>2</Surplus><EndTime>");
  for (const QByteArray& xml : {HandWrittenWith({}, {}), Holders, laterTwice})
    for (const QByteArray& bytes : {xml, InBinaryForm(xml)}) {
      QTemporaryDir d;
      FakeHost host(d.path());
      WriteBytes(d.path() + "/QuillonData.xml", bytes);
      TDataFileStore store(host);
      store.Load(host.ProjectFileName(), false, false);
      EXPECT_TRUE(host.questions.isEmpty() && host.errors.isEmpty()) << host.questions.join("\n").toStdString();
      EXPECT_FALSE(host.terminated);
      EXPECT_EQ(host.model, "");
    }
}

// A node that the model reads by its name as a holder of nodes, split in two, in another case, or twice, would lose
// what the model does not read of it: the first part of a split list, a list in another case, all of a holder that
// an empty one of its name follows. The file is damaged: told with the node and its line (its place in the binary
// form), its copies offered, kept aside as it is when one is loaded, never saved over.
TEST_P(DataFileStoreHolders, AreToldAndTheFileKeptAsItIs) {
  const TUnreadCase& c = GetParam();
  ExpectRefusedAndKeptAsItIs(c.bytes, c.what, c.reason);
}

INSTANTIATE_TEST_SUITE_P(EachHolderAndShape, DataFileStoreHolders, ::testing::ValuesIn(HolderCases()), TRowNames());

// A value that the model reads by its name (a setting, one of older files that the model converts, a value of a
// task, a status, a client, a project, an activity, an invoice, its line or its client, a report configuration, a
// panel position, a list's setting), twice or in another case, would be lost: of two the model reads the last, and
// it reads none in another case. The file is damaged, told as a holder is.
TEST_P(DataFileStoreValues, AreToldAndTheFileKeptAsItIs) {
  const TUnreadCase& c = GetParam();
  ExpectRefusedAndKeptAsItIs(c.bytes, c.what, c.reason);
}

INSTANTIATE_TEST_SUITE_P(EachValueAndShape, DataFileStoreValues, ::testing::ValuesIn(ValueCases()), TRowNames());

// A copy offered for the damaged data file that holds a node the model would leave out does not load either: it is
// said, and the others are offered again.
TEST_F(DataFileStoreTest, ACopyHoldingANodeTheModelDoesNotReadIsNoCopyToLoad) {
  FakeHost host(dir.path());
  ASSERT_TRUE(SaveEach(host, {"a", "b"}));
  const QByteArray unread = HandWrittenWith("Projects", "    <NODE Name=\"project[2]\"><Name>Gamma</Name></NODE>\r\n");
  const QString data = Path("QuillonData.xml");
  WriteBytes(data, unread);
  const QString newest = Path("QuillonData-00.bak");
  WriteBytes(newest, unread);
  {
    QFile f(newest);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  }
  host.model.clear();
  host.copyChoices = {0, 0};
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(host.questions.size(), 2);
  EXPECT_TRUE(host.questions[1].endsWith("The copy \"" + newest + "\" cannot be read either: The list \"Projects\" holds "
                                         "the node \"project[2]\" on line 15, which Quillon does not read (it reads the "
                                         "nodes named \"Project[0]\", \"Project[1]\" and so on, the last of each number): "
                                         "a save would leave it out."))
      << host.questions[1].toStdString();
  EXPECT_FALSE(host.terminated);
  EXPECT_EQ(host.model, "b") << "the newest copy that the model reads whole";
  const QStringList aside = QDir(dir.path()).entryList({"QuillonData_damaged_*.bak"}, QDir::Files);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(Bytes(Path(aside[0])), unread);
}

TEST_F(DataFileStoreTest, AMissingDataFileNamesTheCompleteCopiesBesideIt) {
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  ASSERT_TRUE(QFile::remove(Path("QuillonData.xml")));
  host.missingAnswer = TDataFileHost::TMissingAnswer::maClose;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(host.questions.size(), 1);
  EXPECT_TRUE(host.questions[0].contains("Complete copies in its folder, newest first:\r\n- QuillonData-01.bak, saved"));
}

TEST_F(DataFileStoreTest, ASaveWritesItsBytesOnceWhereTheFileSystemClonesAndEveryNameIsAFileOfItsOwn) {
  for (const bool clones : {true, false}) {
    QTemporaryDir d;
    FakeHost host(d.path());
    int writes = 0;
    TDataFileStore store(
        host,
        [&](const QString& file, const QByteArray& data, QString& error) {
          ++writes;
          return WriteFileAtomic(file, data, error);
        },
        [&](const QString& from, const QString& to, QString& error) {
          if (!clones) {
            error = "Operation not supported";  // ext4
            return false;
          }
          return StandInClone(from, to, error);
        });
    ASSERT_TRUE(SaveEach(store, host, {"one", "two"}));
    EXPECT_EQ(writes, clones ? 2 : 4);
    QSet<ino_t> inodes;
    for (const QString& file : Files(d.path())) {
      EXPECT_EQ(Stat(d.path() + "/" + file).st_nlink, 1u) << file.toStdString();
      inodes.insert(Stat(d.path() + "/" + file).st_ino);
    }
    EXPECT_EQ(inodes.size(), Files(d.path()).size());
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData.xml"), "two");
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-02.bak"), "two");
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-01.bak"), "one");
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-20261212.bak"), "one");
    EXPECT_FALSE(QFile::exists(d.path() + "/QuillonData.recovery"));
    EXPECT_EQ(Files(d.path()).filter(".clone").size(), 0) << "no temporary name is left";
  }
}

TEST_F(DataFileStoreTest, AnOutsideWriteIntoTheDataFileLeavesEveryBackupIntact) {
  // What another program does to the data file in place: cp of an older file over it, truncate.
  const std::function<void(QFile&, const QByteArray&)> writes[] = {
      [](QFile& f, const QByteArray& older) {
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(older);
      },
      [](QFile& f, const QByteArray&) { f.resize(0); },
      [](QFile& f, const QByteArray&) { f.resize(f.size() / 2); }};
  for (const bool linkedBefore : {false, true})
  for (const bool clones : {true, false})
  for (const auto& write : writes) {
    QTemporaryDir d;
    FakeHost host(d.path());
    now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
    const auto clone = [&](const QString& from, const QString& to, QString& error) {
      return clones && StandInClone(from, to, error);
    };
    TDataFileStore store(host, WriteFileAtomic, clone);
    for (const char* state : {"a", "b", "c"}) {
      now += 1;
      host.model = state;
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    if (linkedBefore) {
      // The folder as an earlier version left it: the names that hold the same bytes are links of one file.
      QMap<QByteArray, QString> first;
      for (const QString& file : Files(d.path())) {
        const QString path = d.path() + "/" + file;
        const QByteArray bytes = Bytes(path);
        if (!first.contains(bytes)) {
          first[bytes] = path;
          continue;
        }
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_EQ(::link(QFile::encodeName(first[bytes]).constData(), QFile::encodeName(path).constData()), 0);
      }
      ASSERT_EQ(Stat(d.path() + "/QuillonData.xml").st_nlink, 2u);
    }
    host.model = "d";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    const std::string label = std::string(linkedBefore ? "linked before, " : "") + (clones ? "clones" : "copies");

    const QString data = d.path() + "/QuillonData.xml";
    struct Kept {
      ino_t inode;
      QByteArray bytes;
    };
    QMap<QString, Kept> kept;
    for (const QString& file : Files(d.path())) {
      EXPECT_EQ(Stat(d.path() + "/" + file).st_nlink, 1u) << label << ": " << file.toStdString();
      if (d.path() + "/" + file != data)
        kept[file] = {Stat(d.path() + "/" + file).st_ino, Bytes(d.path() + "/" + file)};
    }
    const ino_t dataInode = Stat(data).st_ino;
    QFile outside(data);
    write(outside, Bytes(d.path() + "/QuillonData-02.bak"));
    outside.close();
    ASSERT_EQ(Stat(data).st_ino, dataInode) << "written in place";
    ASSERT_NE(ReadModelOf(data), "d");

    for (auto it = kept.cbegin(); it != kept.cend(); ++it) {
      const QString path = d.path() + "/" + it.key();
      EXPECT_EQ(Stat(path).st_ino, it->inode) << label << ": " << it.key().toStdString();
      EXPECT_EQ(Bytes(path), it->bytes) << label << ": " << it.key().toStdString();
    }
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-01.bak"), "d") << label << ": this save's backup";
    EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-20261215.bak"), "c") << label << ": the data file before it";
  }
}

TEST(DataFileClone, ACloneIsTheWholeFileUnderAnInodeOfItsOwnOrNothing) {
  QTemporaryDir d;
  const QString from = d.path() + "/a.xml", to = d.path() + "/b.xml";
  QString error;
  ASSERT_TRUE(WriteFileAtomic(from, QByteArray(300000, 'x'), error));
  if (CloneFileAtomic(from, to, error)) {  // a file system with reflinks
    EXPECT_EQ(Bytes(to), Bytes(from));
    EXPECT_NE(Stat(to).st_ino, Stat(from).st_ino);
  } else {
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(to));
  }
  error.clear();
  EXPECT_FALSE(CloneFileAtomic(d.path() + "/missing.xml", to, error));
  EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(ENOENT)));
  EXPECT_EQ(Files(d.path()), QStringList{"a.xml"}) << "no temporary name is left";
}

// A write in either form of its temporary replaces the whole file in one step, keeps the rights of the file it
// replaces and leaves no other name.
TEST(DataFileWrite, AWriteReplacesTheFileWithItsRightsAndLeavesNoOtherName) {
  for (const TTemporaryForm form : {TTemporaryForm::tfNameless, TTemporaryForm::tfNamed}) {
    QTemporaryDir d;
    const QString file = d.path() + "/QuillonData.xml";
    QString error;
    ASSERT_TRUE(WriteFileAtomicAs(form, file, "first", error)) << error.toStdString();
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(WriteFileAtomicAs(form, file, "second", error)) << error.toStdString();
    EXPECT_EQ(Bytes(file), "second");
    EXPECT_EQ(Stat(file).st_mode & 0777, 0600u);
    EXPECT_EQ(Files(d.path()), QStringList{"QuillonData.xml"});
  }
}

TEST_F(DataFileStoreTest, ARecoveryFileLeftFromBeforeIsReplacedNotLinked) {
  FakeHost host(dir.path());
  TDataFileStore store(host);
  host.model = "old";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  TTreeFilerNode stale;
  stale.WriteString("Projects", "stale");
  ASSERT_TRUE(stale.SaveToXML(Path("QuillonData.recovery"), false));
  host.model = "new";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "new");
  EXPECT_EQ(ReadModelOf(Path("QuillonData-02.bak")), "new");
  EXPECT_FALSE(QFile::exists(Path("QuillonData.recovery")));
}

namespace {

// A group other than the process's own that the files may be given (any one where the process may give any);
// none when the user belongs to no other group.
std::optional<gid_t> AnotherGroup() {
  if (geteuid() == 0)
    return getegid() == 4242 ? 4243 : 4242;
  gid_t groups[64];
  const int count = getgroups(64, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] != getegid())
      return groups[i];
  return std::nullopt;
}

// Sets the umask for its scope.
QString LinkTarget(const QString& link) {
  return QFileInfo(link).symLinkTarget();
}

// A data file's rights, and where it stands.
struct TRightsRow {
  const char* what;
  mode_t umask;
  mode_t mode;
  bool group;   // the data file has another group than the process's
  bool linked;  // the data file is a link to a file in another folder
  bool moves;   // the recovery file can be renamed onto the data file (same file system)
};

class DataFileRights : public DataFileStoreTest, public ::testing::WithParamInterface<TRightsRow> {};

// The rights the user narrows the data file to.
struct TNarrowingRow {
  const char* what;
  mode_t mode;
  bool group;      // the data file has another group than the process's
  bool immutable;  // a copy among the others cannot be changed
};

class DataFileNarrowing : public DataFileStoreTest, public ::testing::WithParamInterface<TNarrowingRow> {};

}  // namespace

// A private data file stays private through saves, whatever the umask: its permission bits and its group are kept,
// and the files a save writes beside it (backups, the recovery file left by a failed save, a copy kept before a
// restore, an emergency copy) are no more open. A data file that is a symbolic link (into a sync folder) stays a
// link: the file it leads to is replaced whole from beside it, with its rights, and the backups and the recovery
// file stay in the data folder.
TEST_P(DataFileRights, ASaveKeepsTheDataFilesRightsAndLinkAndNoCopyIsMoreOpen) {
  const TRightsRow& c = GetParam();
  const std::optional<gid_t> another = AnotherGroup();
  if (c.group && !another)
    GTEST_SKIP() << "not run: " << c.what << " (the user belongs to no group other than its own)";
  const Umask mask(c.umask);
  QTemporaryDir d, sync;
  FakeHost host(d.path());
  bool placeFails = false;
  TDataFileStore store(
      host,
      [&](const QString& file, const QByteArray& data, QString& error) {
        if (placeFails && file.endsWith(".xml")) {
          error = "Input/output error";
          return false;
        }
        return WriteFileAtomic(file, data, error);
      },
      StandInClone,
      [&](const QString& from, const QString& to, QString& error) {
        if (placeFails || (!c.moves && !to.startsWith(d.path()))) {
          error = "Invalid cross-device link";
          return false;
        }
        return RenameFileAtomic(from, to, error);
      });
  const QString data = d.path() + "/QuillonData.xml";
  const QString real = c.linked ? sync.path() + "/Time tracking.xml" : data;
  host.model = "first";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  if (c.linked) {
    ASSERT_TRUE(QFile::rename(data, real));
    ASSERT_TRUE(QFile::link(real, data));
  }
  const gid_t group = c.group ? *another : getegid();
  ASSERT_EQ(::chown(QFile::encodeName(real).constData(), uid_t(-1), group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(real).constData(), c.mode), 0);

  for (const char* state : {"second", "third"}) {
    now += 1;
    host.model = state;
    const ino_t before = Stat(real).st_ino;
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
    EXPECT_EQ(ReadModelOf(data), state);
    EXPECT_NE(Stat(real).st_ino, before) << "replaced whole";
    EXPECT_EQ(Stat(real).st_mode & 07777, c.mode);
    EXPECT_EQ(Stat(real).st_gid, group);
  }
  if (c.linked) {
    EXPECT_TRUE(QFileInfo(data).isSymLink());
    EXPECT_EQ(LinkTarget(data), real);
    EXPECT_EQ(ReadModelOf(real), "third");
    EXPECT_EQ(QDir(sync.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Time tracking.xml"})
        << "no temporary is left beside it";
  }
  EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData-20261214.bak"), "second") << "the file as it was before";

  // A save whose data file cannot be placed leaves its recovery file; a copy kept before a restore and an
  // emergency copy are copies too.
  placeFails = true;
  host.model = "unsaved";
  EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent));
  ASSERT_TRUE(QFile::exists(d.path() + "/QuillonData.recovery"));
  QString error;
  ASSERT_TRUE(store.WriteCopy(d.path() + "/kept.bak", error));
  host.emergencyFolders = {sync.path() + "/emergency"};
  ASSERT_TRUE(store.SaveForClose(true));
  QStringList copies;
  for (const QString& file : Files(d.path()))
    if (!(c.linked && file == "QuillonData.xml"))
      copies << d.path() + "/" + file;
  ASSERT_EQ(Files(sync.path() + "/emergency").size(), 1);
  copies << sync.path() + "/emergency/" + Files(sync.path() + "/emergency")[0];
  for (const QString& file : copies) {
    const struct stat info = Stat(file);
    EXPECT_EQ(info.st_mode & 07777 & ~c.mode, 0u) << file.toStdString() << " is more open than the data file";
    EXPECT_TRUE(info.st_gid == group || (info.st_mode & 070) == 0) << file.toStdString();
  }
  EXPECT_EQ(Stat(real).st_mode & 07777, c.mode) << "a failed save leaves the data file as it was";
  if (c.linked) {
    EXPECT_TRUE(QFileInfo(data).isSymLink());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachDataFile, DataFileRights,
    ::testing::Values(TRightsRow{"600, umask 022", 022, 0600, false, false, true},
                      TRightsRow{"600, umask 000", 000, 0600, false, false, true},
                      TRightsRow{"640 of another group", 022, 0640, true, false, true},
                      TRightsRow{"600 behind a link", 022, 0600, false, true, true},
                      TRightsRow{"640 of another group behind a link on another disk", 000, 0640, true, true, false},
                      TRightsRow{"644 behind a link on another disk", 077, 0644, false, true, false}),
    TRowNames());

// After the user narrows the data file's rights, the next save makes every copy of the data that the program keeps
// beside it at most as open: the permission bits the data file lacks taken (none given), and the data file's group.
// A user's file of a like name, the file a link of such a name leads to and the other name of a hard-linked copy
// keep theirs; a copy that cannot be changed stays as it is, and the save goes on.
TEST_P(DataFileNarrowing, ASaveNarrowsTheKeptCopiesToTheDataFilesRights) {
  struct Entry {
    const char* name;
    mode_t mode;
    bool ours;  // a copy of the program's, narrowed
  };
  const Entry entries[] = {
      {"QuillonData-00.bak", 0644, true},
      {"QuillonData-20261205-14.bak", 0666, true},
      {"QuillonData-2026-49.bak", 0644, true},
      {"QuillonData.bak", 0644, true},
      {"QuillonData-20261212.$$$", 0644, true},
      {"QuillonData-2026121217.$$$", 0644, true},
      {"QuillonData.bin", 0644, true},
      {"QuillonData-00_kept_20261201_0930.bak", 0644, true},
      {"QuillonData_recovery_20261201_0930-1.bak", 0644, true},
      {"QuillonData_recovery_backup_20261201_0930.bak", 0644, true},
      {"QuillonData-01_cut_save_20261201_0930.bak", 0644, true},
      {"QuillonData_damaged_20261201_0930.xml", 0644, true},
      {"QuillonData_install_backup_0.9 beta_20261201.bak", 0644, true},
      {"QuillonData_before_restore_20261201_0930.bak", 0644, true},
      {"QuillonData_recovery_replaced_20261201_0930.bak", 0644, true},
      {"QuillonData-00_kept_20261201_0930_replaced_20261202_1000.bak", 0644, true},
      {"QuillonData-20261206.bak", 0400, true},  // narrower than the data file: stays so
      {"QuillonData2.xml", 0644, false},
      {"QuillonData-notes.txt", 0644, false},
      {"QuillonData-123.bak", 0644, false},
      {"QuillonData_kept_by_hand.bak", 0644, false},
      {"QuillonData.xml.txt", 0644, false},
      {"QuillonData-00.bak.orig", 0644, false},
      {"MyQuillonData-00.bak", 0644, false},
  };
  const TNarrowingRow& c = GetParam();
  const std::optional<gid_t> another = c.group ? AnotherGroup() : std::optional<gid_t>(getegid());
  if (!another)
    GTEST_SKIP() << "not run: " << c.what << " (the user belongs to no group other than its own)";
  const gid_t own = getegid(), group = *another;
  QTemporaryDir d, outside;
  FakeHost host(d.path());
  TDataFileStore store(host);
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  const auto path = [&d](const QString& name) { return d.path() + "/" + name; };
  const auto create = [](const QString& file, mode_t mode) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<NODE/>");
    f.close();
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
  };
  for (const Entry& e : entries)
    create(path(e.name), e.mode);
  // A link of a copy's name to a user's file, a copy hard-linked with one, a copy that cannot be changed.
  const QString linked = outside.path() + "/mine.bak", shared = outside.path() + "/shared.bak";
  create(linked, 0644);
  create(shared, 0644);
  ASSERT_TRUE(QFile::link(linked, path("QuillonData-20261203.bak")));
  ASSERT_EQ(::link(QFile::encodeName(shared).constData(), QFile::encodeName(path("QuillonData-20261202.bak")).constData()),
            0);
  std::optional<Immutable> fixed;
  if (c.immutable) {
    create(path("QuillonData-20261201.bak"), 0644);
    fixed.emplace(path("QuillonData-20261201.bak"));
    if (!fixed->Held())
      GTEST_SKIP() << "not run: " << c.what << " (the file system or the process may not set the immutable flag)";
  }

  ASSERT_EQ(::chown(QFile::encodeName(path("QuillonData.xml")).constData(), uid_t(-1), group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(path("QuillonData.xml")).constData(), c.mode), 0);
  host.model = "second";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  EXPECT_EQ(ReadModelOf(path("QuillonData.xml")), "second");
  EXPECT_EQ(Stat(path("QuillonData.xml")).st_mode & 07777, c.mode);
  EXPECT_EQ(Stat(path("QuillonData.xml")).st_gid, group);

  for (const Entry& e : entries) {
    const struct stat info = Stat(path(e.name));
    EXPECT_EQ(info.st_mode & 07777, e.ours ? e.mode & c.mode : e.mode) << e.name;
    EXPECT_EQ(info.st_gid, e.ours ? group : own) << e.name;
  }
  EXPECT_EQ(Stat(path("QuillonData-20261202.bak")).st_mode & 07777, 0644 & c.mode) << "a copy of its own, narrowed";
  EXPECT_EQ(Stat(path("QuillonData-20261202.bak")).st_nlink, 1u);
  for (const QString& file : {linked, shared}) {
    EXPECT_EQ(Stat(file).st_mode & 07777, 0644u) << file.toStdString();
    EXPECT_EQ(Stat(file).st_gid, own) << file.toStdString();
  }
  EXPECT_TRUE(QFileInfo(path("QuillonData-20261203.bak")).isSymLink());
  if (fixed) {
    EXPECT_EQ(Stat(path("QuillonData-20261201.bak")).st_mode & 07777, 0644u) << "it cannot be changed";
  }
  // Copies whose rights are widened during the session, the folder as it was (one kept before it, one its save
  // wrote), are narrowed again by the next save.
  const QStringList widened{path("QuillonData_recovery_backup_20261201_0930.bak"), path("QuillonData-02.bak")};
  for (const QString& file : widened)
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
  host.model = "third";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  for (const QString& file : widened)
    EXPECT_EQ(Stat(file).st_mode & 07777, 0666 & c.mode) << file.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachDataFile, DataFileNarrowing,
                         ::testing::Values(TNarrowingRow{"600", 0600, false, false},
                                           TNarrowingRow{"640 of another group", 0640, true, false},
                                           TNarrowingRow{"600 beside a copy that cannot be changed", 0600, false, true}),
                         TRowNames());

namespace {

// The files of folders (every regular file, hidden ones too) that user nobody may open for reading, each with its
// access ACL as getfacl tells it, and those that nobody cannot reach, of which the test would tell nothing: none
// where the rights of every file keep nobody out. The folders are opened to others for the while.
QStringList ReadableByNobody(const QStringList& folders) {
  QStringList files;
  for (const QString& folder : folders) {
    EXPECT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0) << folder.toStdString();
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System))
      files << folder + "/" + name;
  }
  QStringList readable;
  {
    const TUnprivileged nobody;
    EXPECT_TRUE(nobody.Acting()) << nobody.Why();
    for (const QString& file : files) {
      struct stat info {};
      const int opened = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
      if (opened >= 0)
        ::close(opened);
      if (opened >= 0 || ::stat(QFile::encodeName(file).constData(), &info) != 0)
        readable << file;
    }
  }
  for (QString& file : readable)
    file += " (" + AclOf(file).join(",") + ")";
  for (const QString& folder : folders)
    ::chmod(QFile::encodeName(folder).constData(), 0700);
  return readable;
}

// How a test of the ACLs of the data's files learns what user nobody may read: from the ACLs that getfacl tells, or
// also from the system, asked by a process of user nobody (root's alone to start).
struct TNobodyAskedRow {
  const char* what;
  bool asked;
};

class DataFileAcls : public DataFileStoreTest, public ::testing::WithParamInterface<TNobodyAskedRow> {
protected:
  void SetUp() override {
    DataFileStoreTest::SetUp();
    if (const QString why = NoAclsIn(dir.path()); !why.isEmpty())
      GTEST_SKIP() << why.toStdString();
    if (const std::string why = WhyNobodyCannotReach(QDir::tempPath().toStdString()); GetParam().asked && !why.empty())
      GTEST_SKIP() << "not run: " << GetParam().what << " (" << why << ")";
  }
};

}  // namespace

// The data file's access ACL is carried as its mode is: a data file at 644 whose ACL refuses nobody, saved twice,
// leaves that entry on every file of the data (the data file, the backups, a recovery file that a failed save
// leaves, a copy written aside, the copies made before the entry was set, narrowed), and on an emergency copy and
// a copy saved elsewhere; nobody reads any of them. The ACL is set and read from outside, by setfacl and getfacl.
TEST_P(DataFileAcls, ASaveCarriesTheDataFilesAclToEveryCopyOfTheData) {
  using A = TDataFileHost::TExitSaveAnswer;
  const bool asNobody = GetParam().asked;
  const Umask mask(022);
  QTemporaryDir other;
  ASSERT_EQ(::chmod(QFile::encodeName(other.path()).constData(), 0755), 0) << "nobody reaches the folders in it";
  FakeHost host(dir.path());
  bool placeFails = false;
  TDataFileStore store(
      host,
      [&](const QString& file, const QByteArray& data, QString& error) {
        if (placeFails && file.startsWith(dir.path()) && file.endsWith(".xml")) {
          error = "Input/output error";
          return false;
        }
        return WriteFileAtomic(file, data, error);
      },
      CloneFileAtomic,
      [&](const QString& from, const QString& to, QString& error) {
        if (placeFails) {
          error = "Invalid cross-device link";
          return false;
        }
        return RenameFileAtomic(from, to, error);
      });
  const QString data = host.ProjectFileName();
  for (const char* state : {"first", "second"}) {
    now += 1;
    host.model = state;
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  }
  WriteBytes(Path("QuillonData_kept_20261201_0930.bak"), Bytes(data));
  ASSERT_EQ(Stat(Path("QuillonData_kept_20261201_0930.bak")).st_mode & 07777, 0644u);
  if (asNobody) {
    ASSERT_FALSE(ReadableByNobody({dir.path()}).isEmpty()) << "open to nobody before";
  }
  QString why;
  ASSERT_TRUE(SetFacl({"-m", "u:65534:---", data}, &why)) << why.toStdString();

  for (const char* state : {"third", "fourth"}) {
    now += 1;
    host.model = state;
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  }
  EXPECT_EQ(ReadModelOf(data), "fourth");
  EXPECT_EQ(Stat(data).st_mode & 07777, 0644u);
  placeFails = true;
  host.model = "unsaved";
  EXPECT_FALSE(store.Save(TQUILSaveMode::qsmSilent));
  ASSERT_TRUE(QFile::exists(Path("QuillonData.recovery")));
  QString error;
  ASSERT_TRUE(store.WriteCopy(Path("kept.bak"), error)) << error.toStdString();
  host.otherFolder = other.path() + "/elsewhere";
  ASSERT_TRUE(QDir().mkpath(host.otherFolder));
  host.exitAnswers = {A::esSaveElsewhere};
  ASSERT_TRUE(store.SaveForClose(false));
  host.emergencyFolders = {other.path() + "/emergency"};
  ASSERT_TRUE(store.SaveForClose(true));

  const QStringList folders = {dir.path(), other.path() + "/elsewhere", other.path() + "/emergency"};
  QStringList files;
  for (const QString& folder : folders)
    for (const QString& name : Files(folder))
      files << folder + "/" + name;
  EXPECT_EQ(Files(folders[1]).size(), 1);
  EXPECT_EQ(Files(folders[2]).size(), 1);
  EXPECT_TRUE(files.contains(Path("QuillonData.recovery")) && files.contains(Path("kept.bak")))
      << files.join(", ").toStdString();
  for (const QString& file : files)
    EXPECT_TRUE(AclOf(file).contains("user:65534:---")) << file.toStdString() << ": "
                                                        << AclOf(file).join(",").toStdString();
  if (asNobody) {
    EXPECT_EQ(ReadableByNobody(folders), QStringList{});
  }
}

// A data file without ACL in a folder whose default ACL grants someone (nobody) new files: the files that take its
// place, and the copies of it, are made new in that folder, yet take no such grant; the copies that took it before
// the user made the data file private lose it with the next save. User nobody may read none of them.
TEST_P(DataFileAcls, ACopyOfADataFileWithoutAclTakesNoGrantFromItsFoldersDefaultAcl) {
  QString why;
  ASSERT_TRUE(SetFacl({"-d", "--set", "u::rw-,u:65534:rw-,g::---,m::rw-,o::---", dir.path()}, &why))
      << why.toStdString();
  FakeHost host(dir.path());
  TDataFileStore store(host);
  const QString data = host.ProjectFileName();
  for (const char* state : {"first", "second"}) {
    now += 1;
    host.model = state;
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  }
  ASSERT_TRUE(AclOf(data).contains("user:65534:rw-")) << "a new data file takes the grant";
  ASSERT_TRUE(SetFacl({"-b", data}, &why)) << why.toStdString();
  ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0600), 0);

  for (const char* state : {"third", "fourth"}) {
    now += 1;
    host.model = state;
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  }
  EXPECT_EQ(ReadModelOf(data), "fourth");
  EXPECT_EQ(AclOf(data), (QStringList{"user::rw-", "group::---", "other::---"}));
  if (GetParam().asked) {
    EXPECT_EQ(ReadableByNobody({dir.path()}), QStringList{});
  }
}

INSTANTIATE_TEST_SUITE_P(EachWay, DataFileAcls,
                         ::testing::Values(TNobodyAskedRow{"read from the ACLs", false},
                                           TNobodyAskedRow{"asked as nobody", true}),
                         TRowNames());

namespace {

// The ways a file takes the data file's place in the program.
enum class TPlaceTaker {
  ptRecovery,    // the recovery file, loaded at start
  ptEmergency,   // the emergency copy, loaded at start
  ptDamaged,     // a complete copy of the damaged data file, chosen at start
  ptMissing,     // a complete copy of the missing data file, chosen at start
  ptRestore,     // a backup restored from the settings page
  ptRelocation,  // the copy of the data in the folder it is relocated to, over the data file there
};

struct TPlacing {
  const char* what;
  TPlaceTaker way;
  mode_t mode;      // the data file's permission bits
  bool group;       // the data file has another group than the process's
  mode_t copyMode;  // the permission bits of the file that takes its place
};

class DataFilePlace : public MainFormTest, public ::testing::WithParamInterface<TPlacing> {};

// Writes the data on screen with a project the data file lacks ("Copy") into file, which it leaves with mode, and
// the newest of the data file's copies; the screen stays as it was.
void WriteCopy(TQuillonMainForm& form, const QString& file, mode_t mode) {
  TQuillonProjectList& projects = GetQuillon()->Projects();
  projects.Add()->SetUniqueName("Copy");
  QString error;
  ASSERT_TRUE(form.WriteDataCopy(file, error)) << error.toStdString();
  projects.RemoveProject(projects.GetByName("Copy"), true);
  ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), mode), 0);
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadWrite));
  written.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
}

}  // namespace

// Whatever file takes the place of a data file that the user made private, however open that file is, comes out
// as private as the data file it replaces: the data file keeps its permission bits and group, and every file of
// the data that the next save writes or keeps beside it is no more open. Where no data file stands (it is missing),
// the data file takes the rights of the copy it is made from, whatever the umask.
TEST_P(DataFilePlace, AFileThatTakesTheDataFilesPlaceIsNoMoreOpenThanIt) {
  using W = TPlaceTaker;
  const TPlacing& c = GetParam();
  const std::optional<gid_t> another = AnotherGroup();
  if (c.group && !another)
    GTEST_SKIP() << "not run: " << c.what << " (the user belongs to no group other than its own)";
  const gid_t group = c.group ? *another : getegid();
  const Umask mask(022);
  struct TRelease {
    ~TRelease() { ReleaseDataFolderLock(); }
  } release;

  Start();
  GetQuillon()->Projects().Add()->SetUniqueName("Saved");
  ASSERT_TRUE(form->Save(TQUILSaveMode::qmsMessageOnError));
  const QString data = form->ProjectFileName();
  ASSERT_EQ(::chown(QFile::encodeName(data).constData(), uid_t(-1), group), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), c.mode), 0);

  switch (c.way) {
  case W::ptRecovery:
    WriteCopy(*form, Data("QuillonData.recovery"), c.copyMode);
    Restart([](FakeDialogs& d) { d.recovery = TDataFileHost::TRecoveryAnswer::raLoad; });
    break;
  case W::ptEmergency: {
    const QString folder = form->EmergencyFolders().first();
    ASSERT_TRUE(QDir().mkpath(folder));
    WriteCopy(*form, EmergencyCopyName(data, folder), c.copyMode);
    Restart([](FakeDialogs& d) { d.recovery = TDataFileHost::TRecoveryAnswer::raLoad; });
    break;
  }
  case W::ptDamaged: {
    WriteCopy(*form, Data("QuillonData-20261201.bak"), c.copyMode);
    QFile damaged(data);  // in place: the data file keeps its rights
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write("<?xml version=\"1.0\"?>\r\n<NODE>\r\n  <Projects>ha");
    damaged.close();
    Restart([](FakeDialogs& d) { d.copy = 0; });
    break;
  }
  case W::ptMissing:
    WriteCopy(*form, Data("QuillonData-20261201.bak"), c.copyMode);
    ASSERT_TRUE(QFile::remove(data));
    Restart([](FakeDialogs& d) {
      d.missing = TDataFileHost::TMissingAnswer::maLoad;
      d.copy = 0;
    });
    break;
  case W::ptRestore: {
    WriteCopy(*form, Data("QuillonData-20261201.bak"), c.copyMode);
    form->SetPageType(TQUILPageType::qptConfig);
    TQUILSettingsFrame* page = form->SettingsFrame();
    page->UpdateBackupList();
    TFloatGrid* list = page->fgBackups;
    int row = 1;
    while (row < list->RowCount() && list->GetValueAsString("Filename", row) != "QuillonData-20261201")
      ++row;
    ASSERT_LT(row, list->RowCount());
    list->SetRow(row);
    SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrYes; });
    page->btnRestore->click();
    SetMessageDlgFunction({});
    break;
  }
  case W::ptRelocation: {
    // The folder holds the data file of before, which the relocated data replaces.
    const QString moved = dir.path() + "/moved";
    ASSERT_TRUE(QDir().mkpath(moved));
    ASSERT_TRUE(QFile::copy(data, moved + "/QuillonData.xml"));
    ASSERT_EQ(::chmod(QFile::encodeName(moved + "/QuillonData.xml").constData(), c.copyMode), 0);
    GetQuillon()->Projects().Add()->SetUniqueName("Copy");
    SetExecuteModalFunction([&moved](QDialog& Dialog) {
      auto* relocate = qobject_cast<TRelocateFrom*>(&Dialog);
      if (!relocate)
        return false;
      relocate->deCopyNewLocation->setText(moved);
      relocate->AskExistingData = [](const QString&, bool) { return TExistingDataAnswer::edReplace; };
      return relocate->Button1->isEnabled();
    });
    form->SetPageType(TQUILPageType::qptConfig);
    form->SettingsFrame()->btnRelocate->click();
    SetExecuteModalFunction({});
    ASSERT_EQ(QDir::cleanPath(GetDataFolder()), moved);
    break;
  }
  }
  ASSERT_FALSE(form->Terminating()) << dialogs->errors.join("; ").toStdString();
  EXPECT_TRUE(dialogs->errors.isEmpty()) << dialogs->errors.join("; ").toStdString();
  EXPECT_TRUE(GetQuillon()->Projects().GetByName("Copy")) << "the copy's data is loaded";
  EXPECT_TRUE(GetQuillon()->Projects().GetByName("Saved"));

  ASSERT_TRUE(form->Save(TQUILSaveMode::qmsMessageOnError)) << dialogs->errors.join("; ").toStdString();
  const QString placed = form->ProjectFileName();
  const mode_t mode = c.way != W::ptMissing ? c.mode : c.copyMode;
  const gid_t owner = group;
  EXPECT_EQ(Stat(placed).st_mode & 07777, mode);
  EXPECT_EQ(Stat(placed).st_gid, owner);
  const QDir folder = QFileInfo(placed).absoluteDir();
  for (const QString& name : folder.entryList({"QuillonData*"}, QDir::Files | QDir::Hidden)) {
    if (name.endsWith(".lock"))
      continue;
    const struct stat info = Stat(folder.filePath(name));
    EXPECT_EQ(info.st_mode & 07777 & ~mode, 0u) << name.toStdString() << " is more open than the data file";
    EXPECT_TRUE(info.st_gid == owner || (info.st_mode & 070) == 0) << name.toStdString();
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, DataFilePlace,
    ::testing::Values(
        TPlacing{"the recovery file at 644 over a data file at 600", TPlaceTaker::ptRecovery, 0600, false, 0644},
        TPlacing{"the recovery file at 666 over a data file at 640 of another group", TPlaceTaker::ptRecovery, 0640,
                 true, 0666},
        TPlacing{"the emergency copy at 644 over a data file at 600", TPlaceTaker::ptEmergency, 0600, false, 0644},
        TPlacing{"the emergency copy at 666 over a data file at 640 of another group", TPlaceTaker::ptEmergency,
                 0640, true, 0666},
        TPlacing{"a copy at 644 of a damaged data file at 600", TPlaceTaker::ptDamaged, 0600, false, 0644},
        TPlacing{"a copy at 666 of a damaged data file at 640 of another group", TPlaceTaker::ptDamaged, 0640,
                 true, 0666},
        TPlacing{"a copy at 600 of a missing data file", TPlaceTaker::ptMissing, 0644, false, 0600},
        TPlacing{"a backup at 644 restored over a data file at 600", TPlaceTaker::ptRestore, 0600, false, 0644},
        TPlacing{"a backup at 666 restored over a data file at 640 of another group", TPlaceTaker::ptRestore,
                 0640, true, 0666},
        TPlacing{"the data relocated at 600 over a data file at 644", TPlaceTaker::ptRelocation, 0600, false,
                 0644},
        TPlacing{"the data relocated at 640 of another group over a data file at 666", TPlaceTaker::ptRelocation,
                 0640, true, 0666}));

// The rights of the data file that a loaded copy replaced outlast a save at start that fails (a full disk): the
// later save, which puts the data file back, gives them to every file it writes.
TEST_F(DataFileStoreTest, TheReplacedDataFilesRightsHoldUntilASavePutsTheDataFileBack) {
  const Umask mask(022);
  FakeHost host(dir.path());
  FailingDisk disk{dir.path(), "No space left on device"};
  {
    TDataFileStore store(host, disk.Writer());
    host.model = "saved";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  ASSERT_EQ(::chmod(QFile::encodeName(Path("QuillonData.xml")).constData(), 0600), 0);
  TTreeFilerNode recovery;
  recovery.WriteString("Projects", "unsaved work");
  ASSERT_TRUE(recovery.SaveToXML(Path("QuillonData.recovery"), false));
  ASSERT_EQ(::chmod(QFile::encodeName(Path("QuillonData.recovery")).constData(), 0644), 0);

  disk.full = true;
  TDataFileStore store(host, disk.Writer());
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(host.model, "unsaved work");
  ASSERT_FALSE(QFile::exists(Path("QuillonData.xml"))) << "aside, and the save at start failed";
  disk.full = false;
  host.model = "later";
  ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "later");
  for (const QString& file : Files(dir.path()))
    EXPECT_EQ(Stat(Path(file)).st_mode & 07777, 0600u) << file.toStdString();
}

// A write through a link replaces the file the link leads to (created where it does not exist yet), from a
// temporary beside that file, in either form of the temporary; the link stays.
TEST(DataFileWrite, AWriteThroughASymbolicLinkReplacesTheFileItLeadsTo) {
  for (const TTemporaryForm form : {TTemporaryForm::tfNameless, TTemporaryForm::tfNamed}) {
    for (const bool exists : {true, false}) {
      QTemporaryDir d, other;
      const QString link = d.path() + "/settings.xml", real = other.path() + "/real.xml";
      QString error;
      if (exists) {
        ASSERT_TRUE(WriteFileAtomicAs(form, real, "first", error));
        ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
      }
      // A relative link through a second one.
      ASSERT_TRUE(QFile::link("../" + QFileInfo(other.path()).fileName() + "/real.xml", other.path() + "/hop.xml"));
      ASSERT_EQ(::symlink(QFile::encodeName(other.path() + "/hop.xml").constData(), QFile::encodeName(link).constData()),
                0);
      ASSERT_TRUE(WriteFileAtomicAs(form, link, "second", error)) << error.toStdString();
      EXPECT_TRUE(QFileInfo(link).isSymLink());
      EXPECT_TRUE(QFileInfo(other.path() + "/hop.xml").isSymLink());
      EXPECT_EQ(Bytes(real), "second");
      if (exists) {
        EXPECT_EQ(Stat(real).st_mode & 0777, 0600u);
      }
      EXPECT_EQ(Files(other.path()), QStringList({"hop.xml", "real.xml"}));
      EXPECT_EQ(QDir(d.path()).entryList(QDir::Files | QDir::System), QStringList{"settings.xml"});
    }
  }
}

// The size is checked before the rename: a file that does not hold what was written never replaces the target, and
// nothing of it is left.
TEST(DataFileWrite, AFileOfAnotherSizeNeverReplacesTheTarget) {
  for (const TTemporaryForm form : {TTemporaryForm::tfNameless, TTemporaryForm::tfNamed}) {
    QTemporaryDir d;
    const QString file = d.path() + "/QuillonData.xml";
    QString error;
    ASSERT_TRUE(WriteFileAtomicAs(form, file, "the old data", error));
    {
      TTemporaryFile temporary(QFile::encodeName(file), form);
      ASSERT_GE(temporary.Handle(), 0);
      ASSERT_TRUE(WriteAll(temporary.Handle(), "short"));
      EXPECT_FALSE(temporary.Place(100));
      EXPECT_TRUE(temporary.WrongSize());
    }
    EXPECT_EQ(Bytes(file), "the old data");
    EXPECT_EQ(Files(d.path()), QStringList{"QuillonData.xml"});
  }
}

// A dangling link at the data file's name is a missing data file: the question is the missing file's, and the
// link stays.
namespace {

// Symbolic links that a user leaves at a file's name: a loop of two, or a chain of links to a file at its end, the
// last of them perhaps through a link to a folder (`via/end.xml`, `via` leading to the folder `real`).
struct LinkShape {
  const char* what;
  int chain;     // the links from the name to the file at the end; 0: the name and a second link lead to each other
  bool reaches;  // whether the system follows them to the file (it follows 40, the folder's link counted)
  bool throughFolder = false;
};
const LinkShape LinkShapes[] = {
    {"a loop of two links", 0, false},
    {"a chain of 5 links", 5, true},
    {"a chain of 40 links", 40, true},
    {"a chain of 41 links", 41, false},
    {"a chain of 45 links", 45, false},
    {"a chain of 39 links and a folder's link on the way", 39, true, true},
    {"a chain of 40 links and a folder's link on the way", 40, false, true},
};

// The links of a shape: each with where it leads, and the file at the chain's end (none for a loop).
struct Links {
  QMap<QString, QString> targets;
  QString end;
};

// The links of shape at name: the first at name, the others and the file at the end named in folder.
Links MakeLinks(const LinkShape& shape, const QString& name, const QString& folder) {
  Links links;
  const auto link = [&links](const QString& at, const QString& to) {
    EXPECT_EQ(::symlink(QFile::encodeName(to).constData(), QFile::encodeName(at).constData()), 0);
    links.targets[at] = to;
  };
  if (shape.chain == 0) {
    link(name, folder + "/loopB");
    link(folder + "/loopB", name);
    return links;
  }
  links.end = folder + "/end.xml";
  QString last = links.end;  // where the last link leads
  if (shape.throughFolder) {
    EXPECT_TRUE(QDir(folder).mkdir("real"));
    link(folder + "/via", folder + "/real");
    links.end = folder + "/real/end.xml";
    last = folder + "/via/end.xml";
  }
  QString at = name;
  for (int n = 1; n < shape.chain; ++n) {
    const QString hop = folder + QStringLiteral("/hop%1").arg(n);
    link(at, hop);
    at = hop;
  }
  link(at, last);
  return links;
}

// What the user does: the link that name leads to first now leads to file.
void MendLinks(Links& links, const QString& name, const QString& file) {
  const QString first = links.targets[name];
  ASSERT_EQ(::unlink(QFile::encodeName(first).constData()), 0);
  ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(first).constData()), 0);
  links.targets[first] = file;
}

void ExpectLinksStay(const Links& links) {
  for (auto link = links.targets.cbegin(); link != links.targets.cend(); ++link) {
    QByteArray target(PATH_MAX, '\0');
    const ssize_t size = ::readlink(QFile::encodeName(link.key()).constData(), target.data(), target.size());
    ASSERT_GT(size, 0) << link.key().toStdString() << " is no link any more";
    target.truncate(size);
    EXPECT_EQ(QFile::decodeName(target), link.value()) << link.key().toStdString();
  }
}

// Every name in the folders, dangling links included.
QStringList Entries(const QStringList& folders) {
  QStringList names;
  for (const QString& folder : folders)
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden |
                                                      QDir::NoDotAndDotDot, QDir::Name))
      names << folder + "/" + name;
  return names;
}

}  // namespace

// A write through symbolic links replaces the file at their end, as far as the system follows links; links that
// loop or lead on further fail the write with the system's reason. Either way every link stays as it was, and no
// temporary is left.
TEST(DataFileWrite, AWriteThroughLinksReachesTheFileAtTheirEndOrFailsWithTheLoopAndKeepsEveryLink) {
  QTemporaryDir sources;
  const QString source = sources.path() + "/source.xml";
  WriteBytes(source, "new");
  QString error;
  const bool clones = CloneFileAtomic(source, sources.path() + "/clone.xml", error);  // a file system with reflinks
  struct Writer {
    const char* what;
    bool needsClones;
    std::function<bool(const QString& to, QString& error)> write;
  };
  const Writer writers[] = {
      {"a write", false, [](const QString& to, QString& error) { return WriteFileAtomic(to, "new", error); }},
      {"a write through a named temporary", false,
       [](const QString& to, QString& error) { return WriteFileAtomicAs(TTemporaryForm::tfNamed, to, "new", error); }},
      {"a copy", false, [&](const QString& to, QString& error) { return CopyFileAtomic(source, to, error); }},
      {"a clone", true, [&](const QString& to, QString& error) { return CloneFileAtomic(source, to, error); }},
      {"a printout's file", false,
       [](const QString& to, QString& error) {
         TOutputFile out(to);
         error = out.Error();
         if (error.isEmpty() && !WriteAll(out.Handle(), "new"))
           error = SystemErrorText(errno);
         if (error.isEmpty())
           error = out.Place();
         return error.isEmpty();
       }},
  };
  for (const LinkShape& shape : LinkShapes) {
    for (const Writer& writer : writers) {
      SCOPED_TRACE(std::string(shape.what) + ", " + writer.what);
      QTemporaryDir d, other;
      const QString name = d.path() + "/QuillonData.xml";
      const Links links = MakeLinks(shape, name, other.path());
      if (!links.end.isEmpty())
        WriteBytes(links.end, "old");
      ASSERT_EQ(::access(QFile::encodeName(name).constData(), F_OK) == 0, shape.reaches) << "as the system sees it";
      const QStringList before = Entries({d.path(), other.path()});
      const bool writes = shape.reaches && (clones || !writer.needsClones);
      error.clear();
      EXPECT_EQ(writer.write(name, error), writes) << error.toStdString();
      if (!shape.reaches) {
        EXPECT_EQ(error, LoopReason());
      }
      if (!links.end.isEmpty()) {
        EXPECT_EQ(Bytes(links.end), writes ? "new" : "old");
      }
      ExpectLinksStay(links);
      EXPECT_EQ(Entries({d.path(), other.path()}), before) << "no file made or left beside the links";
    }
  }
}

// A save through the links at the data file's name (into a sync folder) replaces the file at their end, the
// recovery file moved there or, where it cannot move there, the bytes written again; the periodic backup is a copy
// of that file. Links that lead to no file fail the save with the system's reason and change nothing but the
// recovery file, which keeps the new state; once the user mends them, the save reaches the file.
TEST_F(DataFileStoreTest, ASaveThroughLinksReachesTheFileAtTheirEndOrFailsWithTheLoopAndKeepsEveryLink) {
  const QByteArray before = DataFileBytes("before");
  struct Way {
    const char* what;
    bool streams;  // the bytes go into the recovery file as they are made, which moves onto the file
  };
  const Way ways[] = {{"the recovery file moved there", true}, {"the bytes written again", false}};
  for (const LinkShape& shape : LinkShapes) {
    for (const Way& way : ways) {
      SCOPED_TRACE(std::string(shape.what) + ", " + way.what);
      QTemporaryDir d, sync;
      FakeHost host(d.path());
      const QString name = host.ProjectFileName();
      Links links = MakeLinks(shape, name, sync.path());
      if (!links.end.isEmpty())
        WriteBytes(links.end, before);
      std::unique_ptr<TDataFileStore> store =
          way.streams ? std::make_unique<TDataFileStore>(host)
                      : std::make_unique<TDataFileStore>(
                            host,
                            [](const QString& file, const QByteArray& data, QString& error) {
                              return WriteFileAtomic(file, data, error);
                            },
                            StandInClone,
                            [&](const QString& from, const QString& to, QString& error) {
                              if (!to.startsWith(d.path() + "/")) {
                                error = "Invalid cross-device link";
                                return false;
                              }
                              return RenameFileAtomic(from, to, error);
                            });
      const QStringList linksBefore = Entries({sync.path()});
      const QString periodic = PeriodicBackupName(name, host.interval, now);
      host.model = "after";
      EXPECT_EQ(store->Save(TQUILSaveMode::qmsMessageOnError), shape.reaches) << host.errors.join("; ").toStdString();
      ExpectLinksStay(links);
      EXPECT_EQ(Entries({sync.path()}), linksBefore) << "no file made or left beside the links";
      if (shape.reaches) {
        EXPECT_EQ(ReadModelOf(links.end), "after");
        EXPECT_EQ(Bytes(periodic), before);
        EXPECT_FALSE(QFile::exists(RecoveryName(name)));
        continue;
      }
      ASSERT_EQ(host.errors.size(), 1);
      EXPECT_TRUE(host.errors[0].contains("\"" + name + "\": " + LoopReason())) << host.errors[0].toStdString();
      EXPECT_EQ(ReadModelOf(RecoveryName(name)), "after") << "the new state is kept";
      EXPECT_FALSE(QFile::exists(periodic));
      if (!links.end.isEmpty()) {
        EXPECT_EQ(Bytes(links.end), before);
      }

      const QString mended = sync.path() + "/mended.xml";
      WriteBytes(mended, before);
      MendLinks(links, name, mended);
      host.model = "mended";
      EXPECT_TRUE(store->Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
      EXPECT_EQ(ReadModelOf(mended), "mended");
      EXPECT_EQ(Bytes(periodic), before);
      ExpectLinksStay(links);
    }
  }
}

// At a data file name whose links lead to no file as the system sees them, the start names the name and the
// system's reason, on a first run too. No answer touches a link or the user's file at their end: closed, the
// program ends; with a complete copy loaded or ignored, it runs and its saves fail for that reason; with the links
// mended, Retry loads the file they lead to.
TEST_F(DataFileStoreTest, AStartAtLinksThatLeadToNoFileNamesTheReasonAndNoAnswerTouchesALink) {
  using M = TDataFileHost::TMissingAnswer;
  const QByteArray kept = DataFileBytes("kept"), mendedBytes = DataFileBytes("mended");
  struct Answer {
    M answer;
    bool firstRun;
    const char* model;  // what the program then holds; empty: it ends
  };
  const Answer answers[] = {
      {M::maClose, true, ""},
      {M::maLoad, false, "kept"},
      {M::maIgnore, false, "initial"},
      {M::maIgnore, true, "initial"},
      {M::maRetry, false, "mended"},
  };
  const QByteArray users = DataFileBytes("the user's");
  for (const LinkShape& shape : LinkShapes) {
    if (shape.reaches)
      continue;
    for (const Answer& a : answers) {
      SCOPED_TRACE(std::string(shape.what) + ", answer " + std::to_string(int(a.answer)));
      QTemporaryDir d, sync;
      MendingHost host(d.path());
      const QString name = host.ProjectFileName(), mended = sync.path() + "/mended.xml";
      Links links = MakeLinks(shape, name, sync.path());
      if (!links.end.isEmpty())
        WriteBytes(links.end, users);
      const auto expectUsersFileStays = [&] {
        if (!links.end.isEmpty()) {
          EXPECT_EQ(Bytes(links.end), users);
        }
      };
      WriteBytes(RotatingBackupName(name, 1), kept);
      host.missingAnswer = a.answer;
      host.chosenCopy = 0;
      if (a.answer == M::maRetry)
        host.mend = [&] {
          WriteBytes(mended, mendedBytes);
          MendLinks(links, name, mended);
        };
      TDataFileStore store(host);
      store.Load(name, a.firstRun, false);
      ASSERT_EQ(host.questions.size(), 1) << host.questions.join("; ").toStdString();
      EXPECT_TRUE(host.questions[0].startsWith("The configuration \"" + name + "\" cannot be reached: " + LoopReason()))
          << host.questions[0].toStdString();
      ExpectLinksStay(links);
      expectUsersFileStays();
      QStringList copies;
      for (const QString& file : Files(d.path()))
        if (Bytes(d.path() + "/" + file) == kept)
          copies << file;
      EXPECT_EQ(copies.size(), 1) << "the copy is kept: " << Files(d.path()).join(", ").toStdString();
      EXPECT_EQ(host.terminated, *a.model == '\0');
      if (host.terminated)
        continue;
      EXPECT_EQ(host.model, a.model);
      host.model = "after";
      const bool saved = store.Save(TQUILSaveMode::qmsMessageOnError);
      ExpectLinksStay(links);
      expectUsersFileStays();
      if (a.answer == M::maRetry) {
        EXPECT_TRUE(saved) << host.errors.join("; ").toStdString();
        EXPECT_EQ(ReadModelOf(mended), "after");
        EXPECT_TRUE(host.silentFailures.isEmpty());
        continue;
      }
      EXPECT_FALSE(saved);
      ASSERT_EQ(host.silentFailures.size(), 1) << "the save at the start";
      ASSERT_EQ(host.errors.size(), 1);
      for (const QString& told : {host.silentFailures[0], host.errors[0]})
        EXPECT_TRUE(told.contains("\"" + name + "\": " + LoopReason())) << told.toStdString();
    }
  }
}

// The questions about a missing data file and about one whose links loop name the buttons their window shows, with
// complete copies to load beside or without; each named button answers as its name says.
TEST_F(DataFileStoreTest, TheMissingFileQuestionsNameTheButtonsTheirWindowShows) {
  using M = TDataFileHost::TMissingAnswer;
  const QMap<QString, M> answers{{"Retry", M::maRetry}, {"Ignore", M::maIgnore}, {"Close", M::maClose}};
  for (const bool loop : {false, true}) {
    QTemporaryDir d;
    FakeHost host(d.path());
    const QString name = host.ProjectFileName();
    if (loop) {
      ASSERT_EQ(::symlink(QFile::encodeName(d.path() + "/loopB").constData(), QFile::encodeName(name).constData()), 0);
      ASSERT_EQ(::symlink(QFile::encodeName(name).constData(), QFile::encodeName(d.path() + "/loopB").constData()), 0);
    }
    host.missingAnswer = M::maClose;
    TDataFileStore store(host);
    store.Load(name, false, false);
    ASSERT_EQ(host.questions.size(), 1);
    const QString text = host.questions[0];
    QStringList named;
    for (const QRegularExpressionMatch& m : QRegularExpression(QStringLiteral(R"re([Pp]ress "([^"]+)")re")).globalMatch(text))
      named << m.captured(1);
    EXPECT_EQ(named, QStringList(loop ? QStringList{"Retry", "Close", "Ignore"} : QStringList{"Close", "Ignore"}))
        << text.toStdString();
    for (const bool copies : {false, true}) {
      for (const QString& button : named) {
        SCOPED_TRACE(std::string(loop ? "links that loop" : "a missing file") + (copies ? ", with copies" : "") +
                     ", " + button.toStdString());
        QStringList shown;
        AnswerWhenShown(button, shown);
        int chosen = -1;
        TQtMainFormDialogs dialogs;
        const M answer = dialogs.AskMissingFile(text, copies ? QStringList{"QuillonData-01.bak, saved today"}
                                                             : QStringList{}, chosen);
        EXPECT_TRUE(shown.contains(button)) << shown.join(", ").toStdString();
        EXPECT_EQ(answer, answers.value(button));
      }
    }
  }
}

// A write of the data file cut before its rename (where the file system has no nameless files) leaves a complete
// copy newer than every other under its temporary name. With the data file missing, the question offers it first
// to load (it then becomes the data file); ignored, it is kept aside through the saves that follow, never deleted.
TEST_F(DataFileStoreTest, ACompleteCutWriteOfTheMissingDataFileIsOfferedAndNeverDeleted) {
  using M = TDataFileHost::TMissingAnswer;
  for (const M answer : {M::maLoad, M::maIgnore}) {
    for (const bool holds : {true, false}) {
      QTemporaryDir d;
      FakeHost host(d.path());
      host.holdsDataFolder = holds;
      now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
      ASSERT_TRUE(SaveEach(host, {"a", "b"}));
      const QString data = d.path() + "/QuillonData.xml";
      const QString cut = data + ".~quillon-save-Q7x2Lm";
      host.model = "10,000 activities";
      {
        TTreeFilerNode tree;
        tree.WriteString("Projects", host.model);
        ASSERT_TRUE(tree.SaveToXML(cut, false));
        QFile f(cut);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
      }
      ASSERT_TRUE(QFile::remove(data));
      const std::string label = std::string(answer == M::maLoad ? "Load" : "Ignore") + (holds ? ", held" : "");

      host.model.clear();
      host.missingAnswer = answer;
      host.chosenCopy = 0;
      TDataFileStore store(host);
      store.Load(host.ProjectFileName(), false, false);
      ASSERT_EQ(host.questions.size(), 1) << label;
      ASSERT_FALSE(host.offeredCopies.isEmpty()) << label;
      EXPECT_TRUE(host.offeredCopies[0].startsWith("QuillonData.xml.~quillon-save-Q7x2Lm, saved")) << label;
      EXPECT_FALSE(host.terminated) << label;
      if (answer == M::maLoad) {
        EXPECT_EQ(host.model, "10,000 activities") << label;
        EXPECT_EQ(ReadModelOf(data), "10,000 activities") << label << ": the cut write completed";
        EXPECT_FALSE(QFile::exists(cut)) << label;
      } else {
        EXPECT_EQ(host.model, "initial") << label;
      }
      for (int hour = 1; hour <= 3; ++hour) {
        now += 1.0 / 24;
        ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent)) << label;
      }
      int copies = 0;
      for (const QString& file : Files(d.path()))
        copies += ReadModelOf(d.path() + "/" + file) == "10,000 activities";
      EXPECT_GE(copies, 1) << label << ": " << Files(d.path()).join(", ").toStdString();
      if (answer == M::maIgnore && holds) {
        EXPECT_FALSE(QFile::exists(cut)) << label;
        EXPECT_EQ(ReadModelOf(d.path() + "/QuillonData_cut_save_20261212_0930.bak"), "10,000 activities") << label;
      }
    }
  }
}

// A copy in the list that does not read is said, and the question comes again with the others.
TEST_F(DataFileStoreTest, AChosenCopyOfAMissingDataFileThatDoesNotReadIsSaidAndTheOthersOffered) {
  FakeHost host(dir.path());
  ASSERT_TRUE(SaveEach(host, {"a", "b"}));
  ASSERT_TRUE(QFile::remove(Path("QuillonData.xml")));
  {
    QFile f(Path("QuillonData-02.bak"));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(f.size() / 2);
    f.write("</Projects></NODE></NODE>");
    f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime);
  }
  host.model.clear();
  host.missingAnswer = TDataFileHost::TMissingAnswer::maLoad;
  host.chosenCopy = 0;
  TDataFileStore store(host);
  store.Load(host.ProjectFileName(), false, false);
  ASSERT_EQ(host.questions.size(), 2);
  EXPECT_TRUE(host.questions[1].contains("The copy \"" + Path("QuillonData-02.bak") + "\" cannot be read either: "))
      << host.questions[1].toStdString();
  EXPECT_EQ(host.model, "a");
  EXPECT_EQ(ReadModelOf(Path("QuillonData.xml")), "a") << "saved as the data file at once";
}

namespace {

// This process writes no file beyond bytes (ulimit -f), and such a write fails as it fails in the program, with
// EFBIG (the signal SIGXFSZ ignored as the program's start ignores it).
void LimitFileSize(rlim_t bytes) {
  IgnoreFileSizeSignal();
  rlimit small{RLIM_INFINITY, RLIM_INFINITY};
  getrlimit(RLIMIT_FSIZE, &small);
  small.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &small);
}

}  // namespace

// Under a file size limit (ulimit -f) a save fails with the system's reason as on a full disk, the signal of such
// a write (SIGXFSZ) ignored as the program's start ignores it (ProgramEnd sees the program itself live on). The
// data file stays as it was.
TEST_F(DataFileStoreTest, ASaveBeyondTheFileSizeLimitFailsWithItsReason) {
  GTEST_FLAG_SET(death_test_style, "fast");
  FakeHost host(dir.path());
  host.model = "old";
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  const auto child = [&] {
    LimitFileSize(4096);
    host.model = QString(200000, u'z');
    TDataFileStore store(host);
    const bool saved = store.Save(TQUILSaveMode::qmsMessageOnError);
    std::fprintf(stderr, "%s: %s; the data file holds %s\n", saved ? "saved" : "failed",
                 qPrintable(host.errors.join("; ")), qPrintable(ReadModelOf(Path("QuillonData.xml"))));
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
              "failed: File did not save .medium not writable.....\r\n\"[^\"]*/QuillonData.xml\": File too large; "
              "the data file holds old");
}

// At a session end, bytes that went beyond the file size limit as they were written are not made again: every copy
// of them would meet the limit too. Nothing else is tried, so the end comes at once: the data file is not even moved
// aside and back, no emergency folder is made; the journal learns why, and what is lost.
TEST_F(DataFileStoreTest, ASessionEndBeyondTheFileSizeLimitTriesNoCopyThatWouldMeetItToo) {
  GTEST_FLAG_SET(death_test_style, "fast");
  FakeHost host(dir.path());
  host.model = "old";
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  const QString emergency = Path("emergency/Quillon");
  host.emergencyFolders = {emergency};
  const auto child = [&] {
    LimitFileSize(4096);
    host.model = QString(200000, u'z');
    const timespec before = Stat(Path("QuillonData.xml")).st_ctim;
    TDataFileStore store(host);
    const bool saved = store.SaveForClose(true);
    const timespec after = Stat(Path("QuillonData.xml")).st_ctim;
    const bool touched = before.tv_sec != after.tv_sec || before.tv_nsec != after.tv_nsec;
    std::fprintf(stderr, "%s; the data file %s; the emergency folder %s; the journal: %s\n", saved ? "saved" : "failed",
                 touched ? "touched" : "untouched", QFileInfo::exists(emergency) ? "made" : "not made",
                 qPrintable(host.journal.join(" / ").replace("\r\n", " | ")));
    std::_Exit(0);
  };
  EXPECT_EXIT(child(), ::testing::ExitedWithCode(0),
              "failed; the data file untouched; the emergency folder not made; the journal: Quillon could not save "
              "your data when the session ended. \\| File did not save .medium not writable..\\.\\.\\. \\| "
              "\"[^\"]*/QuillonData.recovery\": File too large \\| No emergency copy can be written: the data is larger "
              "than the largest file this process may write .its file size limit, ulimit -f.\\. \\| The changes since "
              "the last save, [-0-9: ]*, may be lost: this start did not write the data file");
}

// A FIFO (or another file that is no regular file) at the data file's name, or behind a link there, is a file that
// does not read: the user is told, and the start does not wait for a writer.
TEST_F(DataFileStoreTest, AFifoAtTheDataFilesNameIsAFileThatDoesNotRead) {
  for (const bool linked : {false, true}) {
    QTemporaryDir d;
    FakeHost host(d.path());
    const QString data = d.path() + "/QuillonData.xml", fifo = linked ? d.path() + "/pipe" : data;
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    if (linked) {
      ASSERT_TRUE(QFile::link(fifo, data));
    }
    TDataFileStore store(host);
    std::atomic<bool> done = false;
    std::thread load([&] {
      store.Load(host.ProjectFileName(), false, false);
      done = true;
    });
    const bool ended = WaitUntil([&] { return done.load(); });
    while (!done) {  // a reader waits: a writer that comes and goes lets it on, at each of its opens
      const int writer = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0)
        ::close(writer);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    load.join();
    EXPECT_TRUE(ended) << (linked ? "linked" : "at the name");
    EXPECT_EQ(host.errors, QStringList{"Cannot read the configuration \"" + data +
                                       "\".\r\nQuillon will be closed.\r\n\"" + data + "\": a FIFO, not a regular file"});
    EXPECT_TRUE(host.terminated);
  }
}


// A data file that its user may not read hides the user's data: at a first start as with backups, the start names
// the system's reason and moves or writes nothing there before the answer; Retry once it is mended loads it. Going on
// without it (or with a copy), every save fails with the reason until it is mended, and neither it nor a backup
// loses a right; the save after the mending keeps its bytes among the backups.
TEST_F(DataFileStoreTest, ADataFileItsUserCannotReadIsToldWithTheReasonAndNothingThereChangesUntilItIsMended) {
  using M = TDataFileHost::TMissingAnswer;
  const QByteArray users = DataFileBytes("the user's"), kept = DataFileBytes("kept");
  const TUnprivileged user;
  if (!user.Acting())
    GTEST_SKIP() << "not run: " << user.Why();
  struct Case {
    const char* what;
    bool firstRun;
    M answer;
    const char* model;  // what the program then holds; empty: it ends
  };
  const Case cases[] = {
      {"a first start, Close", true, M::maClose, ""},
      {"a first start, Retry once mended", true, M::maRetry, "the user's"},
      {"a first start, Ignore", true, M::maIgnore, "initial"},
      {"with backups, Close", false, M::maClose, ""},
      {"with backups, Retry once mended", false, M::maRetry, "the user's"},
      {"with backups, Ignore", false, M::maIgnore, "initial"},
      {"with backups, a copy loaded", false, M::maLoad, "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made as nobody: there is none where the temporary folder is root's alone (a TMPDIR of rights 0700).
    QTemporaryDir d;
    if (!d.isValid())
      GTEST_SKIP() << "user nobody cannot make a folder in " << QDir::tempPath().toStdString() << ": "
                   << d.errorString().toStdString();
    MendingHost host(d.path());
    const QString data = host.ProjectFileName();
    const QByteArray name = QFile::encodeName(data);
    WriteBytes(data, users);
    if (!c.firstRun) {
      WriteBytes(RotatingBackupName(data, 1), kept);
      WriteBytes(PeriodicBackupName(data, host.interval, now - 1), kept);
    }
    ASSERT_EQ(::chmod(name.constData(), 0), 0);
    const QStringList before = FolderState(d.path());
    QStringList atQuestion;
    host.missingAnswer = c.answer;
    host.chosenCopy = 0;
    host.mend = [&] {
      atQuestion = FolderState(d.path());
      if (c.answer == M::maRetry)
        ::chmod(name.constData(), 0600);
    };
    TDataFileStore store(host);
    store.Load(data, c.firstRun, false);
    ASSERT_EQ(host.questions.size(), 1) << host.questions.join("; ").toStdString();
    EXPECT_TRUE(host.questions[0].startsWith("The configuration \"" + data + "\" cannot be reached: " +
                                             ErrorText(EACCES) + ".\r\nNothing there is changed"))
        << host.questions[0].toStdString();
    EXPECT_EQ(atQuestion, before) << "nothing is moved aside or written before the answer";
    EXPECT_EQ(host.terminated, *c.model == '\0');
    if (host.terminated) {
      EXPECT_EQ(FolderState(d.path()), before);
      continue;
    }
    EXPECT_EQ(host.model, c.model);
    host.model = "after";
    if (c.answer == M::maRetry) {
      EXPECT_TRUE(host.silentFailures.isEmpty());
      EXPECT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
      EXPECT_EQ(ReadModelOf(data), "after");
      continue;
    }
    const QString reason = "\"" + data + "\": " + ErrorText(EACCES);
    ASSERT_EQ(host.silentFailures.size(), 1) << "the save at the start";
    EXPECT_TRUE(host.silentFailures[0].contains(reason)) << host.silentFailures[0].toStdString();
    EXPECT_FALSE(store.Save(TQUILSaveMode::qmsMessageOnError));
    ASSERT_EQ(host.errors.size(), 1);
    EXPECT_TRUE(host.errors[0].contains(reason)) << host.errors[0].toStdString();
    EXPECT_EQ(FolderState(d.path()).filter(QRegularExpression("^QuillonData\\.xml ")),
              before.filter(QRegularExpression("^QuillonData\\.xml ")));
    EXPECT_EQ(FilesOfWrongRights(d.path()), QStringList{"QuillonData.xml 0"}) << "no other file loses a right";
    ASSERT_EQ(::chmod(name.constData(), 0600), 0);
    EXPECT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
    EXPECT_EQ(ReadModelOf(data), "after");
    QStringList holding;
    for (const QString& file : Files(d.path()))
      if (Bytes(d.path() + "/" + file) == users)
        holding << file;
    EXPECT_EQ(holding.size(), 1) << "the user's file is kept: " << Files(d.path()).join(", ").toStdString();
    EXPECT_TRUE(FilesOfWrongRights(d.path()).isEmpty()) << FilesOfWrongRights(d.path()).join(", ").toStdString();
  }
}

// The rights that the program's files take from the data file never take its owner's read and write away: a data
// file of fewer rights than those, which root may write, is saved, and every file the save writes can be read and
// written by its owner.
TEST_F(DataFileStoreTest, TheRightsTheProgramsFilesTakeKeepTheOwnersReadAndWrite) {
  struct Case {
    const char* what;
    mode_t mode;
  };
  const Case cases[] = {{"a read-only data file (400)", 0400}, {"a data file of no rights (000)", 0}};
  // Only root may write such a file: for its user it is a file made read-only, which no save replaces unasked.
  if (geteuid() != 0)
    GTEST_SKIP() << "not run: only root may write a file without the right to";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir d;
    FakeHost host(d.path());
    TDataFileStore store(host);
    for (int save = 0; save < 2; ++save)
      ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    const QString data = host.ProjectFileName();
    ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), c.mode), 0);
    host.model = "after";
    ASSERT_TRUE(store.Save(TQUILSaveMode::qmsMessageOnError)) << host.errors.join("; ").toStdString();
    EXPECT_EQ(ReadModelOf(data), "after");
    // The data file before is moved to the day's backup as it was; every file the program wrote is its owner's.
    const QString previous = QFileInfo(PeriodicBackupName(data, host.interval, now)).fileName();
    EXPECT_EQ(FilesOfWrongRights(d.path()), QStringList{previous + " " + QString::number(c.mode, 8)});
    EXPECT_EQ(Stat(data).st_mode & 07777, 0600u);
  }
}

// A folder, a socket or a FIFO at the data file's name (or at the end of its link) is no data file: the start says
// what it is, with the system's reason where it gives one. With complete copies beside it the user may load one:
// what stood at the name is kept aside as it was (a link with what it leads to), and the program's files take no
// rights from it. Without copies the program ends and nothing changes.
TEST_F(DataFileStoreTest, WhatIsNoFileAtTheDataFilesNameIsToldForWhatItIsAndKeptAside) {
  struct Thing {
    const char* what;
    std::function<bool(const QString&)> make;
    QString reason;
    mode_t type;
  };
  const Thing things[] = {
      {"a folder (755)", [](const QString& at) { return ::mkdir(QFile::encodeName(at).constData(), 0755) == 0; },
       ErrorText(EISDIR), S_IFDIR},
      {"a socket", MakeSocket, ErrorText(ENXIO), S_IFSOCK},
      {"a FIFO", [](const QString& at) { return ::mkfifo(QFile::encodeName(at).constData(), 0755) == 0; },
       "a FIFO, not a regular file", S_IFIFO},
  };
  for (const Thing& thing : things) {
    for (const bool linked : {false, true}) {
      for (const int choice : {-2, -1, 0}) {  // -2: no copies beside it; -1: closed; 0: the newest copy loaded
        const std::string label = std::string(thing.what) + (linked ? " behind a link" : "") +
                                  (choice == -2 ? ", no copies" : choice < 0 ? ", closed" : ", a copy loaded");
        SCOPED_TRACE(label);
        QTemporaryDir d, elsewhere;
        FakeHost host(d.path());
        const QString data = host.ProjectFileName();
        const QString at = linked ? elsewhere.path() + "/thing" : data;
        const Umask mask(022);
        if (choice != -2) {
          TDataFileStore store(host);
          for (int save = 0; save < 2; ++save)
            ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
          ASSERT_TRUE(QFile::remove(data));
          for (const QString& copy : Files(d.path()))  // private copies
            ASSERT_EQ(::chmod(QFile::encodeName(d.path() + "/" + copy).constData(), 0600), 0);
        }
        ASSERT_TRUE(thing.make(at));
        if (linked) {
          ASSERT_TRUE(QFile::link(at, data));
        }
        const QStringList before = FolderState(d.path());
        host.model.clear();
        host.chosenCopy = choice;
        TDataFileStore store(host);
        store.Load(data, false, false);
        const QString reason = "\"" + data + "\": " + thing.reason;
        if (choice == -2) {
          EXPECT_EQ(host.errors,
                    QStringList{"Cannot read the configuration \"" + data + "\".\r\nQuillon will be closed.\r\n" +
                                reason});
        } else {
          ASSERT_EQ(host.questions.size(), 1);
          EXPECT_TRUE(host.questions[0].startsWith("Cannot read the configuration \"" + data + "\".\r\n" + reason +
                                                   "\r\nLoad one of its complete copies"))
              << host.questions[0].toStdString();
        }
        if (linked || choice < 0) {
          EXPECT_EQ(Stat(at).st_mode & S_IFMT, thing.type) << "what stood there stays what it is";
        }
        if (choice < 0) {
          EXPECT_TRUE(host.terminated);
          EXPECT_EQ(FolderState(d.path()), before);
          continue;
        }
        EXPECT_EQ(host.model, "state");
        const QStringList aside =
            QDir(d.path()).entryList({"QuillonData_kept_*.xml"},
                                     QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        ASSERT_EQ(aside.size(), 1) << FolderState(d.path()).join("; ").toStdString();
        const QString asideAt = d.path() + "/" + aside[0];
        if (linked) {
          EXPECT_EQ(LinkTarget(asideAt), at);
        } else {
          EXPECT_EQ(Stat(asideAt).st_mode & S_IFMT, thing.type);
        }
        EXPECT_EQ(ReadModelOf(data), "state") << "the copy is the data file";
        EXPECT_TRUE(FilesOfWrongRights(d.path()).isEmpty()) << FilesOfWrongRights(d.path()).join(", ").toStdString();
        for (const QString& file : Files(d.path())) {
          const struct stat info = Stat(d.path() + "/" + file);
          if (S_ISREG(info.st_mode) && !file.startsWith("QuillonData_kept_")) {
            EXPECT_EQ(info.st_mode & 077, 0u) << file.toStdString() << " is more open than the copy";
          }
        }
      }
    }
  }
}

// A symbolic link at the data file's name that leads to nothing (a drive or share not mounted yet) is never a first
// run: the start asks about the missing file, naming where the link leads, and writes nothing anywhere before the
// answer. Going on, the saves write through the link where its folder is there, and fail with the reason where it
// is not; Retry once the drive is there loads the data file at the link's end; every link stays.
TEST_F(DataFileStoreTest, ADanglingLinkIsNeverAFirstRunAndNothingIsWrittenThroughItBeforeTheAnswer) {
  using M = TDataFileHost::TMissingAnswer;
  const QByteArray users = DataFileBytes("the user's");
  struct Case {
    const char* what;
    bool firstRun;
    bool folderThere;  // the folder the link leads into
    M answer;
    const char* model;  // what the program then holds; empty: it ends
  };
  const Case cases[] = {
      {"a first start, its folder there, Close", true, true, M::maClose, ""},
      {"a first start, its folder there, Ignore", true, true, M::maIgnore, "initial"},
      {"a first start, its folder missing, Ignore", true, false, M::maIgnore, "initial"},
      {"a first start, Retry once the drive is there", true, false, M::maRetry, "the user's"},
      {"with backups, its folder missing, Close", false, false, M::maClose, ""},
      {"with backups, its folder missing, a copy loaded", false, false, M::maLoad, "state"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir d, mount;
    MendingHost host(d.path());
    const QString data = host.ProjectFileName(), folder = mount.path() + "/E", end = folder + "/QuillonData.xml";
    if (!c.firstRun) {
      TDataFileStore store(host);
      for (int save = 0; save < 2; ++save)
        ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
      ASSERT_TRUE(QFile::remove(data));
    }
    if (c.folderThere) {
      ASSERT_TRUE(QDir(mount.path()).mkdir("E"));
    }
    ASSERT_TRUE(QFile::link(end, data));
    const QStringList before = FolderState(d.path());
    QStringList atQuestion, mountAtQuestion;
    host.missingAnswer = c.answer;
    host.chosenCopy = 0;
    host.mend = [&] {
      atQuestion = FolderState(d.path());
      mountAtQuestion = Entries({mount.path()});
      if (c.answer == M::maRetry) {
        QDir(mount.path()).mkdir("E");
        WriteBytes(end, users);
      }
    };
    host.model.clear();
    TDataFileStore store(host);
    store.Load(data, c.firstRun, false);
    ASSERT_EQ(host.questions.size(), 1) << host.questions.join("; ").toStdString();
    EXPECT_TRUE(host.questions[0].startsWith("Cannot find the configuration \"" + data + "\", please try"))
        << host.questions[0].toStdString();
    EXPECT_TRUE(host.questions[0].contains("It is a symbolic link to \"" + end + "\", where there is no file"))
        << host.questions[0].toStdString();
    EXPECT_EQ(atQuestion, before) << "nothing is written before the answer";
    EXPECT_EQ(mountAtQuestion, c.folderThere ? QStringList{folder} : QStringList{});
    EXPECT_EQ(LinkTarget(data), end);
    EXPECT_EQ(host.terminated, *c.model == '\0');
    if (host.terminated) {
      EXPECT_EQ(FolderState(d.path()), before);
      EXPECT_FALSE(QFileInfo::exists(end));
      continue;
    }
    EXPECT_EQ(host.model, c.model);
    if (c.answer == M::maRetry) {
      EXPECT_EQ(Bytes(end), users);
      continue;
    }
    // Going on, the content is saved at once: through the link where the folder is there.
    if (QFileInfo(folder).isDir()) {
      EXPECT_TRUE(host.silentFailures.isEmpty()) << host.silentFailures.join("; ").toStdString();
      EXPECT_EQ(ReadModelOf(end), c.model);
    } else {
      ASSERT_EQ(host.silentFailures.size(), 1);
      EXPECT_TRUE(host.silentFailures[0].contains(ErrorText(ENOENT))) << host.silentFailures[0].toStdString();
      EXPECT_FALSE(QFileInfo::exists(folder));
    }
  }
}

// The copy kept before a restore, cut where the file system has no nameless files, leaves its temporary: the next
// save removes it while the program holds the data folder where its bytes stand whole elsewhere (a copy of the same
// data kept whole since), as it removes those of its own files; one whose bytes stand nowhere else stays. Names of
// the user's that only look alike stay.
TEST_F(DataFileStoreTest, TheTemporaryOfACutCopyKeptBeforeARestoreIsRemovedByTheNextSaveWhereItsBytesStandElsewhere) {
  GTEST_FLAG_SET(death_test_style, "fast");
  FakeHost host(dir.path());
  {
    TDataFileStore store(host);
    ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  }
  const QStringList users = {"QuillonData_before_restore_x.bak.~quillon-save-AbC123",
                             "QuillonData_before_restore_20261212_0930.xml.~quillon-save-AbC123",
                             "Other_before_restore_20261212_0930.bak.~quillon-save-AbC123"};
  for (const QString& name : users) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("the user's");
  }
  const QString twinned = "0123456789abcdef0123456789abcdef", alone = "fedcba9876543210fedcba9876543210";
  const std::pair<QString, QString> cut[] = {{RestoreKeptName(host.ProjectFileName(), now), twinned},
                                             {Path("QuillonData_before_restore_20261212_0930-2.bak"), alone}};
  for (const auto& [kept, mark] : cut) {
    SetSaveMarkSource([mark] { return mark; });
    const auto child = [&] {
      rlimit none{0, 0};
      setrlimit(RLIMIT_CORE, &none);
      host.model = QString(200000, u'z');
      TDataFileStore store(host, [](const QString& file, const QByteArray& data, QString& error) {
        rlimit small{RLIM_INFINITY, RLIM_INFINITY};
        getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        return WriteFileAtomicAs(TTemporaryForm::tfNamed, file, data, error);
      });
      QString error;
      store.WriteCopy(kept, error);
      std::_Exit(0);
    };
    EXPECT_EXIT(child(), ::testing::KilledBySignal(SIGXFSZ), "");
  }
  QStringList left = Files(dir.path()).filter(".~quillon-save-");
  for (const QString& name : users)
    left.removeOne(name);
  ASSERT_EQ(left.size(), 2) << left.join(", ").toStdString();
  // The same data as the first cut copy, kept whole under a name of its own.
  {
    SetSaveMarkSource([twinned] { return twinned; });
    host.model = QString(200000, u'z');
    TDataFileStore whole(host);
    QString error;
    ASSERT_TRUE(whole.WriteCopy(Path("QuillonData_before_restore_20261212_0930-3.bak"), error)) << error.toStdString();
  }
  SetSaveMarkSource({});
  host.model = "state";
  TDataFileStore store(host);
  ASSERT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  QStringList after = Files(dir.path()).filter(".~quillon-save-");
  after.sort();
  QStringList expected = users;
  for (const QString& name : left)
    if (name.startsWith("QuillonData_before_restore_20261212_0930-2.bak"))
      expected << name;
  expected.sort();
  EXPECT_EQ(after, expected);
}
