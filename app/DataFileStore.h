#pragma once

#include "DataFileCopies.h"
#include "base/DateTime.h"
#include "base/StartLook.h"
#include "base/SysUtils.h"
#include "model/QuillonUnit.h"
#include "platform/AtomicFile.h"
#include "platform/AttributeWatch.h"
#include "platform/Standing.h"
#include "treefile/TreeFiler.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

class QObject;

enum class TQUILSaveMode { qsmSilent, qmsMessageOnError };

// Where the start looks whether the program was asked to end (TDataFileHost::EndRequested): between its steps, and
// between the pieces of work of those that take their while with much data (StartGoesOn).
enum class TStartStep {
  ssBetween,        // between two steps
  ssRead,           // the data file's read (or a copy's) into its tree
  ssModel,          // the tree into the model
  ssProjectList,    // the project list's fill
  ssActivityTable,  // the activity table's fill
};

// What the data file's loader and saver need from the program: the file names and forms, the parts of the tree
// that the model and the main window own, and the user's answers. The main window implements it; tests fake it.
class TDataFileHost {
public:
  enum class TRecoveryAnswer { raLoad, raIgnore, raClose };
  enum class TMissingAnswer { maRetry, maIgnore, maClose, maLoad };
  enum class TUnwritableAnswer { uaRetry, uaIgnore, uaTakeOver, uaClose };
  enum class TExitSaveAnswer { esRetry, esSaveElsewhere, esQuit };

  virtual ~TDataFileHost() = default;

  virtual QString ProjectFileName() = 0;  // the data file of the current form
  virtual bool GetBinFile(bool reload) = 0;
  virtual void SetBinFile(bool value) = 0;
  virtual int BackupInterval() = 0;  // qbiHour, qbiDay, qbiWeek, qbiMonth, qbiNone as 0..4
  virtual QString VersionText() = 0;

  // Writes the model (after purging deleted local activities); afterwards the tree has "Projects". The
  // projects' activities are copied into activities, to be written with the tree later.
  virtual void WriteModel(TTreeFilerNode& root, TQuillonActivitySnapshot* activities) = 0;
  // How many activities WriteModel copies (room is made for them first).
  virtual qsizetype ActivityCount() = 0;
  // The main window's own keys, from "Debug" to "IntroHints"; archiveNr is the number of this save.
  virtual void WriteWindowKeys(TTreeFilerNode& root, int archiveNr) = 0;
  // Reads the window keys (bounds, "Debug", "ColumnWidths" ... "Layout") and returns the stored "ArchiveNr".
  virtual int ReadWindowKeys(TTreeFilerNode& root) = 0;
  // Reads the model, the help tour's hints and the keys read after the model.
  virtual void ReadModel(TTreeFilerNode& root) = 0;
  // An empty configuration: the first-run content.
  virtual void CreateInitialContent() = 0;

  // A copy of the data that a session left (the recovery file, an emergency copy): load it (OK), keep it aside
  // (Ignore) or close; preferred is the answer of the box's default button.
  virtual TRecoveryAnswer AskLoadRecovery(const QString& text, TRecoveryAnswer preferred) = 0;
  // The data file is missing: locate it (Retry), go on without it (Ignore), close, or load one of its complete
  // copies, when there are any (Load: the copy's index in chosen).
  virtual TMissingAnswer AskMissingFile(const QString& text, const QStringList& copies, int& chosen) = 0;
  virtual QString LocateFile() = 0;  // empty when the user chose nothing
  // The data file reads, but the system does not let this user write it: retry once it is mended, go on with it
  // (saves fail until it is mended), take it over (kept aside, a file of the user's own in its place; offered only
  // where canTakeOver, as an immutable file cannot be moved) or close.
  virtual TUnwritableAnswer AskUnwritableFile(const QString& text, bool canTakeOver) = 0;
  // The data file cannot be read: load one of the complete copies (its index) or close (-1).
  virtual int ChooseCopy(const QString& text, const QStringList& copies) = 0;
  // The save at an exit the user asked for failed.
  virtual TExitSaveAnswer AskExitSaveFailed(const QString& text) = 0;
  virtual QString ChooseFolder() = 0;  // empty when the user chose nothing
  // Where the data goes, in this order, when the session ends and the data folder takes no save (folders on
  // another disk than the data folder where possible).
  virtual QStringList EmergencyFolders() = 0;
  // Whether this process holds the lock of the data file's folder, so that no other program of ours writes there.
  virtual bool HoldsDataFolder() = 0;
  // Runs work, which touches neither the model nor a window, on a thread of its own while the windows paint:
  // a save makes its bytes and writes its files there.
  virtual void RunSaving(const std::function<void()>& work) = 0;
  virtual void ShowError(const QString& text) = 0;
  virtual void ShowInformation(const QString& text) = 0;
  // A save that runs without messages failed: tell the user once (tray balloon or message box).
  virtual void ReportSilentSaveFailure(const QString& text) = 0;
  // A save has ended, written or not: the files of the data folder may have changed. Nothing by default.
  virtual void SaveEnded() {}
  // What a session end, where nobody answers, has to tell: to standard error, which the session's journal keeps.
  virtual void WriteToJournal(const QString& text) = 0;
  virtual void Terminate() = 0;  // end the application
  // Whether the program has been asked to end while it starts (a signal to end), asked at a step of the start: the
  // load ends at its next look (EndsLoad, or a piece of its read or its model), and the program with it, without a
  // save. False by default.
  virtual bool EndRequested(TStartStep) { return false; }
  virtual void ProcessMessages(int milliseconds) = 0;
};


// Where each save's mark comes from (32 hexadecimal digits, told from every other save's); tests that compare the
// bytes of two saves give one of their own. Empty: a new random one for each save.
void SetSaveMarkSource(std::function<QString()> source);

// A tree file in the form its bytes begin with; false when it is missing or does not read.
// read: where it is given, the state of the file read and the checksum of its bytes, summed as they were read (no
// checksum where the file changed meanwhile).
// reason: where it is given, why it does not read (an XML file: what, and on which line; a binary file: what, and in
// which node).
bool ReadTreeFile(const QString& fileName, TTreeFilerNode& tree, TDataState* read = nullptr, QString* reason = nullptr);
// Whether a tree that read is a data file's: its unnamed root holds "Projects".
bool IsDataTree(const TTreeFilerNode& tree);
// A data file in either form; false when it does not read or is no data file.
bool ReadDataTree(const QString& fileName, TTreeFilerNode& tree);
// The same of a data file's bytes, in the form they begin with.
bool ReadDataTree(const QByteArray& bytes, TTreeFilerNode& tree);

// What tells a file from another put under its name since, and from itself written since: the file itself (device
// and inode), its size and the time of its last write to the nanosecond. A change of its rights or links, which
// leaves its bytes as they are, changes none of it. Of no file: size -1.
struct TFileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = -1;
  timespec modified{};

  static TFileVersion Of(const struct stat& info);
  static TFileVersion Of(const QString& file);  // through symbolic links
  static TFileVersion Of(int handle);           // an open file
  bool operator==(const TFileVersion& other) const;
};

// Makes a copy that shares the blocks of its source (CloneFileAtomic); tests replace it.
using TFileCloner = std::function<bool(const QString& from, const QString& to, QString& error)>;
// Renames `from` over `to` in one step (RenameFileAtomic). Tests replace it.
using TFileMover = std::function<bool(const QString& from, const QString& to, QString& error)>;

// Loading, saving and backing up the data file with its recovery file and rotating and periodic backups.
// At every moment of a save a complete copy of the new or of the previous state exists on disk, and no step
// replaces a file except through a complete temporary file. No answer of the user deletes or overwrites the
// last complete copy of the data: ignored copies are moved aside (beside the data file, where copies are listed), and
// the first save after a start that loaded anything but the data file moves the backups that it and the saves after
// it would replace, and that hold other data, aside first. A recovery file is replaced only by a complete newer one.
// A session that did not begin from the data file at its name marks its copies so (TBegun) until its data stands
// there: such a copy never takes the data file's place by a default answer, unless it came of the data file as it
// stands.
class TDataFileStore {
public:
  // Every name of the data folder is a file of its own. The bytes of a save are written to the recovery file,
  // which then becomes the data file (mover); the rotating backup is a clone of it where the file system makes
  // clones (cloner), else the bytes written again. With WriteFileAtomic as the writer, the bytes of a save are
  // written into the recovery file as they are made (and copied from it where they are written again); a writer
  // of the caller's (tests) is handed the whole bytes of each file.
  explicit TDataFileStore(TDataFileHost& host, TFileWriter writer = WriteFileAtomic,
                          TFileCloner cloner = CloneFileAtomic, TFileMover mover = RenameFileAtomic);
  // Waits for a save on its thread to end.
  ~TDataFileStore();
  TDataFileStore(const TDataFileStore&) = delete;
  TDataFileStore& operator=(const TDataFileStore&) = delete;

  // firstRun: no sign that data existed (no backups in the data folder, no chosen data folder).
  void Load(QString fileName, bool firstRun, bool locate);
  // Where the host's EndRequested holds, the load ends there and the program with it, without a save (as a load
  // that fails ends it); true then. The host looks so too while it makes itself ready after the load, when the data
  // file holds all the program holds: the load wrote at once what did not come from there.
  bool EndsLoad();
  // A save while the windows paint: the tree is made from the model, its bytes and the files on a thread of
  // their own. A save on its thread ends first.
  bool Save(TQUILSaveMode mode);
  // Told whether the data file was written, once the save asked for has ended.
  using TSaveDone = std::function<void(bool saved)>;
  // A save whose bytes and files are made on a thread of its own while the program goes on taking input: only
  // the tree (with a copy of the activities) is made from the model here. What changes meanwhile goes into the
  // next save; a save asked for while one runs follows it (with the messages of mode when one asking for it wants
  // them). Its failure is told as mode says once it ends; then done learns the outcome (at once, false, when no
  // save can start). False when no save starts now.
  bool SaveInBackground(TQUILSaveMode mode = TQUILSaveMode::qsmSilent, TSaveDone done = {});
  // Whether a save runs on its thread.
  bool SavingInBackground() const { return fBackgroundJob != nullptr; }
  // Waits, the windows painting, until the save on its thread has ended and its outcome is taken; a save asked
  // for meanwhile by someone waiting for its outcome or its messages runs first.
  void WaitForSave();
  // While held (counted), no save starts on its thread: the program works on the data folder's files itself.
  // Taking a hold waits for a running one.
  void HoldSaves(bool hold);
  // Moves the current data file to its periodic backup name; true when the data file is gone afterwards.
  bool Backup();
  // The save before exit (the cloud synchronisation before it is the caller's). When it fails at an exit the
  // user asked for, the user may retry, save into another folder or quit without saving; at a session end, where
  // nobody answers, the data goes to the emergency copy, which the next start offers to load, and the journal
  // learns why the save failed, where each emergency copy was refused and what is lost.
  bool SaveForClose(bool endSession);
  // The session ends while a save for close is under way (the host's question for it may be open): that save asks
  // nothing more and ends as at a session end. One that waits for the user's answer saves so now, before the
  // question returns: the data is kept, and the journal told, before the caller lets the session go on.
  void EndSession();
  // Writes what the program holds now, serialised as a save writes it, to fileName (a copy beside the data
  // file: no backup turns, the data file stays as it is); false with the reason in error.
  bool WriteCopy(const QString& fileName, QString& error);

  bool LoadFailTerminated() const { return fLoadFailTerminated; }
  bool SavedForClose() const { return fSavedForClose; }
  void SetSavedForClose(bool value) { fSavedForClose = value; }
  TDateTime LastSaveTime() const { return fLastSaveTime; }
  // The moment of the last save as SteadyNow counts it: what the hourly save is timed by, so that no change of the
  // wall clock stops or hurries it.
  TDateTime LastSaveSteady() const { return fLastSaveSteady; }
  int ArchiveNr() const { return fArchiveNr; }
  void SetArchiveNr(int value) { fArchiveNr = value; }

private:
  // The moment of a save, on the wall clock and as SteadyNow counts it.
  void NoteSaveMoment();
  // Where a session's data began when not from the data file at its name: an empty configuration (a first run, or
  // a start that went on without the data file) or a copy loaded while the data file stood blocked or was missing.
  // Its saves write it into the tree until one of them puts the data at the data file's name, so that the recovery
  // file or an emergency copy of such a session tells the next start so.
  struct TBegun {
    bool without = false;  // the session did not begin from the data file at its name
    QString copy;          // the copy it began from; empty: an empty configuration
    QString data;          // the data file that copy came of (Fingerprint), where known
    static TBegun Of(TTreeFilerNode& tree);
    void WriteTo(TTreeFilerNode& tree) const;
    bool operator==(const TBegun& other) const = default;
  };
  // reason: why the file did not read, where its reader tells.
  bool LoadWithRetries(const QString& fileName, TTreeFilerNode& tree, QString& reason);
  // The look of a step of the load over its pieces (StartGoesOn): the host's EndRequested at that step.
  TStartLook StartLook(TStartStep step);
  // A tree file read as ReadTreeFile reads it, under the look of the read; a data file's (ReadDataTree).
  bool ReadLooking(const QString& fileName, TTreeFilerNode& tree, TDataState* read = nullptr,
                   QString* reason = nullptr);
  // Only a data file that the model reads whole (TQuillon::UnreadNodes) reads: a copy that holds what the model would
  // leave out does not. why: where it is given, why it does not read (DataDamage, or the reader's reason).
  bool ReadDataLooking(const QString& fileName, std::unique_ptr<TTreeFilerNode>& tree, QString* why = nullptr);
  // Why the tree read from fileName is no data file that the model reads whole (UnreadText, or the tree is no data
  // tree); empty where it is one.
  QString DataDamage(const QString& fileName, std::unique_ptr<TTreeFilerNode>& tree);
  // What the data tree read from fileName holds that the model would leave out, told node by node with its line (or,
  // in the binary form, its place among the children of the node that holds it); empty where the model reads it
  // whole. Where it is not, the tree goes before the file is read again, under the look of the read, for the lines.
  QString UnreadText(const QString& fileName, std::unique_ptr<TTreeFilerNode>& tree);
  void TerminateOnLoadFailure();
  // The recovery file or the emergency copy, whichever is newer, offered to the user; false when the program
  // is to close. A loaded copy leaves its tree in tree and its name in fileName. What stands at the data file's
  // name is known first: a copy of a session that did not begin from it, or any copy where the data file stands
  // but cannot be replaced, is offered with a question that says which file holds what and where each goes, and
  // its default keeps the data file.
  bool OfferUnsavedCopy(QString& fileName, std::unique_ptr<TTreeFilerNode>& tree, bool& treeLoaded);
  // A copy of the data found at start: where it is kept aside, or the file of the same bytes for which it goes.
  struct TFoundCopy {
    QString file;
    QString kept;
    QString same;
  };
  // The question for a copy that is not to take the data file's place unasked; instead: what loading the copy does
  // with the data file; ignoreDoes, loadDoes: what Ignore and OK each do with the copies found and the backups
  // (FatesText); descends: the session began from a copy of the data file as it stands; earlier: the data file was
  // written since the copy's session last read or wrote it.
  QString CopyQuestion(const QString& copy, const TBegun& begun, bool descends, bool earlier, const QString& dataFile,
                       const TStanding& standing, const QString& instead, const QString& ignoreDoes,
                       const QString& loadDoes);
  // The data file reads but may not be written (standing): the user's answer. False when this load ends here;
  // takeOverAs: where the user makes it a file of their own, the name the question told it is kept aside under.
  bool AskUnwritableFile(const QString& expected, const TStanding& standing, const QString& fileName,
                         QString& takeOverAs);
  // A data file taken over: the file at where (the end of its links) kept aside as kept, so that the save at once
  // puts a file of the user's own there.
  void TakeOver(const QString& fileName, const QString& where, const QString& kept);
  // The data file does not read: the user may load one of its complete copies, which is then read into tree
  // and named in fileName (the data file moved aside); false when none was loaded.
  // notAFile: what stands at the name when it is no file (a folder, socket or FIFO), which the user is told;
  // damage: why the file did not read (the reader's reason, DataDamage), which the user is told too, and the journal.
  bool OfferCompleteCopy(QString& fileName, std::unique_ptr<TTreeFilerNode>& tree, const QString& notAFile,
                         const QString& damage);
  // The data file `expected` is missing at fileName (its name or its other form), its link leads to nothing, or the
  // system refuses the name or the file (standing): the user may load one of its complete copies (read into tree,
  // named in fileName), locate the missing file (or, once the name is mended, load the data file again), go on
  // without it or close. False when this load ends here.
  bool AskMissingFile(const QString& expected, const TStanding& standing, QString& fileName,
                      std::unique_ptr<TTreeFilerNode>& tree, bool& treeLoaded);
  // What stands at fileName, or at its other form where nothing stands at it, read into tree, or the user's answer
  // to what stands there (StandingAt). False when this load ends here; treeLoaded false: go on without data.
  bool ReadStanding(QString& fileName, bool firstRun, std::unique_ptr<TTreeFilerNode>& tree, bool& treeLoaded);
  // A chosen copy that a write of the data file cut before its rename left becomes the data file (the write
  // completed); the name the copy then has.
  QString CompleteCutWrite(const QString& copy, const QString& dataFile);
  // The newest copies of the data file that look complete ("name, saved <date>" and the path), newest first;
  // none is read whole.
  QList<std::pair<QString, QString>> CompleteCopies(const QString& dataFile);
  // What a data file holds that changes at every save, or every start, without a change of the data: the archive
  // number and the model's counter of identifiers (which the items of its lists advance as they are made).
  struct TFileCounters {
    int archiveNr = 0;
    QString lastID;
    TBegun begun;  // the mark of a session that did not begin from the data file, as the file holds it
    QString mark;  // the mark of the save that wrote it
    TDataState data;  // the data file as the session had last read or written it then
  };
  // Where a save writes, taken from the program before the files are written.
  struct TSaveTarget {
    QString fileName;  // the data file of the current form
    int backupInterval = 0;
    bool holdsFolder = false;  // the data folder's lock is this process's
    int archiveNr = 0;         // the rotating backup this save writes
    // The rights of the data file that a copy loaded at start took the place of, while it is aside and no save
    // has put the data file back: the save's files take them where no data file stands.
    TFileRights replaced;
    // Where the data goes when the data folder takes no copy of it (TDataFileHost::EmergencyFolders).
    QStringList emergencyFolders;
  };
  TSaveTarget Target();
  // The rights of every copy of the data the program writes, wherever it writes it: those of the data file as it
  // stands (the file a link at its name leads to), else those that the data file had when a copy loaded at start
  // took its place (unknown when there is none of them).
  static TFileRights DataRights(const TSaveTarget& target);
  // How a save runs its work off the model: the host's RunSaving, or in place.
  using TRun = std::function<void(const std::function<void()>&)>;
  bool Save(TQUILSaveMode mode, const TRun& run);
  // Who asked for a save on its thread: how its failure is told and who waits for its outcome.
  struct TSaveRequest {
    TQUILSaveMode mode = TQUILSaveMode::qsmSilent;
    std::vector<TSaveDone> done;
    // Whether anyone waits for the outcome or the messages: such a save is not left out.
    bool Awaited() const { return mode != TQUILSaveMode::qsmSilent || !done.empty(); }
    // One save answers both: messages when either wants them, and everyone waiting told.
    void Add(TSaveRequest other);
    void Tell(bool saved) const;
  };
  bool SaveInBackground(TSaveRequest request);
  // A save: what is taken from the program on the GUI thread, then what the bytes and files came to.
  struct TSaveJob {
    TSaveRequest request;
    std::unique_ptr<TTreeFilerNode> tree = std::make_unique<TTreeFilerNode>();
    TQuillonActivitySnapshot activities;  // written with tree
    bool binary = false;
    TSaveTarget target;
    QByteArray data;
    bool prepared = false;
    bool serialized = false;
    bool switched = false;  // the XML form could not be written: data is the binary form
    bool written = false;
    bool tooLarge = false;  // a write of its bytes went beyond the process's file size limit
    bool endedAsSession = false;  // SaveForClose's job saved as at a session end (EndAsSession), kept or not
    bool keptAtSessionEnd = false;
    TFileCounters counters;  // those its tree holds
    QString sum;             // the checksum of the bytes written (TBytesSum)
  };
  // The steps of a save on its thread; the GUI thread's turn in bsAwaitingModel and bsDone.
  enum class TBackgroundStep { bsReserving, bsAwaitingModel, bsWriting, bsDone };
  // Marks a save under way for its scope: no other save starts meanwhile.
  struct TSaving {
    explicit TSaving(bool& saving) : fFlag(saving) { fFlag = true; }
    ~TSaving() { fFlag = false; }
    TSaving(const TSaving&) = delete;
    TSaving& operator=(const TSaving&) = delete;
    bool& fFlag;
  };
  bool CanSave() const;
  // The model and the window keys in the job's tree, the activities copied beside it, the form and the
  // target; false when it holds no projects.
  bool Prepare(TSaveJob& job);
  // The same, after run has made room for the activities' copy.
  bool Prepare(TSaveJob& job, const TRun& run);
  // The tree with the activities as a file's bytes in the form binary names; the binary form when the XML form
  // cannot be written (switched). False, with fLastError, when the bytes cannot be made. Touches neither the
  // model nor the host.
  bool TreeBytes(const TTreeFilerNode& tree, const TTreeFilerChildSource& activities, bool binary, QByteArray& data,
                 bool& switched);
  // The job's bytes from its tree and activities, then the files; neither touches the model or the host.
  void MakeBytes(TSaveJob& job);
  // The job's bytes made into the file as they are written; false, with the reason in error, when they could not
  // be made or written.
  bool WriteMade(TSaveJob& job, const QString& fileName, QString& error);
  // With WriteFileAtomic as the writer: the files written with the bytes going into the recovery file as they are
  // made, the outcome in job. False when that recovery file could not be written (nothing else has changed then):
  // the bytes are to be made whole. A failure leaves its reason in fLastError.
  bool WriteAsMade(TSaveJob& job);
  void MakeAndWrite(TSaveJob& job);
  // Takes a job's outcome on the GUI thread: the binary form from now on when it switched, the host told that a
  // save ended, a failure told.
  bool Finish(const TSaveJob& job, TQUILSaveMode mode);
  // The model taken for the save on its thread once its thread has made room (the thread posts it).
  void TakeModel();
  // The outcome of the save on its thread, once it is done (the thread's end posts it).
  void TakeBackgroundSave();
  void SetStep(TBackgroundStep step);
  void SwitchToBinary(TQUILSaveMode mode);
  // The bytes to the recovery file, the backups and the data file; on failure fLastError tells why. Touches
  // neither the model nor the host. With writeRecovery, it writes the recovery file in place of data (false: it
  // was not written, and WriteData ends before it changes anything else).
  bool WriteData(const QByteArray& data, const TSaveTarget& target,
                 const std::function<bool(const QString&)>& writeRecovery = {});
  bool Backup(const TSaveTarget& target);
  void SaveFailed(TQUILSaveMode mode);
  bool SaveElsewhere(const QByteArray& data);
  // The save at a session end once the job's first write failed; its failure told to the journal.
  bool SaveAtSessionEnd(const TSaveJob& job);
  // SaveAtSessionEnd of a job of SaveForClose, made once: when the session ends while the user is asked, or when
  // SaveForClose then goes on. Whether the data was kept.
  bool EndAsSession(TSaveJob& job);
  // Marks the job of SaveForClose as waiting for the user's answer for its scope (EndSession saves it).
  struct TAsking {
    TAsking(TDataFileStore& store, TSaveJob& job) : fStore(store) { fStore.fAsking = &job; }
    ~TAsking() { fStore.fAsking = nullptr; }
    TAsking(const TAsking&) = delete;
    TAsking& operator=(const TAsking&) = delete;
    TDataFileStore& fStore;
  };
  // The tree of a save: the program's version, the save's mark and what the data file was, the model (its activities
  // copied into activities) and the window keys with the archive number; false when it holds no projects.
  bool MakeTree(TTreeFilerNode& tree, TQuillonActivitySnapshot* activities, const TFileCounters& counters);
  // Whether the program holds what the data file as it stands lacks: the bytes that the save which wrote it (or the
  // load that read it) would write now, in the file's form and with its counters, differ from the file's. Where
  // this process did not write the file as it stands, bytes that differ may come of another writer's form rather
  // than of a change: uncertain then says so.
  bool ChangedSinceSave(const QString& dataFile, bool& uncertain);
  // Writes the data into the first emergency folder that takes it; what became of each folder goes into told.
  bool SaveEmergencyCopy(const QByteArray& data, const TSaveTarget& target, QStringList& told);
  // Moves a file found at start aside under a dated name; it is never deleted.
  void KeepAside(const QString& file, const QString& suffix);
  // Keeps a copy of the data that a session left aside as kept (beside the data file, where copies are listed), also
  // from another disk; where it cannot go there, it stays, and the user is told why.
  // True when it went there; a copy of the same bytes as one kept already is removed instead.
  bool KeepCopyAside(const QString& copy, const QString& kept);
  // The names of the backups that the saves of a session write over in turn: the rotating ones, and the periodic one
  // of now.
  QStringList SavedOverNames(const QString& dataFile);
  // Those that stand beside dataFile and are copies of the data (NotACopyText), each with the name it goes aside
  // under.
  QList<std::pair<QString, QString>> BackupsAtRisk(const QString& dataFile);
  // Those of them (fAtRisk) that go aside before the first save that places the data file after a load: not one of
  // the same bytes as the copy loaded, as the files keptToo that go aside with it, as a copy kept already or as one of
  // them that goes (each file of data kept once).
  QList<std::pair<QString, QString>> BackupsToKeep(const QString& loaded, const QStringList& keptToo);
  // What a start's question says of them (fAtRisk): that an answer which loads no data file, as when said, keeps
  // those aside that hold other data than the copy loaded, the files keptToo that go aside with it, and the copies
  // kept already, under which names. Where the copy is not known yet (loaded empty), that one of its data stays.
  // Empty where none goes.
  QString BackupsAsideText(const QString& when, const QString& loaded = {}, const QStringList& keptToo = {});
  // Before the first save that places the data file after a load of a copy or of no data: the backups that hold
  // other data than what was loaded (fBackupsAside) go aside.
  void KeepBackupsAside();
  // Counts the loads under way for its scope: an answer may start the load again within the first.
  struct TLoadDepth {
    explicit TLoadDepth(int& depth) : fDepth(++depth) {}
    ~TLoadDepth() { --fDepth; }
    TLoadDepth(const TLoadDepth&) = delete;
    TLoadDepth& operator=(const TLoadDepth&) = delete;
    int& fDepth;
  };
  // The folder of the data file as its family was last looked over (LookOverFamily): its state and the data file's
  // rights.
  static QString FamilyKey(const QString& dataFile, const TFileRights& dataRights);
  // Looks the family of the data file over where the folder or the data file's rights changed since it was last
  // looked over: the temporaries that writes cut short left (only while this process holds the folder), the files
  // that share an inode with another name, and the copies' rights within the data file's. Whether the family stands
  // looked over, so that what a save changes in the folder afterwards leaves it so.
  bool LookOverFamily(const QString& dataFile, const TFileRights& dataRights, bool holdsFolder,
                      const QStringList& folders);
  // Makes every copy of the data that the program keeps beside the data file at most as open as the data file's
  // rights (DataRights) bound: a user who narrows the data file's rights narrows theirs with the next save. The data
  // file itself, links and other files stay as they are. From then on the folder's changes of rights are watched.
  void NarrowCopies(const QString& dataFile, const TFileRights& bound);
  // The same of the copies whose rights changed since (widened, say), as the watch tells them: a save between two
  // look-overs of the family. All of them where the watch cannot tell.
  void NarrowChangedCopies(const QString& dataFile, const TFileRights& bound);
  // Gives each file of the data file's family that shares its inode with another name (the links of earlier
  // versions) a copy of its own.
  void SeparateLinkedFiles(const QString& dataFile);
  // Removes the temporaries that writes cut short left beside the data file, beside the file a linked data file leads
  // to (where the file system has no nameless files) and beside the emergency copies in folders, where their bytes
  // stand whole elsewhere; only while this process holds the data folder. One that is the only whole copy of its
  // bytes is kept aside instead, and what is no copy stays for the next start to tell.
  void RemoveLeftTemporaries(const QString& dataFile, const QStringList& folders);
  // One such temporary, by its fate (TDataFileCopies::FateOfTemporary): removed, kept aside, or left where it is.
  void DropTemporary(const QString& file, const QString& target, const QString& dataFile, const QStringList& folders);
  // Puts the data file's bytes under the name `to`: the file moved there or, when the data file is a symbolic
  // link, the file it leads to copied (the link stays, and a save replaces the file it leads to).
  bool PutDataAside(const QString& dataFile, const QString& to, QString& error);
  // PutDataAside of the data file whose place a copy loaded at start takes: its rights are kept for the saves
  // (TSaveTarget::replaced) until one of them puts the data file back.
  void PutReplacedAside(const QString& dataFile, const QString& to);
  // Removes the emergency copy that a save of this session wrote, once the data file holds its data, unless another
  // file took its name since.
  void DropOwnEmergencyCopy();

  TDataFileHost& fHost;
  TFileWriter fWriter;
  TFileCloner fCloner;
  TFileMover fMover;
  bool fStreams = false;  // the writer is WriteFileAtomic: a save's bytes go into the recovery file as they are made
  bool fLoadFailTerminated = false;
  bool fSavedForClose = false;
  bool fSilentFailureReported = false;
  bool fSaving = false;  // a save is under way: no other save starts meanwhile
  int fHolds = 0;
  bool fSaveAgain = false;  // a save was asked for while one ran on its thread
  TSaveRequest fAgain;      // who asked for it
  std::unique_ptr<TSaveJob> fBackgroundJob;
  std::thread fBackground;
  std::atomic<TBackgroundStep> fStep{TBackgroundStep::bsDone};
  std::mutex fStepLock;
  std::condition_variable fStepChanged;
  bool fAbandon = false;  // under fStepLock: the store goes before its save took the model
  std::unique_ptr<QObject> fNotifier;  // on the GUI thread: the background save's end reaches the store through it
  int fLoadDepth = 0;
  // The backups at risk at the start (BackupsAtRisk), with the names its questions tell.
  QList<std::pair<QString, QString>> fAtRisk;
  // Those that the first save that places the data file keeps aside (KeepBackupsAside).
  QList<std::pair<QString, QString>> fBackupsAside;
  TDateTime fLastSaveTime = 0;
  TDateTime fLastSaveSteady = 0;
  int fArchiveNr = 0;
  TFileCounters fFileCounters;  // of the data file as this process last read or wrote it
  // The session ends: a save for close asks nobody (set on the GUI thread, read by a save's thread as well).
  std::atomic<bool> fSessionEnds{false};
  TSaveJob* fAsking = nullptr;  // the job of SaveForClose while its user is asked
  QString fMovedFrom, fMovedTo;  // where the last Backup put the previous data file
  QString fBackupError;          // why the last Backup could not move the data file
  QString fLastError;            // the message of the last failed save
  QString fLoadedCopy;           // an emergency copy that was loaded; removed once saved
  // Of the data file a copy loaded at start took the place of, within those of the copy (TSaveTarget::replaced).
  TFileRights fReplacedRights;
  TBegun fBegun;           // where this session's data began, while it is not at the data file's name
  TDataState fDataState;   // the data file as this session last read or wrote it
  TDataState fRead;        // the file the last LoadWithRetries read, with the checksum of its bytes
  QString fPlacedState;    // FileStateText of the data file as this process's last save placed it
  bool fSaveNow = false;   // the load took a data file over: the save at once puts a file of the user's there
  TFileVersion fPlaced;    // the data file as this process's last save placed it
  // The emergency copy a save of this session wrote (on a save's thread; saves run one at a time) and its version.
  QString fOwnEmergency;
  TFileVersion fOwnEmergencyVersion;
  QString fKeptAt;  // the emergency copy that the last WriteData wrote, as the data folder took no recovery file
  TDataFileCopies fCopies;
  QString fLookedOver;  // FamilyKey as the family was last looked over; empty: not since the start
  TAttributeWatch fAttributes;  // the data folder's changes of rights, since its copies were last narrowed
};
