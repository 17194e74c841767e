#pragma once

#include <QByteArray>
#include <QString>

// The standard alphabet "A-Za-z0-9+/" without "=" padding.
QString Base64Encode(const QByteArray& bytes);
QString Base64Encode(const char* data, qsizetype size);
// Decoding stops at the first character outside the alphabet (a "=" included).
QByteArray Base64Decode(QStringView text);
