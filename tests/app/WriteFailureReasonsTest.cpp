#include "app/DataFileStore.h"
#include "app/RelocateFrom.h"
#include "base/SysUtils.h"
#include "platform/AtomicFile.h"
#include "support/FailingFolder.h"
#include "support/TableRows.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

// Every writer of whole files, in each way a folder refuses files, names the system's reason: in what the user is
// told, or in the error it returns where that text is made elsewhere. A reason lost on the way reads "Success".

namespace {

// The program around the store: a model that is one text. It keeps what the user is told and answers the exit
// question with Quit.
class TellingHost : public TDataFileHost {
public:
  explicit TellingHost(const QString& folder) : fFolder(folder) {}

  QString ProjectFileName() override { return fFolder + "/QuillonData.xml"; }
  bool GetBinFile(bool) override { return false; }
  void SetBinFile(bool) override {}
  int BackupInterval() override { return 1; }
  QString VersionText() override { return "1.0"; }
  void WriteModel(TTreeFilerNode& root, TQuillonActivitySnapshot*) override { root.WriteString("Projects", model); }
  qsizetype ActivityCount() override { return 0; }
  void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) override { root.WriteInteger("ArchiveNr", archiveNr); }
  int ReadWindowKeys(TTreeFilerNode& root) override { return root.ReadInteger("ArchiveNr", 0); }
  void ReadModel(TTreeFilerNode& root) override { model = root.ReadString("Projects", ""); }
  void CreateInitialContent() override {}
  TRecoveryAnswer AskLoadRecovery(const QString&, TRecoveryAnswer) override { return TRecoveryAnswer::raIgnore; }
  TUnwritableAnswer AskUnwritableFile(const QString&, bool) override { return TUnwritableAnswer::uaClose; }
  TMissingAnswer AskMissingFile(const QString&, const QStringList&, int&) override {
    return TMissingAnswer::maIgnore;
  }
  QString LocateFile() override { return {}; }
  int ChooseCopy(const QString&, const QStringList&) override { return -1; }
  TExitSaveAnswer AskExitSaveFailed(const QString& text) override {
    told << text;
    return TExitSaveAnswer::esQuit;
  }
  QString ChooseFolder() override { return {}; }
  QStringList EmergencyFolders() override { return {}; }
  bool HoldsDataFolder() override { return true; }
  void RunSaving(const std::function<void()>& work) override { work(); }
  void ShowError(const QString& text) override { told << text; }
  void ShowInformation(const QString& text) override { told << text; }
  void ReportSilentSaveFailure(const QString& text) override { told << text; }
  void WriteToJournal(const QString& text) override { told << text; }
  void Terminate() override {}
  void ProcessMessages(int) override {}

  QString fFolder;
  QString model = "saved before";
  QStringList told;
};

// More than the full disk holds, as XML or not.
const QByteArray Big(256 << 10, 'q');

// A store of data in dataFolder, saved once while the failing folder exists and takes files (a data file to put
// aside); its model is then larger than the full disk.
struct TSavedStore {
  TSavedStore(const QString& dataFolder, const TFailingFolder& folder) : host(dataFolder), store(host) {
    if (QFileInfo(folder.Path()).isDir()) {
      EXPECT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
    }
    host.model = QString::fromLatin1(Big);
  }
  TellingHost host;
  TDataFileStore store;
};

// What the user is told, all in one text.
QString Told(const TellingHost& host) {
  EXPECT_EQ(host.told.size(), 1) << host.told.join("\n---\n").toStdString();
  return host.told.join("\n");
}

// A writer: writes into the folder, making it fail (TFailingFolder::Fail) once what it needs there is written,
// and returns what the user is told or its error. base is a folder of its own that takes files.
using TWrite = std::function<QString(TFailingFolder& folder, const QString& base)>;
struct TWriter {
  const char* name;
  TWrite write;
  int onFullDisk = ENOSPC;  // the reason on a full disk
};

// A writer that copies a file written beside the folder into it.
TWrite Copying(bool (*copy)(const QString& from, const QString& to, QString& error)) {
  return [copy](TFailingFolder& folder, const QString& base) {
    QString error;
    EXPECT_TRUE(WriteFileAtomic(base + "/source.bin", Big, error)) << error.toStdString();
    EXPECT_TRUE(folder.Fail());
    EXPECT_FALSE(copy(base + "/source.bin", folder.Path() + "/QuillonData.xml", error));
    return error;
  };
}

const TWriter Writers[] = {
    {"a whole file (the restore of a backup)",
     [](TFailingFolder& folder, const QString&) {
       EXPECT_TRUE(folder.Fail());
       QString error;
       EXPECT_FALSE(WriteFileAtomic(folder.Path() + "/QuillonData.xml", Big, error));
       return error;
     }},
    {"a whole file made as it is written",
     [](TFailingFolder& folder, const QString&) {
       EXPECT_TRUE(folder.Fail());
       QString error;
       EXPECT_FALSE(WriteFileAtomicMade(
           folder.Path() + "/QuillonData.xml", [](QIODevice& out) { return out.write(Big) == Big.size(); }, error));
       return error;
     }},
    {"a copy of a file",
     Copying([](const QString& from, const QString& to, QString& error) { return CopyFileAtomic(from, to, error); })},
    // A clone on another disk than its source is refused before it takes room.
    {"a clone of a file", Copying(CloneFileAtomic), EXDEV},
    {"the save of Ctrl+S",
     [](TFailingFolder& folder, const QString&) {
       TSavedStore saved(folder.Path(), folder);
       EXPECT_TRUE(folder.Fail());
       EXPECT_FALSE(saved.store.Save(TQUILSaveMode::qmsMessageOnError));
       return Told(saved.host);
     }},
    {"the hourly save on its thread",
     [](TFailingFolder& folder, const QString&) {
       TSavedStore saved(folder.Path(), folder);
       EXPECT_TRUE(folder.Fail());
       bool done = false, written = true;
       EXPECT_TRUE(saved.store.SaveInBackground(TQUILSaveMode::qsmSilent, [&](bool saved) {
         done = true;
         written = saved;
       }));
       EXPECT_TRUE(WaitUntil([&] { return done; }));
       EXPECT_FALSE(written);
       return Told(saved.host);
     }},
    {"the save at exit, in its question",
     [](TFailingFolder& folder, const QString&) {
       TSavedStore saved(folder.Path(), folder);
       EXPECT_TRUE(folder.Fail());
       EXPECT_FALSE(saved.store.SaveForClose(false));
       return Told(saved.host);
     }},
    {"the save at a session end, in the journal",
     [](TFailingFolder& folder, const QString&) {
       TSavedStore saved(folder.Path(), folder);
       EXPECT_TRUE(folder.Fail());
       EXPECT_FALSE(saved.store.SaveForClose(true));
       return Told(saved.host);
     }},
    {"a copy of the data beside the data file",
     [](TFailingFolder& folder, const QString&) {
       TSavedStore saved(folder.Path(), folder);
       EXPECT_TRUE(folder.Fail());
       QString error;
       EXPECT_FALSE(saved.store.WriteCopy(folder.Path() + "/QuillonData_before_restore.bak", error));
       return error;
     }},
    {"the save of a data file linked into the folder",
     [](TFailingFolder& folder, const QString& base) {
       const QString data = base + "/data";
       EXPECT_TRUE(QDir().mkpath(data));
       EXPECT_TRUE(QFile::link(folder.Path() + "/QuillonData.xml", data + "/QuillonData.xml"));
       TSavedStore saved(data, folder);
       EXPECT_TRUE(folder.Fail());
       EXPECT_FALSE(saved.store.Save(TQUILSaveMode::qmsMessageOnError));
       return Told(saved.host);
     }},
    {"the relocation of the data folder",
     [](TFailingFolder& folder, const QString& base) {
       const QString current = base + "/current";
       QString error;
       EXPECT_TRUE(QDir().mkpath(current));
       EXPECT_TRUE(WriteFileAtomic(current + "/QuillonData.xml", Big, error));
       EXPECT_TRUE(folder.Fail());
       EXPECT_FALSE(RelocateDataFolder(TRelocateMode::rmCopy, current, folder.Path(), base + "/settings.xml",
                                       WriteFileAtomic, error));
       return error;
     }},
};

// A writer in a folder that refuses its files in one way.
struct TWriteRow {
  std::string what;
  const TWriter* writer;
  TFolderFault fault;
};

std::vector<TWriteRow> WriteRows() {
  std::vector<TWriteRow> rows;
  for (const TFolderFaultCase& fault : FolderFaults)
    for (const TWriter& writer : Writers)
      rows.push_back({std::string(writer.name) + " / " + fault.name, &writer, fault.fault});
  return rows;
}

class WriteFailureReasons : public ::testing::TestWithParam<TWriteRow> {};

}  // namespace

// The rows of a read-only folder and a full disk need a disk of their own (root, or a child process in a user
// namespace of its own); the others run everywhere.
TEST_P(WriteFailureReasons, EveryWriterNamesTheSystemsReason) {
  const auto& [what, writer, fault] = GetParam();
  const QTemporaryDir base;
  TFailingFolder folder(base.path(), fault);
  SKIP_WITHOUT_DISK(folder.Made()) << "not run: " << what << " (" << folder.Why().toStdString() << ")";
  const QString reason = SystemErrorText(fault == TFolderFault::ffFull ? writer->onFullDisk : folder.Error());
  const QString told = writer->write(folder, base.path());
  // The reason alone, or after the name of the file or the step that failed.
  EXPECT_TRUE(told == reason || told.contains(": " + reason)) << "told: " << told.toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWay, WriteFailureReasons, ::testing::ValuesIn(WriteRows()), TRowNames());
