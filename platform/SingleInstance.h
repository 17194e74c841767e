#pragma once

#include <QLockFile>
#include <QLocalServer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

enum class TInstanceCheck {
  icFirst,      // this process is the running instance
  icOther,      // another instance runs and has been told; end at once
  icNoAnswer,   // another instance runs but did not take the message (it hangs, or is busy): tell the user
  icUndecided,  // the guard could not tell: never run a second full instance on the same data
};

// One instance per user session: a lock file in the user's runtime folder decides who runs; the running
// instance listens on a user-only local socket beside it, and a second start sends it the registered message
// (with its command line, which nobody reads) and ends once the running instance has taken it (it closes the
// connection). A lock left by a crashed instance is taken over.
class TSingleInstance : public QObject {
  Q_OBJECT
public:
  // folder: where the lock file and the socket live (the user's runtime folder by default).
  explicit TSingleInstance(const QString& name = QStringLiteral("QUILMapping"), const QString& folder = {},
                           QObject* parent = nullptr);
  ~TSingleInstance() override;

  void RegisterInstanceMessage(const QString& message) { fMessage = message; }
  const QString& InstanceMessage() const { return fMessage; }
  // arguments: the command line without the program name.
  TInstanceCheck CheckOtherInstance(const QStringList& arguments);
  // Why the last check was undecided, or which process does not answer.
  const QString& ErrorText() const { return fError; }
  // How long a later start waits for a first instance that may still be starting to listen.
  int ConnectTimeOutMs = 3000;
  // How long a later start waits for the running instance to take its message.
  int AnswerTimeOutMs = 5000;

signals:
  // A later start sent the registered message.
  void InstanceMessageReceived();

private:
  bool Listen();
  // True once the running instance has taken the message.
  bool TellRunningInstance(const QStringList& arguments);
  QString NoAnswerText() const;
  void ReadConnection(class QLocalSocket* socket);

  QString fMessage = QStringLiteral("QUIL_APP_INST");
  QString fLockPath, fSocketPath, fError;
  std::unique_ptr<QLockFile> fLock;
  std::unique_ptr<QLocalServer> fServer;
};
