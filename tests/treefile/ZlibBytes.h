#pragma once

// The zlib stream of the binary tree form, made and undone by hand for the tests.

#include <QByteArray>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>
#include <zlib.h>

// Bytes repeated a number of times: a stream of a hundred megabytes made of a few pieces is compressed without
// ever being held whole.
struct TRepeated {
  QByteArray bytes;
  qsizetype times = 1;
};

// The zlib stream of the pieces one after the other.
inline QByteArray Deflate(const std::vector<TRepeated>& pieces, int level = Z_DEFAULT_COMPRESSION) {
  constexpr qsizetype Block = 1 << 20;
  z_stream z{};
  EXPECT_EQ(deflateInit(&z, level), Z_OK);
  QByteArray out, room(Block, '\0');
  // Hands the bytes to the compressor, and with flush Z_FINISH ends the stream.
  const auto compress = [&](const QByteArray& bytes, int flush) {
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.constData()));
    z.avail_in = static_cast<uInt>(bytes.size());
    int result;
    do {
      z.next_out = reinterpret_cast<Bytef*>(room.data());
      z.avail_out = static_cast<uInt>(room.size());
      result = deflate(&z, flush);
      out.append(room.constData(), room.size() - z.avail_out);
    } while (z.avail_out == 0);
    EXPECT_EQ(result, flush == Z_FINISH ? Z_STREAM_END : Z_OK);
  };
  for (const TRepeated& piece : pieces) {
    // A small piece goes in as a block of many.
    const qsizetype each =
        std::max<qsizetype>(std::min(piece.times, Block / std::max<qsizetype>(piece.bytes.size(), 1)), 1);
    const QByteArray block = piece.bytes.repeated(each);
    for (qsizetype left = piece.bytes.isEmpty() ? 0 : piece.times; left > 0; left -= each)
      compress(left >= each ? block : piece.bytes.repeated(left), Z_NO_FLUSH);
  }
  compress({}, Z_FINISH);
  deflateEnd(&z);
  return out;
}

inline QByteArray Deflate(const QByteArray& raw, int level = Z_DEFAULT_COMPRESSION) {
  return Deflate(std::vector<TRepeated>{{raw}}, level);
}

inline QByteArray Inflate(const QByteArray& compressed) {
  z_stream z{};
  inflateInit(&z);
  QByteArray out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int result;
  do {
    // Room for as much again as the stream has inflated to so far: few reallocations for a large stream.
    const qsizetype done = out.size(), room = std::max<qsizetype>(done, 1 << 16);
    out.resize(done + room);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + done);
    z.avail_out = static_cast<uInt>(room);
    result = inflate(&z, Z_NO_FLUSH);
    out.resize(done + room - z.avail_out);
  } while (result == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(result, Z_STREAM_END);
  return out;
}
