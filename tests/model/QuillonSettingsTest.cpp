// The stored settings of the root, the invoice register and the client register: every key written in its place
// with its default, every key read back, values outside their range, and the older keys that read into them.

#include "ModelFixture.h"
#include "model/QuillonClients.h"
#include "model/QuillonInvoices.h"
#include "model/QuillonSettings.h"
#include "treefile/TreeFiler.h"

#include <QLocale>

namespace {
// A setting as the data file holds it: its text when the owner is new, and another text that reads back as itself.
struct StoredText {
  QString key;
  QString initial;
  QString other;
};

// The root's settings in the order they are written. The password is the encrypted form of "pass word".
std::vector<StoredText> RootSettings() {
  // ChildNames compares the written keys in order, so these rows must stay in the order
  // WriteToFiler writes them.
  return {
      {"ShowPrices", "False", "True"},
      {"ShowProjectPrices", "False", "True"},
      {"PopupPosition", "3", "1"},
      {"DefaultDuration", "60", "45"},
      {"MinimumDuration", "1", "30"},
      {"MinimumSyncInterval", "1", "5"},
      {"ReminderInterval", "0", "15"},
      {"IdleReminderTimeOut", "5", "10"},
      {"InactiveTimerColor", "16119285", "1056816"},
      {"ResetInactiveTimerColor", "True", "False"},
      {"Currency", QLocale::system().currencySymbol(), QString::fromUtf8("\u20ac")},
      {"KeepDuration", "False", "True"},
      {"ReportPeriod", "0", "3"},
      {"DecimalResolution", "2", "3"},
      {"InformProjectUsers", "True", "False"},
      {"StartDefaultTask", "False", "True"},
      {"GridFontSize", "0", "11"},
      {"GridFontName", "", "DejaVu Sans"},
      {"SortMode", "0", "2"},
      {"BackupInterval", "1", "2"},
      {"CloudEmail", "", "ann@example.com"},
      {"CloudHash", "", EncryptCloudHash("pass word")},
      {"CloudUserID", "0", "812"},
      {"CloudConnectionMode", "0", "1"},
  };
}

// The keys written under the "Invoices" node, in order. The initial column is also what
// SetDefaults restores.
std::vector<StoredText> InvoiceSettings() {
  return {
      {"UseInvoices", "True", "False"},
      {"Company", "", "Company"},
      {"Representative", "", "Rep"},
      {"Address1", "", "1"},
      {"Address2", "", "2"},
      {"TaxID", "", "NL-TAX"},
      {"Phone", "", "+31 1"},
      {"LogoFileName", "", "/tmp/logo.png"},
      {"PaymentInformation", "", "IBAN"},
      {"FileNameFormat", "Invoice [number] [description]", "[number]"},
      {"FileNameUseUnderscore", "False", "True"},
      {"DefaultDuePeriod", "14", "30"},
      {"ReportFilterSettings", "Status=7;OlderOneYear=1", "Status=1"},
      {"FilterSettings", "Status=7;OlderOneYear=1", "Status=2"},
      {"OpenPDF", "True", "False"},
  };
}

// Names are collected in index order, so comparing two lists checks order and repeats as well as
// presence.
QStringList ChildNames(const TTreeFilerNode& node) {
  QStringList names;
  for (int i = 0; i < node.NodeCount(); ++i)
    names << node.GetNodeByIndex(i)->Name();
  return names;
}

QStringList Keys(const std::vector<StoredText>& settings) {
  QStringList keys;
  for (const StoredText& s : settings)
    keys << s.key;
  return keys;
}

// Column is a pointer to member, so one helper checks either the initial or the other texts. The
// "(missing)" fallback makes an absent key fail instead of matching an expected "", such as
// GridFontName's initial text.
void ExpectTexts(TTreeFilerNode& node, const std::vector<StoredText>& settings, QString StoredText::*column) {
  for (const StoredText& s : settings)
    EXPECT_EQ(node.ReadString(s.key, "(missing)"), s.*column) << s.key.toStdString();
}
}  // namespace

class SettingsTest : public ModelTest {
protected:
  // The base SetUp runs first, then the unit is initialized so that Q() has a root to read and
  // write.
  void SetUp() override {
    ModelTest::SetUp();
    InitializeQuillonUnit();
  }

  // The root's own values as the data file holds them.
  std::unique_ptr<TTreeFilerNode> Written() {
    auto root = std::make_unique<TTreeFilerNode>();
    // Each call writes into a new empty node, so only this call's output is checked.
    Q().WriteToFiler(*root);
    return root;
  }

  // A tree with every root setting at its other value.
  static std::unique_ptr<TTreeFilerNode> OtherValues() {
    // Only the flat root keys are written, with no Invoices or Clients nodes; those registers are
    // tested on their own below.
    auto tree = std::make_unique<TTreeFilerNode>();
    for (const StoredText& s : RootSettings())
      tree->WriteString(s.key, s.other);
    return tree;
  }
};

TEST_F(SettingsTest, ANewRootWritesEverySettingWithItsDefaultInItsPlace) {
  auto root = Written();
  // Eight child nodes come before the settings.
  QStringList expected{"User", "Last", "Tasks", "Status", "Projects", "Invoices", "Clients", "Report"};
  expected << Keys(RootSettings());
  // SortMode is root setting 18 counted from 0, so it sits at index 26 and TimePopup goes to 27.
  expected.insert(expected.indexOf("SortMode") + 1, "TimePopup");  // the panel's positions stand before BackupInterval
  EXPECT_EQ(ChildNames(*root), expected);
  // Only the texts of the settings are checked; the eight nodes and TimePopup are compared by name
  // alone.
  ExpectTexts(*root, RootSettings(), &StoredText::initial);

  TTreeFilerNode& invoices = *root->GetNodeByName("Invoices");
  EXPECT_EQ(ChildNames(invoices), Keys(InvoiceSettings()));
  ExpectTexts(invoices, InvoiceSettings(), &StoredText::initial);
  EXPECT_EQ(ChildNames(*root->GetNodeByName("Clients")), QStringList({"DisplayMode"}));
  EXPECT_EQ(root->GetNodeByName("Clients")->ReadString("DisplayMode", ""), "0");
}

TEST_F(SettingsTest, EveryRootSettingIsReadBack) {
  // Reading every other text and writing again must give each one back unchanged, which also shows
  // that none of them is clamped.
  Q().ReadFromFiler(*OtherValues());
  EXPECT_TRUE(Q().LoadProblems().isEmpty()) << Q().LoadProblems().toStdString();
  EXPECT_EQ(Q().CloudPassword(), "pass word");
  auto again = Written();
  ExpectTexts(*again, RootSettings(), &StoredText::other);

  // A file without the keys gives the defaults again; only the password stays what it was when the file holds
  // neither its stored form nor the older plain one.
  TTreeFilerNode empty;
  Q().ReadFromFiler(empty);
  // Only CloudHash keeps its value from the previous read, so its expected initial text is swapped
  // for the other one and a single pass checks every key.
  std::vector<StoredText> expected = RootSettings();
  for (StoredText& s : expected)
    if (s.key == "CloudHash")
      s.initial = s.other;
  auto defaults = Written();
  ExpectTexts(*defaults, expected, &StoredText::initial);
  EXPECT_TRUE(Q().LoadProblems().isEmpty());
}

// Integer keys are clamped: MinimumSyncInterval "0" gives 1 and DecimalResolution "5" gives 4,
// while InactiveTimerColor and CloudUserID keep negatives. Text that is not a number reads as 0
// and is then clamped, so "x" gives DefaultDuration 0 rather than 60. Enum keys outside their
// range take the default: PopupPosition 5 gives 3. Among booleans only "yes" reads as True here.
TEST_F(SettingsTest, ValuesOutsideTheirRangeAreClampedOrTakeTheDefault) {
  const struct {
    const char* key;
    const char* stored;
    const char* read;
  } cases[] = {
      {"DefaultDuration", "-1", "0"},      {"MinimumDuration", "-5", "0"},      {"MinimumSyncInterval", "0", "1"},
      {"MinimumSyncInterval", "abc", "1"}, {"ReminderInterval", "-2", "0"},     {"IdleReminderTimeOut", "-3", "0"},
      {"DecimalResolution", "-1", "0"},    {"DecimalResolution", "5", "4"},     {"GridFontSize", "-12", "0"},
      {"InactiveTimerColor", "-7", "-7"},  {"CloudUserID", "-4", "-4"},         {"DefaultDuration", "x", "0"},
      {"PopupPosition", "5", "3"},         {"PopupPosition", "-1", "3"},        {"ReportPeriod", "6", "0"},
      {"SortMode", "3", "0"},              {"BackupInterval", "-1", "1"},       {"BackupInterval", "5", "1"},
      {"CloudConnectionMode", "4", "0"},   {"ShowPrices", "no", "False"},       {"ResetInactiveTimerColor", "0", "False"},
      {"InformProjectUsers", "", "False"}, {"StartDefaultTask", "yes", "True"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.stored);
    TTreeFilerNode tree;
    tree.WriteString(c.key, c.stored);
    FinalizeQuillonUnit();
    Q().ReadFromFiler(tree);
    // The whole root is written, but only the case's key is compared; clamping is not reported as
    // a load problem.
    EXPECT_EQ(Written()->ReadString(c.key, "(missing)"), c.read);
    EXPECT_TRUE(Q().LoadProblems().isEmpty());
  }
}

// KeepOutTime reads inverted into KeepDuration, and KeepDuration wins when both are present.
// Without CloudConnectionMode, or with one outside its range such as 9, an email plus a plain
// password gives cmConnected; CloudConnectionAllowed "False" gives cmDisconnectedByError instead.
// Without an email the mode stays cmNoCloud.
TEST_F(SettingsTest, OlderKeysReadIntoTheirSettings) {
  const QString hash = EncryptCloudHash("new");
  const struct {
    std::vector<std::pair<QString, QString>> stored;
    bool keepDuration;
    QString password;
    TQuillonConnectionMode mode;
  } cases[] = {
      {{}, false, "", TQuillonConnectionMode::cmNoCloud},
      {{{"KeepOutTime", "False"}}, true, "", TQuillonConnectionMode::cmNoCloud},
      {{{"KeepOutTime", "True"}}, false, "", TQuillonConnectionMode::cmNoCloud},
      {{{"KeepOutTime", "False"}, {"KeepDuration", "False"}}, false, "", TQuillonConnectionMode::cmNoCloud},
      // The plain password of older files, and what the account's connection was.
      {{{"CloudEmail", "a@b"}, {"CloudPassword", "old"}}, false, "old", TQuillonConnectionMode::cmConnected},
      {{{"CloudEmail", "a@b"}, {"CloudPassword", "old"}, {"CloudConnectionAllowed", "False"}},
       false,
       "old",
       TQuillonConnectionMode::cmDisconnectedByError},
      {{{"CloudEmail", "a@b"}, {"CloudPassword", "old"}, {"CloudConnectionAllowed", "True"}},
       false,
       "old",
       TQuillonConnectionMode::cmConnected},
      {{{"CloudPassword", "old"}, {"CloudConnectionAllowed", "False"}}, false, "old", TQuillonConnectionMode::cmNoCloud},
      {{{"CloudEmail", "a@b"}, {"CloudPassword", "old"}, {"CloudConnectionMode", "1"}},
       false,
       "old",
       TQuillonConnectionMode::cmDisconnected},
      {{{"CloudEmail", "a@b"}, {"CloudPassword", "old"}, {"CloudConnectionMode", "9"}},
       false,
       "old",
       TQuillonConnectionMode::cmConnected},
      // The stored form wins; an empty one counts as none; one that does not decrypt gives no password.
      {{{"CloudHash", hash}, {"CloudPassword", "old"}}, false, "new", TQuillonConnectionMode::cmNoCloud},
      {{{"CloudHash", ""}, {"CloudPassword", "old"}}, false, "old", TQuillonConnectionMode::cmNoCloud},
      {{{"CloudHash", "XYZ"}, {"CloudPassword", "old"}}, false, "", TQuillonConnectionMode::cmNoCloud},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Cases are traced by index, since the stored pairs do not print.
    SCOPED_TRACE(n++);
    TTreeFilerNode tree;
    for (const auto& [key, value] : c.stored)
      tree.WriteString(key, value);
    FinalizeQuillonUnit();
    Q().ReadFromFiler(tree);
    EXPECT_EQ(Q().KeepDuration(), c.keepDuration);
    EXPECT_EQ(Q().CloudPassword(), c.password);
    EXPECT_EQ(Q().CloudConnectionMode(), c.mode);
    EXPECT_TRUE(Q().LoadProblems().isEmpty());
    auto again = Written();
    // Writing again drops every older key and stores the password only as CloudHash, which must
    // decrypt to the password read, "" included.
    for (const char* old : {"KeepOutTime", "CloudPassword", "CloudConnectionAllowed"})
      EXPECT_FALSE(again->GetNodeExists(old)) << old;
    EXPECT_EQ(DecryptCloudHash(again->ReadString("CloudHash", "")), c.password);
  }
}

TEST_F(SettingsTest, TheInvoiceRegisterKeepsWhatAFileLeavesOutAndResetsToItsDefaults) {
  TTreeFilerNode others;
  for (const StoredText& s : InvoiceSettings())
    others.WriteString(s.key, s.other);
  TQuillonInvoiceList& invoices = Q().Invoices();
  // Unlike the root, the invoice register keeps its current values for keys a file leaves out;
  // only SetDefaults brings back the initial texts.
  invoices.ReadFromFiler(others);
  TTreeFilerNode written;
  invoices.WriteToFiler(written);
  ExpectTexts(written, InvoiceSettings(), &StoredText::other);

  TTreeFilerNode empty;
  invoices.ReadFromFiler(empty);
  TTreeFilerNode kept;
  invoices.WriteToFiler(kept);
  ExpectTexts(kept, InvoiceSettings(), &StoredText::other);

  invoices.SetDefaults();
  TTreeFilerNode defaults;
  invoices.WriteToFiler(defaults);
  ExpectTexts(defaults, InvoiceSettings(), &StoredText::initial);
}

TEST_F(SettingsTest, TheClientRegisterReadsAMissingDisplayModeAsTheDefault) {
  TQuillonClientList& clients = Q().Clients();
  const struct {
    const char* stored;
    TQuillonClientDisplayMode read;
  } cases[] = {
      {"2", TQuillonClientDisplayMode::cdmNameContact},
      {nullptr, TQuillonClientDisplayMode::cdmNumberName},
      {"3", TQuillonClientDisplayMode::cdmContactName},
      {"4", TQuillonClientDisplayMode::cdmNumberName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored ? c.stored : "missing");
    // Each case starts from a mode that no case expects, so a read that left the mode unchanged
    // would fail.
    clients.SetDisplayMode(TQuillonClientDisplayMode::cdmNumberNameContact);
    TTreeFilerNode node;
    if (c.stored)
      node.WriteString("DisplayMode", c.stored);
    clients.ReadFromFiler(node);
    EXPECT_EQ(clients.DisplayMode(), c.read);
  }
}

TEST_F(SettingsTest, AClientKeepsWhatItsElementLeavesOut) {
  TQuillonClient client;
  client.SetNumber("000009");
  client.SetName("Acme");
  client.SetEmail("ann@example.org");
  client.SetTaxNumber("T-1");
  TTreeFilerNode node;
  node.WriteString("Name", "Acme Ltd");
  node.WriteString("City", "Town");
  // Keys in the node overwrite Name and City; Number, Email and TaxNumber are kept because the
  // node does not hold them.
  client.ReadFromFiler(node);
  EXPECT_EQ(client.Number(), "000009");
  EXPECT_EQ(client.Name(), "Acme Ltd");
  EXPECT_EQ(client.City(), "Town");
  EXPECT_EQ(client.Email(), "ann@example.org");
  EXPECT_EQ(client.TaxNumber(), "T-1");
}

namespace {
// Each key once, no older key that is also a key of the table, and every default within the range that a value
// read is held to (a default outside it would read back as another value).
template <class Owner>
void ExpectSoundTable(const TSettingsTable<Owner>& table) {
  QStringList keys;
  for (const auto& e : table.Entries())
    keys << e.Key;
  for (const auto& e : table.Entries()) {
    SCOPED_TRACE(e.Key.toStdString());
    EXPECT_EQ(keys.count(e.Key), 1);
    // The check applies only to entries whose OlderKey is set.
    EXPECT_FALSE(!e.OlderKey.isEmpty() && keys.contains(e.OlderKey));
    // Only integer and enum entries have their default held against Min and Max here.
    if (e.Kind == TSettingKind::skInteger || e.Kind == TSettingKind::skEnum) {
      EXPECT_GE(e.Default, e.Min);
      EXPECT_LE(e.Default, e.Max);
    }
  }
}
}  // namespace

// The tables are obtained from the classes themselves, so no unit or fixture is needed; the four
// are the root, the invoice register, the client register and a single client.
TEST(SettingsTables, EachKeyOnceAndEveryDefaultWithinItsRange) {
  ExpectSoundTable(TQuillon::StoredSettings());
  ExpectSoundTable(TQuillonInvoiceList::StoredSettings());
  ExpectSoundTable(TQuillonClientList::StoredSettings());
  ExpectSoundTable(TQuillonClient::StoredSettings());
}
