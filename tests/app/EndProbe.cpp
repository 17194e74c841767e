// An application object that ends before the program's own finalisation, as in a program that never runs it:
// with a tour balloon, an application hint and the cloud's wait dialog shown, main's application object ends.
// Exits 0 when every process-wide object (the tour, its balloon, the balloons' global state, the wait dialog, the
// desktop panels' stack) was deleted while the application object still existed, 3 when one was not, 2 when the
// balloons did not show.
#include "app/QuickHelpIntro.h"
#include "app/QuillonAlert.h"
#include "cloud/QuillonWaiting.h"
#include "controls/QuickHelpBalloon.h"
#include "support/Wait.h"

#include <QApplication>
#include <QPushButton>

namespace {

int EndedWithTheApplication = 0;

void Watch(QObject* object) {
  QObject::connect(object, &QObject::destroyed, [] {
    if (QCoreApplication::instance())
      ++EndedWithTheApplication;
  });
}

}  // namespace

int main(int argc, char** argv) {
  int watched = 0;
  {
    QApplication app(argc, argv);
    // Left to the application, as a window that a process-wide object keeps (the desktop panel) would be.
    auto* form = new QWidget;
    form->resize(400, 300);
    auto* button = new QPushButton(QStringLiteral("Anchor"), form);
    button->setGeometry(20, 20, 100, 30);
    button->setToolTip(QStringLiteral("An application hint"));
    form->show();
    new TQuickHelpBalloonHint(form);  // the window's own balloons: the application hints stay on while it exists

    TQuickHelpIntro& tour = QuickHelpIntro();
    tour.Add(std::make_unique<TQuickHelpIntroControlItem>(QStringLiteral("Probe"), QStringLiteral("Probe balloon"),
                                                          QStringLiteral("A balloon shown at the end."), button,
                                                          TJvBalloonPosition::bpRightUp, 0, 0));
    tour.Execute(QStringLiteral("Probe"), 0);
    TGlobalCtrl& hints = *GetGlobalCtrl();
    hints.SetUseBalloonAsApplicationHint(true);
    hints.ShowApplicationHint(button, button->mapToGlobal(QPoint(10, 10)));
    ShowWaitDialog();
    const auto balloonShows = [&] {
      return tour.Balloon() && CurrentBalloonHint && CurrentBalloonHint->HintWindow().isVisible();
    };
    if (!WaitUntil(balloonShows) || !hints.ApplicationHintWindow()->isVisible() || !WaitDialog()->isVisible())
      return 2;
    for (QObject* object : std::initializer_list<QObject*>{&tour.Timer(), CurrentBalloonHint, &hints, WaitDialog(),
                                                           &DefaultAlertStack()}) {
      Watch(object);
      ++watched;
    }
  }
  return EndedWithTheApplication == watched ? 0 : 3;
}
