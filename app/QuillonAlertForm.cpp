/*
 * The window of the desktop timer panel: a frameless, stay-on-top tool window that shows without
 * taking the focus. It paints a header with the totals, an icon area and a menu symbol, hosts
 * drawn caption buttons and the project buttons, and reports user actions through its callbacks.
 * The controller in fOwner runs the show and hide animation through its style handler. The window
 * calls back into that handler when the mouse enters or leaves, and on a 200 ms cursor poll, so
 * the hiding animation starts only while the pointer is away. Moves made by SetNewOrigin are
 * flagged so that only other moves raise OnUserMove.
 */
#include "QuillonAlertForm.h"

#include "DesktopAlertRules.h"
#include "QuillonAlert.h"
#include "graphics/AeroPaint.h"
#include "graphics/IconLibrary.h"
#include "graphics/MirelFrmUtils.h"
#include "model/QuillonDrawUnit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QWindow>

namespace {
constexpr TColor HeaderColor = 0x3D3D4D;

// Every offset and size of the window's own layout goes through ScaleForDpi here, so the layout is
// written at one scale.
int S(int value) {
  return ScaleForDpi(value);
}

// A 13 x 13 menu symbol: three bars of the colour on a transparent ground.
QImage HamburgerImage(TColor color) {
  // A premultiplied image filled transparent, so only the bars cover what it is drawn over.
  QImage image(13, 13, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  // Bars at rows 2, 6 and 10, each 2 pixels high and 11 wide from x = 1, which leaves a 1-pixel
  // margin on both sides of the 13-pixel image.
  for (int y : {2, 6, 10})
    p.fillRect(1, y, 11, 2, ToQColor(color));
  return image;
}

// A fresh timer's reference time in milliseconds, truncated to whole seconds. For example, 12345
// gives 12000, so the 15-second check in SetIconImageIndex moves in one-second steps.
int64_t MonotonicSeconds1000() {
  QElapsedTimer timer;
  timer.start();
  return timer.msecsSinceReference() / 1000 * 1000;
}

// The symbol a drawn caption button shows, and its size in points (0: the button's font size).
std::pair<QString, int> ButtonSymbol(TJvDesktopAlertButtonType type) {
  // paintEvent draws the chevron and image types before it asks here, so they fall through to an
  // empty symbol.
  switch (type) {
    case TJvDesktopAlertButtonType::abtArrowLeft:
    case TJvDesktopAlertButtonType::abtRestore:
      return {QStringLiteral("\u25C0"), 10};
    case TJvDesktopAlertButtonType::abtArrowRight:
      return {QStringLiteral("\u25B6"), 10};
    case TJvDesktopAlertButtonType::abtClose:
      return {QStringLiteral("\u2715"), 7};
    case TJvDesktopAlertButtonType::abtMaximize:
      return {QStringLiteral("\u25A1"), 0};
    case TJvDesktopAlertButtonType::abtMinimize:
      return {QStringLiteral("\u2581"), 0};
    case TJvDesktopAlertButtonType::abtDropDown:
      return {QStringLiteral("\u25BC"), 10};
    case TJvDesktopAlertButtonType::abtDropDownChevron:
    case TJvDesktopAlertButtonType::abtImage:
      break;
  }
  return {QString(), 0};
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// Caption button and paint box

TJvDesktopAlertButton::TJvDesktopAlertButton(QWidget* Parent) : QWidget(Parent) {
  resize(21, 21);
  setAttribute(Qt::WA_Hover);
}

// The image, index and tool-type setters repaint only on a change; SetCaption always repaints.
void TJvDesktopAlertButton::SetImages(TCustomImageList* Value) {
  if (Value == fImages)
    return;
  fImages = Value;
  update();
}

void TJvDesktopAlertButton::SetImageIndex(int Value) {
  if (Value == fImageIndex)
    return;
  fImageIndex = Value;
  update();
}

void TJvDesktopAlertButton::SetToolType(TJvDesktopAlertButtonType Value) {
  if (Value == fToolType)
    return;
  fToolType = Value;
  update();
}

void TJvDesktopAlertButton::SetCaption(const QString& Value) {
  fCaption = Value;
  update();
}

// The text is white, or silver under the mouse. While the button is pressed, the content shifts
// one pixel toward the bottom right.
void TJvDesktopAlertButton::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor textColor = fMouseOver ? ToQColor(clSilver) : QColor(Qt::white);
  const int shift = fPressed ? 1 : 0;
  if (fToolType == TJvDesktopAlertButtonType::abtImage) {
    // An image button with no list or an index outside the list draws nothing at all, not even its
    // caption.
    if (!fImages || fImageIndex < 0 || fImageIndex >= fImages->Count())
      return;
    const int iw = fImages->Width();
    const int ih = fImages->Height();
    QFont captionFont = font();
    captionFont.setPointSize(9);
    captionFont.setBold(false);
    p.setFont(captionFont);
    p.setPen(textColor);
    // Vertically centred plus one pixel: a height of 22 and an image height of 16 give 4. The two
    // captioned layouts shift only horizontally when pressed.
    const int imageY = (height() - ih) / 2 + 1;
    if (fCaption.isEmpty()) {
      fImages->Draw(p, (width() - iw) / 2 + shift, (height() - ih) / 2 + shift, fImageIndex);
    } else if (fCaption == QLatin1String("Trayicon")) {
      fImages->Draw(p, width() - iw - 2 + shift, imageY, fImageIndex);
      const QRect text(0, 0, width() - iw - 8, height());
      p.drawText(text, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(fCaption, Qt::ElideRight, text.width()));
    } else {
      fImages->Draw(p, 2 + shift, imageY, fImageIndex);
      // With a 16-pixel image the text starts at 24, leaving 76 of a 100-pixel button; a longer
      // caption is elided.
      const int left = 6 + iw + 2;
      const QRect text(left, 0, width() - left, height());
      p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                 p.fontMetrics().elidedText(fCaption, Qt::ElideRight, text.width()));
    }
    return;
  }
  // Two chevrons 4 pixels apart, placed in a 7 x 12 box centred in the button and drawn in the
  // palette's window-text colour.
  if (fToolType == TJvDesktopAlertButtonType::abtDropDownChevron) {
    const TColor color = FromQColor(palette().color(QPalette::WindowText));
    const int x = (width() - 7) / 2;
    const int y = (height() - 12) / 2;
    DrawChevron(p, TDrawEdge::deBottom, color, x, y + 2);
    DrawChevron(p, TDrawEdge::deBottom, color, x, y + 6);
    return;
  }
  const auto [symbol, points] = ButtonSymbol(fToolType);
  QFont symbolFont = font();
  symbolFont.setBold(false);
  // A size of 0 keeps the button's own font size.
  if (points > 0)
    symbolFont.setPointSize(points);
  p.setFont(symbolFont);
  p.setPen(textColor);
  p.drawText(rect().translated(shift, shift), Qt::AlignCenter | Qt::TextSingleLine, symbol);
}

void TJvDesktopAlertButton::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  fMouseOver = true;
  update();
}

void TJvDesktopAlertButton::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  fMouseOver = false;
  update();
}

void TJvDesktopAlertButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    fPressed = true;
    update();
  }
}

void TJvDesktopAlertButton::mouseReleaseEvent(QMouseEvent* event) {
  // The pressed state is cleared and repainted on every release. OnClick fires only for a left
  // press that began here and a release inside the button.
  const bool wasPressed = fPressed;
  fPressed = false;
  update();
  if (event->button() == Qt::LeftButton && wasPressed && rect().contains(event->position().toPoint()) && OnClick)
    OnClick(this);
}

void TAlertPaintBox::mouseReleaseEvent(QMouseEvent* event) {
  QWidget::mouseReleaseEvent(event);
  // There is no press tracking here: any left release inside the box counts as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick)
    OnClick();
}

void TAlertPaintBox::contextMenuEvent(QContextMenuEvent* event) {
  if (fPopupMenu)
    fPopupMenu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------------------------------------
// Window

TFormDesktopAlert::TFormDesktopAlert(TJvCustomDesktopAlert* AOwner)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus),
      TickCount(MonotonicSeconds1000),
      StartProgram([](const QString& Program, const QStringList& Arguments) {
        return QProcess::startDetached(Program, Arguments);
      }),
      fOwner(AOwner),
      fProjects(std::make_unique<TPanelProjectButtons>()),
      acClose(new QAction(QStringLiteral("Close"), this)),
      lblText(new QLabel(this)),
      lblHeader(new QLabel(this)),
      tbDropDown(std::make_unique<TJvDesktopAlertButton>()),
      tbMinimize(new TJvDesktopAlertButton(this)),
      tbProperties(new TJvDesktopAlertButton(this)),
      fPopupCtrl(new TAlertPaintBox(this)),
      fTest(new TAlertPaintBox(this)) {
  // Together with the window-flag hint, showing leaves the focus where it was; ApplyFocusFlag
  // changes both later.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setFont(QApplication::font());
  resize(S(270), S(76));

  TIconListLibrary& icons = GetIconListLibrary();
  PlayImageIndex = icons.GetImageListIndex(QStringLiteral("PlayButton"));
  PauseImageIndex = icons.GetImageListIndex(QStringLiteral("PauseButton"));

  // The cursor poll runs every 200 ms between ShowNoActivate and Close or Release.
  MouseTimer.setInterval(200);
  connect(&MouseTimer, &QTimer::timeout, this, [this] { MouseTimerTick(); });

  // The popup control covers the top-left 48 x 48 icon area, so a right click there opens its
  // popup menu.
  fPopupCtrl->setGeometry(0, 0, S(48), S(48));

  // Alt+F4 asks for confirmation through acCloseExecute instead of hiding the panel.
  acClose->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
  connect(acClose, &QAction::triggered, this, [this] { acCloseExecute(); });
  addAction(acClose);

  fProjects->SetParent(this);

  QFont headerFont = lblHeader->font();
  headerFont.setBold(true);
  lblHeader->setFont(headerFont);
  lblHeader->setGeometry(S(48), S(11), S(71), S(13));
  lblText->setWordWrap(true);
  lblText->setGeometry(S(56), S(24), S(67), S(13));

  fTest->setCursor(Qt::PointingHandCursor);
  // fTest is the menu-symbol hotspot that PlaceControls keeps in the bottom-right corner.
  fTest->OnClick = [this] { OnHamburgerClick(); };

  tbMinimize->SetToolType(TJvDesktopAlertButtonType::abtImage);
  tbMinimize->raise();
  tbMinimize->resize(S(20), S(20));
  tbMinimize->SetImages(&icons.SmallImageList());
  tbMinimize->SetImageIndex(icons.GetImageListIndex(QStringLiteral("MinimizeButton")));
  tbMinimize->OnClick = [this](TJvDesktopAlertButton* sender) { CaptionButtonClick(sender); };

  tbProperties->SetToolType(TJvDesktopAlertButtonType::abtImage);
  tbProperties->SetCaption(QStringLiteral("Administer"));
  // The caption's width plus room for the image and margins.
  tbProperties->resize(tbProperties->fontMetrics().horizontalAdvance(QStringLiteral("Administer")) + S(50), S(22));
  tbProperties->SetImages(&icons.SmallImageList());
  tbProperties->SetImageIndex(icons.GetImageListIndex(QStringLiteral("AdminButton")));
  tbProperties->OnClick = [this](TJvDesktopAlertButton* sender) { CaptionButtonClick(sender); };

  // Kept hidden; ShowNoActivate hides it again whenever it has no drop-down menu.
  tbDropDown->hide();
  PlaceControls();
}

TFormDesktopAlert::~TFormDesktopAlert() {
  // Frees the project buttons while the window and its child widgets still exist.
  fProjects.reset();
}

// Controls are anchored to the right and bottom edges. At 270 x 76 and unit scale, fTest sits at
// (246, 50), tbMinimize at (246, 14) and tbProperties at (4, 52).
void TFormDesktopAlert::PlaceControls() {
  const int w = width();
  const int h = height();
  fTest->setGeometry(w - S(24), h - S(26), S(24), S(26));
  tbMinimize->move(w - S(24), S(28) / 2);
  tbProperties->move(S(4), h - S(24));
}

void TFormDesktopAlert::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PlaceControls();
}

// The index is always stored, but repaints and refreshes happen only while the panel shows.
void TFormDesktopAlert::SetIconImageIndex(int32_t Value) {
  fIconImageIndex = Value;
  if (!Showing())
    return;
  repaint(QRect(0, 0, S(37), S(48)));
  repaint(fHamburgerRect);
  const int64_t now = TickCount();
  // For example, with the last update at 0, a tick of 15000 returns here and 16000 goes on. So the
  // totals and the active project buttons refresh at most about every 15 seconds.
  if (now - fLastActiveProjectUpdate <= 15000)
    return;
  RefreshHeader();
  fLastActiveProjectUpdate = now;
  // fProjects is checked because Release resets it.
  for (int i = 0; fProjects && i < fProjects->Count(); ++i) {
    TPanelProjectButton* button = fProjects->GetButton(i);
    if (button->Data()->GetActive())
      button->FullRefresh();
  }
}

void TFormDesktopAlert::RefreshHeader() {
  // An empty text makes the next paint compute the totals again.
  fTotalText.clear();
  update();
}

void TFormDesktopAlert::paintEvent(QPaintEvent*) {
  if (fTotalText.isEmpty() && fProjects && fProjects->Totals())
    fTotalText = fProjects->Totals()->GetTotalStr(fProjects->Layout());
  QPainter p(this);
  p.fillRect(rect(), Qt::white);
  p.fillRect(rect(), ToQColor(HeaderColor));
  PaintIconArea(p);

  p.setBrush(Qt::NoBrush);
  p.setPen(Qt::white);
  // The title is drawn as a bold run and then a light run that starts at the bold run's width.
  // Both fonts are chosen by AlertFontType.
  QFont first(FontNames[static_cast<size_t>(AlertFontType)]);
  first.setPointSize(12);
  first.setBold(true);
  p.setFont(first);
  const int x = S(42);
  const int y = S(6);
  const QString bold = QStringLiteral("Quil");
  p.drawText(QPoint(x, y + p.fontMetrics().ascent()), bold);
  const int firstWidth = p.fontMetrics().horizontalAdvance(bold);
  const int firstHeight = p.fontMetrics().height();
  QFont second(LightFontNames[static_cast<size_t>(AlertFontType)]);
  second.setPointSize(12);
  p.setFont(second);
  p.drawText(QPoint(x + firstWidth, y + p.fontMetrics().ascent()), QStringLiteral("lon"));

  QFont totals = font();
  totals.setPointSize(8);
  p.setFont(totals);
  // The totals line goes one bold-line height below the title.
  p.drawText(QPoint(x, y + firstHeight + p.fontMetrics().ascent()), fTotalText);

  p.setPen(ToQColor(HeaderColor));
  // Shrunk by one pixel so the right and bottom lines of the frame fall inside the window.
  p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TFormDesktopAlert::PaintIconArea(QPainter& canvas) {
  canvas.fillRect(QRect(0, 0, S(37), S(48)), ToQColor(HeaderColor));
  if (fIconImageList)
    fIconImageList->Draw(canvas, S(12), S(12), fIconImageIndex, true);
  const int h = MenuImageWhite.height();
  const int s = S(26);
  const int w = width();
  const int ht = height();
  // The symbol is centred in the bottom-right S(26) square and moved 2 pixels left. At 270 x 76
  // with a 13-pixel image this gives left 249, top 57, right 264 and bottom 70. The rect is kept
  // for the menu placement and for repaints.
  fHamburgerRect = RectLTRB(w - (s + h) / 2 - 2, ht - (s + h) / 2, w - (s - h) / 2, ht - (s - h) / 2);
  canvas.drawImage(fHamburgerRect.topLeft(), MenuImageWhite);
}

void TFormDesktopAlert::OnHamburgerClick() {
  QMenu* menu = fPopupCtrl->PopupMenu();
  if (!menu)
    return;
  // Without a controller, the menu is placed as for the bottom-right position.
  const TJvDesktopAlertPosition position =
      fOwner ? fOwner->Location().Position() : TJvDesktopAlertPosition::dapBottomRight;
  const TMenuPlacement placement = MenuPlacement(position, fHamburgerRect);
  // The placement's anchor is mapped to screen coordinates before MenuTopLeft works out where a
  // menu of its hinted size starts.
  const TMenuPlacement global{mapToGlobal(placement.At), placement.AlignRight, placement.AlignBottom};
  menu->popup(MenuTopLeft(global, menu->sizeHint()));
}

void TFormDesktopAlert::CaptionButtonClick(TJvDesktopAlertButton* Sender) {
  if (Sender == tbProperties) {
    if (OnProperties)
      OnProperties(nullptr);
  } else if (Sender == tbMinimize && FCloseable) {
    Close();
  }
}

void TFormDesktopAlert::DoButtonClick(QObject* Sender) {
  auto* button = qobject_cast<TJvDesktopAlertButton*>(Sender);
  if (!button)
    return;
  TJvCustomDesktopAlertStyleHandler* handler = fOwner ? &fOwner->StyleHandler() : nullptr;
  // The end interval is zero while the button's own handler runs. Restore puts it back when
  // leaving, on any exit, and then starts the hiding animation unless the cursor is over the
  // panel.
  const uint32_t interval = handler ? handler->EndInterval() : 0;
  if (handler)
    handler->SetEndInterval(0);
  struct Restore {
    TFormDesktopAlert* form;
    TJvCustomDesktopAlertStyleHandler* handler;
    uint32_t interval;
    ~Restore() {
      if (!handler)
        return;
      handler->SetEndInterval(interval);
      if (!form->CursorInside())
        handler->DoEndAnimation();
    }
  } restore{this, handler, interval};
  if (button->InternalClick)
    button->InternalClick(Sender);
}

void TFormDesktopAlert::acCloseExecute() {
  // Nothing closes here: a question is queued, and only a confirmed answer of the close-question
  // type raises OnTerminate.
  fProjects->Questions().Add(QStringLiteral("Close Quillon?"), QString(), nullptr, CloseQuestionDataType,
                             [this](TProjectQuestion*, void*&, int32_t DataType, bool Confirmed) {
                               if (DataType == CloseQuestionDataType && Confirmed && OnTerminate)
                                 OnTerminate();
                             },
                             10);
}

bool TFormDesktopAlert::CursorInside() const {
  // The window is top-level, so its frame geometry and the cursor position are both in screen
  // coordinates.
  return frameGeometry().contains(QCursor::pos());
}

void TFormDesktopAlert::AbortAnimation() {
  if (fOwner)
    fOwner->StyleHandler().AbortAnimation();
}

void TFormDesktopAlert::MouseTimerTick() {
  // Restarting the timer makes the next check come a full interval after this one.
  MouseTimer.stop();
  FMouseInControl = CursorInside();
  MouseTimer.start();
  if (!fOwner)
    return;
  TJvCustomDesktopAlertStyleHandler& handler = fOwner->StyleHandler();
  // The hiding animation starts only when no animation runs, the cursor is outside and the panel
  // has a display duration. A duration of 0 keeps the panel up.
  if (!handler.Active() && !FMouseInControl && handler.DisplayDuration() != 0)
    handler.DoEndAnimation();
}

void TFormDesktopAlert::enterEvent(QEnterEvent* event) {
  QWidget::enterEvent(event);
  FMouseInControl = true;
  // Asks the style handler to stop its animation, which it does only while not showing or on
  // display.
  AbortAnimation();
  if (OnMouseEnter)
    OnMouseEnter();
}

void TFormDesktopAlert::leaveEvent(QEvent* event) {
  QWidget::leaveEvent(event);
  // The leave is ignored unless an enter was recorded and the cursor has really left the frame.
  if (!FMouseInControl || CursorInside())
    return;
  if (OnMouseLeave)
    OnMouseLeave();
  if (fOwner) {
    TJvCustomDesktopAlertStyleHandler& handler = fOwner->StyleHandler();
    if (!handler.Active() && handler.DisplayDuration() != 0)
      handler.DoEndAnimation();
  }
  FMouseInControl = false;
}

void TFormDesktopAlert::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A drag starts on a press in the top 3 pixels when FMoveable is set, or anywhere off the child
  // widgets when FMoveAnywhere is set.
  const bool drag = (FMoveable && at.y() <= 2) || (FMoveAnywhere && !childAt(at));
  if (event->button() != Qt::LeftButton || !drag) {
    QWidget::mousePressEvent(event);
    return;
  }
  AbortAnimation();
  // The system move is tried first. The manual drag below records the cursor's offset from the
  // window origin only when that fails.
  if (windowHandle() && windowHandle()->startSystemMove())
    return;
  fDragging = true;
  fDragOffset = event->globalPosition().toPoint() - pos();
}

void TFormDesktopAlert::mouseMoveEvent(QMouseEvent* event) {
  if (fDragging)
    move(event->globalPosition().toPoint() - fDragOffset);
  else
    QWidget::mouseMoveEvent(event);
}

void TFormDesktopAlert::mouseReleaseEvent(QMouseEvent* event) {
  fDragging = false;
  QWidget::mouseReleaseEvent(event);
}

void TFormDesktopAlert::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  // Moves made while hidden, or by SetNewOrigin, are not reported as user moves.
  if (isVisible() && !fMoving && OnUserMove)
    OnUserMove();
}

void TFormDesktopAlert::closeEvent(QCloseEvent* event) {
  // A close request never hides the window; it asks the same question as Alt+F4.
  event->ignore();
  acCloseExecute();
}

void TFormDesktopAlert::SetNewOrigin(int ALeft, int ATop) {
  // The panel is not moved while the mouse is over it, so restacking never shifts it out from
  // under the pointer.
  if ((x() == ALeft && y() == ATop) || FMouseInControl)
    return;
  fMoving = true;
  move(ALeft, ATop);
  fMoving = false;
}

void TFormDesktopAlert::ApplyFocusFlag(bool acceptFocus) {
  setAttribute(Qt::WA_ShowWithoutActivating, !acceptFocus);
  // A created native window gets the flag directly. Otherwise the widget flag is set and the
  // window takes it on when it is created.
  if (QWindow* window = windowHandle())
    window->setFlag(Qt::WindowDoesNotAcceptFocus, !acceptFocus);
  else
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !acceptFocus);
}

void TFormDesktopAlert::SetAllowFocus(bool Value) {
  FAllowFocus = Value;
  ApplyFocusFlag(Value);
}

void TFormDesktopAlert::AcceptKeyboard(bool Value) {
  // The focus stays allowed while FAllowFocus is set, even when keyboard input is turned off.
  ApplyFocusFlag(Value || FAllowFocus);
  if (Value && isVisible())
    activateWindow();
}

void TFormDesktopAlert::ShowWindowOnly() {
  if (!isVisible())
    show();
}

void TFormDesktopAlert::ShowNoActivate() {
  // Order matters: show and raise first, then OnShowing and OnShow, then abort any running
  // animation before the layout and the start animation.
  show();
  raise();
  if (OnShowing)
    OnShowing();
  if (OnShow)
    OnShow();
  AbortAnimation();
  lblText->setCursor(FClickableMessage ? Qt::PointingHandCursor : Qt::ArrowCursor);
  if (!tbDropDown->DropDownMenu())
    tbDropDown->hide();
  lblHeader->move(S(50), S(13));
  // lblText goes 8 pixels right of the header and just below it, and reaches the minimize button's
  // left edge. Its width is measured from its old x.
  lblText->setGeometry(lblHeader->x() + S(8), lblHeader->y() + lblHeader->height(), tbMinimize->x() - lblText->x(),
                       lblText->height());
  lblText->hide();
  // The tour for the panel is requested a second after the panel shows.
  QTimer::singleShot(1000, this, [this] {
    if (OnRunTour)
      OnRunTour(QStringLiteral("Popup"));
  });
  if (fOwner)
    fOwner->StyleHandler().DoStartAnimation();
  MouseTimer.start();
  if (OnShown)
    OnShown();
}

void TFormDesktopAlert::Close() {
  // The poll stops first, so it cannot start a hiding animation on a closed panel. OnClose fires
  // before the hide.
  MouseTimer.stop();
  if (OnClose)
    OnClose();
  hide();
}

void TFormDesktopAlert::Release() {
  MouseTimer.stop();
  // The controller is dropped first, so later events no longer reach its style handler.
  // deleteLater frees the window once control returns to the event loop.
  fOwner = nullptr;
  hide();
  fProjects.reset();
  deleteLater();
}

std::vector<TPanelTourItem> TFormDesktopAlert::TourItems() {
  // The notification settings command is looked up from the desktop environment variable and the
  // executable search path. Without one, the minimize hint gets no link text.
  fNotificationSettings =
      NotificationSettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
                                  [](const QString& Program) { return QStandardPaths::findExecutable(Program); });
  return {
      {QStringLiteral("Welcome to Quillon"),
       QStringLiteral("This is the first time you start Quillon. This introduction hints will guide you through the "
                      "most important parts of the program. The close button at the top-right stops the introduction "
                      "hint sequence. You can always enable the introduction hints in the settings panel."),
       this, QPoint(13, 13), true, true, QStringLiteral("Close hints")},
      {QStringLiteral("Minimize to tray icon"),
       QStringLiteral("Minimizes the Quillon to the tray icon. The color and animation of the Quillon icon in the "
                      "notification area indicates which timer is running at the moment. We recommend you to change "
                      "the notification tray icon behaviour to show the Quillon icon at all times (Show icon and "
                      "notifications)."),
       tbMinimize, QPoint(0, 2), false, true,
       fNotificationSettings ? QStringLiteral("Open notification area icons panel") : QString()},
      {QStringLiteral("Start project"), QStringLiteral("Press this > icon to start a new activity timer."), this,
       QPoint(13, 61), true, false, QString()},
      {QStringLiteral("Administer projects"),
       QStringLiteral("Opens the Quillon window window where you can administer the different projects, create "
                      "reports and exports them and change the configuration."),
       tbProperties, QPoint(0, 2), false, false, QStringLiteral("Administer now...")},
  };
}

void TFormDesktopAlert::TourLinkClicked(const QString& Title, int LinkIndex, bool& CloseHint) {
  // Only the first link of a hint acts. Titles not listed leave CloseHint as it was.
  if (LinkIndex != 0)
    return;
  if (Title == QLatin1String("Minimize to tray icon")) {
    CloseHint = false;
    if (fNotificationSettings && StartProgram)
      StartProgram(fNotificationSettings->Program, fNotificationSettings->Arguments);
  } else if (Title == QLatin1String("Administer projects")) {
    CloseHint = true;
    if (OnProperties)
      OnProperties(nullptr);
  } else if (Title == QLatin1String("Welcome to Quillon")) {
    if (OnTourOff)
      OnTourOff();
    CloseHint = true;
  }
}

// Builds the three menu-symbol images in their colours; this must run before a panel paints its
// icon area.
void InitializeQuillonAlertForm() {
  AeroPaintMode = 2;
  MenuImage = HamburgerImage(0x808080);
  MenuImageHot = HamburgerImage(HeaderColor);
  MenuImageWhite = HamburgerImage(clWhite);
}

// Empties the three images that InitializeQuillonAlertForm built.
void FinalizeQuillonAlertForm() {
  MenuImage = QImage();
  MenuImageHot = QImage();
  MenuImageWhite = QImage();
}
