#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>

using TMD5Digest = std::array<uint8_t, 16>;

struct TMD5Context {
  uint32_t state[4];
  uint32_t count[2];  // message length in bits, low half first
  uint8_t buffer[64];
};

void MD5Init(TMD5Context& ctx);
void MD5Update(TMD5Context& ctx, const void* data, uint32_t length);
void MD5Final(TMD5Context& ctx, TMD5Digest& digest);

TMD5Digest MD5Buffer(const void* data, uint32_t length);
TMD5Digest MD5String(const QString& text);          // over the UTF-16LE code units
TMD5Digest MD5AnsiString(const QByteArray& text);   // over the 8-bit bytes
QString MD5DigestToHex(const TMD5Digest& digest);   // 32 upper-case hexadecimal digits
QString MD5StringHex(const QString& text);
QString MD5AnsiHex(const QByteArray& text);
bool MD5DigestEqual(const TMD5Digest& a, const TMD5Digest& b);
