/*
 * Sets up, for each invoice test, a model with tasks, two clients and stubbed dialogs, and gives
 * helpers that add projects, activities and one-line invoices to it. SetUp runs the base fixture
 * first, then the unit and grid settings, and only then builds the data on Q(). TearDown clears
 * every hook before the base fixture tears down. The message hook answers OK and keeps each text
 * in messages, so a test compares what it was told instead of seeing a box. Each helper returns
 * the object it adds, so a test can go on changing it.
 */
#pragma once

// A model for the invoice tests, with the clock at 2026-03-10 09:00 and the standard dialogs answered by the test:
// the global tasks "Work" (59, VAT 21 %), "Travel" (fixed price 39) and "Budget" (a budget task); clients 000001
// "Acme Corp" and 000002 "Bolt Ltd"; registry values in a folder of the test's own.

#include "base/DateTime.h"
#include "controls/Dialogs.h"
#include "grid/FloatGridFormat.h"
#include "model/ModelFixture.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "platform/Folders.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

class InvoiceTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    InitGridFormatSettings();
    // registryDir is a member, so it is constructed with the fixture before SetUp runs and its
    // folder exists here; QTemporaryDir removes that folder when the fixture goes.
    qputenv("XDG_CONFIG_HOME", registryDir.path().toUtf8());
    SetExecutablePath(QStringLiteral("/usr/bin/quillon"));
    Q().SetCurrency(QStringLiteral("\u20ac"));
    TQuillonTask* work = Q().Tasks().Add(QStringLiteral("Work"));
    work->SetPrice(59);
    work->SetVAT(0.21);
    TQuillonTask* travel = Q().Tasks().Add(QStringLiteral("Travel"));
    travel->SetPrice(39);
    travel->SetTaskType(TQuillonTaskType::ttFixPrice);
    Q().Tasks().Add(QStringLiteral("Budget"))->SetTaskType(TQuillonTaskType::ttBudget);
    acme = Q().Clients().AddNew();
    acme->SetName(QStringLiteral("Acme Corp"));
    bolt = Q().Clients().AddNew();
    bolt->SetName(QStringLiteral("Bolt Ltd"));
    // Every message answers mrOk, so code that asks a question goes on as if it had been
    // confirmed.
    SetMessageDlgFunction([this](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
      messages << Msg;
      return TModalResult::mrOk;
    });
  }

  // The hooks are reset before the base teardown, since the message hook captures this and the
  // tests' hooks capture their own locals, which are gone once the test ends.
  void TearDown() override {
    SetMessageDlgFunction({});
    SetExecuteModalFunction({});
    SetFileDialogFunction({});
    SetExecutablePath({});
    qunsetenv("XDG_CONFIG_HOME");
    ModelTest::TearDown();
  }

  TQuillonProject* AddProject(const QString& Name, const TQuillonClient* Client = nullptr) {
    TQuillonProject* p = Q().Projects().Add();
    p->SetName(Name);
    if (Client)
      p->SetClientNumber(Client->Number());
    return p;
  }

  // The end is Start plus Hours as a fraction of a day: 2 hours give Start + 0.0833, and 0 hours
  // give an end equal to the start.
  static TQuillonActivity* AddActivity(TQuillonProject* Project, TDateTime Start, double Hours,
                                       const QString& Task = QStringLiteral("Work"), double Price = 59,
                                       const QString& Description = QString()) {
    TQuillonActivity* a = Project->Activities().Add(true);
    a->SetStartTime(Start);
    a->SetEndTime(Start + Hours / 24);
    a->SetTaskName(Task);
    a->SetPrice(Price);
    a->SetDescription(Description.isEmpty() ? Task : Description);
    // Set last, so that the setters above leave the activity unchanged; the booking tests then
    // find msModified only on what was booked.
    a->SetModifiedState(TQuillonActivityModified::msUnchanged);
    return a;
  }

  static TDateTime At(int Month, int Day, int Hour, int Minute = 0) {
    return EncodeDateTime(2026, Month, Day, Hour, Minute, 0, 0);
  }

  // An invoice with one amount line of the task "Work": Amount x Price at the VAT rate.
  TQuillonInvoice* AddInvoice(const QString& Number, TQuillonInvoiceStatus Status, TDateTime Date, double Amount,
                              double Price, double VAT, const QString& ClientNumber = QString()) {
    TQuillonInvoice* invoice = Q().Invoices().AddNew(Number);
    invoice->SetStatus(Status);
    invoice->SetDate(Date);
    invoice->SetClientNumber(ClientNumber);
    invoice->SetDescription(QStringLiteral("Invoice ") + Number);
    TQuillonInvoiceItem* line = invoice->Items().Add();
    line->SetItemType(TQuillonInvoiceItemType::iiuAmount);
    line->SetTask(QStringLiteral("Work"));
    line->SetAmount(Amount);
    line->SetPrice(Price);
    line->SetVAT(VAT);
    return invoice;
  }

  QTemporaryDir registryDir;
  TQuillonClient* acme = nullptr;
  TQuillonClient* bolt = nullptr;
  QStringList messages;
};
