#pragma once

// The zlib stream of the binary tree form, made and undone by hand for the tests.

#include <QByteArray>
#include <gtest/gtest.h>
#include <zlib.h>

inline QByteArray Deflate(const QByteArray& raw, int level = Z_DEFAULT_COMPRESSION) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  QByteArray out(static_cast<qsizetype>(size), '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.constData()),
                      static_cast<uLong>(raw.size()), level),
            Z_OK);
  out.resize(static_cast<qsizetype>(size));
  return out;
}

inline QByteArray Inflate(const QByteArray& compressed) {
  z_stream z{};
  inflateInit(&z);
  QByteArray out;
  char chunk[4096];
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.constData()));
  z.avail_in = static_cast<uInt>(compressed.size());
  int result;
  do {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out.append(chunk, static_cast<qsizetype>(sizeof chunk - z.avail_out));
  } while (result == Z_OK);
  inflateEnd(&z);
  EXPECT_EQ(result, Z_STREAM_END);
  return out;
}
