// Pictures of the exception report, the relocation dialog, the main window's header with the debug memo, a tour
// balloon and the web pane (not a test: run it and look at the PNGs in DIR).
//   quillon_appmisc_shot DIR [--url http://127.0.0.1:8000/page.html]

#include "app/ExceptionDlg.h"
#include "app/QuickHelpIntro.h"
#include "app/QuillonWebViews.h"
#include "app/RelocateFrom.h"
#include "app/quillonMainFormUnit.h"
#include "base/Exception.h"
#include "controls/MirelTransparentButton.h"
#include "controls/QuickHelpBalloon.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// The output folder from the first argument; Save writes each picture into it and prints the
// file's path.
QString Folder;

void Save(QWidget* w, const QString& name) {
  const QString file = Folder + "/" + name;
  w->grab().save(file);
  std::printf("%s\n", qPrintable(file));
}

// Spins the event loop for ms milliseconds so that widgets lay out and paint before they are
// grabbed.
void Wait(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The exception dialog is shown modally from ExceptionHandler, so a timer polling every 20 ms
// finds it and takes the pictures; accepting the dialog ends its modal run and lets ExceptionShots
// return.
void ExceptionShots() {
  auto* poll = new QTimer;
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, [poll] {
    auto* dialog = qobject_cast<TExceptionDialog*>(QApplication::activeModalWidget());
    if (!dialog)
      return;
    // Stopped at once so that the dialog is handled only once; deleteLater frees the timer after
    // this slot has returned.
    poll->stop();
    poll->deleteLater();
    Wait(300);
    dialog->Timer1Timer();
    Save(dialog, "exception.png");
    dialog->DetailsBtnClick();
    Wait(200);
    Save(dialog, "exception_details.png");
    dialog->accept();
  });
  poll->start();
  try {
    throw EConvertError("'12,5x' is not a valid floating point value");
  } catch (...) {
    TExceptionDialog::ExceptionHandler(std::current_exception());
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("Quillon");
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DIR [--url URL]\n", argv[0]);
    return 2;
  }
  Folder = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(Folder);
  QString url;
  // Only a "--url" followed by a value counts; a "--url" given as the last argument is ignored.
  for (int i = 2; i + 1 < argc; ++i)
    if (QString::fromLocal8Bit(argv[i]) == "--url")
      url = QString::fromLocal8Bit(argv[i + 1]);

  // Configuration, the program's path and the exception log all lie in this temporary folder,
  // which is removed when dir goes out of scope at the end of main.
  QTemporaryDir dir;
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  QDir().mkpath(dir.path() + "/program");
  SetExecutablePath(dir.path() + "/program/quillon");
  ResetFolderCache();
  InitializeQuillonMainFormUnit();
  ExceptionLogFile = dir.path() + "/Exception.log";

  ExceptionShots();

  {
    // Scoped so that the relocation dialog is destroyed right after its picture is saved.
    TRelocateFrom relocate;
    relocate.SetCurrentLocation(GetDataFolder());
    relocate.show();
    relocate.deCopyNewLocation->setText(dir.path() + "/Elsewhere");
    Wait(200);
    Save(&relocate, "relocate.png");
  }

  TQuillonMainForm form;
  form.mmDebug->show();
  for (const char* line : {"ListProjects: POST https://sync.quillon.example/quil104.php?ListProjects", "_ 200 OK (84 ms)",
                           "Sync: 3 projects, 12 activities sent", "_ reply applied"})
    form.AddDebugLine(line);
  form.resize(1100, 720);
  form.show();
  Wait(500);
  QuickHelpIntro().CancelHints();
  Save(&form, "header_memo.png");

  // A tour balloon of the project page, drawn over the window where it stands.
  QuickHelpIntro().Reset();
  QuickHelpIntro().Execute("Project", 0);
  Wait(600);
  // A balloon is a separate top-level window, so form.grab() misses it; each visible one is
  // painted onto the form's picture at its position mapped into the form.
  QImage composite = form.grab().toImage();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && qobject_cast<TQuickHelpBalloonWindowEx*>(w)) {
      QPainter p(&composite);
      p.drawPixmap(form.mapFromGlobal(w->pos()), w->grab());
    }
  composite.save(Folder + "/tour_balloon.png");
  std::printf("%s\n", qPrintable(Folder + "/tour_balloon.png"));
  QuickHelpIntro().CancelHints();

  if (!url.isEmpty()) {
    form.mmProject->setPlainText("Links of the project:\n[Local page=" + url + "|ann:secret]\n[Site=https://www.quillon.example/]");
    form.Web1Click();
    if (TWebViewFrame* pane = form.WebView()) {
      Wait(200);
      // Clicks the pane's first link button, then waits at most 10 seconds for the page to finish
      // loading.
      pane->LinkButtonClick(pane->Buttons().front(), false);
      QElapsedTimer t;
      t.start();
      while (pane->Loading() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      Wait(300);
      Save(&form, "web_pane.png");
    }
  }
  form.ApplicationOnTerminate();
  return 0;
}
