#include "SmallDisk.h"

#include "TestChild.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iostream>
#include <linux/capability.h>
#include <mutex>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Set in the child's environment.
constexpr char ChildVariable[] = "QUILLON_TEST_DISK_CHILD";
// The child runs one test, but on a busy machine a test that prints and prints again may take minutes.
constexpr int ChildDeadlineMs = 10 * 60 * 1000;

bool InTheChild() {
  return qEnvironmentVariableIsSet(ChildVariable);
}

// The id that a user namespace shows for every id it does not know, as the kernel's file tells it (65534 where it
// cannot be read).
unsigned OverflowId(const char* file) {
  unsigned id = 65534;
  if (FILE* in = std::fopen(file, "re")) {
    if (std::fscanf(in, "%u", &id) != 1)
      id = 65534;
    std::fclose(in);
  }
  return id;
}

// The maps of a user namespace that knows the user's own user and group alone, as themselves; an id that is the
// overflow id (user nobody's), which the namespace shows for the files of every other user, as the id below it, so
// that those files are not the user's own there.
struct TOwnIds {
  char users[48];
  char groups[48];
  TOwnIds() {
    Map(users, ::geteuid(), OverflowId("/proc/sys/kernel/overflowuid"));
    Map(groups, ::getegid(), OverflowId("/proc/sys/kernel/overflowgid"));
  }
  static void Map(char (&line)[48], unsigned id, unsigned overflow) {
    std::snprintf(line, sizeof line, "%u %u 1\n", id == overflow ? id - 1 : id, id);
  }
};

// Only calls that are safe in the child of a fork from here on, up to the end of EnterUserNamespace.
bool WriteAll(const char* file, const char* text) {
  const int out = ::open(file, O_WRONLY | O_CLOEXEC);
  if (out < 0)
    return false;
  const ssize_t length = ssize_t(std::strlen(text));
  const bool written = ::write(out, text, size_t(length)) == length;
  const int error = errno;
  ::close(out);
  errno = error;
  return written;
}

// Enters a user namespace of its own, as the same user, and a mount namespace that it owns: 0, else the errno of
// the step that failed. The process must have one thread.
int EnterUserNamespace(const TOwnIds& ids) {
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return errno;
  // A process that may not change its groups outside may map no group of its own until it gives that up inside.
  if (!WriteAll("/proc/self/setgroups", "deny") || !WriteAll("/proc/self/uid_map", ids.users) ||
      !WriteAll("/proc/self/gid_map", ids.groups))
    return errno;
  return 0;
}

// Whether a disk of type could be mounted over folder in a user namespace: 0, else the system's reason. A fork asks
// (a process of one thread), which mounts it there, seen by no other process.
int MountErrorInAUserNamespace(const QByteArray& folder, const char* type, const char* options) {
  const TOwnIds ids;
  const pid_t child = ::fork();
  if (child == 0) {
    int error = EnterUserNamespace(ids);
    if (error == 0 && (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                       ::mount(type, folder.constData(), type, MS_NOSUID | MS_NODEV, options) != 0))
      error = errno;
    ::_exit(error);
  }
  if (child < 0)
    return errno;
  int status = 0;
  pid_t ended;
  do
    ended = ::waitpid(child, &status, 0);
  while (ended < 0 && errno == EINTR);
  return ended == child && WIFEXITED(status) ? WEXITSTATUS(status) : ECHILD;
}

// The test whose disk was not mounted here, and what became of it in the child.
struct TElsewhere {
  std::mutex lock;
  const ::testing::TestInfo* test = nullptr;
  bool ran = false;
  bool passed = false;
  std::string skipped;  // why the child skipped it
};

TElsewhere& Elsewhere() {
  static TElsewhere elsewhere;
  return elsewhere;
}

void WantedElsewhere() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  TElsewhere& elsewhere = Elsewhere();
  const std::lock_guard<std::mutex> hold(elsewhere.lock);
  if (elsewhere.test == test)
    return;
  elsewhere.test = test;
  elsewhere.ran = elsewhere.passed = false;
  elsewhere.skipped.clear();
}

// Why the child skipped the current test; empty where it did not, or did not run it.
std::string SkippedElsewhere() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  TElsewhere& elsewhere = Elsewhere();
  const std::lock_guard<std::mutex> hold(elsewhere.lock);
  return test != nullptr && elsewhere.test == test ? elsewhere.skipped : std::string();
}

// The message of a test that skipped, from the lines GoogleTest prints: those after "<file>:<line>: Skipped" up to
// the line of its result.
std::string SkipMessage(const QList<QByteArray>& lines) {
  std::string message;
  bool within = false;
  for (const QByteArray& line : lines) {
    if (line.startsWith("[  SKIPPED ]"))
      break;
    if (within)
      message += (message.empty() ? "" : " ") + line.trimmed().toStdString();
    within = within || line.endsWith(": Skipped");
  }
  return message;
}

// The child's run of the test, its lines shown as the child prints them; true where it ran to its end without a
// failure. Its failures are added to the test's; where it skipped the test, skipped says why.
bool RunInTheChild(const std::string& test, std::string& skipped) {
  QTemporaryDir reports;
  const QString report = reports.filePath(QStringLiteral("report.json"));
  QProcessEnvironment environment = TestChildEnvironment();
  environment.insert(QString::fromLatin1(ChildVariable), QStringLiteral("1"));
  QProcess child;
  child.setProcessEnvironment(environment);
  child.setProcessChannelMode(QProcess::MergedChannels);
  std::cout << "  ran again in a child process, in a user namespace of its own where its disks are mounted:"
            << std::endl;
  child.start(TestProgram(), {QStringLiteral("--gtest_filter=") + QString::fromStdString(test),
                              QStringLiteral("--gtest_also_run_disabled_tests"),
                              QStringLiteral("--gtest_output=json:") + report});
  if (!child.waitForStarted(ChildDeadlineMs)) {
    ADD_FAILURE() << "the child process did not start: " << child.errorString().toStdString();
    return false;
  }
  const bool ended = child.waitForFinished(ChildDeadlineMs);
  if (!ended)
    child.kill();
  const QList<QByteArray> lines = child.readAll().split('\n');
  for (const QByteArray& line : lines)
    if (!line.isEmpty())
      std::cout << "  | " << line.toStdString() << '\n';
  std::cout << std::flush;
  if (!ended) {
    ADD_FAILURE() << "the child process did not end within " << ChildDeadlineMs / 1000 << " s";
    child.waitForFinished();
    return false;
  }
  QFile file(report);
  const QJsonObject run =
      file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
  const QJsonObject ran = run[QStringLiteral("testsuites")][0][QStringLiteral("testsuite")][0].toObject();
  if (child.exitStatus() != QProcess::NormalExit || run[QStringLiteral("tests")].toInt() != 1 || ran.isEmpty()) {
    ADD_FAILURE() << "the child process ran no test " << test << " to its end: "
                  << (child.exitStatus() == QProcess::NormalExit ? "exit code " + std::to_string(child.exitCode())
                                                                 : std::string("crashed"));
    return false;
  }
  const QJsonArray failures = ran[QStringLiteral("failures")].toArray();
  for (const QJsonValue& failure : failures)
    ADD_FAILURE() << "in the child process, in a user namespace of its own:\n"
                  << failure[QStringLiteral("failure")].toString().toStdString();
  if (failures.isEmpty() && child.exitCode() != 0)
    ADD_FAILURE() << "the child process ended with exit code " << child.exitCode();
  if (!failures.isEmpty() || child.exitCode() != 0)
    return false;
  if (ran[QStringLiteral("result")].toString() == QStringLiteral("SKIPPED")) {
    skipped = SkipMessage(lines);
    std::cout << "  not run in the child process either" << std::endl;
    return false;
  }
  return true;
}

class TDisksElsewhere : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const bool skipped = test.result()->Skipped();
    if (RanWithItsDisksElsewhere() && skipped)
      ADD_FAILURE() << "skipped here, though the child process ran it without a failure: a test ends for a disk it "
                       "lacks with SKIP_WITHOUT_DISK";
  }
};

}  // namespace

TSmallDisk::TSmallDisk(const QString& Folder, qint64 Bytes, bool KeepsAcls) : fFolder(QFile::encodeName(Folder)) {
  const QByteArray size = "size=" + QByteArray::number(Bytes);
  const char* type = KeepsAcls ? "tmpfs" : "ramfs";
  const char* options = KeepsAcls ? size.constData() : nullptr;
  fOwnNamespace = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
  if (fOwnNamespace < 0 || ::unshare(CLONE_NEWNS) != 0) {
    const int error = errno;
    if (fOwnNamespace < 0 || error != EPERM || InTheChild()) {
      fWhy = QStringLiteral("no mount namespace of its own: %1").arg(QString::fromLocal8Bit(std::strerror(error)));
      return;
    }
    if (const int refused = MountErrorInAUserNamespace(fFolder, type, options)) {
      fWhy = QStringLiteral("no mount namespace of its own (no right to mount: not root), nor a %1 in a user "
                            "namespace of its own: %2")
                 .arg(QLatin1String(type), QString::fromLocal8Bit(std::strerror(refused)));
      return;
    }
    fWhy = QStringLiteral("no mount namespace of its own here (no right to mount: not root): the test runs again in "
                          "a child process, in a user namespace of its own");
    fElsewhere = true;
    WantedElsewhere();
    return;
  }
  // Nothing mounted here reaches the namespace the thread came from.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount(type, fFolder.constData(), type, MS_NOSUID | MS_NODEV, options) != 0) {
    fWhy = QStringLiteral("no %1 can be mounted").arg(QLatin1String(type));
    return;
  }
  fMounted = true;
}

QString TSmallDisk::Why() const {
  const std::string skipped = fElsewhere ? SkippedElsewhere() : std::string();
  if (skipped.empty())
    return fWhy;
  return QStringLiteral("not run in the child process either: ") + QString::fromStdString(skipped);
}

bool TSmallDisk::MakeReadOnly() {
  return fMounted && ::mount(nullptr, fFolder.constData(), nullptr, MS_REMOUNT | MS_RDONLY | MS_NOSUID | MS_NODEV,
                             nullptr) == 0;
}

bool TSmallDisk::MakeWritable() {
  return fMounted &&
         ::mount(nullptr, fFolder.constData(), nullptr, MS_REMOUNT | MS_NOSUID | MS_NODEV, nullptr) == 0;
}

TSmallDisk::~TSmallDisk() {
  if (fMounted)
    ::umount2(fFolder.constData(), MNT_DETACH);
  if (fOwnNamespace >= 0) {
    ::setns(fOwnNamespace, CLONE_NEWNS);
    ::close(fOwnNamespace);
  }
}

bool RanWithItsDisksElsewhere() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  TElsewhere& elsewhere = Elsewhere();
  {
    const std::lock_guard<std::mutex> hold(elsewhere.lock);
    if (test == nullptr || elsewhere.test != test || elsewhere.ran)
      return test != nullptr && elsewhere.test == test && elsewhere.passed;
    elsewhere.ran = true;
  }
  if (::testing::Test::HasFailure()) {
    std::cout << "  not run again in a child process: it failed here" << std::endl;
    return false;
  }
  std::string skipped;
  const bool passed = RunInTheChild(std::string(test->test_suite_name()) + "." + test->name(), skipped);
  const std::lock_guard<std::mutex> hold(elsewhere.lock);
  elsewhere.passed = passed;
  elsewhere.skipped = skipped;
  return passed;
}

void EnterTheDiskChildsNamespaces() {
  if (!InTheChild())
    return;
  if (const int error = EnterUserNamespace(TOwnIds())) {
    std::fprintf(stderr, "No user namespace of its own: %s\n", std::strerror(error));
    return;
  }
  // The rights to mount, and to go back to the mount namespace a thread came from, alone: no right over files.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct rights[_LINUX_CAPABILITY_U32S_3] = {};
  for (const int right : {CAP_SYS_ADMIN, CAP_SYS_CHROOT}) {
    rights[CAP_TO_INDEX(right)].effective |= CAP_TO_MASK(right);
    rights[CAP_TO_INDEX(right)].permitted |= CAP_TO_MASK(right);
  }
  if (::syscall(SYS_capset, &header, rights) != 0) {
    std::fprintf(stderr, "The rights in the user namespace cannot be narrowed: %s\n", std::strerror(errno));
    std::_Exit(1);
  }
}

void RunTestsWithDisksElsewhereAtTheirEnd() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new TDisksElsewhere);
}
