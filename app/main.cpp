// The program: module initialisations, the single-instance guard, the main window and the message loop.

#include "MirelUtils.h"
#include "QuillonAlert.h"
#include "base/Exception.h"
#include "controls/IconLibrary.h"
#include "controls/MirelDPI.h"
#include "controls/MirelFrmUtils.h"
#include "grid/FloatGridFormat.h"
#include "model/QuillonUIServices.h"
#include "model/QuillonUnit.h"
#include "platform/SessionEvents.h"
#include "platform/SingleInstance.h"
#include "quillonMainFormUnit.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <memory>

namespace {

void InitializeModules() {
  InitDpiScaling();
  InitGridFormatSettings();
  GetIconListLibrary();
  InstallDesktopPanel();
  InitializeQuillonUnit();
  SetShowMessageFunction([](const QString& text) { QMessageBox::information(nullptr, QStringLiteral("Quillon"), text); });
  InitializeQuillonMainFormUnit();
}

void FinalizeModules() {
  SaveLanguageChoice();
  FinalizeMirelUtils();
  SetShowMessageFunction({});
  FinalizeQuillonUnit();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  FinalizeQuillonAlert();
}

}  // namespace

int main(int argc, char** argv) {
  InitializeMirelDPI();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quillon"));
  QApplication::setQuitOnLastWindowClosed(false);
  InitializeModules();

  TSingleInstance instance;
  instance.RegisterInstanceMessage(QStringLiteral("QUIL_APP_INST"));
  switch (instance.CheckOtherInstance(QApplication::arguments().mid(1))) {
  case TInstanceCheck::icOther:
    FinalizeModules();
    return 0;
  case TInstanceCheck::icUndecided:
    // Two instances on one data file would overwrite each other's saves.
    QMessageBox::critical(nullptr, QStringLiteral("Quillon"),
                          instance.ErrorText() + QStringLiteral("\nQuillon will be closed."));
    FinalizeModules();
    return 1;
  case TInstanceCheck::icFirst:
    break;
  }

  int result = 0;
  try {
    auto form = std::make_unique<TQuillonMainForm>();
    if (!form->Terminating()) {
      TSessionEvents session;
      session.InstallSignalHandlers();
      session.ConnectLogind();
      form->AttachSessionEvents(session);
      QObject::connect(&instance, &TSingleInstance::InstanceMessageReceived, form.get(),
                       [&form] { form->InstanceMessageReceived(); });
      // Without a notification area the window is the only way into the program.
      if (!QSystemTrayIcon::isSystemTrayAvailable())
        form->FormProperties(nullptr);
      result = QApplication::exec();
    }
  } catch (const Exception& e) {
    QMessageBox::critical(nullptr, QStringLiteral("Quillon"), e.Message());
    result = 1;
  }
  FinalizeModules();
  return result;
}
