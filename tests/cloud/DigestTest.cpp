/*
 * Checks the SHA-256 and MD5 helpers in three ways: against fixed digests of short strings,
 * against QCryptographicHash for random inputs of chosen lengths, and by comparing a digest built
 * from many small updates with the digest of the whole buffer. The results show that SHA256AnsiHex
 * gives lowercase hex and MD5AnsiHex gives uppercase hex. MD5StringHex hashes the string's UTF-16
 * code units in little-endian byte order.
 */
#include "cloud/MirelHash.h"
#include "cloud/MirelSHA256.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(Digests, StandardExamples) {
  EXPECT_EQ(SHA256AnsiHex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(SHA256AnsiHex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(MD5AnsiHex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(MD5AnsiHex("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // The two MD5 helpers hash different bytes for the same text, so their results must differ.
  EXPECT_NE(MD5StringHex("abc"), MD5AnsiHex("abc"));
  // "abc" as UTF-16LE is the six bytes a,0,b,0,c,0, which is what MD5StringHex is expected to
  // hash.
  EXPECT_EQ(MD5StringHex("abc"), MD5AnsiHex(QByteArray("a\0b\0c\0", 6)));
}

// Lengths around the block and padding boundaries, and a long input, against an independent implementation.
TEST(Digests, AgreeWithTheStandardAtEveryBoundary) {
  // A fixed seed: a failure repeats, and its seed is in the message.
  constexpr quint32 seed = 20261212;
  QRandomGenerator random(seed);
  // Both hashes use 64-byte blocks and end with a marker byte plus an 8-byte length. At 55 bytes
  // the padding still fits in one block; at 56 it needs a second block. 119/120 repeat that edge
  // one block later, and 70000 spans many blocks.
  for (int length : {1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 70000}) {
    QByteArray data(length, '\0');
    for (char& c : data)
      c = static_cast<char>(random.bounded(256));
    EXPECT_EQ(SHA256AnsiHex(data), QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex()))
        << "length " << length << ", seed " << seed;
    // QCryptographicHash gives lowercase hex, so it is upper-cased to match MD5AnsiHex.
    EXPECT_EQ(MD5AnsiHex(data),
              QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex()).toUpper())
        << "length " << length << ", seed " << seed;
  }
}

TEST(Digests, StreamedUpdatesEqualOneBuffer) {
  const QByteArray data(1000, 'q');
  TSHA256Context s;
  SHA256Init(s);
  TMD5Context m;
  MD5Init(m);
  // 37 does not divide 64, so the chunks straddle block boundaries. After 27 full chunks (999
  // bytes), i is 999 and the last update is n = 1 byte.
  for (int i = 0; i < 1000; i += 37) {
    const int n = std::min(37, 1000 - i);
    SHA256Update(s, data.constData() + i, static_cast<uint32_t>(n));
    MD5Update(m, data.constData() + i, static_cast<uint32_t>(n));
  }
  TSHA256Digest sd;
  SHA256Final(s, sd);
  TMD5Digest md;
  MD5Final(m, md);
  EXPECT_EQ(sd, SHA256Buffer(data.constData(), 1000));
  EXPECT_TRUE(MD5DigestEqual(md, MD5Buffer(data.constData(), 1000)));
}
