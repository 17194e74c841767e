// The "Invoices" and "Clients" subtrees of the data file.

#include "ModelFixture.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"
#include "base/Format.h"
#include "support/TestData.h"

#include <QBuffer>

namespace {
// Gathers the names of a node's direct children in index order, so a test can compare the whole
// element order a writer produced as one list.
QStringList ChildNames(const TTreeFilerNode& node) {
  QStringList names;
  for (int i = 0; i < node.NodeCount(); ++i)
    names << node.GetNodeByIndex(i)->Name();
  return names;
}

// Renders a node through its own XML writer; two renderings compared line by line compare whole
// subtrees, values included, without walking them.
QStringList XmlLines(const TTreeFilerNode& node) {
  QStringList lines;
  node.SaveToXML(lines);
  return lines;
}
}  // namespace

class InvoicesFilerTest : public ModelTest {
protected:
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    Q().Tasks().Add("Work")->SetVAT(0.21);
    Q().Tasks().Add("Budget")->SetTaskType(TQuillonTaskType::ttBudget);
  }

  TQuillonInvoiceList& Invoices() { return Q().Invoices(); }
  TQuillonClientList& Clients() { return Q().Clients(); }

  // The two subtrees as the root writes them: invoices before clients.
  void Write(TTreeFilerNode& root) {
    // Each list writes into a child that GetNodeByName yields on the given root, so a fresh root
    // ends with exactly these two children in this order, as ElementsInTheirOrder expects.
    Invoices().WriteToFiler(*root.GetNodeByName("Invoices"));
    Clients().WriteToFiler(*root.GetNodeByName("Clients"));
  }

  // ... and reads them: clients before invoices (after the projects).
  void Read(TTreeFilerNode& root) {
    // Projects and activities are not read: they stay in the model, and the read lines and copies
    // are matched against them (the Alpha project at 186, the source activity in OlderFile).
    Clients().ReadFromFiler(*root.GetNodeByName("Clients"));
    Invoices().ReadFromFiler(*root.GetNodeByName("Invoices"));
  }

  // A register with settings, clients, and an open and a paid invoice with lines and activity copies.
  void Fill() {
    // Builds the register, two clients and two invoices whose values all differ from the defaults.
    TQuillonInvoiceList& list = Invoices();
    // Every setting gets a value other than its default, so a round trip that fell back to a
    // default would show; the setters run in another order than the elements are written, so the
    // element order checked later is the writer's own.
    list.SetUse(false);
    list.SetTaxID("NL-TAX");
    // Non-ASCII letters, '&' and '<' must survive the XML form; 179 checks them after a round
    // trip.
    list.SetCompany(QString::fromUtf8("Mëller & Co <b>"));
    list.SetPhone("+31 1");
    list.SetAddress2("2");
    list.SetAddress1("1");
    list.SetLogoFileName("/tmp/logo.png");
    list.SetRepresentative("Rep");
    // CRLF inside a value must come back unchanged in both forms (180).
    list.SetPaymentInformation("IBAN\r\nsecond line");
    list.SetFileNameFormat("[number]_[client]");
    list.SetFileNameUseUnderscore(true);
    list.SetDefaultDuePeriod(30);
    list.SetReportFilterSettings("Status=1");
    list.SetFilterSettings("Status=2;OlderOneYear=0");
    list.SetOpenPDF(false);

    // Acme fills all twelve client fields, so the client nodes carry every key listed in
    // ElementsInTheirOrder.
    TQuillonClient* acme = Clients().AddNew();
    acme->SetName("Acme");
    acme->SetContact("Ann");
    acme->SetAddress("Street 1");
    acme->SetPostal("1234");
    acme->SetCity("Town");
    acme->SetState("ST");
    acme->SetEmail("ann@example.org");
    acme->SetTelephone1("1");
    acme->SetTelephone2("2");
    acme->SetInformation("eJzLSM3JyQcABiwCFQ");
    acme->SetTaxNumber("T-1");
    Clients().AddNew()->SetName("Bolt");
    // A display mode other than cdmNumberName: the round trip sets cdmNumberName before reading,
    // so 195 passes only if the mode is read back, and ElementsInTheirOrder sees it filed as 3.
    Clients().SetDisplayMode(TQuillonClientDisplayMode::cdmContactName);

    TQuillonProject* alpha = AddProject("Alpha");
    TQuillonProject* beta = AddProject("Beta");
    TQuillonInvoice* open = list.AddNew("2026-00001");
    open->SetDescription(QString::fromUtf8("Maart – Ω"));
    open->SetClientNumber(acme->Number());
    open->SetMemo("line one\r\nline two");
    open->SetGrouping(TQuillonInvoiceGrouping::iaProjectPrice);
    // Two activities on Alpha and one on Beta, all at 85.5 and each with its own start, booked on
    // the open invoice; the round trip expects three copies of them.
    for (const auto& [p, hours] : {std::pair{alpha, 2.0}, {beta, 1.25}, {alpha, 0.5}}) {
      TQuillonActivity* a = AddActivity(p, clock - 3 + hours, hours, "Work", 85.5);
      a->SetInvoiceNumber(open->Number());
    }
    // The booked activities become copies in the invoice, then project-and-price grouping gives
    // one line per project at one price: Alpha (2 + 0.5 hours) and Beta (1.25), before the extra
    // line makes three.
    list.UpdateInvoiceItems(open);
    open->ComputeInvoiceEntries(true);
    open->Items().GetInvoiceItem(0)->SetPrice(99.99);
    // An amount line with unit and hidden flag, the keys only lines carry, stored as item 2.
    TQuillonInvoiceItem* extra = open->Items().Add();
    extra->SetItemType(TQuillonInvoiceItemType::iiuAmount);
    extra->SetDescription("Licence");
    extra->SetItemUnit("pcs");
    extra->SetAmount(3);
    extra->SetPrice(12.5);
    extra->SetOriginalPrice(12.5);
    extra->SetVisible(false);
    open->UpdateActivityPrices();

    TQuillonInvoice* paid = list.AddNew("2026-00002");
    // The client number is set before UpdatePersistentClient, which stores a copy of the client
    // with that number; a paid invoice is then answered from that copy (191).
    paid->SetClientNumber(Clients().GetClient(1)->Number());
    paid->UpdatePersistentClient();
    paid->SetStatus(TQuillonInvoiceStatus::isPaid);
    // Date and FinalDate differ, as do VAT and OriginalVAT of the budget line below, so values
    // swapped between keys would show in the rewritten XML.
    paid->SetFinalDate(clock - 1);
    paid->SetDate(clock - 20);
    paid->SetInvoiceKind(TQuillonInvoiceKind::qlikOverspend);
    paid->SetDuePeriod(45);
    paid->SetPurchaseOrder("PO-9");
    paid->SetPreviewFields("a=1;b=2");
    paid->SetLastPDFFileName("/home/u/2026-00002.pdf");
    TQuillonInvoiceItem* budget = paid->Items().Add();
    budget->SetTask("Budget");
    budget->SetPrice(1000);
    budget->SetOriginalPrice(1000);
    budget->SetVAT(0.21);
    budget->SetOriginalVAT(0.09);
  }
};

// One round trip suite over both file forms.
class InvoicesRoundTrip : public InvoicesFilerTest, public ::testing::WithParamInterface<bool> {
protected:
  // True runs the XML form, false the binary one, as the instantiation names them.
  bool Xml() const { return GetParam(); }

  QByteArray Save(const TTreeFilerNode& root) const {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    // EXPECT rather than ASSERT: GoogleTest's ASSERT macros return from the function and cannot be
    // used in one returning a value.
    EXPECT_TRUE(Xml() ? root.SaveToXML(buffer) : root.SaveToBinary(buffer));
    return buffer.data();
  }

  static void Load(TTreeFilerNode& root, QByteArray bytes, bool xml) {
    // The bytes are taken by value because QBuffer wraps a non-const QByteArray pointer.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    ASSERT_TRUE(xml ? root.LoadFromXML(buffer, false) : root.LoadFromBinary(buffer));
  }
};

TEST_P(InvoicesRoundTrip, EveryValueComesBack) {
  Fill();
  const TQuillonInvoice* open = Invoices().GetInvoice(0);
  // UIDs and the total are taken before any change so they can be compared with what comes back.
  const int64_t openUID = open->UID();
  const int64_t paidUID = Invoices().GetInvoice(1)->UID();
  const double openTotal = open->TotalIncVAT();
  TTreeFilerNode written;
  Write(written);
  // Only the stored source identifier can still tie this copy to its activity.
  TQuillonActivity* longer = Q().Projects().GetByName("Alpha")->Activities().GetActivity(0);
  // The activity is lengthened after writing, so the written copy holds the old duration and the
  // check at 204 sees exactly one changed activity.
  longer->SetDuration(longer->Duration() + OneMinute);

  TTreeFilerNode loaded;
  Load(loaded, Save(written), Xml());
  // Resetting the register settings and emptying the clients, with a display mode unlike the
  // written one, leaves the loaded tree to supply the values checked below.
  Invoices().SetDefaults();
  Clients().Clear();
  Clients().SetDisplayMode(TQuillonClientDisplayMode::cdmNumberName);
  Read(loaded);

  TTreeFilerNode again;
  Write(again);
  // Writing the read lists again and comparing their XML with the first write covers every filed
  // value, also those not asserted one by one below.
  EXPECT_EQ(XmlLines(again), XmlLines(written));

  ASSERT_EQ(Invoices().Count(), 2);
  open = Invoices().GetInvoice(0);
  const TQuillonInvoice* paid = Invoices().GetInvoice(1);
  EXPECT_EQ(open->UID(), openUID);
  EXPECT_EQ(paid->UID(), paidUID);
  // Lookups by UID and by number must find the read invoice.
  EXPECT_EQ(Invoices().GetByUID(paidUID), paid);
  EXPECT_EQ(Invoices().GetByName("2026-00002"), paid);
  EXPECT_EQ(Invoices().Company(), QString::fromUtf8("Mëller & Co <b>"));
  EXPECT_EQ(Invoices().PaymentInformation(), "IBAN\r\nsecond line");
  EXPECT_FALSE(Invoices().Use());
  EXPECT_EQ(Invoices().DefaultDuePeriod(), 30);
  EXPECT_EQ(open->Description(), QString::fromUtf8("Maart – Ω"));
  EXPECT_EQ(open->Memo(), "line one\r\nline two");
  // The open invoice resolves its client number against the list (the same object), while the paid
  // one is answered from its stored copy of the client.
  EXPECT_EQ(open->GetClient(), Clients().GetClient(0));
  EXPECT_EQ(open->Items().GetInvoiceItem(0)->Project(), Q().Projects().GetByName("Alpha"));
  EXPECT_TRUE(open->Items().GetInvoiceItem(0)->PriceModified());
  EXPECT_FALSE(open->Items().GetInvoiceItem(2)->Visible());
  EXPECT_EQ(open->Items().GetInvoiceItem(2)->ItemUnit(), "pcs");
  // The total is rebuilt from the read lines, so it agrees with the one taken before writing only
  // if prices, amounts and VAT all came back.
  EXPECT_NEAR(open->TotalIncVAT(), openTotal, 1e-9);
  EXPECT_EQ(paid->GetClient(), &paid->PersistentClient());
  EXPECT_EQ(paid->GetClient()->Name(), "Bolt");
  EXPECT_EQ(paid->RawDuePeriod(), 45);
  EXPECT_EQ(paid->InvoiceKind(), TQuillonInvoiceKind::qlikOverspend);
  EXPECT_EQ(Clients().DisplayMode(), TQuillonClientDisplayMode::cdmContactName);
  // Clients added with AddNew are numbered with six digits from one, so Bolt, the second, is
  // "000002".
  EXPECT_EQ(Clients().GetClientByNumber("000002")->Name(), "Bolt");

  // The copies still know their activities: none is missing, and only the lengthened one changed (a price the
  // user changed on a line is no change of the activities).
  ASSERT_EQ(open->Activities().Count(), 3);
  // Both start at -1 so a call that left them unset would fail the checks.
  int32_t missing = -1, changed = -1;
  open->Activities().CheckOriginalActivities(missing, changed);
  EXPECT_EQ(missing, 0);
  EXPECT_EQ(changed, 1);
  // Copies 0 and 1 both come from Alpha, though Beta's activity was booked between them: the
  // copies follow the projects, then each project's activities in order.
  EXPECT_EQ(open->Activities().GetInvoiceItem(0)->SourceID(), longer->ID());
  EXPECT_EQ(open->Activities().GetInvoiceItem(1)->SourceID(),
            Q().Projects().GetByName("Alpha")->Activities().GetActivity(1)->ID());
}

// The suffixes "Xml" and "Binary" name the two instances in test output.
INSTANTIATE_TEST_SUITE_P(Forms, InvoicesRoundTrip, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Xml" : "Binary"; });

TEST_F(InvoicesFilerTest, ElementsInTheirOrder) {
  Fill();
  TTreeFilerNode root;
  Write(root);
  EXPECT_EQ(ChildNames(root), QStringList({"Invoices", "Clients"}));
  TTreeFilerNode& invoices = *root.GetNodeByName("Invoices");
  // Register settings come first, then one "Invoice[i]" element per invoice in list order.
  EXPECT_EQ(ChildNames(invoices),
            QStringList({"UseInvoices", "Company", "Representative", "Address1", "Address2", "TaxID", "Phone",
                         "LogoFileName", "PaymentInformation", "FileNameFormat", "FileNameUseUnderscore",
                         "DefaultDuePeriod", "ReportFilterSettings", "FilterSettings", "OpenPDF", "Invoice[0]",
                         "Invoice[1]"}));
  // GetNodes with a name and an index reaches the "Invoice[0]" element.
  TTreeFilerNode& invoice = *invoices.GetNodes("Invoice", 0);
  EXPECT_EQ(ChildNames(invoice),
            QStringList({"UID", "Number", "Description", "ClientNumber", "Date", "FinalDate", "Status",
                         "PreviewFields", "InvoiceKind", "DuePeriod", "PurchaseOrder", "Memo", "LastPDFFileName",
                         "Grouping", "Items", "Activities", "Client"}));
  // Three lines: Alpha, Beta and the extra amount line.
  EXPECT_EQ(ChildNames(*invoice.GetNodeByName("Items")), QStringList({"Item[0]", "Item[1]", "Item[2]"}));
  // Keys shared by lines and activity copies; the VAT is filed under "FAT", as 239 shows with the
  // 0.21 of the Work task.
  const QStringList shared{"Description", "Task",          "TaskType",    "Amount",     "Price",
                           "FAT",         "OriginalPrice", "OriginalVAT", "ProjectName"};
  EXPECT_EQ(ChildNames(*invoice.GetNodeByName("Items")->GetNodes("Item", 0)),
            shared + QStringList({"ItemType", "ItemUnit", "Visible"}));
  TTreeFilerNode& copy = *invoice.GetNodeByName("Activities")->GetNodes("Item", 0);
  EXPECT_EQ(ChildNames(copy), shared + QStringList({"StartTime", "SourceID"}));
  // The source identifier is filed as "$" followed by eight hex digits.
  EXPECT_EQ(copy.ReadString("SourceID", ""),
            Format("$%.8x", {static_cast<long long>(Invoices().GetInvoice(0)->Activities().GetInvoiceItem(0)->SourceID())}));
  EXPECT_EQ(invoice.GetNodeByName("Items")->GetNodes("Item", 2)->ReadString("ItemUnit", ""), "pcs");
  EXPECT_EQ(invoice.GetNodeByName("Items")->GetNodes("Item", 0)->ReadString("FAT", ""), "0.21");
  const QStringList clientKeys{"Number",     "Name",       "Contact",     "Address",  "Postal", "City",
                               "State",      "Email",      "Telephone1",  "Telephone2", "Information",
                               "TaxNumber"};
  EXPECT_EQ(ChildNames(*invoice.GetNodeByName("Client")), clientKeys);
  TTreeFilerNode& clients = *root.GetNodeByName("Clients");
  // Unlike the register, the clients come before the list's one setting.
  EXPECT_EQ(ChildNames(clients), QStringList({"Client[0]", "Client[1]", "DisplayMode"}));
  EXPECT_EQ(ChildNames(*clients.GetNodes("Client", 0)), clientKeys);
  EXPECT_EQ(clients.ReadInteger("DisplayMode", -1), 3);

  // Lines are written into emptied nodes.
  invoice.GetNodeByName("Items")->WriteString("Stale", "x");
  Invoices().GetInvoice(0)->WriteToFiler(invoice);
  EXPECT_FALSE(invoice.GetNodeByName("Items")->GetNodeExists("Stale"));
}

TEST_F(InvoicesFilerTest, IdentifierText) {
  TTreeFilerNode node;
  // A UID given as plain decimal text is accepted; written back it takes the "$" hex form,
  // "$000000FF" for 255, which reads back to the same value.
  node.WriteString("UID", "255");
  node.WriteString("Number", "1");
  TQuillonInvoice* invoice = Invoices().Add();
  invoice->ReadFromFiler(node);
  EXPECT_EQ(invoice->UID(), 255);
  TTreeFilerNode written;
  invoice->WriteToFiler(written);
  EXPECT_EQ(written.ReadString("UID", ""), "$000000FF");
  TQuillonInvoice* back = Invoices().Add();
  back->ReadFromFiler(written);
  EXPECT_EQ(back->UID(), 255);

  // Without a UID an invoice draws a new identifier.
  const uint32_t last = Q().LastID();
  // GetNodeByName with an unknown name yields an empty node to read from.
  Invoices().Add()->ReadFromFiler(*node.GetNodeByName("Nothing"));
  EXPECT_EQ(Invoices().GetInvoice(2)->UID() & 0xFFFFFFFF, last + 1);
}

TEST_F(InvoicesFilerTest, OlderFile) {
  TQuillonProject* alpha = AddProject("Alpha");
  // Two Alpha activities start at the same moment and differ only in length, so a copy matched on
  // start alone could pick the wrong one; only the 2-hour one is booked.
  TQuillonActivity* source = AddActivity(alpha, 44999.375, 2, "Work", 80);
  source->SetInvoiceNumber("2019-001");
  AddActivity(alpha, 44999.375, 3, "Work", 80);  // same start, other length
  // A default of 20, not the fixture's 14, so 297 and 310 show the read keeps the register's value
  // and that a raw -1 due period resolves to it.
  Invoices().SetDefaultDuePeriod(20);

  TTreeFilerNode root;
  ASSERT_TRUE(root.LoadFromXML(TestDataPath("model/invoices-legacy.xml"), false));
  Read(root);

  // Clients without number are numbered in list order; a missing index is no client.
  ASSERT_EQ(Clients().Count(), 4);
  QStringList numbers;
  for (qsizetype i = 0; i < Clients().Count(); ++i)
    numbers << Clients().GetClient(i)->Number();
  EXPECT_EQ(numbers, QStringList({"000001", "000006", "000005", "000007"}));
  EXPECT_EQ(Clients().GetClient(1)->City(), "Town");
  EXPECT_EQ(Clients().DisplayMode(), TQuillonClientDisplayMode::cdmNumberName);

  EXPECT_EQ(Invoices().Company(), "Old Company");
  EXPECT_EQ(Invoices().FileNameFormat(), "[number]");
  EXPECT_EQ(Invoices().DefaultDuePeriod(), 20);
  EXPECT_EQ(Invoices().FilterSettings(), "Status=7;OlderOneYear=1");
  EXPECT_TRUE(Invoices().OpenPDF());
  ASSERT_EQ(Invoices().Count(), 3) << "a missing index is no invoice";

  // An empty element is an invoice with every default.
  TQuillonInvoice* empty = Invoices().Add();
  TTreeFilerNode nothing;
  empty->ReadFromFiler(nothing);
  EXPECT_EQ(empty->Number(), "");
  // The date defaults to the fixture's clock.
  EXPECT_EQ(empty->Date(), clock);
  EXPECT_EQ(empty->Status(), TQuillonInvoiceStatus::isDraft);
  // -1 stands for the register default, so GetDuePeriod answers the 20 set above.
  EXPECT_EQ(empty->RawDuePeriod(), -1);
  EXPECT_EQ(empty->GetDuePeriod(), 20);
  EXPECT_EQ(empty->Grouping(), TQuillonInvoiceGrouping::iaTask);
  EXPECT_EQ(empty->InvoiceKind(), TQuillonInvoiceKind::qlikActivities);

  // A paid invoice: its date as final date, no activity prices, and its client from the older keys.
  const TQuillonInvoice* old = Invoices().GetInvoice(0);
  EXPECT_NE(old->UID(), 0);
  EXPECT_EQ(old->Status(), TQuillonInvoiceStatus::isPaid);
  EXPECT_EQ(old->FinalDate(), 45000);
  EXPECT_EQ(old->InvoiceKind(), TQuillonInvoiceKind::qlikNoActivities);
  const TQuillonClient* acme = Clients().GetClient(3);
  EXPECT_EQ(acme->Name(), "Acme");
  EXPECT_EQ(acme->Address(), "Street 1");
  EXPECT_EQ(acme->City(), "Town");
  EXPECT_EQ(old->ClientNumber(), "000007");
  // As paid, the invoice answers its client from the stored copy, here filled from the older
  // client keys with number "000007".
  EXPECT_EQ(old->GetClient(), &old->PersistentClient());
  EXPECT_EQ(old->PersistentClient().Number(), "000007");
  EXPECT_EQ(old->PersistentClient().Name(), "Acme");
  EXPECT_EQ(old->PersistentClient().City(), "Town");

  const TQuillonInvoiceItem* budget = old->Items().GetInvoiceItem(0);
  EXPECT_EQ(budget->TaskType(), TQuillonTaskType::ttBudget);
  EXPECT_EQ(budget->OriginalPrice(), 95);
  EXPECT_EQ(budget->OriginalVAT(), 0.21);
  EXPECT_FALSE(budget->PriceModified());
  // Line projects are found by name: Alpha exists, while a name without a project keeps its text
  // and links nothing.
  EXPECT_EQ(budget->Project(), alpha);
  const TQuillonInvoiceItem* standard = old->Items().GetInvoiceItem(1);
  EXPECT_EQ(standard->TaskType(), TQuillonTaskType::ttStandard);
  EXPECT_TRUE(standard->PriceModified());
  EXPECT_EQ(standard->Project(), nullptr);
  EXPECT_EQ(standard->ProjectName(), "Gone");

  // Copies without SourceID find their activity by project, start and length, each activity once.
  ASSERT_EQ(old->Activities().Count(), 3);
  // Copy 0 matched the booked source; copies 1 and 2 found none and keep SourceID 0, which the
  // check counts as missing (349).
  EXPECT_EQ(old->Activities().GetInvoiceItem(0)->SourceID(), source->ID());
  EXPECT_EQ(old->Activities().GetInvoiceItem(1)->SourceID(), 0);
  EXPECT_EQ(old->Activities().GetInvoiceItem(2)->SourceID(), 0);
  int32_t missing = -1, changed = -1;
  old->Activities().CheckOriginalActivities(missing, changed);
  EXPECT_EQ(missing, 2);
  EXPECT_EQ(changed, 0);

  // An open invoice: a present InvoiceKind wins; a present "Client" node is read as it stands.
  const TQuillonInvoice* open = Invoices().GetInvoice(1);
  EXPECT_EQ(open->UID(), 0x1F);
  EXPECT_EQ(open->InvoiceKind(), TQuillonInvoiceKind::qlikBudget);
  EXPECT_EQ(open->ClientNumber(), "000001");
  EXPECT_EQ(open->PersistentClient().Name(), "Bolt as it was");
  // The stored client keeps its empty number, while the invoice's own client number still finds
  // client 0 in the list (359).
  EXPECT_EQ(open->PersistentClient().Number(), "");
  EXPECT_EQ(open->GetClient(), Clients().GetClient(0));
  // The open invoice keeps no final date, while the rejected one below has one.
  EXPECT_EQ(open->FinalDate(), 0);

  EXPECT_EQ(Invoices().GetInvoice(2)->FinalDate(), 45003);
  EXPECT_EQ(Invoices().GetInvoice(2)->Status(), TQuillonInvoiceStatus::isRejected);
}

TEST_F(InvoicesFilerTest, DamagedValues) {
  TTreeFilerNode root;
  TTreeFilerNode* clients = root.GetNodeByName("Clients");
  // Two clients with the same number "7"; 390 expects the lookup to find the first.
  clients->GetNodes("Client", 0)->WriteString("Number", "7");
  clients->GetNodes("Client", 1)->WriteString("Number", "7");
  // Out-of-range enumeration values (display mode 12, status 7, grouping 9, kind -1, task types 3
  // and -4, item type 5) are read as the defaults checked below.
  clients->WriteInteger("DisplayMode", 12);
  TTreeFilerNode* invoice = root.GetNodeByName("Invoices")->GetNodes("Invoice", 0);
  invoice->WriteString("Number", "X");
  invoice->WriteInteger("Status", 7);
  invoice->WriteInteger("Grouping", 9);
  invoice->WriteInteger("InvoiceKind", -1);
  // Unreadable text: the date reads as 0, the amount as 0, "12,5" as 12 (the digits before the
  // comma), "maybe" as visible, and SourceID "xyz" as 0.
  invoice->WriteString("Date", "not a date");
  TTreeFilerNode* line = invoice->GetNodeByName("Items")->GetNodes("Item", 0);
  line->WriteInteger("TaskType", 3);
  line->WriteInteger("ItemType", 5);
  line->WriteString("Amount", "abc");
  line->WriteString("Price", "12,5");
  line->WriteString("Visible", "maybe");
  TTreeFilerNode* copy = invoice->GetNodeByName("Activities")->GetNodes("Item", 0);
  copy->WriteString("SourceID", "xyz");
  copy->WriteInteger("TaskType", -4);

  // The tree holds only the keys written by hand above; everything else is read from absent keys.
  Read(root);
  EXPECT_EQ(Clients().DisplayMode(), TQuillonClientDisplayMode::cdmNumberName);
  EXPECT_EQ(Clients().GetClientByNumber("7"), Clients().GetClient(0));
  const TQuillonInvoice* read = Invoices().GetInvoice(0);
  EXPECT_EQ(read->Status(), TQuillonInvoiceStatus::isDraft);
  EXPECT_EQ(read->Grouping(), TQuillonInvoiceGrouping::iaTask);
  EXPECT_EQ(read->InvoiceKind(), TQuillonInvoiceKind::qlikActivities);
  EXPECT_EQ(read->Date(), 0);
  // Pretty text is "number - description (status)", so an empty description leaves two spaces.
  EXPECT_EQ(read->GetPrettyText(), "X -  (Draft)");
  const TQuillonInvoiceItem* item = read->Items().GetInvoiceItem(0);
  EXPECT_EQ(item->TaskType(), TQuillonTaskType::ttStandard);
  EXPECT_EQ(item->ItemType(), TQuillonInvoiceItemType::iiuTime);
  EXPECT_EQ(item->Amount(), 0);
  EXPECT_EQ(item->Price(), 12);
  EXPECT_TRUE(item->Visible());
  EXPECT_EQ(read->Activities().GetInvoiceItem(0)->SourceID(), 0);
  EXPECT_EQ(read->Activities().GetInvoiceItem(0)->TaskType(), TQuillonTaskType::ttStandard);
}
