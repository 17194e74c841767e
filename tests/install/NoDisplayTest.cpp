// A start where no display answers (DISPLAY and WAYLAND_DISPLAY unset, or naming a display nobody serves, or the
// platform named by QT_QPA_PLATFORM or the command line's -platform unreachable) ends at once with the program's own
// reason, exit code 1 and no signal, touching nothing; a platform that needs no display (offscreen) starts as ever.
// A display whose server takes the connection and sends nothing is told after a bounded wait, which a signal to end
// ends at once.

#include "support/PortableProgram.h"
#include "support/TableRows.h"
#include "support/Wait.h"
#include "support/XServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Where a row names NOBODY, a display at which no X server runs stands.
const QString Nobody = QStringLiteral("NOBODY");

struct TNoDisplayRow {
  const char* what;
  const char* display;   // DISPLAY, or unset
  const char* wayland;   // WAYLAND_DISPLAY, or unset
  const char* platform;  // QT_QPA_PLATFORM, or unset
  QStringList arguments;
  const char* why;  // what the program says that it lacks; nothing: it starts
};

// The program as a portable copy in a folder of its own, started with the display variables a test gives.
class NoDisplayStart : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QString why;
    program = PortableProgram(QStringLiteral(QUILLON_PROGRAM), folder.path(), why);
    ASSERT_FALSE(program.isEmpty()) << qPrintable(why);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner));
  }

  // The value, with the display nobody serves where it names NOBODY.
  static QString Value(QString value) { return value.replace(Nobody, TXServer::DisplayNobodyServes()); }

  // DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM as given (unset for none), the folders the test's own.
  QProcessEnvironment Environment(const char* display, const char* wayland, const char* platform) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    const std::pair<const char*, const char*> set[] = {
        {"DISPLAY", display}, {"WAYLAND_DISPLAY", wayland}, {"QT_QPA_PLATFORM", platform}};
    for (const auto& [name, value] : set)
      if (value)
        environment.insert(QString::fromLatin1(name), Value(QString::fromLatin1(value)));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
      environment.insert(QString::fromLatin1(name), folder.filePath(QString::fromLatin1(name)));
    return environment;
  }

  QTemporaryDir folder;
  QString program;
};

class StartWithoutADisplay : public NoDisplayStart, public ::testing::WithParamInterface<TNoDisplayRow> {
protected:
  QProcessEnvironment Environment() const {
    const TNoDisplayRow& row = GetParam();
    return NoDisplayStart::Environment(row.display, row.wayland, row.platform);
  }
};

TEST_P(StartWithoutADisplay, EndsAtOnceWithItsReasonUnlessItsPlatformNeedsNone) {
  const TNoDisplayRow& row = GetParam();
  QStringList arguments;
  for (const QString& argument : row.arguments)
    arguments << Value(argument);
  QProcess quillon;
  quillon.setProcessEnvironment(Environment());
  quillon.start(program, arguments);
  ASSERT_TRUE(quillon.waitForStarted());
  const auto ended = [&] { return quillon.state() == QProcess::NotRunning; };
  // A start that goes on takes the lock of its single-instance guard in its runtime folder, once its application
  // object is made.
  const QString guard = folder.filePath(QStringLiteral("runtime/QUILMapping.lock"));
  EXPECT_TRUE(WaitUntil([&] { return ended() || (!row.why && QFileInfo::exists(guard)); }, StartBoundMs));
  if (row.why) {
    EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit) << "ended by a signal";
    EXPECT_EQ(quillon.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(quillon.readAllStandardError()),
              QStringLiteral("Quillon cannot start: there is no display to show its windows on (%1).\n")
                  .arg(Value(QString::fromLatin1(row.why))));
    EXPECT_EQ(quillon.readAllStandardOutput(), QByteArray());
    EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Data")))) << "the start made its data folder";
    return;
  }
  ASSERT_FALSE(ended()) << "it ended: " << quillon.readAllStandardError().toStdString();
  quillon.terminate();
  EXPECT_TRUE(WaitUntil(ended, StartBoundMs));
  EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit) << "ended by a signal";
  EXPECT_EQ(quillon.exitCode(), 0);
  EXPECT_FALSE(quillon.readAllStandardError().contains("cannot start"));
}

INSTANTIATE_TEST_SUITE_P(
    EachPlatform, StartWithoutADisplay,
    ::testing::Values(
        TNoDisplayRow{"no display at all", nullptr, nullptr, nullptr, {},
                      "DISPLAY is unset, and WAYLAND_DISPLAY is unset"},
        TNoDisplayRow{"DISPLAY at a display nobody serves", "NOBODY", nullptr, nullptr, {},
                      "no X server answers at DISPLAY NOBODY, and WAYLAND_DISPLAY is unset"},
        TNoDisplayRow{"WAYLAND_DISPLAY at a socket nobody serves", nullptr, "wayland-nobody", nullptr, {},
                      "DISPLAY is unset, and no Wayland compositor answers at WAYLAND_DISPLAY wayland-nobody"},
        TNoDisplayRow{"QT_QPA_PLATFORM xcb at a display nobody serves", "NOBODY", nullptr, "xcb", {},
                      "no X server answers at DISPLAY NOBODY"},
        TNoDisplayRow{"the command line's platform xcb over QT_QPA_PLATFORM offscreen", nullptr, nullptr, "offscreen",
                      {"-platform", "xcb", "--display", "NOBODY"}, "no X server answers at -display NOBODY"},
        TNoDisplayRow{"QT_QPA_PLATFORM wayland without a compositor", nullptr, nullptr, "wayland", {},
                      "no Wayland compositor answers at WAYLAND_DISPLAY wayland-0"},
        TNoDisplayRow{"QT_QPA_PLATFORM offscreen", nullptr, nullptr, "offscreen", {}, nullptr},
        TNoDisplayRow{"the command line's platform offscreen", nullptr, nullptr, nullptr, {"-platform", "offscreen"},
                      nullptr},
        TNoDisplayRow{"QT_QPA_PLATFORM xcb or else offscreen", nullptr, nullptr, "xcb;offscreen", {}, nullptr}),
    TRowNames());

// An X server at a TCP display that takes every connection and sends nothing: a socket that listens on 127.0.0.1 at
// the port of a free display and never accepts (the system takes the connections).
class SilentDisplay {
public:
  SilentDisplay() {
    fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    for (int number = 100; fSocket >= 0 && number < 1000 && fDisplay.isEmpty(); ++number) {
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(uint16_t(6000 + number));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::bind(fSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
          ::listen(fSocket, 16) == 0)
        fDisplay = QStringLiteral("127.0.0.1:%1").arg(number);
    }
  }
  ~SilentDisplay() {
    if (fSocket >= 0)
      ::close(fSocket);
  }
  SilentDisplay(const SilentDisplay&) = delete;
  SilentDisplay& operator=(const SilentDisplay&) = delete;
  // The display's name; empty where no port was free.
  const QString& Display() const { return fDisplay; }
  // Whether a connection waits to be accepted.
  bool Connected() const {
    pollfd waiting{fSocket, POLLIN, 0};
    return ::poll(&waiting, 1, 0) == 1;
  }

private:
  int fSocket = -1;
  QString fDisplay;
};

class StartAtASilentDisplay : public NoDisplayStart {
protected:
  void SetUp() override {
    NoDisplayStart::SetUp();
    ASSERT_FALSE(silent.Display().isEmpty()) << "no display's port is free on 127.0.0.1";
    const QByteArray display = silent.Display().toLatin1();
    quillon.setProcessEnvironment(Environment(display.constData(), nullptr, nullptr));
    quillon.start(program, {});
    ASSERT_TRUE(quillon.waitForStarted());
    ASSERT_TRUE(WaitUntil([this] { return silent.Connected() || Ended(); })) << "the start made no connection";
  }
  bool Ended() const { return quillon.state() == QProcess::NotRunning; }

  SilentDisplay silent;
  QProcess quillon;
};

TEST_F(StartAtASilentDisplay, ItsStartIsToldAfterABoundedWait) {
  ASSERT_TRUE(WaitUntil([this] { return Ended(); }, StartBoundMs));
  EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit) << "ended by a signal";
  EXPECT_EQ(quillon.exitCode(), 1);
  EXPECT_EQ(QString::fromLocal8Bit(quillon.readAllStandardError()),
            QStringLiteral("Quillon cannot start: there is no display to show its windows on (the X server at DISPLAY "
                           "%1 does not answer: nothing came from it within 5 seconds, and WAYLAND_DISPLAY is "
                           "unset).\n")
                .arg(silent.Display()));
}

// The signal comes while the start waits for the display: the start ends then, as a signal ends any start, and has
// not told that the display does not answer.
TEST_F(StartAtASilentDisplay, ASignalToEndEndsItsWait) {
  quillon.terminate();
  ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
  EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit) << "ended by the signal's default action";
  EXPECT_EQ(quillon.exitCode(), 0);
  EXPECT_EQ(QString::fromLocal8Bit(quillon.readAllStandardError()), "Quillon: Quillon ended on SIGTERM.\n");
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("Data")))) << "the start made its data folder";
}

}  // namespace
