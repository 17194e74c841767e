// The rules of the cloud windows without a display: the account roles, the users page's reading of the service's
// reply, its filter and summary, "users.ini", the password rule and the cloud menu's text.

#include "cloud/JSON.h"
#include "cloud/QuillonAddUser.h"
#include "cloud/QuillonChangePasswordFormUnit.h"
#include "cloud/QuillonCloudMenu.h"
#include "cloud/QuillonUserManagementFormUnit.h"

#include <QStringEncoder>
#include <gtest/gtest.h>

namespace {

// Builds a user with the fields the filter cases vary; revoked defaults to 0, meaning not revoked.
std::unique_ptr<TUser> User(int32_t id, const QString& name, const QString& email, int32_t status, int32_t group,
                            int32_t revoked = 0) {
  auto user = std::make_unique<TUser>();
  user->ID = id;
  user->Name = name;
  user->Email = email;
  user->Status = status;
  user->Group = group;
  user->Revoked = revoked;
  return user;
}

// Renders each shown user as name, colon and number text, so a whole filter result compares as one
// list. In the cases below the number is empty for an inactive user and X for a revoked one.
QStringList Shown(const std::vector<TShownUser>& shown) {
  QStringList result;
  for (const TShownUser& s : shown)
    result << QStringLiteral("%1:%2").arg(s.User->Name, s.Nr);
  return result;
}

}  // namespace

// The flag chooses whether PowerAdmin is offered; the roles come in rising order five apart, from
// Readonly 0 to PowerAdmin 20.
TEST(CloudWindowRules, RolesByAccountKind) {
  QStringList names;
  std::vector<int32_t> numbers;
  for (const TCloudRole& role : CloudRoles(true)) {
    names << role.Name;
    numbers.push_back(role.Role);
  }
  EXPECT_EQ(names, QStringList({"Readonly", "Restricted", "Normal", "Admin", "PowerAdmin"}));
  EXPECT_EQ(numbers, std::vector<int32_t>({0, 5, 10, 15, 20}));
  EXPECT_EQ(CloudRoles(false).size(), 4u) << "an administrator cannot hand out PowerAdmin";
}

// Status 0 is the only inactive user here, and status 3 counts as active. Numbers go only to
// active, unrevoked users and count up within the filtered list, so the second user is 1 under the
// group filter but 2 in the full list.
TEST(CloudWindowRules, FilterUsers) {
  std::vector<std::unique_ptr<TUser>> users;
  users.push_back(User(1, "John Smith", "john@example.com", 1, 1));
  users.push_back(User(2, "Ann", "jsmith@example.com", 3, 2));
  users.push_back(User(3, "Old Smithers", "old@example.com", 0, 1));
  users.push_back(User(4, "Rex", "rex@example.com", 1, 2, 1));
  users.push_back(User(5, "Ma", "thias@example.com", 1, 1));
  struct TCase {
    const char* name;
    QSet<int32_t> groups;
    QString search;
    bool hideInactive;
    QStringList expected;
  };
  const TCase cases[] = {
      {"all", {}, "", false, {"John Smith:1", "Ann:2", "Old Smithers:", "Rex:X", "Ma:3"}},
      {"active only, numbered among them", {}, "", true, {"John Smith:1", "Ann:2", "Rex:X", "Ma:3"}},
      {"name and address", {}, "smith", false, {"John Smith:1", "Ann:2", "Old Smithers:"}},
      {"across the name's end into the address", {}, "mathias", false, {"Ma:1"}},
      {"group filter", {2}, "", false, {"Ann:1", "Rex:X"}},
      {"two groups", {1, 2}, "smith", true, {"John Smith:1", "Ann:2"}},
      {"nothing", {3}, "", false, {}},
  };
  // The search is expected to match name and address as one text: "mathias" matches the fifth user
  // only by running from its name into its address.
  for (const TCase& c : cases)
    EXPECT_EQ(Shown(FilterUsers(users, c.groups, c.search, c.hideInactive)), c.expected) << c.name;
}

// An Admin reply with upper-case USERS and a single group object, and a PowerAdmin reply with a
// Groups list: both are expected to read, whatever the case of the keys.
TEST(CloudWindowRules, TheUsersReplyOfAnAdministratorAndOfAPowerAdmin) {
  const auto admin = TJSON::CreateFromString(QStringLiteral(
      R"({"USERS": [{"id": 4, "Email": "a@x", "name": "A", "status": 1, "role": 10, "groupID": 3,
                   "datatransfer": 5000000000, "revoked": 0}],
          "group": {"ID": 3, "Name": "Team", "color": 255, "maxUsers": 5}})"));
  TUsersReply data;
  ASSERT_TRUE(ReadUsersReply(*admin, data));
  EXPECT_TRUE(data.HasUsers);
  EXPECT_FALSE(data.PowerAdmin);
  ASSERT_EQ(data.Users.size(), 1u);
  EXPECT_EQ(data.Users[0]->Email, "a@x");
  // 5000000000 does not fit in 32 bits, so the transfer field must keep 64.
  EXPECT_EQ(data.Users[0]->datatransfer, 5000000000LL) << "64 bits";
  ASSERT_EQ(data.Groups.size(), 1u);
  EXPECT_EQ(data.Groups[0]->Name, "Team");
  // Counting the one active user into the group gives the summary: 1 active user, a total of 5
  // users taken from maxUsers, and a transfer of 5000000000 / 1024 = 4882812.5 kb.
  data.Groups[0]->Count(*data.Users[0]);
  EXPECT_EQ(GroupSummaryText(*data.Groups[0]),
            "Team: Number of active users: 1; Total users: 5; Total transfer: 4882812.5 kb");

  const auto power = TJSON::CreateFromString(QStringLiteral(
      R"({"users": [], "Groups": [{"ID": 1, "Name": "One", "color": 0, "maxUsers": -1},
                                  {"ID": 2, "Name": "Two", "color": 65280, "maxUsers": 9, "owner": "Ann"}]})"));
  ASSERT_TRUE(ReadUsersReply(*power, data));
  EXPECT_TRUE(data.PowerAdmin);
  ASSERT_EQ(data.Groups.size(), 2u);
  // A group without an owner reads as "(unknown)".
  EXPECT_EQ(data.Groups[0]->Owner, "(unknown)");
  EXPECT_EQ(data.Groups[1]->Owner, "Ann");

  struct TBad {
    const char* name;
    const char* reply;
  };
  const TBad bad[] = {{"an error code", "-105"},
                      {"a user without address", R"({"users": [{"ID": 1, "name": "A", "status": 1, "role": 1}]})"},
                      {"users not a list", R"({"users": 5})"}};
  // Each malformed reply must fail and leave the target untouched, so the PowerAdmin flag set
  // beforehand stays true.
  for (const TBad& b : bad) {
    TUsersReply kept;
    kept.PowerAdmin = true;
    EXPECT_FALSE(ReadUsersReply(*TJSON::CreateFromString(QString::fromUtf8(b.reply)), kept)) << b.name;
    EXPECT_TRUE(kept.PowerAdmin) << b.name << ": nothing taken";
  }
  TUsersReply none;
  // A reply with no users and a group without an ID still reads successfully, but yields no users
  // flag and no group.
  ASSERT_TRUE(ReadUsersReply(*TJSON::CreateFromString(QStringLiteral(R"({"Group": {"Name": "no id"}})")), none));
  EXPECT_FALSE(none.HasUsers);
  EXPECT_TRUE(none.Groups.empty()) << "a group without ID is no group";
}

TEST(CloudWindowRules, UsersIni) {
  const QString text = QStringLiteral("[Team]\r\nann@x.com\r\nnot an address\r\nbob@x.com\r\n[Others]\r\ncarl@x.com\r\n"
                                      "dora@x.com\r\n[Empty]\r\nZoë <zoe@x.com>\r\n");
  // The same text as UTF-8 with BOM, as UTF-16LE with BOM, and as single-byte text without a BOM;
  // all three must read alike, the accented letter included.
  QStringEncoder utf16(QStringEncoder::Utf16LE);
  const QByteArray encodings[] = {QByteArray("\xEF\xBB\xBF") + text.toUtf8(), QByteArray("\xFF\xFE") + utf16(text),
                                  QByteArray("[Team]\r\nann@x.com\r\nnot an address\r\nbob@x.com\r\n[Others]\r\n"
                                             "carl@x.com\r\ndora@x.com\r\n[Empty]\r\nZo\xEB <zoe@x.com>\r\n")};
  for (const QByteArray& bytes : encodings) {
    const QStringList lines = ReadUsersIni(bytes);
    // Nine lines, with no empty entry after the final line break; the hex of the first three bytes
    // tells which encoding failed.
    ASSERT_EQ(lines.size(), 9) << bytes.left(3).toHex().toStdString();
    EXPECT_EQ(lines.last(), QStringLiteral("Zoë <zoe@x.com>"));
    // The choices list section headers first, then address lines. "not an address" is left out,
    // while a display name with the address in angle brackets is kept.
    EXPECT_EQ(UsersIniChoices(lines), QStringList({"[Team]", "[Others]", "[Empty]", "ann@x.com", "bob@x.com",
                                                   "carl@x.com", "dora@x.com", "Zoë <zoe@x.com>"}));
    // A group is made of the valid address lines under its header, up to the next header; an
    // unknown header gives none.
    EXPECT_EQ(UsersIniGroup(lines, "[Team]"), QStringList({"ann@x.com", "bob@x.com"}));
    EXPECT_EQ(UsersIniGroup(lines, "[Empty]"), QStringList({"Zoë <zoe@x.com>"}));
    EXPECT_TRUE(UsersIniGroup(lines, "[Nobody]").isEmpty());
  }
  // Empty input gives no lines.
  EXPECT_TRUE(ReadUsersIni(QByteArray()).isEmpty());
}

TEST(CloudWindowRules, NewPasswordRule) {
  struct TCase {
    const char* old;
    const char* fresh;
    const char* repeat;
    bool enabled;
  };
  // The new password is counted after trimming and needs at least ten characters, so " 123456789 "
  // trims to nine and fails. The old password must not be empty. The repeat must match exactly, a
  // trailing space included.
  const TCase cases[] = {{"old", "123456789", "123456789", false},      {"old", "1234567890", "1234567890", true},
                         {"", "1234567890", "1234567890", false},        {"old", "1234567890", "1234567891", false},
                         {"old", " 123456789 ", " 123456789 ", false},   {"old", "1234567890 ", "1234567890", false}};
  for (const TCase& c : cases)
    EXPECT_EQ(TQuillonChangePassword::CanChange(c.old, c.fresh, c.repeat), c.enabled) << c.fresh << "|" << c.repeat;
}

TEST(CloudWindowRules, ConnectedText) {
  // The connected label puts the address in double quotes.
  EXPECT_EQ(CloudConnectedText("ann@example.com"), "You are connected to Quillon Cloud as \"ann@example.com\"");
}
