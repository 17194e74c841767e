/*
 * Keeps the hooks the cloud layer installs (the client factory, the asynchronous synchronisation
 * starter and the queue counter) in function-local statics; each caller gets a neutral result
 * while its hook is unset. It also keeps the key and IV for the stored cloud password.
 * EncryptCloudHash zero-pads the UTF-8 bytes to whole blocks and hex-encodes what Crypt returns.
 * DecryptCloudHash checks the hex, decrypts, strips the trailing zero bytes and decodes UTF-8.
 * Both read the current key and IV on every call.
 */
#include "QuillonCloudServices.h"

#include <QStringDecoder>
#include <openssl/evp.h>

namespace {
TQuillonCloudFactory& Factory() {
  // Constructed on first call, independent of the order in which the files' globals are
  // initialised.
  static TQuillonCloudFactory factory;
  return factory;
}

QString& Key() {
  static QString key = DefaultCloudHashKey;
  return key;
}

QString& IV() {
  static QString iv = DefaultCloudHashIV;
  return iv;
}

constexpr int BlockSize = 16;

bool IsAscii(const QString& s) {
  // Only characters up to 0x7F pass, so toLatin1 in Crypt gives one byte per character: 32
  // characters make exactly the 256-bit key, and 16 make the IV.
  for (QChar c : s)
    if (c.unicode() > 0x7F)
      return false;
  return true;
}

// AES-256-CBC without padding over whole blocks; false when the cipher fails.
bool Crypt(const QByteArray& input, QByteArray& output, bool encrypt) {
  const QByteArray key = Key().toLatin1();
  const QByteArray iv = IV().toLatin1();
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, reinterpret_cast<const unsigned char*>(key.constData()),
                        reinterpret_cast<const unsigned char*>(iv.constData()), encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1)
    return false;
  // One block more than the input leaves room for whatever EVP_CipherUpdate and EVP_CipherFinal_ex
  // write together. With padding off, an input that ends in a partial block makes
  // EVP_CipherFinal_ex fail, and Crypt returns false.
  output.resize(input.size() + BlockSize);
  int written = 0;
  int final = 0;
  if (EVP_CipherUpdate(ctx.get(), reinterpret_cast<unsigned char*>(output.data()), &written,
                       reinterpret_cast<const unsigned char*>(input.constData()), static_cast<int>(input.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(output.data()) + written, &final) != 1)
    return false;
  // Cut to the bytes actually written.
  output.resize(written + final);
  return true;
}
}  // namespace

const QString DefaultCloudHashKey = QStringLiteral("7cb305e8142d69f37ea40b615dc8fe2a");
const QString DefaultCloudHashIV = QStringLiteral("6283019475512086");

QString CloudUserName;
QString CloudAccountAttributes;

void SetQuillonCloudFactory(TQuillonCloudFactory factory) {
  Factory() = std::move(factory);
}

std::unique_ptr<TQuillonCloud> CreateQuillonCloud() {
  return Factory() ? Factory()() : nullptr;
}

namespace {

TQuillonAsyncSynchronize& AsyncSynchronize() {
  static TQuillonAsyncSynchronize start;
  return start;
}

TQuillonQueueCount& QueueCount() {
  static TQuillonQueueCount count;
  return count;
}

}  // namespace

void SetQuillonAsyncSynchronize(TQuillonAsyncSynchronize start) {
  AsyncSynchronize() = std::move(start);
}

bool StartQuillonSynchronize(const std::vector<TQuillonProject*>& Projects, TQuillonSyncMode Mode, QObject* Requester,
                             TQuillonSyncDone OnDone) {
  return AsyncSynchronize() && AsyncSynchronize()(Projects, Mode, Requester, std::move(OnDone));
}

namespace {
bool SecretServiceUsed = false;
}  // namespace

void UseCloudSecretService(bool Use) {
  SecretServiceUsed = Use;
}

bool CloudSecretServiceUsed() {
  return SecretServiceUsed;
}

void SetQuillonQueueCount(TQuillonQueueCount count) {
  QueueCount() = std::move(count);
}

int32_t QuillonQueueCount() {
  return QueueCount() ? QueueCount()() : 0;
}

QString CloudHashKey() {
  return Key();
}

bool SetCloudHashKey(const QString& Value) {
  if (Value.size() != 32 || !IsAscii(Value))
    return false;
  Key() = Value;
  return true;
}

QString CloudHashIV() {
  return IV();
}

bool SetCloudHashIV(const QString& Value) {
  if (Value.size() != BlockSize || !IsAscii(Value))
    return false;
  IV() = Value;
  return true;
}

QString EncryptCloudHash(const QString& Text) {
  QByteArray data = Text.toUtf8();
  if (data.isEmpty())
    return {};
  // r is the count to the next block boundary. 20 bytes get 12 zero bytes, giving 32 bytes of
  // cipher and 64 hex digits. 16 bytes give r = 16 and no padding.
  const qsizetype r = BlockSize - data.size() % BlockSize;
  if (r < BlockSize)
    data.append(r, '\0');
  QByteArray cipher;
  if (!Crypt(data, cipher, true))
    return {};
  return QString::fromLatin1(cipher.toHex().toUpper());
}

QString DecryptCloudHash(const QString& Hex) {
  // Two hex digits per byte, so whole blocks mean a multiple of 32 digits.
  if (Hex.isEmpty() || Hex.size() % (2 * BlockSize) != 0)
    return {};
  for (QChar c : Hex) {
    const char16_t u = c.unicode();
    if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
      return {};
  }
  QByteArray plain;
  if (!Crypt(QByteArray::fromHex(Hex.toLatin1()), plain, false))
    return {};
  // Removes the zero padding added by EncryptCloudHash.
  while (!plain.isEmpty() && plain.back() == '\0')
    plain.chop(1);
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder(plain);
  // Invalid UTF-8 gives an empty result, as does any failure above.
  if (decoder.hasError())
    return {};
  return text;
}
