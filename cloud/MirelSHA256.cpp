/*
 * Computes SHA-256 digests. SHA256Init loads the starting state. SHA256Update queues bytes in the
 * context's 64-byte buffer and runs Compress on each full block. SHA256Final pads the message,
 * appends the bit count and writes the digest. A context must go through Init, any number of
 * Updates, then one Final, which wipes it, so reusing it needs a new Init; SHA256Buffer and
 * SHA256AnsiHex wrap that sequence for a single buffer, the latter giving lower-case hex.
 */
#include "MirelSHA256.h"

#include <cstring>

namespace {

// One constant per round, added into t1 in round i of Compress.
constexpr uint32_t K[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must be 1 to 31, as in every call here, because a shift of a 32-bit value by 32 is not
// defined.
inline uint32_t Ror(uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

// Mixes one 64-byte block into the eight-word state, reading the block's bytes as big-endian
// words.
void Compress(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  // Example: the bytes 01 02 03 04 give the word 0x01020304.
  for (int i = 0; i < 16; ++i)
    w[i] = (uint32_t(block[i * 4]) << 24) | (uint32_t(block[i * 4 + 1]) << 16) | (uint32_t(block[i * 4 + 2]) << 8) |
           block[i * 4 + 3];
  // Expands the 16 block words to 64, each new word built from four earlier ones.
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Ror(w[i - 15], 7) ^ Ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Ror(w[i - 2], 17) ^ Ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5], g = state[6],
           h = state[7];
  // Each of the 64 rounds gives only a and e new values; the other working words shift down one
  // place.
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Ror(e, 6) ^ Ror(e, 11) ^ Ror(e, 25)) + ((e & f) ^ (~e & g)) + K[i] + w[i];
    const uint32_t t2 = (Ror(a, 2) ^ Ror(a, 13) ^ Ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // Adding the block's result to the incoming state, rather than replacing it, is what chains one
  // block to the next.
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

// Adds to the 64-bit bit count kept as two 32-bit halves, carrying out of the low half: countLow
// 0xFFFFFFF8 plus 16 bits leaves countLow at 8 and raises countHigh by 1.
void AddBits(TSHA256Context& ctx, uint64_t bits) {
  const uint64_t low = uint64_t(ctx.countLow) + (bits & 0xFFFFFFFF);
  ctx.countLow = static_cast<uint32_t>(low);
  ctx.countHigh += static_cast<uint32_t>(bits >> 32) + static_cast<uint32_t>(low >> 32);
}

}  // namespace

// Zeroes the count, index and buffer before loading the starting words.
void SHA256Init(TSHA256Context& ctx) {
  static constexpr uint32_t H[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memset(&ctx, 0, sizeof ctx);
  std::memcpy(ctx.state, H, sizeof H);
}

void SHA256Update(TSHA256Context& ctx, const void* data, uint32_t length) {
  // The count grows before the copy, by length times 8 computed in 64 bits, so even the largest
  // 32-bit length cannot wrap.
  AddBits(ctx, uint64_t(length) * 8);
  const auto* p = static_cast<const uint8_t*>(data);
  while (length > 0) {
    // Takes only what fits in the rest of the buffer: with index 60 and 10 bytes, 4 complete the
    // block, which is compressed, and the other 6 start the next one.
    const uint32_t n = std::min<uint32_t>(64 - ctx.index, length);
    std::memcpy(ctx.buffer + ctx.index, p, n);
    ctx.index += n;
    p += n;
    length -= n;
    if (ctx.index == 64) {
      Compress(ctx.state, ctx.buffer);
      ctx.index = 0;
    }
  }
}

// A lastBits of 1 to 7 appends the top bits of lastByte; any other value is treated as whole bytes
// and lastByte is ignored.
void SHA256Final(TSHA256Context& ctx, TSHA256Digest& digest, uint8_t lastByte, int lastBits) {
  if (lastBits > 0 && lastBits < 8) {
    // Example: lastBits 3 gives mask 0xE0, keeping three bits, and 0x80 >> 3 = 0x10 is the padding
    // bit right after them.
    const uint8_t mask = static_cast<uint8_t>(0xFF << (8 - lastBits));
    ctx.buffer[ctx.index++] = static_cast<uint8_t>((lastByte & mask) | (0x80 >> lastBits));
    AddBits(ctx, lastBits);
  } else {
    ctx.buffer[ctx.index++] = 0x80;
  }
  // More than 56 bytes leaves no room for the 8-byte length, so the block is zero-filled and
  // compressed and the length goes into a fresh block; at exactly 56 it still fits.
  if (ctx.index > 56) {
    std::memset(ctx.buffer + ctx.index, 0, 64 - ctx.index);
    Compress(ctx.state, ctx.buffer);
    ctx.index = 0;
  }
  std::memset(ctx.buffer + ctx.index, 0, 56 - ctx.index);
  // Writes the bit count big-endian, the high half at 56 and the low half at 60.
  for (int i = 0; i < 4; ++i) {
    ctx.buffer[56 + i] = static_cast<uint8_t>(ctx.countHigh >> (24 - 8 * i));
    ctx.buffer[60 + i] = static_cast<uint8_t>(ctx.countLow >> (24 - 8 * i));
  }
  Compress(ctx.state, ctx.buffer);
  // The digest is each state word in big-endian order, word 0 first.
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j)
      digest[static_cast<size_t>(i * 4 + j)] = static_cast<uint8_t>(ctx.state[i] >> (24 - 8 * j));
  // Wipes state and buffer; the context needs SHA256Init before further use.
  std::memset(&ctx, 0, sizeof ctx);
}

TSHA256Digest SHA256Buffer(const void* data, uint32_t length) {
  TSHA256Context ctx;
  SHA256Init(ctx);
  SHA256Update(ctx, data, length);
  TSHA256Digest d;
  SHA256Final(ctx, d);
  return d;
}

// Each digest byte gives two digits, high nibble first, so 0xA5 becomes "a5" and the result is
// always 64 characters.
QString SHA256AnsiHex(const QByteArray& text) {
  const TSHA256Digest d = SHA256Buffer(text.constData(), static_cast<uint32_t>(text.size()));
  static const char* Hex = "0123456789abcdef";
  QString out;
  out.reserve(64);
  for (uint8_t b : d) {
    out += QLatin1Char(Hex[b >> 4]);
    out += QLatin1Char(Hex[b & 15]);
  }
  return out;
}
