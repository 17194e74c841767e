// The binary form of the tree: one zlib stream holding the root's node record, in which the records of the
// children follow depth-first. A record is the marker "<>", the name, the attributes text, an int32 count of
// value items with the items, and an int32 count of children with the children; a string is an int32 count
// of UTF-16 code units followed by the units in little-endian order.

#include "TreeFiler.h"
#include "TreeFilerArena.h"
#include "TreeFilerNodeAccess.h"
#include "base/Exception.h"
#include "base/ShownText.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>
#include <zlib.h>
#ifdef QUILLON_WITH_ISAL
#include <isa-l/igzip_lib.h>
#endif

namespace {

using Access = TTreeFilerNodeAccess;
using Text = Access::Text;

constexpr size_t kChunk = 256 * 1024;
constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

[[noreturn]] void Fail(const char* message) {
  throw Exception(QString::fromLatin1(message));
}

// What a binary tree may inflate to and hold against the compressed bytes it comes from, at every point of the
// stream. Data files inflate to 15 to 25 times their size (37 times when every activity repeats one long
// description) and hold up to one node or value per compressed byte, at any zlib level. Only a text that repeats
// one character or a few (a pasted separator line) compresses further, up to about 1,000 times: any stream may
// inflate to kTreeFilerBinaryInflatedFloor bytes beyond 128 per compressed byte, a text of 32 million equal
// characters. The writer refuses a tree whose stream would outgrow the bound, so what it writes reads back; a
// damaged or hostile stream that outgrows it is refused as soon as it does.
constexpr uint64_t kInflatedFloor = kTreeFilerBinaryInflatedFloor;  // bytes that any stream may inflate to
constexpr uint64_t kInflatedPerByte = 128;                          // and more per compressed byte
constexpr uint64_t kEntriesFloor = 1u << 20;  // nodes, values and attribute lines that any stream may hold
constexpr uint64_t kEntriesPerByte = 4;       // and more per compressed byte

uint64_t InflatedAllowance(uint64_t compressed) {
  return kInflatedFloor + kInflatedPerByte * compressed;
}

uint64_t EntriesAllowance(uint64_t compressed) {
  return kEntriesFloor + kEntriesPerByte * compressed;
}

// A zlib stream of the bytes it is given, written to the device as it fills.
class TDeflater {
public:
#ifdef QUILLON_WITH_ISAL
  // The fast compressor: the standard zlib format, at its quickest level.
  explicit TDeflater(QIODevice& device) : fDevice(device), fLevel(ISAL_DEF_LVL1_DEFAULT), fOut(kChunk) {
    isal_deflate_init(&fZ);
    fZ.level = 1;
    fZ.level_buf = fLevel.data();
    fZ.level_buf_size = static_cast<uint32_t>(fLevel.size());
    fZ.gzip_flag = IGZIP_ZLIB;
  }
  ~TDeflater() = default;

  void Compress(const char* data, size_t size, bool last) {
    fZ.next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    fZ.avail_in = static_cast<uint32_t>(size);
    fZ.end_of_stream = last ? 1 : 0;
    fZ.flush = NO_FLUSH;
    do {
      fZ.next_out = reinterpret_cast<uint8_t*>(fOut.data());
      fZ.avail_out = static_cast<uint32_t>(fOut.size());
      if (isal_deflate(&fZ) != COMP_OK)
        Fail("Compression failed");
      Write(fOut.size() - fZ.avail_out);
    } while (fZ.avail_in > 0 || fZ.avail_out == 0 || (last && fZ.internal_state.state != ZSTATE_END));
  }

private:
  isal_zstream fZ{};
  QIODevice& fDevice;
  std::vector<uint8_t> fLevel;
#else
  explicit TDeflater(QIODevice& device) : fDevice(device), fOut(kChunk) {
    if (deflateInit(&fZ, Z_BEST_SPEED) != Z_OK)
      Fail("Cannot start the compression");
  }
  ~TDeflater() { deflateEnd(&fZ); }

  void Compress(const char* data, size_t size, bool last) {
    fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    fZ.avail_in = static_cast<uInt>(size);
    int result;
    do {
      fZ.next_out = reinterpret_cast<Bytef*>(fOut.data());
      fZ.avail_out = static_cast<uInt>(fOut.size());
      result = deflate(&fZ, last ? Z_FINISH : Z_NO_FLUSH);
      if (result == Z_STREAM_ERROR)
        Fail("Compression failed");
      Write(fOut.size() - fZ.avail_out);
    } while (fZ.avail_out == 0 || (last && result != Z_STREAM_END));
  }

private:
  z_stream fZ{};
  QIODevice& fDevice;
#endif
  void Write(size_t size) {
    if (size > 0 && fDevice.write(fOut.data(), static_cast<qint64>(size)) != static_cast<qint64>(size))
      Fail("Cannot write the compressed data");
    fWritten += size;
  }

  std::vector<char> fOut;
  uint64_t fWritten = 0;

public:
  uint64_t Written() const { return fWritten; }
  TDeflater(const TDeflater&) = delete;
  TDeflater& operator=(const TDeflater&) = delete;
};

// Collects the record bytes and hands them to the compressor a chunk at a time.
class TBinaryWriter {
public:
  explicit TBinaryWriter(QIODevice& device) : fDeflater(device), fIn(kChunk) {}

  void PutInt(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    char* out = Room(4);
    out[0] = static_cast<char>(v & 0xFF);
    out[1] = static_cast<char>((v >> 8) & 0xFF);
    out[2] = static_cast<char>((v >> 16) & 0xFF);
    out[3] = static_cast<char>(v >> 24);
    fUsed += 4;
  }

  void PutUnits(const char16_t* units, size_t count) {
    PutCount(count);
    PutRawUnits(units, count);
  }

  // The name: the interned base and, for an indexed name, "[index]".
  void PutName(const TTreeFilerNode& node) {
    const NameParts name(node);
    PutCount(name.Size());
    PutNameUnits(name);
  }

  // The attribute lines that a node's flags stand for, each followed by CR LF, as one string.
  void PutFlagAttributes(const TTreeFilerNode& node, uint32_t flags) {
    const NameParts name(node);
    constexpr std::string_view kName = "Name=", kPreserve = "xml:space=preserve\r\n", kEmptyLine = "EmptyLine=1\r\n";
    size_t size = 0;
    if (flags & Access::kAttrName)
      size += kName.size() + name.Size() + 2;
    if (flags & Access::kAttrPreserve)
      size += kPreserve.size();
    if (flags & Access::kAttrEmptyLine)
      size += kEmptyLine.size();
    PutCount(size);
    if (flags & Access::kAttrName) {
      PutAscii(kName);
      PutNameUnits(name);
      PutAscii("\r\n");
    }
    if (flags & Access::kAttrPreserve)
      PutAscii(kPreserve);
    if (flags & Access::kAttrEmptyLine)
      PutAscii(kEmptyLine);
  }

  void PutString(const QString& text) {
    PutUnits(reinterpret_cast<const char16_t*>(text.constData()), static_cast<size_t>(text.size()));
  }

  // An item in its display form: line breaks as CR LF.
  void PutItem(const Text& text) {
    const size_t size = text.bits & Access::kLengthMask;
    if (text.bits & Access::kWide) {
      const auto* units = static_cast<const char16_t*>(text.data);
      const size_t breaks = static_cast<size_t>(std::count(units, units + size, u'\r'));
      PutCount(size + breaks);
      if (breaks == 0) {
        PutRawUnits(units, size);
        return;
      }
      for (size_t i = 0; i < size; ++i) {
        char16_t* out = UnitRoom(2);
        if (units[i] == u'\r') {
          out[0] = u'\r';
          out[1] = u'\n';
        } else {
          out[0] = units[i];
          Unput(1);
        }
      }
      return;
    }
    const auto* bytes = static_cast<const unsigned char*>(text.data);
    bool ascii = true;
    size_t breaks = 0;
    for (size_t i = 0; i < size; ++i) {
      ascii &= bytes[i] < 0x80;
      breaks += bytes[i] == '\r';
    }
    if (!ascii) {
      PutString(TreeFilerTextToString(text.data, text.bits, true));
      return;
    }
    PutCount(size + breaks);
    if (breaks == 0) {
      PutAscii(std::string_view(reinterpret_cast<const char*>(bytes), size));
      return;
    }
    for (size_t done = 0; done < size;) {
      const size_t take = std::min<size_t>(size - done, kChunk / 8);
      char16_t* out = UnitRoom(take + (breaks ? take : 0));
      char16_t* start = out;
      for (size_t i = done; i < done + take; ++i) {
        *out++ = bytes[i];
        if (bytes[i] == '\r')
          *out++ = u'\n';
      }
      Unput((take + (breaks ? take : 0)) - static_cast<size_t>(out - start));
      done += take;
    }
  }

  // Nodes, values and attribute lines, as the reader counts them.
  void CountEntries(uint64_t count) { fEntries += count; }

  // Ends the stream and writes what the compressor still holds.
  void Finish() { Deliver(true); }

  // Ends a stream that failed half way: what the compressor holds is written as it is.
  void Abandon() {
    fDeflater.Compress(fIn.data(), fUsed, true);
    fUsed = 0;
  }

private:
  void PutCount(size_t count) {
    if (count > static_cast<size_t>(std::numeric_limits<int32_t>::max()))
      Fail("Text too long");
    PutInt(static_cast<int32_t>(count));
  }

  // A node's name in its parts.
  struct NameParts {
    explicit NameParts(const TTreeFilerNode& node) {
      const TTreeFilerName* name = Access::Base(node);
      if (name)
        base = QStringView(name->text);
      if (Access::Indexed(node))
        digits = static_cast<size_t>(std::to_chars(digitText, digitText + sizeof digitText, Access::Index(node)).ptr - digitText);
      indexed = Access::Indexed(node);
    }
    size_t Size() const { return static_cast<size_t>(base.size()) + (indexed ? digits + 2 : 0); }

    QStringView base;
    bool indexed = false;
    char digitText[16];
    size_t digits = 0;
  };

  void PutNameUnits(const NameParts& name) {
    PutRawUnits(reinterpret_cast<const char16_t*>(name.base.utf16()), static_cast<size_t>(name.base.size()));
    if (!name.indexed)
      return;
    PutAscii("[");
    PutAscii(std::string_view(name.digitText, name.digits));
    PutAscii("]");
  }

  // ASCII bytes as the units they stand for.
  void PutAscii(std::string_view text) {
    for (size_t done = 0; done < text.size();) {
      const size_t take = std::min<size_t>(text.size() - done, kChunk / 8);
      char16_t* out = UnitRoom(take);
      const auto* bytes = reinterpret_cast<const unsigned char*>(text.data()) + done;
      for (size_t i = 0; i < take; ++i)
        out[i] = bytes[i];
      done += take;
    }
  }

  void PutRawUnits(const char16_t* units, size_t count) {
    while (count > 0) {
      const size_t take = std::min(count, kChunk / 4);
      char16_t* out = UnitRoom(take);
      if constexpr (kLittleEndian) {
        std::memcpy(out, units, take * 2);
      } else {
        for (size_t i = 0; i < take; ++i)
          out[i] = static_cast<char16_t>((units[i] >> 8) | (units[i] << 8));
      }
      units += take;
      count -= take;
    }
  }

  // Room for bytes at the end of the buffer (at most a quarter of it), compressing what it holds first when
  // it is too full.
  char* Room(size_t bytes) {
    if (fUsed + bytes > fIn.size())
      Deliver(false);
    return fIn.data() + fUsed;
  }

  // Hands the buffer to the compressor, unless the reader would refuse the stream: the bytes written before
  // this buffer are the most that the reader is sure to have used when it inflates the buffer's bytes and counts
  // its entries (and the compressor may hold back any of them for later).
  void Deliver(bool last) {
    fFed += fUsed;
    const uint64_t written = fDeflater.Written();
    if (fFed > InflatedAllowance(written))
      Fail("The data holds more repetitive text (one character repeated tens of millions of times) than the binary "
           "form can read back");
    if (fEntries > EntriesAllowance(written))
      throw Exception(QStringLiteral("The data holds too many nodes, values and attribute lines for the binary form "
                                     "to read back: %1, where the %2 compressed bytes before them allow %3 (%4 and "
                                     "%5 per compressed byte)")
                          .arg(fEntries)
                          .arg(written)
                          .arg(EntriesAllowance(written))
                          .arg(kEntriesFloor)
                          .arg(kEntriesPerByte));
    fDeflater.Compress(fIn.data(), fUsed, last);
    fUsed = 0;
  }

  // Units written as they are in memory; on a big-endian machine the caller's units are swapped above.
  char16_t* UnitRoom(size_t count) {
    char* out = Room(count * 2);
    fUsed += count * 2;
    return reinterpret_cast<char16_t*>(out);
  }

  void Unput(size_t count) { fUsed -= count * 2; }

  TDeflater fDeflater;
  std::vector<char> fIn;
  size_t fUsed = 0;
  uint64_t fFed = 0;      // bytes handed to the compressor
  uint64_t fEntries = 0;  // nodes, values and attribute lines put so far
};

const QString Marker = QStringLiteral("<>");  // the first string of every node record

// Writes a node record, counting its entries as the reader does (attribute lines by their line breaks, more
// for lines that the reader takes as flags); depth as the reader's. The children of source (when not null)
// follow the node's own.
void WriteNode(TBinaryWriter& writer, const TTreeFilerNode& node, int depth, const TTreeFilerChildSource* source) {
  if (depth > kTreeFilerMaxDepth)
    Fail("Nodes nested too deeply");
  writer.PutString(Marker);
  writer.PutName(node);
  const uint32_t flags = Access::AttributeFlags(node);
  const TStringList* attributes = flags == 0 ? Access::ExplicitAttributes(node) : nullptr;
  if (flags != 0) {
    writer.PutFlagAttributes(node, flags);
    writer.CountEntries(2 * static_cast<uint64_t>(std::popcount(flags & Access::kAttrFlags)));
  } else if (attributes && !attributes->IsEmpty()) {
    const QString text = attributes->Text();
    writer.PutString(text);
    writer.CountEntries(static_cast<uint64_t>(text.count(u'\r') + text.count(u'\n')));
  } else {
    writer.PutInt(0);
  }
  const int count = Access::ItemCount(node);
  writer.PutInt(count);
  writer.CountEntries(static_cast<uint64_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) {
    const Text text = Access::Item(node, i);
    if (!(text.bits & Access::kHasValue))
      node.GetAsStringItem(i);  // raises for an item without value
    writer.PutItem(text);
  }
  const int added = source ? source->Count(node) : 0;
  if (added > std::numeric_limits<int32_t>::max() - node.NodeCount())
    Fail("Too many children");
  writer.PutInt(node.NodeCount() + added);
  writer.CountEntries(static_cast<uint64_t>(node.NodeCount()) + static_cast<uint64_t>(added));
  TTreeFilerNode* const* children = Access::Children(node);
  for (int i = 0; i < node.NodeCount(); ++i)
    WriteNode(writer, *children[i], depth + 1, source);
  if (added > 0)
    WriteAddedChildren(*source, node, added,
                       [&](const TTreeFilerNode& child) { WriteNode(writer, child, depth + 1, nullptr); });
}

// The inflating half of the reader: the zlib stream in, record bytes out.
class TInflater {
public:
#ifdef QUILLON_WITH_ISAL
  TInflater() : fState(std::make_unique<inflate_state>()) {
    isal_inflate_init(fState.get());
    fState->crc_flag = ISAL_ZLIB;  // the zlib header and checksum
  }
  void Input(const char* data, size_t size) {
    fState->next_in = reinterpret_cast<uint8_t*>(const_cast<char*>(data));
    fState->avail_in = static_cast<uint32_t>(size);
  }
  size_t InputLeft() const { return fState->avail_in; }
  // Inflates into out; returns the bytes produced and tells whether the stream (its checksum tested) ended.
  size_t Inflate(char* out, size_t room, bool& end) {
    fState->next_out = reinterpret_cast<uint8_t*>(out);
    fState->avail_out = static_cast<uint32_t>(room);
    const int result = isal_inflate(fState.get());
    if (result < 0 || result == ISAL_NEED_DICT)
      Fail("Damaged data");
    end = fState->block_state == ISAL_BLOCK_FINISH;
    return room - fState->avail_out;
  }

private:
  std::unique_ptr<inflate_state> fState;
#else
  TInflater() {
    if (inflateInit(&fZ) != Z_OK)
      Fail("Cannot start the decompression");
  }
  ~TInflater() { inflateEnd(&fZ); }
  void Input(const char* data, size_t size) {
    fZ.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
    fZ.avail_in = static_cast<uInt>(size);
  }
  size_t InputLeft() const { return fZ.avail_in; }
  size_t Inflate(char* out, size_t room, bool& end) {
    fZ.next_out = reinterpret_cast<Bytef*>(out);
    fZ.avail_out = static_cast<uInt>(room);
    const int result = inflate(&fZ, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END)
      Fail("Damaged data");
    end = result == Z_STREAM_END;
    return room - fZ.avail_out;
  }

private:
  z_stream fZ{};
#endif

public:
  TInflater(const TInflater&) = delete;
  TInflater& operator=(const TInflater&) = delete;
};

// Inflates the device's bytes through a window. Nothing read from the data decides an allocation on its own:
// counts are used up one record at a time, and texts grow only with the bytes that actually arrive. What the
// stream inflates to and holds is bound by the compressed bytes used so far; a text, when the stream's size is
// known (`size` bytes from the device's position), at once by what the whole stream may inflate to.
class TBinaryReader {
public:
  TBinaryReader(QIODevice& device, qint64 size)
      : fDevice(device), fSize(static_cast<uint64_t>(std::max<qint64>(size, 0))), fIn(kChunk), fOut(kChunk) {}
  TBinaryReader(const TBinaryReader&) = delete;
  TBinaryReader& operator=(const TBinaryReader&) = delete;

  int32_t GetInt() {
    if (!Available(4))
      Need(4);
    uint32_t value;
    std::memcpy(&value, fOut.data() + fPos, 4);
    fPos += 4;
    if constexpr (!kLittleEndian)
      value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    return static_cast<int32_t>(value);
  }

  // The next string: a view of the window when it lies there whole (valid until the next read), else a view
  // of spare.
  QStringView GetString(QString& spare) {
    const int32_t count = GetInt();
    if (count <= 0)
      return {};
    const size_t bytes = static_cast<size_t>(count) * 2;
    if (fSize > 0 && bytes > InflatedAllowance(std::max(fSize, Consumed())) - fInflated + (fEnd - fPos))
      Fail("The data holds a text longer than its size allows");
    if (!kLittleEndian || !Available(bytes)) {
      spare.clear();
      GetUnits(spare, count);
      return spare;
    }
    const QStringView view(reinterpret_cast<const char16_t*>(fOut.data() + fPos), count);
    fPos += bytes;
    return view;
  }

  // Whether the next string is the record marker "<>".
  bool GetMarker() {
    if (GetInt() != 2)
      return false;
    Need(4);
    const char* p = fOut.data() + fPos;
    fPos += 4;
    return p[0] == '<' && p[1] == 0 && p[2] == '>' && p[3] == 0;
  }

  // Counts nodes, values or attribute lines, which the compressed bytes used so far must allow.
  void CountEntries(uint64_t count) {
    fEntries += count;
    if (fEntries > fEntryLimit)
      Fail("The data holds more entries than its size allows");
  }

  // Reads the stream to its end, so that its checksum is verified.
  void Finish() {
    fPos = fEnd;
    while (Fill())
      fPos = fEnd;
    if (!fStreamEnd)
      Fail("Incomplete data");
  }

private:
  bool Available(size_t n) const { return fEnd - fPos >= n; }
  uint64_t Consumed() const { return fRead - fInflater.InputLeft(); }

  void Need(size_t n) {
    while (!Available(n))
      if (!Fill())
        Fail("Unexpected end of data");
  }

  void CopyUnits(char16_t* to, size_t count) {
    std::memcpy(to, fOut.data() + fPos, count * 2);
    if constexpr (!kLittleEndian)
      for (size_t i = 0; i < count; ++i)
        to[i] = static_cast<char16_t>((to[i] >> 8) | (to[i] << 8));
  }

  void GetUnits(QString& text, int32_t count) {
    size_t remaining = static_cast<size_t>(count);
    while (remaining > 0) {
      Need(2);
      const size_t take = std::min(remaining, (fEnd - fPos) / 2);
      const qsizetype old = text.size();
      if (old + static_cast<qsizetype>(take) > text.capacity())
        text.reserve(std::max(old + static_cast<qsizetype>(take), text.capacity() * 2));
      text.resize(old + static_cast<qsizetype>(take));
      CopyUnits(reinterpret_cast<char16_t*>(text.data() + old), take);
      fPos += take * 2;
      remaining -= take;
    }
  }

  // Moves the unread bytes to the window's start and inflates more after them; false when no byte came.
  bool Fill() {
    if (fPos > 0) {
      std::memmove(fOut.data(), fOut.data() + fPos, fEnd - fPos);
      fEnd -= fPos;
      fPos = 0;
    }
    while (!fStreamEnd && fEnd < kChunk) {
      if (fInflater.InputLeft() == 0 && !fInputEnd) {
        const qint64 read = fDevice.read(fIn.data(), static_cast<qint64>(kChunk));
        if (read < 0)
          Fail("Cannot read the data");
        fRead += static_cast<uint64_t>(read);
        fInputEnd = read == 0;
        fInflater.Input(fIn.data(), static_cast<size_t>(read));
      }
      const size_t left = fInflater.InputLeft();
      const size_t produced = fInflater.Inflate(fOut.data() + fEnd, kChunk - fEnd, fStreamEnd);
      fEnd += produced;
      fInflated += produced;
      if (fInflated > InflatedAllowance(Consumed()))
        Fail("The data inflates beyond what its size allows");
      fEntryLimit = EntriesAllowance(Consumed());
      if (produced > 0)
        return true;
      if (fInputEnd && fInflater.InputLeft() == 0)
        return false;
      if (!fStreamEnd && left > 0 && fInflater.InputLeft() == left)
        Fail("Damaged data");  // no progress
    }
    return false;
  }

  QIODevice& fDevice;
  const uint64_t fSize;
  uint64_t fRead = 0;      // compressed bytes read from the device
  uint64_t fInflated = 0;  // bytes the stream inflated to so far
  uint64_t fEntries = 0;
  uint64_t fEntryLimit = EntriesAllowance(0);  // for the compressed bytes used so far
  TInflater fInflater;
  std::vector<char> fIn;
  std::vector<char> fOut;
  size_t fPos = 0;
  size_t fEnd = 0;
  bool fInputEnd = false;
  bool fStreamEnd = false;
};

// Why no XML file may hold a U+0000 character: the binary form refuses one in any of its strings, as the XML reader
// refuses a NUL byte, since a save of the tree in the XML form would lose it.
constexpr const char* kNulCharacter = "A U+0000 character (which no XML file may hold, so that a save in that form "
                                      "would lose it)";

// A record that does not read, and where it stands: the names of the nodes from the root down to it (outermost
// first once the reader is left; empty where a name did not read) and its position among its parent's children.
struct TRecordFailure {
  QString what;
  std::vector<QString> names;  // innermost first while the reader unwinds
  int position = 0;            // from 1; 0 for the root
};

// The names of nodes as a path ("Projects/Project[2]"), each on one line; of a path deeper than a few nodes only its
// last ones, after "…".
QString NamesPath(const std::vector<QString>& names, size_t from, size_t to) {
  constexpr size_t kShown = 8;
  QStringList path;
  if (to - from > kShown) {
    path << QStringLiteral("\u2026");
    from = to - kShown;
  }
  for (size_t i = from; i < to; ++i)
    path << OneLineReferences(names[i]);
  return path.join(u'/');
}

// What failed and where, on one line: in the node "Projects/Project[2]/Name" (node 1 of the node
// "Projects/Project[2]"), or in node 3 of the node "Projects/Project[2]" where the node's name did not read. A failure in the first record, unnamed as it is in a
// data file (where a stream that is none of this form fails), is told without a place.
QString FailureText(TRecordFailure failure) {
  std::vector<QString>& names = failure.names;
  std::reverse(names.begin(), names.end());
  if (names.size() <= 1)
    return names.empty() || names[0].isEmpty() ? failure.what : failure.what + QStringLiteral(", in the first node");
  const size_t last = names.size() - 1;
  const QString parent = last == 1 ? QStringLiteral("the first node")
                                   : QStringLiteral("the node \"%1\"").arg(NamesPath(names, 1, last));
  if (names[last].isEmpty())
    return failure.what + QStringLiteral(", in node %1 of %2").arg(failure.position).arg(parent);
  return failure.what + QStringLiteral(", in the node \"%1\" (node %2 of %3)")
                            .arg(NamesPath(names, 1, names.size()))
                            .arg(failure.position)
                            .arg(parent);
}

// Reads node records into a tree: names interned, texts copied into the tree's arena. A record that does not read
// raises TRecordFailure.
class TBinaryTreeReader {
public:
  TBinaryTreeReader(TBinaryReader& reader, TTreeFilerNode& root)
      : fReader(reader), fArena(Access::Arena(root)) {}

  void ReadNode(TTreeFilerNode& node, int depth) {
    bool named = false;
    int32_t reading = -1;  // the child being read
    try {
      ReadRecord(node, depth, named, reading);
    } catch (TRecordFailure& failure) {
      if (failure.position == 0)
        failure.position = reading + 1;
      failure.names.push_back(node.Name());
      throw;
    } catch (const std::exception& e) {
      const auto* own = dynamic_cast<const Exception*>(&e);
      throw TRecordFailure{own ? own->Message() : QString::fromLocal8Bit(e.what()), {named ? node.Name() : QString()}};
    }
  }

private:
  void ReadRecord(TTreeFilerNode& node, int depth, bool& named, int32_t& reading) {
    if (depth > kTreeFilerMaxDepth)
      Fail("Nodes nested too deeply");
    if (!fReader.GetMarker())
      Fail("Error no header");
    const QStringView name = fReader.GetString(fSpare);
    QStringView base = name;
    int32_t index = 0;
    const bool indexed = SplitTreeFilerName(name, base, index);
    // Most records repeat a few names: a small table of recent ones spares the hashing.
    const size_t size = static_cast<size_t>(base.size());
    const size_t slot = size == 0 ? 0 : (size * 131 + base[0].unicode() * 31 + base[size - 1].unicode()) & (kNameCache - 1);
    const TTreeFilerName* entry = fNameCache[slot];
    if (!entry || entry->text.size() != base.size() ||
        !std::equal(base.utf16(), base.utf16() + size, reinterpret_cast<const char16_t*>(entry->text.constData()),
                    [](char16_t a, char16_t b) { return a == b; })) {
      entry = fArena.Find(base);
      if (!entry) {
        if (base.contains(QChar(0)))
          throw Exception(QString::fromLatin1(kNulCharacter) + QStringLiteral(" in its name"));
        CheckTreeFilerName(base);  // the index part is digits
        entry = fArena.Intern(base);
      }
      fNameCache[slot] = entry;
    }
    Access::SetName(node, entry, index, indexed);
    named = true;
    const QStringView attributes = fReader.GetString(fSpare);
    if (!attributes.isEmpty())
      SetAttributes(node, attributes);
    const int32_t valueCount = fReader.GetInt();
    if (valueCount == 1) {
      fReader.CountEntries(1);
      const Text text = StoreValue(fReader.GetString(fSpare));
      Access::SetItems(node, &text, 1);
    } else if (valueCount > 1) {
      fTexts.clear();
      for (int32_t i = 0; i < valueCount; ++i) {
        fReader.CountEntries(1);
        fTexts.push_back(StoreValue(fReader.GetString(fSpare)));
      }
      Access::SetItems(node, fTexts.data(), fTexts.size());
    }
    const int32_t childCount = fReader.GetInt();
    const size_t first = fChildren.size();
    for (int32_t i = 0; i < childCount; ++i) {
      reading = i;
      fReader.CountEntries(1);
      LookAtStart(fNodes);
      TTreeFilerNode* child = Access::NewNode(fArena, node);
      fChildren.push_back(child);
      ReadNode(*child, depth + 1);
    }
    Access::AdoptChildren(node, fChildren.data() + first, fChildren.size() - first);
    fChildren.resize(first);
  }

  Text StoreValue(QStringView text) {
    bool nul = false;
    const Text stored = TreeFilerStoreUnits(fArena, text.utf16(), static_cast<size_t>(text.size()), false, &nul);
    if (nul)
      throw Exception(QString::fromLatin1(kNulCharacter) + QStringLiteral(" in its value"));
    return stored;
  }

  // "Name=<the node's name>" alone, as an XML element's Name attribute reads, is a flag of the node; other
  // attributes make a list (one line without splitting, which most are).
  void SetAttributes(TTreeFilerNode& node, QStringView text) {
    if (text.size() > 7 && text.startsWith(u"Name=") && text.endsWith(u"\r\n") &&
        node.HasName(text.mid(5, text.size() - 7))) {
      Access::SetAttributeFlags(node, Access::kAttrName);
      return;
    }
    if (text.contains(QChar(0)))
      throw Exception(QString::fromLatin1(kNulCharacter) + QStringLiteral(" in its attributes"));
    const qsizetype breaks = text.count(u'\r') + text.count(u'\n');
    fReader.CountEntries(static_cast<uint64_t>(breaks));
    TStringList& list = Access::SetExplicitAttributes(node);
    if (breaks == 2 && text.endsWith(u"\r\n"))
      list.Add(text.chopped(2).toString());
    else
      list.SetText(text.toString());
  }

  TBinaryReader& fReader;
  TTreeFilerArena& fArena;
  QString fSpare;
  std::vector<Text> fTexts;
  std::vector<TTreeFilerNode*> fChildren;
  size_t fNodes = 0;  // read so far (LookAtStart)
  static constexpr size_t kNameCache = 256;
  const TTreeFilerName* fNameCache[kNameCache] = {};
};

}  // namespace

bool TTreeFilerNode::SaveToBinary(QIODevice& stream, QString* reason, const TTreeFilerChildSource* source) const {
  const auto failed = [reason](const std::exception& e) {
    if (reason) {
      const auto* own = dynamic_cast<const Exception*>(&e);
      *reason = own ? own->Message() : QString::fromLocal8Bit(e.what());
    }
    return false;
  };
  try {
    TBinaryWriter writer(stream);
    try {
      WriteNode(writer, *this, 1, source);
    } catch (const std::exception& e) {
      writer.Abandon();
      return failed(e);
    }
    writer.Finish();
    return true;
  } catch (const std::exception& e) {
    return failed(e);
  }
}

bool TTreeFilerNode::SaveToBinary(const QString& fileName) const {
  QBuffer compressed;
  compressed.open(QIODevice::WriteOnly);
  if (!SaveToBinary(compressed))
    return false;
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly) || file.write(compressed.data()) != compressed.size())
    return false;
  return file.commit();
}

bool TTreeFilerNode::LoadFromBinary(QIODevice& stream, QString* reason) {
  const auto failed = [reason](const QString& why) {
    if (reason)
      *reason = why;
    return false;
  };
  try {
    if (!stream.isSequential() && !stream.seek(0))
      return failed(stream.errorString());
    TTreeFilerNode fresh;
    fresh.SetStoreDefaults(StoreDefaults());
    const qint64 size = stream.isSequential() ? 0 : stream.size();
    // The records inflate to about twenty times the stream; the tree takes about as much.
    Access::Arena(fresh).Expect(static_cast<size_t>(std::max<qint64>(size, 0)) * 16);
    TBinaryReader reader(stream, size);
    TBinaryTreeReader tree(reader, fresh);
    tree.ReadNode(fresh, 1);
    reader.Finish();
    // Items beyond the record's count stay; the comment is not part of the binary form.
    TTreeFilerArena& arena = Access::Arena(fresh);
    for (int i = Access::ItemCount(fresh); i < ValueCount(); ++i) {
      Text text = Access::Item(*this, i);
      const size_t bytes = (text.bits & kLengthMask) * ((text.bits & kWide) ? 2 : 1);
      if (bytes > 0) {
        void* copy = arena.AllocateText(bytes);
        std::memcpy(copy, text.data, bytes);
        text.data = copy;
      }
      Access::SetItem(fresh, static_cast<size_t>(i), text);
    }
    Access::SetCommentStored(fresh, Comment());
    Access::TakeLoaded(*this, fresh);
    return true;
  } catch (const TRecordFailure& failure) {
    return failed(FailureText(failure));
  } catch (const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    return failed(own ? own->Message() : QString::fromLocal8Bit(e.what()));
  }
}

bool TTreeFilerNode::LoadFromBinary(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return LoadFromBinary(file);
}
