/*
 * Tests the client register. It covers how a new client number is counted up from the last
 * numbered client, and how lookup by number follows renumbering, duplicates and clearing.
 * Renumbering is shown to carry projects and submitted invoices along while final ones keep a
 * stored copy, and deletion to be refused while a final invoice names the client. The display text
 * per mode and copying by Assign are covered too. ClientsTest adds helpers that create clients and
 * invoices on the fixture's root object, so every test starts from an empty register.
 */
#include "ModelFixture.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "treefile/TreeFiler.h"

class ClientsTest : public ModelTest {
protected:
  TQuillonClientList& Clients() { return Q().Clients(); }

  TQuillonClient* AddClient(const QString& number, const QString& name = {}) {
    TQuillonClient* c = Clients().Add();
    c->SetNumber(number);
    c->SetName(name);
    return c;
  }

  TQuillonInvoice* AddInvoice(const QString& number, const QString& clientNumber, TQuillonInvoiceStatus status) {
    TQuillonInvoice* invoice = Q().Invoices().AddNew(number);
    // The client number is set before the status, so the invoice is linked before it becomes
    // final.
    invoice->SetClientNumber(clientNumber);
    invoice->SetStatus(status);
    return invoice;
  }
};

// The cases show how CountUpNumber works. It adds one to the rightmost digit and lets a carry move
// left to the next digit, skipping other characters. A 1 is inserted before the leftmost digit
// when the carry spills over it. Traces: "9-9" becomes "0-0" plus a carry, giving "10-0", and
// "INV-999" gives "INV-1000". Leading zeros stay, as in "000001" to "000002", and text with no
// digit gets "1" appended, as in "A" to "A1".
TEST(CountUpNumber, CountsDigitsWithCarryAndGrows) {
  const struct {
    const char* number;
    const char* next;
  } cases[] = {
      {"INV-009", "INV-010"}, {"INV-999", "INV-1000"}, {"A", "A1"},         {"2024-12", "2024-13"},
      {"A-199", "A-200"},     {"9-9", "10-0"},         {"K-19", "K-20"},    {"000001", "000002"},
      {"x9y", "x10y"},        {"12ab", "13ab"},        {"999999", "1000000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CountUpNumber(c.number), c.next) << c.number;
}

// AddNew proposes the successor of the last client in list order that has a number, then counts on
// while that number is taken. With no numbered client it starts at "000001". Example: for
// "000010", "000011", "000009" it tries "000010" and then "000011", both taken, and settles on
// "000012".
TEST_F(ClientsTest, NewClientNumbers) {
  const struct {
    QStringList numbers;  // the clients already in the list, in order
    const char* expected;
  } cases[] = {
      {{}, "000001"},
      {{"000001", "000002"}, "000003"},
      {{"K-19"}, "K-20"},
      {{"ABC"}, "ABC1"},
      {{"000009", "000010", "000009"}, "000011"},  // a taken proposal is counted on
      {{"000010", "000011", "000009"}, "000012"},
      {{"000050", "000003", ""}, "000004"},  // the last client with a number, not the highest
      {{"", ""}, "000001"},
      {{"999999"}, "1000000"},
  };
  for (const auto& c : cases) {
    // Cleared per case, so each case starts from exactly its own numbers.
    Clients().Clear();
    for (const QString& number : c.numbers)
      AddClient(number);
    TQuillonClient* added = Clients().AddNew();
    EXPECT_EQ(added->Number(), c.expected) << c.numbers.join(u',').toStdString();
    // The new client is appended, so its index equals the number of clients listed before it.
    EXPECT_EQ(added->Index(), c.numbers.size());
    EXPECT_EQ(Clients().GetClientByNumber(c.expected), added);
  }
}

TEST_F(ClientsTest, LookupFollowsEveryChangeAndToleratesDuplicates) {
  TQuillonClient* a = AddClient("000001", "Acme");
  TQuillonClient* b = AddClient("000002", "Bolt");
  EXPECT_EQ(Clients().GetClientByNumber("000002"), b);
  EXPECT_EQ(Clients().GetClientByNumber("000003"), nullptr);
  EXPECT_EQ(Clients().GetClientByNumber(""), nullptr);

  EXPECT_TRUE(b->ChangeClientNumber("B-1"));
  EXPECT_EQ(Clients().GetClientByNumber("B-1"), b);
  EXPECT_EQ(Clients().GetClientByNumber("000002"), nullptr);
  // Lookup compares numbers case-sensitively.
  EXPECT_EQ(Clients().GetClientByNumber("b-1"), nullptr);  // exact case

  // Numbers set as they are (an older file, an import) may repeat: the first client in list order answers.
  b->SetNumber("000001");
  EXPECT_EQ(Clients().GetClientByNumber("000001"), a);
  EXPECT_TRUE(Clients().DeleteClient(a));
  // With a gone, b is the first holder of "000001". As the last numbered client it makes AddNew
  // propose "000002".
  EXPECT_EQ(Clients().GetClientByNumber("000001"), b);
  EXPECT_EQ(Clients().AddNew()->Number(), "000002");

  // Clients added without a number and numbered afterwards, as an import does, while lookups go on.
  TQuillonClient* c = Clients().Add();
  // The client from AddNew sits at index 1 after a's deletion, and an unnumbered addition does not
  // disturb the lookup.
  EXPECT_EQ(Clients().GetClientByNumber("000002"), Clients().GetClient(1));
  c->SetNumber("C-1");
  EXPECT_EQ(Clients().GetClientByNumber("C-1"), c);
  TQuillonClient* d = Clients().Add();
  d->SetNumber("C-1");
  EXPECT_EQ(Clients().GetClientByNumber("C-1"), c) << "the first in list order";
  c->SetNumber("C-2");
  // Moving c off "C-1" hands the number to d, the next holder in list order, so no stale lookup
  // entry survives.
  EXPECT_EQ(Clients().GetClientByNumber("C-1"), d);
  EXPECT_EQ(Clients().GetClientByNumber("C-2"), c);
  d->SetNumber("");
  EXPECT_EQ(Clients().GetClientByNumber("C-1"), nullptr);
}

TEST_F(ClientsTest, RenumberingMovesProjectsAndOpenInvoices) {
  TQuillonClient* acme = AddClient("000001", "Acme");
  AddClient("000002", "Bolt");
  TQuillonProject* p = AddProject("P");
  p->SetClientNumber("000001");
  TQuillonProject* other = AddProject("Other");
  TQuillonInvoice* draft = AddInvoice("1", "000001", TQuillonInvoiceStatus::isSubmitted);
  TQuillonInvoice* approved = AddInvoice("2", "000001", TQuillonInvoiceStatus::isApproved);
  // Gives the approved invoice its own stored copy of the client. This copy answers GetClient once
  // the number no longer matches.
  approved->UpdatePersistentClient();
  EXPECT_EQ(p->GetClient(), acme);

  // Renumbering to the current number succeeds with nothing to do. An empty number, or one held by
  // another client, is refused and the number stays as it was.
  EXPECT_TRUE(acme->ChangeClientNumber("000001"));
  EXPECT_FALSE(acme->ChangeClientNumber(""));
  EXPECT_FALSE(acme->ChangeClientNumber("000002"));
  EXPECT_EQ(acme->Number(), "000001");

  EXPECT_TRUE(acme->ChangeClientNumber("A-1"));
  EXPECT_EQ(p->ClientNumber(), "A-1");
  EXPECT_EQ(p->GetClient(), acme);
  EXPECT_EQ(p->GetClientName(), "Acme");
  EXPECT_EQ(other->ClientNumber(), "");
  // The submitted invoice follows the new number. The approved one keeps "000001" and answers with
  // its persistent copy, which still carries the name.
  EXPECT_EQ(draft->ClientNumber(), "A-1");
  EXPECT_EQ(draft->GetClient(), acme);
  EXPECT_EQ(approved->ClientNumber(), "000001");
  EXPECT_EQ(approved->GetClient(), &approved->PersistentClient());
  EXPECT_EQ(approved->GetClient()->Name(), "Acme");
}

TEST_F(ClientsTest, AClientWithoutNumberTakesNoProjectsWhenNumbered) {
  TQuillonClient* blank = Clients().Add();
  TQuillonProject* p = AddProject("P");
  TQuillonInvoice* draft = AddInvoice("1", "", TQuillonInvoiceStatus::isDraft);
  // An unnumbered client matches nothing, so giving it a number claims no project or invoice whose
  // client number is empty.
  EXPECT_TRUE(blank->ChangeClientNumber("000007"));
  EXPECT_EQ(p->ClientNumber(), "");
  EXPECT_EQ(draft->ClientNumber(), "");
  EXPECT_EQ(Clients().GetClientByNumber("000007"), blank);
}

TEST_F(ClientsTest, DeletingIsRefusedWhileAFinalInvoiceNamesTheClient) {
  TQuillonClient* acme = AddClient("000001", "Acme");
  TQuillonClient* bolt = AddClient("000002", "Bolt");
  TQuillonProject* p = AddProject("P");
  p->SetClientNumber("000002");
  TQuillonInvoice* paid = AddInvoice("1", "000001", TQuillonInvoiceStatus::isPaid);
  TQuillonInvoice* draft = AddInvoice("2", "000002", TQuillonInvoiceStatus::isDraft);
  EXPECT_EQ(p->GetClient(), bolt);

  // The paid invoice naming acme blocks the deletion, and the register and the invoice stay
  // unchanged.
  EXPECT_FALSE(Clients().DeleteClient(acme));
  EXPECT_EQ(Clients().Count(), 2);
  EXPECT_EQ(paid->ClientNumber(), "000001");

  // Bolt is named only by a project and a draft, so the deletion goes ahead. Their client numbers
  // are cleared, and the draft falls back to its persistent copy.
  EXPECT_TRUE(Clients().DeleteClient(bolt));
  EXPECT_EQ(Clients().Count(), 1);
  EXPECT_EQ(p->ClientNumber(), "");
  EXPECT_EQ(p->GetClient(), nullptr);
  EXPECT_EQ(draft->ClientNumber(), "");
  EXPECT_EQ(draft->GetClient(), &draft->PersistentClient());

  TQuillonClientList foreign;
  // A client of another list is not in this register and is refused.
  EXPECT_FALSE(Clients().DeleteClient(foreign.Add()));
}

TEST_F(ClientsTest, ProjectForgetsItsClientWhenTheClientGoes) {
  AddClient("000001", "Acme");
  TQuillonProject* p = AddProject("P");
  p->SetClientNumber("000001");
  ASSERT_EQ(p->GetClientName(), "Acme");
  // Clearing the register (as reading does) must not leave the project pointing at a freed client.
  Clients().Clear();
  EXPECT_EQ(p->GetClient(), nullptr);
  TQuillonClient* again = AddClient("000001", "Acme again");
  // The project relinks to a new client with its stored number, so the link is found by number and
  // not kept as a pointer.
  EXPECT_EQ(p->GetClient(), again);
  // Renumbered behind the project's back: no longer its client.
  again->SetNumber("000009");
  EXPECT_EQ(p->GetClient(), nullptr);
  EXPECT_EQ(p->GetClientName(), "");
  p->SetClientNumber("000009");
  EXPECT_EQ(p->GetClient(), again);
}

// The table shows that an empty part is skipped together with its " - " separator. When every part
// of a mode is empty the number stands in, and with no number either the text is "(Unknown)". A
// contact outside the mode, as in cdmNumberName with only "Ann", is never shown.
TEST_F(ClientsTest, DisplayTextByMode) {
  using M = TQuillonClientDisplayMode;
  const struct {
    M mode;
    const char* number;
    const char* name;
    const char* contact;
    const char* expected;
  } cases[] = {
      {M::cdmNumberName, "000004", "Acme", "Ann", "000004 - Acme"},
      {M::cdmNumberName, "", "Acme", "Ann", "Acme"},
      {M::cdmNumberName, "000004", "", "Ann", "000004"},
      {M::cdmNumberName, "", "", "Ann", "(Unknown)"},
      {M::cdmNumberNameContact, "000004", "Acme", "Ann", "000004 - Acme - Ann"},
      {M::cdmNumberNameContact, "000004", "", "Ann", "000004 - Ann"},
      {M::cdmNumberNameContact, "", "", "Ann", "Ann"},
      {M::cdmNumberNameContact, "000004", "Acme", "", "000004 - Acme"},
      {M::cdmNameContact, "000004", "Acme", "Ann", "Acme - Ann"},
      {M::cdmNameContact, "000004", "", "Ann", "Ann"},
      {M::cdmNameContact, "000004", "", "", "000004"},
      {M::cdmContactName, "000004", "Acme", "Ann", "Ann - Acme"},
      {M::cdmContactName, "000004", "Acme", "", "Acme"},
      {M::cdmContactName, "000004", "", "", "000004"},
  };
  // One client serves all rows; each row overwrites number, name and contact, so nothing carries
  // over.
  TQuillonClient* c = AddClient("");
  for (const auto& t : cases) {
    Clients().SetDisplayMode(t.mode);
    c->SetNumber(t.number);
    c->SetName(t.name);
    c->SetContact(t.contact);
    EXPECT_EQ(c->GetDisplayText(), t.expected) << static_cast<int>(t.mode) << ' ' << t.expected;
  }
  c->SetNumber("");
  c->SetName("");
  c->SetContact("");
  for (M mode : {M::cdmNumberName, M::cdmNumberNameContact, M::cdmNameContact, M::cdmContactName}) {
    Clients().SetDisplayMode(mode);
    EXPECT_EQ(c->GetDisplayText(), "(Unknown)");
  }
}

TEST_F(ClientsTest, AssignCopiesEverythingButTheIndex) {
  AddClient("0");
  TQuillonClient* source = AddClient("000002", "Acme");
  source->SetInformation("eJwLycxVSEksSQQADTYDGw");
  source->SetPostal("1234 AB");
  source->SetTelephone2("2");
  source->SetEmail("a@example.org");
  source->SetTelephone1("1");
  source->SetState("ST");
  source->SetCity("City");
  source->SetAddress("Street 1");
  source->SetContact("Ann");
  source->SetTaxNumber("NL01");
  TQuillonClient copy;
  // The copy belongs to no list. Its index stays 0 while source sits at 1, showing that Assign
  // leaves the index alone.
  copy.Assign(*source);
  EXPECT_EQ(copy.Index(), 0);
  EXPECT_EQ(source->Index(), 1);
  // Comparing the written XML checks every field at once. The node count of 12, one per field set
  // above, keeps a field missing from both sides from passing.
  TTreeFilerNode a, b;
  source->WriteToFiler(a);
  copy.WriteToFiler(b);
  QStringList la, lb;
  a.SaveToXML(la);
  b.SaveToXML(lb);
  EXPECT_EQ(la, lb);
  EXPECT_EQ(a.NodeCount(), 12);
}
