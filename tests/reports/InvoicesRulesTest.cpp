// The invoices page's rules without widgets: the stored filter text, the list's filter, status steps, edit states,
// the due period, the record dialog's statuses, the client texts and the invoice content tree.

#include "InvoiceFixture.h"
#include "model/ModelFixture.h"
#include "reports/QuillonInvoicesRules.h"
#include "support/TestData.h"
#include "treefile/TreeFiler.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Checks the invoices page's rules as free functions, with no widgets. The stored filter text is
// read into a panel state and written back. Each panel state is turned into a list filter and
// tried on every fixture invoice. Status changes are mapped to dialog steps and edit states, and
// an invoice's content tree is compared with a stored XML file. The fixture class runs ModelTest's
// setup, then InitializeQuillonUnit, then builds the invoice fixture, so Q() holds the fixture
// invoices. Today2026 is the day the filter reader takes as today.
const TDateTime Today2026 = EncodeDate(2026, 3, 10);

class InvoicesRulesTest : public ModelTest {
protected:
  // Runs the base setup and the unit initialisation before the invoice fixture is built, so that
  // f's invoices are the ones Q() lists; f.Submitted changed below alters Listed's result.
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
    f = BuildInvoiceFixture();
  }
  // The numbers of the fixture's invoices that pass the filter of a panel state, with the draft selected.
  QStringList Listed(const TInvoiceFilterState& State, const QString& Reference = QStringLiteral("000001")) {
    // Reference is the client number that the "same client" option compares against. The default
    // "000001" is the draft's client, as the client text test shows.
    const TInvoiceListFilter filter = MakeInvoiceListFilter(State, Reference, clock);
    // Invoices are visited in list order, so the expected lists are in fixture order.
    QStringList numbers;
    for (qsizetype i = 0; i < Q().Invoices().Count(); ++i)
      if (InvoiceMatches(*Q().Invoices().GetInvoice(i), filter))
        numbers << Q().Invoices().GetInvoice(i)->Number().right(1);
    return numbers;
  }
  TInvoiceFixture f;
};

// The written text comes out empty whenever the state equals the defaults. For example,
// "Status=31;Text=client:" writes "", while "SameClients=2" reads as ticked and writes back as
// "SameClients=1". A status that cannot be read, such as "x", falls back to 0x1F, which is written
// as 31.
TEST(InvoiceFilterText, ReadsStoredTextAndWritesItBack) {
  struct Case {
    QString stored;
    uint32_t mask;
    QString text;
    bool from, to, older, same;
    QString written;  // the text written back for the same panel
  };
  const Case cases[] = {
      // An empty text ticks every status and leaves both boxes unticked (the layout ticks them).
      {"", 0x1F, "", false, false, false, false, ""},
      {"Status=3", 0x03, "", false, false, false, false, "Status=3"},
      {"Status=x;Text=acme", 0x1F, "acme", false, false, false, false, "Status=31;Text=acme"},
      {"Status=31;Text=client:0001;FormDate=46000;ToDate=46090;OlderOneYear=1;SameClients=1", 0x1F, "client:0001",
       true, true, true, true, "Status=31;Text=client:0001;FormDate=46000;ToDate=46090;OlderOneYear=1;SameClients=1"},
      {"Status=31;FormDate=yesterday;OlderOneYear=0;SameClients=2", 0x1F, "", false, false, false, true,
       "Status=31;SameClients=1"},
      // A keyword alone filters no text: the filter is not active and stores nothing.
      {"Status=31;Text=client:", 0x1F, "client:", false, false, false, false, ""},
      // A search with ";" or quotes is stored quoted and reads back whole.
      {"Status=31;Text=\"a;b \"\"c\"\"\";OlderOneYear=1", 0x1F, "a;b \"c\"", false, false, true, false,
       "Status=31;Text=\"a;b \"\"c\"\"\";OlderOneYear=1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored.toStdString());
    // The 0.4 is a time of day, added to test that the default dates below drop it and land on
    // whole days.
    const TInvoiceFilterState s = ReadInvoiceFilter(c.stored, Today2026 + 0.4);
    EXPECT_EQ(s.StatusMask, c.mask);
    EXPECT_EQ(s.Text, c.text);
    EXPECT_EQ(s.FromChecked, c.from);
    EXPECT_EQ(s.ToChecked, c.to);
    EXPECT_EQ(s.OlderOneYear, c.older);
    EXPECT_EQ(s.SameClients, c.same);
    // An unticked or unreadable From stays at its default, 91 days before today. For example,
    // "FormDate=yesterday" leaves 10 March 2026 minus 91 days.
    if (!c.from) {
      EXPECT_EQ(s.From, Today2026 - 91);
    }
    if (!c.to) {
      EXPECT_EQ(s.To, Today2026);
    }
    EXPECT_EQ(InvoiceFilterText(s), c.written);
  }
}

TEST_F(InvoicesRulesTest, ListPredicateFollowsThePanel) {
  struct Case {
    const char* name;
    TInvoiceFilterState state;
    QStringList listed;
  };
  // A default state lists all four invoices, so it has every status bit set and no text, dates or
  // options.
  TInvoiceFilterState all;
  // Copies the default state and applies one change, so each case tests a single panel control.
  const auto with = [&](auto change) {
    TInvoiceFilterState s = all;
    change(s);
    return s;
  };
  // StatusMask 0x09 sets bits 0 and 3, which the edit-state order maps to draft and paid. Keyword
  // texts match only their field, and a keyword with no text after it lists nothing. An unknown
  // keyword applies no text test at all.
  const Case cases[] = {
      {"everything", all, {"1", "2", "3", "4"}},
      {"draft and paid", with([](auto& s) { s.StatusMask = 0x09; }), {"1", "3"}},
      {"no status", with([](auto& s) { s.StatusMask = 0; }), {}},
      {"pretty text, any case", with([](auto& s) { s.Text = "INVOICE 2"; }), {"2"}},
      {"status name in the pretty text", with([](auto& s) { s.Text = "(paid)"; }), {"3"}},
      {"client keyword, any case", with([](auto& s) { s.Text = "Client:0002"; }), {"2"}},
      {"client keyword, part of the number", with([](auto& s) { s.Text = "client:00"; }), {"1", "2", "3"}},
      {"keyword without text", with([](auto& s) { s.Text = "client:"; }), {}},
      {"number keyword", with([](auto& s) { s.Text = "number:-00003"; }), {"3"}},
      {"description keyword", with([](auto& s) { s.Text = "description:invoice 4"; }), {"4"}},
      {"purchase order keyword", with([](auto& s) { s.Text = "purchaseorder:po-"; }), {"4"}},
      {"unknown keyword tests no text", with([](auto& s) { s.Text = "colour:red"; }), {"1", "2", "3", "4"}},
      {"from date", with([](auto& s) { s.FromChecked = true; s.From = EncodeDate(2026, 3, 5); }), {"2", "4"}},
      // The To date includes its whole day: the invoice at 15:00 on 9 March is listed.
      {"to date", with([](auto& s) { s.ToChecked = true; s.To = EncodeDate(2026, 3, 9); }), {"1", "2", "3", "4"}},
      {"to date before", with([](auto& s) { s.ToChecked = true; s.To = EncodeDate(2026, 3, 8); }), {"1", "2", "3"}},
      {"older than a year", with([](auto& s) { s.OlderOneYear = true; }), {"1", "2", "4"}},
      {"same client", with([](auto& s) { s.SameClients = true; }), {"1", "3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Listed(c.state), c.listed);
  }
  // Without a selected invoice "same client" keeps only invoices of client "_".
  TInvoiceFilterState same = all;
  same.SameClients = true;
  EXPECT_EQ(Listed(same, "_"), QStringList());
  // The submitted invoice, which has no client, is the fourth in the list, so giving it client "_"
  // makes it match.
  f.Submitted->SetClientNumber("_");
  EXPECT_EQ(Listed(same, "_"), QStringList({"4"}));
}

// InvoiceStatusStep picks the dialog from the pair of statuses. Draft to approved asks for the
// record dialog, approved to draft asks the reopen question, and the other pairs shown are plain.
// A step to the same status is plain and sets no FinalDate.
TEST(InvoiceStatusSteps, GroupsDecideTheDialogAndTheFinalDate) {
  using S = TQuillonInvoiceStatus;
  using T = TInvoiceStatusStep;
  struct Case {
    S from, to;
    T step;
    bool stamps;  // a plain step sets FinalDate
  };
  const Case cases[] = {
      {S::isDraft, S::isSubmitted, T::issPlain, true},     {S::isSubmitted, S::isDraft, T::issPlain, false},
      {S::isDraft, S::isDraft, T::issPlain, false},        {S::isApproved, S::isPaid, T::issPlain, true},
      {S::isPaid, S::isRejected, T::issPlain, true},       {S::isPaid, S::isPaid, T::issPlain, false},
      {S::isDraft, S::isApproved, T::issRecord, true},     {S::isSubmitted, S::isRejected, T::issRecord, true},
      {S::isApproved, S::isDraft, T::issReopen, false},    {S::isPaid, S::isSubmitted, T::issReopen, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.from) << "->" << int(c.to));
    EXPECT_EQ(InvoiceStatusStep(c.from, c.to), c.step);
    // The stamps value is asserted only for plain steps.
    if (c.step == T::issPlain) {
      EXPECT_EQ(PlainStepSetsFinalDate(c.from, c.to), c.stamps);
    }
  }
}

// Only a draft can edit its header, items and entry buttons, and only a draft shows ungreyed
// totals. Submitted keeps the due period and purchase order editable, approved keeps the due
// period only, and paid and rejected keep nothing.
TEST(InvoiceStatusSteps, EditStateByStatus) {
  using S = TQuillonInvoiceStatus;
  struct Case {
    S status;
    bool header, items, buttons, due, order, grouping, grey;
  };
  const Case cases[] = {
      {S::isDraft, true, true, true, true, true, true, false},
      {S::isSubmitted, false, false, false, true, true, false, true},
      {S::isApproved, false, false, false, true, false, false, true},
      {S::isPaid, false, false, false, false, false, false, true},
      {S::isRejected, false, false, false, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.status));
    const TInvoiceEditState s = InvoiceEditState(c.status);
    EXPECT_EQ(s.Header, c.header);
    EXPECT_EQ(s.Items, c.items);
    EXPECT_EQ(s.EntryButtons, c.buttons);
    EXPECT_EQ(s.DuePeriod, c.due);
    EXPECT_EQ(s.PurchaseOrder, c.order);
    EXPECT_EQ(s.Grouping, c.grouping);
    EXPECT_EQ(s.GreyTotals, c.grey);
  }
}

TEST(InvoiceStatusSteps, ReopenQuestionWarnsOfChanges) {
  // The first count is the missing activities and the second the changed ones, as the warning text
  // shows. With both at zero the default answer is yes.
  const TReopenQuestion safe = ReopenQuestion(0, 0);
  EXPECT_FALSE(safe.DefaultNo);
  EXPECT_TRUE(safe.Text.startsWith("You can safely restore the invoice"));
  // A single missing activity is enough to switch the default to no and use the warning text.
  const TReopenQuestion warn = ReopenQuestion(1, 0);
  EXPECT_TRUE(warn.DefaultNo);
  EXPECT_EQ(warn.Text, "Warning: your invoice will change! There are 1 missing activities and 0 changed "
                       "activities.\r\n\r\nAre you sure to restore the invoice to draft?");
}

// Only a number at the start, after leading spaces, is read. Text that begins with a word gives 0,
// and so does "0 days". A number too large to read as days also gives 0.
TEST(InvoiceDuePeriod, NumberAtTheStart) {
  const std::pair<QString, int> cases[] = {{"14 days (two weeks)", 14}, {"  21 days", 21}, {"7", 7},
                                          {"days 7", 0},              {"", 0},           {"0 days", 0},
                                          {"99999999999 days", 0}};
  for (const auto& [text, days] : cases)
    EXPECT_EQ(ParseDuePeriod(text), days) << text.toStdString();
}

// Only closed statuses are offered, and the closed default comes first. For example, "Closed"
// moves ahead of "Billed", while "Open" is left out even though it is a default. A list with no
// closed status gives an empty list.
TEST_F(InvoicesRulesTest, RecordStatusesAreClosedOnesDefaultFirst) {
  TQuillonStatusList& statuses = Q().Statuses();
  statuses.Clear();
  statuses.Add("Open")->SetIsDefault(true);
  statuses.Add("Billed")->SetStatusType(TQuillonStatusType::qlsClosed);
  TQuillonStatus* closed = statuses.Add("Closed");
  closed->SetStatusType(TQuillonStatusType::qlsClosed);
  closed->SetIsDefault(true);
  statuses.Add("Archived")->SetStatusType(TQuillonStatusType::qlsClosed);
  EXPECT_EQ(RecordTargetStatuses(statuses), QStringList({"Closed", "Billed", "Archived"}));
  statuses.Clear();
  statuses.Add("Open");
  EXPECT_EQ(RecordTargetStatuses(statuses), QStringList());
}

TEST_F(InvoicesRulesTest, ClientTexts) {
  const TQuillonClientList& clients = Q().Clients();
  // The empty entry comes first and stands for adding a new client.
  EXPECT_EQ(ClientComboEntries(clients), QStringList({"", "000002", "000001"}));
  EXPECT_EQ(ClientComboEntryText("", clients), "[Add new client...]");
  EXPECT_EQ(ClientComboEntryText("000001", clients), "000001 - Acme Corp (Jane Roe) Main street 1, Utrecht");
  // A number with no matching client is shown with "(Unknown)" and no other parts.
  EXPECT_EQ(ClientComboEntryText("000009", clients), "000009 (Unknown)");
  EXPECT_EQ(InvoiceClientComboText(*f.Draft), "000001 - Acme Corp (Jane Roe) Main street 1, Utrecht");
  // An invoice without a client number shows "(No client...)" in place of an entry text.
  EXPECT_EQ(InvoiceClientComboText(*f.Submitted), "(No client...)");

  const TQuillonClient& acme = *clients.GetClientByNumber("000001");
  EXPECT_EQ(ClientAddress2(acme), "3511 AB Utrecht");
  // The US form puts the city, a comma, the country, three spaces and then the postal code.
  EXPECT_EQ(ClientAddress2US(acme), "Utrecht, NL   3511 AB");
  EXPECT_EQ(ClientCountry(acme), "3511 AB NL");
  const TQuillonClient& bolt = *clients.GetClientByNumber("000002");
  // Bolt has only a city, so the comma and the spaces still appear, with empty country and code
  // between them.
  EXPECT_EQ(ClientAddress2US(bolt), "Gent,    ");
  // "[due]" is replaced whatever its case, as "[DUE]" and "[Due]" show.
  EXPECT_EQ(PaymentText("Pay in [due] days; [DUE]/[Due].", 14), "Pay in 14 days; 14/14.");
  EXPECT_EQ(PaymentText("Pay at once.", 14), "Pay at once.");
}

// The client box leaves out the parts a client has not filled in, with their separators.
TEST_F(InvoicesRulesTest, ClientTextLeavesOutEmptyParts) {
  struct Case {
    const char* name;
    const char* contact;
    const char* address;
    const char* city;
    const char* text;
  };
  const Case cases[] = {
      {"Wayne & Co", "Bruce", "1 Gotham Rd", "Gotham", "C001 - Wayne & Co (Bruce) 1 Gotham Rd, Gotham"},
      {"Wayne & Co", "", "", "", "C001 - Wayne & Co"},
      {"Wayne & Co", "", "1 Gotham Rd", "", "C001 - Wayne & Co 1 Gotham Rd"},
      {"Wayne & Co", "", "", "Gotham", "C001 - Wayne & Co Gotham"},
      {"Wayne & Co", "Bruce", "", "", "C001 - Wayne & Co (Bruce)"},
      {"", "Bruce", "", "Gotham", "C001 (Bruce) Gotham"},
      {"", "", "", "", "C001"},
  };
  // One client is added and then edited for each case, so every case reads the same entry "C001".
  TQuillonClient* client = Q().Clients().Add();
  client->SetNumber("C001");
  for (const Case& c : cases) {
    client->SetName(c.name);
    client->SetContact(c.contact);
    client->SetAddress(c.address);
    client->SetCity(c.city);
    EXPECT_EQ(ClientComboEntryText("C001", Q().Clients()), c.text);
  }
}

// The content tree of an invoice without client, with hidden and task-less entries between shown ones and a
// payment text naming the due period in mixed case, against the stored XML.
TEST_F(InvoicesRulesTest, InvoiceContentTreeMatchesGoldenXML) {
  TQuillonInvoiceList& invoices = Q().Invoices();
  invoices.SetCompany("Quill & Sons");
  invoices.SetRepresentative("Ann Quill");
  invoices.SetAddress1("Canal 5");
  invoices.SetAddress2("1000 AA Amsterdam");
  invoices.SetTaxID("NL999B01");
  invoices.SetPhone("+31 20 0000000");
  invoices.SetPaymentInformation("Pay within [due] days ([DUE] days, [Due])");
  TQuillonInvoice* inv = f.Draft;
  // Clears both the client number and the stored client copy, so every client field in the tree
  // comes out empty.
  inv->SetClientNumber(QString());
  inv->PersistentClient().Assign(TQuillonClient());
  inv->SetMemo("Thank you");
  inv->SetDuePeriod(21);
  inv->SetPurchaseOrder("PO-1");
  inv->SetGrouping(TQuillonInvoiceGrouping::iaTask);
  // Builds the items from the draft's time entries, giving Travel and Work with task grouping.
  inv->ComputeInvoiceEntries(true);
  // Two time entries, Travel and Work (6.5 h); Travel hidden.
  ASSERT_EQ(inv->Items().Count(), 2);
  ASSERT_EQ(inv->Items().GetInvoiceItem(0)->Task(), "Travel");
  inv->Items().GetInvoiceItem(0)->SetVisible(false);
  const auto amount = [&](const QString& task, const QString& description, double quantity, double price,
                          double vat, bool visible) {
    TQuillonInvoiceItem* e = inv->Items().Add();
    e->SetItemType(TQuillonInvoiceItemType::iiuAmount);
    e->SetItemUnit("pcs");
    e->SetTask(task);
    e->SetDescription(description);
    e->SetAmount(quantity);
    e->SetPrice(price);
    e->SetVAT(vat);
    e->SetVisible(visible);
  };
  // A zero-quantity line with no task, placed between the shown entries.
  amount("", "A text line", 0, 0, 0, true);
  amount("Work", "Hidden licence", 1, 100, 0.21, false);
  amount("Work", "Hosting", 2, 12.5, 0.21, true);
  TTreeFilerNode node;
  BuildInvoiceData(*inv, invoices, QStringLiteral("EUR"), node);
  QStringList lines;
  ASSERT_TRUE(node.SaveToXML(lines));
  // The lines are joined with a final newline so that the text matches the stored file byte for
  // byte.
  const QString xml = lines.join('\n') + '\n';
  const QString golden = TestDataPath("reports/invoice-data.xml");
  // With QUILLON_WRITE_GOLDEN set, the stored XML is rewritten first, so the comparison below then
  // passes with the new output.
  if (qEnvironmentVariableIsSet("QUILLON_WRITE_GOLDEN")) {
    QFile out(golden);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
  }
  QFile in(golden);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << golden.toStdString();
  EXPECT_EQ(xml, QString::fromUtf8(in.readAll()));
  // Hidden entries count in the totals; the text line does not.
  EXPECT_NEAR(node.ReadDouble("TotalExclVAT", 0), 6.5 * 59 + 39 + 100 + 25, 1e-6);
  // With no client, these texts keep only their separators: a single space, or the US form's comma
  // and four spaces.
  EXPECT_EQ(node.ReadString("ClientAddress2", "?"), " ");
  EXPECT_EQ(node.ReadString("ClientCountry", "?"), " ");
  EXPECT_EQ(node.ReadString("ClientAddress2US", "?"), ",    ");
  // All three cases of "[due]" become the invoice's 21 days.
  EXPECT_EQ(node.ReadString("PaymentInformation", ""), "Pay within 21 days (21 days, 21)");
}

}  // namespace
