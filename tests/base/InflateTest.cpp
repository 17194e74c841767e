// Bounded inflation of zlib data: whole streams within their bound, and nothing for damaged, cut or inflating data.

#include "base/Inflate.h"

#include <QByteArray>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// The zlib stream of Head followed by Zeros zero bytes, deflated piece by piece (the zeros are never held whole).
QByteArray Deflate(const QByteArray& Head, qsizetype Zeros = 0) {
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, Z_BEST_COMPRESSION), Z_OK);
  QByteArray out;
  char chunk[65536];
  const QByteArray zeros(1 << 20, '\0');
  const auto feed = [&](const QByteArray& in, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(chunk);
      z.avail_out = sizeof chunk;
      deflate(&z, flush);
      out.append(chunk, static_cast<qsizetype>(sizeof chunk - z.avail_out));
    } while (z.avail_out == 0);
  };
  feed(Head, Z_NO_FLUSH);
  for (; Zeros > zeros.size(); Zeros -= zeros.size())
    feed(zeros, Z_NO_FLUSH);
  feed(zeros.left(Zeros), Z_FINISH);
  deflateEnd(&z);
  return out;
}

TEST(InflateZlib, WholeStreamsWithinTheirBound) {
  const QByteArray text = QByteArray("{\"Response\": 0, \"text\": \"") + QByteArray(100000, 'x') + "\"}";
  const QByteArray packed = Deflate(text);
  const struct {
    const char* name;
    QByteArray data;
    qsizetype limit;
    std::optional<QByteArray> expected;
  } cases[] = {
      {"whole", packed, 1 << 20, text},
      {"exactly at the bound", packed, text.size(), text},
      {"one byte over the bound", packed, text.size() - 1, std::nullopt},
      {"bytes after the stream are not read", packed + "trailing", 1 << 20, text},
      {"an empty stream", Deflate({}), 0, QByteArray()},
      {"cut short", packed.left(packed.size() - 5), 1 << 20, std::nullopt},
      {"cut in its header", packed.left(1), 1 << 20, std::nullopt},
      {"a damaged byte", QByteArray(packed).replace(packed.size() / 2, 1, "\xFF"), 1 << 20, std::nullopt},
      {"not zlib", "{\"Response\": 0}", 1 << 20, std::nullopt},
      {"nothing", QByteArray(), 1 << 20, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(InflateZlib(c.data, c.limit), c.expected) << c.name;
}

TEST(InflateZlib, ABombStopsAtItsBound) {
  // 256 MiB of zeros in about 256 KB: refused once 16 MiB are out.
  const QByteArray bomb = Deflate("[", qsizetype(256) << 20);
  ASSERT_LT(bomb.size(), 512 << 10);
  EXPECT_EQ(InflateZlib(bomb, 16 << 20), std::nullopt);
  EXPECT_EQ(InflateZlib(Deflate("[", 8 << 20), 16 << 20)->size(), (8 << 20) + 1);
}

}  // namespace
