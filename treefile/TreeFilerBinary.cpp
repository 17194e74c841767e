// The binary form of the tree: one zlib stream holding the root's node record, in which the records of the
// children follow depth-first. A record is the marker "<>", the name, the attributes text, an int32 count of
// value items with the items, and an int32 count of children with the children; a string is an int32 count
// of UTF-16 code units followed by the units in little-endian order.

#include "TreeFiler.h"
#include "TreeFilerNodeAccess.h"
#include "base/Exception.h"

#include <QBuffer>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <algorithm>
#include <cstring>
#include <limits>
#include <zlib.h>

namespace {

constexpr size_t kChunk = 256 * 1024;
// Counts read from the data reserve room for at most this many items or children; lists grow beyond it as
// their records actually arrive.
constexpr int32_t kReserveLimit = 16;
constexpr bool kLittleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;

const QString Marker = QStringLiteral("<>");  // the first string of every node record

[[noreturn]] void Fail(const char* message) {
  throw Exception(QString::fromLatin1(message));
}

// Writes the record bytes through a deflate stream to the device as they are produced.
class TBinaryWriter {
public:
  explicit TBinaryWriter(QIODevice& device) : fDevice(device), fIn(kChunk), fOut(kChunk) {
    if (deflateInit(&fZ, Z_DEFAULT_COMPRESSION) != Z_OK)
      Fail("Cannot start the compression");
  }
  ~TBinaryWriter() { deflateEnd(&fZ); }
  TBinaryWriter(const TBinaryWriter&) = delete;
  TBinaryWriter& operator=(const TBinaryWriter&) = delete;

  void PutInt(int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    const char bytes[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                           static_cast<char>((v >> 16) & 0xFF), static_cast<char>(v >> 24)};
    Put(bytes, 4);
  }

  void PutString(const QString& text) {
    if (text.size() > std::numeric_limits<int32_t>::max())
      Fail("Text too long");
    PutInt(static_cast<int32_t>(text.size()));
    if constexpr (kLittleEndian) {
      Put(reinterpret_cast<const char*>(text.constData()), static_cast<size_t>(text.size()) * 2);
    } else {
      for (const QChar c : text) {
        const char bytes[2] = {static_cast<char>(c.unicode() & 0xFF), static_cast<char>(c.unicode() >> 8)};
        Put(bytes, 2);
      }
    }
  }

  // Ends the stream and writes what the compressor still holds.
  void Finish() { Deflate(Z_FINISH); }

private:
  void Put(const char* data, size_t size) {
    while (size > 0) {
      if (fUsed == kChunk)
        Deflate(Z_NO_FLUSH);
      const size_t take = std::min(size, kChunk - fUsed);
      std::memcpy(fIn.data() + fUsed, data, take);
      fUsed += take;
      data += take;
      size -= take;
    }
  }

  void Deflate(int flush) {
    fZ.next_in = reinterpret_cast<Bytef*>(fIn.data());
    fZ.avail_in = static_cast<uInt>(fUsed);
    int result;
    do {
      fZ.next_out = reinterpret_cast<Bytef*>(fOut.data());
      fZ.avail_out = static_cast<uInt>(kChunk);
      result = deflate(&fZ, flush);
      if (result == Z_STREAM_ERROR)
        Fail("Compression failed");
      const qint64 produced = static_cast<qint64>(kChunk - fZ.avail_out);
      if (produced > 0 && fDevice.write(fOut.data(), produced) != produced)
        Fail("Cannot write the compressed data");
    } while (fZ.avail_out == 0 || (flush == Z_FINISH && result != Z_STREAM_END));
    fUsed = 0;
  }

  QIODevice& fDevice;
  z_stream fZ{};
  std::vector<char> fIn;
  std::vector<char> fOut;
  size_t fUsed = 0;
};

void WriteNode(TBinaryWriter& writer, const TTreeFilerNode& node) {
  writer.PutString(Marker);
  writer.PutString(node.Name());
  writer.PutString(node.Attributes().IsEmpty() ? QString() : node.Attributes().Text());
  writer.PutInt(node.ValueCount());
  for (int i = 0; i < node.ValueCount(); ++i)
    writer.PutString(node.GetAsStringItem(i));  // raises for an item without value
  writer.PutInt(node.NodeCount());
  for (int i = 0; i < node.NodeCount(); ++i)
    WriteNode(writer, *node.GetNodeByIndex(i));
}

// Inflates the device's bytes through a window. Nothing read from the data decides an allocation on its own:
// counts are used up one record at a time, and texts grow only with the bytes that actually arrive.
class TBinaryReader {
public:
  explicit TBinaryReader(QIODevice& device) : fDevice(device), fIn(kChunk), fOut(kChunk) {
    if (inflateInit(&fZ) != Z_OK)
      Fail("Cannot start the decompression");
  }
  ~TBinaryReader() { inflateEnd(&fZ); }
  TBinaryReader(const TBinaryReader&) = delete;
  TBinaryReader& operator=(const TBinaryReader&) = delete;

  int32_t GetInt() {
    Need(4);
    const auto* p = reinterpret_cast<const unsigned char*>(fOut.data() + fPos);
    fPos += 4;
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
  }

  QString GetString() {
    const int32_t count = GetInt();
    if (count <= 0)
      return QString();
    const size_t bytes = static_cast<size_t>(count) * 2;
    if (!Available(bytes)) {
      QString text;
      GetUnits(text, count);
      return text;
    }
    QString text(count, Qt::Uninitialized);
    CopyUnits(reinterpret_cast<char16_t*>(text.data()), static_cast<size_t>(count));
    fPos += bytes;
    return text;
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

  // A string through the cache of short texts.
  template <size_t kSlots>
  QString GetCachedString(TTreeFilerTextCache<char16_t, kSlots>& cache) {
    const int32_t count = GetInt();
    if (count <= 0)
      return QString();
    const size_t units = static_cast<size_t>(count);
    if (!Available(units * 2)) {
      QString text;
      GetUnits(text, count);
      return text;
    }
    if (units > cache.kMaxKey) {
      QString text(count, Qt::Uninitialized);
      CopyUnits(reinterpret_cast<char16_t*>(text.data()), units);
      fPos += units * 2;
      return text;
    }
    char16_t key[TTreeFilerTextCache<char16_t, kSlots>::kMaxKey];
    CopyUnits(key, units);
    fPos += units * 2;
    return cache.Get(key, units, [&] { return QString(reinterpret_cast<const QChar*>(key), count); });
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
      if (fZ.avail_in == 0 && !fInputEnd) {
        const qint64 read = fDevice.read(fIn.data(), static_cast<qint64>(kChunk));
        if (read < 0)
          Fail("Cannot read the data");
        fInputEnd = read == 0;
        fZ.next_in = reinterpret_cast<Bytef*>(fIn.data());
        fZ.avail_in = static_cast<uInt>(read);
      }
      fZ.next_out = reinterpret_cast<Bytef*>(fOut.data() + fEnd);
      fZ.avail_out = static_cast<uInt>(kChunk - fEnd);
      const int result = inflate(&fZ, Z_NO_FLUSH);
      const size_t produced = kChunk - fEnd - fZ.avail_out;
      fEnd += produced;
      if (result == Z_STREAM_END)
        fStreamEnd = true;
      else if (result == Z_BUF_ERROR && fInputEnd && fZ.avail_in == 0)
        return produced > 0;
      else if (result != Z_OK && result != Z_BUF_ERROR)
        Fail("Damaged data");
      if (produced > 0)
        return true;
    }
    return false;
  }

  QIODevice& fDevice;
  z_stream fZ{};
  std::vector<char> fIn;
  std::vector<char> fOut;
  size_t fPos = 0;
  size_t fEnd = 0;
  bool fInputEnd = false;
  bool fStreamEnd = false;
};

struct TBinaryTexts {
  TTreeFilerTextCache<char16_t, 256> names;
  TTreeFilerTextCache<char16_t, 4096> values;
};

void ReadNode(TBinaryReader& reader, TBinaryTexts& texts, TTreeFilerNode& node, int depth) {
  if (depth > kTreeFilerMaxDepth)
    Fail("Nodes nested too deeply");
  if (!reader.GetMarker())
    Fail("Error no header");
  QString name = reader.GetCachedString(texts.names);
  CheckTreeFilerName(name);
  TTreeFilerNodeAccess::SetNameUnchecked(node, std::move(name));
  QString attributes = reader.GetString();
  if (!attributes.isEmpty()) {
    // Most nodes with attributes have one line (the Name of an XML element): no need to split the text.
    const qsizetype breaks = attributes.count(u'\r') + attributes.count(u'\n');
    if (breaks == 2 && attributes.endsWith(u"\r\n")) {
      attributes.chop(2);
      node.Attributes().Add(attributes);
    } else {
      node.Attributes().SetText(attributes);
    }
  }
  TTreeFilerItems& items = TTreeFilerNodeAccess::Items(node);
  const int32_t valueCount = reader.GetInt();
  items.reserve(static_cast<size_t>(std::clamp(valueCount, 0, kReserveLimit)));
  for (int32_t i = 0; i < valueCount; ++i)
    items.push_back({TreeFilerStoredText(reader.GetCachedString(texts.values)), true});
  const int32_t childCount = reader.GetInt();
  TTreeFilerNodeAccess::ReserveChildren(node, static_cast<size_t>(std::clamp(childCount, 0, kReserveLimit)));
  for (int32_t i = 0; i < childCount; ++i)
    ReadNode(reader, texts, *TTreeFilerNodeAccess::AddChild(node, QString()), depth + 1);
}

}  // namespace

bool TTreeFilerNode::SaveToBinary(QIODevice& stream) const {
  try {
    TBinaryWriter writer(stream);
    try {
      WriteNode(writer, *this);
    } catch (const std::exception&) {
      writer.Finish();
      return false;
    }
    writer.Finish();
    return true;
  } catch (const std::exception&) {
    return false;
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

bool TTreeFilerNode::LoadFromBinary(QIODevice& stream) {
  try {
    if (!stream.isSequential() && !stream.seek(0))
      return false;
    TTreeFilerNode fresh;
    fresh.fStoreDefaults = fStoreDefaults;
    TBinaryReader reader(stream);
    TBinaryTexts texts;
    ReadNode(reader, texts, fresh, 1);
    reader.Finish();
    // Items beyond the record's count stay; the comment is not part of the binary form.
    TTreeFilerNodeAccess::SetNameUnchecked(*this, std::move(fresh.fName));
    if (fresh.fExtra || fExtra)
      Extras().fAttributes = fresh.Attributes();
    if (fData.size() < fresh.fData.size())
      fData.resize(fresh.fData.size());
    std::move(fresh.fData.begin(), fresh.fData.end(), fData.begin());
    AppendChildrenOf(fresh);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool TTreeFilerNode::LoadFromBinary(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  return LoadFromBinary(file);
}
