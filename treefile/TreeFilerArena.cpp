#include "TreeFilerArena.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <system_error>

namespace {

// Room of at least this size is mapped on its own (so that it goes back to the system when released), in
// huge pages where the system has them; smaller room comes from the heap.
constexpr size_t kMapThreshold = 256 * 1024;
constexpr size_t kHugePage = 2 * 1024 * 1024;
constexpr size_t kMaxChunk = 32 * 1024 * 1024;
constexpr size_t kPrefaultSize = 16 * 1024 * 1024;

size_t RoundUp(size_t size, size_t unit) {
  return (size + unit - 1) / unit * unit;
}

// A name written as the XML element name itself; "VALUE" and "NODE" would be read back as a value item and as
// an unnamed node, so they take the Name attribute like any other name.
bool IsBareName(QStringView text) {
  if (text.isEmpty() || text == u"VALUE" || text == u"NODE")
    return false;
  for (const QChar qc : text) {
    const char16_t c = qc.unicode();
    const bool ok = (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'_';
    if (!ok)
      return false;
  }
  return true;
}

QString AsciiLower(QStringView text) {
  QString lower = text.toString();
  for (QChar& c : lower)
    if (c.unicode() >= u'A' && c.unicode() <= u'Z')
      c = QChar(static_cast<char16_t>(c.unicode() + 32));
  return lower;
}

// Maps size bytes (a multiple of the page size), in huge pages when asked for and large enough; nullptr on failure.
char* MapAligned(size_t size, bool allowHuge) {
  const bool huge = allowHuge && size >= kHugePage;
  const size_t extra = huge ? kHugePage : 0;
  void* raw = mmap(nullptr, size + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED)
    return nullptr;
  char* base = static_cast<char*>(raw);
  if (huge) {
    char* aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<uintptr_t>(base), kHugePage));
    if (aligned > base)
      munmap(base, static_cast<size_t>(aligned - base));
    const size_t tail = static_cast<size_t>(base + size + extra - (aligned + size));
    if (tail > 0)
      munmap(aligned + size, tail);
    base = aligned;
#ifdef MADV_HUGEPAGE
    madvise(base, size, MADV_HUGEPAGE);
#endif
  }
  return base;
}

}  // namespace

TTreeFilerArena::TTreeFilerArena() {
  fSlots.assign(64, nullptr);
  fEmpty = const_cast<TTreeFilerName*>(Intern(QStringView()));
}

TTreeFilerArena::~TTreeFilerArena() {
  fStopPrefault = true;
  if (fPrefault.joinable())
    fPrefault.join();
  fExtras.clear();
  for (const Chunk& chunk : fChunks)
    ReleaseChunk(chunk);
}

void TTreeFilerArena::Release() {
  if (fRefs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

TTreeFilerArena::Chunk TTreeFilerArena::NewChunk(size_t size, bool huge) {
  if (size >= kMapThreshold) {
    size = RoundUp(size, huge && size >= kHugePage ? kHugePage : 4096);
    if (char* base = MapAligned(size, huge))
      return {base, size, true};
  }
  char* base = static_cast<char*>(std::malloc(size));
  if (!base)
    throw std::bad_alloc();
  return {base, size, false};
}

void TTreeFilerArena::ReleaseChunk(const Chunk& chunk) {
  if (chunk.mapped)
    munmap(chunk.base, chunk.size);
  else
    std::free(chunk.base);
}

void* TTreeFilerArena::Grow(Region& region, size_t size, size_t alignment) {
  // A request larger than a quarter of the next chunk gets room of its own; the current chunk stays in use.
  if (size > fNextChunk / 4) {
    const Chunk chunk = NewChunk(RoundUp(size, alignment), true);
    fChunks.push_back(chunk);
    return chunk.base;
  }
  const Chunk chunk = NewChunk(fNextChunk, true);
  fChunks.push_back(chunk);
  fNextChunk = std::min(fNextChunk * 2, kMaxChunk);
  region.next = chunk.base + size;
  region.end = chunk.base + chunk.size;
  return chunk.base;
}

void* TTreeFilerArena::Allocate(size_t size) {
  size = RoundUp(std::max<size_t>(size, 8), 8);
  const size_t cls = size / 8;
  if (cls < kFreeClasses && fFree[cls]) {
    void* block = fFree[cls];
    fFree[cls] = *static_cast<void**>(block);
    return block;
  }
  if (static_cast<size_t>(fObjects.end - fObjects.next) >= size) {
    void* block = fObjects.next;
    fObjects.next += size;
    return block;
  }
  return Grow(fObjects, size, 8);
}

void TTreeFilerArena::Free(void* block, size_t size) {
  if (!block)
    return;
  size = RoundUp(std::max<size_t>(size, 8), 8);
  const size_t cls = size / 8;
  if (cls >= kFreeClasses)
    return;  // larger blocks stay until the arena goes
  *static_cast<void**>(block) = fFree[cls];
  fFree[cls] = block;
}

void* TTreeFilerArena::AllocateText(size_t size) {
  size = RoundUp(size, 2);
  if (static_cast<size_t>(fTexts.end - fTexts.next) >= size) {
    void* block = fTexts.next;
    fTexts.next += size;
    return block;
  }
  return Grow(fTexts, size, 2);
}

void TTreeFilerArena::Expect(size_t bytes, bool prefault) {
  // Huge pages only for room that fills them: a small tree keeps small chunks.
  fNextChunk = std::clamp(RoundUp(bytes, bytes >= kHugePage ? kHugePage : 4096), fNextChunk, kMaxChunk);
#ifdef MADV_POPULATE_WRITE
  // Room for a large tree is made at once, and a thread of its own asks the system for its pages ahead of the
  // reader: fresh memory can cost as much time as reading the file, and the two then overlap. The pages are small
  // ones, so that the reader, filling the room from the front meanwhile, never waits for a whole huge page.
  if (!prefault || bytes < kPrefaultSize || fPrefault.joinable())
    return;
  const Chunk chunk = NewChunk(bytes, false);
  fChunks.push_back(chunk);
  fObjects = {chunk.base, chunk.base + chunk.size};
  if (!chunk.mapped)
    return;
  try {
    fPrefault = std::thread([this, chunk] {
      constexpr size_t kStep = 1024 * 1024;
      for (size_t done = 0; done < chunk.size && !fStopPrefault.load(std::memory_order_relaxed); done += kStep)
        if (madvise(chunk.base + done, std::min(kStep, chunk.size - done), MADV_POPULATE_WRITE) != 0)
          break;
    });
  } catch (const std::system_error&) {
    // No thread to spare: the reader faults the pages in itself.
  }
#endif
}

char* TTreeFilerArena::MapBlock(size_t size) {
  const Chunk chunk = NewChunk(std::max<size_t>(size, 16), true);
  fChunks.push_back(chunk);
  return chunk.base;
}

char* TTreeFilerArena::GrowBlock(char* block, size_t size, size_t newSize) {
  const auto it = std::find_if(fChunks.begin(), fChunks.end(), [&](const Chunk& c) { return c.base == block; });
  if (it == fChunks.end())
    throw std::bad_alloc();
  const Chunk grown = NewChunk(newSize, true);
  std::memcpy(grown.base, block, std::min(size, grown.size));
  ReleaseChunk(*it);
  *it = grown;
  return grown.base;
}

const TTreeFilerName* TTreeFilerArena::Find(QStringView text) const {
  const uint32_t hash = TreeFilerNameHash(text.utf16(), static_cast<size_t>(text.size()));
  const size_t mask = fSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const TTreeFilerName* name = fSlots[i];
    if (!name)
      return nullptr;
    if (name->hash == hash && name->text.size() == text.size() &&
        (text.isEmpty() ||
         std::memcmp(name->text.constData(), text.utf16(), static_cast<size_t>(text.size()) * 2) == 0))
      return name;
  }
}

const TTreeFilerName* TTreeFilerArena::Intern(QStringView text) {
  if (const TTreeFilerName* found = Find(text))
    return found;
  return Add(text, TreeFilerNameHash(text.utf16(), static_cast<size_t>(text.size())));
}

const TTreeFilerName* TTreeFilerArena::ListName(uint64_t serial, QStringView text, int slot) {
  if (fListSerial != serial) {
    fListSerial = serial;
    fListNames.assign(64, nullptr);
  }
  const TTreeFilerName*& name = fListNames[static_cast<size_t>(slot)];
  if (!name)
    name = Intern(text);
  return name;
}

const TTreeFilerName* TTreeFilerArena::InternAscii(const char* data, size_t size, uint32_t hash) {
  const size_t mask = fSlots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const TTreeFilerName* name = fSlots[i];
    if (!name)
      break;
    if (name->hash == hash && name->ascii.size() == size && static_cast<size_t>(name->text.size()) == size &&
        (size == 0 || std::memcmp(name->ascii.data(), data, size) == 0))
      return name;
  }
  return Add(QString::fromLatin1(data, static_cast<qsizetype>(size)), hash);
}

bool TTreeFilerArena::FoldOf(QStringView text, uint32_t& fold) const {
  const auto found = fFolds.find(AsciiLower(text));
  if (found == fFolds.end())
    return false;
  fold = found->second;
  return true;
}

bool TTreeFilerArena::HasOtherCase(QStringView text) const {
  uint32_t fold;
  return FoldOf(text, fold) && (fFoldSpellings[fold] > 1 || !Find(text));
}

const TTreeFilerName* TTreeFilerArena::Add(QStringView text, uint32_t hash) {
  auto name = std::make_unique<TTreeFilerName>();
  name->arena = this;
  name->text = text.toString();
  name->hash = hash;
  name->fold = fFolds.try_emplace(AsciiLower(text), static_cast<uint32_t>(fFolds.size())).first->second;
  if (name->fold == fFoldSpellings.size()) {
    fFoldSpellings.push_back(0);
    fFoldMarks.push_back(0);
  }
  ++fFoldSpellings[name->fold];
  name->bare = IsBareName(text);
  name->percent = text.contains(u'%');
  if (std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; }))
    name->ascii = text.toLatin1().toStdString();
  TTreeFilerName* added = name.get();
  fNames.push_back(std::move(name));
  if (++fNameCount * 2 > fSlots.size())
    Rehash();
  const size_t mask = fSlots.size() - 1;
  size_t i = hash & mask;
  while (fSlots[i])
    i = (i + 1) & mask;
  fSlots[i] = added;
  return added;
}

void TTreeFilerArena::Rehash() {
  std::vector<TTreeFilerName*> table(fSlots.size() * 2, nullptr);
  const size_t mask = table.size() - 1;
  for (TTreeFilerName* name : fSlots) {
    if (!name)
      continue;
    size_t i = name->hash & mask;
    while (table[i])
      i = (i + 1) & mask;
    table[i] = name;
  }
  fSlots = std::move(table);
}
