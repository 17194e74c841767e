// Folders, the settings file, the user's idle time and names, and the user hash of identifiers.

#include "QuillonCloudServices.h"
#include "QuillonUnit.h"
#include "TreeFiler.h"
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
QString SettingsFolderCache;
int BinFileCache = -1;

const QString ProductFolder = QStringLiteral("Quillon");

QString SettingsFileName() {
  return IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("settings.xml");
}

// Loads the settings file into an empty tree; false when it does not exist or cannot be read.
bool LoadSettingsFile(TTreeFilerNode& settings) {
  const QString file = SettingsFileName();
  return QFileInfo::exists(file) && settings.LoadFromXML(file, false);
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
  if (SettingsFolderCache.isEmpty()) {
    SettingsFolderCache = IsPortableMode()
                              ? PortableDataFolder()
                              : IncludeTrailingPathDelimiter(GetSpecialFolder(CSIDL_APPDATA)) + ProductFolder;
    QDir().mkpath(SettingsFolderCache);
  }
  return SettingsFolderCache;
}

QString GetDataFolder() {
  if (!DataFolderCache.isEmpty())
    return DataFolderCache;
  QString folder;
  TTreeFilerNode settings;
  if (LoadSettingsFile(settings)) {
    folder = settings.ReadString(QStringLiteral("DataFolder"), QString());
    TakeCloudHashSettings(settings);
  }
  if (folder.isEmpty())
    folder = GetDefaultDataFolder();
  if (!QFileInfo(folder).isDir() && !QDir().mkdir(folder))
    throw EInOutError(Format(QStringLiteral("Cannot create the data folder %s"), {folder}));
  DataFolderCache = folder;
  return folder;
}

void ResetFolderCache() {
  DataFolderCache.clear();
  SettingsFolderCache.clear();
}

bool GetBinFile(bool Reload) {
  if (BinFileCache == -1 || Reload) {
    TTreeFilerNode settings;
    if (QFileInfo::exists(SettingsFileName())) {
      LoadSettingsFile(settings);
      BinFileCache = settings.ReadInteger(QStringLiteral("BinFile"), 0) == 1 ? 1 : 0;
    }
  }
  return BinFileCache == 1;
}

bool SetBinFile(bool Value) {
  BinFileCache = Value ? 1 : 0;
  const QString file = SettingsFileName();
  TTreeFilerNode settings;
  // A file that exists but does not read is kept rather than replaced by one holding only BinFile.
  if (QFileInfo::exists(file) && !settings.LoadFromXML(file, false))
    return false;
  settings.WriteInteger(QStringLiteral("BinFile"), BinFileCache);
  return settings.SaveToXML(file, false);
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
