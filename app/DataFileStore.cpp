#include "DataFileStore.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "model/QuillonUnit.h"
#include "model/TreeFiler.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>

namespace {

const QString RecoveryQuestion = QStringLiteral(
    "The application has been closed incorrectly. Would you like to load the recovery file?\r\r"
    "- Press \"Close\" to close Quillon directly\r- Press \"Ignore\" to remove the recovery file");
const QString CannotRead = QStringLiteral("Cannot read the configuration \"%s\".\r\nQuillon will be closed.");
const QString CannotFind = QStringLiteral(
    "Cannot find the configuration \"%s\", please try to locate and restore the file.\r\n"
    "Press \"Close\" to close Quillon.\r\nPress \"Ignore\" to continue with empty configuration");
const QString RecoveryDamaged =
    QStringLiteral("The recovery file \"%s\" cannot be read.\r\nThe data file is loaded instead.");
const QString BinaryFailed = QStringLiteral("Write binary data to stream failed...");
const QString XmlFailed = QStringLiteral("Write xml data to stream failed, switch to binary mode...");
const QString RecoveryNotRemoved = QStringLiteral("Cannot remove the recovery file \"%s\"...");
const QString CannotRemove = QStringLiteral("Cannot remove existing file...");
const QString NotSaved = QStringLiteral("File did not save (medium not writable?)...");

// The data file's name in the other tree form (".xml" and ".bin"); any other name stays as it is.
QString OtherDataFileForm(const QString& fileName) {
  const QString other = SwapDataFileExt(fileName);
  return other.isEmpty() ? fileName : other;
}

// A version text from the file becomes part of a file name: keep it a plain name.
QString SafeNamePart(const QString& text) {
  QString s = text;
  for (QChar& c : s)
    if (c.unicode() < 0x20 || c == u'/' || c == u'\\')
      c = u'_';
  return s;
}

bool CopyFile(const TFileWriter& writer, const QString& from, const QString& to) {
  QFile in(from);
  if (!in.open(QIODevice::ReadOnly))
    return false;
  const QByteArray data = in.readAll();
  if (in.error() != QFileDevice::NoError)
    return false;
  return writer(to, data);
}

}  // namespace

bool WriteFileAtomic(const QString& fileName, const QByteArray& data) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    return false;
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();  // flushes to disk and renames into place
}

QString PeriodicBackupStamp(int backupInterval, TDateTime now) {
  switch (backupInterval) {
  case 0:
    return FormatDateTime(QStringLiteral("yyyymmdd-hh"), now);
  case 1:
    return FormatDateTime(QStringLiteral("yyyymmdd"), now);
  case 2: {
    int year;
    const int week = WeekOfTheYear(now, year);
    return Format(QStringLiteral("%.4d-%.2d"), {year, week});
  }
  case 3:
    return FormatDateTime(QStringLiteral("yyyy-mm"), now);
  default:
    return {};
  }
}

QString PeriodicBackupName(const QString& dataFile, int backupInterval, TDateTime now) {
  const QString stamp = PeriodicBackupStamp(backupInterval, now);
  return ChangeFileExt(dataFile, stamp.isEmpty() ? QStringLiteral(".bak") : u'-' + stamp + QStringLiteral(".bak"));
}

QString RotatingBackupName(const QString& dataFile, int archiveNr) {
  return ChangeFileExt(dataFile, Format(QStringLiteral("-%.2d.bak"), {archiveNr}));
}

QString RecoveryName(const QString& dataFile) {
  return ChangeFileExt(dataFile, QStringLiteral(".recovery"));
}

TDataFileStore::TDataFileStore(TDataFileHost& host, TFileWriter writer) : fHost(host), fWriter(std::move(writer)) {}

bool TDataFileStore::LoadTree(const QString& fileName, TTreeFilerNode& tree) {
  if (!QFile::exists(fileName))
    return false;
  return IsXMLFile(fileName) ? tree.LoadFromXML(fileName, false) : tree.LoadFromBinary(fileName);
}

bool TDataFileStore::LoadWithRetries(const QString& fileName, TTreeFilerNode& tree) {
  for (int attempt = 1; attempt <= 4; ++attempt) {
    if (LoadTree(fileName, tree))
      return true;
    fHost.ProcessMessages(1 << attempt);
  }
  return false;
}

void TDataFileStore::TerminateOnLoadFailure() {
  fLoadFailTerminated = true;
  fHost.Terminate();
}

void TDataFileStore::Load(QString fileName, bool firstRun, bool locate) {
  std::unique_ptr<TTreeFilerNode> tree = std::make_unique<TTreeFilerNode>();
  bool treeLoaded = false;

  const QString recovery = RecoveryName(fHost.ProjectFileName());
  if (QFile::exists(recovery)) {
    switch (fHost.AskLoadRecovery(RecoveryQuestion)) {
    case TDataFileHost::TRecoveryAnswer::raLoad:
      // The data file is moved aside only once the recovery file has been read.
      if (LoadTree(recovery, *tree) && tree->GetNodeExists(QStringLiteral("Projects"))) {
        treeLoaded = true;
        if (QFile::exists(fileName)) {
          const QString stamp = FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), Now());
          QFile::rename(fileName, ChangeFileExt(fileName, QStringLiteral("_recovery_backup_") + stamp + ".bak"));
        }
        fileName = recovery;
      } else {
        tree = std::make_unique<TTreeFilerNode>();
        fHost.ShowError(Format(RecoveryDamaged, {recovery}));
      }
      break;
    case TDataFileHost::TRecoveryAnswer::raClose:
      TerminateOnLoadFailure();
      return;
    case TDataFileHost::TRecoveryAnswer::raIgnore:
      QFile::remove(recovery);
      break;
    }
  }

  if (locate && !treeLoaded) {
    const QString chosen = fHost.LocateFile();
    if (!chosen.isEmpty())
      fileName = chosen;
  }

  bool hasProjects = false;
  const QString expected = fileName;
  if (!QFile::exists(fileName))
    fileName = OtherDataFileForm(fileName);

  if (treeLoaded || QFile::exists(fileName)) {
    if (!treeLoaded)
      treeLoaded = LoadWithRetries(fileName, *tree);
    hasProjects = treeLoaded && tree->GetNodeExists(QStringLiteral("Projects"));
    if (!hasProjects) {
      fHost.ShowError(Format(CannotRead, {fileName}));
      TerminateOnLoadFailure();
      return;
    }
    const QString stored = tree->ReadString(QStringLiteral("QUILVersion"), QStringLiteral("Unknown"));
    if (stored != fHost.VersionText()) {
      const QString copy = ChangeFileExt(
          fileName, Format(QStringLiteral("_install_backup_%s_%s.bak"),
                           {SafeNamePart(stored), FormatDateTime(QStringLiteral("yyyymmdd"), Now())}));
      CopyFile(fWriter, fileName, copy);
    }
    fArchiveNr = fHost.ReadWindowKeys(*tree);
    fHost.ReadModel(*tree);
  } else if (!firstRun) {
    switch (fHost.AskMissingFile(Format(CannotFind, {expected}))) {
    case TDataFileHost::TMissingAnswer::maRetry: {
      const QString chosen = fHost.LocateFile();
      if (chosen.isEmpty())
        TerminateOnLoadFailure();
      else
        Load(chosen, true, false);
      return;
    }
    case TDataFileHost::TMissingAnswer::maClose:
      TerminateOnLoadFailure();
      return;
    case TDataFileHost::TMissingAnswer::maIgnore:
      break;
    }
  }

  if (!hasProjects)
    fHost.CreateInitialContent();
  fLastSaveTime = Now();
  if (fileName != fHost.ProjectFileName())
    Save(TQUILSaveMode::qsmSilent);
}

void TDataFileStore::SaveFailed(TQUILSaveMode mode, const QString& text) {
  if (mode == TQUILSaveMode::qmsMessageOnError) {
    fHost.ShowError(text);
  } else if (!fSilentFailureReported) {
    fSilentFailureReported = true;
    fHost.ReportSilentSaveFailure(text);
  }
}

bool TDataFileStore::Save(TQUILSaveMode mode) {
  bool binary = fHost.GetBinFile(true);
  if (fLoadFailTerminated || fSavedForClose)
    return false;
  fLastSaveTime = Now();

  TTreeFilerNode tree;
  tree.WriteString(QStringLiteral("QUILVersion"), fHost.VersionText());
  fHost.WriteModel(tree);
  if (!tree.GetNodeExists(QStringLiteral("Projects")))
    return false;
  fArchiveNr = (fArchiveNr + 1) % 3;
  fHost.WriteWindowKeys(tree, fArchiveNr);

  QByteArray data;
  {
    QBuffer stream(&data);
    stream.open(QIODevice::WriteOnly);
    if (!binary && !tree.SaveToXML(stream)) {
      if (mode == TQUILSaveMode::qmsMessageOnError)
        fHost.ShowError(XmlFailed);
      fHost.SetBinFile(true);
      binary = true;
      data.clear();
      stream.seek(0);
    }
    if (binary && !tree.SaveToBinary(stream)) {
      SaveFailed(mode, BinaryFailed);
      return false;
    }
  }

  const QString fileName = fHost.ProjectFileName();
  const QString recovery = RecoveryName(fileName);
  if (QFile::exists(recovery) && !QFile::remove(recovery)) {
    SaveFailed(mode, Format(RecoveryNotRemoved, {recovery}));
    return false;
  }
  fWriter(recovery, data);
  fWriter(RotatingBackupName(fileName, fArchiveNr), data);

  if (!Backup()) {
    SaveFailed(mode, CannotRemove);
    return false;
  }
  const bool ok = fWriter(fileName, data) && QFile::exists(fileName);
  if (!ok) {
    // Put the previous data file back, so the last good state stays where the program looks for it; the new
    // state is in the recovery file.
    if (!fMovedFrom.isEmpty() && !QFile::exists(fMovedFrom))
      QFile::rename(fMovedTo, fMovedFrom);
    SaveFailed(mode, NotSaved);
    return false;
  }
  QFile::remove(recovery);
  fSilentFailureReported = false;
  return true;
}

bool TDataFileStore::MoveAside(const QString& from, const QString& to) {
  if (QFile::rename(from, to))
    return true;
  // A move that the file system refuses (another device): copy, and let the caller remove the original.
  return !QFile::exists(to) && CopyFile(fWriter, from, to);
}

bool TDataFileStore::Backup() {
  fMovedFrom.clear();
  fMovedTo.clear();
  QString data = fHost.ProjectFileName();
  bool twin = false;
  if (!QFile::exists(data)) {
    data = OtherDataFileForm(data);
    twin = QFile::exists(data);
  }
  if (!QFile::exists(data))
    return true;

  const QString name = PeriodicBackupName(data, fHost.BackupInterval(), Now());
  if (QFile::exists(name)) {
    QFile::rename(name, ChangeFileExt(name, QStringLiteral(".$$$")));
    if (QFile::exists(name))
      QFile::remove(name);
  }
  QString target = name;
  if (QFile::exists(name)) {
    target.clear();
    for (int n = 1; n <= 1000 && target.isEmpty(); ++n) {
      const QString numbered = ChangeFileExt(name, QString::number(n) + QStringLiteral(".$$$"));
      if (!QFile::exists(numbered))
        target = numbered;
    }
  }
  // The previous data file is removed only once a copy of it stands under the backup name.
  if (!target.isEmpty() && MoveAside(data, target)) {
    if (QFile::exists(data) && !twin)
      QFile::remove(data);
    fMovedFrom = data;
    fMovedTo = target;
  }
  return !QFile::exists(data);
}
