// The X clipboard read through a connection of the program's own, on any thread: another program's text and HTML,
// small or sent in parts (a log of 19 MB), each as it was copied; the primary selection apart from the clipboard; a
// clipboard nobody holds has no formats; an owner that never answers is given up once Stop says so.

#include "platform/X11Selection.h"
#include "support/Wait.h"
#include "support/XServer.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class X11Selection : public ::testing::Test {
protected:
  void SetUp() override {
    if (!TXServer::Available())
      GTEST_SKIP() << "Xvfb and xwininfo (packages xvfb and x11-utils, installed by scripts/setup) are needed";
    ASSERT_TRUE(folder.isValid());
    QString why;
    display = server.Start(why).toLocal8Bit();
    ASSERT_FALSE(display.isEmpty()) << qPrintable(why);
  }
  void TearDown() override {
    if (owner.state() != QProcess::NotRunning) {
      owner.kill();
      owner.waitForFinished();
    }
  }

  // Another program holds the clipboard with the texts given (quillon_clipboard_owner's arguments, a text's file
  // made of it), until the test ends.
  void Hold(const QString& Mode, const QStringList& Texts = {}) {
    QStringList arguments{Mode};
    for (const QString& text : Texts) {
      QFile file(folder.filePath(QStringLiteral("text%1").arg(arguments.size())));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(text.toUtf8());
      arguments << file.fileName();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), QString::fromLocal8Bit(display));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    owner.setProcessEnvironment(environment);
    owner.start(QStringLiteral(QUILLON_CLIPBOARD_OWNER), arguments);
    ASSERT_TRUE(WaitUntil([this] { return owner.canReadLine() || owner.state() == QProcess::NotRunning; },
                          StartBoundMs));
    ASSERT_EQ(owner.readLine(), "ready\n") << owner.readAllStandardError().toStdString();
  }

  std::unique_ptr<QMimeData> Fetch(QClipboard::Mode Mode = QClipboard::Clipboard,
                                   const std::function<bool()>& Stop = {}) {
    return FetchX11Selection(display, Mode, Stop);
  }

  TXServer server;
  QByteArray display;
  QTemporaryDir folder;
  QProcess owner;
};

TEST_F(X11Selection, AnotherProgramsTextComesAsItWasCopied) {
  const QString text = QStringLiteral("Zwei Zeilen \u00e4\u00f6\u00fc \u20ac\nund \U0001F600 mehr");
  ASSERT_NO_FATAL_FAILURE(Hold(QStringLiteral("text"), {text}));
  const std::unique_ptr<QMimeData> data = Fetch();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList{"text/plain"});
  EXPECT_TRUE(data->hasText());
  EXPECT_FALSE(data->hasHtml());
  EXPECT_EQ(data->text(), text);
  EXPECT_EQ(Fetch(QClipboard::Selection)->formats(), QStringList()) << "the primary selection is another's";
}

// 19 MB, more than the X server takes in one property: the owner sends it in parts.
TEST_F(X11Selection, ALogOf19MBComesWholeInParts) {
  const QString log = QStringLiteral("06:00 INFO 0000001\n").repeated(1000000);
  ASSERT_NO_FATAL_FAILURE(Hold(QStringLiteral("text"), {log}));
  const std::unique_ptr<QMimeData> data = Fetch();
  ASSERT_NE(data, nullptr);
  const QString text = data->text();
  EXPECT_EQ(text.size(), log.size());
  EXPECT_TRUE(text == log) << "the log came otherwise than it was copied";
}

TEST_F(X11Selection, HtmlComesWithItsOwnPlainText) {
  const QString html = "<h1>First</h1>" + QStringLiteral("<br>").repeated(1000000) + "<h1>Second \u00e9</h1>";
  ASSERT_NO_FATAL_FAILURE(Hold(QStringLiteral("html"), {html, QStringLiteral("First Second \u00e9")}));
  const std::unique_ptr<QMimeData> data = Fetch();
  ASSERT_NE(data, nullptr);
  EXPECT_TRUE(data->hasHtml());
  EXPECT_TRUE(data->hasText());
  EXPECT_TRUE(data->html() == html) << data->html().left(100).toStdString();
  EXPECT_EQ(data->text(), "First Second \u00e9");
}

TEST_F(X11Selection, AClipboardNobodyHoldsHasNoFormats) {
  const std::unique_ptr<QMimeData> data = Fetch();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->formats(), QStringList());
  EXPECT_EQ(data->text(), QString());
}

// The owner takes the request and never answers: the read looks at Stop between its waits and gives up once it says
// so, with nothing.
TEST_F(X11Selection, AnOwnerThatNeverAnswersIsGivenUpOnceStopSaysSo) {
  ASSERT_NO_FATAL_FAILURE(Hold(QStringLiteral("silent")));
  int looks = 0;
  const std::unique_ptr<QMimeData> data = Fetch(QClipboard::Clipboard, [&looks] { return ++looks > 2; });
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(data->formats(), QStringList());
  EXPECT_EQ(data->text(), QString());
}

TEST(X11SelectionWithoutAServer, GivesNothing) {
  EXPECT_EQ(FetchX11Selection(TXServer::DisplayNobodyServes().toLocal8Bit(), QClipboard::Clipboard, {}), nullptr);
}

}  // namespace
