// The main window's header, debug memo, help-tour items and the small commands of its buttons.

#include "quillonMainFormHeader.h"

#include "ExceptionDlg.h"
#include "cloud/MirelBrowseURL.h"
#include "QuickHelpIntro.h"
#include "QuillonAlert.h"
#include "QuillonAlertForm.h"
#include "QuillonTrayIcon.h"
#include "QuillonWebViews.h"
#include "quillonMainFormUnit.h"
#include "cloud/QuillonREST.h"
#include "controls/AeroPanel.h"
#include "controls/ColorPickerButton.h"
#include "controls/MirelTransparentButton.h"
#include "controls/PlainTextEdit.h"
#include "controls/QuickHelpBalloon.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelDPI.h"
#include "grid/FloatGrid.h"
#include "reports/QuillonReportFrame.h"
#include "model/QuillonUnit.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QThread>

// Keeps its trailing delimiter: the bug report and detail report pages below are appended to it
// directly.
const QString QuillonHomePage = QStringLiteral("https://www.quillon.example/");
const QString QuillonBugReportPage = QuillonHomePage + QStringLiteral("bugreport/");
const QString QuillonDetailReportPage = QuillonHomePage + QStringLiteral("bugreport/?detail-report=%s");

namespace {

// A widget that paints through a function and follows its parent's size (behind the parent's other children).
class TPaintBox : public QWidget {
public:
  // The parent must not be null. Filtering the parent's events lets the box see the parent's
  // resizes, and lower() puts it behind every sibling, so the parent's other children are drawn
  // over the painted header.
  TPaintBox(QWidget* parent, std::function<void(QPainter&)> paint) : QWidget(parent), fPaint(std::move(paint)) {
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    lower();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter canvas(this);
    fPaint(canvas);
  }
  // Returns false, so the parent still handles its own resize; the filter only copies the new
  // size.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
      setGeometry(parentWidget()->rect());
    return false;
  }

private:
  std::function<void(QPainter&)> fPaint;
};

// A transparent area that reacts to a click.
class TClickArea : public QWidget {
public:
  // The area paints nothing. Whatever lies behind it shows through, and only the pointing cursor
  // marks it.
  TClickArea(QWidget* parent, std::function<void()> click) : QWidget(parent), fClick(std::move(click)) {
    setCursor(Qt::PointingHandCursor);
  }

protected:
  // Fires on release, and only for the left button inside the area: pressing and then dragging out
  // before releasing does nothing.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      fClick();
  }

private:
  std::function<void()> fClick;
};

}  // namespace

// Draws the header background, the animated logo, the bold title, a one-pixel border and an
// optional page marker. It returns the logo-plus-title rectangle, which the caller uses as the
// home page click area.
QRect PaintHeader(QPainter& canvas, const THeaderPaint& paint) {
  const QRect box(QPoint(0, 0), paint.size);
  canvas.fillRect(box, ToQColor(HeaderColor));
  const int logo = ScaleForDpi(32);
  const QPoint logoAt(ScaleForDpi(19), ScaleForDpi(19));
  // The frame is taken modulo 4, so any frame counter works; for example, frame 6 draws frame 2.
  canvas.drawImage(logoAt, TrayIconFrame(logo, paint.frame % 4, paint.logoColor));

  QFont font(paint.titleFont);
  font.setBold(true);
  font.setPointSize(26);
  font.setStyleStrategy(QFont::PreferQuality);
  canvas.setFont(font);
  canvas.setPen(Qt::white);
  const QString title = QStringLiteral("Quillon");
  const QFontMetrics metrics(font);
  const QPoint titleAt(ScaleForDpi(70), ScaleForDpi(14));
  canvas.drawText(QRect(titleAt, QSize(metrics.horizontalAdvance(title) + 4, metrics.height())),
                  Qt::AlignLeft | Qt::AlignTop, title);
  // The right edge of the click rectangle is where the title text ends, without the 4 extra pixels
  // of the drawing box.
  const int titleEnd = titleAt.x() + metrics.horizontalAdvance(title);

  canvas.setPen(ToQColor(HeaderColor));
  canvas.setBrush(Qt::NoBrush);
  // Adjusted by -1, because a one-pixel pen on drawRect covers one extra pixel right and below,
  // which would fall outside the box.
  canvas.drawRect(box.adjusted(0, 0, -1, -1));

  // A negative triangleX means no marker. Otherwise a triangle rises from the bottom edge, which
  // is the box height, since QRect::bottom() is height minus one. For example, with triangleX 100
  // and d 7, the base runs from 93 to 107 and the apex sits at 100, 7 pixels up.
  if (paint.triangleX >= 0) {
    const int d = ScaleForDpi(7);
    const int bottom = box.bottom() + 1;
    const QPoint corners[3] = {{paint.triangleX - d, bottom}, {paint.triangleX, bottom - d},
                               {paint.triangleX + d, bottom}};
    canvas.setRenderHint(QPainter::Antialiasing, false);
    canvas.setPen(Qt::NoPen);
    canvas.setBrush(ToQColor(paint.triangleColor));
    canvas.drawPolygon(corners, 3);
  }
  // From the logo's top-left to the end of the title, down to a scaled 51.
  return QRect(logoAt, QPoint(titleEnd, ScaleForDpi(51)));
}

// Past 1000 lines, the cursor selects from the start across 501 block boundaries and deletes that
// text, so roughly 500 lines remain and trimming happens only now and then, not on every add.
void AddDebugMemoLine(QPlainTextEdit& memo, const QString& text, const QDateTime& now) {
  QTextDocument* document = memo.document();
  if (document->blockCount() > 1000) {
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::Start);
    cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor, 501);
    cursor.removeSelectedText();
  }
  const bool empty = document->isEmpty();
  // A leading underscore marks a continuation. Its text, without the underscore, goes onto the
  // last line with no timestamp and is dropped when the memo is empty.
  if (text.startsWith(u'_')) {
    if (empty)
      return;
    QTextCursor cursor(document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text.mid(1));
    return;
  }
  memo.appendPlainText(now.toString(QStringLiteral("dd-MM-yyyy HH:mm:ss")) + QStringLiteral(" - ") + text);
}

// ---------------------------------------------------------------------------------------------------------------
// The window's part

void TQuillonMainForm::CreateHeaderParts() {
  // PaintBox2 paints the whole header. PaintBox1 is the home page click area over the logo and
  // title, and PaintBox2Paint keeps its geometry equal to what PaintHeader returns.
  PaintBox2 = new TPaintBox(pnlHeader, [this](QPainter& canvas) { PaintBox2Paint(canvas); });
  PaintBox2->setObjectName(QStringLiteral("PaintBox2"));
  PaintBox1 = new TClickArea(pnlHeader, [] { BrowseURL(QuillonHomePage, false); });
  PaintBox1->setObjectName(QStringLiteral("PaintBox1"));

  Label4 = new QLabel(AeroPanel1);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setText(QStringLiteral("<a style=\"color:#c0c0c0\" href=\"%1\">www.quillon.example</a>").arg(QuillonHomePage));
  Label4->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
  connect(Label4, &QLabel::linkActivated, this, [] { BrowseURL(QuillonHomePage, false); });
  Label4->adjustSize();
  Label4->move(8, 6);

  // The help button's Down state drives ShowAllHints, the same flag ReadWindowKeys and CreateIntro
  // set from it.
  btnHelp->OnClick = [this](TMiTransparentButton*) { ShowAllHints = btnHelp->Down(); };
  btnBugReport->OnClick = [](TMiTransparentButton*) { BrowseURL(QuillonBugReportPage, true); };
  btnWebView->OnClick = [this](TMiTransparentButton*) { Web1Click(); };

  // The totals panel's toggle strip above it.
  auto* page = qobject_cast<QBoxLayout*>(pnlTotals->parentWidget()->layout());
  // A thin strip with a centred arrow that collapses and expands the totals panel. It is only
  // placed in a layout when the totals' parent uses a box layout, where it goes just above
  // pnlTotals.
  Panel2 = new QFrame(pnlTotals->parentWidget());
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setFixedHeight(ScaleForDpi(12));
  auto* strip = new QHBoxLayout(Panel2);
  strip->setContentsMargins(0, 0, 0, 0);
  Image1 = new TClickArea(Panel2, [this] { Image1Click(); });
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedSize(ScaleForDpi(24), ScaleForDpi(12));
  auto* arrow = new QLabel(Image1);
  arrow->setObjectName(QStringLiteral("Image1Picture"));
  arrow->setGeometry(Image1->rect());
  arrow->setAlignment(Qt::AlignCenter);
  // Lets clicks pass through the picture to Image1 underneath.
  arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
  strip->addStretch(1);
  strip->addWidget(Image1);
  strip->addStretch(1);
  if (page)
    page->insertWidget(page->indexOf(pnlTotals), Panel2);
  // Starts expanded: the Tag property is unset, which reads as 0.
  ShowTotalsArrow(QStringLiteral("DownArrow"));

  // The hook may be called from any thread; AddDebugLine moves the call to the window's thread.
  SetQUILDebugHook([this](QObject*, const QString& msg) { AddDebugLine(msg); });
}

// Clears the debug hook first, so no further messages reach the memo. It then removes this
// window's tour items and the panel's, and drops the panel's tour callbacks. Panel() is only asked
// for while QuillonExists() holds.
void TQuillonMainForm::DestroyHeaderParts() {
  SetQUILDebugHook(nullptr);
  TQuickHelpIntro& tour = QuickHelpIntro();
  tour.CancelHints();
  tour.RemoveItemsOf(this);
  if (TDesktopAlert* panel = QuillonExists() ? Panel() : nullptr) {
    tour.RemoveItemsOf(&panel->Form());
    panel->Form().OnRunTour = nullptr;
    panel->Form().OnTourOff = nullptr;
  }
}

bool TQuillonMainForm::TotalsCollapsed() const {
  // Tag 1 means collapsed, and anything else means expanded.
  return Panel2->property("Tag").toInt() == 1;
}

void TQuillonMainForm::ShowTotalsArrow(const QString& name) {
  auto* arrow = Image1->findChild<QLabel*>(QStringLiteral("Image1Picture"));
  TIconListLibrary& icons = GetIconListLibrary();
  const int index = icons.GetImageListIndex(name);
  // An unknown icon name leaves the previous picture in place.
  if (index >= 0)
    arrow->setPixmap(QPixmap::fromImage(icons.SmallImageList().Image(index)));
}

// Toggles on Tag. Expanding restores a fixed scaled height of 117; collapsing hides the panel and
// flips the arrow.
void TQuillonMainForm::Image1Click() {
  if (Panel2->property("Tag").toInt() == 1) {
    Panel2->setProperty("Tag", 0);
    pnlTotals->setFixedHeight(ScaleForDpi(117));
    pnlTotals->show();
    ShowTotalsArrow(QStringLiteral("DownArrow"));
  } else {
    Panel2->setProperty("Tag", 1);
    pnlTotals->hide();
    ShowTotalsArrow(QStringLiteral("UpArrow"));
  }
}

void TQuillonMainForm::PaintBox2Paint(QPainter& canvas) {
  THeaderPaint paint;
  paint.size = pnlHeader->size();
  TQuillonProject* running = GetQuillon()->ActiveProject();
  // The logo takes the running project's colour, or the inactive timer colour when nothing runs.
  // Its frame follows the tray icon's current frame, so both animate alike.
  paint.logoColor = running ? running->Color() : GetQuillon()->InactiveTimerColor();
  paint.frame = fTrayIcon ? fTrayIcon->IconIndex() : 0;
  static const std::array<TMiTransparentButton* TQuillonMainForm::*, 6> buttons = {
      &TQuillonMainForm::btnProjects, &TQuillonMainForm::btnReports,  &TQuillonMainForm::btnSettings,
      &TQuillonMainForm::btnInvoices, &TQuillonMainForm::btnClients, &TQuillonMainForm::btnUsers};
  // The array is indexed by fPageType, so its six entries must follow that enum's order and
  // fPageType must be below 6. A hidden or null button draws no marker.
  const TMiTransparentButton* button = this->*buttons[static_cast<size_t>(fPageType)];
  if (button && !button->isHidden())
    paint.triangleX = button->geometry().center().x();
  paint.triangleColor = FromQColor(shColorBar->palette().color(QPalette::Window));
  paint.titleFont = FontNames[static_cast<size_t>(GetQuillon()->FontType())];
  const QRect click = PaintHeader(canvas, paint);
  // Only moved when the painted rectangle changes, for example after a font or DPI change, so most
  // repaints cause no geometry update.
  if (PaintBox1->geometry() != click)
    PaintBox1->setGeometry(click);
}

void TQuillonMainForm::AddDebugLine(const QString& Text) {
  if (QThread::currentThread() != thread()) {
    // Text is copied into the queued call, which runs again on the window's thread and then passes
    // the thread check.
    QMetaObject::invokeMethod(this, [this, Text] { AddDebugLine(Text); }, Qt::QueuedConnection);
    return;
  }
  // While the memo is hidden, lines are dropped rather than stored.
  if (mmDebug->isHidden())
    return;
  AddDebugMemoLine(*mmDebug, Text, QDateTime::currentDateTime());
}

void TQuillonMainForm::CreateIntro() {
  TQuickHelpIntro& tour = QuickHelpIntro();
  TIconListLibrary& icons = GetIconListLibrary();
  tour.SetImages(&icons.LargeImageList());
  tour.SetDefaultImageIndex(icons.GetImageListIndex(QStringLiteral("Help")));
  using P = TJvBalloonPosition;
  // Adds one tour item anchored on a widget, with the balloon's stem direction and a pixel offset
  // from the anchor.
  const auto control = [&tour](const QString& group, const QString& title, const QString& text, QWidget* anchor,
                               P stem, int x, int y) {
    tour.Add(std::make_unique<TQuickHelpIntroControlItem>(group, title, text, anchor, stem, x, y));
  };
  const QString project = QStringLiteral("Project");
  control(project, QStringLiteral("Add new project"), QStringLiteral("Press here to start a new project"),
          btnAddProject, P::bpRightUp, 0, 4);
  control(project, QStringLiteral("Project name"), QStringLiteral("You can change the project name directly in this box"),
          Edit1, P::bpRightUp, 10, 5);
  control(project, QStringLiteral("Project image"),
          QStringLiteral("Click on the project image to browse for a new project image"), ImgProject, P::bpRightUp, 0, 1);
  control(project, QStringLiteral("Project color"),
          QStringLiteral("Select the project color here. Note: this will be the color of the timer tray icon also."),
          ColorPickerButton1, P::bpRightUp, 0, 1);
  control(project, QStringLiteral("Activity table"), QStringLiteral("In this table the project activities can be managed"),
          pgHourTable, P::bpLeftUp, 20, 20);
  control(project, QStringLiteral("Add and delete activity"),
          QStringLiteral("Activities can be added or removed by these buttons"), btnAddActivity, P::bpRightUp, 0, 4);
  control(project, QStringLiteral("Show inactive activity"),
          QStringLiteral("Closed activities are hidden by default. This button allows you to show the closed "
                         "activities"),
          btnHideInactive, P::bpRightUp, 0, 4);
  control(QStringLiteral("Report"), QStringLiteral("Projects"), QStringLiteral("This returns to the project window."),
          btnProjects, P::bpAuto, 0, 0);
  // Grid items point at a named column of pgHourTable rather than at a widget.
  tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>(
      QStringLiteral("ProjectGrid"), QStringLiteral("Duration"),
      QStringLiteral("You can also enter the duration of the activity, the end time will be changed accordingly"),
      pgHourTable, QStringLiteral("Duration"), P::bpAuto));
  tour.Add(std::make_unique<TQuickHelpIntroFloatGridItem>(
      QStringLiteral("ProjectGrid"), QStringLiteral("Status"),
      QStringLiteral("Select the status of the activity. When the status is set to closed, the activity will be "
                     "hidden. You can add additional statuses in the settings page."),
      pgHourTable, QStringLiteral("Status"), P::bpAuto));
  control(project, QStringLiteral("Help hints"),
          QStringLiteral("This activates the interactive help hints, so you get a help hint when you hover over each "
                         "item on the screen."),
          btnHelp, P::bpLeftDown, 0, 0);

  // The report frame supplies its own anchors; BelowRight only chooses the stem direction.
  for (const TReportTourItem& item : ReportFrame->TourItems())
    control(QStringLiteral("Report"), item.Title, item.Text, item.Anchor,
            item.BelowRight ? P::bpRightDown : P::bpRightUp, 0, 0);
  ReportFrame->OnRunTour = [](const QString& group) { QuickHelpIntro().Execute(group, 1000); };

  // The balloon shows hover hints, with the Quillon header and the Help icon by default, while
  // ShowAllHints is on.
  fBalloonHint = new TQuickHelpBalloonHint(this);
  fBalloonHint->SetImages(&icons.LargeImageList());
  fBalloonHint->SetDefaultImageIndex(icons.GetImageListIndex(QStringLiteral("Help")));
  fBalloonHint->SetDefaultIcon(TJvIconKind::ikCustom);
  fBalloonHint->SetOptions({});
  fBalloonHint->SetApplicationHintOptions(
      {TJvApplicationHintOption::ahShowHeaderInHint, TJvApplicationHintOption::ahShowIconInHint});
  fBalloonHint->SetDefaultHeader(QStringLiteral("Quillon"));
  fBalloonHint->SetUseBalloonAsApplicationHint(true);
  ShowAllHints = btnHelp->Down();
}

// Does nothing without a panel. Each panel tour item joins the "Popup" group.
void TQuillonMainForm::ConnectPanelTour() {
  TDesktopAlert* panel = Panel();
  if (!panel)
    return;
  TFormDesktopAlert& window = panel->Form();
  TQuickHelpIntro& tour = QuickHelpIntro();
  for (const TPanelTourItem& item : window.TourItems()) {
    // Offsets not marked as already scaled are scaled for DPI here.
    const QPoint offset = item.OffsetScaled ? item.Offset : QPoint(ScaleForDpi(item.Offset.x()), ScaleForDpi(item.Offset.y()));
    auto* added = tour.Add(std::make_unique<TQuickHelpIntroControlItem>(
        QStringLiteral("Popup"), item.Title, item.Text, item.Anchor,
        item.StemLeftUp ? TJvBalloonPosition::bpLeftUp : TJvBalloonPosition::bpAuto, offset.x(), offset.y()));
    if (!item.Link.isEmpty()) {
      added->SetLinks({item.Link});
      // A QPointer, so a link clicked after the panel window is gone is ignored.
      QPointer<TFormDesktopAlert> owner(&window);
      added->OnHintQuery = [owner](TQuickHelpIntroItem* sender, int index, bool& close) {
        if (owner)
          owner->TourLinkClicked(sender->Title(), index, close);
      };
    }
  }
  window.OnRunTour = [](const QString& group) { QuickHelpIntro().Execute(group, 1000); };
  window.OnTourOff = [] { QuickHelpIntro().SetEnabled(false); };
}

// Needs a selected project. The web view is created once, hidden, and reused. Showing it hides
// AeroPanel1 and covers pnlProjects with the view raised on top, and the project memo's text is
// handed to Interpret.
void TQuillonMainForm::Web1Click() {
  TQuillonProject* project = GetSelectedProject();
  if (!project)
    return;
  if (!fWebView) {
    fWebView = new TWebViewFrame(pnlProjects);
    fWebView->hide();
  }
  AeroPanel1->hide();
  fWebView->SetProjectName(project->Name());
  fWebView->setGeometry(pnlProjects->rect());
  fWebView->raise();
  fWebView->show();
  fWebView->OnClose = [this](TWebViewFrame*) { WebViewClosed(); };
  fWebView->Interpret(mmProject->toPlainText());
}

// Undoes Web1Click's swap: the view is hidden, not destroyed, and AeroPanel1 returns.
void TQuillonMainForm::WebViewClosed() {
  if (fWebView)
    fWebView->hide();
  AeroPanel1->show();
}
