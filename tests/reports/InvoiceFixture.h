/*
 * Builds the invoice register described below in the global Quillon object and returns pointers to
 * its projects and invoices. BuildInvoiceFixture adds tasks, clients and projects and records
 * activities through AddReportActivity. It then creates invoices with AddFixtureInvoice and ties
 * activities to them with BookOn. The pointers refer to objects held by the register; the fixture
 * struct only names them and frees nothing.
 */
#pragma once

// A small invoice register for the invoice tests and pictures, with the clock at 2026-03-10 09:00:
// - tasks "Work" (59.00, 21 % VAT), "Travel" (fixed 39.00, 9 % VAT), "Budget" (a budget task);
// - clients 000001 "Acme Corp" (Jane Roe, Main street 1, 3511 AB Utrecht, NL) and 000002 "Bolt & Co";
// - "Website" of Acme with work in January and February, and "Shop" of Bolt & Co;
// - invoices "2026-00001" (draft, Acme, three activities of Website), "2026-00002" (approved, Bolt & Co, one
//   activity of Shop), "2026-00003" (paid, Acme, dated a year and a half ago) and "2026-00004" (submitted,
//   no client, purchase order "PO-77", no activities).

#include "base/DateTime.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonUnit.h"
#include "ReportFixture.h"

#include <QString>

// Lets tests reach a particular project or invoice; every pointer stays null until
// BuildInvoiceFixture fills it.
struct TInvoiceFixture {
  TQuillonProject* Website = nullptr;
  TQuillonProject* Shop = nullptr;
  TQuillonInvoice* Draft = nullptr;
  TQuillonInvoice* Approved = nullptr;
  TQuillonInvoice* Paid = nullptr;
  TQuillonInvoice* Submitted = nullptr;
};

// The description takes the last character of the number, so "2026-00003" gives "Invoice 3". The
// client number may be empty, as for the submitted invoice.
inline TQuillonInvoice* AddFixtureInvoice(const QString& Number, const QString& Client, TDateTime Date,
                                          TQuillonInvoiceStatus Status) {
  TQuillonInvoice* invoice = GetQuillon()->Invoices().AddNew(Number);
  invoice->SetClientNumber(Client);
  invoice->SetDate(Date);
  invoice->SetDescription(QStringLiteral("Invoice ") + Number.right(1));
  invoice->SetStatus(Status);
  return invoice;
}

// Each activity gets the invoice's number before anything is recomputed. The items, persistent
// client and entries are then worked out with the invoice set to draft, and the status it had is
// put back last. For the draft invoice, that status is draft anyway.
inline void BookOn(TQuillonInvoice* Invoice, std::initializer_list<TQuillonActivity*> Activities) {
  for (TQuillonActivity* a : Activities)
    a->SetInvoiceNumber(Invoice->Number());
  const TQuillonInvoiceStatus status = Invoice->Status();
  Invoice->SetStatus(TQuillonInvoiceStatus::isDraft);
  GetQuillon()->Invoices().UpdateInvoiceItems(Invoice);
  Invoice->UpdatePersistentClient();
  Invoice->ComputeInvoiceEntries(true);
  Invoice->SetStatus(status);
}

// Invoices are switched on before any invoice is added, and client numbers are taken from the
// clients as created. The Testing activity of 20 February is booked on no invoice. The paid and
// submitted invoices get no BookOn, so they stay without activities.
inline TInvoiceFixture BuildInvoiceFixture() {
  TQuillon& q = *GetQuillon();
  q.Invoices().SetUse(true);
  TQuillonTask* work = q.Tasks().Add(QStringLiteral("Work"));
  work->SetPrice(59.0);
  work->SetVAT(0.21);
  TQuillonTask* travel = q.Tasks().Add(QStringLiteral("Travel"));
  travel->SetPrice(39.0);
  travel->SetVAT(0.09);
  travel->SetTaskType(TQuillonTaskType::ttFixPrice);
  q.Tasks().Add(QStringLiteral("Budget"))->SetTaskType(TQuillonTaskType::ttBudget);
  TQuillonClient* acme = q.Clients().AddNew();
  acme->SetName(QStringLiteral("Acme Corp"));
  acme->SetContact(QStringLiteral("Jane Roe"));
  acme->SetAddress(QStringLiteral("Main street 1"));
  acme->SetPostal(QStringLiteral("3511 AB"));
  acme->SetCity(QStringLiteral("Utrecht"));
  acme->SetState(QStringLiteral("NL"));
  acme->SetTaxNumber(QStringLiteral("NL001"));
  TQuillonClient* bolt = q.Clients().AddNew();
  bolt->SetName(QStringLiteral("Bolt & Co"));
  bolt->SetCity(QStringLiteral("Gent"));

  TInvoiceFixture f;
  f.Website = q.Projects().Add();
  f.Website->SetName(QStringLiteral("Website"));
  f.Website->SetClientNumber(acme->Number());
  TQuillonActivity* design = AddReportActivity(f.Website, EncodeDateTime(2026, 1, 12, 9, 0, 0, 0), 4,
                                                QStringLiteral("Work"), 59, QStringLiteral("Design"));
  TQuillonActivity* pages = AddReportActivity(f.Website, EncodeDateTime(2026, 1, 20, 13, 0, 0, 0), 2.5,
                                               QStringLiteral("Work"), 59, QStringLiteral("Build pages"));
  TQuillonActivity* visit = AddReportActivity(f.Website, EncodeDateTime(2026, 2, 3, 10, 0, 0, 0), 1,
                                               QStringLiteral("Travel"), 39, QStringLiteral("Visit client"));
  AddReportActivity(f.Website, EncodeDateTime(2026, 2, 20, 10, 0, 0, 0), 3, QStringLiteral("Work"), 59,
                     QStringLiteral("Testing"));
  f.Shop = q.Projects().Add();
  f.Shop->SetName(QStringLiteral("Shop"));
  f.Shop->SetClientNumber(bolt->Number());
  TQuillonActivity* shop = AddReportActivity(f.Shop, EncodeDateTime(2026, 2, 2, 9, 0, 0, 0), 2,
                                              QStringLiteral("Work"), 59, QStringLiteral("Catalogue"));

  f.Draft = AddFixtureInvoice(QStringLiteral("2026-00001"), acme->Number(), EncodeDate(2026, 3, 1),
                              TQuillonInvoiceStatus::isDraft);
  BookOn(f.Draft, {design, pages, visit});
  f.Approved = AddFixtureInvoice(QStringLiteral("2026-00002"), bolt->Number(), EncodeDate(2026, 3, 5),
                                 TQuillonInvoiceStatus::isApproved);
  BookOn(f.Approved, {shop});
  f.Paid = AddFixtureInvoice(QStringLiteral("2026-00003"), acme->Number(), EncodeDate(2024, 9, 1),
                             TQuillonInvoiceStatus::isPaid);
  f.Submitted = AddFixtureInvoice(QStringLiteral("2026-00004"), QString(), EncodeDateTime(2026, 3, 9, 15, 0, 0, 0),
                                  TQuillonInvoiceStatus::isSubmitted);
  f.Submitted->SetPurchaseOrder(QStringLiteral("PO-77"));
  return f;
}
