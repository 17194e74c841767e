#include "TemplateLibraryCheck.h"

#include "base/SysUtils.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using TElfHeader = ElfW(Ehdr);
using TProgramHeader = ElfW(Phdr);

// The ELF header of this program (it lies at the start of the program's first mapped segment), or nullptr.
const TElfHeader* OwnHeader() {
  static const TElfHeader* header = [] {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&TemplateLibraryProblem), &info) == 0)
      return static_cast<const TElfHeader*>(nullptr);
    return static_cast<const TElfHeader*>(info.dli_fbase);
  }();
  return header;
}

// What (with "%1") completed by the reason of the last failed system call.
QString SystemProblem(const char* What) {
  return QString::fromLatin1(What).arg(SystemErrorText(errno));
}

QString CannotRead(const QString& Reason) {
  return QStringLiteral("it cannot be read: %1").arg(Reason);
}

// Writes all of Data to Fd.
bool WriteAll(int Fd, const char* Data, qint64 Size) {
  while (Size > 0) {
    const ssize_t written = ::write(Fd, Data, static_cast<size_t>(Size));
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    Data += written;
    Size -= written;
  }
  return true;
}

QString Incomplete(qint64 Size, uint64_t Needed) {
  return QStringLiteral("the file is incomplete (%1 of at least %2 bytes)").arg(Size).arg(Needed);
}

}  // namespace

QString TemplateLibraryProblem(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly))
    return CannotRead(file.errorString());
  const qint64 size = file.size();
  TElfHeader header{};
  if (file.read(reinterpret_cast<char*>(&header), sizeof header) != static_cast<qint64>(sizeof header) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return QStringLiteral("it is not a shared library (no ELF file)");
  // The identification, type and machine lie at the same places in both ELF classes.
  const TElfHeader* own = OwnHeader();
  const unsigned char ownClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  const unsigned char ownData = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  if (header.e_ident[EI_CLASS] != ownClass || header.e_ident[EI_DATA] != ownData ||
      (own && header.e_machine != own->e_machine))
    return QStringLiteral("it is built for another kind of computer");
  if (header.e_type != ET_DYN)
    return QStringLiteral("it is not a shared library");
  if (header.e_phentsize != sizeof(TProgramHeader) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    return QStringLiteral("its program headers are damaged");
  const uint64_t tableSize = uint64_t(header.e_phnum) * sizeof(TProgramHeader);
  if (header.e_phoff > uint64_t(size) || tableSize > uint64_t(size) - header.e_phoff)
    return Incomplete(size, header.e_phoff + tableSize);
  std::vector<TProgramHeader> segments(header.e_phnum);
  if (!file.seek(static_cast<qint64>(header.e_phoff)) ||
      file.read(reinterpret_cast<char*>(segments.data()), static_cast<qint64>(tableSize)) !=
          static_cast<qint64>(tableSize))
    return CannotRead(file.errorString());
  uint64_t needed = 0;
  for (const TProgramHeader& segment : segments) {
    if (segment.p_type != PT_LOAD)
      continue;
    if (segment.p_offset > UINT64_MAX - segment.p_filesz)
      return QStringLiteral("its program headers are damaged");
    needed = std::max<uint64_t>(needed, segment.p_offset + segment.p_filesz);
  }
  if (needed > uint64_t(size))
    return Incomplete(size, needed);
  return {};
}

int TemplateLibraryCopy(const QString& Path, QString& Problem) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly)) {
    Problem = CannotRead(file.errorString());
    return -1;
  }
  // Named by the file it copies (seen in /proc/<pid>/maps as "/memfd:<name> (deleted)"); a name has at most 249
  // bytes.
  const QByteArray name = QFile::encodeName(Path).right(249);
  const int fd = memfd_create(name.constData(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) {
    Problem = SystemProblem("no private copy can be made: %1");
    return -1;
  }
  const auto fail = [fd, &Problem](const QString& Why) {
    ::close(fd);
    Problem = Why;
    return -1;
  };
  QByteArray chunk(1 << 20, Qt::Uninitialized);
  for (;;) {
    const qint64 read = file.read(chunk.data(), chunk.size());
    if (read < 0)
      return fail(CannotRead(file.errorString()));
    if (read == 0)
      break;
    if (!WriteAll(fd, chunk.constData(), read))
      return fail(SystemProblem("no private copy can be made: %1"));
  }
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return fail(SystemProblem("its private copy cannot be sealed: %1"));
  if (const QString problem = TemplateLibraryProblem(QFile::decodeName(TemplateLibraryCopyName(fd)));
      !problem.isEmpty())
    return fail(problem);
  return fd;
}

QByteArray TemplateLibraryCopyName(int Copy) {
  return "/proc/self/fd/" + QByteArray::number(Copy);
}
