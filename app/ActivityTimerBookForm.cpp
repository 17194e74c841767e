/*
 * Collects an activity booking in a dialog and writes it into a project. The start and end
 * pickers, the end check box and the duration field all feed dtpStartChange. While the end is
 * checked, that handler keeps the end and the duration in step, and through ShowEndFault it shows
 * or hides the red note for an end before the start. Execute places the dialog, fills the task and
 * status choices from the project and runs it. Booking() then reads the entered values, which
 * BookActivity stores either as a finished activity or by switching the running project to this
 * one.
 */
#include "ActivityTimerBookForm.h"

#include "graphics/IconLibrary.h"
#include "model/QuillonUnit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimeEdit>

namespace {
// Encodes a clock time as a fraction of a day and drops milliseconds; e.g. 01:30:00 gives 0.0625.
TDateTime TimeValue(const QTime& time) {
  return EncodeTime(time.hour(), time.minute(), time.second(), 0);
}

// Turns a day fraction back into a clock time within what QTime can hold: zero or less gives
// 00:00:00, and a whole day or more gives 23:59:59.
QTime ToTime(TDateTime value) {
  if (value <= 0)
    return QTime(0, 0);
  int hour, minute, second, msec;
  DecodeTime(value, hour, minute, second, msec);
  return value >= 1 ? QTime(23, 59, 59) : QTime(hour, minute, second);
}
}  // namespace

TDateTime BookingStart(const TActivityBooking& Booking) {
  // A Start of 0 comes from a blank start picker and is read as the current moment, taken anew at
  // each call.
  return Booking.Start == 0 ? Now() : Booking.Start;
}

bool EndsBeforeStart(const TActivityBooking& Booking) {
  // The span is measured in milliseconds through RealMSecsBetween; equal times give 0 and are not
  // a fault.
  return Booking.HasEnd && RealMSecsBetween(BookingStart(Booking), Booking.End) < 0;
}

void BookActivity(TQuillonProject& Project, const TActivityBooking& Booking) {
  TQuillon* quillon = Project.Quillon();
  const TDateTime start = BookingStart(Booking);
  // With an end, a finished activity is inserted directly and any running project is left alone.
  if (Booking.HasEnd) {
    TQuillonActivity* activity = Project.Activities().InsertActivity(Booking.Description, start, 0);
    // An end before the start is stored as the start, so the activity lasts no time instead of a
    // negative span.
    activity->SetEndTime(EndsBeforeStart(Booking) ? start : Booking.End);
    activity->SetTaskName(Booking.Task);
    Project.FindPrice(Booking.Task, activity, true, false);
    activity->SetStatus(Booking.Status);
    activity->SetModified();
    quillon->DoChange();
    return;
  }
  // Without an end, the project running now, if any, is stopped at the booked start before this
  // project starts at that same moment.
  if (TQuillonProject* running = quillon->ActiveProject())
    running->SetActivePast(false, start);
  Project.SetActivePast(true, start);
  // ActiveActivity below is used only after this check shows that the project really runs.
  if (!Project.GetActive())
    return;
  Project.UpdateTaskAndPrice(Booking.Task);
  Project.SetText(Booking.Description);
  quillon->ActiveActivity()->SetStatus(Booking.Status);
}

TActivityTimerBookForm::TActivityTimerBookForm(QWidget* Parent)
    : QDialog(Parent),
      Image1(new QLabel(this)),
      Memo1(new QLabel(this)),
      Label1(new QLabel(QStringLiteral("Start time:"), this)),
      dtpStart(new TDateTimePickerEx(this)),
      Label2(new QLabel(QStringLiteral("End time:"), this)),
      cbEnd(new QCheckBox(this)),
      dtpEnd(new TDateTimePickerEx(this)),
      Label3(new QLabel(QStringLiteral("Duration:"), this)),
      dtpDuration(new QTimeEdit(this)),
      Label6(new QLabel(QStringLiteral("Activity"), this)),
      cbActivity(new QComboBox(this)),
      Label5(new QLabel(QStringLiteral("Status:"), this)),
      cbStatus(new QComboBox(this)),
      Label4(new QLabel(QStringLiteral("Description"), this)),
      edDescription(new QLineEdit(this)),
      lbEndBeforeStart(new QLabel(QStringLiteral("The end lies before the start. Set an end at or after the start."),
                                  this)),
      Button1(new QPushButton(QStringLiteral("Start"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Add activity"));
  setFont(QFont(QStringLiteral("Tahoma")));

  TIconListLibrary& icons = GetIconListLibrary();
  // A missing Help icon gives a negative index; the image then stays empty but keeps its 32 by 32
  // space.
  const int help = icons.GetImageListIndex(QStringLiteral("Help"));
  if (help >= 0)
    Image1->setPixmap(QPixmap::fromImage(icons.LargeImageList().Image(help)));
  Image1->setFixedSize(32, 32);
  // The note's three lines flow as one paragraph, wrapped at about 50 characters, with the height it needs.
  Memo1->setText(QStringLiteral("Here an activity is started. The activity will be added directly to the "
                                "activity list, but the end time will be filled when the activity is stopped "
                                "or switched"));
  Memo1->setWordWrap(true);
  Memo1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  const int noteWidth = Memo1->fontMetrics().averageCharWidth() * 50;
  Memo1->setFixedSize(noteWidth, Memo1->heightForWidth(noteWidth));
  // The end's fault, in red under the duration, as wide as the note; hidden until the end lies before the start.
  lbEndBeforeStart->setObjectName(QStringLiteral("lbEndBeforeStart"));
  lbEndBeforeStart->setWordWrap(true);
  lbEndBeforeStart->setFixedSize(noteWidth, lbEndBeforeStart->heightForWidth(noteWidth));
  QPalette red = lbEndBeforeStart->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  lbEndBeforeStart->setPalette(red);
  lbEndBeforeStart->hide();

  const QString format = QStringLiteral("d-MMM-yyyy HH:mm:ss");
  dtpStart->SetFormatString(format);
  dtpEnd->SetFormatString(format);
  // Both open on this moment to the second, as they show it: an end set to the start as shown equals the start.
  const TDateTime opened = ReduceToFormat(Now(), format);
  dtpStart->SetDateTime(opened);
  dtpEnd->SetDateTime(opened);
  // With the box linked, any edit of the end picker ticks it (see ValueChanged), which turns the
  // end on.
  dtpEnd->SetCheckBox(cbEnd);
  // Unchecked at first, so the dialog opens to start a running activity that has no end.
  cbEnd->setChecked(false);
  dtpDuration->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  cbActivity->setEditable(false);
  cbStatus->setEditable(false);
  Button1->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Image1, 0, 0, Qt::AlignTop);
  grid->addWidget(Memo1, 0, 1, 1, 3);
  grid->addWidget(Label1, 1, 1);
  grid->addWidget(dtpStart, 1, 3);
  grid->addWidget(Label2, 2, 1);
  grid->addWidget(cbEnd, 2, 2);
  grid->addWidget(dtpEnd, 2, 3);
  grid->addWidget(Label3, 3, 1);
  grid->addWidget(dtpDuration, 3, 3);
  grid->addWidget(lbEndBeforeStart, 4, 1, 1, 3);
  grid->addWidget(Label6, 5, 1);
  grid->addWidget(cbActivity, 5, 3);
  grid->addWidget(Label5, 6, 1);
  grid->addWidget(cbStatus, 6, 3);
  grid->addWidget(Label4, 7, 1);
  grid->addWidget(edDescription, 7, 3);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 8, 0, 1, 4);

  // All four sources go through dtpStartChange, and the sender decides whether the end or the
  // duration is recomputed.
  dtpStart->OnChange = [this](TDateTimePickerEx* sender) { dtpStartChange(sender); };
  dtpEnd->OnChange = [this](TDateTimePickerEx* sender) { dtpStartChange(sender); };
  connect(dtpDuration, &QTimeEdit::timeChanged, this, [this] { dtpStartChange(dtpDuration); });
  connect(cbEnd, &QCheckBox::toggled, this, [this] { dtpStartChange(cbEnd); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  // Called once by hand so that the enabled state of the end fields and the fault note match the
  // unchecked box before the dialog shows.
  dtpStartChange(cbEnd);
}

void TActivityTimerBookForm::dtpStartChange(QObject* Sender) {
  const bool checked = cbEnd->isChecked();
  Label2->setEnabled(checked);
  Label3->setEnabled(checked);
  dtpDuration->setEnabled(checked);
  // fChanging stops re-entry. setTime on the duration fires timeChanged and calls this handler
  // again, and that inner call must not recompute the end. SetDateTime on the end raises no
  // OnChange, because Show sets fUpdating.
  if (checked && !fChanging) {
    fChanging = true;
    // The duration is the time that really passes from the start to the end, across a daylight-saving switch too.
    if (Sender == dtpStart || Sender == dtpDuration) {
      // Duration in milliseconds; e.g. 01:30:00 is 0.0625 of a day, times 86 400 000 gives 5 400
      // 000.
      const int64_t duration = std::llround(TimeValue(dtpDuration->time()) * MSecsPerDay);
      dtpEnd->SetDateTime(AddRealMSecs(dtpStart->DateTime(), duration));
    } else {
      // The real span divided by a day's milliseconds feeds ToTime; a negative span shows 00:00:00
      // and a day or more shows 23:59:59.
      dtpDuration->setTime(ToTime(RealMSecsBetween(dtpStart->DateTime(), dtpEnd->DateTime()) / MSecsPerDay));
    }
    fChanging = false;
  }
  // Runs for every sender, also while the end is unchecked, so unticking the end clears a shown
  // fault.
  ShowEndFault();
}

void TActivityTimerBookForm::ShowEndFault() {
  const bool fault = EndsBeforeStart(Booking());
  // The duration is 0 then; shown as nothing, it does not pass for a booking of no time.
  dtpDuration->setSpecialValueText(fault ? QStringLiteral(" ") : QString());
  // Returns when the note already matches, so the dialog is resized only when the note's state
  // changes.
  if (lbEndBeforeStart->isHidden() != fault)
    return;
  lbEndBeforeStart->setHidden(!fault);
  // As high as the fields need, with or without the note: no empty band where it was.
  layout()->activate();
  resize(width(), sizeHint().height());
}

void TActivityTimerBookForm::Button1Click() {
  // Repeats the check as the last gate: accept is reached only when no end lies before the start.
  if (!EndsBeforeStart(Booking())) {
    accept();
    return;
  }
  ShowEndFault();
  dtpEnd->setFocus();
}

bool TActivityTimerBookForm::Execute(QPoint& WindowPos, TQuillonProject& Project) {
  // (-1, -1) means no place is remembered. The dialog is then centred on the primary screen's
  // available area, after adjustSize gives it its real size; without a primary screen it stays
  // where Qt puts it.
  if (WindowPos != QPoint(-1, -1)) {
    move(WindowPos);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    adjustSize();
    move(screen->availableGeometry().center() - rect().center());
  }
  // WindowPos is written back only when the user moved the dialog, so a centred dialog left
  // untouched stays (-1, -1).
  const QPoint remembered = pos();
  FillChoices(Project);
  const bool ok = exec() == QDialog::Accepted;
  if (pos() != remembered)
    WindowPos = pos();
  return ok;
}

void TActivityTimerBookForm::FillChoices(TQuillonProject& Project) {
  const TQuillonActivity* last = Project.Activities().LastActive();
  const TQuillonTaskList& tasks = Project.Quillon()->Tasks();
  cbActivity->clear();
  for (qsizetype i = 0; i < tasks.Count(); ++i)
    cbActivity->addItem(tasks.GetTask(i)->Name());
  // The task falls back in order: the last active activity's task, the default task, the first
  // entry. The index is -1 (no selection) only when the list is empty.
  int task = last ? cbActivity->findText(last->TaskName()) : -1;
  if (task < 0 && tasks.DefaultTask())
    task = cbActivity->findText(tasks.DefaultTask()->Name());
  cbActivity->setCurrentIndex(task < 0 && cbActivity->count() > 0 ? 0 : task);

  const TQuillonStatusList& statuses = Project.Quillon()->Statuses();
  cbStatus->clear();
  for (qsizetype i = 0; i < statuses.Count(); ++i)
    cbStatus->addItem(statuses.GetStatus(i)->Name());
  // Same fallback for the status, with the default status name of the open type as the middle
  // step.
  int status = last ? cbStatus->findText(last->Status()) : -1;
  if (status < 0)
    status = cbStatus->findText(statuses.GetDefaultStatusName(TQuillonStatusType::qlsOpen));
  cbStatus->setCurrentIndex(status < 0 && cbStatus->count() > 0 ? 0 : status);

  // Without a last activity, the description keeps whatever the field already held.
  if (last)
    edDescription->setText(last->Description());
}

TActivityBooking TActivityTimerBookForm::Booking() const {
  TActivityBooking booking;
  booking.Start = dtpStart->DateTime();
  booking.HasEnd = cbEnd->isChecked();
  // End is copied even while the box is unchecked; HasEnd decides whether it counts.
  booking.End = dtpEnd->DateTime();
  booking.Task = cbActivity->currentText();
  booking.Status = cbStatus->currentText();
  booking.Description = edDescription->text();
  return booking;
}
