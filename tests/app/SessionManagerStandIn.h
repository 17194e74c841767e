#pragma once

// A session manager as a program finds it through SESSION_MANAGER (XSMP over ICE, libSM's side of the manager), run
// by the test's event loop: it takes the program as its client and, when the test ends the session, asks it to save
// as a manager does at a log-off (SaveYourself with shutdown, the user there to answer) and, once it has saved, ends
// it (Die); or asks it to save while the session goes on. It notes what the program answers. It listens on local
// transports alone (sockets named /tmp/.ICE-unix/<process>), never on TCP, and takes clients of those alone.

#include <QSocketNotifier>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

// As libSM and libICE name them (their headers define macros such as Bool and True, kept out of the tests).
typedef struct _SmsConn* SmsConn;
typedef struct _IceConn* IceConn;
typedef struct _IceListenObj* IceListenObj;

class TSessionManagerStandIn {
public:
  TSessionManagerStandIn();
  ~TSessionManagerStandIn();
  TSessionManagerStandIn(const TSessionManagerStandIn&) = delete;
  TSessionManagerStandIn& operator=(const TSessionManagerStandIn&) = delete;

  // The value of SESSION_MANAGER that reaches it; empty where it cannot listen, and Why() says why.
  const QString& Address() const { return fAddress; }
  const QString& Why() const { return fWhy; }
  // Whether a client has registered.
  bool HasClient() const { return fRegistered; }
  // Asks the client to save for the session's end; false without a client.
  bool EndTheSession();
  // Asks the client to save while the session goes on (a checkpoint, as a manager's "save the session" does); false
  // without a client.
  bool SaveTheSession();
  // What the client's SaveYourselfDone said (whether it saved), once it came.
  const std::optional<bool>& Saved() const { return fSaved; }

private:
  struct TCallbacks;
  friend struct TCallbacks;
  struct TConnection {
    IceConn ice;
    std::unique_ptr<QSocketNotifier> readable;
  };
  // Listens on the local transports alone (fListeners); false where it cannot, and error says why.
  bool ListenLocally(char* error, int errorSize);
  void Accept(IceListenObj listener);
  void Process(IceConn ice);
  void Close(IceConn ice);

  QString fAddress, fWhy;
  int fListenerCount = 0;
  IceListenObj* fListeners = nullptr;
  std::vector<std::unique_ptr<QSocketNotifier>> fListening;
  std::vector<TConnection> fConnections;
  SmsConn fClient = nullptr;
  bool fRegistered = false;
  bool fEnding = false;
  std::optional<bool> fSaved;
};
