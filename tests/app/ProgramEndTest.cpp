// The program ends without a signal whichever way it ends, while a tour balloon shows: no object of it outlives
// the application object or deletes a window after it; under a file size limit its save fails without one, at
// once, and the journal learns why. A session end that meets the question of a failed save at "Close Quillon" ends
// it as a session end, and so does one that meets any other question open, a native dialog's as well. logind's
// shutdown and the session manager's end of the session end it as a signal to end does, and the journal says so; a
// suspend logind announces saves the running activity. A data folder it cannot write to is told at
// start, and the program runs; one whose lock file's name is taken by what is no lock file is told, and the start
// ends. A start during its end waits for that end and then runs. A signal to end that comes during the start, at any
// of its steps, ends it in order as at any other time. A build of a page or a paste that runs on holds no end.

#include "app/DataFileStore.h"
#include "app/quillonMainFormRules.h"
#include "base/DateTime.h"
#include "base/SysUtils.h"
#include "support/ChildSignal.h"
#include "support/FailingFolder.h"
#include "support/FolderState.h"
#include "support/Immutable.h"
#include "support/PortableProgram.h"
#include "support/TableRows.h"
#include "support/TestBus.h"
#include "support/Wait.h"
#include "SessionManagerStandIn.h"
#include "support/XServer.h"
#include "treefile/TreeFiler.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QRect>
#include <QSettings>
#include <QTimeZone>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How a process ended: "exit code N", or the signal that ended it, or that it did not end.
std::string Ending(QProcess& process) {
  if (!WaitUntil([&] { return process.state() == QProcess::NotRunning; }))
    return "still running";
  if (process.exitStatus() == QProcess::CrashExit)
    return "ended by a signal: " + process.readAllStandardError().toStdString();
  return "exit code " + std::to_string(process.exitCode());
}

QByteArray FileBytes(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Writes a data file of the program's version (no copy of an older version's file is made) with one project of
// the given name and activities.
void WriteDataFile(const QString& file, const QString& project, int activities) {
  TTreeFilerNode data;
  data.WriteString(QStringLiteral("QUILVersion"), ProgramVersionText());
  TTreeFilerNode* node = data.GetNodeByName(QStringLiteral("Projects"))->AddUnChecked(QStringLiteral("Project"), 0);
  node->WriteString(QStringLiteral("Name"), project);
  TTreeFilerNode* list = node->GetNodeByName(QStringLiteral("Activities"));
  for (int i = 0; i < activities; ++i) {
    TTreeFilerNode* activity = list->AddUnChecked(QStringLiteral("Activity"), i);
    activity->WriteDouble(QStringLiteral("StartTime"), 46089.375 + i);
    activity->WriteDouble(QStringLiteral("EndTime"), 46089.4375 + i);
    activity->WriteString(QStringLiteral("Description"), QStringLiteral("Activity %1 of a large data file").arg(i));
  }
  ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
  ASSERT_TRUE(data.SaveToXML(file, false));
}

// The built program as an install below prefix: its first step in bin, its library and its icon library where the
// install puts them, each linked (or copied); a program that keeps its data and settings in the user's folders. The
// first step, or nothing where it cannot be made (why names it).
QString InstalledProgram(const QString& prefix, QString& why) {
  const QString bin = prefix + QStringLiteral("/bin");
  const QDir built = QFileInfo(QStringLiteral(QUILLON_PROGRAM)).dir();
  const std::pair<const char*, QString> placed[] = {
      {"quillon", bin},
      {QUILLON_PROGRAM_LIBRARY, QDir::cleanPath(bin + QStringLiteral("/" QUILLON_LIBRARY_FROM_BIN))},
      {"quillon.icl", QDir::cleanPath(bin + QStringLiteral("/" QUILLON_FILES_FROM_BIN))}};
  for (const auto& [name, folder] : placed) {
    const QString from = built.filePath(QString::fromLatin1(name)), to = folder + u'/' + QString::fromLatin1(name);
    if (!QDir().mkpath(folder) || (::link(qPrintable(from), qPrintable(to)) != 0 && !QFile::copy(from, to))) {
      why = QStringLiteral("%1 cannot be linked or copied into %2").arg(from, folder);
      return {};
    }
  }
  return bin + QStringLiteral("/quillon");
}

// Waits until found holds, looking every tenth of a millisecond, the events of this process running between two
// looks: for a moment of another process that lasts a few milliseconds.
bool WaitClosely(const std::function<bool()>& found) {
  QElapsedTimer waited;
  waited.start();
  while (!found()) {
    if (waited.elapsed() > WaitDeadlineMs)
      return false;
    QCoreApplication::processEvents();
    QThread::usleep(100);
  }
  return true;
}

// Whether the process holds the file open: a link of /proc/<pid>/fd leads to it.
bool HoldsOpen(qint64 pid, const QString& file) {
  const QString target = QFileInfo(file).canonicalFilePath();
  const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
    if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
      return true;
  return false;
}

// The environment of a start that a library of the test's holds at its first read of dataFile, with the file open:
// it makes the file held once there and reads on once the file release exists.
QProcessEnvironment HoldingItsRead(QProcessEnvironment environment, const QString& dataFile, const QString& held,
                                   const QString& release) {
  environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(QUILLON_HOLD_READ_LIBRARY));
  // A program built with AddressSanitizer ends at once where its runtime is not the first library loaded, unless
  // told not to check: the preloaded library comes first here, and passes the reads it does not hold on to it.
  const QString sanitizer = environment.value(QStringLiteral("ASAN_OPTIONS"));
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     (sanitizer.isEmpty() ? QString() : sanitizer + u':') + QStringLiteral("verify_asan_link_order=0"));
  environment.insert(QStringLiteral("QUILLON_HOLD_READ"), dataFile);
  environment.insert(QStringLiteral("QUILLON_HOLD_HELD"), held);
  environment.insert(QStringLiteral("QUILLON_HOLD_RELEASE"), release);
  return environment;
}

// The program `quillon` run on an X server of its own (Xvfb) from a folder of its own, so that its portable data
// folder, settings, home, single-instance guard and emergency copies are the test's: a first start, which shows
// the help tour. Start() starts it.
class ProgramEnd : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TXServer::Available())
      GTEST_SKIP() << "Xvfb and xwininfo (packages xvfb and x11-utils, installed by scripts/setup) are needed";
    ASSERT_TRUE(folder.isValid());
    QString why;
    ASSERT_FALSE(PortableProgram(QStringLiteral(QUILLON_PROGRAM), folder.path(), why).isEmpty()) << qPrintable(why);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner));
    display = server.Start(why);
    ASSERT_FALSE(display.isEmpty()) << "Xvfb took no clients at a display of this process's own:" << qPrintable(why);

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
      environment.insert(QString::fromLatin1(name), folder.filePath(QString::fromLatin1(name)));
    quillon.setProcessEnvironment(environment);
  }

  void Start() {
    ASSERT_TRUE(server.Running()) << "the test's X server ended";
    quillon.start(folder.filePath(QStringLiteral("quillon")), {});
    ASSERT_TRUE(quillon.waitForStarted());
  }

  // Another start of the program in the same environment.
  void StartAnother(QProcess& process) {
    ASSERT_TRUE(server.Running()) << "the test's X server ended";
    process.setProcessEnvironment(quillon.processEnvironment());
    process.start(folder.filePath(QStringLiteral("quillon")), {});
    ASSERT_TRUE(process.waitForStarted());
  }

  // Starts the program as the client of the session manager, which it finds through SESSION_MANAGER; returns once the
  // tour's balloon (named in balloon) shows and the program has registered.
  void StartWithSessionManager(const TSessionManagerStandIn& manager, QString& balloon) {
    ASSERT_FALSE(manager.Address().isEmpty()) << qPrintable(manager.Why());
    // Reached through local transports alone, by nobody on the network.
    for (const QString& transport : manager.Address().split(u','))
      ASSERT_TRUE(transport.startsWith(QStringLiteral("local/")) || transport.startsWith(QStringLiteral("unix/")))
          << qPrintable(manager.Address());
    QProcessEnvironment environment = quillon.processEnvironment();
    environment.insert(QStringLiteral("SESSION_MANAGER"), manager.Address());
    quillon.setProcessEnvironment(environment);
    ASSERT_NO_FATAL_FAILURE(Start());
    balloon = TourBalloonShown();
    ASSERT_FALSE(balloon.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return manager.HasClient(); })) << "the program registers with the session manager";
  }

  QString DataFile() const { return folder.filePath(QStringLiteral("Data/QuillonData.xml")); }

  // Starts the program on a data file of 30 activities, held with the file open in its first read of it, where its
  // GUI thread runs none of its events, until the file release exists.
  void StartHeldInItsRead(const QString& release) {
    ASSERT_NO_FATAL_FAILURE(WriteDataFile(DataFile(), QStringLiteral("Large"), 30));
    const QString held = folder.filePath(QStringLiteral("read-held"));
    const QProcessEnvironment environment = quillon.processEnvironment();
    quillon.setProcessEnvironment(HoldingItsRead(environment, DataFile(), held, release));
    ASSERT_NO_FATAL_FAILURE(Start());
    quillon.setProcessEnvironment(environment);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(held) || quillon.state() == QProcess::NotRunning; }) &&
                HoldsOpen(quillon.processId(), DataFile()))
        << "it never reads its data file";
  }

  void TearDown() override {
    for (QProcess* process : {&quillon, &second})
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
      }
    server.End();
  }

  // Waits until found holds, asking at most five times a second (found asks the server).
  static bool WaitAsking(const std::function<bool()>& found, int deadlineMs = WaitDeadlineMs) {
    QElapsedTimer asked;
    return WaitUntil(
        [&] {
          if (asked.isValid() && asked.elapsed() < 200)
            return false;
          asked.start();
          return found();
        },
        deadlineMs);
  }

  // Waits until found holds of the server's windows (WindowTree).
  bool WaitForWindows(const std::function<bool(const QString& tree)>& found, int deadlineMs = WaitDeadlineMs) {
    return WaitAsking([&] { return found(WindowTree()); }, deadlineMs);
  }

  // Waits until a window of the program (started as process) whose name fits shows, or that process ends: the
  // window's name, or nothing. A start takes its while on a busy machine: waited for as long as the program runs
  // (within the bound of a start).
  QString WindowShown(const std::function<bool(const QString&)>& fits, const QProcess& process) {
    static const QRegularExpression window(QStringLiteral("\"([^\"]*)\": \\(\"quillon\" \"Quillon\"\\)"));
    QString shown;
    (void)WaitForWindows(
        [&](const QString& tree) {
          for (const QRegularExpressionMatch& m : window.globalMatch(tree))
            if (fits(m.captured(1)))
              shown = m.captured(1);
          return !shown.isEmpty() || process.state() == QProcess::NotRunning;
        },
        StartBoundMs);
    return shown;
  }

  // A balloon of the tour shows: a window of the program named otherwise than the program, as balloons are named by
  // their headers. Its header, or nothing; then the test learns what became of the program and what it told.
  QString TourBalloonShown() {
    const QString header = WindowShown([](const QString& name) { return name != QStringLiteral("Quillon"); }, quillon);
    if (header.isEmpty())
      ADD_FAILURE() << "no balloon of the tour shows; the program "
                    << (quillon.state() == QProcess::NotRunning ? "ended" : "runs") << ", its journal:\n"
                    << quillon.readAllStandardError().toStdString();
    return header;
  }

  // The id of a window of the program with that name, once it shows, or nothing.
  QString ProgramWindow(const QString& name) {
    const QRegularExpression window(QStringLiteral("(0x[0-9a-f]+) \"%1\": \\(\"quillon\" \"Quillon\"\\)")
                                        .arg(QRegularExpression::escape(name)));
    QString id;
    (void)WaitForWindows([&](const QString& tree) {
      const QRegularExpressionMatch m = window.match(tree);
      id = m.hasMatch() ? m.captured(1) : QString();
      return !id.isEmpty();
    });
    return id;
  }

  // A window of the program: its id, name and place on the screen.
  struct TProgramWindow {
    QString id, name;
    QRect place;
  };
  // The program's windows in a tree of the server's windows (WindowTree).
  static QList<TProgramWindow> ProgramWindows(const QString& tree) {
    static const QRegularExpression window(QStringLiteral(
        "(0x[0-9a-f]+) \"([^\"]*)\": \\(\"quillon\" \"Quillon\"\\)\\s+(\\d+)x(\\d+)\\S*\\s+\\+(-?\\d+)\\+(-?\\d+)"));
    QList<TProgramWindow> found;
    for (const QRegularExpressionMatch& m : window.globalMatch(tree))
      found.append({m.captured(1), m.captured(2),
                    QRect(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(3).toInt(), m.captured(4).toInt())});
    return found;
  }

  // Waits until a window of the program that fits shows, or the program ends: the window, or nothing.
  std::optional<TProgramWindow> ProgramWindowShown(const std::function<bool(const TProgramWindow&)>& fits) {
    std::optional<TProgramWindow> shown;
    (void)WaitForWindows([&](const QString& tree) {
      for (const TProgramWindow& w : ProgramWindows(tree))
        if (fits(w))
          shown = w;
      return shown.has_value() || quillon.state() == QProcess::NotRunning;
    });
    return shown;
  }

  // The message box of the start, the program's only window while it waits for the answer, answered by key (an
  // xdotool key name).
  void AnswerStartMessage(const QString& key) {
    const QString box = ProgramWindow(QStringLiteral("Quillon"));
    ASSERT_FALSE(box.isEmpty()) << "no message box shows";
    EXPECT_TRUE(Answer(box, key)) << "the message box stays";
  }

  // A click of the first mouse button at a point of a window, once the window is on the screen: a window that the
  // server lists may not be mapped yet, and a click there lands on what lies beneath.
  void Click(const TProgramWindow& window, const QPoint& at) {
    EXPECT_TRUE(WaitAsking([&] { return Viewable(window.id); })) << qPrintable(window.id) << " never shows";
    XDoTool({QStringLiteral("mousemove"), QStringLiteral("--window"), window.id, QString::number(at.x()),
             QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
  }

  // Clicks at a point of a window and waits for the menu that opens there: a new window of the program named as the
  // program, over or under the point (a balloon of the tour that shows meanwhile is named by its header). The menu,
  // or nothing.
  std::optional<TProgramWindow> MenuOpened(const TProgramWindow& window, const QPoint& at) {
    QStringList shown;
    for (const TProgramWindow& w : ProgramWindows(WindowTree()))
      shown << w.id;
    Click(window, at);
    const int x = window.place.left() + at.x();
    return ProgramWindowShown([&](const TProgramWindow& w) {
      return !shown.contains(w.id) && w.name == QStringLiteral("Quillon") && w.place.left() <= x &&
             x <= w.place.right();
    });
  }

  // Keys (as xdotool names them, "alt+Insert") pressed one after the other in a window, once it holds the input
  // focus: the server sends a key to the window that holds the focus when it comes.
  void Keys(const TProgramWindow& window, const QStringList& keys) {
    EXPECT_TRUE(WaitAsking([&] {
      return XDoTool({QStringLiteral("getwindowfocus")}).trimmed().toULongLong() == window.id.toULongLong(nullptr, 16);
    })) << qPrintable(window.id) << " never takes the keys";
    XDoTool(QStringList{QStringLiteral("key"), QStringLiteral("--window"), window.id} + keys);
  }

  // What xdotool writes.
  QByteArray XDoTool(const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(quillon.processEnvironment());
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished();
    return tool.readAllStandardOutput();
  }

  // Answers the message box of the program with that id (xdotool): key (Return unless told) pressed on it until it is
  // gone (a press before it takes keys is lost; one after it closed finds no window, and xdotool's complaint is
  // dropped), at most twice a second. False when it stays.
  bool Answer(const QString& box, const QString& key = QStringLiteral("Return")) {
    QElapsedTimer pressed;
    return WaitUntil([&] {
      if (pressed.isValid() && pressed.elapsed() < 500)
        return false;
      pressed.start();
      if (!WindowTree().contains(box + QStringLiteral(" \"Quillon\"")))
        return true;
      XDoTool({QStringLiteral("key"), QStringLiteral("--window"), box, key});
      return false;
    });
  }

  // Whether the window with that id is mapped and on the screen.
  bool Viewable(const QString& id) {
    QProcess window;
    window.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-id"), id});
    window.waitForFinished();
    return window.readAllStandardOutput().contains("Map State: IsViewable");
  }

  // The server's windows (mapped or not), as xwininfo lists them.
  QString WindowTree() {
    QProcess windows;
    windows.start(QStringLiteral("xwininfo"),
                  {QStringLiteral("-display"), display, QStringLiteral("-root"), QStringLiteral("-tree")});
    windows.waitForFinished();
    return QString::fromLocal8Bit(windows.readAllStandardOutput());
  }

  QTemporaryDir folder;
  TXServer server;
  QString display;
  QProcess quillon;
  QProcess second;
};

TEST_F(ProgramEnd, AskedToEndItSavesAndEndsWithoutASignal) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const QString balloon = TourBalloonShown();
  ASSERT_FALSE(balloon.isEmpty());
  quillon.terminate();  // as the session does when it ends
  EXPECT_EQ(Ending(quillon), "exit code 0");
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: Quillon ended on SIGTERM.\n"))) << qPrintable(journal);
  // Saved at the end, with the balloon seen.
  TTreeFilerNode data;
  ASSERT_TRUE(data.LoadFromXML(folder.filePath(QStringLiteral("Data/QuillonData.xml")), false));
  EXPECT_TRUE(data.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool(balloon, false))
      << qPrintable(balloon);
}

namespace {

const QString LoginService = QStringLiteral("org.freedesktop.login1");
const QString LoginPath = QStringLiteral("/org/freedesktop/login1");
const QString LoginManager = QStringLiteral("org.freedesktop.login1.Manager");

// logind as the program finds it on its system bus: its manager tells what it has and answers Inhibit with a delay
// lock (the writing end of a pipe), noting what each lock is for.
class LoginStandIn : public QDBusVirtualObject {
public:
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != LoginManager || message.member() != QStringLiteral("Inhibit") ||
        message.arguments().size() != 4)
      return connection.send(message.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("not here")));
    int lock[2];
    if (::pipe2(lock, O_CLOEXEC) != 0)
      return connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no pipe")));
    inhibited << message.arguments()[0].toString();
    const bool sent = connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(lock[1]))));
    ::close(lock[0]);
    ::close(lock[1]);
    return sent;
  }
  QString introspect(const QString&) const override {
    return QStringLiteral("<interface name=\"org.freedesktop.login1.Manager\">"
                          "<method name=\"Inhibit\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" "
                          "direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
                          "<arg type=\"h\" direction=\"out\"/></method>"
                          "<signal name=\"PrepareForSleep\"><arg type=\"b\"/></signal>"
                          "<signal name=\"PrepareForShutdown\"><arg type=\"b\"/></signal></interface>");
  }
  QStringList inhibited;
};

// logind's stand-in on a system bus of the test's own, which a program takes for its system bus; the connection
// goes when this does.
class TLogindOnBus {
public:
  ~TLogindOnBus() { QDBusConnection::disconnectFromBus(ConnectionName); }
  // Starts the bus in Folder and points Program at it: empty when the stand-in stands, else why not.
  QString Start(const QString& Folder, QProcess& Program) {
    QString why;
    const QString address = fBus.Start(Folder, QStringLiteral("system"), why);
    if (address.isEmpty())
      return why;
    fLogin = QDBusConnection::connectToBus(address, ConnectionName);
    if (!fLogin.isConnected())
      return fLogin.lastError().message();
    if (!fLogin.registerVirtualObject(LoginPath, &manager) || !fLogin.registerService(LoginService))
      return QStringLiteral("the stand-in takes no name on the bus");
    QProcessEnvironment environment = Program.processEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), address);
    Program.setProcessEnvironment(environment);
    return {};
  }
  // Sends logind's signal Name with its argument.
  bool Send(const QString& Name, bool Start) {
    QDBusMessage signal = QDBusMessage::createSignal(LoginPath, LoginManager, Name);
    signal << Start;
    return fLogin.send(signal);
  }

  LoginStandIn manager;

private:
  static inline const QString ConnectionName = QStringLiteral("logind");
  TTestBus fBus;
  QDBusConnection fLogin{ConnectionName};
};

// The program with logind's stand-in on a bus of the test's own, which the program takes for its system bus.
class ProgramEndWithLogind : public ProgramEnd {
protected:
  void SetUp() override {
    ProgramEnd::SetUp();
    if (IsSkipped())
      return;
    if (!TTestBus::Available())
      GTEST_SKIP() << "no dbus-daemon on this machine";
    const QString why = logind.Start(folder.path(), quillon);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  }

  TLogindOnBus logind;
  const LoginStandIn& manager = logind.manager;
};

}  // namespace

// The machine's shutdown, as logind tells it, ends the program as a signal to end does: it saves, ends without a
// signal, and the journal says what ended it.
TEST_F(ProgramEndWithLogind, LogindsShutdownSavesAndTheJournalSaysWhatEndedIt) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const QString balloon = TourBalloonShown();
  ASSERT_FALSE(balloon.isEmpty());
  ASSERT_TRUE(WaitUntil([&] { return manager.inhibited.contains(QStringLiteral("shutdown")); }))
      << "the program takes a delay lock for the shutdown: " << manager.inhibited.join(", ").toStdString();
  ASSERT_TRUE(logind.Send(QStringLiteral("PrepareForShutdown"), true));
  EXPECT_EQ(Ending(quillon), "exit code 0");
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: Quillon ended on logind's PrepareForShutdown.\n")))
      << qPrintable(journal);
  TTreeFilerNode data;
  ASSERT_TRUE(data.LoadFromXML(DataFile(), false));
  EXPECT_TRUE(data.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool(balloon, false))
      << qPrintable(balloon);
}

// A suspend that logind announces while a timer runs saves the running activity, its end at that moment, before the
// program lets go of its delay lock: a battery that runs out while the machine sleeps loses none of it. The timer
// is one the data file holds as running a minute ago, which the start (or the resume that comes first) runs on.
TEST_F(ProgramEndWithLogind, ASuspendSavesTheRunningActivityBeforeTheMachineSleeps) {
  const QTimeZone berlin("Europe/Berlin");
  const QDateTime saved = QDateTime::currentDateTimeUtc().addSecs(-60);
  const auto local = [&](const QDateTime& at) { return QDateTimeToDateTime(at.toTimeZone(berlin)); };
  TTreeFilerNode data;
  data.WriteString(QStringLiteral("QUILVersion"), ProgramVersionText());
  TTreeFilerNode* project = data.GetNodeByName(QStringLiteral("Projects"))->AddUnChecked(QStringLiteral("Project"), 0);
  project->WriteString(QStringLiteral("Name"), QStringLiteral("Writing"));
  TTreeFilerNode* activity =
      project->GetNodeByName(QStringLiteral("Activities"))->AddUnChecked(QStringLiteral("Activity"), 0);
  activity->WriteDouble(QStringLiteral("StartTime"), local(saved.addSecs(-600)));
  activity->WriteDouble(QStringLiteral("EndTime"), local(saved));
  activity->WriteBool(QStringLiteral("Running"), true);
  activity->WriteString(QStringLiteral("EndUTC"), saved.toString(Qt::ISODateWithMs));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(DataFile()).absolutePath()));
  ASSERT_TRUE(data.SaveToXML(DataFile(), false));

  QProcessEnvironment environment = quillon.processEnvironment();
  environment.insert(QStringLiteral("TZ"), QStringLiteral("Europe/Berlin"));
  quillon.setProcessEnvironment(environment);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_TRUE(WaitUntil([&] { return manager.inhibited.contains(QStringLiteral("sleep")); }))
      << "the program takes a delay lock for the sleep: " << manager.inhibited.join(", ").toStdString();
  // A wake first: the timer runs after it, whether or not the start had run it on yet.
  for (const bool start : {false, true})
    ASSERT_TRUE(logind.Send(QStringLiteral("PrepareForSleep"), start));
  const QDateTime suspended = QDateTime::currentDateTimeUtc();
  QString end, running;
  EXPECT_TRUE(WaitUntil(
      [&] {
        TTreeFilerNode file;
        if (!file.LoadFromXML(DataFile(), false))
          return false;
        TTreeFilerNode* read = file.GetNodeByName(QStringLiteral("Projects"))
                                   ->GetNodeByName(QStringLiteral("Project[0]"))
                                   ->GetNodeByName(QStringLiteral("Activities"))
                                   ->GetNodeByName(QStringLiteral("Activity[0]"));
        end = read->ReadString(QStringLiteral("EndUTC"), QString());
        running = read->ReadString(QStringLiteral("Running"), QString());
        return QDateTime::fromString(end, Qt::ISODateWithMs) >= suspended.addSecs(-5);
      },
      5000))
      << "within 5 s the data file holds the activity ended at the suspend: " << end.toStdString();
  EXPECT_EQ(running, "True") << "it runs on after the wake";
}

// The session's end, as its session manager tells it (XSMP's SaveYourself for a shutdown, as at a log-off), ends the
// program as a signal to end does: it saves, tells the manager that it saved, ends without a signal, and the journal
// says what ended it. The manager is a stand-in of the test's, which the program finds through SESSION_MANAGER.
TEST_F(ProgramEnd, TheSessionManagersEndSavesAndTheJournalSaysWhatEndedIt) {
  TSessionManagerStandIn manager;
  QString balloon;
  ASSERT_NO_FATAL_FAILURE(StartWithSessionManager(manager, balloon));
  ASSERT_TRUE(manager.EndTheSession());
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_TRUE(WaitUntil([&] { return manager.Saved().has_value(); })) << "the program tells the manager its save";
  EXPECT_EQ(manager.Saved(), std::optional<bool>(true));
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: Quillon ended on the session manager's end of the session.\n")))
      << qPrintable(journal);
  TTreeFilerNode data;
  ASSERT_TRUE(data.LoadFromXML(DataFile(), false));
  EXPECT_TRUE(data.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool(balloon, false))
      << qPrintable(balloon);
}

// A save of the session while it goes on (XSMP's SaveYourself without shutdown, as a manager's "save the session"
// asks) saves the data and tells the manager so; the program goes on, and its later end is told as its own.
TEST_F(ProgramEnd, TheSessionManagersSaveWhileTheSessionGoesOnSavesAndTheProgramRuns) {
  TSessionManagerStandIn manager;
  QString balloon;
  ASSERT_NO_FATAL_FAILURE(StartWithSessionManager(manager, balloon));
  ASSERT_TRUE(manager.SaveTheSession());
  EXPECT_TRUE(WaitUntil([&] { return manager.Saved().has_value() || quillon.state() == QProcess::NotRunning; }));
  EXPECT_EQ(manager.Saved(), std::optional<bool>(true));
  EXPECT_EQ(quillon.state(), QProcess::Running) << "the program goes on after the session's save";
  TTreeFilerNode saved;
  ASSERT_TRUE(saved.LoadFromXML(DataFile(), false));
  EXPECT_TRUE(saved.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool(balloon, false))
      << qPrintable(balloon);
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: Quillon ended on SIGTERM.\n"))) << qPrintable(journal);
}

// A start while the program saves at its end waits for that end and then runs, instead of handing its message to
// the ending program and ending with it. The ending program is held still (stopped, as a long save holds it) from
// the moment it takes no message, while it still holds its data folder, until the second start says that it waits;
// an end that got past its data folder before the stop came is started again.
TEST_F(ProgramEnd, AStartDuringTheEndWaitsForItAndThenRuns) {
  const QString socket = folder.filePath(QStringLiteral("runtime/QUILMapping.socket"));
  const QString dataFolder = QFileInfo(DataFile()).path();
  const QString registry = dataFolder + QStringLiteral("/registry.ini");
  bool held = false;
  for (int attempt = 0; attempt < 5 && !held; ++attempt) {
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(WriteDataFile(DataFile(), QStringLiteral("Kept"), 30));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_FALSE(TourBalloonShown().isEmpty());
    ASSERT_TRUE(QFile::exists(socket)) << "the running program listens for later starts";
    // The settings file holds another download method than the running program, which writes its own at its end:
    // the later start runs with what that end wrote, and writes it back at its own.
    {
      QSettings before(registry, QSettings::IniFormat);
      before.setValue(QStringLiteral("Software/Mirel/Alternative"), 3);
    }
    quillon.terminate();  // as the session does when it ends
    ASSERT_TRUE(WaitClosely([&] { return !QFile::exists(socket) || quillon.state() == QProcess::NotRunning; }))
        << "the ending program takes no message";
    // An end that got past its data folder may have ended already: it is not stopped then.
    held = SignalChild(quillon, SIGSTOP) && QFile::exists(dataFolder + QStringLiteral("/QuillonData.lock"));
    if (!held) {
      (void)SignalChild(quillon, SIGCONT);
      EXPECT_EQ(Ending(quillon), "exit code 0");
    }
  }
  ASSERT_TRUE(held) << "the program's end was never stopped while it held its data folder";
  const qint64 first = quillon.processId();

  ASSERT_NO_FATAL_FAILURE(StartAnother(second));
  const QByteArray waiting = "waiting for the Quillon that is ending (process " + QByteArray::number(first) + ")";
  QByteArray told;
  EXPECT_TRUE(WaitUntil([&] {
    told += second.readAllStandardError();
    return told.contains(waiting) || second.state() == QProcess::NotRunning;
  }));
  EXPECT_TRUE(told.contains(waiting)) << told.toStdString();
  ASSERT_TRUE(SignalChild(quillon, SIGCONT));
  EXPECT_EQ(Ending(quillon), "exit code 0");

  // The second runs: its window shows (this server has no notification area), and a third start wakes it and ends.
  EXPECT_FALSE(WindowShown([](const QString& name) { return name == QStringLiteral("Quillon"); }, second).isEmpty());
  QProcess third;
  ASSERT_NO_FATAL_FAILURE(StartAnother(third));
  EXPECT_EQ(Ending(third), "exit code 0");
  EXPECT_EQ(second.state(), QProcess::Running) << second.readAllStandardError().toStdString();
  second.terminate();
  EXPECT_EQ(Ending(second), "exit code 0");
  EXPECT_EQ(QSettings(registry, QSettings::IniFormat).value(QStringLiteral("Software/Mirel/Alternative")).toInt(), 0)
      << "the later start read the settings once the ending program had written them";
}

// Qt ends the program through exit() when the connection to its X server breaks, with the application object
// still there: nothing may be destroyed then that needs it.
TEST_F(ProgramEnd, ItsXServerGoneItEndsWithoutASignal) {
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(TourBalloonShown().isEmpty());
  // Ended as a signal to end ends it: its clients' connections break all the same.
  server.End();
  EXPECT_EQ(Ending(quillon), "exit code 1");
}

// The file size limit (ulimit -f) of the program's process in the tests below, far below its data's size; set in
// the child process before the program runs.
constexpr rlim_t FileSizeLimit = 256 * 1024;
void LimitFileSize() {
  rlimit small{RLIM_INFINITY, RLIM_INFINITY};
  getrlimit(RLIMIT_FSIZE, &small);
  small.rlim_cur = FileSizeLimit;
  setrlimit(RLIMIT_FSIZE, &small);
}

// Under a file size limit (ulimit -f) below the data's size, the save at the session's end fails and the program
// ends as it ends otherwise, and at once: from its start on, a write beyond the limit fails (EFBIG) instead of
// ending the process (SIGXFSZ), and no copy of the data that would meet the limit as well is made or tried. The
// data file stays as it was, and the journal (standard error) learns why the save failed and what is lost.
TEST_F(ProgramEnd, UnderAFileSizeLimitItsSaveFailsItEndsAtOnceAndTheJournalLearnsWhy) {
  const QString dataFile = DataFile();
  const QString dataFolder = QFileInfo(dataFile).path();
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(dataFile, QStringLiteral("Large"), 4000));
  const QByteArray before = FileBytes(dataFile);
  ASSERT_GT(before.size(), qsizetype(2 * FileSizeLimit));
  quillon.setChildProcessModifier(LimitFileSize);
  ASSERT_NO_FATAL_FAILURE(Start());
  // A balloon shows from the message loop, where a termination signal makes the program save and end (a window
  // that shows while the data loads comes before that).
  ASSERT_FALSE(TourBalloonShown().isEmpty());
  quillon.terminate();  // as the session does when it ends
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_TRUE(FileBytes(dataFile) == before) << "the data file is as it was";
  EXPECT_FALSE(QFileInfo::exists(folder.filePath(QStringLiteral("XDG_DATA_HOME/Quillon"))))
      << "no emergency copy is tried";
  const QString date = QFileInfo(dataFile).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  for (const QString& line :
       {QStringLiteral("Quillon: Quillon could not save your data when the session ended.\n"),
        QStringLiteral("Quillon: \"%1/QuillonData.recovery\": File too large\n").arg(dataFolder),
        QStringLiteral("Quillon: No emergency copy can be written: the data is larger than the largest file this "
                       "process may write (its file size limit, ulimit -f).\n"),
        QStringLiteral("Quillon: The changes since the last save, %1, may be lost: this start did not write the data "
                       "file, and what it lacks cannot be told.\n")
            .arg(date)})
    EXPECT_TRUE(journal.contains(line)) << "journal:\n" << qPrintable(journal) << "lacks\n" << qPrintable(line);
}

// A save that fails at "Close Quillon": the data file immutable, or the program under a file size limit.
struct TFailedCloseRow {
  const char* what;
  bool sizeLimit;
};

class ProgramEndFailedClose : public ProgramEnd, public ::testing::WithParamInterface<TFailedCloseRow> {};

// "Close Quillon" (the panel's menu) whose save fails asks the user to retry, save elsewhere or quit; a session that
// ends meanwhile (a termination signal, as a logout sends) ends the program as a session end: the question closes,
// the data goes to the emergency copy and the journal learns why. Beyond the file size limit no copy is tried, which
// would meet the limit as well, and the journal says so. The data file stays as it was.
TEST_P(ProgramEndFailedClose, ASessionEndWhileTheQuestionOfAFailedCloseIsOpenEndsItAsASessionEnd) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "xdotool (package xdotool, installed by scripts/setup) is needed to choose \"Close Quillon\"";
  const auto& [what, sizeLimit] = GetParam();
  const QString dataFile = DataFile();
  const QString emergency = folder.filePath(QStringLiteral("XDG_DATA_HOME/Quillon"));
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(dataFile, QStringLiteral("Large"), 4000));
  const QByteArray before = FileBytes(dataFile);
  ASSERT_GT(before.size(), qsizetype(2 * FileSizeLimit));
  std::optional<Immutable> fixed;
  if (!sizeLimit)
    fixed.emplace(dataFile);
  if (!sizeLimit && !fixed->Held())
    GTEST_SKIP() << "not run: " << what << " (the file system or the process may not set the immutable flag)";
  quillon.setChildProcessModifier([sizeLimit] {
    if (sizeLimit)
      LimitFileSize();
  });
  ASSERT_NO_FATAL_FAILURE(Start());
  // A data file that may not be written is asked about at start: the user goes on with it.
  if (!sizeLimit) {
    ASSERT_NO_FATAL_FAILURE(AnswerStartMessage(QStringLiteral("alt+i")));
  }
  ASSERT_FALSE(TourBalloonShown().isEmpty());

  // The panel shows in the screen's bottom right corner, its menu behind the button in its own bottom right one;
  // "Close Quillon" is the menu's last entry.
  const QRect screen(0, 0, 1280, 1024);
  const std::optional<TProgramWindow> panel = ProgramWindowShown([&](const TProgramWindow& w) {
    return w.name == QStringLiteral("Quillon") && w.place.bottomRight() == screen.bottomRight();
  });
  ASSERT_TRUE(panel.has_value()) << "no panel shows";
  const std::optional<TProgramWindow> menu =
      MenuOpened(*panel, QPoint(panel->place.width() - 14, panel->place.height() - 13));
  ASSERT_TRUE(menu.has_value()) << "the panel's menu does not show";
  QStringList shown;
  for (const TProgramWindow& w : ProgramWindows(WindowTree()))
    shown << w.id;
  Click(*menu, QPoint(menu->place.width() / 2, menu->place.height() - 10));
  // The window that shows the save, and the question.
  int newWindows = 0;
  EXPECT_TRUE(WaitForWindows([&](const QString& tree) {
    newWindows = 0;
    for (const TProgramWindow& w : ProgramWindows(tree))
      newWindows += shown.contains(w.id) ? 0 : 1;
    return newWindows >= 2 || quillon.state() == QProcess::NotRunning;
  }) && newWindows >= 2) << "the question of the failed save does not show";
  ASSERT_EQ(quillon.state(), QProcess::Running) << quillon.readAllStandardError().toStdString();

  quillon.terminate();  // as the session does when it ends
  EXPECT_EQ(Ending(quillon), "exit code 0");
  fixed.reset();
  EXPECT_TRUE(FileBytes(dataFile) == before) << "the data file is as it was";
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  const QString copy = EmergencyCopyName(dataFile, emergency);
  const QString date = QFileInfo(dataFile).lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm"));
  QStringList lines{QStringLiteral("Quillon: Quillon could not save your data when the session ended.\n")};
  if (sizeLimit)
    lines << QStringLiteral("Quillon: \"%1\": File too large\n").arg(dataFile)
          << QStringLiteral("Quillon: No emergency copy can be written: the data is larger than the largest file "
                            "this process may write (its file size limit, ulimit -f).\n")
          << QStringLiteral("Quillon: The changes since the last save, %1, may be lost: this start did not write the "
                            "data file, and what it lacks cannot be told.\n")
                 .arg(date);
  else
    lines << QStringLiteral("Quillon: \"%1\": Operation not permitted: it is marked immutable\n").arg(dataFile)
          << QStringLiteral("Quillon: Your data was kept in \"%1\": the next start offers to load it.\n").arg(copy);
  for (const QString& line : lines)
    EXPECT_TRUE(journal.contains(line)) << "journal:\n" << qPrintable(journal) << "lacks\n" << qPrintable(line);
  if (sizeLimit) {
    EXPECT_FALSE(QFileInfo::exists(emergency)) << "no emergency copy is tried";
  } else {
    TTreeFilerNode kept;
    ASSERT_TRUE(kept.LoadFromXML(copy, false));
    auto* project = kept.GetNodeByName(QStringLiteral("Projects"))->GetNodeByIndex(0);
    EXPECT_EQ(project->ReadString(QStringLiteral("Name"), {}), QStringLiteral("Large"));
  }
}

INSTANTIATE_TEST_SUITE_P(EachFailure, ProgramEndFailedClose,
                         ::testing::Values(TFailedCloseRow{"an immutable data file", false},
                                           TFailedCloseRow{"under a file size limit", true}),
                         TRowNames());

// The descriptions of the activities of the data file's first project.
QStringList ActivitiesOfTheFirstProject(const QString& dataFile) {
  TTreeFilerNode data;
  if (!data.LoadFromXML(dataFile, false))
    return {QStringLiteral("<unreadable>")};
  TTreeFilerNode* projects = data.GetNodeByName(QStringLiteral("Projects"));
  if (projects->NodeCount() == 0)
    return {QStringLiteral("<no project>")};
  TTreeFilerNode* activities = projects->GetNodeByIndex(0)->GetNodeByName(QStringLiteral("Activities"));
  QStringList found;
  for (int i = 0; i < activities->NodeCount(); ++i)
    found << activities->GetNodeByIndex(i)->ReadString(QStringLiteral("Description"), {});
  return found;
}

// A question of the program: what it is, whether it is a native dialog (under the GTK theme, whose file dialogs are
// GTK's), and the name of its window.
struct TQuestionRow {
  const char* what;
  bool native;
  const char* window;
};

class ProgramEndQuestion : public ProgramEnd, public ::testing::WithParamInterface<TQuestionRow> {
protected:
  // Asks the row's question in the main window.
  void Ask(const TProgramWindow& main) {
    if (!GetParam().native) {
      // The list of projects takes the keys after the search field (F3), and asks before it deletes the project.
      Keys(main, {QStringLiteral("F3"), QStringLiteral("Tab"), QStringLiteral("Delete")});
      return;
    }
    // "Import" is the last entry of the menu behind the button at the right end of the activities' bar, 165 pixels
    // below the window's top.
    const std::optional<TProgramWindow> menu = MenuOpened(main, QPoint(main.place.width() - 28, 165));
    ASSERT_TRUE(menu.has_value()) << "the activities' menu does not show";
    Click(*menu, QPoint(menu->place.width() / 2, menu->place.height() - 10));
  }
};

// A session end (a termination signal, as a logout sends) while a question of the program waits for its answer ends
// the program as a session end: the question closes unanswered, and the change that only the program held is in the
// data file. A native dialog (a GTK desktop's file chooser, under the program's GTK theme) waits in GTK's own loop,
// which the program's end does not leave: it ends only when the program closes the dialog.
TEST_P(ProgramEndQuestion, ASessionEndWhileAQuestionIsOpenClosesItSavesAndEnds) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "xdotool (package xdotool, installed by scripts/setup) is needed to ask the program's questions";
  const TQuestionRow& q = GetParam();
  const QString dataFile = DataFile();
  const QString gtkTheme =
      QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/libqgtk3.so");
  const QProcessEnvironment environment = quillon.processEnvironment();
  if (q.native && !QFileInfo::exists(gtkTheme))
    GTEST_SKIP() << "not run: " << q.what
                 << " (the GTK theme of Qt (package qt6-gtk-platformtheme, installed by scripts/setup) is needed)";
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(dataFile, QStringLiteral("Kept"), 0));
  QProcessEnvironment asked = environment;
  if (q.native) {
    asked.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    // GTK keeps its settings in memory and looks for no accessibility bus: this session has no message bus.
    asked.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
    asked.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
  }
  quillon.setProcessEnvironment(asked);
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(TourBalloonShown().isEmpty());
  // The main window: the program's window that is not the panel in the screen's bottom right corner.
  const QRect screen(0, 0, 1280, 1024);
  const std::optional<TProgramWindow> main = ProgramWindowShown([&](const TProgramWindow& w) {
    return w.name == QStringLiteral("Quillon") && w.place.bottomRight() != screen.bottomRight();
  });
  ASSERT_TRUE(main.has_value()) << "no main window shows";
  // A new activity ("New...") in the table of the project's activities, which has the focus: the program's alone
  // until it saves.
  Keys(*main, {QStringLiteral("alt+Insert")});
  QStringList shown;
  for (const TProgramWindow& w : ProgramWindows(WindowTree()))
    shown << w.id;
  ASSERT_NO_FATAL_FAILURE(Ask(*main));
  EXPECT_TRUE(ProgramWindowShown([&](const TProgramWindow& w) {
    return w.name == QString::fromUtf8(q.window) && !shown.contains(w.id);
  }).has_value()) << "the question does not show";
  ASSERT_EQ(quillon.state(), QProcess::Running) << quillon.readAllStandardError().toStdString();
  EXPECT_EQ(ActivitiesOfTheFirstProject(dataFile), QStringList()) << "the data file lacks the change";

  quillon.terminate();  // as the session does when it ends
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_EQ(ActivitiesOfTheFirstProject(dataFile), QStringList{QStringLiteral("New...")}) << "the change is saved";
  TTreeFilerNode data;
  ASSERT_TRUE(data.LoadFromXML(dataFile, false));
  EXPECT_EQ(data.GetNodeByName(QStringLiteral("Projects"))->NodeCount(), 1) << "the question went unanswered";
  if (quillon.state() != QProcess::NotRunning) {
    quillon.kill();
    quillon.waitForFinished();
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachQuestion, ProgramEndQuestion,
    ::testing::Values(TQuestionRow{"the question whether to delete the project", false, "Quillon"},
                      TQuestionRow{"the native file dialog of an import", true, "Import Quillon project"}),
    TRowNames());

// Settings that cannot be written, as an installed program finds them where a file stands at the settings folder's
// name: the start tells the user so, once, with the path and the system's reason (a message box and a line in the
// journal), and then runs. The file stays as it was.
TEST_F(ProgramEnd, SettingsThatCannotBeWrittenAreToldAtStartAndTheProgramRuns) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "xdotool (package xdotool, installed by scripts/setup) is needed to close the start's message";
  QString why;
  const QString program = InstalledProgram(folder.filePath(QStringLiteral("prefix")), why);
  ASSERT_FALSE(program.isEmpty()) << qPrintable(why);
  const QString settings = folder.filePath(QStringLiteral("XDG_CONFIG_HOME/Quillon"));
  ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
  {
    QFile file(settings);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("a file, no folder") == 17);
  }
  quillon.start(program, {});
  ASSERT_TRUE(quillon.waitForStarted());
  const QString told = QStringLiteral("Quillon: Quillon cannot write its settings to %1: %2.")
                           .arg(settings, SystemErrorText(ENOTDIR));
  QString journal;
  ASSERT_TRUE(WaitUntil([&] {
    journal += QString::fromLocal8Bit(quillon.readAllStandardError());
    return journal.contains(told) || quillon.state() == QProcess::NotRunning;
  }) && journal.contains(told)) << "journal:\n" << qPrintable(journal);
  ASSERT_NO_FATAL_FAILURE(AnswerStartMessage(QStringLiteral("Return")));
  ASSERT_FALSE(TourBalloonShown().isEmpty()) << "the program runs once the message is answered";
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
  journal += QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_EQ(journal.count(QStringLiteral("cannot write its settings")), 1) << qPrintable(journal);
  EXPECT_EQ(FileBytes(settings), QByteArray("a file, no folder"));
}

// A paste of another program's text on the real clipboard, as a user makes one: a log of 1,000,000 lines (19 MB).
class ProgramEndPaste : public ProgramEnd {
protected:
  void SetUp() override {
    ProgramEnd::SetUp();
    if (IsSkipped() || HasFatalFailure())
      return;
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
      GTEST_SKIP() << "xdotool (package xdotool, installed by scripts/setup) is needed to paste";
    QFile log(folder.filePath(QStringLiteral("log.txt")));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    for (int i = 0; i < 1000000; ++i)
      log.write(QStringLiteral("06:00 INFO %1\n").arg(i, 7, 10, QLatin1Char('0')).toLatin1());
    log.close();
    owner.setProcessEnvironment(quillon.processEnvironment());
    owner.start(QStringLiteral(QUILLON_CLIPBOARD_OWNER), {QStringLiteral("text"), log.fileName()});
    ASSERT_TRUE(WaitUntil([this] { return owner.canReadLine() || owner.state() == QProcess::NotRunning; },
                          StartBoundMs));
    ASSERT_EQ(owner.readLine(), "ready\n") << owner.readAllStandardError().toStdString();
    ASSERT_NO_FATAL_FAILURE(WriteDataFile(DataFile(), QStringLiteral("Kept"), 0));
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_FALSE(TourBalloonShown().isEmpty());
    const QRect screen(0, 0, 1280, 1024);
    main = ProgramWindowShown([&](const TProgramWindow& w) {
      return w.name == QStringLiteral("Quillon") && w.place.bottomRight() != screen.bottomRight();
    });
    ASSERT_TRUE(main.has_value()) << "no main window shows";
  }
  void TearDown() override {
    if (owner.state() != QProcess::NotRunning) {
      owner.kill();
      owner.waitForFinished();
    }
    ProgramEnd::TearDown();
  }
  // The ids of the program's windows now.
  QStringList WindowIds() {
    QStringList ids;
    for (const TProgramWindow& w : ProgramWindows(WindowTree()))
      ids << w.id;
    return ids;
  }
  // The notes of the data file's first project.
  QString NotesOfTheFirstProject() {
    TTreeFilerNode data;
    if (!data.LoadFromXML(DataFile(), false))
      return QStringLiteral("<unreadable>");
    TTreeFilerNode* projects = data.GetNodeByName(QStringLiteral("Projects"));
    return projects->NodeCount() == 0 ? QStringLiteral("<no project>")
                                      : projects->GetNodeByIndex(0)->ReadString(QStringLiteral("Description"), {});
  }

  QProcess owner;
  std::optional<TProgramWindow> main;
};

// Into an activity's Description cell of the activity table: the paste is read and decided off the GUI thread and
// refused with the text boxes' words in a message, the table as it was; a signal to end then ends the program, the
// activity made before the paste saved.
TEST_F(ProgramEndPaste, ALogPastedIntoTheActivityTableIsRefusedAndASignalThenEndsIt) {
  // A new activity ("New...") in the table, which has the focus; its Description cell, five columns to the right.
  Keys(*main, {QStringLiteral("alt+Insert"), QStringLiteral("Right"), QStringLiteral("Right"), QStringLiteral("Right"),
               QStringLiteral("Right"), QStringLiteral("Right")});
  const QStringList before = WindowIds();
  Keys(*main, {QStringLiteral("ctrl+v")});
  EXPECT_TRUE(ProgramWindowShown([&](const TProgramWindow& w) {
    return w.name == QStringLiteral("Quillon") && !before.contains(w.id);
  }).has_value()) << "the refusal is not told";
  ASSERT_EQ(quillon.state(), QProcess::Running) << quillon.readAllStandardError().toStdString();
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_EQ(ActivitiesOfTheFirstProject(DataFile()), QStringList{QStringLiteral("New...")});
}

// Into a project's notes, the signal to end right after Ctrl+V: the refusal that comes during the end waits for
// nobody, its sentence in the journal instead, and the end goes on with its save, the notes typed before the paste in
// it.
TEST_F(ProgramEndPaste, ASignalRightAfterALogPastedIntoTheNotesEndsItWithNoKeyPressed) {
  // The notes lie under the activity table, right of the list of projects, 150 pixels above the window's bottom.
  Click(*main, QPoint(400, main->place.height() - 150));
  Keys(*main, {QStringLiteral("t"), QStringLiteral("y"), QStringLiteral("p"), QStringLiteral("e"),
               QStringLiteral("d"), QStringLiteral("ctrl+v")});
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_EQ(NotesOfTheFirstProject(), "typed");
}

// A data folder on a read-only disk: the start tells the user with the system's reason (a message box and a line
// in the journal) and then runs on the data it reads there. Its save at the session's end fails with that reason
// and keeps the data in the emergency copy, which holds the project read from the read-only folder and the session's
// work (the tour's balloon seen). Once the disk is mended, the next start offers the copy, and Return, its default
// answer, brings the session's work back into the data file.
TEST_F(ProgramEnd, AReadOnlyDataFolderIsToldAtStartAndTheProgramRunsOnItsData) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "xdotool (package xdotool, installed by scripts/setup) is needed to close the start's message";
  // Mounted in this thread's own mount namespace, which the program started from it shares.
  TFailingFolder readOnly(folder.path(), TFolderFault::ffReadOnly);
  if (!readOnly.Made()) {
    if (RanWithItsDisksElsewhere())
      return;
    GTEST_SKIP() << "A read-only disk cannot be mounted here: " << readOnly.Why().toStdString();
  }
  const QString dataFile = readOnly.Path() + QStringLiteral("/QuillonData.xml");
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(dataFile, QStringLiteral("Read only"), 10));
  ASSERT_TRUE(readOnly.Fail());
  // The data folder the user chose, in the settings of the portable program (beside it, where it may write).
  TTreeFilerNode settings;
  settings.WriteString(QStringLiteral("DataFolder"), readOnly.Path());
  ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("Data"))));
  ASSERT_TRUE(settings.SaveToXML(folder.filePath(QStringLiteral("Data/settings.xml")), false));

  ASSERT_NO_FATAL_FAILURE(Start());
  QString journal;
  const QString told = QStringLiteral("Quillon: Quillon cannot write to its data folder \"%1\": Read-only file system. "
                                      "Changes cannot be saved there until that is mended.\n")
                           .arg(readOnly.Path());
  ASSERT_TRUE(WaitUntil([&] {
    journal += QString::fromLocal8Bit(quillon.readAllStandardError());
    return journal.contains(told) || quillon.state() == QProcess::NotRunning;
  }) && journal.contains(told)) << "journal:\n" << qPrintable(journal);
  ASSERT_NO_FATAL_FAILURE(AnswerStartMessage(QStringLiteral("Return")));
  const QString balloon = TourBalloonShown();
  ASSERT_FALSE(balloon.isEmpty()) << "the program runs once the message is answered";

  quillon.terminate();  // as the session does when it ends
  EXPECT_EQ(Ending(quillon), "exit code 0");
  journal += QString::fromLocal8Bit(quillon.readAllStandardError());
  const QString copy = EmergencyCopyName(dataFile, folder.filePath(QStringLiteral("XDG_DATA_HOME/Quillon")));
  for (const QString& line : {QStringLiteral("Quillon: Quillon could not save your data when the session ended.\n"),
                              QStringLiteral("Quillon: \"%1\": Read-only file system\n").arg(dataFile),
                              QStringLiteral("Quillon: Your data was kept in \"%1\": the next start offers to load "
                                             "it.\n").arg(copy)})
    EXPECT_TRUE(journal.contains(line)) << "journal:\n" << qPrintable(journal) << "lacks\n" << qPrintable(line);
  // The project read, and the balloon seen in the session.
  const auto holdsTheSession = [&](const QString& file) {
    TTreeFilerNode data;
    return data.LoadFromXML(file, false) &&
           data.GetNodeByName(QStringLiteral("Projects"))->NodeCount() == 1 &&
           data.GetNodeByName(QStringLiteral("Projects"))->GetNodeByIndex(0)->ReadString(QStringLiteral("Name"), {}) ==
               QStringLiteral("Read only") &&
           data.GetNodeByName(QStringLiteral("IntroHints"))->GetNodeByName(QStringLiteral("Handled"))->ReadBool(balloon,
                                                                                                          false);
  };
  ASSERT_TRUE(holdsTheSession(copy)) << qPrintable(balloon);
  EXPECT_FALSE(holdsTheSession(dataFile));

  // The disk mended, the next start offers the copy; Return takes its default answer, which loads it and saves.
  ASSERT_TRUE(readOnly.Mend());
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(AnswerStartMessage(QStringLiteral("Return")));
  EXPECT_TRUE(WaitUntil([&] { return holdsTheSession(dataFile) || quillon.state() == QProcess::NotRunning; }) &&
              holdsTheSession(dataFile))
      << "the session's work is not back; the program "
      << (quillon.state() == QProcess::NotRunning ? "ended" : "runs") << ", its journal:\n"
      << quillon.readAllStandardError().toStdString();
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_TRUE(holdsTheSession(dataFile));
  EXPECT_FALSE(QFileInfo::exists(copy)) << "the copy goes once the data file holds it";
}

// Where the process stands with a signal, by /proc/<pid>/status: whether it blocks it (the program's first step does,
// until the handlers are in) and whether its handler is in place.
struct TSignalState {
  bool blocked = false;
  bool caught = false;
  bool ignored = false;
  // Taken from the default action.
  bool Taken() const { return blocked || caught; }
};
TSignalState SignalState(qint64 pid, int signal) {
  TSignalState state;
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly))
    return state;
  const auto has = [signal](const QByteArray& line) {
    return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1;
  };
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("SigBlk:"))
      state.blocked = has(line);
    else if (line.startsWith("SigCgt:"))
      state.caught = has(line);
    else if (line.startsWith("SigIgn:"))
      state.ignored = has(line);
  return state;
}

// A signal to end (SIGTERM, SIGINT, SIGHUP) from the program's first step on (the signals blocked before its libraries
// load, until its handlers are in): right then, a little later (its libraries loading, the single-instance check, the
// modules, the window being made, the data file being read, the window running), while the data file is open for the
// read (the program held at its first read of it by a library of the test's, until the signal came), while a question
// of the start is open (a recovery file found), and while the start waits for another instance that takes no message.
// Each ends the program in order: exit code 0, the journal says so, and the data file is whole and holds what it held
// (read as it was, or saved again), with no recovery file of a save cut short; the question closes unanswered, which
// keeps the recovery file. Where the signal meets a long step of the start, the start's own tests tell how soon it
// ends (MainFormTest.AnEndAskedDuringALongStepOfTheStartEndsItBetweenTwoPiecesOfThatStep).
TEST_F(ProgramEnd, ASignalToEndDuringTheStartEndsItInOrder) {
  constexpr int activities = 30;
  const QString dataFile = DataFile();
  const QString recovery = QFileInfo(dataFile).path() + QStringLiteral("/QuillonData.recovery");
  // Made once, copied into the data folder for each row.
  const QString keptData = folder.filePath(QStringLiteral("kept.xml"));
  const QString keptRecovery = folder.filePath(QStringLiteral("kept.recovery"));
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(keptData, QStringLiteral("Kept"), activities));
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(keptRecovery, QStringLiteral("Recovered"), 3));
  // The lock of the single-instance guard, held by this process, which takes no message: a start waits for it.
  QLockFile instance(folder.filePath(QStringLiteral("runtime/QUILMapping.lock")));
  // The marks of the library that holds the program at its first read of the data file.
  const QString held = folder.filePath(QStringLiteral("read-held"));
  const QString release = folder.filePath(QStringLiteral("read-go"));
  const QProcessEnvironment environment = quillon.processEnvironment();
  const QProcessEnvironment holding = HoldingItsRead(environment, dataFile, held, release);
  qint64 pid = 0;
  QString journal;
  const auto ended = [&] { return quillon.state() == QProcess::NotRunning; };

  struct Row {
    const char* what;
    int signal;
    int delayMs;                   // after the program's first step
    std::function<bool()> moment;  // then waits for the moment of the signal: false when it never came
    bool question = false;         // a recovery file waits, and its question shows
    bool waits = false;            // another instance holds the guard's lock
    bool holdsRead = false;        // the program waits at its first read of the data file until the signal came
  };
  const Row rows[] = {
      {"at once", SIGTERM, 0, {}},
      {"1 ms later", SIGINT, 1, {}},
      {"5 ms later", SIGHUP, 5, {}},
      {"20 ms later", SIGTERM, 20, {}},
      {"100 ms later", SIGTERM, 100, {}},
      {"300 ms later", SIGTERM, 300, {}},
      {"while its libraries load, its handlers not in yet", SIGINT, 0,
       [&] {
         return WaitClosely([&] {
           const TSignalState state = SignalState(pid, SIGINT);
           return (state.blocked && !state.caught) || ended();
         }) && !ended();
       }},
      {"while the data file is open for the read", SIGTERM, 0,
       [&] { return WaitUntil([&] { return QFileInfo::exists(held) || ended(); }) && HoldsOpen(pid, dataFile); },
       false, false, true},
      {"while the start's question is open", SIGTERM, 0,
       [&] { return !ProgramWindow(QStringLiteral("Quillon")).isEmpty(); }, true},
      {"while the start waits for another instance", SIGHUP, 0,
       [&] {
         return WaitUntil([&] {
           journal += QString::fromLocal8Bit(quillon.readAllStandardError());
           return journal.contains(QStringLiteral("waiting for the Quillon that is starting")) || ended();
         }) && !ended();
       },
       false, true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // The data folder as it was: the data file alone, and the recovery file where the row has it.
    ASSERT_TRUE(QDir(QFileInfo(dataFile).path()).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(dataFile).path()));
    ASSERT_TRUE(QFile::copy(keptData, dataFile));
    ASSERT_TRUE(!r.question || QFile::copy(keptRecovery, recovery));
    ASSERT_TRUE(!r.waits || instance.tryLock(0));
    QFile::remove(held);
    QFile::remove(release);
    quillon.setProcessEnvironment(r.holdsRead ? holding : environment);
    journal.clear();

    ASSERT_NO_FATAL_FAILURE(Start());
    pid = quillon.processId();
    ASSERT_TRUE(WaitClosely([&] { return SignalState(pid, r.signal).Taken() || ended(); }))
        << "it never takes the signal";
    // The moment of the signal, not a wait for a condition.
    QThread::msleep(r.delayMs);
    EXPECT_TRUE(!r.moment || r.moment()) << "the moment never came";
    ASSERT_FALSE(ended()) << "it ended by itself: " << Ending(quillon);
    ASSERT_TRUE(SignalChild(quillon, r.signal));
    if (r.holdsRead) {
      ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(Ending(quillon), "exit code 0");
    journal += QString::fromLocal8Bit(quillon.readAllStandardError());
    const char* name = r.signal == SIGTERM ? "SIGTERM" : r.signal == SIGINT ? "SIGINT" : "SIGHUP";
    EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: Quillon ended on %1.\n").arg(QLatin1String(name))))
        << "journal:\n" << qPrintable(journal);
    if (r.waits)
      instance.unlock();
    // The next row starts anew.
    if (!ended()) {
      quillon.kill();
      quillon.waitForFinished();
    }

    const QStringList kept = ActivitiesOfTheFirstProject(dataFile);
    EXPECT_EQ(kept.size(), activities) << "the data file holds what it held";
    EXPECT_EQ(kept.value(activities - 1), QStringLiteral("Activity %1 of a large data file").arg(activities - 1));
    if (r.holdsRead) {
      EXPECT_TRUE(FileBytes(dataFile) == FileBytes(keptData)) << "the data file as it was, read but not saved";
    }
    if (r.question) {
      EXPECT_TRUE(FileBytes(recovery) == FileBytes(keptRecovery)) << "the unanswered question kept the recovery file";
    } else {
      EXPECT_FALSE(QFileInfo::exists(recovery)) << "a save was cut short";
    }
  }
  quillon.setProcessEnvironment(environment);
}

// Started with SIGHUP and SIGINT ignored (nohup, a background job of a shell), the program keeps them ignored from its
// first step on, those that come during its start as well: the end of its terminal does not end it. SIGTERM, ignored at
// the start too, it takes all the same, and ends in order.
TEST_F(ProgramEnd, SignalsIgnoredAtItsStartStayIgnoredAndSIGTERMEndsItInOrder) {
  quillon.setChildProcessModifier([] {
    for (const int signal : {SIGHUP, SIGINT, SIGTERM})
      std::signal(signal, SIG_IGN);
  });
  ASSERT_NO_FATAL_FAILURE(Start());
  const qint64 pid = quillon.processId();
  for (const int signal : {SIGHUP, SIGINT})
    ASSERT_TRUE(SignalChild(quillon, signal));  // at whatever step of its start it is
  ASSERT_FALSE(TourBalloonShown().isEmpty());
  for (const int signal : {SIGHUP, SIGINT}) {
    const TSignalState state = SignalState(pid, signal);
    EXPECT_TRUE(state.ignored && !state.caught && !state.blocked) << "signal " << signal;
    ASSERT_TRUE(SignalChild(quillon, signal));
  }
  EXPECT_TRUE(SignalState(pid, SIGTERM).caught);
  // Delivered in the order of their numbers had they been taken: SIGHUP and SIGINT before SIGTERM.
  ASSERT_TRUE(SignalChild(quillon, SIGTERM));
  EXPECT_EQ(Ending(quillon), "exit code 0");
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: Quillon ended on SIGTERM.\n"))) << qPrintable(journal);
}

// A start during the program's start, while the program's GUI thread runs none of its events (held in its first read of
// the data file by a library of the test's), learns at once from the program that it is starting, hands its start
// over and ends without a word once the start moves on; the program runs on and shows its windows. The program is
// held for HeldStartMs after the later start said that it waits, as a large data file on a slow disk holds it: the
// later start tells the user nothing meanwhile (no "is still starting" box), with the program's own wait.
TEST_F(ProgramEnd, AStartDuringItsStartIsHandedOverWithoutAWord) {
  constexpr qint64 HeldStartMs = 8000;
  const QString release = folder.filePath(QStringLiteral("read-go"));
  ASSERT_NO_FATAL_FAILURE(StartHeldInItsRead(release));

  ASSERT_NO_FATAL_FAILURE(StartAnother(second));
  const QByteArray waiting = "Quillon: waiting for the Quillon that is starting (process " +
                             QByteArray::number(quillon.processId()) + ") to take this start.\n";
  QByteArray told;
  EXPECT_TRUE(WaitUntil([&] {
    told += second.readAllStandardError();
    return told.contains(waiting) || second.state() == QProcess::NotRunning;
  }) && told.contains(waiting)) << told.toStdString();
  // Any line of the later start's journal but that one.
  const auto toldMore = [&] { return QByteArray(told).replace(waiting, "").contains("Quillon: "); };
  QElapsedTimer holding;
  holding.start();
  (void)WaitUntil([&] {
    told += second.readAllStandardError();
    return holding.elapsed() >= HeldStartMs || toldMore() || second.state() == QProcess::NotRunning;
  });
  ASSERT_FALSE(toldMore()) << "the later start told more while the program was held:\n" << told.toStdString();
  ASSERT_EQ(second.state(), QProcess::Running) << "the later start ended while the program was held";
  ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
  EXPECT_EQ(Ending(second), "exit code 0") << (told + second.readAllStandardError()).toStdString();
  ASSERT_FALSE(TourBalloonShown().isEmpty()) << "the program runs on";
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
}

// A start during the program's start that shows no progress (held in its first read of the data file, as above, and
// not let go): the later start names the program as one that is still starting, never to be ended, only once the
// program has shown no progress for the 30 seconds that a large data file on a slow disk may take.
TEST_F(ProgramEnd, AStartDuringAStartWithoutProgressNamesItOnlyAfterThirtySeconds) {
  constexpr qint64 NoProgressMs = 30000;
  const QString release = folder.filePath(QStringLiteral("read-go"));
  ASSERT_NO_FATAL_FAILURE(StartHeldInItsRead(release));

  // The later start's message reaches the program after this moment: it is named no sooner than 30 seconds later.
  QElapsedTimer sinceTheLaterStart;
  sinceTheLaterStart.start();
  ASSERT_NO_FATAL_FAILURE(StartAnother(second));
  const QByteArray named = "Quillon: Quillon (process " + QByteArray::number(quillon.processId()) +
                           ") is still starting: it is loading your data";
  QByteArray told;
  EXPECT_TRUE(WaitUntil(
      [&] {
        told += second.readAllStandardError();
        return told.contains(named) || second.state() == QProcess::NotRunning;
      },
      NoProgressMs + WaitDeadlineMs) &&
              told.contains(named))
      << told.toStdString();
  EXPECT_GE(sinceTheLaterStart.elapsed(), NoProgressMs) << told.toStdString();
  EXPECT_TRUE(told.contains("do not end Quillon while it loads")) << told.toStdString();
  second.kill();  // its message box, which nobody answers here
  second.waitForFinished();

  ASSERT_TRUE(QFile(release).open(QIODevice::WriteOnly));
  ASSERT_FALSE(TourBalloonShown().isEmpty()) << "the program runs on";
  quillon.terminate();
  EXPECT_EQ(Ending(quillon), "exit code 0");
}

// What stands at the name of the data folder's lock file and is no lock file (a folder, a FIFO): the start names it
// with the system's reason, in the journal and a message box, and once that is answered ends by itself without a
// window of its own, the data folder left as it was. Nothing opens the FIFO, where the start waited for a writer
// forever.
TEST_F(ProgramEnd, WhatIsNoLockFileAtTheLocksNameIsToldAndTheStartEndsTouchingNothing) {
  if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
    GTEST_SKIP() << "xdotool (package xdotool, installed by scripts/setup) is needed to close the start's message";
  const QString dataFolder = QFileInfo(DataFile()).path();
  const QByteArray lockFile = QFile::encodeName(dataFolder + QStringLiteral("/QuillonData.lock"));
  struct Case {
    const char* what;
    std::function<bool()> make;
    QString reason;
  };
  const Case cases[] = {
      {"a folder", [&] { return ::mkdir(lockFile.constData(), 0755) == 0; }, QStringLiteral("Is a directory")},
      {"a FIFO", [&] { return ::mkfifo(lockFile.constData(), 0644) == 0; },
       QStringLiteral("a FIFO, not a regular file")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(WriteDataFile(DataFile(), QStringLiteral("Kept"), 3));
    ASSERT_TRUE(c.make());
    const QStringList before = FolderState(dataFolder);

    ASSERT_NO_FATAL_FAILURE(Start());
    const QString told =
        QStringLiteral("Quillon: The data folder %1 cannot be locked: %2 stands at the name of its lock file %3 (%4). "
                       "Remove it to work in this folder.\nQuillon: Quillon will be closed.\n")
            .arg(dataFolder, QLatin1String(c.what), QFile::decodeName(lockFile), c.reason);
    QString journal;
    (void)WaitUntil([&] {
      journal += QString::fromLocal8Bit(quillon.readAllStandardError());
      return journal.contains(QStringLiteral("Quillon: Quillon will be closed.\n")) ||
             quillon.state() == QProcess::NotRunning;
    });
    EXPECT_TRUE(journal.contains(told)) << "journal:\n" << qPrintable(journal);
    if (journal.contains(told)) {
      const QString box = ProgramWindow(QStringLiteral("Quillon"));
      EXPECT_FALSE(box.isEmpty()) << "no message box shows";
      EXPECT_TRUE(box.isEmpty() || Answer(box)) << "the message box stays";
    } else {
      quillon.kill();  // held at the lock file, or at a message of its own
    }
    EXPECT_EQ(Ending(quillon), "exit code 1");
    EXPECT_EQ(FolderState(dataFolder), before);
    // The next row starts anew.
    if (quillon.state() != QProcess::NotRunning) {
      quillon.kill();
      quillon.waitForFinished();
    }
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());
  }
}

// The application object of a program that ends without the program's finalisation (a test or benchmark program)
// deletes the process-wide tour, balloons and dialogs before it goes (the probe's exit code 3 when one stays).
TEST(ApplicationEnd, ProcessWideWindowsGoBeforeTheApplicationObject) {
  QProcess probe;
  probe.start(QStringLiteral(QUILLON_END_PROBE), {});
  EXPECT_EQ(Ending(probe), "exit code 0");
}

// A build of outside text (a page, a paste) abandoned past its budget cannot be stopped and may run on for minutes: at
// a termination signal the program ends without waiting for it and without a signal of its own (a thread left running
// into the application's end and the static destructors crashes it). The probe ends as the program ends, its build
// held running.
TEST(ApplicationEnd, ABuildThatRunsOnHoldsNoEnd) {
  QProcess probe;
  probe.start(QStringLiteral(QUILLON_BUILD_END_PROBE), {});
  ASSERT_TRUE(probe.waitForStarted());
  QByteArray told;
  ASSERT_TRUE(WaitUntil([&] {
    told += probe.readAllStandardOutput();
    return told.contains("abandoned") || probe.state() == QProcess::NotRunning;
  }) && told.contains("abandoned")) << told.toStdString() << probe.readAllStandardError().toStdString();
  probe.terminate();
  EXPECT_EQ(Ending(probe), "exit code 0");
}

// A program that does not take the program's own end (a test or a benchmark) ends from main while a build still runs:
// the application object's end stops the build and waits for it (a build uses the application's palette and fonts),
// and nothing crashes. The probe's build waits at a hold until that end begins.
TEST(ApplicationEnd, AProgramThatEndsFromMainWaitsForTheBuildStillRunning) {
  QProcess probe;
  probe.start(QStringLiteral(QUILLON_BUILD_END_PROBE), {QStringLiteral("--return")});
  EXPECT_EQ(Ending(probe), "exit code 0");
  EXPECT_TRUE(probe.readAllStandardOutput().contains("abandoned"));
}

}  // namespace
