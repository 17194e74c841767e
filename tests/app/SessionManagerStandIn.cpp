#include "SessionManagerStandIn.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>

// Last: their macros (Bool, Status, True, False) would meet the names of other headers.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

namespace {

// A connection that breaks (the client's process ended) is closed by the manager, not by the default handlers,
// which end the process.
void OnIoError(IceConn) {}
void OnIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void OnSmsError(SmsConn, Bool, int, unsigned long, int, int, SmPointer) {}

// Whether an ICE network id ("transport/host..."), of a listener or of a client, is of a local transport: a socket of
// this machine's, in the file system ("unix") or named alike in the abstract namespace ("local"), which nobody on the
// network reaches ("inet", "inet6": TCP).
bool Local(const char* networkId) {
  return std::strncmp(networkId, "local/", 6) == 0 || std::strncmp(networkId, "unix/", 5) == 0;
}

// Every client of a local transport is taken, without an ICE authority file; nobody else.
Bool LocalHost(char* host) {
  return host && Local(host) ? True : False;
}

}  // namespace

struct TSessionManagerStandIn::TCallbacks {
  static Status NewClient(SmsConn sms, SmPointer data, unsigned long* mask, SmsCallbacks* callbacks, char**) {
    auto* manager = static_cast<TSessionManagerStandIn*>(data);
    if (manager->fClient)
      return 0;
    manager->fClient = sms;
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
            SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
            SmsGetPropertiesProcMask;
    callbacks->register_client = {Register, data};
    callbacks->interact_request = {[](SmsConn client, SmPointer, int) { SmsInteract(client); }, data};
    callbacks->interact_done = {[](SmsConn, SmPointer, Bool) {}, data};
    callbacks->save_yourself_request = {[](SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}, data};
    callbacks->save_yourself_phase2_request = {[](SmsConn client, SmPointer) { SmsSaveYourselfPhase2(client); },
                                               data};
    callbacks->save_yourself_done = {SaveYourselfDone, data};
    callbacks->close_connection = {CloseConnection, data};
    callbacks->set_properties = {[](SmsConn, SmPointer, int count, SmProp** properties) {
                                   for (int i = 0; i < count; ++i)
                                     SmFreeProperty(properties[i]);
                                   std::free(properties);
                                 },
                                 data};
    callbacks->delete_properties = {[](SmsConn, SmPointer, int count, char** names) {
                                      for (int i = 0; i < count; ++i)
                                        std::free(names[i]);
                                      std::free(names);
                                    },
                                    data};
    callbacks->get_properties = {[](SmsConn client, SmPointer) { SmsReturnProperties(client, 0, nullptr); }, data};
    return 1;
  }

  static Status Register(SmsConn sms, SmPointer data, char* previousId) {
    std::free(previousId);
    char* id = SmsGenerateClientID(sms);
    const Status replied = id != nullptr && SmsRegisterClientReply(sms, id);
    std::free(id);
    static_cast<TSessionManagerStandIn*>(data)->fRegistered = replied;
    return replied;
  }

  // At the session's end the manager ends its client once it has saved, as managers do when every client is done.
  static void SaveYourselfDone(SmsConn sms, SmPointer data, Bool success) {
    auto* manager = static_cast<TSessionManagerStandIn*>(data);
    manager->fSaved = success != False;
    if (manager->fEnding)
      SmsDie(sms);
  }

  static void CloseConnection(SmsConn sms, SmPointer data, int count, char** reasons) {
    SmFreeReasons(count, reasons);
    auto* manager = static_cast<TSessionManagerStandIn*>(data);
    const IceConn ice = SmsGetIceConnection(sms);
    SmsCleanUp(sms);
    manager->fClient = nullptr;
    manager->Close(ice);
  }
};

TSessionManagerStandIn::TSessionManagerStandIn() {
  IceSetIOErrorHandler(OnIoError);
  IceSetErrorHandler(OnIceError);
  SmsSetErrorHandler(OnSmsError);
  char error[256] = "";
  if (!SmsInitialize("Quillon tests", "1", TCallbacks::NewClient, this, LocalHost, sizeof error, error)) {
    fWhy = QStringLiteral("libSM takes no session manager: ") + QString::fromLocal8Bit(error);
    return;
  }
  if (!ListenLocally(error, sizeof error)) {
    fWhy = QStringLiteral("no ICE connections can be listened for: ") + QString::fromLocal8Bit(error);
    return;
  }
  for (int i = 0; i < fListenerCount; ++i) {
    const IceListenObj listener = fListeners[i];
    IceSetHostBasedAuthProc(listener, LocalHost);
    auto& notifier = fListening.emplace_back(
        std::make_unique<QSocketNotifier>(IceGetListenConnectionNumber(listener), QSocketNotifier::Read));
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, listener] { Accept(listener); });
  }
  char* address = IceComposeNetworkIdList(fListenerCount, fListeners);
  fAddress = QString::fromLocal8Bit(address);
  std::free(address);
}

// libICE listens on every transport it has: those of the network (TCP) are closed at once, before any connection is
// taken; the local ones are kept (Local).
bool TSessionManagerStandIn::ListenLocally(char* error, int errorSize) {
  int count = 0;
  IceListenObj* all = nullptr;
  if (!IceListenForConnections(&count, &all, errorSize, error))
    return false;
  // Arrays of libICE's kind (malloc's), which IceFreeListenObjs frees with the listeners in them.
  auto* local = static_cast<IceListenObj*>(std::malloc(sizeof(IceListenObj) * size_t(count)));
  auto* network = static_cast<IceListenObj*>(std::malloc(sizeof(IceListenObj) * size_t(count)));
  int localCount = 0, networkCount = 0;
  for (int i = 0; local && network && i < count; ++i) {
    char* id = IceGetListenConnectionString(all[i]);
    (id && Local(id) ? local[localCount++] : network[networkCount++]) = all[i];
    std::free(id);
  }
  if (!local || !network) {
    std::free(local);
    std::free(network);
    IceFreeListenObjs(count, all);
    std::snprintf(error, size_t(errorSize), "out of memory");
    return false;
  }
  std::free(all);
  IceFreeListenObjs(networkCount, network);
  fListenerCount = localCount;
  fListeners = local;
  if (localCount == 0)
    std::snprintf(error, size_t(errorSize), "libICE has no local transport");
  return localCount > 0;
}

TSessionManagerStandIn::~TSessionManagerStandIn() {
  if (fClient)
    SmsCleanUp(fClient);
  while (!fConnections.empty())
    Close(fConnections.back().ice);
  fListening.clear();
  if (fListeners)
    IceFreeListenObjs(fListenerCount, fListeners);
  IceSetIOErrorHandler(nullptr);
  IceSetErrorHandler(nullptr);
  SmsSetErrorHandler(nullptr);
}

bool TSessionManagerStandIn::EndTheSession() {
  if (!fClient || !fRegistered)
    return false;
  fEnding = true;
  SmsSaveYourself(fClient, SmSaveBoth, True, SmInteractStyleAny, False);
  return true;
}

bool TSessionManagerStandIn::SaveTheSession() {
  if (!fClient || !fRegistered)
    return false;
  fSaved.reset();
  fEnding = false;
  SmsSaveYourself(fClient, SmSaveBoth, False, SmInteractStyleAny, False);
  return true;
}

void TSessionManagerStandIn::Accept(IceListenObj listener) {
  IceAcceptStatus status{};
  const IceConn ice = IceAcceptConnection(listener, &status);
  if (!ice || status != IceAcceptSuccess)
    return;
  auto notifier = std::make_unique<QSocketNotifier>(IceConnectionNumber(ice), QSocketNotifier::Read);
  QObject::connect(notifier.get(), &QSocketNotifier::activated, [this, ice] { Process(ice); });
  fConnections.push_back({ice, std::move(notifier)});
}

void TSessionManagerStandIn::Process(IceConn ice) {
  if (IceProcessMessages(ice, nullptr, nullptr) != IceProcessMessagesIOError)
    return;
  // The client went without a word.
  if (fClient && SmsGetIceConnection(fClient) == ice) {
    SmsCleanUp(fClient);
    fClient = nullptr;
  }
  Close(ice);
}

void TSessionManagerStandIn::Close(IceConn ice) {
  const auto found = std::find_if(fConnections.begin(), fConnections.end(),
                                  [ice](const TConnection& connection) { return connection.ice == ice; });
  if (found == fConnections.end())
    return;
  // Its notifier goes first, once its signal is handled: a closed connection's descriptor may be another's soon.
  found->readable->setEnabled(false);
  found->readable.release()->deleteLater();
  fConnections.erase(found);
  IceSetShutdownNegotiation(ice, False);
  IceCloseConnection(ice);
}
