// Writes a picture of the screen while a blocking cloud call waits for the stand-in service: the wait dialog over
// a window standing in for the main window, which is disabled meanwhile (not a test: run it under a display and
// look at the PNG). Usage: quillon_wait_dialog_shot <file.png>

#include "cloud/QuillonREST.h"
#include "cloud/QuillonWaiting.h"
#include "support/StandInServer.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
    return 2;
  }
  const QString file = QString::fromLocal8Bit(argv[1]);
  TStandInServer server;
  if (!server.Running()) {
    std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
    return 1;
  }
  server.Seed(QJsonDocument::fromJson(R"({"accounts": [{"email": "ann@example.com", "password": "pw"}]})").object());
  server.Arm("stall", 1, "Retrieve", {{"seconds", 6}});

  QWidget window;
  window.setWindowTitle("Quillon");
  window.resize(900, 560);
  auto* layout = new QVBoxLayout(&window);
  layout->addWidget(new QLabel("The main window, disabled while a blocking cloud call waits"));
  // The main window's header colour, so that the dialog stands out on a display without window frames.
  window.setAutoFillBackground(true);
  QPalette palette = window.palette();
  palette.setColor(QPalette::Window, QColor(0x4D, 0x3D, 0x3D));
  palette.setColor(QPalette::WindowText, Qt::white);
  window.setPalette(palette);
  layout->addStretch();
  window.move(100, 80);
  window.show();
  SetApplicationMainWindow(&window);

  TQUILRestThread::Start();
  TQUILRestClient client(server.URL(), "ann@example.com", server.Digest("pw"), false);
  client.SetCAFile(TStandInServer::CAFile());
  bool saved = false;
  QTimer::singleShot(4500, [&] {
    saved = QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG");
  });
  auto request = TJSON::Create();
  client.AddCredentials(*request);
  request->WriteInteger("mode", 1);
  client.Retrieve(*request);
  TQUILRestThread::SafeTerminate(true, true);
  FreeWaitDialog();
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(file));
  return saved ? 0 : 1;
}
