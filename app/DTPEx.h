#pragma once

// A date-time picker with a display format of its own and a blank state: a value of 0 shows nothing. Tabbing
// into a blank picker offers the current time to edit; leaving it unchanged makes it blank again.

#include "base/DateTime.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QPointer>
#include <QString>
#include <functional>

// The value as a format shows it: without hours in the format the time goes; with hours but no minutes (an "m"
// before the hours or 4 or more characters after them counts as the month) minutes, seconds and milliseconds
// go; without seconds, seconds and milliseconds; without "z", milliseconds. An empty format or one with "tt"
// leaves the value.
TDateTime ReduceToFormat(TDateTime Value, const QString& Format);

class TDateTimePickerEx : public QDateTimeEdit {
  Q_OBJECT
public:
  explicit TDateTimePickerEx(QWidget* Parent = nullptr);

  // The display format (default: the locale's short date format with " HH:mm:ss").
  const QString& FormatString() const { return FFormatString; }
  void SetFormatString(const QString& Value);
  // The format of the blank state; it shows nothing.
  const QString& FormatBlank() const { return FFormatBlank; }
  void SetFormatBlank(const QString& Value);
  TDateTime DateTime() const;
  void SetDateTime(TDateTime Value);
  bool IsBlank() const { return FIsBlank; }
  bool WasBlank() const { return FWasBlank; }
  // The check box that belongs to the picker (it gets checked by a change); not owned.
  QCheckBox* CheckBox() const { return fCheckBox; }
  void SetCheckBox(QCheckBox* Value) { fCheckBox = Value; }

  // After every change the user made.
  std::function<void(TDateTimePickerEx* Sender)> OnChange;

protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

private:
  void ValueChanged(const QDateTime& value);
  void Show(TDateTime Value);
  void ApplyFormat();

  bool FIsBlank = false;
  bool FWasBlank = false;
  QString FFormatString;
  QString FFormatBlank = QStringLiteral("''");
  TDateTime FLastDateTime = 0;
  QPointer<QCheckBox> fCheckBox;
  bool fUpdating = false;
};
