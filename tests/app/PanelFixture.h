#pragma once

// A root object with the real desktop panel, a pinned clock and a recorded message box; helpers to answer the
// next modal dialog and to free what waits for deferred deletion.

#include "app/QuillonAlert.h"
#include "base/FormatSettings.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

// Frees the objects handed to deleteLater.
inline void ProcessDeferredDeletes() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs action on the next modal dialog of type D as soon as it shows (the dialog then runs its own loop).
template <class D>
void OnNextDialog(std::function<void(D&)> action) {
  auto* poll = new QTimer();
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, action] {
    auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget());
    if (!dialog)
      return;
    poll->stop();
    poll->deleteLater();
    action(*dialog);
  });
  poll->start();
}

class PanelTest : public ::testing::Test {
protected:
  void SetUp() override {
    FormatSettings() = TFormatSettings::Invariant();
    clock = EncodeDateTime(2026, 3, 10, 9, 0, 0, 0);
    SetNowFunction([this] { return clock; });
    SetShowMessageFunction([this](const QString& text) { messages << text; });
    InstallDesktopPanel();
  }

  void TearDown() override {
    FinalizeQuillonUnit();
    ProcessDeferredDeletes();
    FinalizeQuillonAlert();
    SetShowMessageFunction({});
    SetNowFunction({});
  }

  TQuillon& Q() { return *GetQuillon(); }
  TDesktopAlert& Panel() { return *DesktopAlert(Q().DA()); }
  TFormDesktopAlert& Window() { return Panel().Form(); }
  TPanelProjectButtons& Buttons() { return Panel().GetProjects(); }
  void AdvanceMinutes(double minutes) { clock += minutes * OneMinute; }

  TQuillonProject* AddProject(const QString& name) {
    TQuillonProject* p = Q().Projects().Add();
    p->SetName(name);
    return p;
  }

  TDateTime clock = 0;
  QStringList messages;
};
