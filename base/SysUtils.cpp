/*
 * Parses numbers from text, trims, changes case, replaces text, and takes paths and line breaks
 * apart. ParseInteger and ParseDouble do the reading. The integer functions set range limits on it
 * and, in their StrTo forms, raise EConvertError or fall back to a default; the float functions
 * differ in their decimal separator and in whether text may follow the number. Trimming treats
 * each unit up to U+0020 as blank, and LowerCase and UpperCase change only ASCII letters. Paths
 * are split at '/' alone. Line breaks are made all LF first, then turned into CR LF or into
 * journal lines.
 */
#include "SysUtils.h"

#include "Exception.h"

#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

bool IsBlank(QChar c) {
  return c.unicode() <= 0x20;
}

// Reads sign and digits; false on anything else. Hex accepts up to `hexBits` bits, decimal up to maxDecimal.
bool ParseInteger(QStringView text, int hexBits, uint64_t maxPositive, int64_t& value) {
  qsizetype i = 0;
  const qsizetype n = text.size();
  // Only spaces may lead here, unlike ParseDouble's blanks: a tab before the digits fails.
  while (i < n && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+')) {
    negative = text[i] == u'-';
    ++i;
  }
  bool hex = false;
  // Three hex prefixes are taken after the sign: '$', '0x' and a bare 'x', so '-$10' is -16.
  if (i < n && text[i] == u'$') {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  }
  // A sign or prefix with no digits after it, as in '-' or '$', fails.
  if (i >= n)
    return false;
  uint64_t acc = 0;
  // The largest value of hexBits bits; at 64 the shift is skipped, since shifting by the type's
  // full width is undefined.
  const uint64_t hexLimit = hexBits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t(1) << hexBits) - 1;
  for (; i < n; ++i) {
    const char16_t c = text[i].unicode();
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    const uint64_t base = hex ? 16 : 10;
    // A negative decimal may reach one past maxPositive, so '-2147483648' passes for 32 bits.
    const uint64_t limit = hex ? hexLimit : maxPositive + (negative ? 1 : 0);
    // Tests acc * base + digit <= limit without overflowing: with limit 255, acc 25 and digit 6
    // fail, since 25 > (255 - 6) / 10 = 24.
    if (acc > (limit - digit) / base)
      return false;
    acc = acc * base + digit;
  }
  if (hex) {
    // Wrap into the signed type of hexBits.
    int64_t signedValue = hexBits == 64 ? static_cast<int64_t>(acc) : static_cast<int64_t>(static_cast<int32_t>(acc));
    value = negative ? -signedValue : signedValue;
  } else {
    // Negating in unsigned arithmetic lets 2^63 become the int64 minimum without a signed
    // overflow.
    value = negative ? static_cast<int64_t>(0 - acc) : static_cast<int64_t>(acc);
  }
  return true;
}

[[noreturn]] void IntegerError(QStringView text) {
  throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
}

bool ParseDouble(QStringView text, QChar decimalSeparator, bool prefix, double& value) {
  // The number is copied into an ASCII buffer in the form from_chars reads, with '.' whatever
  // separator the text used.
  std::string ascii;
  ascii.reserve(text.size());
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n && IsBlank(text[i]))
    ++i;
  // A '+' is dropped, since from_chars takes no plus sign.
  if (i < n && (text[i] == u'+' || text[i] == u'-')) {
    if (text[i] == u'-')
      ascii += '-';
    ++i;
  }
  qsizetype mantissaDigits = 0;
  while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
    ascii += static_cast<char>(text[i++].unicode());
    ++mantissaDigits;
  }
  if (i < n && text[i] == decimalSeparator) {
    qsizetype save = ascii.size();
    ascii += '.';
    ++i;
    qsizetype fraction = 0;
    while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
      ascii += static_cast<char>(text[i++].unicode());
      ++fraction;
    }
    mantissaDigits += fraction;
    // A separator with no digits after it is dropped, so '5.' reads as 5.
    if (fraction == 0)
      ascii.resize(save);
  }
  // No digit before or after the separator: not a number.
  if (mantissaDigits == 0) {
    value = 0;
    return false;
  }
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    qsizetype j = i + 1;
    std::string exp = "e";
    if (j < n && (text[j] == u'+' || text[j] == u'-'))
      exp += static_cast<char>(text[j++].unicode());
    qsizetype expDigits = 0;
    while (j < n && text[j].unicode() >= u'0' && text[j].unicode() <= u'9') {
      exp += static_cast<char>(text[j++].unicode());
      ++expDigits;
    }
    // An exponent needs digits; without them the 'e' stays unread, so '2e' gives 2 as a prefix and
    // fails as a whole number.
    if (expDigits > 0) {
      ascii += exp;
      i = j;
    }
  }
  const char* first = ascii.data();
  const auto res = std::from_chars(first, first + ascii.size(), value);
  // Out of range: a prefix read still counts as read, a full read fails.
  if (res.ec == std::errc::result_out_of_range) {
    if (!prefix)
      return false;
  } else if (res.ec != std::errc()) {
    value = 0;
    return false;
  }
  // A prefix read ignores what follows the number: '12abc' gives 12.
  if (prefix)
    return true;
  while (i < n && IsBlank(text[i]))
    ++i;
  // A full read allows only blanks after the number.
  return i == n;
}

}  // namespace

bool TryStrToInt(QStringView text, int32_t& value) {
  int64_t v;
  if (!ParseInteger(text, 32, std::numeric_limits<int32_t>::max(), v))
    return false;
  value = static_cast<int32_t>(v);
  return true;
}

bool TryStrToInt64(QStringView text, int64_t& value) {
  return ParseInteger(text, 64, std::numeric_limits<int64_t>::max(), value);
}

int32_t StrToInt(QStringView text) {
  int32_t v;
  if (!TryStrToInt(text, v))
    IntegerError(text);
  return v;
}

int64_t StrToInt64(QStringView text) {
  int64_t v;
  if (!TryStrToInt64(text, v))
    IntegerError(text);
  return v;
}

int32_t StrToIntDef(QStringView text, int32_t def) {
  int32_t v;
  return TryStrToInt(text, v) ? v : def;
}

int64_t StrToInt64Def(QStringView text, int64_t def) {
  int64_t v;
  return TryStrToInt64(text, v) ? v : def;
}

bool TryStrToFloat(QStringView text, double& value, QChar decimalSeparator) {
  double v;
  if (!ParseDouble(text, decimalSeparator, false, v))
    return false;
  value = v;
  return true;
}

bool TryStrToFloat(QStringView text, double& value) {
  // Uses the separator from FormatSettings, while StrToFloatPrefix always reads '.'.
  return TryStrToFloat(text, value, FormatSettings().DecimalSeparator);
}

double StrToFloat(QStringView text) {
  double v;
  if (!TryStrToFloat(text, v))
    throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
  return v;
}

double StrToFloatDef(QStringView text, double def) {
  double v;
  return TryStrToFloat(text, v) ? v : def;
}

double StrToFloatPrefix(QStringView text) {
  double v = 0;
  // The parse result is ignored, so an unreadable text gives 0.
  ParseDouble(text, u'.', true, v);
  return v;
}

QString Trim(const QString& s) {
  qsizetype first = 0, last = s.size();
  while (first < last && IsBlank(s[first]))
    ++first;
  while (last > first && IsBlank(s[last - 1]))
    --last;
  // Gives s itself back when neither end has a blank.
  return first == 0 && last == s.size() ? s : s.mid(first, last - first);
}

QString TrimLeft(const QString& s) {
  qsizetype first = 0;
  while (first < s.size() && IsBlank(s[first]))
    ++first;
  return first == 0 ? s : s.mid(first);
}

QString TrimRight(const QString& s) {
  qsizetype last = s.size();
  while (last > 0 && IsBlank(s[last - 1]))
    --last;
  return last == s.size() ? s : s.left(last);
}

bool SameText(QStringView a, QStringView b) {
  // Lengths are compared first, so texts of different lengths never count as the same.
  return a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0;
}

int CompareText(QStringView a, QStringView b) {
  return a.compare(b, Qt::CaseInsensitive);
}

QString LowerCase(const QString& s) {
  QString r = s;
  for (QChar& c : r)
    if (c.unicode() >= u'A' && c.unicode() <= u'Z')
      c = QChar(c.unicode() + 32);
  return r;
}

QString UpperCase(const QString& s) {
  QString r = s;
  for (QChar& c : r)
    if (c.unicode() >= u'a' && c.unicode() <= u'z')
      c = QChar(c.unicode() - 32);
  return r;
}

QString StringReplace(const QString& s, const QString& oldPattern, const QString& newPattern, int flags) {
  if (oldPattern.isEmpty())
    return s;
  const Qt::CaseSensitivity cs =
      flags & static_cast<int>(TReplaceFlag::rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (flags & static_cast<int>(TReplaceFlag::rfReplaceAll)) {
    QString r = s;
    return r.replace(oldPattern, newPattern, cs);
  }
  // Without rfReplaceAll only the first match is replaced.
  const qsizetype at = s.indexOf(oldPattern, 0, cs);
  if (at < 0)
    return s;
  QString r = s;
  return r.replace(at, oldPattern.size(), newPattern);
}

QString ExtractFileName(const QString& path) {
  // Only '/' separates: with none, lastIndexOf gives -1, so the whole path is the name.
  return path.mid(path.lastIndexOf(u'/') + 1);
}

QString ExtractFilePath(const QString& path) {
  return path.left(path.lastIndexOf(u'/') + 1);
}

QString ExtractFileExt(const QString& path) {
  const qsizetype dot = path.lastIndexOf(u'.');
  // A dot counts only after the last '/': 'a.b/c' has no extension, and 'a/c.txt' gives '.txt',
  // dot included.
  return dot > path.lastIndexOf(u'/') ? path.mid(dot) : QString();
}

QString ChangeFileExt(const QString& path, const QString& ext) {
  const qsizetype dot = path.lastIndexOf(u'.');
  // The old extension, dot included, is replaced; a path without one gets ext appended.
  return (dot > path.lastIndexOf(u'/') ? path.left(dot) : path) + ext;
}

QString IncludeTrailingPathDelimiter(const QString& path) {
  return path.endsWith(u'/') ? path : path + u'/';
}

QString ExcludeTrailingPathDelimiter(const QString& path) {
  // A lone '/' is kept, so the root stays a path.
  return path.size() > 1 && path.endsWith(u'/') ? path.left(path.size() - 1) : path;
}

bool RenameFileAtomic(const QString& from, const QString& to, QString& error) {
  if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
    return true;
  // errno is read right after the failed rename, before another call can change it.
  error = SystemErrorText(errno);
  return false;
}

QString SystemErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

QString WriteFailure(const QIODevice& device, int systemError) {
  // A nonzero system error wins over the device's own message.
  return systemError != 0 ? SystemErrorText(systemError) : device.errorString();
}

QString LFLineBreaks(QString text) {
  // CR LF goes first, so its CR does not turn into a second LF.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(u'\r', u'\n');
  return text;
}

void PrintToJournal(const QString& text) {
  // Each nonempty line gets the program's prefix; empty lines from runs of breaks are skipped.
  for (const QString& line : LFLineBreaks(text).split(u'\n', Qt::SkipEmptyParts))
    std::fprintf(stderr, "Quillon: %s\n", qPrintable(line));
  // Flushed so the lines reach stderr at once.
  std::fflush(stderr);
}

QString CRLFLineBreaks(QString text) {
  // A text without breaks is returned as given.
  if (!text.contains(u'\n') && !text.contains(u'\r'))
    return text;
  // In one pass: QString::replace moves the rest of the text again for each thousand line breaks it lengthens.
  text = LFLineBreaks(std::move(text));
  // After LFLineBreaks every break is an LF, so the result needs exactly one more unit per LF:
  // 'a\nb' (3 units) becomes 4.
  QString out(text.size() + text.count(u'\n'), Qt::Uninitialized);
  QChar* to = out.data();
  for (const QChar c : std::as_const(text)) {
    if (c == u'\n')
      *to++ = u'\r';
    *to++ = c;
  }
  return out;
}
