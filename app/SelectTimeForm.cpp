/*
 * Computes the moment a project switch happened and runs the dialog that asks for it. SwitchTime
 * turns the chosen option into a moment, and SwitchRefusal turns down moments before the running
 * activity's start. The OK handler runs both through Moment and keeps the dialog open on a
 * refusal. Execute builds the dialog, gives it the current time and the running activity's start,
 * places it, seeds the time edit, and writes back the chosen moment and any new position.
 */
#include "SelectTimeForm.h"

#include "base/Format.h"
#include "base/LocalTime.h"
#include "base/MathUtils.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"
#include "controls/Dialogs.h"
#include "model/QuillonUnit.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>

TDateTime SwitchTime(TDateTime Time, TSwitchTimeChoice Choice, int Minutes, int Hours, TDateTime OnTime,
                     TDateTime NowValue) {
  switch (Choice) {
    case TSwitchTimeChoice::stMinutesAgo:
      return Time - Minutes / MinsPerDay;
    case TSwitchTimeChoice::stHoursAgo:
      return Time - Hours / HoursPerDay;
    case TSwitchTimeChoice::stOnTime:
      break;
  }
  // NowValue's offset from its nearest whole minute, so an on-time moment keeps the same seconds
  // as now: at 10:15:20 this is +20 s; at 10:15:40 it rounds up to 10:16, giving -20 s.
  const TDateTime correction = NowValue - static_cast<double>(Round(NowValue * MinsPerDay)) / MinsPerDay;
  // The most recent moment with that time of day: today's, or yesterday's where today's is still to come.
  const TDateTime today = ComposeDateTime(Time, OnTime) + correction;
  // For example, opened at 09:00 with 22:00 typed, today's 22:00 is still to come, so yesterday's
  // 22:00 is returned instead.
  if (RealMSecsBetween(today, NowValue) >= 0)
    return today;
  return ComposeDateTime(IncDay(DateOf(Time), -1), OnTime) + correction;
}

QString SwitchRefusal(TDateTime Moment, TDateTime RunningStart) {
  // A zero start means no activity runs, so nothing is refused; a moment at or after the start is
  // accepted.
  if (RunningStart == 0 || RealMSecsBetween(RunningStart, Moment) >= 0)
    return QString();
  const QString format = QStringLiteral("dd-mm-yyyy hh:nn");
  return Format(QStringLiteral("The switch would lie at %s, before the running activity began at %s. Choose a "
                               "moment after its start."),
                {FormatDateTime(format, Moment), FormatDateTime(format, RunningStart)});
}

TSelectTimeForm::TSelectTimeForm(QWidget* Parent)
    : QDialog(Parent),
      Label1(new QLabel(QStringLiteral("At which time you want to switch projects:"), this)),
      Image1(new QLabel(this)),
      rbMinutesAgo(new QRadioButton(QStringLiteral("Minutes ago:"), this)),
      seMinutesAgo(new QSpinBox(this)),
      rbHoursAgo(new QRadioButton(QStringLiteral("Hours ago:"), this)),
      seHoursAgo(new QSpinBox(this)),
      rbOnTime(new QRadioButton(QStringLiteral("On time:"), this)),
      JvTimeEdit1(new QTimeEdit(this)),
      Button1(new QPushButton(QStringLiteral("OK"), this)),
      Button2(new QPushButton(QStringLiteral("Cancel"), this)) {
  setWindowTitle(QStringLiteral("Select time"));
  QFont font(QStringLiteral("Tahoma"));
  font.setPixelSize(ScaleForDpi(11));
  setFont(font);

  TIconListLibrary& icons = GetIconListLibrary();
  const int help = icons.GetImageListIndex(QStringLiteral("Help"));
  if (help >= 0)
    Image1->setPixmap(QPixmap::fromImage(icons.LargeImageList().Image(help)));
  Image1->setFixedSize(32, 32);

  rbMinutesAgo->setChecked(true);
  seMinutesAgo->setRange(0, 180);
  seMinutesAgo->setSingleStep(5);
  seMinutesAgo->setValue(30);
  seHoursAgo->setRange(1, 100);
  seHoursAgo->setValue(1);
  JvTimeEdit1->setDisplayFormat(QStringLiteral("HH:mm"));
  Button1->setDefault(true);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Image1, 0, 0, Qt::AlignTop);
  grid->addWidget(Label1, 0, 1, 1, 2);
  grid->addWidget(rbMinutesAgo, 1, 1);
  grid->addWidget(seMinutesAgo, 1, 2);
  grid->addWidget(rbHoursAgo, 2, 1);
  grid->addWidget(seHoursAgo, 2, 2);
  grid->addWidget(rbOnTime, 3, 1);
  grid->addWidget(JvTimeEdit1, 3, 2);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 4, 0, 1, 3);
  // As wide as designed (or as the texts need), as high as the controls need: no empty band.
  resize(std::max(ScaleForDpi(374), sizeHint().width()), sizeHint().height());

  // Editing a value selects its option, which is why Execute blocks the time edit's signals while
  // seeding it: otherwise rbOnTime would be checked as the dialog opens.
  connect(seMinutesAgo, &QSpinBox::valueChanged, rbMinutesAgo, [this] { rbMinutesAgo->setChecked(true); });
  connect(seHoursAgo, &QSpinBox::valueChanged, rbHoursAgo, [this] { rbHoursAgo->setChecked(true); });
  connect(JvTimeEdit1, &QTimeEdit::timeChanged, rbOnTime, [this] { rbOnTime->setChecked(true); });
  // OK runs Button1Click rather than accept directly, so a refused moment can keep the dialog
  // open.
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TSwitchTimeChoice TSelectTimeForm::Choice() const {
  if (rbHoursAgo->isChecked())
    return TSwitchTimeChoice::stHoursAgo;
  if (rbOnTime->isChecked())
    return TSwitchTimeChoice::stOnTime;
  return TSwitchTimeChoice::stMinutesAgo;
}

TDateTime TSelectTimeForm::Moment(TDateTime Time) const {
  const QTime typed = JvTimeEdit1->time();
  return SwitchTime(Time, Choice(), seMinutesAgo->value(), seHoursAgo->value(),
                    EncodeTime(typed.hour(), typed.minute(), 0, 0), Now());
}

void TSelectTimeForm::Button1Click() {
  // fTime is the time Execute was called with, but Moment reads Now() again, so the on-time
  // seconds correction reflects the moment OK is pressed.
  const QString refusal = SwitchRefusal(Moment(fTime), fRunningStart);
  if (refusal.isEmpty()) {
    accept();
    return;
  }
  MessageDlg(refusal, TMsgDlgType::mtWarning, {TMsgDlgBtn::mbOK}, this);
}

bool TSelectTimeForm::Execute(TDateTime& Time, QPoint& WindowPos) {
  TSelectTimeForm dialog;
  dialog.fTime = Time;
  // With no Quillon or no active activity the start stays 0, which SwitchRefusal takes as nothing
  // running.
  const TQuillonActivity* running = QuillonExists() ? GetQuillon()->ActiveActivity() : nullptr;
  dialog.fRunningStart = running ? running->StartTime() : 0;
  // (-1, -1) marks an unset position; then the dialog is centred on the primary screen's available
  // area, if there is one.
  if (WindowPos != QPoint(-1, -1)) {
    dialog.move(WindowPos);
  } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  }
  // The starting position is kept so that WindowPos is written back only when the user actually
  // moved the dialog, not when it was just centred.
  const QPoint remembered = dialog.pos();
  {
    const QSignalBlocker blocker(dialog.JvTimeEdit1);
    dialog.JvTimeEdit1->setTime(QTime(HourOf(Time), MinuteOf(Time)));
  }
  const bool ok = ExecuteModal(dialog);
  if (ok)
    Time = dialog.Moment(Time);
  if (dialog.pos() != remembered)
    WindowPos = dialog.pos();
  return ok;
}
