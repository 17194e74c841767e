#pragma once

// The Windows-1252 code page ("Western European"), which older data and the cloud's password digests use for
// 8-bit text: bytes 0x80 to 0x9F hold the typographic characters (euro, quotes, dashes, ...), the rest is Latin-1.

#include <QByteArray>
#include <QString>

// Each character to its byte; a character the code page lacks becomes "?" (one for a surrogate pair).
QByteArray EncodeWindows1252(const QString& text);
// Each byte to its character; the five bytes the code page leaves free (0x81, 0x8D, 0x8F, 0x90, 0x9D) give the
// control character of the same number.
QString DecodeWindows1252(const QByteArray& bytes);
char16_t Windows1252Char(unsigned char byte);

// The text of bytes that may begin with a byte-order mark: true with Text decoded as UTF-8 or UTF-16 (either
// order) after the mark; false (Text untouched) without one.
bool DecodeByteOrderMark(const QByteArray& Bytes, QString& Text);
// A text file of the system's 8-bit code page: a byte-order mark selects UTF-8 or UTF-16, else Windows-1252.
QString DecodeAnsiText(const QByteArray& Bytes);
