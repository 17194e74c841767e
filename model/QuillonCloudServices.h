#pragma once

// What the data model needs of the cloud layer: a short-lived client for one remote call, the encrypted storage
// of the cloud password and two values the cloud layer keeps for the signed-in account. The cloud layer
// implements TQuillonCloud and installs its factory at start-up.

#include "QuillonUnit.h"

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// A client of the cloud service for the account configured in the root object. Every operation returns 0 (for
// AddTask the new positive server identifier) on success and a negative code on failure, -1 when the transport
// failed; the cloud layer reports failures through the root's OnCloudError.
class TQuillonCloud {
public:
  virtual ~TQuillonCloud() = default;
  virtual int32_t SetProjectName(int32_t ProjectID, const QString& ProjectName) = 0;
  virtual int32_t SetProjectColor(TQuillonProject& Project) = 0;
  virtual int32_t SetProjectCloudAttr(TQuillonProject& Project) = 0;
  virtual int32_t DeleteProject(int32_t ProjectID) = 0;
  virtual int32_t UpdateTasks(int32_t ProjectID, const TQuillonTaskList& aTaskList) = 0;
  // Stores a new server identifier in the task's dbID.
  virtual int32_t AddTask(TQuillonTask& aTask) = 0;
  virtual int32_t UpdateTask(int32_t ProjectID, const TQuillonTask& aTask) = 0;
  virtual int32_t DeleteTask(int32_t taskID) = 0;
  // A blocking synchronisation of the given projects.
  virtual int32_t Synchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode) = 0;
};

using TQuillonCloudFactory = std::function<std::unique_ptr<TQuillonCloud>()>;
void SetQuillonCloudFactory(TQuillonCloudFactory factory);
// A client for one call, or nullptr when no cloud layer is installed.
std::unique_ptr<TQuillonCloud> CreateQuillonCloud();

// What a synchronisation came to: 0, or a negative code with the reason in words (the code's own text, or what
// the transport found: the certificate it refused, the connection refused, the time it waited).
struct TQuillonSyncResult {
  int32_t Response = 0;
  QString Reason;
};

// The asynchronous synchronisation that the main window starts from its timers and commands (the cloud layer's job
// on its worker thread): Projects empty means every shared project. OnDone runs on the GUI thread with the job's
// result, and only while Requester is registered with the cloud layer. False, and no call of OnDone, when no
// cloud layer is installed.
using TQuillonSyncDone = std::function<void(const TQuillonSyncResult& Result)>;
using TQuillonAsyncSynchronize = std::function<bool(const std::vector<TQuillonProject*>& Projects,
                                                    TQuillonSyncMode Mode, QObject* Requester,
                                                    TQuillonSyncDone OnDone)>;
void SetQuillonAsyncSynchronize(TQuillonAsyncSynchronize start);
bool StartQuillonSynchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode, QObject* Requester,
                             TQuillonSyncDone OnDone);
// The number of cloud work items waiting in the cloud layer's queue (0 without a cloud layer).
using TQuillonQueueCount = std::function<int32_t()>;
void SetQuillonQueueCount(TQuillonQueueCount count);
int32_t QuillonQueueCount();

// The user name of the signed-in account (empty when not signed in) and the account's ";"-separated attribute
// list last received; both are kept by the cloud layer.
extern QString CloudUserName;
extern QString CloudAccountAttributes;

// Whether the cloud password is kept in the desktop's Secret Service (platform/SecretService.h), by the account's
// e-mail address, instead of the data file. The program switches it on; off (the default), the data file keeps
// the password as the stored form below.
void UseCloudSecretService(bool Use);
bool CloudSecretServiceUsed();

// The stored form of the cloud password: AES-256-CBC over the UTF-8 bytes, zero-padded to whole blocks, as
// upper-case hexadecimal; empty for an empty text. Decryption gives the text back exactly, and an empty text
// for anything that does not decrypt.
QString EncryptCloudHash(const QString& Text);
QString DecryptCloudHash(const QString& Hex);

// The key (32 characters) and initialisation vector (16 characters), taken as their ASCII bytes; settings of the
// settings file. A value of another length or with non-ASCII characters is refused (false).
QString CloudHashKey();
bool SetCloudHashKey(const QString& Value);
QString CloudHashIV();
bool SetCloudHashIV(const QString& Value);
extern const QString DefaultCloudHashKey;
extern const QString DefaultCloudHashIV;
