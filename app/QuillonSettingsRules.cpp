/*
 * Holds the settings page's rules without widgets: the drop-down tables that turn stored values
 * into items and back, text conversions for font size, font name, due period and last-save time,
 * name acceptance, and the backup list with the checks made before a restore or removal.
 * ChoiceIndex and ChoiceValue read a TSettingChoice either by index or through its Values and
 * Ranges. ListBackups records each backup's file version when the list is built. OpenListedBackup,
 * ReadBackup, IsListedBackup and RemoveListedBackup compare the file now under that name with that
 * version before acting, so a file replaced or removed since the list was shown is refused with a
 * message. Each choice table is a function-local static built once, on its first call.
 */
#include "QuillonSettingsRules.h"

#include "base/Format.h"
#include "base/SysUtils.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Given for a file that is not a regular file, whose head is not a data file's head, or whose
// bytes do not parse as a data tree.
const QString NoDataFile = QStringLiteral("the file cannot be read as Quillon data");
// Given when the version now under the name differs from the listed one; OpenListedBackup also
// gives it when fstat fails.
const QString ListedReplaced = QStringLiteral("a save or another program replaced it after the list was shown; the "
                                              "list now shows the backups as they are");

// Why a listed backup's name could not be reached: the name holds no file any more, or the system's reason.
QString UnreachedListed(int error) {
  return error == ENOENT ? QStringLiteral("a save or another program removed it after the list was shown; the list "
                                          "now shows the backups as they are")
                         : SystemErrorText(error);
}

// Values and Ranges stay empty, so each item stores its own index; OtherItem and NoSelectionValue
// stay 0.
TSettingChoice IndexChoice(QStringList Items) {
  TSettingChoice choice;
  choice.Items = std::move(Items);
  return choice;
}

}  // namespace

// Ranges are scanned in order and the first that holds the value wins. With
// ReminderIntervalChoice, 25 falls in {21, 45, 4} and shows item 4, "30 minutes"; 500 matches no
// range and shows OtherItem 0. An index choice gives -1 for a value outside its items.
int ChoiceIndex(const TSettingChoice& Choice, int32_t Value) {
  if (Choice.Values.empty())
    return Value >= 0 && Value < Choice.Items.size() ? Value : -1;
  for (const TSettingRange& range : Choice.Ranges)
    if (Value >= range.Low && Value <= range.High)
      return range.Item;
  return Choice.OtherItem;
}

// An index of -1 (no selection) or one past the items stores NoSelectionValue. For example,
// MinimumDurationChoice index 4 stores 60, and no selection stores 5.
int32_t ChoiceValue(const TSettingChoice& Choice, int Index) {
  if (Index < 0 || Index >= Choice.Items.size())
    return Choice.NoSelectionValue;
  return Choice.Values.empty() ? Index : Choice.Values[static_cast<size_t>(Index)];
}

const TSettingChoice& ReminderIntervalChoice() {
  // Fields in order: Items, Values, Ranges, OtherItem, NoSelectionValue. A value above 320, or
  // below 0, shows item 0.
  static const TSettingChoice choice{
      {"Disabled (default)", "5 minutes", "10 minutes ", "15 minutes", "30 minutes", "1 hour", "2 hours", "4 hours"},
      {0, 5, 10, 15, 30, 60, 120, 240},
      {{0, 0, 0}, {1, 7, 1}, {8, 12, 2}, {13, 20, 3}, {21, 45, 4}, {46, 90, 5}, {91, 180, 6}, {181, 320, 7}},
      0,
      0};
  return choice;
}

const TSettingChoice& PopupPositionChoice() {
  static const TSettingChoice choice = IndexChoice({"TopLeft", "TopRight", "BottomLeft", "BottomRight", "Custom"});
  return choice;
}

const TSettingChoice& ReportPeriodChoice() {
  static const TSettingChoice choice = IndexChoice({"None (default)", "Day", "Week", "Month", "Quarter", "Year"});
  return choice;
}

const TSettingChoice& DefaultDurationChoice() {
  // The ranges stop at 45, so 46 and above, including the stored 60, fall through to OtherItem 5,
  // the one-hour item; so does any negative value.
  static const TSettingChoice choice{
      {"0 minutes", "5 minutes", "10 minutes", "15 minutes", "30 minutes", "60 minutes (1 hour)"},
      {0, 5, 10, 15, 30, 60},
      {{0, 0, 0}, {1, 7, 1}, {8, 12, 2}, {13, 20, 3}, {21, 45, 4}},
      5,
      0};
  return choice;
}

const TSettingChoice& MinimumDurationChoice() {
  // The values are seconds, matching the item texts: index 5 stores 300. A value above 7200 shows
  // OtherItem 1, and no selection stores 5.
  static const TSettingChoice choice{{"0 Seconds", "5 Seconds", "15 Seconds", "30 Seconds", "1 minutes", "5 minutes",
                                      "10 minutes", "15 minutes", "30 minutes", "60 minutes (1 hour)"},
                                     {0, 5, 15, 30, 60, 300, 600, 900, 1800, 3600},
                                     {{0, 0, 0},
                                      {1, 10, 1},
                                      {11, 25, 2},
                                      {26, 45, 3},
                                      {46, 180, 4},
                                      {181, 450, 5},
                                      {451, 750, 6},
                                      {751, 1320, 7},
                                      {1321, 2700, 8},
                                      {2701, 7200, 9}},
                                     1,
                                     5};
  return choice;
}

const TSettingChoice& UpdateUserChoice() {
  static const TSettingChoice choice = IndexChoice({"Major (recommended)", "Minor", "Beta"});
  return choice;
}

const TSettingChoice& DecimalResolutionChoice() {
  static const TSettingChoice choice =
      IndexChoice({"0 Decimals", "1 Decimal", "2 Decimals (default)", "3 Decimals", "4 Decimals"});
  return choice;
}

const TSettingChoice& GroupingChoice() {
  static const TSettingChoice choice = IndexChoice({"None (default)", "Per Client", "Per Category"});
  return choice;
}

const TSettingChoice& SortModeChoice() {
  static const TSettingChoice choice = IndexChoice({"None (default)", "Project name", "Most recently modified"});
  return choice;
}

const TSettingChoice& ClientDisplayModeChoice() {
  static const TSettingChoice choice =
      IndexChoice({"Number - Name", "Number - Name - Contact", "Name - Contact", "Contact - Name"});
  return choice;
}

const TSettingChoice& IdleReminderTimeOutChoice() {
  // The last range ends at 1000, so 1440 and every larger value reach the 24-hour item only
  // through OtherItem 10; no selection stores 5.
  static const TSettingChoice choice{{"None", "5 minutes (default)", "10 minutes", "15 minutes", "30 minutes",
                                      "60 minutes", "2 hours", "4 hours", "8 hours", "12 hours", "24 hours"},
                                     {0, 5, 10, 15, 30, 60, 120, 240, 480, 720, 1440},
                                     {{0, 0, 0},
                                      {1, 7, 1},
                                      {8, 12, 2},
                                      {13, 20, 3},
                                      {21, 45, 4},
                                      {46, 90, 5},
                                      {91, 180, 6},
                                      {181, 320, 7},
                                      {321, 600, 8},
                                      {601, 1000, 9}},
                                     10,
                                     5};
  return choice;
}

const TSettingChoice& MinimumSyncIntervalChoice() {
  // 15 falls in {13, 20, 5}. Anything above 20 shows OtherItem 1, and no selection stores 1.
  static const TSettingChoice choice{
      {"Manual sync", "1 minutes (default)", "2 minutes", "5 minutes", "10 minutes", "15 minutes"},
      {0, 1, 2, 5, 10, 15},
      {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 7, 3}, {8, 12, 4}, {13, 20, 5}},
      1,
      1};
  return choice;
}

const TSettingChoice& BackupIntervalChoice() {
  static const TSettingChoice choice =
      IndexChoice({"Every hour", "Every day (default)", "Every week", "Every month", "No backup"});
  return choice;
}

const QStringList CurrencyItems = {QStringLiteral("\u20ac"), QStringLiteral("$"), QStringLiteral("\u00a3"),
                                   QStringLiteral("\u00a5")};
const QStringList GridFontSizeItems = {"(auto)", "8", "9", "10", "11", "12", "14", "16", "18", "20"};
const QStringList GridFontNameItems = {"(Standaard)", "Segoe UI", "Calibri", "Arial"};
const QStringList DuePeriodItems = {"7 days (one week)", "14 days (two weeks)", "21 days (three weeks)",
                                    "28 days (four weeks)"};

// The "(auto)" test is an exact, case-sensitive match. Other text is trimmed before toInt, so " 12
// " gives 12 and "abc" gives 0.
int32_t GridFontSizeFromText(const QString& Text) {
  if (Text == QLatin1String("(auto)"))
    return 0;
  bool ok = false;
  const int32_t size = Text.trimmed().toInt(&ok);
  return ok ? size : 0;
}

QString GridFontSizeText(int32_t Size) {
  return Size == 0 ? QStringLiteral("(Auto)") : QString::number(Size);
}

QString GridFontNameFromText(const QString& Text) {
  return Text == QLatin1String("(Standaard)") ? QString() : Text;
}

// Only spaces are skipped before the digits. "14 days (two weeks)" gives 14; text with no leading
// digit leaves an empty middle, toInt fails, and the result is 0.
int32_t DuePeriodFromText(const QString& Text) {
  qsizetype i = 0;
  while (i < Text.size() && Text[i] == u' ')
    ++i;
  const qsizetype start = i;
  while (i < Text.size() && Text[i] >= u'0' && Text[i] <= u'9')
    ++i;
  bool ok = false;
  const int32_t value = Text.mid(start, i - start).toInt(&ok);
  return ok ? value : 0;
}

// A time that is positive but not above 30000 gives "Last saved on " followed by nothing.
QString LastSavedText(TDateTime LastSaveTime) {
  if (LastSaveTime == 0)
    return QStringLiteral("Not yet saved...");
  const QString time = LastSaveTime > 30000 ? FormatDateTime(QStringLiteral("d-m-yy h:nn"), LastSaveTime) : QString();
  return QStringLiteral("Last saved on ") + time;
}

// Only the emptiness test trims. The comparison with Others uses Name as given, so " Foo" is not
// taken as a duplicate of "foo".
bool NameAccepted(const QString& Name, const QStringList& Others) {
  if (Name.trimmed().isEmpty())
    return false;
  return !Others.contains(Name, Qt::CaseInsensitive);
}

// Hidden and system entries are listed too. The result is sorted by name, and that order is the
// order of the backup table.
QStringList BackupFiles(const QString& DataFile) {
  // With the earlier versions of the periodic backup, which a save keeps under ".$$$".
  const QFileInfo data(DataFile);
  return QDir(data.absolutePath())
      .entryList({QStringLiteral("*.bak"), data.completeBaseName() + QStringLiteral("*.$$$")},
                 QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// chopped(4) removes ".bak" in any case, so "x.BAK" shows as "x".
QString BackupDisplayName(const QString& FileName) {
  // Only ".bak" goes: an earlier version of a backup shows as such beside it.
  return FileName.endsWith(QStringLiteral(".bak"), Qt::CaseInsensitive) ? FileName.chopped(4) : FileName;
}

// The stamp format here must keep matching the digit counts in IsRestoreKeptName's pattern; if one
// changes without the other, kept copies are no longer recognised.
QString RestoreKeptName(const QString& DataFile, TDateTime Now) {
  return AsideName(DataFile, QStringLiteral("_before_restore_") + FormatDateTime(QStringLiteral("yyyymmdd_hhnn"), Now),
                   QStringLiteral(".bak"));
}

bool IsRestoreKeptName(const QString& Name, const QString& DataFile) {
  // After the data file's base name (compared case-sensitively), the rest must be exactly
  // "_before_restore_", eight digits, an underscore, four digits, an optional "-" plus digits, and
  // ".bak".
  static const QRegularExpression stamp(QStringLiteral("^_before_restore_\\d{8}_\\d{4}(-\\d+)?\\.bak$"));
  const QString base = QFileInfo(DataFile).completeBaseName();
  return Name.startsWith(base) && stamp.match(QStringView(Name).mid(base.size())).hasMatch();
}

// Files in the data folder get an empty Folder, while copies elsewhere carry their absolute
// folder. The version read here is what every later check compares against.
std::vector<TListedBackup> ListBackups(const QString& DataFile, const QStringList& Elsewhere) {
  const QString folder = QFileInfo(DataFile).absolutePath() + u'/';
  std::vector<TListedBackup> backups;
  for (const QString& name : BackupFiles(DataFile))
    backups.push_back({name, TFileVersion::Of(folder + name), {}});
  const auto add = [&](const QString& file) {
    const QFileInfo info(file);
    backups.push_back({info.fileName(), TFileVersion::Of(file), info.absolutePath()});
  };
  for (const QString& copy : TDataFileCopies::CopiesElsewhere(DataFile, Elsewhere))
    add(copy);
  return backups;
}

QString ListedDisplayName(const TListedBackup& Listed) {
  const QString name = BackupDisplayName(Listed.Name);
  return Listed.Folder.isEmpty() ? name : Format(QStringLiteral("%s (in %s)"), {name, Listed.Folder});
}

QString ListedFolder(const TListedBackup& Listed, const QString& DataFile) {
  return Listed.Folder.isEmpty() ? QFileInfo(DataFile).absolutePath() : Listed.Folder;
}

// fstat runs on the opened handle itself, so the version check, the regular-file check and the
// read all concern the same file, even if the name is replaced in between.
bool OpenListedBackup(const QString& Folder, const TListedBackup& Listed, QFile& File, QString& Error) {
  // Without waiting: a FIFO under the name would hold the open until something writes to it.
  const int handle =
      ::open(QFile::encodeName(Folder + u'/' + Listed.Name).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (handle < 0) {
    Error = UnreachedListed(errno);
    return false;
  }
  struct stat info {};
  if (::fstat(handle, &info) != 0 || TFileVersion::Of(info) != Listed.Version) {
    ::close(handle);
    Error = ListedReplaced;
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(handle);
    Error = NoDataFile;
    return false;
  }
  // Until QFile accepts the handle it must be closed by hand. Once accepted, AutoCloseHandle makes
  // File own it, so the later failure path closes it with File.close().
  if (!File.open(handle, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(handle);
    Error = File.errorString();
    return false;
  }
  // What it is, from its head: what is no data file is refused before anything is asked.
  if (!IsDataHead(File.peek(DataHeadBytes))) {
    File.close();
    Error = NoDataFile;
    return false;
  }
  return true;
}

// peek leaves the read position at the start, so readAll still reads the whole file. Comparing
// size and version after the read catches a write made during it. The parsed tree only proves the
// bytes parse and is then dropped.
bool ReadBackup(QFile& File, const TFileVersion& Listed, QByteArray& Bytes, QString& Error) {
  // What it is first, from its head: what is no data file is not read whole.
  if (!IsDataHead(File.peek(DataHeadBytes))) {
    Error = NoDataFile;
    return false;
  }
  Bytes = File.readAll();
  if (File.error() != QFileDevice::NoError) {
    Error = File.errorString();
    return false;
  }
  if (Bytes.size() != Listed.size || TFileVersion::Of(File.handle()) != Listed) {
    Error = QStringLiteral("a save or another program wrote to it while it was read");
    return false;
  }
  TTreeFilerNode tree;
  if (!ReadDataTree(Bytes, tree)) {
    Error = NoDataFile;
    return false;
  }
  return true;
}

// This compares the version only. Permissions, for example, may differ from when the list was
// shown.
bool IsListedBackup(const QString& Folder, const TListedBackup& Listed, QString& Error) {
  struct stat info {};
  if (::stat(QFile::encodeName(Folder + u'/' + Listed.Name).constData(), &info) != 0) {
    Error = UnreachedListed(errno);
    return false;
  }
  if (TFileVersion::Of(info) != Listed.Version) {
    Error = ListedReplaced;
    return false;
  }
  return true;
}

// The version check and the unlink are two separate calls on the name. An ENOENT from unlink gives
// the same "removed" message as a failed check.
bool RemoveListedBackup(const QString& Folder, const TListedBackup& Listed, QString& Error) {
  if (!IsListedBackup(Folder, Listed, Error))
    return false;
  if (::unlink(QFile::encodeName(Folder + u'/' + Listed.Name).constData()) != 0) {
    Error = UnreachedListed(errno);
    return false;
  }
  return true;
}
