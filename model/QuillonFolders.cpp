// Folders, the settings file, the user's idle time and names, and the user hash of identifiers.

#include "QuillonCloudServices.h"
#include "QuillonUnit.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "platform/Folders.h"
#include "platform/IdleTime.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <bit>

namespace {

QString DataFolderCache;
int BinFileCache = -1;

const QString ProductFolder = QStringLiteral("Quillon");

QString SettingsFileName() {
  return IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("settings.xml");
}

enum class TSettingsFileState { sfMissing, sfRead, sfDamaged };

// A settings file that exists but does not read is told once (again after ResetFolderCache). It is never
// replaced, so nothing the user had in it is lost.
bool DamagedSettingsReported = false;

void ReportDamagedSettings(const QString& file) {
  if (DamagedSettingsReported)
    return;
  DamagedSettingsReported = true;
  GetQuillon()->AddLoadProblem(Format(
      QStringLiteral("The settings file %s cannot be read and is left as it is. Settings such as the data folder "
                     "could not be read; the data file keeps the form it has on disk. The data itself is safe."),
      {file}));
}

// Loads the settings file into an empty tree.
TSettingsFileState LoadSettingsFile(TTreeFilerNode& settings) {
  const QString file = SettingsFileName();
  if (!QFileInfo::exists(file))
    return TSettingsFileState::sfMissing;
  if (settings.LoadFromXML(file, false))
    return TSettingsFileState::sfRead;
  ReportDamagedSettings(file);
  return TSettingsFileState::sfDamaged;
}

// The form of the data file as it lies on disk: binary when only "QuillonData.bin" is there. Looks in the data
// folder in use, or in the default one, which is what a settings file that does not read leads to.
bool BinaryDataFileOnDisk() {
  const QString folder =
      IncludeTrailingPathDelimiter(DataFolderCache.isEmpty() ? GetDefaultDataFolder() : DataFolderCache);
  return QFileInfo::exists(folder + QStringLiteral("QuillonData.bin")) &&
         !QFileInfo::exists(folder + QStringLiteral("QuillonData.xml"));
}

bool IsHexText(const QString& text, qsizetype length) {
  return text.size() == length && std::all_of(text.begin(), text.end(), [](QChar c) {
           return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
         });
}

// The cloud password key and IV of the settings file; a missing value is the built-in one, a value of another
// form is refused (the built-in one stays) and reported.
void TakeCloudHashSettings(TTreeFilerNode& settings) {
  const QString key = settings.ReadString(QStringLiteral("CloudHashKey"), QString());
  const QString iv = settings.ReadString(QStringLiteral("CloudHashIV"), QString());
  const bool keyValid = IsHexText(key, DefaultCloudHashKey.size());
  const bool ivValid = IsHexText(iv, DefaultCloudHashIV.size());
  SetCloudHashKey(keyValid ? key : DefaultCloudHashKey);
  SetCloudHashIV(ivValid ? iv : DefaultCloudHashIV);
  if (!key.isEmpty() && !keyValid)
    GetQuillon()->AddLoadProblem(
        QStringLiteral("The CloudHashKey of settings.xml is not 32 hexadecimal digits; the built-in key is used."));
  if (!iv.isEmpty() && !ivValid)
    GetQuillon()->AddLoadProblem(
        QStringLiteral("The CloudHashIV of settings.xml is not 16 hexadecimal digits; the built-in value is used."));
}

// Makes the data folder: a chosen one only itself, so that a drive that is not mounted stays unused; the default one
// with its parents where it lies in the home folder (the documents folder of an account that has none yet).
bool MakeDataFolder(const QString& folder, bool chosen) {
  if (!chosen && QDir::cleanPath(folder).startsWith(QDir::cleanPath(QDir::homePath()) + u'/'))
    return QDir().mkpath(folder);
  return QDir().mkdir(folder);
}

}  // namespace

QString GetSpecialFolder(int CSIDL) {
  switch (CSIDL) {
    case CSIDL_PERSONAL:
      return DocumentsFolder();
    case CSIDL_APPDATA:
      return AppDataFolder();
    default:
      return {};
  }
}

QString GetDefaultDataFolder() {
  if (IsPortableMode())
    return PortableDataFolder();
  return IncludeTrailingPathDelimiter(GetSpecialFolder(CSIDL_PERSONAL)) + ProductFolder;
}

QString GetSettingsFolder() {
  return SettingsFolder();
}

QString GetDataFolder() {
  if (!DataFolderCache.isEmpty())
    return DataFolderCache;
  QString folder;
  TTreeFilerNode settings;
  if (LoadSettingsFile(settings) == TSettingsFileState::sfRead) {
    folder = settings.ReadString(QStringLiteral("DataFolder"), QString());
    TakeCloudHashSettings(settings);
  }
  const bool chosen = !folder.isEmpty();
  if (!chosen)
    folder = GetDefaultDataFolder();
  if (!QFileInfo(folder).isDir() && !MakeDataFolder(folder, chosen))
    throw EInOutError(Format(QStringLiteral("Cannot create the data folder %s"), {folder}));
  DataFolderCache = folder;
  return folder;
}

void ResetFolderCache() {
  DataFolderCache.clear();
  DamagedSettingsReported = false;
}

bool GetBinFile(bool Reload) {
  if (BinFileCache == -1 || Reload) {
    TTreeFilerNode settings;
    switch (LoadSettingsFile(settings)) {
      case TSettingsFileState::sfMissing:
        break;
      case TSettingsFileState::sfRead:
        BinFileCache = settings.ReadInteger(QStringLiteral("BinFile"), 0) == 1 ? 1 : 0;
        break;
      case TSettingsFileState::sfDamaged:
        BinFileCache = BinaryDataFileOnDisk() ? 1 : 0;
        break;
    }
  }
  return BinFileCache == 1;
}

bool SetBinFile(bool Value) {
  BinFileCache = Value ? 1 : 0;
  TTreeFilerNode settings;
  // A file that exists but does not read is kept rather than replaced by one holding only BinFile.
  if (LoadSettingsFile(settings) == TSettingsFileState::sfDamaged)
    return false;
  settings.WriteInteger(QStringLiteral("BinFile"), BinFileCache);
  MakeFolderOf(SettingsFileName());
  return settings.SaveToXML(SettingsFileName(), false);
}

uint32_t GetIdleTime() {
  const std::optional<uint64_t> ms = IdleTimeSource().IdleMilliseconds();
  return ms ? static_cast<uint32_t>(std::min<uint64_t>(*ms, UINT32_MAX)) : 0;
}

QString GetWindowsUserName() {
  return CurrentUserName().left(260);
}

QString GetWindowsComputerName() {
  return CurrentComputerName().left(260);
}

QString GenerateUserIDText() {
  QString text = GetWindowsUserName() + u'@' + GetWindowsComputerName() + u':';
  QRandomGenerator random(QRandomGenerator::system()->generate());
  for (int i = 0; i < 16; ++i) {
    text += Format(QStringLiteral("%.2x"), {static_cast<int>(random.bounded(256))});
    if (i == 4 || i == 6 || i == 8 || i == 10)
      text += u'-';
  }
  return text;
}

uint32_t UserIDHash(const QString& Text) {
  uint32_t h = 0;
  for (const char c : Text.toLatin1()) {
    uint8_t b = static_cast<uint8_t>(c);
    if (b >= 'A' && b <= 'Z')
      b += 'a' - 'A';
    h = std::rotl(h ^ b, 5);
  }
  return h;
}

void TQuillon::GenerateUserID() {
  // A hash below $100000 counts as missing when the file is read again; draw until it would be kept.
  do
    fUserHash = UserIDHash(GenerateUserIDText());
  while (fUserHash < 0x100000);
}

QString TQuillon::GetProjectFileName() {
  return IncludeTrailingPathDelimiter(GetDataFolder()) +
         (GetBinFile(false) ? QStringLiteral("QuillonData.bin") : QStringLiteral("QuillonData.xml"));
}
