// Pictures of the clients page and the new-client dialog over the clients fixture (not a test: run it and look at
// the PNGs):
//   clients_shot DIR
// writes DIR/clients-page.png (the page with a client of rich information selected), DIR/clients-filter.png (the
// list filtered on "köln") and DIR/clients-new.png (the new-client dialog with a name typed and a taken number,
// "Ok" off). Runs on the screen (Xvfb) or offscreen.

#include "ClientsFixture.h"
#include "controls/Dialogs.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "reports/QuillonClientsFrameUnit.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

void Save(QWidget& Window, const QString& File) {
  QTest::qWait(400);
  Window.grab().save(File);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  InitDpiScaling();
  InitializeQuillonUnit();
  BuildClientsFixture();

  TQUILClientsFrame frame;
  frame.resize(1100, 680);
  frame.show();
  if (!QTest::qWaitForWindowExposed(&frame))
    return 1;
  frame.Initialize();
  frame.lbClients->setCurrentRow(1);
  Save(frame, dir + QStringLiteral("/clients-page.png"));

  frame.edFilterText->setText(QStringLiteral("köln"));
  Save(frame, dir + QStringLiteral("/clients-filter.png"));

  SetExecuteModalFunction([&](QDialog& Dialog) {
    auto& dialog = static_cast<TClientDialog&>(Dialog);
    dialog.show();
    (void)QTest::qWaitForWindowExposed(&dialog);
    QTest::keyClicks(dialog.Editor->edName, QStringLiteral("Nordwind Handel"));
    dialog.Editor->edContact->setText(QStringLiteral("Greta Lund"));
    dialog.Editor->edClientNumber->setText(QStringLiteral("000002"));
    Save(dialog, dir + QStringLiteral("/clients-new.png"));
    return false;
  });
  TClientDialog::NewClient(&frame);
  SetExecuteModalFunction({});
  FinalizeQuillonUnit();
  return 0;
}
