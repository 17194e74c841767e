#include "platform/AtomicFile.h"
#include "support/Acl.h"
#include "support/FailingFolder.h"
#include "support/SmallDisk.h"
#include "support/TableRows.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <grp.h>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Users of a file's rights: their id and groups (the first their own). Their names stand for them in the tables.
struct TUser {
  const char* name;
  uid_t id;
  std::vector<gid_t> groups;
};

// Groups of the files and of the ACLs' entries.
constexpr gid_t GroupA = 3101, GroupB = 3102, Staff = 3103, Crew = 3104;

const TUser Users[] = {
    {"alice", 3001, {Staff}},          // named in ACLs, of the staff
    {"bob", 3002, {Staff}},            // named in ACLs, of the staff
    {"carol", 3003, {GroupA}},         // of the group of the first file
    {"dave", 3004, {GroupB}},          // of the group of the second file
    {"erin", 3005, {Crew}},            // of no group that a file or an entry names
    {"frank", 3006, {GroupA, Staff}},  // of two groups
};

// What each user may do with each of files, as the system tells a process of theirs: for each file, "alice:rw
// bob:r- ...". Empty where no process of another user can be started (not root).
std::vector<QString> AccessOf(const std::vector<QString>& files) {
  std::vector<QByteArray> names;
  for (const QString& file : files)
    names.push_back(QFile::encodeName(file));
  std::vector<QString> access(files.size());
  for (const TUser& user : Users) {
    int pipe[2];
    if (::pipe(pipe) != 0)
      return {};
    const pid_t child = ::fork();
    if (child == 0) {
      // The child only makes calls that are safe after a fork, and ends without returning.
      ::close(pipe[0]);
      if (::setgroups(user.groups.size(), user.groups.data()) != 0 ||
          ::setresgid(user.groups[0], user.groups[0], user.groups[0]) != 0 ||
          ::setresuid(user.id, user.id, user.id) != 0)
        ::_exit(1);
      for (const QByteArray& name : names) {
        const char may[2] = {::access(name.constData(), R_OK) == 0 ? 'r' : '-',
                             ::access(name.constData(), W_OK) == 0 ? 'w' : '-'};
        if (::write(pipe[1], may, 2) != 2)
          ::_exit(1);
      }
      ::_exit(0);
    }
    ::close(pipe[1]);
    // The few bytes wait in the pipe until the child has ended.
    int status = 0;
    const bool ended = child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                       WEXITSTATUS(status) == 0;
    QByteArray told(2 * qsizetype(files.size()), '\0');
    const bool read = ended && ::read(pipe[0], told.data(), size_t(told.size())) == told.size();
    ::close(pipe[0]);
    if (!read)
      return {};
    for (size_t i = 0; i < files.size(); ++i)
      access[i] += (access[i].isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1String(user.name) + u':' +
                   QLatin1String(told.mid(2 * qsizetype(i), 2));
  }
  return access;
}

// What each user may do with each of files by the rules of access ACLs (acl(5)) applied to the entries getfacl
// reads, in the form of AccessOf; a user's groups are taken through Group (where the files cannot have the table's
// groups, they have others). For a process that may start no process of another user; where it may, the system's
// word is checked against this.
std::vector<QString> AccessByAcl(const std::vector<QString>& files, const std::function<gid_t(gid_t)>& Group) {
  std::vector<QString> access;
  for (const QString& file : files) {
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &info), 0) << file.toStdString();
    const QStringList entries = AclOf(file);
    QString told;
    for (const TUser& user : Users) {
      std::vector<gid_t> groups;
      for (const gid_t group : user.groups)
        groups.push_back(Group(group));
      // The entries that decide: the owner's, a named user's, or those of the groups the user is of together.
      QString owner, named, other, mask = QStringLiteral("rwx");
      QStringList ofGroups;
      for (const QString& entry : entries) {
        const QStringList field = entry.split(u':');  // tag, id (none: the owner's), rights
        if (field.size() != 3)
          continue;
        const bool own = field[1].isEmpty();
        if (field[0] == QStringLiteral("user") && own)
          owner = field[2];
        else if (field[0] == QStringLiteral("user") && field[1].toUInt() == user.id)
          named = field[2];
        else if (field[0] == QStringLiteral("group") &&
                 std::find(groups.begin(), groups.end(), own ? info.st_gid : field[1].toUInt()) != groups.end())
          ofGroups << field[2];
        else if (field[0] == QStringLiteral("mask"))
          mask = field[2];
        else if (field[0] == QStringLiteral("other"))
          other = field[2];
      }
      const auto may = [&](int right) {
        if (user.id == info.st_uid)
          return owner[right] != u'-';
        if (!named.isEmpty())
          return named[right] != u'-' && mask[right] != u'-';
        if (!ofGroups.isEmpty())
          return std::any_of(ofGroups.begin(), ofGroups.end(),
                             [&](const QString& rights) { return rights[right] != u'-' && mask[right] != u'-'; });
        return other[right] != u'-';
      };
      told += (told.isEmpty() ? QString() : QStringLiteral(" ")) + QLatin1String(user.name) + u':' +
              (may(0) ? u'r' : u'-') + (may(1) ? u'w' : u'-');
    }
    access.push_back(told);
  }
  return access;
}

// Whether every right of `what` ("r-", "rw") is one of `within` too, user by user.
bool AccessWithin(const QString& what, const QString& within) {
  const QStringList users = what.split(u' '), bounds = within.split(u' ');
  for (qsizetype i = 0; i < users.size(); ++i)
    for (qsizetype at = users[i].size() - 2; at < users[i].size(); ++at)
      if (users[i][at] != u'-' && bounds[i][at] == u'-')
        return false;
  return true;
}

// A file of the group, with the ACL that setfacl sets from the text (the mode's entries alone: no ACL).
void MakeFile(const QString& file, gid_t group, const QString& acl) {
  QFile out(file);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  out.close();
  ASSERT_EQ(::chown(QFile::encodeName(file).constData(), uid_t(-1), group), 0);
  QString why;
  ASSERT_TRUE(SetFacl({"--set", acl, file}, &why)) << why.toStdString();
}

// Whether the user namespace of this process knows the id, by its map (/proc/self/uid_map or gid_map): a user
// namespace of a test's own knows its user's own ids alone, and no file or ACL may name another there.
bool Known(const char* map, unsigned id) {
  QFile file(QString::fromLatin1(map));
  if (!file.open(QIODevice::ReadOnly))
    return true;
  for (const QByteArray& line : file.readAll().split('\n')) {
    const QList<QByteArray> field = line.simplified().split(' ');
    if (field.size() == 3 && id >= field[0].toUInt() && id - field[0].toUInt() < field[2].toULongLong())
      return true;
  }
  return false;
}

// A group other than the process's own that its files may be given; none when its user belongs to no other.
std::optional<gid_t> AnotherGroup() {
  if (::geteuid() == 0)
    return ::getegid() == GroupA ? GroupB : GroupA;
  gid_t groups[64];
  const int count = ::getgroups(64, groups);
  for (int i = 0; i < count; ++i)
    if (groups[i] != ::getegid() && Known("/proc/self/gid_map", groups[i]))
      return groups[i];
  return std::nullopt;
}

mode_t ModeOf(const QString& file) {
  struct stat info {};
  ::stat(QFile::encodeName(file).constData(), &info);
  return info.st_mode & 07777;
}

}  // namespace

namespace {

// A file and its bound: their groups and ACLs (as setfacl sets them), and what each user may do with a file within
// both.
struct TWithinRow {
  const char* what;
  gid_t group;
  const char* acl;
  gid_t boundGroup;
  const char* boundAcl;
  const char* access;  // of the result
};

const TWithinRow WithinRows[] = {
    {"a user refused by the file", GroupA, "u::rw-,u:3001:---,g::r--,m::r--,o::r--", GroupA,
     "u::rw-,g::r--,o::r--", "alice:-- bob:r- carol:r- dave:r- erin:r- frank:r-"},
    {"a user refused by the bound", GroupA, "u::rw-,g::r--,o::r--", GroupA,
     "u::rw-,u:3001:---,g::r--,m::r--,o::r--", "alice:-- bob:r- carol:r- dave:r- erin:r- frank:r-"},
    {"a user refused by the file, of a group that the bound names", GroupA,
     "u::rw-,u:3002:---,g::r--,m::r--,o::r--", GroupA, "u::rw-,g::r--,g:3103:rw-,m::rw-,o::r--",
     "alice:r- bob:-- carol:r- dave:r- erin:r- frank:r-"},
    {"a user given more than the bound's group and others", GroupA, "u::rw-,u:3001:rw-,g::r--,m::rw-,o::---",
     GroupA, "u::rw-,g::r--,o::---", "alice:-- bob:-- carol:r- dave:-- erin:-- frank:r-"},
    {"a user given writing by both", GroupA, "u::rw-,u:3001:rw-,g::r--,m::rw-,o::---", GroupA,
     "u::rw-,u:3001:rw-,g::rw-,m::rw-,o::---", "alice:rw bob:-- carol:r- dave:-- erin:-- frank:r-"},
    {"a named group refused, of a member of the owning group too", GroupA,
     "u::rw-,g::rw-,g:3103:---,m::rw-,o::---", GroupA, "u::rw-,g::rw-,o::---",
     "alice:-- bob:-- carol:rw dave:-- erin:-- frank:rw"},
    {"a named group given more than the bound's group", GroupA, "u::rw-,g::r--,g:3103:rw-,m::rw-,o::r--", GroupB,
     "u::rw-,g::rw-,o::r--", "alice:r- bob:r- carol:r- dave:r- erin:r- frank:r-"},
    {"the file's group refused what others may write, the bound of another group", GroupA,
     "u::rw-,g::r--,o::rw-", GroupB, "u::rw-,g::r--,o::rw-", "alice:rw bob:rw carol:r- dave:r- erin:rw frank:r-"},
    {"a user refused where the bound gives the group nothing (the system then reads no entry)", GroupA,
     "u::rw-,u:3001:---,g::r--,m::r--,o::r--", GroupA, "u::rw-,g::---,o::r--",
     "alice:-- bob:-- carol:-- dave:-- erin:-- frank:--"},
};

class FileRightsWithin : public ::testing::TestWithParam<TWithinRow> {};

}  // namespace

// A file whose rights are those of one file within another's (a copy of an older file of the data within the data
// file's, a copy narrowed to the data file's) gives no user more than either file gives them, as the system tells
// it to a process of each user: whoever either refuses (a user, a group, a group refused what others may do) stays
// refused. What both give, it gives too where an entry of the result can tell it; a copy narrowed in place gets the
// same. The ACLs are set by setfacl. A process that may start no process of another user reads what each may do
// from the ACLs, with its own groups for the files' (a case of two groups needs two of them).
TEST_P(FileRightsWithin, AFileWithinAnothersGivesNoUserMoreThanEither) {
  const TWithinRow& c = GetParam();
  QTemporaryDir dir;
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0) << "every user reaches the files";
  if (const QString why = NoAclsIn(dir.path()); !why.isEmpty())
    GTEST_SKIP() << why.toStdString();
  // The files' groups: the table's where this process may give a file any group (root), else its own and another
  // of its user's.
  const bool root = ::geteuid() == 0;
  const gid_t groupA = root ? GroupA : ::getegid();
  const std::optional<gid_t> groupB = root ? std::optional<gid_t>(GroupB) : AnotherGroup();
  const auto group = [&](gid_t table) {
    return table == GroupA ? groupA : table == GroupB ? groupB.value_or(table) : table;
  };
  if (c.group != c.boundGroup && !groupB)
    GTEST_SKIP() << "not run: " << c.what << " (its user is of no other group)";
  const std::string whyNotAsked =
      root ? WhyNobodyCannotReach(QDir::tempPath().toStdString()) : "only root starts processes of other users";
  const QString file = dir.path() + QStringLiteral("/file"), bound = file + "-bound", within = file + "-within",
                narrowed = file + "-narrowed";
  MakeFile(file, group(c.group), c.acl);
  MakeFile(bound, group(c.boundGroup), c.boundAcl);
  {
    const TRightsOf rights(file, bound);
    QString error;
    ASSERT_TRUE(WriteFileAtomic(within, "data", error)) << error.toStdString();
  }
  MakeFile(narrowed, group(c.group), c.acl);
  NarrowRights(QFile::encodeName(narrowed), TFileRights::Of(QFile::encodeName(bound)));

  std::vector<QString> access = AccessByAcl({file, bound, within, narrowed}, group);
  if (whyNotAsked.empty()) {
    const std::vector<QString> told = AccessOf({file, bound, within, narrowed});
    ASSERT_EQ(told.size(), 4u) << "no process of another user could be started";
    EXPECT_EQ(access, told) << "the ACLs read as the system reads them";
    access = told;
  }
  EXPECT_TRUE(AccessWithin(access[2], access[0])) << access[2].toStdString() << " beyond the file's "
                                                  << access[0].toStdString();
  EXPECT_TRUE(AccessWithin(access[2], access[1])) << access[2].toStdString() << " beyond the bound's "
                                                  << access[1].toStdString();
  EXPECT_EQ(access[2], QString(c.access)) << AclOf(within).join(",").toStdString();
  EXPECT_EQ(access[3], access[2]) << "narrowed in place: " << AclOf(narrowed).join(",").toStdString();
  EXPECT_EQ(ModeOf(within) & ~(ModeOf(file) & ModeOf(bound)), 0u) << "no permission bit beyond either's";
  if (!whyNotAsked.empty())
    GTEST_SKIP() << "not run: what the system tells a process of each user (" << whyNotAsked
                 << "); the ACLs read here told what each may do";
}

INSTANTIATE_TEST_SUITE_P(EachAcl, FileRightsWithin, ::testing::ValuesIn(WithinRows), TRowNames());

namespace {

// Where a copy cannot carry its model's ACL: on a disk without ACLs, or where its user may not give it the model's
// group (a process of user nobody, in a folder of its own).
struct TNoAclRow {
  const char* what;
  bool onDisk;
};

class FileRightsWithoutAcl : public ::testing::TestWithParam<TNoAclRow> {};

}  // namespace

// A copy that cannot carry the ACL of its model, which refuses a user, gets no group or other rights at all: on a
// disk that keeps no ACL (a FAT stick), written new or narrowed in place, and where its user may not give it the
// model's group (without group rights the system reads no entry of an ACL, and the others' rights would reach the
// user it refuses). A copy of a file without ACL keeps its rights on such a disk.
TEST_P(FileRightsWithoutAcl, ACopyThatCannotCarryItsModelsAclGetsNoGroupOrOtherRights) {
  const TNoAclRow& row = GetParam();
  QTemporaryDir dir;
  if (const QString why = NoAclsIn(dir.path()); !why.isEmpty())
    GTEST_SKIP() << why.toStdString();
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0) << "nobody reaches the models";
  const std::optional<gid_t> another = AnotherGroup();
  const QString model = dir.path() + "/QuillonData.xml", plain = dir.path() + "/plain.xml";
  // In a user namespace that knows no other user, the ACL names the owner instead: an entry no disk without ACLs
  // carries either.
  const uid_t refused = Known("/proc/self/uid_map", 3001) ? 3001 : ::geteuid();
  MakeFile(model, another.value_or(::getegid()), QStringLiteral("u::rw-,u:%1:---,g::r--,m::r--,o::r--").arg(refused));
  MakeFile(plain, ::getegid(), "u::rw-,g::r--,o::r--");

  if (row.onDisk) {
    const QString stick = dir.path() + "/stick";
    ASSERT_TRUE(QDir().mkdir(stick));
    TSmallDisk disk(stick, 0, false);
    SKIP_WITHOUT_DISK(disk.Mounted()) << "not run: " << row.what << " (" << disk.Why().toStdString() << ")";
    ASSERT_FALSE(NoAclsIn(stick).isEmpty()) << "a disk without ACLs";
    QString error;
    for (const QString& from : {model, plain}) {
      const TRightsOf rights(from);
      ASSERT_TRUE(WriteFileAtomic(stick + "/" + QFileInfo(from).fileName(), "data", error)) << error.toStdString();
    }
    EXPECT_EQ(ModeOf(stick + "/QuillonData.xml"), 0600u);
    EXPECT_EQ(ModeOf(stick + "/plain.xml"), 0644u);
    NarrowRights(QFile::encodeName(stick + "/plain.xml"), TFileRights::Of(QFile::encodeName(model)));
    EXPECT_EQ(ModeOf(stick + "/plain.xml"), 0600u) << "narrowed in place";
    return;
  }

  if (const std::string why = WhyNobodyCannotReach(QDir::tempPath().toStdString()); !why.empty())
    GTEST_SKIP() << "not run: " << row.what << " (" << why << ")";
  const QString mine = dir.path() + "/nobody's";
  ASSERT_TRUE(QDir().mkdir(mine));
  ASSERT_EQ(::chown(QFile::encodeName(mine).constData(), 65534, 65534), 0);
  const TUnprivileged nobody;
  ASSERT_TRUE(nobody.Acting()) << nobody.Why();
  const TRightsOf rights(model);
  QString error;
  ASSERT_TRUE(WriteFileAtomic(mine + "/QuillonData.xml", "data", error)) << error.toStdString();
  EXPECT_EQ(ModeOf(mine + "/QuillonData.xml"), 0600u) << AclOf(mine + "/QuillonData.xml").join(",").toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachWay, FileRightsWithoutAcl,
                         ::testing::Values(TNoAclRow{"on a disk without ACLs", true},
                                           TNoAclRow{"of a group its user may not give", false}),
                         TRowNames());
