// Writes a picture of the desktop panel: a running project, one with flags in its description, one with a
// picture, an archived one (not shown) and a question, in the default and the compact layout side by side;
// below them the projects as the main window's list draws them and the project menu; below those the panel's
// "Add activity" and past-time dialogs. The program's DPI start-up runs first, so QT_SCALE_FACTOR=2 or
// QT_FONT_DPI=192 (with QT_ENABLE_HIGHDPI_SCALING=0) show the panel at 192 DPI.
// Usage: quillon_panel_shot [out.png]   (QT_QPA_PLATFORM=offscreen, or under xvfb-run -a)

#include "app/ActivityTimerBookForm.h"
#include "app/QuillonAlert.h"
#include "app/SelectTimeForm.h"
#include "base/DateTime.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelDPI.h"
#include "controls/MirelFrmUtilsWidgets.h"
#include "model/QuillonUnit.h"

#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

namespace {
// Fills a circle on a transparent square with a diagonal blue-to-green gradient, used as one
// project's picture below. The half-pixel inset with a size of one less keeps the antialiased edge
// inside the image.
std::unique_ptr<QImage> Picture(int size) {
  auto image = std::make_unique<QImage>(size, size, QImage::Format_ARGB32);
  image->fill(Qt::transparent);
  QPainter p(image.get());
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient gradient(0, 0, size, size);
  gradient.setColorAt(0, QColor(0x2F, 0x80, 0xED));
  gradient.setColorAt(1, QColor(0x27, 0xAE, 0x60));
  p.setBrush(gradient);
  p.setPen(Qt::NoPen);
  p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
  return image;
}

// TDateTime counts in days, so hours / 24 gives the end: 1.25 hours from 08:00 ends at 09:15.
// Passing true to Add, as the tests do when adding a past activity.
void Finished(TQuillonProject* p, TDateTime start, double hours, const QString& task) {
  TQuillonActivity* a = p->Activities().Add(true);
  a->SetStartTime(start);
  a->SetEndTime(start + hours / 24);
  a->SetTaskName(task);
}

// Steps the panel's fade until it is no longer active, so the grab does not catch the panel
// part-way through.
QImage Grab(TDesktopAlert& panel) {
  TJvCustomDesktopAlertStyleHandler& fade = panel.StyleHandler();
  while (fade.Active())
    fade.StartStep();
  QCoreApplication::processEvents();
  return panel.Form().grab().toImage();
}

// The widget as it shows (laid out), then hidden again.
QImage GrabShown(QWidget& widget) {
  widget.show();
  QCoreApplication::processEvents();
  const QImage image = widget.grab().toImage();
  widget.hide();
  return image;
}

// Sizes in device-independent pixels, whatever the scale of the screen.
QSize Size(const QImage& image) {
  return image.deviceIndependentSize().toSize();
}
}  // namespace

int main(int argc, char** argv) {
  InitializeMirelDPI();
  QApplication app(argc, argv);
  InitDpiScaling();
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("panel.png");
  const TDateTime now = EncodeDateTime(2026, 3, 10, 11, 20, 0, 0);
  // A fixed now makes the running time and all durations the same in every picture.
  SetNowFunction([now] { return now; });
  InstallDesktopPanel();

  TQuillon& q = *GetQuillon();
  q.SetReportPeriod(TQuillonPeriodType::qlDay);
  q.Tasks().Add(QStringLiteral("Design"));
  q.Tasks().Add(QStringLiteral("Meeting"));

  TQuillonProject* web = q.Projects().Add();
  web->SetName(QStringLiteral("Website redesign"));
  Finished(web, EncodeDateTime(2026, 3, 10, 8, 0, 0, 0), 1.25, QStringLiteral("Design"));

  TQuillonProject* meetings = q.Projects().Add();
  meetings->SetName(QStringLiteral("Client meetings"));
  meetings->SetDescription(QStringLiteral("!red;star;Important client\n!none;bell;Call back on Friday"));
  meetings->SetAttributes(QStringLiteral("billable"));
  Finished(meetings, EncodeDateTime(2026, 3, 10, 9, 30, 0, 0), 0.5, QStringLiteral("Meeting"));

  TQuillonProject* app2 = q.Projects().Add();
  app2->SetName(QStringLiteral("Mobile app with a rather long name"));
  app2->SetImage(Picture(32), Picture(16));

  TQuillonProject* old = q.Projects().Add();
  old->SetName(QStringLiteral("Archived project"));
  // Archived, so the panel leaves it out, while the list below still draws it because it is in
  // listed.
  old->SetArchived(true);

  TQuillonProject* admin = q.Projects().Add();
  admin->SetName(QStringLiteral("Administration"));

  // Starts Website redesign at 10:05, an hour and a quarter before the fixed now, then gives the
  // running activity a task and a description.
  web->SetActivePast(true, EncodeDateTime(2026, 3, 10, 10, 5, 0, 0));
  q.ActiveActivity()->SetDescription(QStringLiteral("Header and menu"));
  q.ActiveActivity()->SetTaskName(QStringLiteral("Design"));

  TDesktopAlert& panel = *DesktopAlert(q.DA());
  TIconListLibrary& icons = GetIconListLibrary();
  panel.Form().SetIconImageList(&icons.MediumImageList());
  panel.Form().SetIconImageIndex(icons.GetImageListIndex(QStringLiteral("PauseButton")));
  q.Execute();
  // The question's callback does nothing; the question is only drawn.
  panel.GetProjects().Questions().Add(QStringLiteral("You were 1 hour away!"),
                                      QStringLiteral("Activity Header and menu in project Website redesign was "
                                                     "running, resume activity? This results in a duration of 1 hour"),
                                      nullptr, 1, [](TProjectQuestion*, void*&, int32_t, bool) {}, 0);
  const QImage wide = Grab(panel);

  // The panel is closed and run again, so the second grab shows the compact layout.
  panel.GetProjects().SetLayout(TQUilLayout::qllCompact);
  panel.Form().Close();
  q.Execute();
  const QImage compact = Grab(panel);

  // The same projects as the main window's list draws them, with flags, attributes and the cloud mark.
  meetings->SetdbID(12);
  const std::vector<TQuillonProject*> listed{web, meetings, app2, old};
  const int rowHeight = ScaleForDpi(40);
  const qreal scale = app.devicePixelRatio();
  // The buffer holds physical pixels (logical size times the device pixel ratio) and carries that
  // ratio, so painting uses logical coordinates and stays sharp at a ratio of 2.
  QImage list(QSize(ScaleForDpi(300), rowHeight * static_cast<int>(listed.size())) * scale, QImage::Format_RGB32);
  list.setDevicePixelRatio(scale);
  {
    QPainter canvas(&list);
    for (size_t i = 0; i < listed.size(); ++i) {
      const QRect row(0, rowHeight * static_cast<int>(i), Size(list).width(), rowHeight);
      // The second row draws as hot, and the rows alternate white and light grey.
      listed[i]->Draw(canvas, row, TQUilLayout::qllNone, i == 1 ? TAeroButtonState::bsHot : TAeroButtonState::bsNormal,
                      i % 2 == 0 ? 0xFFFFFF : 0xF4F4F4);
    }
  }
  const QImage menu = GrabShown(panel.GetProjects().ProjectMenu());

  TActivityTimerBookForm booking;
  booking.FillChoices(*web);
  booking.adjustSize();
  const QImage bookingImage = GrabShown(booking);
  TSelectTimeForm selectTime;
  const QImage selectTimeImage = GrabShown(selectTime);

  // Lays out the pieces with 10-unit gaps: the two panels side by side, the list and menu below
  // the taller panel, and the dialogs below the taller of those two.
  const int gap = 10;
  const QPoint compactAt(gap + Size(wide).width() + gap, gap);
  const QPoint listAt(gap, gap + std::max(Size(wide).height(), Size(compact).height()) + gap);
  const QPoint menuAt(listAt.x() + Size(list).width() + gap, listAt.y());
  const QPoint bookingAt(gap, listAt.y() + std::max(Size(list).height(), Size(menu).height()) + gap);
  const QPoint selectTimeAt(bookingAt.x() + Size(bookingImage).width() + gap, bookingAt.y());
  // Only the pieces that lie to the right of or below others enter the union; the gap added below
  // gives the right and bottom margin.
  const QRect all = QRect(QPoint(0, 0), QSize(1, 1))
                        .united(QRect(compactAt, Size(compact)))
                        .united(QRect(menuAt, Size(menu)))
                        .united(QRect(bookingAt, Size(bookingImage)))
                        .united(QRect(selectTimeAt, Size(selectTimeImage)));
  // Sized in physical pixels like the list, so the pieces drawn at logical positions keep their
  // sharpness.
  QImage picture((all.size() + QSize(gap, gap)) * scale, QImage::Format_RGB32);
  picture.setDevicePixelRatio(scale);
  picture.fill(QColor(0x9A, 0xA5, 0xB1));
  QPainter p(&picture);
  p.drawImage(QPoint(gap, gap), wide);
  p.drawImage(compactAt, compact);
  p.drawImage(listAt, list);
  p.drawImage(menuAt, menu);
  p.drawImage(bookingAt, bookingImage);
  p.drawImage(selectTimeAt, selectTimeImage);
  p.end();
  const bool saved = picture.save(out);
  std::printf("%s %s (%dx%d)\n", saved ? "wrote" : "could not write", qPrintable(out), picture.width(),
              picture.height());
  // An icon load error is printed but does not change the exit code.
  if (!icons.LoadError().isEmpty())
    std::printf("%s\n", qPrintable(icons.LoadError()));

  // The model is torn down before the panel, the same order the test fixture uses.
  FinalizeQuillonUnit();
  FinalizeQuillonAlert();
  // A failed save exits with 1, so a calling script can tell.
  return saved ? 0 : 1;
}
