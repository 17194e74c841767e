// The program ends without a signal whichever way it ends, while a tour balloon shows: no object of it outlives
// the application object or deletes a window after it; and under a file size limit its save fails without one.
// A start during its end waits for that end and then runs.

#include "app/DataFileStore.h"
#include "app/quillonMainFormRules.h"
#include "support/Wait.h"
#include "treefile/TreeFiler.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <functional>
#include <sys/resource.h>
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

// The program `quillon` run on an X server of its own (Xvfb) from a folder of its own, so that its portable data
// folder, settings, home, single-instance guard and emergency copies are the test's: a first start, which shows
// the help tour. Start() starts it.
class ProgramEnd : public ::testing::Test {
protected:
  void SetUp() override {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString xwininfo = QStandardPaths::findExecutable(QStringLiteral("xwininfo"));
    if (xvfb.isEmpty() || xwininfo.isEmpty())
      GTEST_SKIP() << "Xvfb and xwininfo (packages xvfb and x11-utils, installed by scripts/setup) are needed";
    ASSERT_TRUE(folder.isValid());
    // The program takes its data folder from where it lies: links of its file and its icon library, or copies on
    // another file system.
    const QString program = folder.filePath(QStringLiteral("quillon"));
    for (const QString& suffix : {QString(), QStringLiteral(".icl")}) {
      const QString from = QStringLiteral(QUILLON_PROGRAM) + suffix, to = program + suffix;
      ASSERT_TRUE(::link(qPrintable(from), qPrintable(to)) == 0 || QFile::copy(from, to)) << qPrintable(from);
    }
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner));
    server.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                        QStringLiteral("0"), QStringLiteral("1280x1024x24")});
    ASSERT_TRUE(WaitUntil([&] { return server.canReadLine() || server.state() == QProcess::NotRunning; }));
    display = QStringLiteral(":") + QString::fromLatin1(server.readLine()).trimmed();
    ASSERT_NE(display, QStringLiteral(":")) << "Xvfb did not start";

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), folder.filePath(QStringLiteral("runtime")));
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "HOME"})
      environment.insert(QString::fromLatin1(name), folder.filePath(QString::fromLatin1(name)));
    quillon.setProcessEnvironment(environment);
  }

  void Start() {
    quillon.start(folder.filePath(QStringLiteral("quillon")), {});
    ASSERT_TRUE(quillon.waitForStarted());
  }

  // Another start of the program in the same environment.
  void StartAnother(QProcess& process) {
    process.setProcessEnvironment(quillon.processEnvironment());
    process.start(folder.filePath(QStringLiteral("quillon")), {});
    ASSERT_TRUE(process.waitForStarted());
  }

  QString DataFile() const { return folder.filePath(QStringLiteral("Data/QuillonData.xml")); }

  // The data file of a first start: one project with that many activities.
  void WriteDataFile(int activityCount) {
    TTreeFilerNode data;
    data.WriteString(QStringLiteral("QUILVersion"), ProgramVersionText());  // no copy of an older version's file
    TTreeFilerNode* project =
        data.GetNodeByName(QStringLiteral("Projects"))->AddUnChecked(QStringLiteral("Project"), 0);
    project->WriteString(QStringLiteral("Name"), QStringLiteral("Large"));
    TTreeFilerNode* activities = project->GetNodeByName(QStringLiteral("Activities"));
    for (int i = 0; i < activityCount; ++i) {
      TTreeFilerNode* activity = activities->AddUnChecked(QStringLiteral("Activity"), i);
      activity->WriteDouble(QStringLiteral("StartTime"), 46089.375 + i);
      activity->WriteDouble(QStringLiteral("EndTime"), 46089.4375 + i);
      activity->WriteString(QStringLiteral("Description"), QStringLiteral("Activity %1 of a large data file").arg(i));
    }
    ASSERT_TRUE(QDir().mkpath(QFileInfo(DataFile()).path()));
    ASSERT_TRUE(data.SaveToXML(DataFile(), false));
  }

  void TearDown() override {
    for (QProcess* process : {&quillon, &second, &server})
      if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished();
      }
  }

  // The names of the program's windows on the server, as xwininfo gives them.
  QStringList WindowNames() {
    static const QRegularExpression window(QStringLiteral("\"([^\"]*)\": \\(\"quillon\" \"Quillon\"\\)"));
    QProcess windows;
    windows.start(QStringLiteral("xwininfo"), {QStringLiteral("-display"), display, QStringLiteral("-root"),
                                               QStringLiteral("-tree")});
    windows.waitForFinished();
    QStringList names;
    for (const QRegularExpressionMatch& m : window.globalMatch(QString::fromLocal8Bit(windows.readAllStandardOutput())))
      names << m.captured(1);
    return names;
  }

  // Waits until a window of the program whose name fits shows (the server asked at most five times a second): its
  // name, or nothing.
  QString WindowShown(const std::function<bool(const QString&)>& fits) {
    QElapsedTimer asked;
    QString shown;
    (void)WaitUntil([&] {
      if (asked.isValid() && asked.elapsed() < 200)
        return false;
      asked.start();
      for (const QString& name : WindowNames())
        if (fits(name))
          shown = name;
      return !shown.isEmpty();
    });
    return shown;
  }

  // A balloon of the tour shows: a window of the program named otherwise than the program, as balloons are named by
  // their headers. Its header, or nothing.
  QString TourBalloonShown() {
    return WindowShown([](const QString& name) { return name != QStringLiteral("Quillon"); });
  }

  QTemporaryDir folder;
  QProcess server;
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
  // Saved at the end, with the balloon seen.
  TTreeFilerNode data;
  ASSERT_TRUE(data.LoadFromXML(folder.filePath(QStringLiteral("Data/QuillonData.xml")), false));
  EXPECT_TRUE(data.GetNodeByName("IntroHints")->GetNodeByName("Handled")->ReadBool(balloon, false))
      << qPrintable(balloon);
}

// A start while the program saves at its end waits for that end and then runs, instead of handing its message to
// the ending program and ending with it. The ending program is held still (stopped, as a long save holds it) from
// the moment it takes no message until the second start says that it waits.
TEST_F(ProgramEnd, AStartDuringTheEndWaitsForItAndThenRuns) {
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(25000));
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(TourBalloonShown().isEmpty());
  const QString socket = folder.filePath(QStringLiteral("runtime/QUILMapping.socket"));
  ASSERT_TRUE(QFile::exists(socket)) << "the running program listens for later starts";
  // The settings file holds another download method than the running program, which writes its own at its end:
  // the later start runs with what that end wrote, and writes it back at its own.
  const QString registry = folder.filePath(QStringLiteral("Data/registry.ini"));
  {
    QSettings before(registry, QSettings::IniFormat);
    before.setValue(QStringLiteral("Software/Mirel/Alternative"), 3);
  }
  const qint64 first = quillon.processId();
  quillon.terminate();  // as the session does when it ends; the save of 25,000 activities takes a while
  ASSERT_TRUE(WaitUntil([&] { return !QFile::exists(socket); })) << "the ending program takes no message";
  ASSERT_EQ(::kill(pid_t(first), SIGSTOP), 0);
  ASSERT_TRUE(QFile::exists(folder.filePath(QStringLiteral("Data/QuillonData.lock"))))
      << "stopped before its save ended: it holds the data folder";

  ASSERT_NO_FATAL_FAILURE(StartAnother(second));
  const QByteArray waiting = "waiting for the Quillon that is ending (process " + QByteArray::number(first) + ")";
  QByteArray told;
  EXPECT_TRUE(WaitUntil([&] {
    told += second.readAllStandardError();
    return told.contains(waiting) || second.state() == QProcess::NotRunning;
  }));
  EXPECT_TRUE(told.contains(waiting)) << told.toStdString();
  ASSERT_EQ(::kill(pid_t(first), SIGCONT), 0);
  EXPECT_EQ(Ending(quillon), "exit code 0");

  // The second runs: its window shows (this server has no notification area), and a third start wakes it and ends.
  EXPECT_FALSE(WindowShown([](const QString& name) { return name == QStringLiteral("Quillon"); }).isEmpty());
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
  server.kill();
  EXPECT_EQ(Ending(quillon), "exit code 1");
}

// Under a file size limit (ulimit -f) below the data's size, the save at the session's end fails and the program
// ends as it ends otherwise: from its start on, a write beyond the limit fails (EFBIG) instead of ending the
// process (SIGXFSZ). The data file stays as it was; the emergency copy is tried, and fails as well.
TEST_F(ProgramEnd, UnderAFileSizeLimitItsSaveFailsAndItEndsWithoutASignal) {
  constexpr rlim_t limit = 256 * 1024;
  const QString dataFile = DataFile();
  ASSERT_NO_FATAL_FAILURE(WriteDataFile(4000));
  const QByteArray before = FileBytes(dataFile);
  ASSERT_GT(before.size(), qsizetype(2 * limit));
  quillon.setChildProcessModifier([] {
    rlimit small{RLIM_INFINITY, RLIM_INFINITY};
    getrlimit(RLIMIT_FSIZE, &small);
    small.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &small);
  });
  ASSERT_NO_FATAL_FAILURE(Start());
  // A balloon shows from the message loop, where a termination signal makes the program save and end (a window
  // that shows while the data loads comes before that).
  ASSERT_FALSE(TourBalloonShown().isEmpty());
  quillon.terminate();  // as the session does when it ends
  EXPECT_EQ(Ending(quillon), "exit code 0");
  EXPECT_TRUE(FileBytes(dataFile) == before) << "the data file is as it was";
  const QString emergency = folder.filePath(QStringLiteral("XDG_DATA_HOME/Quillon"));
  EXPECT_TRUE(QFileInfo(emergency).isDir()) << "the save failed, and its emergency copy was tried";
  EXPECT_FALSE(QFile::exists(EmergencyCopyName(dataFile, emergency)));
}

// The application object of a program that ends without the program's finalisation (a test or benchmark program)
// deletes the process-wide tour, balloons and dialogs before it goes (the probe's exit code 3 when one stays).
TEST(ApplicationEnd, ProcessWideWindowsGoBeforeTheApplicationObject) {
  QProcess probe;
  probe.start(QStringLiteral(QUILLON_END_PROBE), {});
  EXPECT_EQ(Ending(probe), "exit code 0");
}

}  // namespace
