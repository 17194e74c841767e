#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using TSHA256Digest = std::array<uint8_t, 32>;

struct TSHA256Context {
  uint32_t state[8];
  uint32_t countHigh, countLow;  // message length in bits
  uint8_t buffer[64];
  uint32_t index;  // bytes in the buffer
};

void SHA256Init(TSHA256Context& ctx);
void SHA256Update(TSHA256Context& ctx, const void* data, uint32_t length);
// lastBits: 0 to 7 leading bits of a final partial byte (0 for whole bytes).
void SHA256Final(TSHA256Context& ctx, TSHA256Digest& digest, uint8_t lastByte = 0, int lastBits = 0);

TSHA256Digest SHA256Buffer(const void* data, uint32_t length);
// The digest of the string's bytes as 64 lower-case hexadecimal digits.
QString SHA256AnsiHex(const QByteArray& text);
