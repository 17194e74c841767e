#include "TemplateLibraryCheck.h"

#include "base/SysUtils.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/syscall.h>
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

QString Incomplete(qint64 Size, uint64_t Needed) {
  return QStringLiteral("the file is incomplete (%1 of at least %2 bytes)").arg(Size).arg(Needed);
}

// An address range: the pages an object reserves, or one mapping of a file within them.
struct TRange {
  uintptr_t Begin = 0;
  uintptr_t End = 0;
  int Protection = PROT_NONE;
};

// A shared object loaded since a given moment: its load address, file and address range, from the page of its
// first loadable segment to the end of its last (the loader reserves that whole range, the gaps between segments
// included).
struct TNewObject {
  uintptr_t Address = 0;
  QByteArray File;
  TRange Range;
};

std::vector<TNewObject> NewObjects(const std::vector<uintptr_t>& Before) {
  struct Search {
    const std::vector<uintptr_t>& Before;
    uintptr_t Page;
    std::vector<TNewObject> Objects;
  } search{Before, static_cast<uintptr_t>(sysconf(_SC_PAGESIZE)), {}};
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Data) {
        auto& s = *static_cast<Search*>(Data);
        if (std::find(s.Before.begin(), s.Before.end(), Info->dlpi_addr) != s.Before.end())
          return 0;
        TNewObject object{Info->dlpi_addr, Info->dlpi_name, {UINTPTR_MAX, 0}};
        for (ElfW(Half) i = 0; i < Info->dlpi_phnum; ++i) {
          const TProgramHeader& segment = Info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD)
            continue;
          const uintptr_t begin = Info->dlpi_addr + segment.p_vaddr;
          object.Range.Begin = std::min(object.Range.Begin, begin & ~(s.Page - 1));
          object.Range.End = std::max(object.Range.End, (begin + segment.p_memsz + s.Page - 1) & ~(s.Page - 1));
        }
        if (object.Range.Begin < object.Range.End)
          s.Objects.push_back(object);
        return 0;
      },
      &search);
  return search.Objects;
}

constexpr const char* CannotDetach = "its memory cannot be made private: %1";

// The mappings of files (as /proc/self/maps lists them) that lie within the objects' ranges; false when the list
// cannot be read.
bool FileMappingsWithin(const std::vector<TNewObject>& Objects, std::vector<TRange>& Mappings) {
  FILE* maps = std::fopen("/proc/self/maps", "re");
  if (!maps)
    return false;
  char line[PATH_MAX + 256];
  while (std::fgets(line, sizeof line, maps)) {
    uintptr_t begin = 0, end = 0;
    char permissions[5] = {};
    unsigned long inode = 0;
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s %*s %*s %lu", &begin, &end, permissions, &inode) != 4 ||
        inode == 0)
      continue;
    for (const TNewObject& object : Objects)
      if (begin >= object.Range.Begin && end <= object.Range.End) {
        const int protection = (permissions[0] == 'r' ? PROT_READ : 0) | (permissions[1] == 'w' ? PROT_WRITE : 0) |
                               (permissions[2] == 'x' ? PROT_EXEC : 0);
        Mappings.push_back({begin, end, protection});
        break;
      }
  }
  std::fclose(maps);
  return true;
}

// Copies Size bytes from From to To through Pipe (non-blocking at both ends): a page that cannot be read (its
// file was cut) fails the copy, where touching it would raise SIGBUS.
bool CopyThroughPipe(char* To, const char* From, size_t Size, const int Pipe[2]) {
  size_t done = 0;
  while (done < Size) {
    // The pipe is empty before every write, so a write takes some bytes or fails. The bytes are a mapping's
    // pages, not objects: the write is the system call itself, which the address sanitizer does not check, since
    // its check of write's buffer takes the guard bytes it puts around the library's variables for overflows.
    const ssize_t written = ::syscall(SYS_write, Pipe[1], From + done, Size - done);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
      return false;
    for (ssize_t got = 0; got < written;) {
      const ssize_t read = ::read(Pipe[0], To + done + static_cast<size_t>(got), static_cast<size_t>(written - got));
      if (read < 0 && errno == EINTR)
        continue;
      if (read <= 0)
        return false;
      got += read;
    }
    done += static_cast<size_t>(written);
  }
  return true;
}

// Puts a private copy of Mapping's present bytes, under its protection, in its place.
QString Detach(const TRange& Mapping, const int Pipe[2]) {
  void* const at = reinterpret_cast<void*>(Mapping.Begin);
  const size_t size = Mapping.End - Mapping.Begin;
  if (Mapping.Protection == PROT_NONE) {
    // A gap the loader keeps between segments: never touched, it needs no bytes.
    if (mmap(at, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED | MAP_NORESERVE, -1, 0) != at)
      return SystemProblem(CannotDetach);
    return {};
  }
  void* copy = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (copy == MAP_FAILED)
    return SystemProblem(CannotDetach);
  if (!CopyThroughPipe(static_cast<char*>(copy), static_cast<const char*>(at), size, Pipe)) {
    munmap(copy, size);
    return QStringLiteral("the file changed while it was being loaded");
  }
  // The copy takes the mapping's place in one step.
  if (mprotect(copy, size, Mapping.Protection) != 0 ||
      mremap(copy, size, size, MREMAP_MAYMOVE | MREMAP_FIXED, at) != at) {
    const QString problem = SystemProblem(CannotDetach);
    munmap(copy, size);
    return problem;
  }
  return {};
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

std::vector<uintptr_t> LoadedObjects() {
  std::vector<uintptr_t> objects;
  dl_iterate_phdr(
      [](dl_phdr_info* Info, size_t, void* Data) {
        static_cast<std::vector<uintptr_t>*>(Data)->push_back(Info->dlpi_addr);
        return 0;
      },
      &objects);
  return objects;
}

QString DetachLoadedObjects(const std::vector<uintptr_t>& Before, const QString& Folder,
                            std::vector<TDetachedObject>& Objects) {
  std::vector<TNewObject> objects = NewObjects(Before);
  // Objects elsewhere may be ones that another thread is loading (and relocating) meanwhile.
  const QByteArray folder = QFile::encodeName(Folder.endsWith(u'/') ? Folder : Folder + u'/');
  std::erase_if(objects, [&folder](const TNewObject& Object) { return !Object.File.startsWith(folder); });
  if (objects.empty())
    return {};
  for (const TNewObject& object : objects)
    Objects.push_back({object.Address, ::open(object.File.constData(), O_RDONLY | O_CLOEXEC)});
  std::vector<TRange> mappings;
  if (!FileMappingsWithin(objects, mappings))
    return SystemProblem(CannotDetach);
  int pipe[2];
  if (pipe2(pipe, O_CLOEXEC | O_NONBLOCK) != 0)
    return SystemProblem(CannotDetach);
  QString problem;
  for (const TRange& mapping : mappings)
    if (problem = Detach(mapping, pipe); !problem.isEmpty())
      break;
  ::close(pipe[0]);
  ::close(pipe[1]);
  return problem;
}

void ReleaseUnloadedObjects(std::vector<TDetachedObject>& Objects) {
  const std::vector<uintptr_t> loaded = LoadedObjects();
  std::erase_if(Objects, [&loaded](const TDetachedObject& Object) {
    if (std::find(loaded.begin(), loaded.end(), Object.Address) != loaded.end())
      return false;
    if (Object.File >= 0)
      ::close(Object.File);
    return true;
  });
}
