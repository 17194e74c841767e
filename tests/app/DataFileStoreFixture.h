#pragma once

// The store of the data file around a host of its own (a model that is one text, window keys that are one number),
// and what its tests read of the files it leaves.

#include "MainFormFixture.h"
#include "app/DataFileStore.h"
#include "app/MainFormDialogs.h"
#include "app/QuillonSettings.h"
#include "app/QuillonSettingsRules.h"
#include "app/RelocateFrom.h"
#include "controls/Dialogs.h"
#include "grid/FloatGrid.h"
#include "platform/DataFolderLock.h"
#include "reports/PrintOutput.h"
#include "base/DateTime.h"
#include "treefile/TreeFiler.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QMap>
#include <QSaveFile>
#include <QSet>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include "support/FailingFolder.h"
#include "support/FolderState.h"
#include "support/Immutable.h"
#include "support/TableRows.h"
#include "support/Unprivileged.h"
#include "support/Wait.h"
#include <gtest/gtest.h>
#include <stdexcept>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {


// The program around the store: a model that is one text, window keys that are one number.
class FakeHost : public TDataFileHost {
public:
  explicit FakeHost(const QString& folder) : fFolder(folder) {}

  QString ProjectFileName() override { return fFolder + (binFile ? "/QuillonData.bin" : "/QuillonData.xml"); }
  bool GetBinFile(bool) override { return binFile; }
  void SetBinFile(bool value) override { binFile = value; }
  int BackupInterval() override { return interval; }
  QString VersionText() override { return version; }
  void WriteModel(TTreeFilerNode& root, TQuillonActivitySnapshot*) override {
    if (!lastID.isEmpty())
      root.WriteString("Last", lastID);
    root.WriteString("Projects", model);
  }
  qsizetype ActivityCount() override { return 0; }
  void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) override { root.WriteInteger("ArchiveNr", archiveNr); }
  int ReadWindowKeys(TTreeFilerNode& root) override { return root.ReadInteger("ArchiveNr", 0); }
  // Looks once whether the start goes on, as the model's read does between its pieces: where it does not, the
  // model stays as it was.
  void ReadModel(TTreeFilerNode& root) override {
    if (StartGoesOn())
      model = root.ReadString("Projects", "");
  }
  void CreateInitialContent() override { model = "initial"; }
  TRecoveryAnswer AskLoadRecovery(const QString& text, TRecoveryAnswer preferred) override {
    questions << text;
    preferredAnswers << preferred;
    return takesDefault ? preferred : recoveryAnswer;
  }
  TUnwritableAnswer AskUnwritableFile(const QString& text, bool canTakeOver) override {
    questions << text;
    takeOverOffered << canTakeOver;
    return unwritableAnswers.isEmpty() ? TUnwritableAnswer::uaClose : unwritableAnswers.takeFirst();
  }
  TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies, int& chosen) override {
    questions << text;
    offeredCopies = copies;
    chosen = chosenCopy;
    return missingAnswer;
  }
  QString LocateFile() override { return located; }
  int ChooseCopy(const QString& text, const QStringList& copies) override {
    questions << text;
    offeredCopies = copies;
    return copyChoices.isEmpty() ? chosenCopy : copyChoices.takeFirst();
  }
  TExitSaveAnswer AskExitSaveFailed(const QString& text) override {
    questions << text;
    if (onExitQuestion)
      onExitQuestion();
    if (exitAnswers.isEmpty())
      return TExitSaveAnswer::esQuit;
    return exitAnswers.takeFirst();
  }
  QString ChooseFolder() override { return otherFolder; }
  QStringList EmergencyFolders() override { return emergencyFolders; }
  bool HoldsDataFolder() override { return holdsDataFolder; }
  void RunSaving(const std::function<void()>& work) override {
    if (savingThread)
      std::thread(work).join();
    else
      work();
  }
  void ShowError(const QString& text) override { errors << text; }
  void ShowInformation(const QString& text) override { information << text; }
  void ReportSilentSaveFailure(const QString& text) override { silentFailures << text; }
  void WriteToJournal(const QString& text) override { journal << text; }
  void Terminate() override { terminated = true; }
  bool EndRequested(TStartStep step) override { return endRequested && endRequested(step); }
  void ProcessMessages(int) override {}

  QString fFolder;
  bool binFile = false;
  int interval = 1;  // daily
  QString version = "1.0";
  QString model = "state";
  QString lastID;  // the model's counter of identifiers, written when set
  TRecoveryAnswer recoveryAnswer = TRecoveryAnswer::raLoad;
  bool takesDefault = false;  // the recovery question answered by its default button
  QList<TRecoveryAnswer> preferredAnswers;
  QList<TUnwritableAnswer> unwritableAnswers;  // in turn; then Close
  QList<bool> takeOverOffered;                 // whether each of those questions offered Take over
  TMissingAnswer missingAnswer = TMissingAnswer::maIgnore;
  QString located;
  int chosenCopy = -1;
  QList<int> copyChoices;  // answers to the copy questions in turn, before chosenCopy
  QList<TExitSaveAnswer> exitAnswers;
  std::function<void()> onExitQuestion;
  QString otherFolder;
  QStringList emergencyFolders;
  QStringList questions, errors, silentFailures, information, offeredCopies, journal;
  bool terminated = false;
  std::function<bool(TStartStep)> endRequested;  // whether the program is asked to end; never when empty
  bool holdsDataFolder = true;
  bool savingThread = false;  // the saving work runs on a thread of its own, as the program's does
};

inline QString ReadModelOf(const QString& file) {
  TTreeFilerNode tree;
  const bool ok = IsXMLFile(file) ? tree.LoadFromXML(file, false) : tree.LoadFromBinary(file);
  return ok ? tree.ReadString("Projects", "<none>") : "<unreadable>";
}

inline QStringList Files(const QString& folder) {
  return QDir(folder).entryList(QDir::Files, QDir::Name);
}

inline QByteArray Bytes(const QString& file) {
  QFile f(file);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

inline struct stat Stat(const QString& file) {
  struct stat info {};
  ::stat(QFile::encodeName(file).constData(), &info);
  return info;
}

// A clone as a file system with reflinks makes one: the same bytes under a name and inode of their own.
inline bool StandInClone(const QString& from, const QString& to, QString& error) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly)) {
    error = in.errorString();
    return false;
  }
  return WriteFileAtomic(to, in.readAll(), error);
}

class DataFileStoreTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetNowFunction([this] { return now; });
  }
  void TearDown() override { SetNowFunction({}); }

  QString Path(const QString& name) const { return dir.path() + "/" + name; }

  QTemporaryDir dir;
  TDateTime now = EncodeDateTime(2026, 12, 12, 9, 30, 0, 0);
};

// The bytes of a data file that holds model, as a save writes them.
inline QByteArray DataFileBytes(const QString& model) {
  QTemporaryDir scratch;
  FakeHost host(scratch.path());
  host.model = model;
  TDataFileStore store(host);
  EXPECT_TRUE(store.Save(TQUILSaveMode::qsmSilent));
  return Bytes(host.ProjectFileName());
}

// Saves each of States in turn as the model, silently, through Store: whether every save was made.
inline bool SaveEach(TDataFileStore& Store, FakeHost& Host, std::initializer_list<QString> States) {
  for (const QString& state : States) {
    Host.model = state;
    if (!Store.Save(TQUILSaveMode::qsmSilent))
      return false;
  }
  return true;
}

// Saves each of States in turn by a store of its own, which is gone once they are saved.
inline bool SaveEach(FakeHost& Host, std::initializer_list<QString> States) {
  TDataFileStore store(Host);
  return SaveEach(store, Host, States);
}

// A start whose user answers the question about a copy found by its default button: the store, loaded from data.
inline std::unique_ptr<TDataFileStore> StartTakingTheDefault(FakeHost& host, const QString& data) {
  host.takesDefault = true;
  auto store = std::make_unique<TDataFileStore>(host);
  store->Load(data, false, false);
  return store;
}

inline void WriteBytes(const QString& file, const QByteArray& bytes) {
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size()) << file.toStdString();
}

inline QString LoopReason() {
  return QString::fromLocal8Bit(std::strerror(ELOOP));
}

// A host whose user, asked about the data file, mends its links too (once).
class MendingHost : public FakeHost {
public:
  using FakeHost::FakeHost;
  TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies, int& chosen) override {
    const TMissingAnswer answer = FakeHost::AskMissingFile(text, copies, chosen);
    missingAnswer = TMissingAnswer::maClose;  // asked again, the user gives up
    if (const std::function<void()> then = std::exchange(mend, {}))
      then();
    return answer;
  }
  std::function<void()> mend;
};



inline QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

// The regular files of folder whose rights the program may not give its files: without its owner's read and write,
// or with a right to run.
inline QStringList FilesOfWrongRights(const QString& folder) {
  QStringList wrong;
  for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    struct stat info {};
    if (::lstat(QFile::encodeName(folder + "/" + name).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
        ((info.st_mode & 0600) != 0600 || (info.st_mode & 0111) != 0))
      wrong << QStringLiteral("%1 %2").arg(name).arg(info.st_mode & 07777, 0, 8);
  }
  return wrong;
}

// Answers the next window that asks with its button of that text (else closes it), keeping the texts of all its
// buttons in shown.
inline void AnswerWhenShown(const QString& button, QStringList& shown) {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, button, &shown] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    poll->deleteLater();
    QAbstractButton* named = nullptr;
    for (QAbstractButton* b : modal->findChildren<QAbstractButton*>()) {
      shown << b->text().remove(u'&');
      if (shown.last() == button)
        named = b;
    }
    if (named)
      named->click();
    else
      modal->close();
  });
  poll->start(10);
}

// Answers the next window that asks with its default button, as Return pressed on it does.
inline void AnswerByDefaultWhenShown() {
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
      return;
    poll->deleteLater();
    QTest::keyClick(modal, Qt::Key_Return);
  });
  poll->start(10);
}

// The process's umask for the scope.
struct Umask {
  explicit Umask(mode_t mask) : fOld(::umask(mask)) {}
  ~Umask() { ::umask(fOld); }
  mode_t fOld;
};

// Runs write with the file size limit at 1000 bytes, which cuts a write as a full disk does, with a reason of its
// own.
inline bool WithSmallFileLimit(const std::function<bool()>& write) {
  rlimit old{};
  EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 1000;
  EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool written = write();
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);
  return written;
}

// A temporary folder that user nobody may work in, made while the process has root's rights where it has them.
struct TNobodysFolder {
  TNobodysFolder() {
    if (dir.isValid() && ::geteuid() == 0)
      given = ::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534) == 0;
    else
      given = dir.isValid();
  }
  // Whether the process as it acts now may work in it: not where it lies in a TMPDIR that is root's alone (0700).
  bool Reached() const {
    return given && ::faccessat(AT_FDCWD, QFile::encodeName(dir.path()).constData(), W_OK | X_OK, AT_EACCESS) == 0;
  }
  QTemporaryDir dir;
  bool given = false;
};

// Why a row acting as user does not run here.
inline std::string NotHere(const std::optional<TUnprivileged>& user) {
  return user && !user->Acting() ? user->Why()
                                  : "no folder that user nobody may work in under " + QDir::tempPath().toStdString();
}

}  // namespace
