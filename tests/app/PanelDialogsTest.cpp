/*
 * Tests the panel's dialogs: the arithmetic behind "switch at a past moment" and the dialog that
 * picks that moment; the booking dialog with its start, optional end and duration; the date-time
 * picker that can be blank; and the layout of both dialogs at two DPI settings. Tests on PanelTest
 * run against the fixture's pinned clock. A modal dialog is driven by the action queued with
 * OnNextDialog, which runs inside the dialog's own loop, so checks after Execute see what that
 * action left. Moments are compared as formatted text, so a failure prints readable times.
 */
#include "PanelFixture.h"

#include "app/ActivityTimerBookForm.h"
#include "app/DTPEx.h"
#include "app/SelectTimeForm.h"
#include "graphics/MirelFrmUtils.h"
#include "controls/Dialogs.h"
#include "support/TestClock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimeEdit>

namespace {
// A moment on the fixed test day with no milliseconds, so expected values compare exactly.
TDateTime At(int hour, int minute, int second) {
  return EncodeDateTime(2026, 3, 10, hour, minute, second, 0);
}

// Sets the screen PPI for its own lifetime and puts back the earlier value when it leaves scope,
// so one pass of a loop cannot leave the next test at another PPI.
class DpiGuard {
public:
  explicit DpiGuard(int ppi) : fOld(CurrentPPI) { SetCurrentPPI(ppi); }
  ~DpiGuard() { SetCurrentPPI(fOld); }

private:
  int fOld;
};

// Formats down to milliseconds, so two moments compare equal only when they agree to the
// millisecond.
QString Text(TDateTime value) {
  int y, mo, d, h, mi, s, ms;
  DecodeDateTime(value, y, mo, d, h, mi, s, ms);
  return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", y, mo, d, h, mi, s, ms);
}

const QString EndBeforeStartText = "The end lies before the start. Set an end at or after the start.";

// Chooses "Add activity..." in the panel's menu of the project's button.
void ChooseAddActivity(TPanelProjectButtons& buttons, const TQuillonProject* project) {
  // The menu acts on the popup button, so that must point at the project's button before an action
  // fires. Actions are found by their visible text; if none matches, nothing opens, which the
  // callers catch with their check of ran.
  buttons.SetPopupButton(buttons.GetButtonByData(project));
  for (QAction* action : buttons.ProjectMenu().actions())
    if (action->text() == "Add activity...")
      action->trigger();
}

// Types a moment into a picker as the user does: the picker reports the change.
void Enter(TDateTimePickerEx* picker, TDateTime value) {
  picker->setDateTime(DateTimeToQDateTime(value));
}
}  // namespace

TEST(SelectTime, SwitchMoments) {
  // Only the field that matches the choice is used. For example, 30 minutes before 14:00 is 13:30,
  // and 15 hours before 14:00 crosses midnight to 23:00 on the day before. At 14:00:40 the nearest
  // whole minute is 14:01, 20 seconds ahead, so 9:15 becomes 9:14:40.
  struct Case {
    TSwitchTimeChoice choice;
    int minutes;
    int hours;
    TDateTime onTime;
    TDateTime now;
    TDateTime expected;
  } cases[] = {
      {TSwitchTimeChoice::stMinutesAgo, 30, 1, 0, At(14, 0, 0), At(13, 30, 0)},
      {TSwitchTimeChoice::stMinutesAgo, 0, 1, 0, At(14, 0, 0), At(14, 0, 0)},
      {TSwitchTimeChoice::stHoursAgo, 30, 1, 0, At(14, 0, 0), At(13, 0, 0)},
      {TSwitchTimeChoice::stHoursAgo, 30, 15, 0, At(14, 0, 0), EncodeDateTime(2026, 3, 9, 23, 0, 0, 0)},
      // On time: the typed minute plus the seconds by which now differs from its nearest whole minute.
      {TSwitchTimeChoice::stOnTime, 30, 1, EncodeTime(9, 15, 0, 0), At(14, 0, 20), At(9, 15, 20)},
      {TSwitchTimeChoice::stOnTime, 30, 1, EncodeTime(9, 15, 0, 0), At(14, 0, 40), At(9, 14, 40)},
      // The most recent moment with that time: just after midnight, 23:50 is yesterday's.
      {TSwitchTimeChoice::stOnTime, 30, 1, EncodeTime(23, 50, 0, 0), At(0, 10, 0),
       EncodeDateTime(2026, 3, 9, 23, 50, 0, 0)},
      {TSwitchTimeChoice::stOnTime, 30, 1, EncodeTime(0, 10, 0, 0), At(0, 10, 0), At(0, 10, 0)},
      {TSwitchTimeChoice::stOnTime, 30, 1, EncodeTime(0, 11, 0, 0), At(0, 10, 0),
       EncodeDateTime(2026, 3, 9, 0, 11, 0, 0)},
  };
  // An equal time of day counts as today (00:10 at 00:10), while a time one minute later than now
  // is taken from the day before (00:11).
  for (const Case& c : cases)
    EXPECT_EQ(Text(SwitchTime(c.now, c.choice, c.minutes, c.hours, c.onTime, c.now)), Text(c.expected));
}

TEST_F(PanelTest, SelectTimeDialogReturnsTheChosenMomentAndItsPlace) {
  // The 20 seconds past the minute carry into the "On time" result, so 9:15 becomes 9:15:20.
  clock = At(14, 0, 20);
  OnNextDialog<TSelectTimeForm>([](TSelectTimeForm& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Select time");
    EXPECT_TRUE(dialog.rbMinutesAgo->isChecked());
    EXPECT_EQ(dialog.seMinutesAgo->value(), 30);
    EXPECT_EQ(dialog.seHoursAgo->value(), 1);
    // The time field starts at now's hour and minute, and the dialog opens at the place passed in.
    EXPECT_EQ(dialog.JvTimeEdit1->time(), QTime(14, 0));
    EXPECT_EQ(dialog.pos(), QPoint(40, 50));
    dialog.JvTimeEdit1->setTime(QTime(9, 15));  // checks "On time"
    dialog.Button1->click();
  });
  TDateTime time = clock;
  QPoint place(40, 50);
  // OK (Button1) returns true and writes the chosen moment into time.
  EXPECT_TRUE(TSelectTimeForm::Execute(time, place));
  EXPECT_EQ(Text(time), Text(At(9, 15, 20)));
  EXPECT_EQ(place, QPoint(40, 50));

  OnNextDialog<TSelectTimeForm>([](TSelectTimeForm& dialog) {
    dialog.seHoursAgo->setValue(3);
    dialog.move(dialog.pos() + QPoint(25, 5));
    dialog.Button2->click();
  });
  const TDateTime before = time;
  // Cancel (Button2) leaves time as it was but still reports where the dialog was moved: 40+25 and
  // 50+5.
  EXPECT_FALSE(TSelectTimeForm::Execute(time, place));
  EXPECT_EQ(time, before);
  EXPECT_EQ(place, QPoint(65, 55));
}

// "On time" 23:50 chosen at 00:10 while an activity runs since 23:00 switches at yesterday's 23:50; a moment before the
// running activity's start is refused with its reason, the dialog stays, and a later moment is taken.
TEST_F(PanelTest, TheSwitchTakesThePastMomentAndRefusesOneBeforeTheRunningStart) {
  QStringList refused;
  // Collects the refusal text instead of showing a box, answering OK so the dialog carries on.
  SetMessageDlgFunction([&](const QString& Msg, TMsgDlgType, TMsgDlgButtons) {
    refused << Msg;
    return TModalResult::mrOk;
  });
  TQuillonProject* a = AddProject("A");
  clock = EncodeDateTime(2026, 3, 9, 23, 0, 0, 0);
  // A's activity runs from 23:00 on the day before; now then moves past midnight to 00:10.
  a->SetActive(true);
  clock = At(0, 10, 0);
  bool stayed = false;
  OnNextDialog<TSelectTimeForm>([&](TSelectTimeForm& dialog) {
    dialog.seHoursAgo->setValue(2);  // 22:10, before the start
    dialog.Button1->click();
    // Read right after the refused OK: the dialog must still be open.
    stayed = dialog.isVisible();
    dialog.JvTimeEdit1->setTime(QTime(23, 50));
    dialog.Button1->click();
  });
  TDateTime time = clock;
  QPoint place(-1, -1);
  EXPECT_TRUE(TSelectTimeForm::Execute(time, place));
  EXPECT_TRUE(stayed);
  // Both moments appear in the format that the fixture's invariant settings give.
  EXPECT_EQ(refused, QStringList{"The switch would lie at 09-03-2026 22:10, before the running activity began at "
                                 "09-03-2026 23:00. Choose a moment after its start."});
  EXPECT_EQ(Text(time), Text(EncodeDateTime(2026, 3, 9, 23, 50, 0, 0)));
  // Stopping A at the chosen moment closes the running activity at 23:50, 50 minutes after its
  // 23:00 start.
  a->SetActivePast(false, time);
  EXPECT_EQ(a->Activities().GetActivity(0)->DurationSeconds(), 50 * 60);
  // The handler captures the local list by reference, so it must not outlive this test.
  SetMessageDlgFunction({});
}

// The booking dialog's duration is the time that passes: an hour from 01:30 on the day of the spring switch ends at
// 03:30 and shows 01:00:00.
TEST_F(PanelTest, TheBookingDialogsDurationIsTheTimeThatPassesAcrossTheSwitch) {
  // Pins the wall clock in a zone where 02:00 jumps to 03:00 on that day, so 01:30 to 03:30 is one
  // hour of real time.
  TTestClock wall("Europe/Berlin", EncodeDateTime(2026, 3, 29, 12, 0, 0, 0));
  TActivityTimerBookForm dialog;
  dialog.cbEnd->setChecked(true);
  Enter(dialog.dtpStart, EncodeDateTime(2026, 3, 29, 1, 30, 0, 0));
  Enter(dialog.dtpEnd, EncodeDateTime(2026, 3, 29, 3, 30, 0, 0));
  EXPECT_EQ(dialog.dtpDuration->time(), QTime(1, 0));
  // The duration moves the end by real time: two hours from 01:30 skip the missing hour and land
  // on 04:30.
  dialog.dtpDuration->setTime(QTime(2, 0));
  EXPECT_EQ(Text(dialog.dtpEnd->DateTime()), Text(EncodeDateTime(2026, 3, 29, 4, 30, 0, 0)));
  TQuillonProject* a = AddProject("A");
  BookActivity(*a, dialog.Booking());
  // 7200 seconds, measured as time that passed, not as the three hours between the shown clock
  // times.
  EXPECT_EQ(a->Activities().GetActivity(0)->DurationSeconds(), 2 * 3600);
}

TEST(DateTimePickerEx, ValuesKeepWhatTheFormatShows) {
  // 450 ms past 14:35:27 shows which units each format keeps. ss keeps whole seconds, mm whole
  // minutes, HH whole hours, and a date-only format keeps midnight. zzz, an empty format and "h:mm
  // tt" leave the value as it is.
  const TDateTime value = EncodeDateTime(2026, 3, 10, 14, 35, 27, 450);
  struct Case {
    const char* format;
    TDateTime expected;
  } cases[] = {
      {"d-MMM-yyyy HH:mm:ss", EncodeDateTime(2026, 3, 10, 14, 35, 27, 0)},
      {"d-MMM-yyyy HH:mm", EncodeDateTime(2026, 3, 10, 14, 35, 0, 0)},
      {"HH:mm:ss.zzz", value},
      {"d-MMM-yyyy HH", EncodeDateTime(2026, 3, 10, 14, 0, 0, 0)},
      {"HH 'o''clock' mm", EncodeDateTime(2026, 3, 10, 14, 0, 0, 0)},  // an "m" 4 or more after "h": a month
      {"HH:mm MM/dd", EncodeDateTime(2026, 3, 10, 14, 35, 0, 0)},
      {"MM/dd HH", EncodeDateTime(2026, 3, 10, 14, 0, 0, 0)},  // the months stand before the hours
      {"d-MMM-yyyy", EncodeDate(2026, 3, 10)},
      {"h:mm tt", value},
      {"", value},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(ReduceToFormat(value, c.format)), Text(c.expected)) << c.format;
}

TEST_F(PanelTest, BlankPickerShowsNothingAndOffersNowWhileFocused) {
  TDateTimePickerEx picker;
  picker.SetFormatString("d-MMM-yyyy HH:mm:ss");
  // A fresh picker is not blank and holds the fixture's clock.
  EXPECT_FALSE(picker.IsBlank());
  EXPECT_EQ(Text(picker.DateTime()), Text(clock));
  // Zero marks the blank state: the value stays 0 and nothing is shown.
  picker.SetDateTime(0);
  EXPECT_TRUE(picker.IsBlank());
  EXPECT_EQ(picker.DateTime(), 0);
  EXPECT_TRUE(picker.text().trimmed().isEmpty());

  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  // Focusing a blank picker offers now for editing; WasBlank tells that the value is only offered.
  QCoreApplication::sendEvent(&picker, &in);
  EXPECT_TRUE(picker.WasBlank());
  EXPECT_EQ(Text(picker.DateTime()), Text(clock));
  EXPECT_FALSE(picker.text().trimmed().isEmpty());
  QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
  // Leaving without a change returns the picker to blank and clears WasBlank.
  QCoreApplication::sendEvent(&picker, &out);
  EXPECT_FALSE(picker.WasBlank());
  EXPECT_EQ(picker.DateTime(), 0);
  EXPECT_TRUE(picker.text().trimmed().isEmpty());

  // F2 keeps the offered value.
  int changes = 0;
  picker.OnChange = [&](TDateTimePickerEx*) { ++changes; };
  QCoreApplication::sendEvent(&picker, &in);
  // F2 takes the offered moment: it counts as one change and clears the blank state, so leaving
  // then keeps now.
  QTest::keyClick(&picker, Qt::Key_F2);
  EXPECT_EQ(changes, 1);
  EXPECT_FALSE(picker.IsBlank());
  QCoreApplication::sendEvent(&picker, &out);
  EXPECT_EQ(Text(picker.DateTime()), Text(clock));
}

TEST_F(PanelTest, BookingDialogStartsFromTheLastActivity) {
  TQuillonProject* p = AddProject("P");
  Q().Tasks().Add("Work");
  // Travel is the default task, yet the dialog must start on Work, the task of the last activity.
  // Waiting is added so the booking can choose it.
  Q().Tasks().Add("Travel")->SetIsDefault(true);
  Q().Statuses().Add("Waiting");
  TQuillonActivity* last = p->Activities().Add(true);
  last->SetStartTime(At(8, 0, 0));
  last->SetEndTime(At(8, 30, 0));
  last->SetTaskName("Work");
  last->SetDescription("Earlier work");

  OnNextDialog<TActivityTimerBookForm>([](TActivityTimerBookForm& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Add activity");
    EXPECT_EQ(dialog.cbActivity->currentText(), "Work");
    EXPECT_EQ(dialog.cbStatus->currentText(), "Open");
    EXPECT_EQ(dialog.edDescription->text(), "Earlier work");
    // The end starts unticked, and the duration stays disabled until the end is ticked.
    EXPECT_FALSE(dialog.cbEnd->isChecked());
    EXPECT_FALSE(dialog.dtpDuration->isEnabled());
    EXPECT_EQ(dialog.dtpStart->FormatString(), "d-MMM-yyyy HH:mm:ss");

    // With the end checked, end and duration follow each other.
    dialog.cbEnd->setChecked(true);
    EXPECT_TRUE(dialog.dtpDuration->isEnabled());
    dialog.dtpStart->SetDateTime(At(10, 0, 0));
    // A duration of 1:30 from 10:00 sets the end to 11:30; an end of 12:15 then sets the duration
    // to 2:15.
    dialog.dtpDuration->setTime(QTime(1, 30));
    EXPECT_EQ(Text(dialog.dtpEnd->DateTime()), Text(At(11, 30, 0)));
    dialog.dtpEnd->setDateTime(DateTimeToQDateTime(At(12, 15, 0)));
    EXPECT_EQ(dialog.dtpDuration->time(), QTime(2, 15));
    dialog.cbStatus->setCurrentText("Waiting");
    dialog.Button1->click();
  });
  TActivityTimerBookForm dialog;
  QPoint place(-1, -1);
  ASSERT_TRUE(dialog.Execute(place, *p));
  // The dialog was not moved, so the place comes back as it was passed.
  EXPECT_EQ(place, QPoint(-1, -1));

  // A booking with an end adds a finished activity after the earlier one and leaves the project
  // inactive.
  BookActivity(*p, dialog.Booking());
  ASSERT_EQ(p->Activities().Count(), 2);
  const TQuillonActivity* booked = p->Activities().GetActivity(1);
  EXPECT_EQ(Text(booked->StartTime()), Text(At(10, 0, 0)));
  EXPECT_EQ(Text(booked->EndTime()), Text(At(12, 15, 0)));
  EXPECT_EQ(booked->TaskName(), "Work");
  EXPECT_EQ(booked->Status(), "Waiting");
  EXPECT_EQ(booked->Description(), "Earlier work");
  EXPECT_FALSE(p->GetActive());
}

TEST_F(PanelTest, BookingWithoutAnEndStartsNowWhenTheStartIsBlank) {
  TQuillonProject* p = AddProject("P");
  Q().Tasks().Add("Work");
  TActivityBooking booking;
  booking.Task = "Work";
  booking.Status = "Open";
  booking.Description = "Call";
  // With no end and a blank start, the booking starts a running activity at the clock's now, and
  // the project shows its description.
  BookActivity(*p, booking);
  ASSERT_TRUE(p->GetActive());
  EXPECT_EQ(Q().ActiveActivity()->StartTime(), clock);
  EXPECT_EQ(p->GetText(), "Call");
}

TEST_F(PanelTest, BookingDialogBooksNoEndBeforeTheStartAndKeepsItForMending) {
  const TDateTime day11 = EncodeDate(2026, 3, 11);
  struct Case {
    const char* name;
    TDateTime start;
    TDateTime end;
    bool refused;
    const char* duration;  // what the duration field shows; nothing while the end lies before the start
  } cases[] = {
      {"a day before", At(10, 0, 0), EncodeDateTime(2026, 3, 9, 10, 0, 0, 0), true, ""},
      {"a minute before", At(10, 0, 0), At(9, 59, 0), true, ""},
      {"a second before", At(10, 0, 0), At(9, 59, 59), true, ""},
      {"before, across midnight", day11 + EncodeTime(0, 15, 0, 0), At(23, 30, 0), true, ""},
      {"equal", At(10, 0, 0), At(10, 0, 0), false, "00:00:00"},
      {"after", At(10, 0, 0), At(11, 30, 0), false, "01:30:00"},
      {"after, across midnight", At(23, 30, 0), day11 + EncodeTime(0, 15, 0, 0), false, "00:45:00"},
  };
  TQuillonProject* p = AddProject("P");
  Q().Tasks().Add("Work");
  Q().Execute();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qsizetype before = p->Activities().Count();
    // A refused end is mended to an hour after the start, then booked.
    const TDateTime booked = c.refused ? c.start + EncodeTime(1, 0, 0, 0) : c.end;
    bool ran = false;
    OnNextDialog<TActivityTimerBookForm>([&](TActivityTimerBookForm& dialog) {
      ran = true;
      // A Space key on the check box ticks it as the user would.
      QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
      EXPECT_TRUE(dialog.cbEnd->isChecked());
      Enter(dialog.dtpStart, c.start);
      Enter(dialog.dtpEnd, c.end);
      EXPECT_EQ(dialog.dtpDuration->text().trimmed(), c.duration);
      // While the end lies before the start the duration is blank and the note shows. An end equal
      // to the start is accepted and shows 00:00:00.
      EXPECT_EQ(dialog.lbEndBeforeStart->isVisible(), c.refused);
      // For an accepted end, OK closes the dialog and books it, so the action has nothing more to
      // do.
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
      if (!c.refused)
        return;
      // Told, still open, with what was entered; nothing booked.
      EXPECT_TRUE(dialog.isVisible());
      EXPECT_TRUE(dialog.lbEndBeforeStart->isVisible());
      EXPECT_EQ(dialog.lbEndBeforeStart->text(), EndBeforeStartText);
      EXPECT_EQ(Text(dialog.dtpStart->DateTime()), Text(c.start));
      EXPECT_EQ(Text(dialog.dtpEnd->DateTime()), Text(c.end));
      EXPECT_TRUE(dialog.cbEnd->isChecked());
      EXPECT_EQ(p->Activities().Count(), before);

      // Moving the end to one hour after the start hides the note and shows 01:00:00; OK then
      // closes and books.
      Enter(dialog.dtpEnd, booked);
      EXPECT_FALSE(dialog.lbEndBeforeStart->isVisible());
      EXPECT_EQ(dialog.dtpDuration->text(), "01:00:00");
      QTest::mouseClick(dialog.Button1, Qt::LeftButton);
      EXPECT_FALSE(dialog.isVisible());
    });
    // Opens the dialog through the panel's menu; the queued action runs inside the dialog's loop
    // before this call returns.
    ChooseAddActivity(Buttons(), p);
    ASSERT_TRUE(ran);
    ASSERT_EQ(p->Activities().Count(), before + 1);
    const TQuillonActivity* activity = p->Activities().GetActivity(before);
    EXPECT_EQ(Text(activity->StartTime()), Text(c.start));
    // For refused cases the stored end is the mended one, and the start stays as typed.
    EXPECT_EQ(Text(activity->EndTime()), Text(booked));
    EXPECT_FALSE(p->GetActive());
  }
}

TEST_F(PanelTest, BookingDialogCancelledWithItsEndBeforeTheStartBooksNothing) {
  TQuillonProject* p = AddProject("P");
  Q().Tasks().Add("Work");
  Q().Execute();
  // The dialog opens a little past a whole second; its pickers show the second.
  clock = At(9, 0, 0) + 450 * OneMillisecond;
  bool ran = false;
  OnNextDialog<TActivityTimerBookForm>([&](TActivityTimerBookForm& dialog) {
    ran = true;
    const int height = dialog.height();
    // Tick "End time", move the end's day back one and press Enter: the dialog stays and names the fault.
    QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
    dialog.dtpEnd->setFocus();
    dialog.dtpEnd->setCurrentSection(QDateTimeEdit::DaySection);
    QTest::keyClick(dialog.dtpEnd, Qt::Key_Down);
    // TDateTime counts in days, so subtracting 1 is the same time one day earlier. The 450 ms are
    // gone because the picker keeps only what its seconds format shows.
    EXPECT_EQ(Text(dialog.dtpEnd->DateTime()), Text(At(9, 0, 0) - 1));
    dialog.edDescription->setFocus();
    // Return from the description presses the default button, which refuses the end and moves the
    // focus to the end picker.
    QTest::keyClick(&dialog, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.lbEndBeforeStart->isVisible());
    EXPECT_TRUE(dialog.dtpDuration->text().trimmed().isEmpty());
    EXPECT_EQ(dialog.focusWidget(), dialog.dtpEnd);
    // The note fits in the dialog; once the end is mended it goes and leaves no empty band.
    EXPECT_EQ(dialog.height(), dialog.sizeHint().height());
    EXPECT_LE(dialog.lbEndBeforeStart->geometry().bottom(), dialog.cbActivity->y());
    // Back on the start's day the end equals the start as both show it: no fault.
    QTest::keyClick(dialog.dtpEnd, Qt::Key_Up);
    // Back on the start's day, end and start agree to the second, so there is no fault even though
    // the clock carried 450 ms.
    EXPECT_EQ(Text(dialog.dtpEnd->DateTime()), Text(dialog.dtpStart->DateTime()));
    EXPECT_FALSE(dialog.lbEndBeforeStart->isVisible());
    EXPECT_EQ(dialog.dtpDuration->text(), "00:00:00");
    EXPECT_EQ(dialog.height(), height);
    // The end goes back before the start and Cancel closes anyway, so nothing is booked.
    QTest::keyClick(dialog.dtpEnd, Qt::Key_Down);
    QTest::mouseClick(dialog.Button2, Qt::LeftButton);
  });
  ChooseAddActivity(Buttons(), p);
  ASSERT_TRUE(ran);
  EXPECT_EQ(p->Activities().Count(), 0);
  EXPECT_FALSE(p->GetActive());
}

TEST_F(PanelTest, BookingDialogTickingTheEndShowsTheDurationToItOrItsFault) {
  TActivityTimerBookForm dialog;
  QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
  Enter(dialog.dtpStart, At(10, 0, 0));
  // With the end ticked, 1:30 from 10:00 puts the end at 11:30.
  dialog.dtpDuration->setTime(QTime(1, 30));
  // Unticked, the end stays where it was while the start moves on past it.
  QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
  Enter(dialog.dtpStart, At(12, 0, 0));
  EXPECT_EQ(Text(dialog.dtpEnd->DateTime()), Text(At(11, 30, 0)));
  // isVisibleTo is used because this dialog is never shown, so isVisible would be false either
  // way.
  EXPECT_FALSE(dialog.lbEndBeforeStart->isVisibleTo(&dialog));
  // Ticking again with the 11:30 end before the 12:00 start shows the note and blanks the
  // duration.
  QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
  EXPECT_TRUE(dialog.lbEndBeforeStart->isVisibleTo(&dialog));
  EXPECT_TRUE(dialog.dtpDuration->text().trimmed().isEmpty());
  QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
  Enter(dialog.dtpStart, At(11, 0, 0));
  QTest::keyClick(dialog.cbEnd, Qt::Key_Space);
  EXPECT_FALSE(dialog.lbEndBeforeStart->isVisibleTo(&dialog));
  // From an 11:00 start, the unmoved 11:30 end gives 00:30:00.
  EXPECT_EQ(dialog.dtpDuration->text(), "00:30:00");
}

TEST_F(PanelTest, PanelDialogsShowTheirWholeTextsWithoutEmptyBands) {
  // Each PPI runs in turn, and DpiGuard restores the earlier PPI after each pass.
  for (int ppi : {96, 192}) {
    DpiGuard dpi(ppi);
    TSelectTimeForm selectTime;
    selectTime.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(selectTime.Label1->text(), "At which time you want to switch projects:");
    // At least as wide as its text needs, so no part of the label is cut.
    EXPECT_GE(selectTime.Label1->width(), selectTime.Label1->sizeHint().width()) << ppi;
    EXPECT_EQ(selectTime.height(), selectTime.sizeHint().height()) << ppi;
    // The gap from the time field down to the buttons is less than one button's height.
    EXPECT_LT(selectTime.Button1->y() - selectTime.JvTimeEdit1->geometry().bottom(), selectTime.Button1->height())
        << ppi << ": the buttons follow the last choice";
    // ScaleForDpi turns 374 at the base PPI into the width at the current one.
    EXPECT_GE(selectTime.width(), ScaleForDpi(374)) << ppi;

    TActivityTimerBookForm booking;
    // Sizes the dialog to its contents before showing it, so the wrapped note is laid out at its
    // real width.
    booking.adjustSize();
    booking.show();
    QCoreApplication::processEvents();
    const QLabel* note = booking.Memo1;
    EXPECT_EQ(note->text(), "Here an activity is started. The activity will be added directly to the activity list, "
                            "but the end time will be filled when the activity is stopped or switched");
    EXPECT_TRUE(note->wordWrap());
    // A word-wrapped label needs heightForWidth at its actual width; anything lower would cut
    // lines.
    EXPECT_GE(note->height(), note->heightForWidth(note->width())) << ppi;
    EXPECT_LE(note->geometry().bottom(), booking.Label1->y()) << ppi << ": the note ends above the first field";
  }
}
