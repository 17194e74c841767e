#pragma once

// The dialog that starts an activity of a project with a start time, an optional end, a task, a status and a
// description.

#include "DTPEx.h"

#include <QDialog>
#include <QPoint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class TQuillonProject;

// What the dialog books: a start (0: now), an end when HasEnd, the task, the status and the description.
struct TActivityBooking {
  TDateTime Start = 0;
  bool HasEnd = false;
  TDateTime End = 0;
  QString Task;
  QString Status;
  QString Description;
};

// The moment the booking starts: its start, or now for a blank start.
TDateTime BookingStart(const TActivityBooking& Booking);
// True when the booking has an end and that end lies before its start; an end equal to the start is none.
bool EndsBeforeStart(const TActivityBooking& Booking);
// Books the activity in the project: with an end, a finished activity from start to end; without, the running
// project stops at the start and the project runs from then with the booked task, status and description.
void BookActivity(TQuillonProject& Project, const TActivityBooking& Booking);

class TActivityTimerBookForm : public QDialog {
  Q_OBJECT
public:
  explicit TActivityTimerBookForm(QWidget* Parent = nullptr);

  // Fills the choices from the project's last activity, shows the dialog at WindowPos ((-1, -1): not set) and
  // writes its place back when it was moved; true for "Start".
  bool Execute(QPoint& WindowPos, TQuillonProject& Project);
  // The task and status choices, each on the project's last activity's value (else the default, else the
  // first), and that activity's description.
  void FillChoices(TQuillonProject& Project);
  // The values entered.
  TActivityBooking Booking() const;
  // The three pickers' and the end check box's change handler: while the end is checked, a new start or
  // duration moves the end and a new end or the check sets the duration; an end before the start is named.
  void dtpStartChange(QObject* Sender);
  // "Start": closes the dialog with what was entered, unless the end lies before the start; then the dialog
  // stays, names the fault and puts the focus on the end.
  void Button1Click();

  QLabel* Image1;
  QLabel* Memo1;
  QLabel* Label1;
  TDateTimePickerEx* dtpStart;
  QLabel* Label2;
  QCheckBox* cbEnd;
  TDateTimePickerEx* dtpEnd;
  QLabel* Label3;
  QTimeEdit* dtpDuration;
  QLabel* Label6;
  QComboBox* cbActivity;
  QLabel* Label5;
  QComboBox* cbStatus;
  QLabel* Label4;
  QLineEdit* edDescription;
  // Shown while the end lies before the start.
  QLabel* lbEndBeforeStart;
  QPushButton* Button1;
  QPushButton* Button2;

private:
  // Shows or hides the end's fault; while it shows, the duration field shows nothing.
  void ShowEndFault();

  bool fChanging = false;
};
