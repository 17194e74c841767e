// A start where no display answers (DISPLAY and WAYLAND_DISPLAY unset, or naming a display nobody serves, or the
// platform named by QT_QPA_PLATFORM or the command line's -platform unreachable) ends at once with the program's own
// reason, exit code 1 and no signal, touching nothing; a platform that needs no display (offscreen) starts as ever.

#include "support/PortableProgram.h"
#include "support/TableRows.h"
#include "support/Wait.h"
#include "support/XServer.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

class StartWithoutADisplay : public ::testing::TestWithParam<TNoDisplayRow> {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    QString why;
    program = PortableProgram(QStringLiteral(QUILLON_PROGRAM), folder.path(), why);
    ASSERT_FALSE(program.isEmpty()) << qPrintable(why);
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("runtime"), QFile::ReadOwner | QFile::WriteOwner |
                                                                        QFile::ExeOwner));
  }

  // The row's value, with the display nobody serves where it names NOBODY.
  static QString Value(QString value) { return value.replace(Nobody, TXServer::DisplayNobodyServes()); }

  QProcessEnvironment Environment() const {
    const TNoDisplayRow& row = GetParam();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    const std::pair<const char*, const char*> set[] = {
        {"DISPLAY", row.display}, {"WAYLAND_DISPLAY", row.wayland}, {"QT_QPA_PLATFORM", row.platform}};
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

}  // namespace
