// The program: module initialisations, the single-instance guard, the data folder's lock, the main window and the
// message loop.

#include "CommandLine.h"
#include "ExceptionDlg.h"
#include "MainFormDialogs.h"
#include "MirelUtils.h"
#include "QuickHelpIntro.h"
#include "QuillonAlert.h"
#include "StartFailure.h"
#include "base/ApplicationEnd.h"
#include "base/Exception.h"
#include "cloud/MirelDownload.h"
#include "cloud/QuillonCloud.h"
#include "cloud/UpdateUnit.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelDPI.h"
#include "controls/Dialogs.h"
#include "controls/LinePaste.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "controls/OutsideText.h"
#include "controls/PlainText.h"
#include "base/SysUtils.h"
#include "base/TypedNumber.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonCloudServices.h"
#include "model/QuillonUIServices.h"
#include "model/QuillonUnit.h"
#include "platform/AtomicFile.h"
#include "platform/DataFolderLock.h"
#include "platform/Display.h"
#include "platform/Folders.h"
#include "platform/Registry.h"
#include "platform/SessionEvents.h"
#include "platform/SingleInstance.h"
#include "platform/X11Selection.h"
#include "reports/QuillonPrintPdf.h"
#include "quillonMainFormUnit.h"

#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <optional>

namespace {

// How often the start looks whether a signal to end came, to close its questions.
constexpr int StartEndLookMs = 100;

// Asked by the start between its steps and between the pieces of work of its long ones (the data file's read, the
// model, the project list's and the activity table's fills): whether it ends there. Each look is also the sign that
// the start moves on, by which a later start knows that this one will take it.
bool StartEnds(TStartStep) {
  NoteProgress();
  return EndAsked();
}

// The exit code of the process, which ends with code unless a signal to end came: that ends the program in order
// wherever it meets it, with exit code 0. The journal says what asked the program to end: a signal, logind's
// PrepareForShutdown or the session manager.
int Ended(int code) {
  if (const QString cause = EndCause(); !cause.isEmpty())
    PrintToJournal(QStringLiteral("Quillon ended on %1.").arg(cause));
  return EndSignal() != 0 ? 0 : code;
}

void InitializeModules() {
  InitDpiScaling();
  InitializeMirelDownload();
  // Numbers are typed, shown and exported in the separators of the user's locale.
  TakeLocaleNumbers(FormatSettings());
  InitGridFormatSettings();
  SetIconLibraryFile(ProgramFilesFolder() + QStringLiteral("quillon.icl"));
  GetIconListLibrary();
  InstallDesktopPanel();
  InitializeQuillonUnit();
  UseCloudSecretService(true);
  InitializeQuillonREST();
  InitializeQuillonCloud();
  InstallUpdateChecker();
  SetShowMessageFunction(
      [](const QString& text) { ShowMessageBox(QMessageBox::Information, QStringLiteral("Quillon"), text); });
  InitializeExceptionDlg();
  InitializeQuillonMainFormUnit();
  ExceptionLogFile = IncludeTrailingPathDelimiter(GetSettingsFolder()) + QStringLiteral("Exception.log");
}

// WriteLanguageChoice false: a start that may not touch any file ends.
void FinalizeModules(bool WriteLanguageChoice = true) {
  if (WriteLanguageChoice) {
    SaveLanguageChoice();
    FinalizeMirelDownload();
  }
  FinalizeMirelUtils();
  FinalizeQuickHelpIntro();
  FinalizeExceptionDlg();
  SetShowMessageFunction({});
  // After the save for close: an exchange still running is cut off, the waiting ones are dropped.
  FinalizeQuillonREST();
  FinalizeQuillonCloud();
  FinalizeQuillonUnit();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FinalizeQuillonAlert();
}

// The journal's line of a start that waits for the running instance.
QString WaitingText(qint64 pid, TInstanceState state) {
  switch (state) {
  case TInstanceState::isEnding:
    return QStringLiteral("waiting for the Quillon that is ending (process %1) to end.").arg(pid);
  case TInstanceState::isSaving:
    return QStringLiteral("waiting for the Quillon that is saving (process %1) to take this start.").arg(pid);
  case TInstanceState::isStarting:
  case TInstanceState::isRunning:
    break;
  }
  return QStringLiteral("waiting for the Quillon that is starting (process %1) to take this start.").arg(pid);
}

// True when this process holds the data folder, or when the folder takes no lock file: the user is told why (a
// read-only folder takes no save either until it is mended, and each save then fails with its reason), and the data
// can still be read. False when another process holds it, or when what stands at the lock file's name keeps any lock
// file from it while saves there would succeed (two processes would write the same folder): the user is told, and
// the start ends without touching the folder.
bool HoldDataFolder(TDataFolderLock& lock) {
  switch (lock.Lock()) {
  case TDataFolderLockState::dlLocked:
    return true;
  case TDataFolderLockState::dlUnavailable: {
    const QString text = lock.UnwritableText();
    PrintToJournal(text);
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Quillon"), text);
    return true;
  }
  case TDataFolderLockState::dlHeld:
  case TDataFolderLockState::dlBlocked:
    break;
  }
  const QString text = lock.ErrorText() + QStringLiteral("\nQuillon will be closed.");
  PrintToJournal(text);
  ShowMessageBox(QMessageBox::Critical, QStringLiteral("Quillon"), text);
  return false;
}

// Settings that cannot be written are told with their reason, on the screen and in the journal, unless they lie in
// the data folder, which was told as such (HoldDataFolder).
void TellUnwritableSettings(const QString& text, const TDataFolderLock& lock) {
  if (text.isEmpty() || (!lock.Locked() && QDir::cleanPath(SettingsFolder()) == QDir::cleanPath(GetDataFolder())))
    return;
  PrintToJournal(text);
  ShowMessageBox(QMessageBox::Warning, QStringLiteral("Quillon"), text);
}

// The exit code of a start that the command line ends (its answer written), or nothing when the start goes on.
std::optional<int> AnswerCommandLine(const QStringList& arguments) {
  const TCommandLineAnswer answer = ReadCommandLine(arguments);
  if (answer.Run)
    return std::nullopt;
  std::fputs(answer.Output.toLocal8Bit().constData(), stdout);
  std::fputs(answer.Error.toLocal8Bit().constData(), stderr);
  std::fflush(stdout);
  return answer.ExitCode;
}

}  // namespace

// Entered by the program's first step (Launch.cpp), which blocks the signals to end while this library loads.
extern "C" [[gnu::visibility("default")]] int QuillonMain(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  // A command line that only asks, or that is wrong, is answered before anything starts (without a display).
  if (const std::optional<int> answered = AnswerCommandLine(arguments))
    return *answered;
  // Before anything else: a signal to end that comes during the start ends it at the start's next step (and the
  // program, once its main window runs, as at any other time), never by the signal's default action; one that came
  // while the program's libraries loaded comes now.
  InstallEndSignalHandlers();
  IgnoreFileSizeSignal();
  // Qt ends the process where its platform cannot be reached, with advice that does not fit: a start without a
  // display says so itself. A signal to end that comes while a display is looked for ends the start there.
  const QString why = WhyNoDisplay(arguments);
  if (EndAsked())
    return Ended(0);
  if (!why.isEmpty()) {
    const QString reason = QStringLiteral("there is no display to show its windows on (%1).").arg(why);
    TellStartFailure(reason.toLocal8Bit().constData());
    return Ended(1);
  }
  InitializeMirelDPI();
  TQuillonApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  // The desktop entry's name: Wayland's application id, by which the desktop finds the entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(QUILLON_ID));
  QApplication::setQuitOnLastWindowClosed(false);
  // Pastes and drops into every line edit bounded as the text boxes' are; another program's clipboard read off the GUI
  // thread, through a connection of its own to the X server.
  const TLinePastes linePastes;
  if (QGuiApplication::platformName() == QStringLiteral("xcb"))
    SetClipboardFetch([display = XDisplayName(arguments)](QClipboard::Mode Mode, const std::function<bool()>& Stop) {
      return FetchX11Selection(display, Mode, Stop);
    });
  // Until the main window takes the signals, the questions of the start close unanswered once one came, those that
  // open later as well: each question's end goes on to the end of the start.
  QTimer startQuestions;
  startQuestions.setInterval(StartEndLookMs);
  QObject::connect(&startQuestions, &QTimer::timeout, [] {
    if (EndAsked())
      CloseOpenQuestions();
  });
  startQuestions.start();

  // Before any module reads its settings: a start that only wakes the running instance, or that waits for one
  // that is ending, reads and writes none of them, and a start after such a wait reads what that end wrote.
  TSingleInstance instance;
  instance.RegisterInstanceMessage(QStringLiteral("QUIL_APP_INST"));
  // A start during another instance's end waits for that end, then runs; one during another's start or save waits
  // until that one takes its message (it shows its window once it is made), then ends.
  instance.OnWait = [](qint64 pid, TInstanceState state) { PrintToJournal(WaitingText(pid, state)); };
  instance.StopWaiting = EndAsked;
  switch (instance.CheckOtherInstance(QApplication::arguments().mid(1))) {
  case TInstanceCheck::icOther:
  case TInstanceCheck::icStopped:
    return Ended(0);
  case TInstanceCheck::icNoAnswer:
  case TInstanceCheck::icStillEnding:
    PrintToJournal(instance.ErrorText());
    ShowMessageBox(QMessageBox::Warning, QStringLiteral("Quillon"), instance.ErrorText());
    return Ended(1);
  case TInstanceCheck::icUndecided:
    // Two instances on one data file would overwrite each other's saves.
    ShowMessageBox(QMessageBox::Critical, QStringLiteral("Quillon"),
                   instance.ErrorText() + QStringLiteral("\nQuillon will be closed."));
    return Ended(1);
  case TInstanceCheck::icFirst:
    break;
  }
  if (const QString taken = TakeOverEarlierRegistry(); !taken.isEmpty())
    PrintToJournal(taken);
  // Before any module writes a setting: where none can be written, they are kept for the session.
  const QString unwritableSettings = HoldUnwritableSettings();
  InitializeModules();
  // What a PDF export of an ended process left behind.
  RemoveStalePdfPartsFolders();

  int result = 0;
  // One writer per data folder, whatever the session: held from before the data file is read until after the
  // last save and every module's end; a move of the data folder hands it to the new folder.
  try {
    HoldDataFolderLock(std::make_unique<TDataFolderLock>(GetDataFolder()));
    if (!HoldDataFolder(*HeldDataFolderLock()) || EndAsked()) {
      ReleaseDataFolderLock();
      FinalizeModules(false);
      return Ended(1);
    }
    TellUnwritableSettings(unwritableSettings, *HeldDataFolderLock());
    auto form = std::make_unique<TQuillonMainForm>(nullptr, nullptr, WriteFileAtomic, StartEnds);
    if (!form->Terminating()) {
      // A signal that came after the load's last look is taken as the event loop begins: the end of the program as
      // at any other time, with its save.
      TSessionEvents session;
      session.InstallSignalHandlers();
      session.ConnectLogind();
      form->AttachSessionEvents(session);
      startQuestions.stop();
      QObject::connect(&instance, &TSingleInstance::InstanceMessageReceived, form.get(),
                       [&form] { form->InstanceMessageReceived(); });
      QObject::connect(form.get(), &TQuillonMainForm::Ending, &instance, &TSingleInstance::StopTakingMessages);
      instance.MessageLoopBegins();
      // Without a notification area the window is the only way into the program.
      if (!QSystemTrayIcon::isSystemTrayAvailable())
        form->FormProperties(nullptr);
      result = QApplication::exec();
    }
  } catch (const Exception& e) {
    ShowMessageBox(QMessageBox::Critical, QStringLiteral("Quillon"), e.Message());
    result = 1;
  }
  FinalizeModules();
  ReleaseDataFolderLock();
  // The session's work is saved: a page or a paste still being built does not hold the end.
  const int code = Ended(result);
  EndWithoutWaitingForOutsideWork(code);
  return code;
}
