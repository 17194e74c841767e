// The cloud layer's facade: configuration, digests, sign-in, result texts, receivers and project icons.

#include "QuillonCloud.h"

#include "MirelHash.h"
#include "MirelSHA256.h"
#include "base/Base64.h"
#include "base/Format.h"
#include "base/SysUtils.h"
#include "base/Windows1252.h"
#include "graphics/LoadFileImage.h"
#include "model/QuillonSettings.h"
#include "platform/Folders.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <cmath>

const QString DefaultCloudURL = QStringLiteral("https://sync.quillon.example/quil104.php");
// Set from the endpoint file by TakeEndpoint; each facade's client is created with the value
// current at that moment.
QString CloudURL = DefaultCloudURL;
// True when the configured URL differs from the default; only then does CloudEndpointCaption
// return text.
bool CloudURLChanged = false;
QString CloudAuthU = QUILDefaultAuthU;
QString CloudAuthP = QUILDefaultAuthP;
QString CloudName;
QString CloudCAFile;
// Replaced by the endpoint file's values and passed to each new client's SetTimeouts.
int32_t CloudConnectTimeout = 60;
int32_t CloudStallTimeout = 60;
const QString DefaultUpdateURL;
QString UpdateURL = DefaultUpdateURL;
QString CloudClientVersion;
QString CloudDataFolder;
int32_t CloudUserRole = 0;
int32_t CloudUserStatus = 0;
int32_t CloudServerUserID = 0;

namespace {

// Wrapped around the password before hashing; changing either one would change every hash sent to
// the service.
const QString SaltBefore = QStringLiteral("q4820175396");
const QString SaltAfter = QStringLiteral("vorbelzumik");

// The next handle GetNewSyncHandle gives out; InitializeQuillonCloud resets it to 1000.
int32_t SyncHandle = 1000;
// Null before InitializeQuillonCloud and after FinalizeQuillonCloud, when the registration calls
// do nothing.
std::unique_ptr<std::vector<QObject*>> Receivers;

// The endpoint values of the configuration file, one table.
struct TCloudEndpoint {
  QString CloudURL;
  QString CloudAuthU;
  QString CloudAuthP;
  QString CloudName;
  QString CloudCAFile;
  int32_t CloudConnectTimeout = 60;
  int32_t CloudStallTimeout = 60;
  QString UpdateURL;
};

// Built once, on first use. The auth entries default to empty, which TakeEndpoint turns into the
// built-in pair.
const TSettingsTable<TCloudEndpoint>& EndpointSettings() {
  using T = TSettingsTable<TCloudEndpoint>;
  static const T table(TSettingMissing::smDefault,
                       {
                           T::Text<&TCloudEndpoint::CloudURL>(u"CloudURL", DefaultCloudURL),
                           T::Text<&TCloudEndpoint::CloudAuthU>(u"CloudAuthU", QString()),
                           T::Text<&TCloudEndpoint::CloudAuthP>(u"CloudAuthP", QString()),
                           T::Text<&TCloudEndpoint::CloudName>(u"CloudName", QString()),
                           T::Text<&TCloudEndpoint::CloudCAFile>(u"CloudCAFile", QString()),
                           T::Integer<&TCloudEndpoint::CloudConnectTimeout>(u"CloudConnectTimeout", 60, 1, 3600),
                           T::Integer<&TCloudEndpoint::CloudStallTimeout>(u"CloudStallTimeout", 60, 1, 3600),
                           T::Text<&TCloudEndpoint::UpdateURL>(u"UpdateURL", DefaultUpdateURL),
                       });
  return table;
}

void TakeEndpoint(const TCloudEndpoint& e) {
  CloudURL = e.CloudURL;
  CloudURLChanged = CloudURL != DefaultCloudURL;
  // Half a pair keeps the built-in one.
  const bool ownPair = !e.CloudAuthU.isEmpty() && !e.CloudAuthP.isEmpty();
  // Example: a file that sets only CloudAuthU keeps both built-in values.
  CloudAuthU = ownPair ? e.CloudAuthU : QUILDefaultAuthU;
  CloudAuthP = ownPair ? e.CloudAuthP : QUILDefaultAuthP;
  CloudName = e.CloudName;
  CloudCAFile = e.CloudCAFile;
  CloudConnectTimeout = e.CloudConnectTimeout;
  CloudStallTimeout = e.CloudStallTimeout;
  UpdateURL = e.UpdateURL;
}

// getUserName with the account values following a successful one.
int32_t SignIn(TQUILRestClient& rest) {
  // The current account values go in as starting values and are overwritten only after result 0,
  // so a failed sign-in keeps the earlier ones.
  QString name = CloudUserName;
  int32_t role = CloudUserRole;
  int32_t status = CloudUserStatus;
  int32_t userID = CloudServerUserID;
  const int32_t result = rest.getUserName(name, role, status, userID);
  if (result == 0) {
    CloudUserName = name;
    CloudUserRole = role;
    CloudUserStatus = status;
    CloudServerUserID = userID;
  }
  return result;
}

// isLetter and isDigit also accept non-ASCII letters and digits.
bool KeptInIconName(QChar c) {
  return c.isLetter() || c.isDigit() || c == u'-' || c == u'_' || c == u'.';
}

}  // namespace

QString CloudEndpointCaption() {
  if (!CloudURLChanged)
    return {};
  // Example: a changed URL with no CloudName gives " (" plus the URL plus ")", and with a name
  // gives " - " plus the name; both start with a blank.
  return CloudName.isEmpty() ? QStringLiteral(" (%1)").arg(CloudURL) : QStringLiteral(" - ") + CloudName;
}

void ReadCloudEndpoint(const QString& ProgramFolder, const QString& SettingsFolder) {
  const QString site = QDir(ProgramFolder).filePath(QStringLiteral("site.xml"));
  // A site.xml in the program folder, when present, takes the place of settings.xml entirely; when
  // neither file exists the node stays empty.
  const QString file =
      QFileInfo::exists(site) ? site : QDir(SettingsFolder).filePath(QStringLiteral("settings.xml"));
  TCloudEndpoint endpoint;
  TTreeFilerNode node;
  if (QFileInfo::exists(file))
    node.LoadFromXML(file, false);
  EndpointSettings().Read(endpoint, node);
  TakeEndpoint(endpoint);
}

void InitializeQuillonCloud() {
  // Resets the per-session state before the endpoint is read and the hooks are installed.
  SyncHandle = 1000;
  ResetSyncState();
  CloudAccountAttributes.clear();
  ReadCloudEndpoint(ProgramFilesFolder(), GetSettingsFolder());
  // Registering forms works only from here on.
  Receivers = std::make_unique<std::vector<QObject*>>();
  SetQuillonAsyncSynchronize(&TQuillonCloudSynchronize::Start);
  SetQuillonQueueCount(&TQuillonCloudFacade::ThreadQueueCount);
  // From now on, every cloud object made through the factory is a TQuillonCloudFacade.
  SetQuillonCloudFactory([]() -> std::unique_ptr<TQuillonCloud> { return std::make_unique<TQuillonCloudFacade>(); });
}

void FinalizeQuillonCloud() {
  // Empty functions clear each hook that InitializeQuillonCloud set.
  SetQuillonAsyncSynchronize({});
  SetQuillonQueueCount({});
  SetQuillonCloudFactory({});
  Receivers.reset();
}

int64_t DateTimeToCloudTime(TDateTime Time) {
  // Example: Time 25569.0 gives 0 and 25570.5 gives 129600; results below 1 second, negative ones
  // included, become 0.
  const double seconds = std::nearbyint((Time - 25569.0) * 86400.0);
  return seconds < 1 ? 0 : static_cast<int64_t>(seconds);
}

TDateTime CloudTimeToDateTime(int64_t Seconds) {
  // The inverse, without clamping: 129600 gives 25570.5.
  return static_cast<double>(Seconds) / 86400.0 + 25569.0;
}

void RegisterCloudForm(QObject* Form) {
  // A form is stored at most once.
  if (Receivers && !IsCloudFormRegistered(Form))
    Receivers->push_back(Form);
}

void UnregisterCloudForm(QObject* Form) {
  // Removes every occurrence; forms that were never registered are ignored.
  if (Receivers)
    std::erase(*Receivers, Form);
}

bool IsCloudFormRegistered(const QObject* Obj) {
  // A null object, or a call before initialisation, returns false.
  return Obj && Receivers && std::find(Receivers->begin(), Receivers->end(), Obj) != Receivers->end();
}

bool CheckCloudResult(QObject* Sender, int32_t Code) {
  if (Code == 0)
    return true;
  // Any nonzero code, positive ones too, is passed with its text to OnCloudError when a handler is
  // set; the result is false either way.
  if (QuillonExists() && GetQuillon()->OnCloudError)
    GetQuillon()->OnCloudError(Sender, Code, TQuillonCloudFacade::CodeStr(Code));
  return false;
}

// ---------------------------------------------------------------------------------------------------------------
// Facade

TQuillonCloudFacade::TQuillonCloudFacade() : rest(CreateRest(false)) {}

TQuillonCloudFacade::TQuillonCloudFacade(const QString& aUserName, const QString& aPassword)
    : rest(CreateRest(aUserName, aPassword, false)) {}

std::unique_ptr<TQUILRestClient> TQuillonCloudFacade::CreateRest(bool ThreadCall) {
  return CreateRest(GetQuillon()->CloudEmail(), GetQuillon()->CloudPassword(), ThreadCall);
}

std::unique_ptr<TQUILRestClient> TQuillonCloudFacade::CreateRest(const QString& Email, const QString& Password,
                                                                 bool ThreadCall) {
  // The client gets the version-1 hash, never the plain password.
  auto client = std::make_unique<TQUILRestClient>(CloudURL, Email, Hash(Password, 1), ThreadCall);
  client->SetVersion(CloudClientVersion);
  client->Auth(CloudAuthU, CloudAuthP);
  client->SetCAFile(CloudCAFile);
  client->SetTimeouts(CloudConnectTimeout, CloudStallTimeout);
  return client;
}

QString TQuillonCloudFacade::Hash(const QString& Password, int32_t Version) {
  // The salts and password are encoded as Windows-1252 bytes; Version 0 gives lower-case MD5 hex,
  // and any other version gives SHA-256 hex.
  const QByteArray bytes = EncodeWindows1252(SaltBefore + Password + SaltAfter);
  return Version != 0 ? SHA256AnsiHex(bytes) : MD5AnsiHex(bytes).toLower();
}

int32_t TQuillonCloudFacade::Validate(const QString& aUserName, const QString& aPassWord) {
  TQuillonCloudFacade cloud(aUserName, aPassWord);
  int32_t result = SignIn(cloud.Rest());
  // On -109, updateHash sends the service both the version-0 and the version-1 hash, and sign-in
  // is tried once more. updateHash's own result is not checked, so its failure shows up as the
  // second sign-in's result.
  if (result == -109) {
    cloud.Rest().updateHash(aUserName, Hash(aPassWord, 0), Hash(aPassWord, 1));
    result = SignIn(cloud.Rest());
  }
  return result;
}

int32_t TQuillonCloudFacade::ChangePassword(const QString& aUserName, const QString& aOldPassWord,
                                            const QString& aNewPassword) {
  {
    TQuillonCloudFacade cloud(aUserName, aOldPassWord);
    const int32_t result = SignIn(cloud.Rest());
    // Codes other than 0 and -109 end here; -109 selects the version-0 hash of the old password
    // for updateHash.
    if (result != 0 && result != -109)
      return result;
    cloud.Rest().updateHash(aUserName, Hash(aOldPassWord, result == -109 ? 0 : 1), Hash(aNewPassword, 1));
  }
  // The inner block's client is gone before the new password is tried; the code returned is that
  // sign-in's, 0 when the new password signs in.
  TQuillonCloudFacade cloud(aUserName, aNewPassword);
  return SignIn(cloud.Rest());
}

int32_t TQuillonCloudFacade::ResetPassword(const QString& email) {
  // The client uses the current account's credentials.
  TQuillonCloudFacade cloud;
  return cloud.Rest().ResetPassword(email);
}

QString TQuillonCloudFacade::CodeStr(int32_t Code) {
  switch (Code) {
    case 0: return QStringLiteral("Ok");
    case -1: return QStringLiteral("Unknown error, please try again later...");
    case -2: return QStringLiteral("No network connection or server not available");
    case -3: return QStringLiteral("Unknown network error");
    case -4: return QStringLiteral("Cloud URL is not valid. This might be due to maintenance, please try again later.");
    case -5: return QStringLiteral("Connection Denied error");
    case -100: return QStringLiteral("User already exists");
    case -102: return QStringLiteral("Invalid password");
    case -103: return QStringLiteral("User not found");
    case -104: return QStringLiteral("Session not found");
    case -105: return QStringLiteral("Access Denied");
    case -106: return QStringLiteral("Invalid operation");
    case -107:
      return QStringLiteral(
          "This client is no longer supported by the cloud. Make sure that you are using the latest client.");
    case -108: return QStringLiteral("Cloud server in maintenance, please try later...");
    case -201: return QStringLiteral("Project is no longer available in the cloud");
    default:
      break;
  }
  // Unlisted codes below -999 are server errors, e.g. -1200 gives "Server error: -1200"; others,
  // such as -109 or 5, are reported as invalid.
  if (Code < -999)
    return QStringLiteral("Server error: ") + QString::number(Code);
  return QStringLiteral("Invalid error code: ") + QString::number(Code);
}

void TQuillonCloudFacade::Check(int32_t Errorcode) {
  // Only negative codes are reported; positive ones are ignored, unlike in CheckCloudResult.
  if (Errorcode < 0)
    CheckCloudResult(nullptr, Errorcode);
}

int32_t TQuillonCloudFacade::ThreadQueueCount() {
  return TQUILRestThread::QueueCount();
}

int32_t TQuillonCloudFacade::GetNewSyncHandle() {
  // Post-increment, so the first handle after initialisation is 1000.
  return SyncHandle++;
}

// ---------------------------------------------------------------------------------------------------------------
// Project icons

QString TQuillonCloudFacade::EncodeProjectImage(const TQuillonProject& Project) {
  if (!Project.Image())
    return {};
  // The extension keeps its dot and is lower-cased, so ".PNG" matches ".png"; alpha is kept only
  // for .ico and .png.
  const QString ext = LowerCase(ExtractFileExt(Project.ImageName()));
  const bool alpha = !ext.isEmpty() && QStringLiteral("|.ico|.png|").contains(u'|' + ext + u'|');
  return MimeBase64Encode(GraphicToPng(*Project.Image(), alpha, 0xFFFFFF));
}

QString TQuillonCloudFacade::CachedIconFileName(const QString& ProjectName) {
  QString name = ProjectName;
  // Every character not kept becomes '_', e.g. "My Proj/1" gives "Cache_My_Proj_1.png", so "a b"
  // and "a_b" share one file.
  for (QChar& c : name)
    if (!KeptInIconName(c))
      c = u'_';
  return QStringLiteral("Cache_%1.png").arg(name);
}

int32_t TQuillonCloudFacade::StoreProjectImage(TQuillonProject& Project, const QString& Text) {
  // A missing data folder throws before Text is even checked.
  if (CloudDataFolder.isEmpty())
    throw Exception(QStringLiteral("No data folder"));
  if (Text.isEmpty())
    return -1;
  const QString file = QDir(CloudDataFolder).filePath(CachedIconFileName(Project.Name()));
  // QSaveFile writes to a separate file and replaces the target only on commit, so a failed write
  // leaves the earlier icon in place.
  QSaveFile out(file);
  const QByteArray bytes = MimeBase64Decode(Text);
  if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
    return -1;
  // The project's image name is set only after a successful commit.
  Project.SetImageName(QFileInfo(file).absoluteFilePath());
  return 0;
}
