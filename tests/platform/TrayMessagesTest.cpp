// The kind of Qt's tray icon and whether a tray message's body reaches a notification server that takes it as markup,
// asked of a bus of the test's own: a dbus-daemon without service activation, on which the test owns the names of the
// desktop's status notifier watcher and notification server. The tray icon's hint for each kind.

#include "platform/TrayMessages.h"

#include "support/TestBus.h"
#include "support/Wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QString Watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString Notifications = QStringLiteral("org.freedesktop.Notifications");
const QString NotificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// An object of the desktop that answers one method, from a thread of its own: the caller waits for the answer. Any
// other call gets an error at once.
class StandInServer : public QDBusVirtualObject {
public:
  StandInServer(QString Interface, QString Member, QVariantList Arguments, QVariant Reply)
      : fInterface(std::move(Interface)), fMember(std::move(Member)), fArguments(std::move(Arguments)),
        fReply(std::move(Reply)) {}
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override {
    if (Message.interface() != fInterface || Message.member() != fMember || Message.arguments() != fArguments)
      return Connection.send(Message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not here")));
    return Connection.send(Message.createReply(fReply));
  }
  QString introspect(const QString&) const override { return {}; }

private:
  QString fInterface, fMember;
  QVariantList fArguments;
  QVariant fReply;
};

class TrayMessagesTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TTestBus::Available())
      GTEST_SKIP() << "no dbus-daemon on this machine";
    ASSERT_TRUE(dir.isValid());
    QString why;
    address = bus.Start(dir.path(), QStringLiteral("session"), why);
    ASSERT_FALSE(address.isEmpty()) << why.toStdString();
    serverThread.start();
  }
  void TearDown() override {
    for (const QString& name : connections)
      QDBusConnection::disconnectFromBus(name);
    serverThread.quit();
    serverThread.wait();
    servers.clear();
  }

  QDBusConnection Connect(const QString& Name) {
    connections << Name;
    return QDBusConnection::connectToBus(address, Name);
  }

  // Object, answering from the servers' thread, at Path on Desktop.
  void Serve(QDBusConnection& Desktop, const QString& Path, std::unique_ptr<StandInServer> Object) {
    StandInServer* server = servers.emplace_back(std::move(Object)).get();
    server->moveToThread(&serverThread);
    ASSERT_TRUE(Desktop.registerVirtualObject(Path, server));
  }
  // The desktop's status notifier watcher on Desktop, telling whether a host is registered with it (nothing: it does
  // not answer about a host).
  void ServeWatcher(QDBusConnection& Desktop, std::optional<bool> Host) {
    if (Host)
      Serve(Desktop, WatcherPath,
            std::make_unique<StandInServer>(
                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                QVariantList{Watcher, QStringLiteral("IsStatusNotifierHostRegistered")},
                QVariant::fromValue(QDBusVariant(*Host))));
    ASSERT_TRUE(Desktop.registerService(Watcher));
  }
  void ServeNotifications(QDBusConnection& Desktop, const QStringList& Capabilities) {
    Serve(Desktop, NotificationsPath,
          std::make_unique<StandInServer>(Notifications, QStringLiteral("GetCapabilities"), QVariantList{},
                                          QVariant(Capabilities)));
    ASSERT_TRUE(Desktop.registerService(Notifications));
  }
  // Leaves the bus as it was before the desktop took its names.
  // The desktop's connection of a round, with a status notifier watcher that tells Host where Watcher.
  QDBusConnection Desktop(int Round, bool Watcher, std::optional<bool> Host) {
    QDBusConnection desktop = Connect(QStringLiteral("desktop%1").arg(Round));
    EXPECT_TRUE(desktop.isConnected()) << desktop.lastError().message().toStdString();
    if (Watcher)
      ServeWatcher(desktop, Host);
    return desktop;
  }
  static void Withdraw(QDBusConnection& Desktop) {
    Desktop.unregisterService(Watcher);
    Desktop.unregisterService(Notifications);
    Desktop.unregisterObject(WatcherPath);
    Desktop.unregisterObject(NotificationsPath);
  }

  QTemporaryDir dir;
  TTestBus bus;
  QString address;
  QStringList connections;
  QThread serverThread;
  std::vector<std::unique_ptr<StandInServer>> servers;  // living in serverThread until it has ended
};

}  // namespace

// Qt makes its tray icon a status notifier item where the watcher tells that a host is registered with it: a watcher
// alone, as a desktop whose tray is not running yet has, leaves the icon on the X tray.
TEST_F(TrayMessagesTest, TheTrayIsAStatusNotifierItemWhereTheWatcherHasAHost) {
  struct Case {
    const char* what;
    bool watcher;
    std::optional<bool> host;  // what the watcher tells of a host; nothing: it does not answer
    bool item;
  } cases[] = {
      {"no watcher", false, std::nullopt, false},
      {"a watcher with a host", true, true, true},
      {"a watcher without a host", true, false, false},
      {"a watcher that tells nothing of a host", true, std::nullopt, false},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDBusConnection desktop = Desktop(++round, c.watcher, c.host);
    ASSERT_FALSE(HasFailure());
    const QDBusConnection program = Connect(QStringLiteral("program%1").arg(round));
    ASSERT_TRUE(program.isConnected());
    EXPECT_EQ(TrayIsStatusNotifierItem(program), c.item);
    Withdraw(desktop);
  }
  EXPECT_FALSE(TrayIsStatusNotifierItem(QDBusConnection(QStringLiteral("not connected"))));
}

TEST_F(TrayMessagesTest, TheBodyIsMarkupWhereItReachesAServerThatTakesMarkup) {
  struct Case {
    const char* what;
    bool watcher;  // a status notifier watcher
    bool host;     // the watcher tells that a host is registered with it: Qt's tray hands messages to the server
    std::optional<QStringList> capabilities;  // the server's; nothing: no server answers
    bool markup;
  } cases[] = {
      {"no watcher: Qt draws its own balloon of plain text", false, false, QStringList{"body", "body-markup"}, false},
      {"a watcher without a host: Qt draws its own balloon", true, false, QStringList{"body", "body-markup"}, false},
      {"a server that draws markup", true, true, QStringList{"actions", "body", "body-markup"}, true},
      {"a server of plain bodies", true, true, QStringList{"actions", "body"}, false},
      {"no server answers", true, true, std::nullopt, true},
  };
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDBusConnection desktop = Desktop(++round, c.watcher, c.host);
    ASSERT_FALSE(HasFailure());
    if (c.capabilities) {
      ASSERT_NO_FATAL_FAILURE(ServeNotifications(desktop, *c.capabilities));
    }
    const QDBusConnection program = Connect(QStringLiteral("program%1").arg(round));
    ASSERT_TRUE(program.isConnected());
    EXPECT_EQ(TrayMessageBodyIsMarkup(program), c.markup);
    Withdraw(desktop);
  }
}

TEST(TrayMessages, WithoutABusTheBodyIsPlainText) {
  EXPECT_FALSE(TrayMessageBodyIsMarkup(QDBusConnection(QStringLiteral("not connected"))))
      << "without a bus, Qt draws its own balloon";
}

// A status notifier host shows the hint's characters as they are: the user reads the running text itself, markup-like
// characters and all, with its line breaks as LF, those of a project's name among them (a host may show a line break
// of another kind as nothing, which would join the words either side). Qt's own hint on the X tray takes the form the
// program gives it, of the same lines.
TEST(TrayMessages, TheHintIsTheTextItselfOnAStatusNotifierItem) {
  const auto own = [](const QString& Text) -> QString { return QStringLiteral("<p>") + Text.toHtmlEscaped() + u'|'; };
  const QString running = QStringLiteral(
      "Running: <b>x</b> & one\u2028two\u2029three\vfour\ffive\u0085six (0 h 0 m)\r\nFix \"a < b\"\rthen &amp; ship");
  const QString lines =
      QStringLiteral("Running: <b>x</b> & one\ntwo\nthree\nfour\nfive\nsix (0 h 0 m)\nFix \"a < b\"\nthen &amp; ship");
  struct Case {
    const char* what;
    bool item;
    QString text, hint;
  } cases[] = {
      {"status notifier item", true, running, lines},
      {"X tray", false, running, own(lines)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(TrayToolTip(c.text, c.item, own), c.hint);
  }
}
