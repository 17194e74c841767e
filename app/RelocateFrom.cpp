/*
 * Moves the program's data folder. Copy mode copies the files to the new folder and switches to
 * it; use mode switches to the folder as it is. RelocateDataFolder locks the new folder and may
 * ask the caller, through TRelocateQuestions, whether data already there may be replaced or
 * whether older data should be used. It then copies through temporary names, checks each copy
 * against its source, and writes the new folder into the settings. Whatever it made, renamed or
 * locked before a failure is undone through TRelocationUndo. TRelocateFrom is the dialog that
 * chooses mode and folder; PerformRelocation connects the questions to message boxes and a
 * progress window that starts on the first step of reading or copying.
 */
#include "RelocateFrom.h"

#include "QuillonSettingsRules.h"
#include "base/DateTime.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "controls/Dialogs.h"
#include "controls/PlainText.h"
#include "controls/ProgressWindow.h"
#include "model/QuillonUnit.h"
#include "platform/DataFolderLock.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <cerrno>
#include <map>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace {

// PerformRelocation puts one of these two texts above the error, by the mode chosen.
const QString CopyFailedText = QStringLiteral("Could not copy data to new location");
const QString UseFailedText = QStringLiteral("Could not change the working folder");
// A file with this suffix left in the new folder makes CopyFiles refuse before writing anything.
const QString TemporarySuffix = QStringLiteral(".relocating");
const QString RecoveryFile = QStringLiteral("QuillonData.recovery");
// Only these two names count as data files for DataFileOf; IsDataFile adds the recovery file.
const QStringList DataFiles = {QStringLiteral("QuillonData.xml"), QStringLiteral("QuillonData.bin")};

// The whole file; none, with the system's reason in error, when it cannot be read.
std::optional<QByteArray> ReadWholeFile(const QString& fileName, QString& error) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    error = file.errorString();
    return std::nullopt;
  }
  QByteArray data = file.readAll();
  // Catches a read that fails after the open succeeded, which readAll alone would return as short
  // data.
  if (file.error() != QFileDevice::NoError) {
    error = file.errorString();
    return std::nullopt;
  }
  return data;
}

// Renames from to to: false with "<what>: <the reason>" in error.
bool Rename(const QString& from, const QString& to, const QString& what, QString& error) {
  QFile file(from);
  // QFile::rename does not overwrite an existing target, so CopyFiles moves the old files aside
  // before the copies take their names.
  if (file.rename(to))
    return true;
  error = Format(QStringLiteral("%s: %s"), {what, file.errorString()});
  return false;
}

QString FileDate(const QString& fileName) {
  return QFileInfo(fileName).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// The activities of every project of a data tree.
int64_t ActivityCount(TTreeFilerNode& root) {
  int64_t count = 0;
  TTreeFilerNode* projects = root.GetNodeByName(QStringLiteral("Projects"));
  // A project without an "Activities" node adds nothing.
  for (int p = 0; p < projects->NodeCount(); ++p) {
    TTreeFilerNode* project = projects->GetNodeByIndex(p);
    if (project->GetNodeExists(QStringLiteral("Activities")))
      count += project->GetNodeByName(QStringLiteral("Activities"))->NodeCount();
  }
  return count;
}

// The activities of data files, -1 for one that does not read.
using TActivityCounts = std::map<QString, int64_t>;

// Reads the data files a question describes. A large file takes seconds: the progress is told before each one;
// false when the user cancelled.
bool CountActivities(const QStringList& files, const TRelocateQuestions& questions, TActivityCounts& counts) {
  // Progress is counted in bytes, and a file's size is added only after it has been read. Example:
  // files of 3 MB and 1 MB are announced at 0 of 4 MB and then at 3 of 4 MB. A file that cannot be
  // read is stored as -1 and does not stop the loop.
  int64_t total = 0, done = 0;
  for (const QString& file : files)
    total += QFileInfo(file).size();
  for (const QString& file : files) {
    if (questions.Progress &&
        !questions.Progress(done, total, Format(QStringLiteral("Reading \"%s\""), {ExtractFileName(file)})))
      return false;
    TTreeFilerNode tree;
    counts[file] = ReadDataTree(file, tree) ? ActivityCount(tree) : -1;
    done += QFileInfo(file).size();
  }
  return true;
}

// "QuillonData.xml, saved 2026-12-01 10:12, 30 activities"
QString DescribeDataFile(const QString& fileName, const TActivityCounts& counts) {
  const QString text = Format(QStringLiteral("%s, saved %s"), {ExtractFileName(fileName), FileDate(fileName)});
  // The file must already be in counts; CountActivities is run first on every data file that is
  // described.
  const int64_t activities = counts.at(fileName);
  if (activities < 0)
    return text + QStringLiteral(", cannot be read");
  return text + Format(activities == 1 ? QStringLiteral(", %d activity") : QStringLiteral(", %d activities"),
                       {activities});
}

// The data file of a folder, the newer when it holds both forms; empty when none.
QString DataFileOf(const QString& folder) {
  // folder must end with a separator, since names are appended directly. On equal modification
  // times the earlier name in DataFiles is kept.
  QString newest;
  for (const QString& name : DataFiles) {
    const QFileInfo file(folder + name);
    if (file.isFile() && (newest.isEmpty() || file.lastModified() > QFileInfo(newest).lastModified()))
      newest = file.filePath();
  }
  return newest;
}

bool IsDataFile(const QString& name) {
  return DataFiles.contains(name) || name == RecoveryFile;
}

// What the files of a folder are: the data and recovery files with their dates and activity counts, the backups
// by number and newest date, and how many others; one line each, starting with "- ".
QString DescribeFiles(const QString& folder, const QStringList& names, const TActivityCounts& counts) {
  QStringList lines;
  int backups = 0, others = 0;
  QString newestBackup;
  for (const QString& name : names) {
    const QString path = folder + name;
    if (IsDataFile(name)) {
      lines << QStringLiteral("- ") + DescribeDataFile(path, counts);
    } else if (name.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive)) {
      ++backups;
      if (newestBackup.isEmpty() || QFileInfo(path).lastModified() > QFileInfo(newestBackup).lastModified())
        newestBackup = path;
    } else {
      ++others;
    }
  }
  if (backups == 1)
    lines << Format(QStringLiteral("- 1 backup, saved %s"), {FileDate(newestBackup)});
  else if (backups > 1)
    lines << Format(QStringLiteral("- %d backups, the newest saved %s"), {backups, FileDate(newestBackup)});
  if (others > 0)
    lines << Format(others == 1 ? QStringLiteral("- 1 other file") : QStringLiteral("- %d other files"), {others});
  return lines.join(u'\n');
}

QString ExistingDataText(const QString& to, const QStringList& atRisk, const QString& current, bool canUse,
                         const TActivityCounts& counts) {
  QString text = Format(QStringLiteral("The folder \"%s\" already holds Quillon data:\n%s\nYour current data: %s."
                                       "\n\nReplace: your current data is copied there, and the files it replaces "
                                       "are kept aside there under dated names."),
                        {QDir::toNativeSeparators(QDir::cleanPath(to)), DescribeFiles(to, atRisk, counts),
                         current.isEmpty() ? QStringLiteral("no data file") : DescribeDataFile(current, counts)});
  if (canUse)
    text += QStringLiteral("\nUse them: Quillon works with the data that is there; your current data stays where "
                           "it is.");
  return text;
}

// A dated name in folder for a file kept aside, free in the folder and among the names still to be written there.
QString ReplacedName(const QString& folder, const QString& name, const QStringList& taken) {
  // Examples: "QuillonData.xml" becomes "QuillonData_replaced_<stamp>.bak". "QuillonData.recovery"
  // becomes "QuillonData_recovery_replaced_<stamp>.bak". "notes.txt" becomes
  // "notes_replaced_<stamp>.txt". When that name is used, "-1", "-2" and so on are added before
  // the extension.
  const QFileInfo info(name);
  QString ext = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
  QString stem = info.completeBaseName();
  if (ext == QStringLiteral(".recovery"))
    stem += QStringLiteral("_recovery");
  if (ext.isEmpty() || DataFiles.contains(name) || ext == QStringLiteral(".recovery"))
    ext = QStringLiteral(".bak");
  stem += QStringLiteral("_replaced_") + FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), Now());
  QString result = stem + ext;
  for (int n = 1; QFileInfo::exists(folder + result) || taken.contains(result); ++n)
    result = stem + u'-' + QString::number(n) + ext;
  return result;
}

// A folder that does not exist yet has no canonical path, so it never counts as the current one.
bool SameFolder(const QString& a, const QString& b) {
  const QString ca = QFileInfo(a).canonicalFilePath();
  return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// What a run made in the new folder, removed or moved back again when it fails.
struct TRelocationUndo {
  QString folder;                                 // made by this run, or empty
  QStringList files;                              // temporary and final names written by this run
  QList<std::pair<QString, QString>> movedAside;  // (original, aside) of the files kept aside by this run
  // The written files go first, which frees the original names so that the files kept aside can be
  // renamed back into them; the folder goes last.
  void Run() const {
    for (const QString& f : files)
      QFile::remove(f);
    for (const auto& [original, aside] : movedAside)
      QFile::rename(aside, original);
    if (!folder.isEmpty())
      QDir().rmdir(folder);  // only when empty: nothing of anyone else's goes
  }
};

// Copies names from `from` to `to`, the files of `aside` in `to` kept aside first; false with error (empty when
// the user cancelled).
bool CopyFiles(const QString& from, const QString& to, const QStringList& names, const QStringList& aside,
               const TFileWriter& writer, const TRelocateQuestions& questions, TRelocationUndo& undo,
               QString& error) {
  // Checked before anything is written, so a refusal here leaves nothing to undo.
  for (const QString& name : names)
    if (QFileInfo::exists(to + name + TemporarySuffix)) {
      error = Format(QStringLiteral("%s already exists in the new location"), {name + TemporarySuffix});
      return false;
    }
  int64_t total = 0, done = 0;
  for (const QString& name : names)
    total += QFileInfo(from + name).size();
  const QString dataFile = DataFileOf(from);
  // Told before each file and once after the last (an empty line keeps the one shown).
  const auto goOn = [&](const QString& text) {
    return !questions.Progress || questions.Progress(done, total, text);
  };
  for (const QString& name : names) {
    if (!goOn(Format(QStringLiteral("Copying \"%s\""), {name})))
      return false;
    QString reason;
    const std::optional<QByteArray> data = ReadWholeFile(from + name, reason);
    if (!data) {
      error = Format(QStringLiteral("%s cannot be read: %s"), {from + name, reason});
      return false;
    }
    const QString temporary = to + name + TemporarySuffix;
    // Recorded before writing, so undo removes a temporary file that was only partly written.
    undo.files << temporary;
    // The copy no more open than the file it copies, nor than the data file.
    const TRightsOf rights(from + name, dataFile);
    if (!writer(temporary, *data, reason)) {
      error = Format(QStringLiteral("%s cannot be written: %s"), {temporary, reason});
      return false;
    }
    // Each copy is read back and compared byte for byte before any old file is touched.
    const std::optional<QByteArray> copy = ReadWholeFile(temporary, reason);
    if (!copy) {
      error = Format(QStringLiteral("%s cannot be read: %s"), {temporary, reason});
      return false;
    }
    if (*copy != *data) {
      error = Format(QStringLiteral("The copy of %s differs from its source"), {name});
      return false;
    }
    done += data->size();
  }
  // The final report lets a cancel still stop things before any file in the new folder is renamed.
  if (!goOn(QString()))
    return false;
  // The names still to be written are counted as taken, so a file kept aside cannot get a name
  // that a copy will need.
  QStringList taken = names;
  for (const QString& name : aside) {
    const QString kept = ReplacedName(to, name, taken);
    taken << kept;
    if (!Rename(to + name, to + kept, Format(QStringLiteral("%s cannot be kept aside"), {to + name}), error))
      return false;
    // Recorded only after the rename succeeds, so undo renames back only what was actually moved.
    undo.movedAside.append({to + name, to + kept});
  }
  for (const QString& name : names) {
    // Recorded before the rename, so undo removes the final name too if a later step fails.
    undo.files << to + name;
    if (!Rename(to + name + TemporarySuffix, to + name,
                Format(QStringLiteral("%s cannot be renamed"), {to + name + TemporarySuffix}), error))
      return false;
  }
  SyncFolder(to);
  return true;
}

// The question about the data files already in the copy's new folder, with the answers as its buttons.
TExistingDataAnswer AskExistingDataBox(QWidget* Parent, const QString& Text, bool CanUse) {
  TMessageBox box(QMessageBox::Question, QStringLiteral("Relocate Quillon data files..."), Text, QMessageBox::NoButton,
                  Parent);
  QPushButton* replace = box.addButton(QStringLiteral("Replace"), QMessageBox::DestructiveRole);
  QPushButton* use = CanUse ? box.addButton(QStringLiteral("Use them"), QMessageBox::AcceptRole) : nullptr;
  // Cancel is the default button, and closing the box any other way also counts as cancel.
  box.setDefaultButton(box.addButton(QMessageBox::Cancel));
  box.exec();
  if (box.clickedButton() == replace)
    return TExistingDataAnswer::edReplace;
  if (use && box.clickedButton() == use)
    return TExistingDataAnswer::edUse;
  return TExistingDataAnswer::edCancel;
}

}  // namespace

// Only files are listed, sorted by name and including hidden and system files; subfolders are
// neither listed nor copied. "settings.xml" is matched in any letter case, the other two names
// exactly.
QStringList RelocatedFiles(const QString& Folder) {
  QStringList names;
  const QFileInfoList entries =
      QDir(Folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
  for (const QFileInfo& entry : entries) {
    const QString name = entry.fileName();
    // The settings stay with the program: "settings.xml", and the registry file that a portable program keeps
    // beside it.
    if (name.compare(QLatin1String("settings.xml"), Qt::CaseInsensitive) == 0 ||
        name == QLatin1String("registry.ini") || name == QLatin1String("QuillonData.lock"))
      continue;
    names << name;
  }
  return names;
}

// Returns false with an empty Error when the user cancelled or declined a question, so the caller
// shows no message.
bool RelocateDataFolder(TRelocateMode Mode, const QString& CurrentFolder, const QString& NewFolder,
                        const QString& SettingsFile, const TFileWriter& Writer, QString& Error,
                        const TRelocateQuestions& Questions) {
  Error.clear();
  if (Mode == TRelocateMode::rmNoChange)
    return true;
  if (SameFolder(CurrentFolder, NewFolder)) {
    Error = Format(QStringLiteral("%s is the current data folder"), {NewFolder});
    return false;
  }
  TRelocationUndo undo;
  std::unique_ptr<TDataFolderLock> lock;
  const auto fail = [&undo, &lock] {
    lock.reset();  // before the undo, which removes a folder made by this run only when it is empty
    undo.Run();
    return false;
  };
  const QString from = IncludeTrailingPathDelimiter(CurrentFolder);
  const QString to = IncludeTrailingPathDelimiter(NewFolder);
  // Only copy mode makes the folder, and only one level deep, with mode 0777 less the process
  // umask. The folder goes into undo only when this run made it.
  if (Mode == TRelocateMode::rmCopy && !QFileInfo(NewFolder).isDir()) {
    if (::mkdir(QFile::encodeName(NewFolder).constData(), 0777) != 0) {
      Error = Format(QStringLiteral("The folder %s cannot be made: %s"), {NewFolder, SystemErrorText(errno)});
      return false;
    }
    undo.folder = NewFolder;
  }
  lock = std::make_unique<TDataFolderLock>(NewFolder);
  // A folder that takes no lock file is taken as the start takes it: its saves will tell what fails there. One that
  // another program holds, or where something else stands at the lock file's name, is refused, as the start ends.
  const TDataFolderLockState state = lock->Lock();
  // Any other lock state goes on.
  if (state == TDataFolderLockState::dlHeld || state == TDataFolderLockState::dlBlocked) {
    Error = lock->ErrorText();
    return fail();
  }

  QStringList names, aside;
  if (Mode == TRelocateMode::rmCopy) {
    // Set aside are the files a copy would overwrite, and every data or recovery file even when
    // the current folder has none of that name. Example: copying QuillonData.bin where
    // QuillonData.xml lies sets the xml aside, so DataFileOf cannot pick it over the copy.
    names = RelocatedFiles(from);
    for (const QString& name : RelocatedFiles(to))
      if (names.contains(name) || IsDataFile(name))
        aside << name;
    if (!aside.isEmpty()) {
      // "Use them" is offered only when the new folder holds a data file; a recovery file alone is
      // not enough.
      const bool canUse = !DataFileOf(to).isEmpty();
      const QString current = DataFileOf(from);
      QStringList read;
      for (const QString& name : aside)
        if (IsDataFile(name))
          read << to + name;
      if (!current.isEmpty())
        read << current;
      TActivityCounts counts;
      if (!CountActivities(read, Questions, counts))
        return fail();
      // Without an ExistingData question the answer is Cancel, so existing data is never replaced
      // unasked.
      const TExistingDataAnswer answer =
          Questions.ExistingData ? Questions.ExistingData(ExistingDataText(to, aside, current, canUse, counts), canUse)
                                 : TExistingDataAnswer::edCancel;
      if (answer == TExistingDataAnswer::edCancel || (answer == TExistingDataAnswer::edUse && !canUse))
        return fail();
      // The run goes on as use mode: nothing is copied or set aside, and only the settings change.
      if (answer == TExistingDataAnswer::edUse)
        Mode = TRelocateMode::rmUse;
    }
  } else {
    // Asks only when both folders hold a data file and the one in the new folder is older.
    const QString there = DataFileOf(to);
    const QString current = DataFileOf(from);
    if (!there.isEmpty() && !current.isEmpty() &&
        QFileInfo(there).lastModified() < QFileInfo(current).lastModified()) {
      TActivityCounts counts;
      if (!CountActivities({there, current}, Questions, counts))
        return fail();
      const QString text =
          Format(QStringLiteral("The data in \"%s\" is older than your current data:\n- there: %s\n- now: %s\n"
                                "Quillon will work with the older data; your current data stays in \"%s\".\n\n"
                                "Change the working folder?"),
                 {QDir::toNativeSeparators(QDir::cleanPath(NewFolder)), DescribeDataFile(there, counts),
                  DescribeDataFile(current, counts), QDir::toNativeSeparators(QDir::cleanPath(CurrentFolder))});
      if (!Questions.OlderData || !Questions.OlderData(text))
        return fail();
    }
  }
  if (Mode == TRelocateMode::rmCopy && !CopyFiles(from, to, names, aside, Writer, Questions, undo, Error))
    return fail();

  TTreeFilerNode settings;
  // A missing settings file starts from an empty tree, so the file written holds only DataFolder.
  if (QFileInfo::exists(SettingsFile) && !settings.LoadFromXML(SettingsFile, false)) {
    Error = Format(QStringLiteral("%s cannot be read"), {SettingsFile});
    return fail();
  }
  settings.WriteString(QStringLiteral("DataFolder"), NewFolder);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  QString reason;
  MakeFolderOf(SettingsFile);
  // When SaveToXML fails, reason stays empty and the message ends after the colon.
  if (!settings.SaveToXML(buffer) || !Writer(SettingsFile, buffer.data(), reason)) {
    Error = Format(QStringLiteral("%s cannot be written: %s"), {SettingsFile, reason});
    return fail();
  }
  // On success the lock is handed on and kept, not released when this function returns.
  HoldDataFolderLock(std::move(lock));
  ResetFolderCache();
  return true;
}

TRelocateFrom::TRelocateFrom(QWidget* Owner, TFileWriter Writer)
    : QDialog(Owner),
      rbNoChange(new QRadioButton(QStringLiteral("Keep current location."), this)),
      rbCopyLocation(new QRadioButton(QStringLiteral("Copy data to following location and work from there"), this)),
      rbUseLocation(new QRadioButton(QStringLiteral("Change the working folder to:"), this)),
      deCopyNewLocation(new QLineEdit(this)),
      deUseNewLocation(new QLineEdit(this)),
      BitBtn1(new QPushButton(QStringLiteral("Default"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Default"), this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)),
      fWriter(std::move(Writer)) {
  // The default question is a message box on this dialog; the member can be replaced before
  // PerformRelocation.
  AskExistingData = [this](const QString& Text, bool CanUse) { return AskExistingDataBox(this, Text, CanUse); };
  setWindowTitle(QStringLiteral("Relocate Quillon data files..."));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(11);
  setFont(font);
  resize(720, 306);

  auto* picture = new QLabel(this);
  picture->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(128, 128));
  picture->setFixedSize(128, 128);
  for (QRadioButton* rb : {rbNoChange, rbCopyLocation, rbUseLocation}) {
    QFont bold = rb->font();
    bold.setBold(true);
    rb->setFont(bold);
  }
  // The dialog opens on "keep" with OK disabled until CheckOK enables it.
  rbNoChange->setChecked(true);
  const auto explanation = [this](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    return label;
  };
  const auto folderRow = [this](QLineEdit* edit, QPushButton* defaultButton) {
    auto* row = new QHBoxLayout;
    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setFixedWidth(28);
    connect(browse, &QPushButton::clicked, this, [this, edit] { Browse(edit); });
    row->addWidget(edit, 1);
    row->addWidget(browse);
    row->addWidget(defaultButton);
    return row;
  };

  auto* options = new QVBoxLayout;
  options->addWidget(rbNoChange);
  options->addSpacing(8);
  options->addWidget(rbCopyLocation);
  options->addWidget(explanation(QStringLiteral(
      "The data and backups will be copied to the new location and Quillon will work from this new location.")));
  options->addLayout(folderRow(deCopyNewLocation, BitBtn1));
  options->addSpacing(8);
  options->addWidget(rbUseLocation);
  options->addWidget(explanation(QStringLiteral(
      "Quillon will work from this new location. The data and backups will not be copied from the current to the "
      "new location.  When the new location is empty the project list will become empty.")));
  options->addLayout(folderRow(deUseNewLocation, BitBtn2));
  options->addStretch(1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  options->addLayout(buttons);

  auto* layout = new QHBoxLayout(this);
  layout->addWidget(picture, 0, Qt::AlignTop);
  layout->addLayout(options, 1);

  Button1->setDefault(true);
  Button1->setEnabled(false);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  for (QRadioButton* rb : {rbNoChange, rbCopyLocation, rbUseLocation})
    connect(rb, &QRadioButton::clicked, this, [this] { CheckOK(); });
  connect(deCopyNewLocation, &QLineEdit::textChanged, this, [this] { deCopyNewLocationChange(); });
  connect(deUseNewLocation, &QLineEdit::textChanged, this, [this] { deUseNewLocationChange(); });
  // Setting the text fires textChanged, which selects the matching radio button and rechecks OK.
  connect(BitBtn1, &QPushButton::clicked, this, [this] { deCopyNewLocation->setText(GetDefaultDataFolder()); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { deUseNewLocation->setText(GetDefaultDataFolder()); });
}

void TRelocateFrom::SetCurrentLocation(const QString& Value) {
  fCurrentLocation = Value;
  // Keeps the edits' textChanged handlers from selecting a radio button while both edits are
  // filled.
  fUpdating = true;
  deCopyNewLocation->setText(Value);
  deUseNewLocation->setText(Value);
  fUpdating = false;
}

TRelocateMode TRelocateFrom::Mode() const {
  if (rbCopyLocation->isChecked())
    return TRelocateMode::rmCopy;
  if (rbUseLocation->isChecked())
    return TRelocateMode::rmUse;
  return TRelocateMode::rmNoChange;
}

void TRelocateFrom::CheckOK() {
  bool enabled = false;
  if (rbCopyLocation->isChecked()) {
    const QString folder = deCopyNewLocation->text();
    // Copy mode needs only the folder's parent to exist, since RelocateDataFolder makes the folder
    // itself; use mode needs the folder itself. The textual check against fCurrentLocation is
    // backed by SameFolder, which also catches the same folder written differently.
    enabled = !folder.isEmpty() && folder != fCurrentLocation &&
              QFileInfo(QFileInfo(QDir::cleanPath(folder)).absolutePath()).isDir();
  } else if (rbUseLocation->isChecked()) {
    const QString folder = deUseNewLocation->text();
    enabled = !folder.isEmpty() && folder != fCurrentLocation && QFileInfo(folder).isDir();
  }
  Button1->setEnabled(enabled);
}

void TRelocateFrom::deCopyNewLocationChange() {
  if (fUpdating)
    return;
  fUpdating = true;
  // Typing into an edit selects its mode, so the folder typed is the one used.
  rbCopyLocation->setChecked(true);
  CheckOK();
  fUpdating = false;
}

void TRelocateFrom::deUseNewLocationChange() {
  if (fUpdating)
    return;
  fUpdating = true;
  rbUseLocation->setChecked(true);
  CheckOK();
  fUpdating = false;
}

void TRelocateFrom::Browse(QLineEdit* Edit) {
  const QString folder = QFileDialog::getExistingDirectory(this, windowTitle(), Edit->text());
  // An empty result means the folder dialog was cancelled, and the edit keeps its text.
  if (!folder.isEmpty())
    Edit->setText(QDir::toNativeSeparators(folder));
}

bool TRelocateFrom::Execute() {
  return ExecuteModal(*this);
}

bool TRelocateFrom::PerformRelocation() {
  const TRelocateMode mode = Mode();
  const QString folder = mode == TRelocateMode::rmCopy ? deCopyNewLocation->text() : deUseNewLocation->text();
  const QString settingsFile = IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("settings.xml");
  // Made at the first step of reading or copying, and closed before a question, so that the time the user takes
  // over a question does not count.
  std::unique_ptr<TProgressWindow> progress;
  TRelocateQuestions questions;
  // The progress window is closed before each question; the next step of reading or copying opens
  // a new one.
  questions.ExistingData = [this, &progress](const QString& Text, bool CanUse) {
    progress.reset();
    return AskExistingData(Text, CanUse);
  };
  questions.OlderData = [this, &progress](const QString& Text) {
    progress.reset();
    return AskYes(Text, this);
  };
  questions.Progress = [this, &progress](int64_t Done, int64_t Total, const QString& Text) {
    if (!progress)
      progress = std::make_unique<TProgressWindow>(this, windowTitle(), Total);
    // The maximum is set on every call because CountActivities and CopyFiles each report against
    // their own byte total.
    progress->SetMaximum(Total);
    return progress->Step(Done, Text);
  };
  QString error;
  const bool relocated =
      RelocateDataFolder(mode, fCurrentLocation, QDir::cleanPath(folder), settingsFile, fWriter, error, questions);
  progress.reset();
  // An empty error means the user cancelled, so no message is shown.
  if (!relocated && !error.isEmpty())
    MessageDlg((mode == TRelocateMode::rmCopy ? CopyFailedText : UseFailedText) + QStringLiteral("\n\n") + error,
               TMsgDlgType::mtError, {TMsgDlgBtn::mbOK}, this);
  return relocated;
}
