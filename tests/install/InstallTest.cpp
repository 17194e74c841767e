// The install as a packager makes it, `cmake --install` of this build into a prefix of the test's own: the layout,
// the desktop entry, icon and metainfo as the desktop's validators take them, a program that answers --version and
// --help without a display; and the installed program, started on an X server, keeping its data in the user's
// folders (XDG), none of it beside itself.

#include "support/TableRows.h"
#include "support/Wait.h"
#include "support/XServer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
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

// The environment of a session without a display.
QProcessEnvironment WithoutADisplay() {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    environment.remove(QString::fromLatin1(name));
  return environment;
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

const QString DesktopFile = QStringLiteral(QUILLON_DATA_DIR "/applications/") + Id + QStringLiteral(".desktop");
const QString Metainfo = QStringLiteral(QUILLON_DATA_DIR "/metainfo/") + Id + QStringLiteral(".metainfo.xml");

TEST_F(Install, TheDesktopEntryStartsTheProgramWithItsIconAndWindow) {
  QSettings entry(Path(DesktopFile), QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("quillon"));
  EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), Id);
  EXPECT_EQ(entry.value(QStringLiteral("StartupWMClass")).toString(), QStringLiteral("Quillon"));
}

// A validator of the desktop's and what it validates: the tool, its arguments before the file, the file, and the
// package that has the tool.
struct TValidatorRow {
  const char* what;
  QString tool;
  QStringList arguments;
  QString file;
  const char* package;
};

class InstallValidated : public Install, public ::testing::WithParamInterface<TValidatorRow> {};

TEST_P(InstallValidated, TheDesktopsValidatorTakesIt) {
  const TValidatorRow& row = GetParam();
  if (QStandardPaths::findExecutable(row.tool).isEmpty())
    GTEST_SKIP() << "not run: " << row.what << " (" << qPrintable(row.tool) << " not found: package " << row.package
                 << ", installed by scripts/setup)";
  const TRun run = RunToEnd(row.tool, row.arguments + QStringList{Path(row.file)});
  EXPECT_TRUE(run.ended && run.exitCode == 0) << qPrintable(row.tool) << ":\n"
                                              << (run.output + run.error).toStdString();
  EXPECT_FALSE(run.output.contains("warning") || run.output.contains("W: ")) << run.output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    EachValidator, InstallValidated,
    ::testing::Values(TValidatorRow{"the desktop entry", QStringLiteral("desktop-file-validate"), {}, DesktopFile,
                                    "desktop-file-utils"},
                      TValidatorRow{"the metainfo", QStringLiteral("appstreamcli"),
                                    {QStringLiteral("validate"), QStringLiteral("--no-net")}, Metainfo, "appstream"}),
    TRowNames());

// --version and --help on standard output, an unknown option on standard error: at once, without a display.
TEST_F(Install, TheProgramAnswersItsCommandLineWithoutADisplay) {
  const QProcessEnvironment environment = WithoutADisplay();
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

// The manual page says what --help says: it names each option that --help lists in its section OPTIONS, and the
// folders where --help says the data and the settings live, read as man shows it (one line a paragraph, as wide as
// it takes).
TEST_F(Install, TheManualPageNamesWhatTheHelpSays) {
  const QString page = Path(QStringLiteral(QUILLON_MAN_DIR "/man1/quillon.1.gz"));
  ASSERT_TRUE(QFileInfo(page).isFile()) << qPrintable(page);
  if (QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty())
    GTEST_SKIP() << "not run: man not found (package man-db, which lintian of scripts/setup needs)";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("1000"));
  environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
  const TRun shown = RunToEnd(QStringLiteral("man"), {QStringLiteral("--local-file"), page}, environment);
  ASSERT_TRUE(shown.ended && shown.exitCode == 0) << shown.error.toStdString();
  const QString text = QString::fromUtf8(shown.output);
  // A section runs from its heading, a line of capitals at the margin, to the next.
  static const QRegularExpression optionsSection(QStringLiteral("^OPTIONS\\n(.*?)^[A-Z]"),
                                                 QRegularExpression::MultilineOption |
                                                     QRegularExpression::DotMatchesEverythingOption);
  const QString options = optionsSection.match(text).captured(1);
  ASSERT_FALSE(options.isEmpty()) << "no section OPTIONS:\n" << qPrintable(text);
  const TRun help = RunToEnd(Program(), {QStringLiteral("--help")}, WithoutADisplay());
  ASSERT_EQ(help.exitCode, 0);
  // An option is a word that begins with a dash, after a space, "(" or ",".
  static const QRegularExpression option(QStringLiteral("(?:^|[\\s(,])(--?[a-z][a-z-]*)"));
  QStringList named;
  for (const QRegularExpressionMatch& m : option.globalMatch(QString::fromLocal8Bit(help.output)))
    named << m.captured(1);
  EXPECT_TRUE(named.contains(QStringLiteral("--version")) && named.contains(QStringLiteral("-platform")))
      << qPrintable(named.join(u' '));
  const auto holds = [](const QString& where, const QString& name) {
    return where.contains(
        QRegularExpression(QStringLiteral("(?<![\\w-])%1(?![\\w-])").arg(QRegularExpression::escape(name))));
  };
  for (const QString& name : named)
    EXPECT_TRUE(holds(options, name)) << qPrintable(name) << " is not in the manual page's OPTIONS:\n"
                                      << qPrintable(options);
  for (const QString& name : {QStringLiteral("$XDG_CONFIG_HOME/Quillon"), QStringLiteral("~/.config/Quillon"),
                              QStringLiteral("Data")})
    EXPECT_TRUE(holds(text, name)) << qPrintable(name) << " is not on the manual page:\n" << qPrintable(text);
}

// The user's settings as the installed program's start finds them: none (a new account), or the registry file of an
// earlier version, which kept it in "Mirel" of $XDG_CONFIG_HOME; and the update folder's name in $XDG_CACHE_HOME
// free, or a link the user made to a folder of theirs.
struct TSettingsRow {
  const char* what;
  bool earlierRegistry;
  bool cacheLinked = false;
};

class InstallStarted : public Install, public ::testing::WithParamInterface<TSettingsRow> {};

// Started on an X server with the user's folders in a folder of the test's own, its runtime folder's path too long
// for a socket's address of its own: the program's windows are of the desktop entry's window class, its data and
// settings go to the user's folders where --help says (the settings in "Quillon" of $XDG_CONFIG_HOME, an earlier
// version's taken over and told), no folder is left empty, nothing of it goes to the install, and a start that
// fetches no update makes no update folder and changes nothing that a link there leads to.
TEST_P(InstallStarted, TheInstalledProgramKeepsItsDataAndSettingsInTheUsersFolders) {
  const TSettingsRow& row = GetParam();
  if (!TXServer::Available())
    GTEST_SKIP() << "Xvfb and xwininfo (packages xvfb and x11-utils, installed by scripts/setup) are needed";
  TXServer server;
  QString why;
  ASSERT_FALSE(server.Start(why).isEmpty()) << "Xvfb took no clients:" << qPrintable(why);
  // A new account's home, without a documents folder yet; a runtime folder of 100 characters or more.
  QTemporaryDir user;
  const QString runtime =
      QStringLiteral("runtime-") + QString(std::max<qsizetype>(1, 100 - user.path().size() - 9), u'x');
  for (const QString& folder : {runtime, QStringLiteral("home")})
    ASSERT_TRUE(QDir(user.path()).mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("DISPLAY"), server.Display());
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), user.filePath(runtime));
  environment.insert(QStringLiteral("HOME"), user.filePath(QStringLiteral("home")));
  environment.remove(QStringLiteral("XDG_DOCUMENTS_DIR"));
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
    environment.insert(QString::fromLatin1(name), user.filePath(QString::fromLatin1(name)));
  const QString config = user.filePath(QStringLiteral("XDG_CONFIG_HOME"));
  const QString earlierRegistry = config + QStringLiteral("/Mirel/registry.ini");
  if (row.earlierRegistry) {
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Mirel")));
    QFile earlier(earlierRegistry);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("[Software]\nMirel\\Quillon\\AddProject=2\n");
  }
  // The user's folder of mode 755 that the update folder's name leads to.
  const QString cache = user.filePath(QStringLiteral("XDG_CACHE_HOME"));
  const QString downloads = user.filePath(QStringLiteral("Downloads"));
  const QFile::Permissions open755 = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser |
                                     QFile::WriteUser | QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                     QFile::ReadOther | QFile::ExeOther;
  if (row.cacheLinked) {
    ASSERT_TRUE(QDir().mkpath(downloads) && QDir().mkpath(cache));
    ASSERT_TRUE(QFile::setPermissions(downloads, open755));
    ASSERT_TRUE(QFile::link(downloads, cache + QStringLiteral("/quillon")));
  }
  const QStringList installedFiles = FilesBelow(prefix->path());

  QProcess quillon;
  quillon.setProcessEnvironment(environment);
  quillon.start(Program(), {});
  ASSERT_TRUE(quillon.waitForStarted());
  // The start is made once the first start's tour shows its balloon, a window named otherwise than the program. The
  // tree of the server's windows names each with its WM_CLASS, ("instance" "class"). A start takes its while on a
  // busy machine: waited for as long as the program runs (within the bound of a start).
  static const QRegularExpression balloon(QStringLiteral("\"([^\"]*)\": \\(\"quillon\" \"([^\"]*)\"\\)"));
  QString windowClass;
  EXPECT_TRUE(WaitUntil(
      [&] {
        QProcess tree;
        tree.start(QStringLiteral("xwininfo"),
                   {QStringLiteral("-display"), server.Display(), QStringLiteral("-root"), QStringLiteral("-tree")});
        tree.waitForFinished();
        for (const QRegularExpressionMatch& m :
             balloon.globalMatch(QString::fromLocal8Bit(tree.readAllStandardOutput())))
          if (m.captured(1) != QStringLiteral("Quillon"))
            windowClass = m.captured(2);
        return !windowClass.isEmpty() || quillon.state() == QProcess::NotRunning;
      },
      StartBoundMs))
      << "the program's start never ends";
  EXPECT_EQ(windowClass, QStringLiteral("Quillon")) << "the desktop entry's StartupWMClass";
  ASSERT_EQ(quillon.state(), QProcess::Running) << quillon.readAllStandardError().toStdString();
  quillon.terminate();
  EXPECT_TRUE(WaitUntil([&] { return quillon.state() == QProcess::NotRunning; }, StartBoundMs));
  const QString journal = QString::fromLocal8Bit(quillon.readAllStandardError());
  EXPECT_EQ(quillon.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(quillon.exitCode(), 0) << qPrintable(journal);

  const QString userFiles = FilesBelow(user.path()).join(u'\n');
  EXPECT_TRUE(QFileInfo(user.filePath(QStringLiteral("home/Documents/Quillon/QuillonData.xml"))).isFile())
      << qPrintable(userFiles);
  const QString registry = config + QStringLiteral("/Quillon/registry.ini");
  EXPECT_TRUE(QFileInfo(registry).isFile()) << qPrintable(userFiles);
  EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/Mirel"))) << qPrintable(userFiles);
  for (const QString& file : FilesBelow(config)) {
    if (QFileInfo(config + u'/' + file).isDir()) {
      EXPECT_FALSE(QDir(config + u'/' + file).isEmpty()) << "an empty folder " << qPrintable(file);
    }
  }
  EXPECT_EQ(journal.contains(QStringLiteral("settings file")), row.earlierRegistry) << qPrintable(journal);
  if (row.earlierRegistry) {
    EXPECT_EQ(QSettings(registry, QSettings::IniFormat).value(QStringLiteral("Software/Mirel/Quillon/AddProject")),
              QVariant(QStringLiteral("2")))
        << qPrintable(userFiles);
    EXPECT_TRUE(journal.contains(QStringLiteral("Quillon: The settings file %1 of an earlier version was moved to %2.")
                                     .arg(earlierRegistry, registry)))
        << qPrintable(journal);
  }
  EXPECT_EQ(FilesBelow(prefix->path()), installedFiles);
  EXPECT_EQ(QFileInfo(cache + QStringLiteral("/quillon")).isSymLink(), row.cacheLinked) << qPrintable(userFiles);
  if (row.cacheLinked) {
    EXPECT_EQ(QFile::permissions(downloads), open755) << "the folder the link leads to keeps its rights";
    EXPECT_EQ(FilesBelow(downloads), QStringList());
  } else {
    EXPECT_FALSE(QFileInfo::exists(cache + QStringLiteral("/quillon"))) << "no update was fetched";
  }
}

INSTANTIATE_TEST_SUITE_P(EachUser, InstallStarted,
                         ::testing::Values(TSettingsRow{"a new account", false},
                                           TSettingsRow{"settings of an earlier version", true},
                                           TSettingsRow{"the update folder's name a link to a folder of mode 755",
                                                        false, true}),
                         TRowNames());

}  // namespace

namespace {

// A line of lintian's: its tag's level ("E" an error, "W" a warning, "I" information, ...), with what it is about.
QStringList LintianLinesOf(const QByteArray& output, const QStringList& levels) {
  QStringList lines;
  for (const QByteArray& line : output.split('\n'))
    for (const QString& level : levels)
      if (line.startsWith(level.toLatin1() + ": "))
        lines << QString::fromUtf8(line);
  return lines;
}

// The paragraphs of a Debian control-like file (the machine-readable copyright file), each a map of its fields; a
// field's continuation lines are joined to its value with line breaks.
QList<QMap<QString, QString>> Paragraphs(const QString& text) {
  QList<QMap<QString, QString>> paragraphs;
  QMap<QString, QString> paragraph;
  QString field;
  for (const QString& line : text.split(u'\n')) {
    if (line.trimmed().isEmpty()) {
      if (!paragraph.isEmpty())
        paragraphs << paragraph;
      paragraph.clear();
    } else if (line.front().isSpace() && !field.isEmpty()) {
      paragraph[field] += u'\n' + line.trimmed();
    } else if (const qsizetype colon = line.indexOf(u':'); colon > 0) {
      field = line.left(colon);
      paragraph[field] = line.mid(colon + 1).trimmed();
    }
  }
  if (!paragraph.isEmpty())
    paragraphs << paragraph;
  return paragraphs;
}

// The bytes of a gzip file, or nothing.
QByteArray Gunzipped(const QString& file) {
  const TRun run = RunToEnd(QStringLiteral("gzip"), {QStringLiteral("-dc"), file});
  return run.ended && run.exitCode == 0 ? run.output : QByteArray();
}

}  // namespace

// The Debian packages as `cpack -G DEB` makes them of this build, into a folder of the test's own: lintian, Debian's
// checker of packages, finds no error and no warning in any file it makes (among them no maintainer script that
// calls ldconfig for the program's private library), and lintian's files stay in that folder. The package's
// copyright file, changelog and manual page are Debian's forms of them, for this version.
TEST(Package, LintianFindsNoErrorAndNoWarningInAnyPackageMade) {
  const QString lintian = QStandardPaths::findExecutable(QStringLiteral("lintian"));
  if (lintian.isEmpty())
    GTEST_SKIP() << "not run: lintian not found (package lintian, installed by scripts/setup)";
  for (const char* tool : {"dpkg-shlibdeps", "dpkg-parsechangelog"})
    if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
      GTEST_SKIP() << "not run: " << tool << " not found (package dpkg-dev, installed by scripts/setup)";
  QTemporaryDir folder;
  const QString made = folder.filePath(QStringLiteral("made")), scratch = folder.filePath(QStringLiteral("tmp"));
  ASSERT_TRUE(QDir().mkpath(made) && QDir().mkpath(scratch));
  const TRun packed = RunToEnd(QStringLiteral(CPACK_COMMAND),
                               {QStringLiteral("--config"), QStringLiteral(QUILLON_BUILD_DIR "/CPackConfig.cmake"),
                                QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), made});
  ASSERT_TRUE(packed.ended && packed.exitCode == 0) << (packed.output + packed.error).toStdString();
  // Every file made, whatever its kind (a package of debug information, .ddeb, among them); CPack's work folder aside.
  const QStringList packages = QDir(made).entryList(QDir::Files | QDir::Hidden);
  ASSERT_FALSE(packages.isEmpty()) << "cpack made no package";
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), scratch);
  for (const QString& package : packages) {
    SCOPED_TRACE(package.toStdString());
    const TRun checked = RunToEnd(lintian, {QDir(made).filePath(package)}, environment);
    ASSERT_TRUE(checked.ended) << "lintian did not end";
    EXPECT_EQ(LintianLinesOf(checked.output, {QStringLiteral("E"), QStringLiteral("W")}), QStringList())
        << (checked.output + checked.error).toStdString();
    EXPECT_EQ(checked.exitCode, 0) << (checked.output + checked.error).toStdString();
  }

  const QStringList programs = QDir(made).entryList({QStringLiteral("quillon_" QUILLON_VERSION "_*.deb")}, QDir::Files);
  ASSERT_EQ(programs.size(), 1) << qPrintable(packages.join(u' '));
  const QString package = QDir(made).filePath(programs.first());
  const QString tree = folder.filePath(QStringLiteral("tree"));
  const TRun extracted = RunToEnd(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), package, tree});
  ASSERT_TRUE(extracted.ended && extracted.exitCode == 0) << extracted.error.toStdString();
  const QString doc = tree + QStringLiteral("/usr/share/doc/quillon/");

  // The copyright file in Debian's machine-readable form: its header, the paragraph of every file, and the text of
  // the licence it names.
  QFile copyright(doc + QStringLiteral("copyright"));
  ASSERT_TRUE(copyright.open(QIODevice::ReadOnly));
  const QList<QMap<QString, QString>> paragraphs = Paragraphs(QString::fromUtf8(copyright.readAll()));
  ASSERT_GE(paragraphs.size(), 2);
  EXPECT_EQ(paragraphs[0].value(QStringLiteral("Format")),
            QStringLiteral("https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"));
  EXPECT_EQ(paragraphs[0].value(QStringLiteral("Upstream-Name")), QStringLiteral("Quillon"));
  const auto every = std::find_if(paragraphs.begin(), paragraphs.end(), [](const auto& p) {
    return p.value(QStringLiteral("Files")) == QStringLiteral("*");
  });
  ASSERT_NE(every, paragraphs.end()) << "no paragraph of every file";
  EXPECT_FALSE(every->value(QStringLiteral("Copyright")).isEmpty());
  const QString licence = every->value(QStringLiteral("License")).section(u'\n', 0, 0);
  ASSERT_FALSE(licence.isEmpty());
  EXPECT_TRUE(std::any_of(paragraphs.begin(), paragraphs.end(), [&](const auto& p) {
    const QString text = p.value(QStringLiteral("License"));
    return text.startsWith(licence + u'\n') && text.size() > licence.size() + 1;
  })) << "the licence " << qPrintable(licence) << " has no text";

  // The changelog, compressed as Debian wants it, parses as a Debian changelog of this version and maintainer.
  const QString changelog = folder.filePath(QStringLiteral("changelog"));
  {
    QFile plain(changelog);
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(Gunzipped(doc + QStringLiteral("changelog.gz")));
  }
  for (const auto& [field, value] : {std::pair{"Source", "quillon"}, std::pair{"Version", QUILLON_VERSION},
                                     std::pair{"Distribution", "unstable"}}) {
    const TRun parsed = RunToEnd(QStringLiteral("dpkg-parsechangelog"),
                                 {QStringLiteral("-l"), changelog, QStringLiteral("--show-field"), field});
    EXPECT_EQ(parsed.output.trimmed(), QByteArray(value)) << field << ": " << parsed.error.toStdString();
  }

  // The manual page of this version, which man shows without a warning.
  const QString page = tree + QStringLiteral("/usr/" QUILLON_MAN_DIR "/man1/quillon.1.gz");
  const QByteArray source = Gunzipped(page);
  EXPECT_TRUE(source.contains("\n.TH QUILLON 1 ") && source.contains("\"Quillon " QUILLON_VERSION "\""))
      << source.left(400).toStdString();
  if (!QStandardPaths::findExecutable(QStringLiteral("man")).isEmpty()) {
    const TRun shown =
        RunToEnd(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("--local-file"), page});
    EXPECT_TRUE(shown.ended && shown.exitCode == 0) << shown.error.toStdString();
    EXPECT_EQ(shown.error, QByteArray()) << "man's warnings";
    EXPECT_TRUE(shown.output.contains("quillon - time tracker")) << shown.output.left(400).toStdString();
  }
}
