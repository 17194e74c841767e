#pragma once

#include <QByteArray>
#include <QString>

// The tree file's form: the standard alphabet "A-Za-z0-9+/" without "=" padding, on one line.
QString Base64Encode(const QByteArray& bytes);
QString Base64Encode(const char* data, qsizetype size);
// Decoding stops at the first character outside the alphabet (a "=" included).
QByteArray Base64Decode(QStringView text);

// The storage text's form (RFC 2045): the same alphabet with "=" padding and a CR LF pair after every 76
// characters, also after the last line when it is full.
QString MimeBase64Encode(const QByteArray& bytes);
// Every character outside the alphabet (line breaks, "=", anything else) is skipped.
QByteArray MimeBase64Decode(QStringView text);
