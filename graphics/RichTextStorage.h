#pragma once

// Rich text as RTF and as the compact storage text of the client register: the RTF compressed as a zlib
// stream (RFC 1950, default level) and written as Base64 with "=" padding and a CR LF after every 76
// characters. QtGui only, so that searching the stored texts needs no widgets.

#include "Colors.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QTextDocument;

enum class TRichAlignment : uint8_t { raLeft, raRight, raCenter, raJustify };
enum class TRichNumbering : uint8_t { rnNone, rnBullet, rnArabic, rnLowerLetter, rnUpperLetter, rnLowerRoman, rnUpperRoman };

struct TRichCharFormat {
  QString fontName;    // empty: the document's default font
  int halfPoints = 0;  // the size in half points; 0: the document's default size
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  TColor color = clNone;  // clNone: the automatic text colour
  bool operator==(const TRichCharFormat&) const = default;
};

struct TRichRun {
  QString text;  // tabs as '\t', line breaks inside a paragraph as U+2028
  TRichCharFormat format;
  bool operator==(const TRichRun&) const = default;
};

struct TRichParagraph {
  TRichAlignment alignment = TRichAlignment::raLeft;
  TRichNumbering numbering = TRichNumbering::rnNone;
  std::vector<TRichRun> runs;
  bool operator==(const TRichParagraph&) const = default;
};

struct TRichText {
  std::vector<TRichParagraph> paragraphs;
  bool operator==(const TRichText&) const = default;
};

// Our RTF: a font and a colour table, one \pard paragraph per paragraph ended by \par, character formatting
// as it changes, characters outside printable ASCII as \uN with a "?" for readers without Unicode.
QByteArray WriteRtf(const TRichText& text);
// Reads RTF as other programs write it: unknown destinations and starred groups are skipped, table cells
// become tab-separated paragraphs, \uN and \'hh (in the code page of the font's character set) become
// characters, groups nested deeper than MaxRtfNesting are skipped whole. A text that does not start with
// "{\rtf" is read as plain text. Never fails.
TRichText ReadRtf(const QByteArray& rtf);
inline constexpr int MaxRtfNesting = 256;
// Paragraphs joined by "\n", line breaks inside a paragraph as "\n".
QString PlainText(const TRichText& text);

TRichText RichTextOf(const QTextDocument& document);
// Replaces the document's content, which starts a new undo history; every run gets its own explicit character
// format.
void SetRichText(QTextDocument& document, const TRichText& text);

// The RTF inside a storage text; nothing for a text that is not one (plain text, damaged Base64 or zlib
// data, or more than MaxStorageRtfSize bytes of RTF).
std::optional<QByteArray> StorageRtf(const QString& value);
inline constexpr qsizetype MaxStorageRtfSize = 16 * 1024 * 1024;
// The storage text of RTF bytes.
QString StorageTextOf(const QByteArray& rtf);

// The document as a storage text; the empty text when it holds no text.
QString CompressedString(const QTextDocument& document);
// Loads a storage text into the document; the empty text empties it and a text that is not a storage text is
// loaded as plain text.
void SetCompressedString(QTextDocument& document, const QString& value);
// The rich text of a storage text: its RTF read; nothing for the empty text or a text that is not a storage text.
std::optional<TRichText> StoredRichText(const QString& value);
// The plain text of a storage text; the empty text for the empty text, the text itself for a text that is not a
// storage text.
QString DecompressString(const QString& memo);
