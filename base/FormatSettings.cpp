/*
 * Builds the format record either from fixed English defaults or from the user's QLocale. When
 * read from the locale, Qt's date and time patterns are translated into this program's pattern
 * language. The date and time separators are then picked out of the translated short patterns, and
 * the list separator is derived last from the decimal separator. FormatSettings hands out one
 * static record for the whole process, default-constructed until someone assigns to it.
 */
#include "FormatSettings.h"

#include <QLocale>

namespace {

// Converts a Qt date/time pattern ("dd.MM.yyyy", "HH:mm") into this program's pattern language
// ("dd.mm.yyyy", "hh:nn"): months are "m", minutes are "n".
QString FromQtPattern(const QString& qt) {
  QString out;
  for (qsizetype i = 0; i < qt.size(); ++i) {
    const QChar c = qt[i];
    // A Qt quoted literal becomes a double-quoted one, and an unclosed quote runs to the end: "dd
    // 'de' MM" gives dd "de" mm.
    if (c == u'\'') {
      const qsizetype end = qt.indexOf(u'\'', i + 1);
      const qsizetype stop = end < 0 ? qt.size() : end;
      out += u'"' + qt.mid(i + 1, stop - i - 1) + u'"';
      i = stop;
    } else if (c == u'M')
      out += u'm';
    else if (c == u'm')
      out += u'n';
    else if (c == u'H')
      out += u'h';
    else if (c == u'A' || c == u'a') {
      out += QStringLiteral("ampm");
      // "AP" or "ap" is consumed as a pair, so it yields a single "ampm" rather than "ampm" plus a
      // stray letter.
      if (i + 1 < qt.size() && (qt[i + 1] == u'P' || qt[i + 1] == u'p'))
        ++i;
    } else if (c == u't')
      continue;  // time-zone names are not part of the pattern language
    else
      out += c;
  }
  // Dropping "t" can leave a trailing blank; "HH:mm:ss t" becomes "hh:nn:ss".
  return out.trimmed();
}

}  // namespace

TFormatSettings TFormatSettings::Invariant() {
  return TFormatSettings();
}

TFormatSettings TFormatSettings::FromLocale() {
  const QLocale loc;
  TFormatSettings s;
  s.DecimalSeparator = loc.decimalPoint().isEmpty() ? QChar(u'.') : loc.decimalPoint().at(0);
  s.ThousandSeparator = loc.groupSeparator().isEmpty() ? QChar(u' ') : loc.groupSeparator().at(0);
  s.ShortDateFormat = FromQtPattern(loc.dateFormat(QLocale::ShortFormat));
  // A two-digit year is widened, so "dd/MM/yy" becomes "dd/mm/yyyy".
  if (!s.ShortDateFormat.contains(QStringLiteral("yyyy")))
    s.ShortDateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  s.LongDateFormat = FromQtPattern(loc.dateFormat(QLocale::LongFormat));
  s.ShortTimeFormat = FromQtPattern(loc.timeFormat(QLocale::ShortFormat));
  s.LongTimeFormat = FromQtPattern(loc.timeFormat(QLocale::LongFormat));
  // The first character that is neither a letter nor a quote counts as the separator; a pattern of
  // letters only keeps the default.
  for (const QChar c : s.ShortDateFormat)
    if (!c.isLetter() && c != u'"') {
      s.DateSeparator = c;
      break;
    }
  for (const QChar c : s.ShortTimeFormat)
    if (!c.isLetter() && c != u'"') {
      s.TimeSeparator = c;
      break;
    }
  s.TimeAMString = loc.amText();
  s.TimePMString = loc.pmText();
  for (int m = 0; m < 12; ++m) {
    s.ShortMonthNames[m] = loc.monthName(m + 1, QLocale::ShortFormat);
    s.LongMonthNames[m] = loc.monthName(m + 1, QLocale::LongFormat);
  }
  for (int d = 0; d < 7; ++d) {
    const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday = 1 ... Sunday = 7
    s.ShortDayNames[d] = loc.dayName(qtDay, QLocale::ShortFormat);
    s.LongDayNames[d] = loc.dayName(qtDay, QLocale::LongFormat);
  }
  // This must come after DecimalSeparator is set: a decimal "," gives ";".
  s.UpdateListSeparator();
  return s;
}

void TFormatSettings::UpdateListSeparator() {
  ListSeparator = DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
}

TFormatSettings& FormatSettings() {
  static TFormatSettings settings;
  return settings;
}
