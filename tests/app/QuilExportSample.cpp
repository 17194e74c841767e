// Writes a ".quil" export of the project page to the file named on the command line (the xmllint check in
// CTest reads it): a project whose activities carry markup characters, quotes, line breaks and non-ASCII text.

#include "app/quillonMainFormUnit.h"
#include "controls/Dialogs.h"
#include "grid/FloatGrid.h"
#include "model/QuillonUnit.h"
#include "platform/Folders.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>

// Exactly one argument, the output path, is accepted. Any other count prints the usage and returns
// 2, which stays apart from the 1 returned when no file appears.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quil_export_sample <file.quil>\n");
    return 2;
  }
  QApplication app(argc, argv);
  InitializeQuillonUnit();
  QTemporaryDir dir;
  // The config and data homes and the executable path all point into a temporary directory, so
  // settings read or written during the run land there and are removed with it.
  qputenv("XDG_CONFIG_HOME", (dir.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (dir.path() + "/share").toUtf8());
  QDir().mkpath(dir.path() + "/program");
  SetExecutablePath(dir.path() + "/program/quillon");
  const QString target = QString::fromLocal8Bit(argv[1]);
  // The file dialog is replaced by one that always accepts and answers with the target path, so
  // the export needs no user.
  SetFileDialogFunction([&](const TFileDialogRequest&, QString& FileName, int&) {
    FileName = target;
    return true;
  });
  // Messages are printed to stderr and answered OK, so no message box can block the run.
  SetMessageDlgFunction([](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    std::fprintf(stderr, "%s\n", qPrintable(Msg));
    return TModalResult::mrOk;
  });
  int result = 0;
  {
    // The form lives in an inner scope, so it is destroyed before FinalizeQuillonUnit runs.
    TQuillonMainForm form;
    TQuillonProject* project = GetQuillon()->Projects().Add();
    project->SetName(QStringLiteral("R&D <\"export\">"));
    const QString descriptions[] = {QStringLiteral("a < b & c > d"), QStringLiteral("\"quoted\" 'single'"),
                                    QStringLiteral("two\r\nlines"), QStringLiteral("caf\u00E9 \u00FC\u00DF \u20AC 10")};
    // Times count in days: the four activities start two days ago, last an hour (1.0 / 24) and are
    // spaced 0.1 day (2.4 hours) apart, so none overlap.
    TDateTime start = Now() - 2;
    for (const QString& description : descriptions) {
      TQuillonActivity* activity = project->Activities().InsertActivity(description, start, 1.0 / 24);
      activity->SetInvoiceNumber(QStringLiteral("INV-<1>"));
      start += 0.1;
    }
    project->SetActive(true);
    form.UpdateButtons(project, true);
    form.btnExportClick();
    if (!QFile::exists(target))
      result = 1;
  }
  FinalizeQuillonUnit();
  SetExecutablePath({});
  return result;
}
