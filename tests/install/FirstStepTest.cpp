// The program's first step checks its library before it loads it: a library missing, cut short (where loading it
// would end the first step by SIGBUS), damaged, of another computer or holding no program ends the start with exit
// code 1 and the reason on standard error. Where a display is there, the reason also shows on the screen, through
// notify-send or else a message program, found only in PATH's absolute folders, never in the working folder.

#include "support/TableRows.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <elf.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

const QString Library = QStringLiteral("libquillon_program.so");

class FirstStep : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(ProgramFolder())) << qPrintable(ProgramFolder());
    ASSERT_TRUE(QFile::copy(QStringLiteral(QUILLON_PROGRAM), Program()));
  }

  // Where the program lies.
  virtual QString ProgramFolder() const { return dir.filePath(QStringLiteral("app")); }
  QString Program() const { return ProgramFolder() + QStringLiteral("/quillon"); }
  QString LibraryBeside() const { return ProgramFolder() + u'/' + Library; }

  // A program of the test's own in a folder: a shell script that writes its arguments and its blocked signals
  // (SigBlk of /proc) into the file "<record>.ran" of the records folder, then ends with the exit code. The shell
  // reads its own status with builtins: the shell blocks every signal while it starts a command, and a command that
  // read the shell's status (grep) could see it in that moment.
  void Tool(const QString& folder, const QString& name, int exitCode, const QString& record = {}) {
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QDir().mkpath(Records()));
    QFile tool(QDir(folder).filePath(name));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write(QStringLiteral("#!/bin/sh\n{ printf '%s\\n' \"$@\"\n"
                              "  while read -r key value; do\n"
                              "    [ \"$key\" = SigBlk: ] && printf 'SigBlk:\\t%s\\n' \"$value\"\n"
                              "  done < /proc/self/status\n"
                              "} > '%1/%2.ran'\n"
                              "exit %3\n")
                   .arg(Records(), record.isEmpty() ? name : record)
                   .arg(exitCode)
                   .toUtf8());
    tool.close();
    ASSERT_TRUE(tool.setPermissions(tool.permissions() | QFile::ExeOwner));
  }
  QString Records() const { return dir.filePath(QStringLiteral("records")); }
  QString Ran(const QString& name) const {
    QFile record(QDir(Records()).filePath(name + QStringLiteral(".ran")));
    return record.open(QIODevice::ReadOnly) ? QString::fromUtf8(record.readAll()) : QString();
  }

  struct TStart {
    bool ended = false;  // by itself, not by a signal
    int exitCode = -1;
    QString output, error;
  };
  TStart Start(const QProcessEnvironment& environment, const QString& workingFolder = {}) {
    QProcess quillon;
    quillon.setProcessEnvironment(environment);
    quillon.setWorkingDirectory(workingFolder.isEmpty() ? dir.path() : workingFolder);
    quillon.start(Program(), {});
    TStart start;
    start.ended = WaitUntil([&] { return quillon.state() == QProcess::NotRunning; }) &&
                  quillon.exitStatus() == QProcess::NormalExit;
    start.exitCode = quillon.exitCode();
    start.output = QString::fromLocal8Bit(quillon.readAllStandardOutput());
    start.error = QString::fromLocal8Bit(quillon.readAllStandardError());
    return start;
  }
  static QProcessEnvironment WithoutDisplay() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return environment;
  }

  QTemporaryDir dir;
};

void Copy(const QString& from, const QString& to, qint64 size = -1) {
  ASSERT_TRUE(QFile::copy(from, to)) << qPrintable(from);
  if (size >= 0) {
    ASSERT_TRUE(QFile::resize(to, size));
  }
}

// The built library's ELF header with another machine in it: a library built for another kind of computer.
void OtherMachine(const QString& to) {
  QFile built(QStringLiteral(QUILLON_PROGRAM_LIBRARY_FILE));
  ASSERT_TRUE(built.open(QIODevice::ReadOnly));
  QByteArray header = built.read(sizeof(Elf64_Ehdr));
  ASSERT_EQ(header.size(), qsizetype(sizeof(Elf64_Ehdr)));
  const Elf64_Half other = EM_AARCH64 == reinterpret_cast<const Elf64_Ehdr*>(header.constData())->e_machine
                               ? EM_X86_64
                               : EM_AARCH64;
  std::memcpy(header.data() + offsetof(Elf64_Ehdr, e_machine), &other, sizeof other);
  QFile file(to);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(header);
}

TEST_F(FirstStep, ALibraryThatCannotServeEndsTheStartWithItsReason) {
  const QString built = QStringLiteral(QUILLON_PROGRAM_LIBRARY_FILE);
  const qint64 size = QFileInfo(built).size();
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;  // the library beside the program
    QString reason;
  } cases[] = {
      {"missing", [](const QString&) {}, QStringLiteral("is neither in ")},
      {"cut within its code", [&](const QString& to) { Copy(built, to, 65536); },
       QStringLiteral("is incomplete (65536 of at least ")},
      {"cut by its last byte", [&](const QString& to) { Copy(built, to, size - 1); },
       QStringLiteral("is incomplete (%1 of at least %2 bytes)").arg(size - 1).arg(size)},
      {"empty", [&](const QString& to) { Copy(built, to, 0); }, QStringLiteral("is no shared library (no ELF file)")},
      {"a text",
       [](const QString& to) {
         QFile text(to);
         ASSERT_TRUE(text.open(QIODevice::WriteOnly));
         text.write("no library\n");
       },
       QStringLiteral("is no shared library (no ELF file)")},
      {"of another computer", OtherMachine, QStringLiteral("is built for another kind of computer")},
      {"a folder", [](const QString& to) { ASSERT_TRUE(QDir().mkdir(to)); }, QStringLiteral("is no file")},
      {"a library that holds no program",
       [](const QString& to) { Copy(QStringLiteral(QUILLON_TEMPLATE_FILE), to); }, QStringLiteral("holds no program")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QFile::remove(LibraryBeside());
    QDir(LibraryBeside()).removeRecursively();
    c.make(LibraryBeside());
    const TStart start = Start(WithoutDisplay());
    EXPECT_TRUE(start.ended) << "ended by a signal";
    EXPECT_EQ(start.exitCode, 1);
    EXPECT_TRUE(start.error.startsWith(QStringLiteral("Quillon cannot start: "))) << qPrintable(start.error);
    EXPECT_TRUE(start.error.contains(c.reason)) << qPrintable(start.error);
    EXPECT_EQ(start.error.count(u'\n'), 1) << qPrintable(start.error);
    EXPECT_EQ(start.output, QString());
  }
}

// The message goes to notify-send, else to the first message program there: those of PATH's absolute folders only,
// with the signals unblocked that the first step blocks. Programs of the same names in the working folder, named by
// PATH's empty, "." and relative entries, are never run; without a display none is.
TEST_F(FirstStep, WhereADisplayIsThereTheReasonShowsOnTheScreen) {
  const QString tools = dir.filePath(QStringLiteral("tools"));
  const QString planted = dir.filePath(QStringLiteral("planted"));
  for (const char* program : {"notify-send", "zenity", "kdialog", "xmessage"}) {
    const QString name = QString::fromLatin1(program);
    Tool(planted, name, 0, QStringLiteral("planted"));
    Tool(planted + QStringLiteral("/relative"), name, 0, QStringLiteral("planted"));
  }
  QProcessEnvironment environment = WithoutDisplay();
  environment.insert(QStringLiteral("PATH"), QStringLiteral(":.:relative:%1:/usr/bin:/bin").arg(tools));
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
  const QString reason = QStringLiteral("its library %1 is neither in ").arg(Library);
  // What the program of that name was given; it ran with the signals to end unblocked.
  auto shown = [&](const QString& name) {
    const QStringList lines = Ran(name).split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression blockedLine(QStringLiteral("^SigBlk:\\s+([0-9a-f]+)$"));
    const QRegularExpressionMatch blocked = blockedLine.match(lines.isEmpty() ? QString() : lines.last());
    const qulonglong ends = (1ULL << (SIGHUP - 1)) | (1ULL << (SIGINT - 1)) | (1ULL << (SIGTERM - 1));
    EXPECT_TRUE(blocked.hasMatch() && (blocked.captured(1).toULongLong(nullptr, 16) & ends) == 0)
        << qPrintable(name) << " ran with signals to end blocked: " << qPrintable(Ran(name));
    return lines;
  };

  Tool(tools, QStringLiteral("notify-send"), 0);
  Tool(tools, QStringLiteral("zenity"), 0);
  TStart start = Start(environment, planted);
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_TRUE(start.error.contains(reason)) << qPrintable(start.error);
  const QStringList notification = shown(QStringLiteral("notify-send"));
  ASSERT_GE(notification.size(), 3);
  EXPECT_EQ(notification[notification.size() - 3], QStringLiteral("Quillon cannot start"));
  EXPECT_TRUE(notification[notification.size() - 2].startsWith(reason)) << qPrintable(notification.join(u'|'));
  EXPECT_EQ(Ran(QStringLiteral("zenity")), QString()) << "a message window after the notification";

  // No notification service takes it: the first message program found shows it.
  EXPECT_EQ(Ran(QStringLiteral("planted")), QString()) << "a program of the working folder ran";
  QDir(Records()).removeRecursively();
  Tool(tools, QStringLiteral("notify-send"), 1);
  Tool(tools, QStringLiteral("xmessage"), 0);
  start = Start(environment, planted);
  EXPECT_EQ(start.exitCode, 1);
  // Its text in lines that fit a screen, for a window that shows them as they are.
  const QStringList window = shown(QStringLiteral("zenity"));
  ASSERT_GE(window.size(), 3);
  EXPECT_EQ(window.first(), QStringLiteral("--error"));
  EXPECT_TRUE(window.join(u' ').contains(QStringLiteral("Quillon cannot start: ") + reason))
      << qPrintable(window.join(u'|'));
  for (const QString& line : window)
    EXPECT_LE(line.size(), 100) << qPrintable(line);
  EXPECT_EQ(Ran(QStringLiteral("xmessage")), QString()) << "a second message window";
  EXPECT_EQ(Ran(QStringLiteral("planted")), QString()) << "a program of the working folder ran";

  QDir(Records()).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(Records()));
  environment.remove(QStringLiteral("DISPLAY"));
  start = Start(environment, planted);
  EXPECT_EQ(start.exitCode, 1);
  EXPECT_TRUE(start.error.contains(reason)) << qPrintable(start.error);
  EXPECT_EQ(QDir(Records()).entryList(QDir::Files), QStringList()) << "a program ran without a display";
}

// A folder the program lies in, below the test's folder.
struct TFolderRow {
  const char* what;
  QString folder;
};

class FirstStepWhereItLies : public FirstStep, public ::testing::WithParamInterface<TFolderRow> {
protected:
  QString ProgramFolder() const override { return dir.filePath(GetParam().folder); }
};

// The message window's text is what standard error says, in lines of at most 100 characters wherever the program
// lies: a long path in it is broken as well, after a "/" where it has one.
TEST_P(FirstStepWhereItLies, TheMessageWindowsLinesFitTheScreen) {
  const QString tools = dir.filePath(QStringLiteral("tools"));
  Tool(tools, QStringLiteral("notify-send"), 1);
  Tool(tools, QStringLiteral("zenity"), 0);
  QProcessEnvironment environment = WithoutDisplay();
  environment.insert(QStringLiteral("PATH"), tools + QStringLiteral(":/usr/bin:/bin"));
  environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":4242"));
  const TStart start = Start(environment);
  EXPECT_EQ(start.exitCode, 1);
  ASSERT_TRUE(start.error.contains(QFileInfo(ProgramFolder()).canonicalFilePath())) << qPrintable(start.error);
  // What zenity was given: its options, the text from the line after --text on, and its blocked signals.
  QStringList lines = Ran(QStringLiteral("zenity")).split(u'\n', Qt::SkipEmptyParts);
  const qsizetype text = lines.indexOf(QStringLiteral("--text")) + 1;
  ASSERT_TRUE(text > 0 && lines.size() > text + 1) << qPrintable(lines.join(u'|'));
  lines = lines.mid(text, lines.size() - text - 1);
  for (const QString& line : lines)
    EXPECT_LE(line.size(), 100) << qPrintable(line);
  // Line breaks take the place of spaces or come between two characters.
  static const QRegularExpression space(QStringLiteral("\\s"));
  EXPECT_EQ(lines.join(QString()).remove(space), QString(start.error).remove(space));
}

INSTANTIATE_TEST_SUITE_P(
    EachFolder, FirstStepWhereItLies,
    ::testing::Values(TFolderRow{"in the test's folder", QStringLiteral("app")},
                      TFolderRow{"below a folder with a name of 200 characters", QString(200, u'q') + "/app"},
                      TFolderRow{"below 12 folders with names of 30 characters",
                                 (QString(29, u'f') + u'/').repeated(12) + "app"},
                      TFolderRow{"below folders with names with spaces",
                                 (QStringLiteral("a folder name with spaces ") + u'/').repeated(10) + "app"}),
    TRowNames());

}  // namespace
