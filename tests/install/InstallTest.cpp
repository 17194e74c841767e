// The install as a packager makes it, `cmake --install` of this build into a prefix of the test's own: the layout,
// the desktop entry, icon and metainfo as the desktop's validators take them, a program that answers --version and
// --help without a display; and the installed program, started on an X server, keeping its data in the user's
// folders (XDG), none of it beside itself.

#include "support/Wait.h"
#include "support/XServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

const QString Id = QStringLiteral(QUILLON_ID);

// What a process wrote and how it ended, once it ended.
struct TRun {
  bool ended = false;
  int exitCode = -1;
  QByteArray output, error;
};

TRun RunToEnd(const QString& program, const QStringList& arguments,
         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.start(program, arguments);
  TRun run;
  run.ended = WaitUntil([&] { return process.state() == QProcess::NotRunning; }, StartBoundMs) &&
              process.exitStatus() == QProcess::NormalExit;
  run.exitCode = process.exitCode();
  run.output = process.readAllStandardOutput();
  run.error = process.readAllStandardError();
  return run;
}

// The files and folders below a folder, by their paths relative to it.
QStringList FilesBelow(const QString& folder) {
  QStringList files;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    files << QDir(folder).relativeFilePath(it.next());
  files.sort();
  return files;
}

class Install : public ::testing::Test {
protected:
  // One install for all the tests of the program. Named by its component (that of every install rule), it lists its
  // files in a list of its own, and the build's install_manifest.txt goes on listing the user's last install.
  static void SetUpTestSuite() {
    prefix = std::make_unique<QTemporaryDir>();
    const TRun run =
        RunToEnd(QStringLiteral(CMAKE_COMMAND), {QStringLiteral("--install"), QStringLiteral(QUILLON_BUILD_DIR),
                                                 QStringLiteral("--prefix"), prefix->path(),
                                                 QStringLiteral("--component"), QStringLiteral("Unspecified")});
    installed = run.ended && run.exitCode == 0;
    installLog = run.output + run.error;
  }
  static void TearDownTestSuite() { prefix.reset(); }

  void SetUp() override { ASSERT_TRUE(installed) << "cmake --install failed:\n" << installLog.toStdString(); }

  static QString Path(const QString& relative) { return prefix->filePath(relative); }
  static QString Program() { return Path(QStringLiteral("bin/quillon")); }

  static std::unique_ptr<QTemporaryDir> prefix;
  static bool installed;
  static QByteArray installLog;
};

std::unique_ptr<QTemporaryDir> Install::prefix;
bool Install::installed = false;
QByteArray Install::installLog;

TEST_F(Install, LaysOutTheFilesAPackagerExpects) {
  const QString library = QStringLiteral(QUILLON_LIBRARY_DIR "/");
  const QString files = QStringLiteral(QUILLON_FILES_DIR "/");
  const QString data = QStringLiteral(QUILLON_DATA_DIR "/");
  for (const QString& file :
       {QStringLiteral("bin/quillon"), library + QStringLiteral("libquillon_program.so"),
        library + QStringLiteral("Templates/ReportFolium.so"), files + QStringLiteral("quillon.icl"),
        files + QStringLiteral("default.css"), data + QStringLiteral("applications/") + Id + QStringLiteral(".desktop"),
        data + QStringLiteral("metainfo/") + Id + QStringLiteral(".metainfo.xml")})
    EXPECT_TRUE(QFileInfo(Path(file)).isFile()) << qPrintable(file);
  EXPECT_TRUE(QFileInfo(Program()).isExecutable());
  EXPECT_EQ(QDir(Path(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("quillon")});
  for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QString icon = QStringLiteral("%1icons/hicolor/%2x%2/apps/%3.png").arg(data).arg(size).arg(Id);
    const QImage image(Path(icon));
    EXPECT_EQ(image.size(), QSize(size, size)) << qPrintable(icon);
    EXPECT_TRUE(image.hasAlphaChannel()) << qPrintable(icon);
  }
}

TEST_F(Install, TheDesktopsValidatorsTakeItsEntryAndMetainfo) {
  const QString desktopFile = QStringLiteral(QUILLON_DATA_DIR "/applications/") + Id + QStringLiteral(".desktop");
  const QString metainfo = QStringLiteral(QUILLON_DATA_DIR "/metainfo/") + Id + QStringLiteral(".metainfo.xml");
  QSettings entry(Path(desktopFile), QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("quillon"));
  EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), Id);
  EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")).toString(), QStringLiteral("Quillon"));
  QStringList notRun;
  for (const auto& [tool, arguments] :
       {std::pair{QStringLiteral("desktop-file-validate"), QStringList{Path(desktopFile)}},
        std::pair{QStringLiteral("appstreamcli"),
                  QStringList{QStringLiteral("validate"), QStringLiteral("--no-net"), Path(metainfo)}}}) {
    if (QStandardPaths::findExecutable(tool).isEmpty()) {
      notRun << tool;
      continue;
    }
    const TRun run = RunToEnd(tool, arguments);
    EXPECT_TRUE(run.ended && run.exitCode == 0) << qPrintable(tool) << ":\n" << (run.output + run.error).toStdString();
    EXPECT_FALSE(run.output.contains("warning") || run.output.contains("W: ")) << run.output.toStdString();
  }
  if (!notRun.isEmpty())
    GTEST_SKIP() << qPrintable(notRun.join(QStringLiteral(", ")))
                 << " not found (packages desktop-file-utils and appstream, installed by scripts/setup)";
}

// --version and --help on standard output, an unknown option on standard error: at once, without a display.
TEST_F(Install, TheProgramAnswersItsCommandLineWithoutADisplay) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  const TRun version = RunToEnd(Program(), {QStringLiteral("--version")}, environment);
  EXPECT_TRUE(version.ended);
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, QByteArray("Quillon " QUILLON_VERSION "\n"));
  EXPECT_EQ(version.error, QByteArray());
  const TRun help = RunToEnd(Program(), {QStringLiteral("--help")}, environment);
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.output.startsWith("Usage: quillon")) << help.output.toStdString();
  const TRun wrong = RunToEnd(Program(), {QStringLiteral("--no-such-option")}, environment);
  EXPECT_TRUE(wrong.ended);
  EXPECT_EQ(wrong.exitCode, 2);
  EXPECT_EQ(wrong.output, QByteArray());
  EXPECT_EQ(wrong.error.count('\n'), 1) << wrong.error.toStdString();
  EXPECT_TRUE(wrong.error.contains("unknown option \"--no-such-option\"")) << wrong.error.toStdString();
}

// Started on an X server with the user's folders in a folder of the test's own: the program's windows are of the
// desktop entry's window class, its data and settings go to the user's folders, and nothing of it to the install.
TEST_F(Install, TheInstalledProgramKeepsItsDataInTheUsersFolders) {
  if (!TXServer::Available())
    GTEST_SKIP() << "Xvfb and xwininfo (packages xvfb and x11-utils, installed by scripts/setup) are needed";
  TXServer server;
  QString why;
  ASSERT_FALSE(server.Start(why).isEmpty()) << "Xvfb took no clients:" << qPrintable(why);
  // A new account's home, without a documents folder yet.
  QTemporaryDir user;
  for (const char* folder : {"runtime", "home"})
    ASSERT_TRUE(QDir(user.path()).mkdir(QString::fromLatin1(folder), QFile::ReadOwner | QFile::WriteOwner |
                                                                         QFile::ExeOwner));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), server.Display());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.filePath(QStringLiteral("runtime")));
  environment.insert(QStringLiteral("HOME"), user.filePath(QStringLiteral("home")));
  environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    environment.insert(QString::fromLatin1(name), user.filePath(QString::fromLatin1(name)));
  const QStringList installedFiles = FilesBelow(prefix->path());

  QProcess quillon;
  quillon.setProcessEnvironment(environment);
  quillon.start(Program(), {});
  ASSERT_TRUE(quillon.waitForStarted());
  // The start is made once the first start's tour shows its balloon, a window named otherwise than the program. The
  // tree of the server's windows names each with its WM_CLASS, ("instance" "class").
  static const QRegularExpression balloon(QStringLiteral("\"([^\"]*)\": \\(\"quillon\" \"([^\"]*)\"\\)"));
  QString windowClass;
  EXPECT_TRUE(WaitUntil([&] {
    QProcess tree;
    tree.start(QStringLiteral("xwininfo"),
               {QStringLiteral("-display"), server.Display(), QStringLiteral("-root"), QStringLiteral("-tree")});
    tree.waitForFinished();
    for (const QRegularExpressionMatch& m : balloon.globalMatch(QString::fromLocal8Bit(tree.readAllStandardOutput())))
      if (m.captured(1) != QStringLiteral("Quillon"))
        windowClass = m.captured(2);
    return !windowClass.isEmpty() || quillon.state() == QProcess::NotRunning;
  })) << "the program's start never ends";
  EXPECT_EQ(windowClass, QStringLiteral("Quillon")) << "the desktop entry's StartupWMClass";
  ASSERT_EQ(quillon.state(), QProcess::Running) << quillon.readAllStandardError().toStdString();
  quillon.terminate();
  EXPECT_TRUE(WaitUntil([&] { return quillon.state() == QProcess::NotRunning; }, StartBoundMs));
  EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quillon.exitCode(), 0) << quillon.readAllStandardError().toStdString();

  EXPECT_TRUE(QFileInfo(user.filePath(QStringLiteral("home/Documents/Quillon/QuillonData.xml"))).isFile())
      << qPrintable(FilesBelow(user.path()).join(u'\n'));
  EXPECT_TRUE(QFileInfo(user.filePath(QStringLiteral("XDG_CONFIG_HOME/Quillon"))).isDir())
      << qPrintable(FilesBelow(user.path()).join(u'\n'));
  EXPECT_EQ(FilesBelow(prefix->path()), installedFiles);
}

}  // namespace
