#pragma once

// The dialog that asks at which moment in the past a project switch happened: so many minutes ago, so many
// hours ago, or at a time of the day.

#include "base/DateTime.h"

#include <QDialog>
#include <QPoint>

class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;

enum class TSwitchTimeChoice { stMinutesAgo, stHoursAgo, stOnTime };

// The chosen moment: Time less the minutes or hours, or Time's date with the time of day OnTime (whole minutes)
// plus the seconds by which NowValue differs from its nearest whole minute (-30 to +30 s).
TDateTime SwitchTime(TDateTime Time, TSwitchTimeChoice Choice, int Minutes, int Hours, TDateTime OnTime,
                     TDateTime NowValue);

class TSelectTimeForm : public QDialog {
  Q_OBJECT
public:
  explicit TSelectTimeForm(QWidget* Parent = nullptr);

  // Time comes in as the current time and goes out as the chosen moment (unchanged on Cancel). WindowPos
  // ((-1, -1): not set) places the dialog and receives its place when it was moved.
  static bool Execute(TDateTime& Time, QPoint& WindowPos);

  QLabel* Label1;
  QLabel* Image1;
  QRadioButton* rbMinutesAgo;
  QSpinBox* seMinutesAgo;
  QRadioButton* rbHoursAgo;
  QSpinBox* seHoursAgo;
  QRadioButton* rbOnTime;
  QTimeEdit* JvTimeEdit1;
  QPushButton* Button1;
  QPushButton* Button2;

  TSwitchTimeChoice Choice() const;
};
