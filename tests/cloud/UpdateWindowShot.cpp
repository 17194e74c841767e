// Writes pictures of the update window as a check against the stand-in's update server shows it (not a test: run
// it under a display and look at the PNGs): a new version with a support message, the up-to-date window, and
// the window while it downloads the setup. Usage: quillon_update_window_shot <folder>

#include "cloud/MirelDownload.h"
#include "cloud/QuillonCloud.h"
#include "cloud/UpdateUnit.h"
#include "controls/Dialogs.h"
#include "platform/Folders.h"
#include "support/StandInServer.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

namespace {

// Builds the XML text served as the program's file: the given version and setup link, fixed change
// notes, and a Message node with ID, caption and link only when message is non-empty. The second
// and third shots pass an empty message, so their files carry no Message node.
QString PAD(const QString& version, const QString& link, const QString& message) {
  TTreeFilerNode pad;
  pad.SetName("XML_DIZ_INFO");
  TTreeFilerNode* info = pad.AddUnChecked("Program_Info");
  info->WriteString("Program_Name", "Quillon");
  info->WriteString("Program_Version", version);
  info->WriteString("Program_Release_Status", "Minor Update");
  info->WriteString("Program_Change_Info", "Reports print on every page template; invoices remember their layout.");
  pad.AddUnChecked("Web_Info")->AddUnChecked("Download_URLs")->WriteString("Primary_Download_URL", link);
  pad.AddUnChecked("Company_Info")->WriteString("Company_WebSite_URL", "https://www.quillon.example/");
  pad.WriteString("MirelChanges", "- Faster report page- Client import reads semicolons- Fixed the panel position");
  if (!message.isEmpty()) {
    TTreeFilerNode* m = pad.AddUnChecked("Message");
    m->SetAsString(message);
    m->WriteInteger("ID", 1);
    m->WriteString("Caption", "Service notice");
    m->WriteString("URLCaption", "Read more");
    m->WriteString("URL", "https://support.quillon.example/notice");
  }
  QStringList lines;
  // SaveToXML fills a list of lines, which are joined with newlines into the body the server
  // returns.
  pad.SaveToXML(lines);
  return lines.join('\n');
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  TStandInServer server;
  if (!server.Running()) {
    std::fprintf(stderr, "%s\n", qPrintable(server.Error()));
    return 1;
  }
  QTemporaryDir dir;
  // The executable path points into the temporary folder, which QTemporaryDir removes when main
  // returns.
  SetExecutablePath(dir.filePath("quillon"));
  InitializeMirelDownload();
  CloudCAFile = TStandInServer::CAFile();
  const QString origin = server.Origin();
  // The software list maps the key QUIL1 to the URL of its main file; the update reads this list
  // from /software.xml and looks up that key.
  TTreeFilerNode list;
  list.SetName("Software");
  list.AddUnChecked("QUIL1")->WriteString("MAIN", origin + "/pad/main.xml");
  QStringList lines;
  list.SaveToXML(lines);
  const QByteArray setup(400000, 's');
  server.Files({{"/software.xml", QJsonObject{{"body", lines.join('\n')}}},
                {"/dl/setup_x64.exe", QJsonObject{{"base64", QString::fromLatin1(setup.toBase64())},
                                                  {"slow", QJsonArray{40, 0.05}}}}});

  TUpdate update;
  update.SetSoftwareURL(origin + "/software.xml");
  update.SetSoftwareKey("QUIL1");
  update.SetEXEVersion("4.1.0.0");
  update.SetConfigFile(dir.filePath("Updater.xml"));
  update.OpenFolder = [](const QString&) { return true; };
  SetMessageDlgFunction([](const QString&, TMsgDlgType, TMsgDlgButtons) { return TModalResult::mrOk; });
  QString shot;
  bool download = false;
  bool grabbed = false;
  // Every modal dialog goes through this function instead of being executed: it shows the dialog
  // and waits 300 ms so it is painted. In the first two shots it saves a grab and returns false at
  // once. In the download shot the dialog must be a TUpdateForm, since the reference dynamic_cast
  // throws std::bad_cast otherwise.
  SetExecuteModalFunction([&](QDialog& dialog) {
    dialog.show();
    QTest::qWait(300);
    if (!download) {
      dialog.grab().save(folder + "/" + shot);
      return false;
    }
    auto& form = dynamic_cast<TUpdateForm&>(dialog);
    // The grabbed flag keeps this to one grab while progress goes on being reported, and the
    // form's Aborted flag is set right after that grab.
    update.OnProgress = [&](int Progress) {
      if (Progress >= 400 && !grabbed) {
        grabbed = true;
        QTest::qWait(50);
        form.grab().save(folder + "/" + shot);
        form.Aborted = true;
      }
    };
    form.InstallUpdate();
    return false;
  });
  // Each check serves a new main file and sets the shot name and mode read by the modal function.
  // It then spins the event loop until the check ends, so the three checks never overlap.
  auto check = [&](const QString& name, const QString& version, const QString& message, bool withDownload) {
    server.Files({{"/pad/main.xml", QJsonObject{{"body", PAD(version, origin + "/dl/setup.exe", message)}}}});
    shot = name;
    download = withDownload;
    update.Execute({TUpdateOption::uoShowAlways, TUpdateOption::uoShowDetails});
    while (update.Checking())
      QTest::qWait(20);
  };
  check("update-new.png", "4.2.0.0",
        "The cloud service moves to a new address on 1 March.\\nPlease install this update before then.", false);
  check("update-uptodate.png", "4.1.0.0", "", false);
  check("update-downloading.png", "4.2.0.0", "", true);
  // Clearing both functions leaves no handler holding references to this function's locals.
  SetExecuteModalFunction({});
  SetMessageDlgFunction({});
  std::printf("wrote update-new.png, update-uptodate.png, update-downloading.png in %s\n", qPrintable(folder));
  return 0;
}
