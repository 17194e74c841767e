// Whether a tray message's body reaches a notification server that takes it as markup, asked of a bus of the test's
// own: a dbus-daemon without service activation, on which the test owns the names of the desktop's status notifier
// watcher and notification server.

#include "platform/TrayMessages.h"

#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString Notifications = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification server that tells its capabilities, from a thread of its own: the caller waits for the answer.
class StandInServer : public QDBusVirtualObject {
public:
  explicit StandInServer(QStringList Capabilities) : fCapabilities(std::move(Capabilities)) {}
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override {
    if (Message.member() != QLatin1String("GetCapabilities"))
      return false;
    return Connection.send(Message.createReply(QVariant(fCapabilities)));
  }
  QString introspect(const QString&) const override { return {}; }

private:
  QStringList fCapabilities;
};

class TrayMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty())
      GTEST_SKIP() << "no dbus-daemon on this machine";
    ASSERT_TRUE(dir.isValid());
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write(QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen>"
                                "<policy context=\"default\"><allow user=\"*\"/><allow send_destination=\"*\"/>"
                                "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>")
                     .arg(dir.path())
                     .toUtf8());
    config.close();
    daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                           QStringLiteral("--print-address=1")});
    ASSERT_TRUE(daemon.waitForStarted(WaitDeadlineMs)) << daemon.errorString().toStdString();
    while (!daemon.canReadLine())
      ASSERT_TRUE(daemon.waitForReadyRead(WaitDeadlineMs)) << "the bus tells its address";
    address = QString::fromUtf8(daemon.readLine()).trimmed();
    serverThread.start();
  }
  void TearDown() override {
    for (const QString& name : connections)
      QDBusConnection::disconnectFromBus(name);
    serverThread.quit();
    serverThread.wait();
    servers.clear();
    if (daemon.state() != QProcess::NotRunning) {
      daemon.kill();
      daemon.waitForFinished(WaitDeadlineMs);
    }
  }

  QDBusConnection Connect(const QString& Name) {
    connections << Name;
    return QDBusConnection::connectToBus(address, Name);
  }

  QTemporaryDir dir;
  QProcess daemon;
  QString address;
  QStringList connections;
  QThread serverThread;
  std::vector<std::unique_ptr<StandInServer>> servers;  // living in serverThread until it has ended
};

}  // namespace

TEST_F(TrayMessagesTest, TheBodyIsMarkupWhereItReachesAServerThatTakesMarkup) {
  struct Case {
    const char* what;
    bool watcher;                            // a status notifier watcher: Qt's tray hands messages to the server
    std::optional<QStringList> capabilities;  // the server's; nothing: no server answers
    bool markup;
  } cases[] = {
      {"no watcher: Qt draws its own balloon of plain text", false, QStringList{"body", "body-markup"}, false},
      {"a server that draws markup", true, QStringList{"actions", "body", "body-markup"}, true},
      {"a server of plain bodies", true, QStringList{"actions", "body"}, false},
      {"no server answers", true, std::nullopt, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDBusConnection desktop = Connect(QStringLiteral("desktop%1").arg(++round));
    ASSERT_TRUE(desktop.isConnected()) << desktop.lastError().message().toStdString();
    if (c.watcher)
      ASSERT_TRUE(desktop.registerService(Watcher));
    if (c.capabilities) {
      StandInServer* server = servers.emplace_back(std::make_unique<StandInServer>(*c.capabilities)).get();
      server->moveToThread(&serverThread);
      ASSERT_TRUE(desktop.registerVirtualObject(NotificationsPath, server));
      ASSERT_TRUE(desktop.registerService(Notifications));
    }
    const QDBusConnection program = Connect(QStringLiteral("program%1").arg(round));
    ASSERT_TRUE(program.isConnected());
    EXPECT_EQ(TrayMessageBodyIsMarkup(program), c.markup);

    desktop.unregisterService(Watcher);
    desktop.unregisterService(Notifications);
    desktop.unregisterObject(NotificationsPath);
  }
}

TEST(TrayMessages, WithoutABusTheBodyIsPlainText) {
  EXPECT_FALSE(TrayMessageBodyIsMarkup(QDBusConnection(QStringLiteral("not connected"))))
      << "without a bus, Qt draws its own balloon";
}
