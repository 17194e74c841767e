#include "TemplateLibraryCheck.h"

#include <QFile>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <dlfcn.h>
#include <elf.h>
#include <link.h>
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

QString Incomplete(qint64 Size, uint64_t Needed) {
  return QStringLiteral("the file is incomplete (%1 of at least %2 bytes)").arg(Size).arg(Needed);
}

}  // namespace

QString TemplateLibraryProblem(const QString& Path) {
  QFile file(Path);
  if (!file.open(QIODevice::ReadOnly))
    return QStringLiteral("it cannot be read: %1").arg(file.errorString());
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
    return QStringLiteral("it cannot be read: %1").arg(file.errorString());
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
