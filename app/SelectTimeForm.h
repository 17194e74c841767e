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

// The chosen moment: Time less the minutes or hours, or the time of day OnTime (whole minutes) plus the seconds
// by which NowValue differs from its nearest whole minute (-30 to +30 s) on Time's date, or on the day before
// where that moment lies after NowValue: the most recent moment with that time.
TDateTime SwitchTime(TDateTime Time, TSwitchTimeChoice Choice, int Minutes, int Hours, TDateTime OnTime,
                     TDateTime NowValue);
// Why a switch at Moment cannot be: it lies before the start of the running activity (RunningStart; 0 when none
// runs). Empty when it can.
QString SwitchRefusal(TDateTime Moment, TDateTime RunningStart);

class TSelectTimeForm : public QDialog {
  Q_OBJECT
public:
  explicit TSelectTimeForm(QWidget* Parent = nullptr);

  // Time comes in as the current time and goes out as the chosen moment (unchanged on Cancel). WindowPos
  // ((-1, -1): not set) places the dialog and receives its place when it was moved. A moment before the running
  // activity's start is refused with its reason, and the dialog stays.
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
  // The moment chosen, Time being the current time the dialog was opened with.
  TDateTime Moment(TDateTime Time) const;
  // OK: closes the dialog, unless the moment chosen is refused (SwitchRefusal), which is told.
  void Button1Click();

private:
  TDateTime fTime = 0;
  TDateTime fRunningStart = 0;  // 0: none runs
};
