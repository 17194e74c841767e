// Writes a picture of the settings page with a few tasks, statuses and backups (not a test: run it and look at
// the PNG). It reads the program's icon library, copied beside it.
// Usage: quillon_settings_shot [out.png]   (QT_QPA_PLATFORM=offscreen, or under xvfb-run -a)

#include "app/QuillonSettings.h"
#include "grid/FloatGrid.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QFile>
#include <QScrollArea>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("settings.png");
  QTemporaryDir dir;
  for (const char* name : {"QuillonData.xml", "QuillonData-00.bak", "QuillonData-01.bak", "QuillonData-2026-12.bak"}) {
    QFile f(dir.filePath(name));
    f.open(QIODevice::WriteOnly);
    f.write("x");
  }
  TQuillon* q = GetQuillon();
  q->Tasks().Add("Development")->SetPrice(85);
  TQuillonTask* support = q->Tasks().Add("Support");
  support->SetPrice(65);
  support->SetIsDefault(true);
  support->SetVAT(0.21);
  q->Tasks().Add("Travel")->SetTaskType(TQuillonTaskType::ttFixPrice);
  q->Statuses().Clear();
  q->Statuses().Add("Open")->SetIsDefault(true);
  q->Statuses().Add("Invoiced")->SetStatusType(TQuillonStatusType::qlsClosed);
  q->Statuses().GetStatus(1)->SetIsDefault(true);
  q->Statuses().Add("Waiting");
  q->SetReminderInterval(30);
  q->Invoices().SetCompany("Quillon Consulting");
  TQUILSettingsFrame page;
  page.Window.DataFileName = [&dir] { return dir.filePath("QuillonData.xml"); };
  page.Window.LastSaveTime = [] { return EncodeDateTime(2026, 12, 12, 9, 41, 0, 0); };
  page.resize(900, 3200);
  page.ConfigToGUI();
  page.show();
  QApplication::processEvents();
  page.findChild<QScrollArea*>()->widget()->grab().save(out);
  std::printf("wrote %s\n", qPrintable(out));
  page.hide();
  FinalizeQuillonUnit();
  return 0;
}
