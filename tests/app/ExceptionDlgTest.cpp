/*
 * Drives the modal exception dialog end to end. Each test arms WhenShown before raising, because
 * Raise hands the exception to TExceptionDialog::ExceptionHandler, which blocks in the dialog's
 * modal loop until the armed timer finds the dialog, runs the test's actions and closes it. The
 * fixture points ExceptionLogFile into a fresh temporary directory and clears the report page
 * before each test. The tests cover the shown message and report, the countdown, the details
 * toggle, reentry while showing, worker-thread exceptions, sending a report, and the plain
 * TSimpleExceptionLog writer.
 */
#include "app/ExceptionDlg.h"
#include "base/Exception.h"
#include "cloud/MirelBrowseURL.h"
#include "model/MirelThreads.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QFileInfo>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Returns an empty array when the file can't be opened, such as a log that was never written.
QByteArray ReadAll(const QString& fileName) {
  QFile file(fileName);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Recurses depth times before throwing, so the report's stack holds several frames of this
// function.
[[noreturn]] void ThrowDeep(int depth) {
  if (depth == 0)
    throw EConvertError("'x' is not a valid integer value");
  ThrowDeep(depth - 1);
}

// Runs Act on the dialog once it shows (inside its modal loop), then closes it unless Act did.
class ExceptionDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ExceptionLogFile = dir.path() + "/Exception.log";
    // Cleared so no test inherits a report page set by another.
    ExceptionDetailReportPage.clear();
  }
  void TearDown() override { ExceptionLogFile.clear(); }

  // Must be called before Raise. The timer ticks every 5 ms from the event loop that the modal
  // dialog runs, and acts only once the active modal widget is a TExceptionDialog. It stops and
  // deletes itself after the first match, so each call handles one dialog.
  void WhenShown(std::function<void(TExceptionDialog&)> Act) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, Act] {
      auto* dialog = qobject_cast<TExceptionDialog*>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      poll->stop();
      poll->deleteLater();
      QCoreApplication::processEvents();  // the details are built after the first paint
      Act(*dialog);
      // Act may already have closed the dialog, as the countdown test does; accept only runs when
      // it is still open.
      if (dialog->isVisible())
        dialog->accept();
    });
    poll->start();
  }

  void Raise(const std::function<void()>& f) {
    try {
      f();
    } catch (...) {
      // The caught exception travels as an exception_ptr, so Exception subclasses and standard
      // exceptions reach the same handler.
      TExceptionDialog::ExceptionHandler(std::current_exception());
    }
  }

  QTemporaryDir dir;
};

// The label shows the message with CR LF turned into LF and a full stop added unless one already
// ends it. The report repeats that text with CR LF line ends, then a blank line and the original
// message after "Exception message: ".
TEST_F(ExceptionDialogTest, TheMessageEndsWithAFullStopAndTheReportHasTheThrowsStack) {
  struct Case {
    QString message;
    QString shown;
  };
  for (const Case& c : {Case{"Oops", "Oops."}, Case{"Done.", "Done."}, Case{"Two\r\nlines", "Two\nlines."}}) {
    QString shown, report;
    WhenShown([&](TExceptionDialog& d) {
      shown = d.TextLabel->toPlainText();
      report = d.GetReportAsText();
    });
    Raise([&c] { throw Exception(c.message); });
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(report.startsWith(QString(c.shown).replace("\n", "\r\n") + "\r\n\r\nException message: " + c.message))
        << report.left(200).toStdString();
  }

  QString report;
  bool detailsEnabled = false;
  WhenShown([&](TExceptionDialog& d) {
    report = d.GetReportAsText();
    detailsEnabled = d.DetailsBtn->isEnabled() && d.OkBtn->isEnabled();
  });
  Raise([] { ThrowDeep(3); });
  EXPECT_TRUE(detailsEnabled);
  // Sections the report carries; the stack line names the test binary with a hexadecimal offset.
  for (const char* part : {"Exception class: EConvertError", "Stack list, generated ", "(quillon_app_tests + 0x",
                           "System   : ",
                           "Processor: ", "Display  : ", "List of loaded modules:"})
    EXPECT_TRUE(report.contains(part)) << part;
}

// Timer1 is stopped so each Timer1Timer call is one tick. The first tick shows 30 seconds and the
// thirtieth shows 1 with the dialog still open; the thirty-first closes it.
TEST_F(ExceptionDialogTest, TheDialogCountsDownAndClosesItselfAfter31Seconds) {
  QStringList texts;
  bool closedAtEnd = false, openBefore = false;
  WhenShown([&](TExceptionDialog& d) {
    d.Timer1->stop();  // the test ticks it
    d.Timer1Timer();
    texts << d.lbClose->text();
    for (int i = 2; i <= 30; ++i)
      d.Timer1Timer();
    texts << d.lbClose->text();
    openBefore = d.isVisible();
    d.Timer1Timer();
    closedAtEnd = !d.isVisible();
  });
  Raise([] { throw std::runtime_error("late"); });
  EXPECT_EQ(texts, QStringList({"Dialog will automatically close in 30 seconds",
                                "Dialog will automatically close in 1 seconds"}));
  EXPECT_TRUE(openBefore);
  EXPECT_TRUE(closedAtEnd);
}

// Opening the details makes the dialog more than 100 pixels taller, flips the button caption,
// stops the countdown and blanks its label. Ctrl+C in the details memo puts the whole report on
// the clipboard, and a second click returns to the compact height.
TEST_F(ExceptionDialogTest, DetailsStopTheCountdownAndTogglingTwiceRestoresTheHeight) {
  int compact = 0, full = 0, again = 0;
  QString caption, copied, report;
  bool timerStopped = false;
  WhenShown([&](TExceptionDialog& d) {
    compact = d.height();
    d.DetailsBtnClick();
    d.DetailsMemo->setFocus();
    QTest::keyClick(d.DetailsMemo, Qt::Key_C, Qt::ControlModifier);
    copied = QGuiApplication::clipboard()->text();
    report = d.GetReportAsText();
    full = d.height();
    caption = d.DetailsBtn->text();
    timerStopped = !d.Timer1->isActive() && d.lbClose->text().isEmpty();
    d.DetailsBtnClick();
    again = d.height();
  });
  Raise([] { throw Exception("details"); });
  EXPECT_GT(full, compact + 100);
  EXPECT_EQ(again, compact);
  EXPECT_EQ(caption, "<< &Details");
  EXPECT_EQ(copied, report) << "Ctrl+C in the details copies the whole report";
  EXPECT_TRUE(timerStopped);
}

// A second exception handled while the dialog is showing opens no dialog and writes nothing to the
// log. Each handled exception appends its report to ExceptionLogFile after the earlier ones.
TEST_F(ExceptionDialogTest, ASecondExceptionWhileTheDialogShowsIsIgnoredAndTheLogGrowsByOneReportEach) {
  int dialogs = 0;
  auto extra = std::make_shared<int>(0);
  WhenShown([&](TExceptionDialog& d) {
    ++dialogs;
    EXPECT_TRUE(TExceptionDialog::Showing());
    // A second dialog would block here in its own loop: this closes it and counts it.
    QTimer::singleShot(0, [extra, outer = &d] {
      auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      if (modal && modal != outer) {
        ++*extra;
        modal->reject();
      }
    });
    try {
      throw Exception("second");
    } catch (...) {
      TExceptionDialog::ExceptionHandler(std::current_exception());
    }
  });
  Raise([] { throw Exception("first"); });
  // Lets the pending single-shot run before its counter is read.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(*extra, 0);
  EXPECT_FALSE(TExceptionDialog::Showing());
  const QByteArray once = ReadAll(ExceptionLogFile);
  EXPECT_TRUE(once.startsWith("first.\r\n\r\nException message: first\r\n"));
  EXPECT_FALSE(once.contains("second"));

  WhenShown([](TExceptionDialog&) {});
  Raise([] { throw Exception("third"); });
  const QByteArray twice = ReadAll(ExceptionLogFile);
  // The third report is appended after the first, leaving the earlier bytes as they were.
  EXPECT_TRUE(twice.startsWith(once));
  EXPECT_TRUE(twice.mid(once.size()).startsWith("third.\r\n\r\nException message: third"));
}

// After InitializeExceptionDlg, an exception escaping a TMirelThread's Execute is shown by the
// dialog on the GUI thread, and the report names the thread as a worker.
TEST_F(ExceptionDialogTest, AWorkerThreadsExceptionReachesTheDialogOnTheGuiThread) {
  class TFailing : public TMirelThread {
  protected:
    void Execute() override { throw Exception("worker failed"); }
  };
  InitializeExceptionDlg();
  QString report;
  WhenShown([&](TExceptionDialog& d) { report = d.GetReportAsText(); });
  {
    TFailing thread;
    thread.Start();
    // The worker waits on the GUI thread's answer; the dialog runs here.
    ASSERT_TRUE(WaitUntil([&] { return !report.isEmpty(); }));
    // The thread is joined and destroyed before FinalizeExceptionDlg undoes the setup.
    thread.WaitFor();
  }
  FinalizeExceptionDlg();
  EXPECT_TRUE(report.contains("Exception message: worker failed"));
  EXPECT_TRUE(report.contains("Thread: a worker thread"));
}

// Send fills the %s in ExceptionDetailReportPage with the percent-encoded report up to the stack
// and opens that URL. With no page but a mail address, it opens a mailto URL carrying the report
// instead.
TEST_F(ExceptionDialogTest, SendOpensTheReportPageWithTheShortReportOrAMail) {
  std::vector<QUrl> opened;
  // The third callback records each URL instead of opening it and returns true; the other two
  // return an empty string and false.
  SetBrowseLauncher({[] { return QString(); }, [](const QString&, const QStringList&) { return false; },
                     [&opened](const QUrl& url) {
                       opened.push_back(url);
                       return true;
                     }});
  ExceptionDetailReportPage = "https://www.quillon.example/bugreport/?detail-report=%s";
  WhenShown([](TExceptionDialog& d) { d.Button1Click(); });
  Raise([] { throw Exception("send me & more"); });
  ExceptionDetailReportPage.clear();
  ExceptionReportMailAddress = "bugreport@quillon.example";
  WhenShown([](TExceptionDialog& d) { d.Button1Click(); });
  Raise([] { throw Exception("mail me"); });
  SetBrowseLauncher({});
  ASSERT_EQ(opened.size(), 2u);
  const QString page = opened[0].toString(QUrl::FullyEncoded);
  EXPECT_TRUE(page.startsWith("https://www.quillon.example/bugreport/?detail-report=")) << page.toStdString();
  // Everything after detail-report=, decoded back, is the short report, ampersand included.
  const QString details = QUrl::fromPercentEncoding(page.section("detail-report=", 1).toLatin1());
  EXPECT_TRUE(details.contains("Exception message: send me & more")) << details.toStdString();
  EXPECT_FALSE(details.contains("List of loaded modules")) << "only the report up to the stack";
  EXPECT_EQ(opened[1].scheme(), "mailto");
  EXPECT_TRUE(opened[1].toString().contains("bugreport@quillon.example"));
  EXPECT_TRUE(QUrl::fromPercentEncoding(opened[1].toEncoded()).contains("Exception message: mail me"));
}

// WriteStamp draws a frame of '=' as wide as asked but no narrower than 20, with a line between
// that opens with "= " and closes with " =" at the same width. Write trims trailing spaces from
// each line and indents it by the given count. Lines end in CR LF, so splitting on LF leaves a
// trailing CR, and a stamp written to a file that already has content is preceded by a blank line.
TEST(SimpleExceptionLog, StampsSeparateReportsAndLinesAreTrimmedAndIndented) {
  QTemporaryDir dir;
  const QString name = dir.path() + "/simple.log";
  {
    TSimpleExceptionLog log(name);
    log.WriteStamp(30);
    log.Write("first line   \nsecond", 2);
    log.CloseLog();
    log.WriteStamp(5);  // at least 20
    log.CloseLog();
  }
  const QList<QByteArray> lines = ReadAll(name).split('\n');
  ASSERT_GE(lines.size(), 10);
  EXPECT_EQ(lines[0], QByteArray(30, '=') + "\r");
  EXPECT_TRUE(lines[1].startsWith("= ") && lines[1].endsWith(" =\r") && lines[1].size() == 31) << lines[1].data();
  EXPECT_EQ(lines[3], "  first line\r");
  EXPECT_EQ(lines[4], "  second\r");
  EXPECT_EQ(lines[5], "\r") << "a blank line before the next stamp of a file that was not empty";
  EXPECT_EQ(lines[6], QByteArray(20, '=') + "\r");
  // A default-constructed log sits in the executable's directory, named after the executable with
  // _Err.log appended.
  EXPECT_EQ(TSimpleExceptionLog().LogFileName(), QCoreApplication::applicationDirPath() + "/" +
                                                     QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName() +
                                                     "_Err.log");
}

}  // namespace
