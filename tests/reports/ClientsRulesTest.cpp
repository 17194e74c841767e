// The client CSV files and the clients page's search, without widgets.

#include "ClientsFixture.h"
#include "base/Windows1252.h"
#include "graphics/RichTextStorage.h"
#include "model/ModelFixture.h"
#include "reports/CSVTable.h"
#include "reports/QuillonClientsRules.h"

#include <QSet>
#include <gtest/gtest.h>

namespace {

// Number of columns in a detailed file: the ten plain columns plus Number and Information, as the
// header in the first test shows.
const int AllColumns = 12;

// Columns are indexed in the order of ClientCSVColumns(), with Number at 10 and Information at 11.
// The array is indexed directly, so column must lie in 0 to 11.
QString FieldOf(const TQuillonClient& c, int column) {
  const QString values[] = {c.Name(),    c.Contact(), c.Email(), c.Telephone1(), c.Telephone2(), c.Address(),
                            c.Postal(),  c.City(),    c.State(), c.TaxNumber(),  c.Number(),     c.Information()};
  return values[column];
}

// Raw bytes of the string's UTF-16 code units in host byte order, two bytes per unit, with no byte
// order mark; the UTF-16 LE case below puts FF FE in front itself.
QByteArray Utf16(const QString& text) {
  return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The whole path from bytes to an import, with no progress callback. LoadClientCSV's result is not
// checked here; the invalid files below are expected to come out as an import whose Valid is
// false.
TClientImport ReadBytes(const QByteArray& bytes) {
  TCSVTable table;
  LoadClientCSV(table, bytes);
  return ReadClientImport(table);
}

// The register starts empty in every test here, so the first client added gets 000001; the
// invalid-file test relies on this when it expects a count of 0.
class ClientsRulesTest : public ModelTest {
protected:
  TQuillonClientList& Clients() { return GetQuillon()->Clients(); }
  // The client numbers in register order, used to check the numbers an import hands out.
  QStringList Numbers() {
    QStringList numbers;
    for (qsizetype i = 0; i < Clients().Count(); ++i)
      numbers << Clients().GetClient(i)->Number();
    return numbers;
  }
};

// One client whose fields need quoting: a ";" in the name, quotes in the contact, a CRLF in the
// address. The client is the first added, so its number is 000001.
TEST_F(ClientsRulesTest, FilesHaveAHeaderQuoteWhatWouldSplitAFieldAndStartWithAByteOrderMark) {
  TQuillonClient* c = Clients().AddNew();
  c->SetName("A;B");
  c->SetContact("say \"hi\"");
  c->SetAddress("line 1\r\nline 2");
  c->SetCity("Zürich");
  c->SetInformation("plain");
  // The plain form has ten columns and no Number or Information. It starts with the UTF-8 byte
  // order mark EF BB BF and ends each record in CRLF. A field holding ";", a quote or a line break
  // is quoted, with inner quotes doubled; "ü" is written as its UTF-8 bytes C3 BC.
  EXPECT_EQ(ClientCSVFile(Clients(), false),
            QByteArray("\xEF\xBB\xBF"
                       "Name;Contact;Email;Telephone;Telephone2;Address;Postal;City;State;TaxNumber\r\n"
                       "\"A;B\";\"say \"\"hi\"\"\";;;;\"line 1\r\nline 2\";;Z\xC3\xBCrich;;\r\n"));
  // The detailed form adds Number and Information. An information that needs no quoting is written
  // as it stands.
  EXPECT_EQ(ClientCSVFile(Clients(), true),
            QByteArray("\xEF\xBB\xBF"
                       "Name;Contact;Email;Telephone;Telephone2;Address;Postal;City;State;TaxNumber;Number;"
                       "Information\r\n"
                       "\"A;B\";\"say \"\"hi\"\"\";;;;\"line 1\r\nline 2\";;Z\xC3\xBCrich;;;000001;plain\r\n"));
}

// Each form, read back, gives a row per client whose fields equal the client's own. In the plain
// form only the first ClientCSVPlainColumns columns are compared, since the others are not in the
// file.
TEST_F(ClientsRulesTest, BothFormsReadBackAsWritten) {
  BuildClientsFixture();
  for (const bool detailed : {false, true}) {
    SCOPED_TRACE(detailed ? "detailed" : "plain");
    const TClientImport import = ReadBytes(ClientCSVFile(Clients(), detailed));
    ASSERT_TRUE(import.Valid);
    EXPECT_EQ(import.Detailed, detailed);
    ASSERT_EQ(import.Rows.size(), static_cast<size_t>(Clients().Count()));
    for (size_t r = 0; r < import.Rows.size(); ++r)
      for (int column = 0; column < (detailed ? AllColumns : ClientCSVPlainColumns); ++column)
        EXPECT_EQ(import.Rows[r].Field(column), FieldOf(*Clients().GetClient(static_cast<qsizetype>(r)), column))
            << "row " << r << " column " << ClientCSVColumns()[column].toStdString();
  }
  // The rich text survives as rich text, with its formatting.
  const TClientImport detailed = ReadBytes(ClientCSVFile(Clients(), true));
  // Row 1 is the Müller client, and field 11 is its information. The "\b " control word comes from
  // the bold "Key account" in the fixture's HTML.
  const std::optional<QByteArray> rtf = StorageRtf(detailed.Rows[1].Field(11));
  ASSERT_TRUE(rtf);
  EXPECT_TRUE(rtf->contains("\\b ")) << rtf->constData();
  EXPECT_TRUE(DecompressString(detailed.Rows[1].Field(11)).contains("Key account since 2019; pays in 30 days."));
}

// A detailed import matches rows to clients by number. Applied over the fixture, it puts the
// renamed client's name back and adds no client, so the returned list of added clients is empty.
TEST_F(ClientsRulesTest, ADetailedFileReadBackUpdatesTheSameClientsAndIntoAnEmptyRegisterRebuildsThem) {
  BuildClientsFixture();
  const QByteArray file = ClientCSVFile(Clients(), true);
  const TClientImport import = ReadBytes(file);
  EXPECT_TRUE(ClientImportQuestion(import).startsWith("The CSV file contains a detailed Client information."));

  Clients().GetClient(1)->SetName("renamed");
  EXPECT_TRUE(ApplyClientImport(Clients(), import).empty());
  EXPECT_EQ(Clients().Count(), 5);
  EXPECT_EQ(ClientCSVFile(Clients(), true), file);

  // Into an empty register the same import adds all five clients with their own numbers, and the
  // register writes the identical file again.
  Clients().Clear();
  EXPECT_EQ(ApplyClientImport(Clients(), import).size(), 5u);
  EXPECT_EQ(ClientCSVFile(Clients(), true), file);
}

// A plain file has no numbers, so every row is a new client. Two applications of five rows give 15
// clients, numbered on from 000006 to 000015.
TEST_F(ClientsRulesTest, APlainImportAddsEveryRowWithTheNextFreeNumbers) {
  BuildClientsFixture();
  const TClientImport import = ReadBytes(ClientCSVFile(Clients(), false));
  EXPECT_EQ(ClientImportQuestion(import),
            "The following fields are found in the csv: Name, Contact, Email, Telephone, Telephone2, Address, "
            "Postal, City, State, TaxNumber\r\rImport now?");
  ApplyClientImport(Clients(), import);
  ApplyClientImport(Clients(), import);
  ASSERT_EQ(Clients().Count(), 15);
  EXPECT_EQ(Numbers().mid(5), (QStringList{"000006", "000007", "000008", "000009", "000010", "000011", "000012",
                                           "000013", "000014", "000015"}));
  // Index 11 is the second copy of the Müller row (5 fixture clients, 5 from the first import,
  // then index 1 of the second). Its two-line address survives the plain form.
  EXPECT_EQ(Clients().GetClient(11)->Address(), "Hohe Straße 5\r\nHinterhaus");
  EXPECT_TRUE(Clients().GetClient(11)->Information().isEmpty()) << "a plain file carries no information";
}

// The "," separator is found from the file itself. The header's order is free, and the quoted
// field keeps its comma.
TEST_F(ClientsRulesTest, APlainFileWithSomeColumnsNamesThemAndImportsThem) {
  // Another program's file: comma-separated, the columns in its own order, an unknown column.
  const TClientImport import = ReadBytes("City,Name,Remark\nParis,Chez Lui,x\nLyon,\"Bouchon, Le\",\n");
  ASSERT_TRUE(import.Valid);
  EXPECT_FALSE(import.Detailed);
  EXPECT_EQ(ClientImportQuestion(import), "The following fields are found in the csv: Name, City\r\rImport now?\r\rThe "
                                         "column \"Remark\" is not imported: no field of a client has its name.");
  const std::vector<TQuillonClient*> added = ApplyClientImport(Clients(), import);
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(added[0]->Name(), "Chez Lui");
  EXPECT_EQ(added[0]->City(), "Paris");
  EXPECT_EQ(added[1]->Name(), "Bouchon, Le");
  EXPECT_EQ(added[1]->City(), "Lyon");
  EXPECT_TRUE(added[1]->Contact().isEmpty());
}

// Field(7) is City even though the file has only Name and City. Rows are read into
// ClientCSVColumns positions, whatever order the file's columns stand in.
TEST_F(ClientsRulesTest, EightBitFilesAndByteOrderMarksAreRead) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"Windows-1252", EncodeWindows1252("Name;City\r\nMüller – Café;Köln €\r\n")},
      {"UTF-8", QByteArray("Name;City\r\nM\xC3\xBCller \xE2\x80\x93 Caf\xC3\xA9;K\xC3\xB6ln \xE2\x82\xAC\r\n")},
      {"UTF-16 LE", QByteArray("\xFF\xFE", 2) + Utf16("Name;City\r\nMüller – Café;Köln €\r\n")},
  };
  // The same text in three encodings must give the same two fields, including "–" and "€", which
  // lie outside Latin-1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TClientImport import = ReadBytes(c.bytes);
    ASSERT_TRUE(import.Valid);
    ASSERT_EQ(import.Rows.size(), 1u);
    EXPECT_EQ(import.Rows[0].Field(0), "Müller – Café");
    EXPECT_EQ(import.Rows[0].Field(7), "Köln €");
  }
}

// Each case is refused, and applying a refused import adds nothing, so the register stays at zero
// clients.
TEST_F(ClientsRulesTest, FilesWithoutANameColumnOrTableAreNotValid) {
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", ""},
      {"blank lines", "\r\n  \r\n"},
      {"no Name column", "Contact;City\r\nJane;Paris\r\n"},
      {"one column", "Name\r\nAcme\r\n"},
      {"rows of another width", "Name;City\r\nAcme;Paris;extra\r\n"},
      {"binary", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(ReadBytes(c.bytes).Valid);
    EXPECT_TRUE(ApplyClientImport(Clients(), ReadBytes(c.bytes)).empty());
  }
  EXPECT_EQ(Clients().Count(), 0);
}

// A detailed import with the register 000001 "Acme" and 000002 "Beta": rows by number.
TEST_F(ClientsRulesTest, DetailedRowsUpdateByNumberAndNeverMakeASecondClientWithANumber) {
  // A detailed row is the name, nine empty fields, the number at field 10 and an empty information
  // at field 11: twelve fields in all.
  const QString header = ClientCSVColumns().join(';') + "\r\n";
  const auto row = [](const QString& name, const QString& number) {
    return name + ";;;;;;;;;;" + number + ";\r\n";
  };
  // Trace of the last case. The numbers 000001 and 000002 are taken, and the file names 000004 and
  // 000003. Gamma therefore gets 000005, Eps 000006 and Eta 000007, while Delta and Zeta keep the
  // numbers the file gives them.
  const struct {
    const char* name;
    QStringList rows;  // name and number of each row
    QStringList expected;  // "number=name" of the register afterwards
  } cases[] = {
      {"a taken number updates its client", {"Beta 2", "000002"}, {"000001=Acme", "000002=Beta 2"}},
      {"an empty number gets the next free one", {"Gamma", ""}, {"000001=Acme", "000002=Beta", "000003=Gamma"}},
      {"an empty number leaves the file's numbers free",
       {"Gamma", "", "Delta", "000003"},
       {"000001=Acme", "000002=Beta", "000004=Gamma", "000003=Delta"}},
      {"a number twice in the file is one client",
       {"First", "X-7", "Second", "X-7"},
       {"000001=Acme", "000002=Beta", "X-7=Second"}},
      {"rows without a number count on from the last client past the file's and the taken numbers",
       {"Gamma", "", "Delta", "000004", "Eps", "", "Zeta", "000003", "Eta", ""},
       {"000001=Acme", "000002=Beta", "000005=Gamma", "000004=Delta", "000006=Eps", "000003=Zeta", "000007=Eta"}},
  };
  // Each case starts again from Acme as 000001 and Beta as 000002.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Clients().Clear();
    Clients().AddNew()->SetName("Acme");
    Clients().AddNew()->SetName("Beta");
    QString text = header;
    for (qsizetype i = 0; i < c.rows.size(); i += 2)
      text += row(c.rows[i], c.rows[i + 1]);
    const TClientImport import = ReadBytes(text.toUtf8());
    ASSERT_TRUE(import.Detailed);
    ApplyClientImport(Clients(), import);
    QStringList register_;
    for (qsizetype i = 0; i < Clients().Count(); ++i)
      register_ << Clients().GetClient(i)->Number() + "=" + Clients().GetClient(i)->Name();
    EXPECT_EQ(register_, c.expected);
  }
}

// Many rows: every number the import gives is free and new, and a row's number finds the client it named.
TEST_F(ClientsRulesTest, ManyRowsImportWithFreeNumbersAndFindTheirClients) {
  // 20,000 plain rows after the five fixture clients get 000006 to 020005. Index 20004 is row
  // 19999, and 010000 is the 9,995th row, "Client 9994".
  BuildClientsFixture();
  QString plain = "Name;City\r\n";
  for (int r = 0; r < 20000; ++r)
    plain += QString("Client %1;City %1\r\n").arg(r);
  ApplyClientImport(Clients(), ReadBytes(plain.toUtf8()));
  ASSERT_EQ(Clients().Count(), 20005);
  EXPECT_EQ(Clients().GetClient(20004)->Number(), "020005");
  EXPECT_EQ(Clients().GetClient(20004)->Name(), "Client 19999");
  EXPECT_EQ(Clients().GetClientByNumber("010000")->Name(), "Client 9994");
  const QStringList numbers = Numbers();
  EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 20005) << "no number twice";

  // The detailed file of that register, every second row changed, read back: the same clients, updated.
  const QByteArray exported = ClientCSVFile(Clients(), true);
  const TClientImport detailed = ReadBytes(exported);
  TClientImport changed = detailed;
  // Every even row gets "Moved" as its City (field 7). Row 20004, number 020005, is even; row
  // 20003, number 020004, is odd and unchanged. The detailed import finds every client by number
  // and adds none, so the list it returns is empty.
  for (size_t r = 0; r < changed.Rows.size(); r += 2)
    changed.Rows[r].Fields[7] = "Moved";
  EXPECT_TRUE(ApplyClientImport(Clients(), changed).empty());
  ASSERT_EQ(Clients().Count(), 20005);
  EXPECT_EQ(Clients().GetClientByNumber("020005")->City(), "Moved");
  EXPECT_EQ(Clients().GetClientByNumber("020004")->City(), "City 19998");
  Clients().Clear();
  EXPECT_EQ(ApplyClientImport(Clients(), detailed).size(), 20005u);
  EXPECT_EQ(ClientCSVFile(Clients(), true), exported);
}

// Stopped after some rows, an import takes back the clients it added and the fields it changed.
TEST_F(ClientsRulesTest, AStoppedImportLeavesTheRegisterAsItWas) {
  // Three clients share numbers with the register (000001, 000002 twice), one number is new
  // (000009), and three rows have none. The plain file's seven rows all add clients.
  BuildClientsFixture();
  const QByteArray before = ClientCSVFile(Clients(), true);
  QString detailed = ClientCSVColumns().join(';') + "\r\n";
  for (const char* number : {"000002", "", "000009", "000001", "000002", "", ""})
    detailed += QString("Name %1;;;;;;;Paris;;;%1;\r\n").arg(number);
  QString plain = "Name;City\r\n";
  for (int r = 0; r < 7; ++r)
    plain += QString("Added %1;Lyon\r\n").arg(r);
  for (const QString& text : {detailed, plain}) {
    const TClientImport import = ReadBytes(text.toUtf8());
    ASSERT_TRUE(import.Valid);
    // The callback is asked before each row and the import goes on while Done < stop. It is
    // therefore asked stop + 1 times, and stop 0 halts before the first row.
    for (const qsizetype stop : {0, 1, 4, 6}) {
      SCOPED_TRACE(stop);
      qsizetype asked = 0;
      const std::vector<TQuillonClient*> added = ApplyClientImport(Clients(), import, [&](qsizetype Done, qsizetype Total) {
        EXPECT_EQ(Total, 7);
        return ++asked, Done < stop;
      });
      EXPECT_EQ(asked, stop + 1);
      EXPECT_TRUE(added.empty());
      // After a stop the file the register writes is byte for byte the one from before. Changed
      // names are restored and added clients are removed.
      EXPECT_EQ(ClientCSVFile(Clients(), true), before);
      // Looking up number 000002 must still reach the client at index 1, so the lookup by number
      // was put back as well.
      EXPECT_EQ(Clients().GetClientByNumber("000002")->Name(), Clients().GetClient(1)->Name());
    }
  }
  // Reading stopped, in the text or in the rows: nothing read.
  TCSVTable table;
  // Stopping the text read at 20 characters makes the load fail and leaves the table invalid.
  EXPECT_FALSE(LoadClientCSV(table, plain.toUtf8(), [](qsizetype Done, qsizetype) { return Done < 20; }));
  EXPECT_FALSE(table.IsValid());
  ASSERT_TRUE(LoadClientCSV(table, plain.toUtf8()));
  // A table read in full but stopped while its rows are read gives an invalid import.
  EXPECT_FALSE(ReadClientImport(table, [](qsizetype Done, qsizetype) { return Done < 3; }).Valid);
}

TEST_F(ClientsRulesTest, RecordsKeepLineBreaksOnlyInsideQuotedFields) {
  std::vector<int> lines;
  EXPECT_EQ(SplitCSVRecords("a;\"b\r\nc\";d\r\ne;f\ng;\"h\"\"\ni\"\rj", u';', {}, &lines),
            (QStringList{"a;\"b\r\nc\";d", "e;f", "g;\"h\"\"\ni\"", "j"}));
  EXPECT_EQ(lines, (std::vector<int>{1, 3, 4, 6})) << "the line on which each record begins";
  // A quote inside a field that does not begin with one opens nothing.
  EXPECT_EQ(SplitCSVRecords("5\" disk;x\r\ny;z", u';'), (QStringList{"5\" disk;x", "y;z"}));
}

// What an import leaves out of the file is said in the question before it: the columns it does not read, and in a
// detailed file each row whose number a later row gives too (whose fields replace its own), with the line it begins
// on. A header that names a column twice is refused: which of them to read cannot be told.
TEST_F(ClientsRulesTest, WhatAnImportLeavesOutIsToldOrTheFileRefused) {
  // The full detailed header plus a Fax column, which no client field has.
  const QString detailed = ClientCSVColumns().join(';') + ";Fax\r\n";
  const QString plainQuestion = "The following fields are found in the csv: Name, City\r\rImport now?";
  const QString detailedQuestion =
      "The CSV file contains a detailed Client information. The import will replace existing clients. Continue?";
  const struct {
    const char* what;
    QString text;
    QString told;  // the question, or why the file is refused
    bool valid = true;
  } cases[] = {
      {"a plain file with a column of another program and the columns of a detailed one",
       "Name;City;Remark;Number;Information\r\nAcme;Paris;x;000007;notes\r\n",
       plainQuestion + "\r\rThe columns \"Remark\", \"Number\", \"Information\" are not imported: no field of a client "
                       "has their names."},
      {"a detailed file with two rows of one number, a blank line and a field of two lines",
       detailed + "First;;;;;\"Main St 1\r\nBack\";;;;;000002;;\r\n\r\nOther;;;;;;;;;;000003;;\r\n"
                  "Second;;;;;;;;;;000002;;\r\nThird;;;;;;;;;;000003;;\r\n",
       detailedQuestion + "\r\rThe column \"Fax\" is not imported: no field of a client has its name. Not imported, as "
                          "a later row gives the same number and its fields replace theirs: the row on line 2 "
                          "(number \"000002\"), the row on line 5 (number \"000003\")."},
      {"a file as Quillon writes it", ClientCSVColumns().mid(0, ClientCSVPlainColumns).join(';') + "\r\nAcme;;;;;;;;;\r\n",
       "The following fields are found in the csv: Name, Contact, Email, Telephone, Telephone2, Address, Postal, "
       "City, State, TaxNumber\r\rImport now?"},
      {"a column twice", "Name;City;name\r\nAcme;Paris;Acme Ltd\r\n",
       "The column \"Name\" stands 2 times in the CSV file: Quillon cannot tell which of them to import.", false},
  };
  // The lines LoadClientCSV counts are handed to ReadClientImport so that the question can name
  // the line each left-out row begins on.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TCSVTable table;
    std::vector<int> lines;
    ASSERT_TRUE(LoadClientCSV(table, c.text.toUtf8(), {}, &lines));
    const TClientImport import = ReadClientImport(table, {}, lines);
    ASSERT_EQ(import.Valid, c.valid);
    // For a valid file the question is compared; for a refused one, the reason in Refused. "name"
    // is taken as a second Name column, so header names are compared without regard to case.
    EXPECT_EQ(c.valid ? ClientImportQuestion(import) : import.Refused, c.told);
  }
}

// The search ignores case, letters outside ASCII included, and an empty search matches every
// client. It looks at the number, the address across its line break, Telephone2 with its ";" and
// the information's plain text, but not the HTML tags or the tax number.
TEST_F(ClientsRulesTest, TheSearchLooksInTheFieldsAndTheInformationTextButNotTheTaxNumber) {
  BuildClientsFixture();
  const TQuillonClient& mueller = *Clients().GetClient(1);
  const struct {
    const char* search;
    bool found;
  } cases[] = {
      {"", true},          {"müller", true},   {"KÖLN", true},        {"000002", true},
      {"key account", true}, {"30 days", true}, {"de123456789", false}, {"<b>", false},
      {"hinterhaus", true},  {"0800; ask", true}, {"acme", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClientMatchesSearch(mueller, c.search), c.found) << c.search;
}

}  // namespace
