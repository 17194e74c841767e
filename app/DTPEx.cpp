/*
 * Provides a QDateTimeEdit that can be blank and that rounds each value down to what its display
 * format shows. A blank is held as the editor's minimum date time, shown as a space and read as 0.
 * Show writes a value with fUpdating set, so writes from code raise no OnChange. User edits reach
 * ValueChanged, which reduces the value to the format, ticks the linked check box and calls
 * OnChange. When a blank picker gets focus it shows the current time; when focus leaves, it is
 * blanked again unless FWasBlank was cleared meanwhile, as F2 does.
 */
#include "DTPEx.h"

#include "base/SysUtils.h"

#include <QKeyEvent>
#include <QLocale>

TDateTime ReduceToFormat(TDateTime Value, const QString& Format) {
  // A format with "tt" is returned unchanged. E.g. "d-mmm-yyyy hh:mm:ss" has an "h", an "m" after
  // it and an "s" but no "z", so only the milliseconds are cut.
  if (Format.isEmpty() || Format.contains(QLatin1String("tt")))
    return Value;
  const QString f = LowerCase(Format);
  int year, month, day, hour, minute, second, msec;
  DecodeDateTime(Value, year, month, day, hour, minute, second, msec);
  const qsizetype firstH = f.indexOf(u'h');
  if (firstH >= 0) {
    const bool noMinutes = !f.contains(u'n') && (!f.contains(u'm') || f.lastIndexOf(u'm') < firstH ||
                                                  f.indexOf(u'm') - firstH >= 4);
    if (noMinutes) {
      minute = second = msec = 0;
    } else if (!f.contains(u's')) {
      second = msec = 0;
    } else if (!f.contains(u'z')) {
      msec = 0;
    }
  } else {
    // A format with no hour keeps only the date, and keeps hours unless it has no "t".
    if (!f.contains(u't'))
      hour = minute = 0;
    second = msec = 0;
  }
  return EncodeDateTime(year, month, day, hour, minute, second, msec);
}

TDateTimePickerEx::TDateTimePickerEx(QWidget* Parent)
    : QDateTimeEdit(Parent),
      FFormatString(QLocale().dateFormat(QLocale::ShortFormat) + QStringLiteral(" HH:mm:ss")) {
  // The minimum date time doubles as the blank, which the special value text shows as a space.
  setMinimumDateTime(DateTimeToQDateTime(0));
  setSpecialValueText(QStringLiteral(" "));
  ApplyFormat();
  Show(Now());
  FLastDateTime = DateTime();
  connect(this, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& value) { ValueChanged(value); });
}

void TDateTimePickerEx::ApplyFormat() {
  setDisplayFormat(FFormatString);
}

void TDateTimePickerEx::SetFormatString(const QString& Value) {
  if (Value == FFormatString)
    return;
  FFormatString = Value;
  ApplyFormat();
}

void TDateTimePickerEx::SetFormatBlank(const QString& Value) {
  FFormatBlank = Value;
}

TDateTime TDateTimePickerEx::DateTime() const {
  return dateTime() == minimumDateTime() ? 0 : QDateTimeToDateTime(dateTime());
}

void TDateTimePickerEx::Show(TDateTime Value) {
  const bool updating = fUpdating;
  fUpdating = true;
  // Saving and restoring fUpdating keeps an outer Show's setting when the calls nest.
  setDateTime(Value == 0 ? minimumDateTime() : DateTimeToQDateTime(Value));
  fUpdating = updating;
}

void TDateTimePickerEx::SetDateTime(TDateTime Value) {
  Show(Value);
  FIsBlank = Value == 0;
  FWasBlank = false;
}

void TDateTimePickerEx::ValueChanged(const QDateTime& value) {
  if (fUpdating)
    return;
  TDateTime v = value == minimumDateTime() ? 0 : QDateTimeToDateTime(value);
  if (!fCheckBox) {
    if (v != 0 && FIsBlank) {
      FIsBlank = false;
      FWasBlank = false;
    } else if (v == 0 && !FIsBlank) {
      FIsBlank = true;
    }
  }
  // Writing the reduced value back makes the display and FLastDateTime agree with the format.
  v = ReduceToFormat(v, FFormatString);
  Show(v);
  FLastDateTime = v;
  // Any edit ticks the linked box, which turns that value on.
  if (fCheckBox)
    fCheckBox->setChecked(true);
  if (OnChange)
    OnChange(this);
}

void TDateTimePickerEx::focusInEvent(QFocusEvent* event) {
  QDateTimeEdit::focusInEvent(event);
  if (!FIsBlank)
    return;
  Show(ReduceToFormat(Now(), FFormatString));
  FWasBlank = true;
}

void TDateTimePickerEx::focusOutEvent(QFocusEvent* event) {
  QDateTimeEdit::focusOutEvent(event);
  if (!FWasBlank)
    return;
  FWasBlank = false;
  Show(0);
}

void TDateTimePickerEx::keyPressEvent(QKeyEvent* event) {
  // F2 on a picker that shows a time only because it has focus keeps that time and reports it as a
  // change.
  if (event->key() == Qt::Key_F2 && FWasBlank) {
    FIsBlank = false;
    FWasBlank = false;
    if (OnChange)
      OnChange(this);
    return;
  }
  QDateTimeEdit::keyPressEvent(event);
}
