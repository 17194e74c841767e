#pragma once

#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <exception>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The report of an exception that nothing else handled: the message, a details view with the technical report
// (exception, stack at the throw, system, processor, display, loaded modules, active controls), appended to the
// log file, and Send, which opens the bug-report page with the report in its address or, without a page, a mail.
// One dialog at a time; exceptions while it shows are ignored. GUI thread only.

// Module state, set by the main window's module initialisation.
extern QString ExceptionReportMailAddress;
extern QString ExceptionLogFile;        // settings folder + "Exception.log"
extern QString ExceptionReportTitle;    // "Quillon Error Report"
extern QString ExceptionDetailReportPage;  // a format with one %s, or empty for the mail

// The stack of the last throw of an exception object (captured when it was thrown, on any thread): lines
// "function + offset (module)"; empty when none was recorded. When is the time of the throw.
QStringList ThrownStack(const void* ExceptionObject, QString& When);

// Writes stamped reports to a log file.
class TSimpleExceptionLog {
public:
  // Empty: the program's folder + the program's name + "_Err.log".
  explicit TSimpleExceptionLog(const QString& ALogFileName = QString());
  ~TSimpleExceptionLog();
  void OpenLog();
  void CloseLog();
  // Each line right-trimmed, indented by Indent blanks, ended with "\r\n".
  void Write(const QString& Text, int Indent = 0);
  void Write(const QStringList& Strings, int Indent = 0);
  // SeparatorLen 0 means 100, at least 20.
  void WriteStamp(int SeparatorLen = 0);
  const QString& LogFileName() const { return FLogFileName; }

private:
  QString FLogFileName;
  QFile fFile;
  bool FLogWasEmpty = false;
};

// What the dialog reports of an exception.
struct TExceptionInfo {
  QString Message;
  QString ClassName;
  const void* Object = nullptr;  // the thrown object, for its stack
  bool FromThread = false;
  QString ThreadInfo;
};

// Message and class of the exception, with the object for its stack.
TExceptionInfo DescribeException(const std::exception_ptr& E);

class TExceptionDialog : public QDialog {
  Q_OBJECT
public:
  explicit TExceptionDialog(QWidget* Owner = nullptr);
  ~TExceptionDialog() override;

  // The application's handler of an exception that escaped an event handler on the GUI thread.
  static void ExceptionHandler(const std::exception_ptr& E);
  // The handler of an exception that ended a worker thread, run on the GUI thread.
  static void ExceptionThreadHandler(const std::exception_ptr& E);
  // Shows the dialog for the exception unless one shows already.
  static void ShowException(const TExceptionInfo& Info);
  static bool Showing();

  QString GetReportAsText() const;
  void CopyReportToClipboard();
  // Builds the report sections and writes the report to the log; enables the buttons.
  void BuildDetails();
  // One second of the countdown; at 0 the dialog closes.
  void Timer1Timer();
  void DetailsBtnClick();
  void Button1Click();
  bool DetailsVisible() const { return FDetailsVisible; }

  QLabel* Label1;
  QPlainTextEdit* TextLabel;
  QLabel* lbClose;
  QPushButton* DetailsBtn;
  QPushButton* Button1;
  QPushButton* OkBtn;
  QPlainTextEdit* DetailsMemo;
  QTimer* Timer1;
  int TimerTag = 31;

protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

private:
  void Fill(const TExceptionInfo& Info);
  void UpdateTextLabelScrollBar();
  void SetDetailsVisible(bool Value);
  void StopCountdown();

  QStringList fShortDetails;
  TSimpleExceptionLog FSimpleLog;
  int FFullHeight = 0;
  int FNonDetailsHeight = 0;
  bool FDetailsVisible = true;
  bool FIsMainThead = true;
  bool fDetailsBuilt = false;
  bool fDetailsPosted = false;
  QPointer<QWidget> FLastActiveControl;
  const void* fExceptionObject = nullptr;
};

// Installs ExceptionHandler for the GUI thread's events (through the application class of main) and
// ExceptionThreadHandler for worker threads.
void InitializeExceptionDlg();
void FinalizeExceptionDlg();

#include <QApplication>

// The program's application object: an exception that escapes an event handler ends in the exception report
// instead of ending the program.
class TQuillonApplication : public QApplication {
public:
  TQuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;
};
