// The cloud password in the desktop's Secret Service (a gnome-keyring of the test's own on a bus of its own): the
// data file leaves it out and a new read brings it back from there; a data file's CloudHash, or an older file's
// CloudPassword, moves there and out of the next save; cleared credentials take it out. Without a session bus the
// data file keeps CloudHash, and the model says why.

#include "model/QuillonCloudServices.h"
#include "model/QuillonUnit.h"
#include "support/TestSecretService.h"
#include "treefile/TreeFiler.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class CloudPassword : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (!TTestSecretService::Available())
      return;
    folder = new QTemporaryDir;
    service = new TTestSecretService;
    if (!service->Start(folder->path(), why)) {
      delete service;
      service = nullptr;
    }
  }
  static void TearDownTestSuite() {
    delete service;
    service = nullptr;
    delete folder;
    folder = nullptr;
  }

  void SetUp() override {
    if (!TTestSecretService::Available())
      GTEST_SKIP() << "dbus-daemon and gnome-keyring-daemon (packages dbus-daemon and gnome-keyring, installed by "
                      "scripts/setup) are needed";
    ASSERT_NE(service, nullptr) << why.toStdString();
    oldBus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("DBUS_SESSION_BUS_ADDRESS", service->Address().toUtf8());
    qputenv("XDG_RUNTIME_DIR", (folder->path() + "/runtime").toUtf8());
    FinalizeQuillonUnit();
    UseCloudSecretService(true);
  }
  void TearDown() override {
    if (IsSkipped())
      return;
    q().SetCloudPassword({});
    UseCloudSecretService(false);
    FinalizeQuillonUnit();
    qputenv("DBUS_SESSION_BUS_ADDRESS", oldBus);
    qputenv("XDG_RUNTIME_DIR", oldRuntime);
  }

  static TQuillon& q() { return *GetQuillon(); }
  static std::unique_ptr<TTreeFilerNode> Written() {
    auto tree = std::make_unique<TTreeFilerNode>();
    q().WriteToFiler(*tree);
    return tree;
  }
  // The tree read into a new root object, as the next start reads the data file.
  static void ReadAnew(TTreeFilerNode& tree) {
    FinalizeQuillonUnit();
    q().ReadFromFiler(tree);
  }
  static bool HoldsPassword(const TTreeFilerNode& tree) {
    return tree.GetNodeExists("CloudHash") || tree.GetNodeExists("CloudPassword");
  }

  static inline QTemporaryDir* folder = nullptr;
  static inline TTestSecretService* service = nullptr;
  static inline QString why;
  QByteArray oldBus, oldRuntime;
};

}  // namespace

TEST_F(CloudPassword, TheDataFileLeavesItToTheSecretService) {
  q().SetCloudEmail("ann@example.com");
  q().SetCloudPassword(QString::fromUtf8("p\u00e4ss word"));
  EXPECT_TRUE(q().CloudPasswordInSecretService());
  EXPECT_EQ(q().CloudPasswordExposure(), "");
  std::unique_ptr<TTreeFilerNode> tree = Written();
  EXPECT_FALSE(HoldsPassword(*tree));
  ReadAnew(*tree);
  EXPECT_EQ(q().CloudPassword(), QString::fromUtf8("p\u00e4ss word"));
  EXPECT_TRUE(q().CloudPasswordInSecretService());

  // Cleared credentials leave nothing behind.
  q().SetCloudPassword({});
  q().SetCloudEmail({});
  tree->WriteString("CloudEmail", "ann@example.com");
  ReadAnew(*tree);
  EXPECT_EQ(q().CloudPassword(), "");
}

TEST_F(CloudPassword, APasswordInTheDataFileMovesToTheSecretService) {
  const struct {
    const char* key;
    QString stored;
  } cases[] = {
      {"CloudHash", EncryptCloudHash("moved along")},
      {"CloudPassword", "moved along"},  // an older file's
  };
  for (const auto& c : cases) {
    TTreeFilerNode file;
    file.WriteString("CloudEmail", "bob@example.com");
    file.WriteString(c.key, c.stored);
    ReadAnew(file);
    EXPECT_EQ(q().CloudPassword(), "moved along") << c.key;
    EXPECT_TRUE(q().CloudPasswordInSecretService()) << c.key;
    std::unique_ptr<TTreeFilerNode> saved = Written();
    EXPECT_FALSE(HoldsPassword(*saved)) << c.key;
    ReadAnew(*saved);
    EXPECT_EQ(q().CloudPassword(), "moved along") << c.key;
    q().SetCloudPassword({});
  }
}

TEST_F(CloudPassword, WithoutASessionBusTheDataFileKeepsIt) {
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  const QTemporaryDir runtime;
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  q().SetCloudEmail("cy@example.com");
  q().SetCloudPassword("kept here");
  EXPECT_FALSE(q().CloudPasswordInSecretService());
  EXPECT_EQ(q().CloudPasswordExposure(), "there is no session bus");
  std::unique_ptr<TTreeFilerNode> tree = Written();
  EXPECT_EQ(DecryptCloudHash(tree->ReadString("CloudHash", {})), "kept here");
  ReadAnew(*tree);
  EXPECT_EQ(q().CloudPassword(), "kept here");
  EXPECT_NE(q().CloudPasswordExposure(), "");
}
