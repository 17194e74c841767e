/*
 * Inflates one zlib stream in 64 KiB chunks and returns nothing unless the stream ends within
 * Limit bytes.
 */
#include "Inflate.h"

#include <algorithm>
#include <climits>
#include <zlib.h>

std::optional<QByteArray> InflateZlib(QByteArrayView Data, qsizetype Limit) {
  z_stream z{};
  if (Data.isEmpty() || inflateInit(&z) != Z_OK)
    return std::nullopt;
  const auto* next = reinterpret_cast<const Bytef*>(Data.data());
  qsizetype left = Data.size();
  QByteArray out;
  // The reservation is capped at Limit, so a small limit also bounds the upfront allocation.
  out.reserve(std::min(Data.size() * 4, Limit));
  char chunk[65536];
  // A stream that ends with the input before its end gives Z_BUF_ERROR: no progress is left to make.
  int status = Z_OK;
  while (status == Z_OK) {
    if (z.avail_in == 0 && left > 0) {
      z.next_in = const_cast<Bytef*>(next);
      // avail_in is an unsigned int, so larger input is fed in slices once zlib has consumed the
      // previous one.
      z.avail_in = static_cast<uInt>(std::min<qsizetype>(left, UINT_MAX));
      next += z.avail_in;
      left -= z.avail_in;
    }
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    status = inflate(&z, Z_NO_FLUSH);
    const qsizetype produced = static_cast<qsizetype>(sizeof chunk - z.avail_out);
    // The check comes before appending, so out never exceeds Limit.
    if (out.size() + produced > Limit) {
      status = Z_MEM_ERROR;
      break;
    }
    out.append(chunk, produced);
  }
  inflateEnd(&z);
  // Only a completed stream counts; bytes after its end are never read.
  if (status != Z_STREAM_END)
    return std::nullopt;
  return out;
}
