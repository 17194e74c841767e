/*
 * Converts in both directions between a QFont's weight, italic, underline and strike-out settings
 * and a TFontStyles set.
 */
#include "FontStyles.h"

TFontStyles FontStylesOf(const QFont& font) {
  TFontStyles result;
  if (font.weight() >= QFont::Bold)
    result.Include(TFontStyle::fsBold);
  if (font.italic())
    result.Include(TFontStyle::fsItalic);
  if (font.underline())
    result.Include(TFontStyle::fsUnderline);
  if (font.strikeOut())
    result.Include(TFontStyle::fsStrikeOut);
  return result;
}

void SetFontStyles(QFont& font, TFontStyles styles) {
  // Clearing fsBold sets Normal weight, so a weight such as Light or DemiBold does not survive a
  // round trip through FontStylesOf.
  font.setWeight(styles.Contains(TFontStyle::fsBold) ? QFont::Bold : QFont::Normal);
  font.setItalic(styles.Contains(TFontStyle::fsItalic));
  font.setUnderline(styles.Contains(TFontStyle::fsUnderline));
  font.setStrikeOut(styles.Contains(TFontStyle::fsStrikeOut));
}
