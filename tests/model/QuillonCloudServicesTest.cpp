/*
 * Tests the helpers for cloud access. They turn a password into upper-case hexadecimal ciphertext
 * and back, and hold a replaceable key and IV. Others create a cloud client and start a
 * synchronization or count its queue through installable layers. Each test calls the free
 * functions directly, and tests that change a global setting reset it before they end.
 */
#include "model/QuillonCloudServices.h"

#include <gtest/gtest.h>

namespace {
// Restores the built-in key and IV after a test changed them.
struct KeyGuard {
  ~KeyGuard() {
    SetCloudHashKey(DefaultCloudHashKey);
    SetCloudHashIV(DefaultCloudHashIV);
  }
};
}  // namespace

TEST(QuillonCloudServices, EncryptsLikeStoredDataFiles) {
  // AES-256-CBC with the key and IV characters as bytes, zero padding, upper-case hexadecimal.
  EXPECT_EQ(EncryptCloudHash("password12345678"), "EC141EA6F628EA254F4E86C8ADFF5BC0");
  EXPECT_EQ(EncryptCloudHash("abc"), "C282B96FE47E055CEA60CFD20AAE1898");
  // Empty input gives empty output, with no padding block.
  EXPECT_EQ(EncryptCloudHash(""), "");
  // With zero padding, 16 one-byte characters fill one 16-byte block (32 hex digits), and 17 need
  // a second block (64).
  EXPECT_EQ(EncryptCloudHash(QString(16, u'x')).size(), 32);
  EXPECT_EQ(EncryptCloudHash(QString(17, u'x')).size(), 64);
  EXPECT_EQ(DecryptCloudHash("EC141EA6F628EA254F4E86C8ADFF5BC0"), "password12345678");
}

TEST(QuillonCloudServices, PasswordsComeBackExactly) {
  const QString passwords[] = {
      "a", "  leading and trailing blanks  ", "tab\tinside", QString::fromUtf8("Grüße€ 密码"),
      QString::fromUtf8("exactly16bytes!!"), QString::fromUtf8("ünïcödé that spans blocks ✓✓✓"), " ",
  };
  for (const QString& p : passwords)
    EXPECT_EQ(DecryptCloudHash(EncryptCloudHash(p)), p) << p.toStdString();
}

TEST(QuillonCloudServices, UndecryptableHashGivesEmptyPassword) {
  // Input that is not whole blocks of hexadecimal, such as 30 or 34 digits or a non-hex digit,
  // yields an empty string instead of garbled text.
  const QString bad[] = {"", "XYZ", "EC83E8B5C382F4582A180D7EABEA7E", "EC141EA6F628EA254F4E86C8ADFF5BC0AB",
                         "GC83E8B5C382F4582A180D7EABEA7EF6", QString(32, u'0')};
  for (const QString& hex : bad)
    EXPECT_EQ(DecryptCloudHash(hex), "") << hex.toStdString();
}

TEST(QuillonCloudServices, KeyAndIVAreSettingsWithBuiltInDefaults) {
  KeyGuard guard;
  EXPECT_EQ(CloudHashKey(), "7cb305e8142d69f37ea40b615dc8fe2a");
  EXPECT_EQ(CloudHashIV(), "6283019475512086");
  const QString stored = EncryptCloudHash("secret");

  // A key of the wrong length and an IV of non-ASCII characters are both refused, and the previous
  // values stay in force.
  EXPECT_FALSE(SetCloudHashKey("short"));
  EXPECT_FALSE(SetCloudHashIV(QString(16, QChar(0xE9))));
  EXPECT_EQ(CloudHashKey(), DefaultCloudHashKey);

  ASSERT_TRUE(SetCloudHashKey("0123456789abcdef0123456789abcdef"));
  ASSERT_TRUE(SetCloudHashIV("abcdefghijklmnop"));
  EXPECT_NE(EncryptCloudHash("secret"), stored);
  EXPECT_EQ(DecryptCloudHash(EncryptCloudHash("secret")), "secret");
  // Text encrypted under the default key no longer decrypts once the key changes.
  EXPECT_NE(DecryptCloudHash(stored), "secret");
}

TEST(QuillonCloudServices, NoClientWithoutCloudLayer) {
  SetQuillonCloudFactory({});
  EXPECT_EQ(CreateQuillonCloud(), nullptr);
}

TEST(QuillonCloudServices, AsynchronousStartAndQueueCountReachTheInstalledLayerOnly) {
  // With no asynchronous layer installed, the start reports false and never calls the callback,
  // and the queue count is 0.
  EXPECT_FALSE(
      StartQuillonSynchronize({}, TQuillonSyncMode::smChanges, nullptr, [](const TQuillonSyncResult&) { FAIL(); }));
  EXPECT_EQ(QuillonQueueCount(), 0);
  TQuillonSyncMode asked = TQuillonSyncMode::smFull;
  SetQuillonAsyncSynchronize([&](const std::vector<TQuillonProject*>&, TQuillonSyncMode Mode, QObject*,
                                 TQuillonSyncDone OnDone) {
    asked = Mode;
    // This layer calls OnDone before returning, so response is already set when the start returns.
    OnDone({-5, {}});
    return true;
  });
  SetQuillonQueueCount([] { return 3; });
  int32_t response = 0;
  EXPECT_TRUE(StartQuillonSynchronize({}, TQuillonSyncMode::smPost, nullptr,
                                      [&](const TQuillonSyncResult& r) { response = r.Response; }));
  EXPECT_EQ(asked, TQuillonSyncMode::smPost);
  EXPECT_EQ(response, -5);
  EXPECT_EQ(QuillonQueueCount(), 3);
  // Removes both layers so later tests again see none.
  SetQuillonAsyncSynchronize({});
  SetQuillonQueueCount({});
}
