/*
 * Hosts any widget in a frameless, always-on-top tool window placed under a caller, and closes the
 * window when activation moves away. The Execute entry points go through Refused and then Host,
 * which reparents the frame, sizes and places the form, and shows it. FormClose later runs the
 * close callback once, stamps LastDropDownCloseTick and returns the frame to its old parent. That
 * global tick, read through a replaceable clock, drives both the reopen pause and CanClick. Bits
 * in the frame's Tag property let StartUpdate and StopUpdate hold back a close or a refocus that
 * arrives while the frame is busy.
 */
#include "DropDownFrameUnit.h"

#include "graphics/AeroPaint.h"
#include "graphics/Colors.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <chrono>

// This value is shared by every drop-down. Because it starts at 0, the first opening is refused
// only while the clock itself reads below 1000.
uint32_t LastDropDownCloseTick = 0;

namespace {

constexpr uint32_t ReopenPause = 1000;  // ms after a close in which no drop-down opens
constexpr uint32_t ClickPause = 250;    // ms after a close in which CanClick is false

uint32_t MonotonicTicks() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

std::function<uint32_t()>& TickClock() {
  static std::function<uint32_t()> clock = MonotonicTicks;
  return clock;
}

// The difference is unsigned, so it survives a wrap. For example, a close at 0xFFFFFF00 and a
// current tick of 0x100 give 0x200, which is 512 ms.
uint32_t SinceLastClose() {
  return DropDownTickCount() - LastDropDownCloseTick;
}

// The bounds of the monitor that holds the point, else of the one nearest to it.
QRect NearestMonitor(QPoint p) {
  QRect best;
  // Uses the squared distance from the point to each screen rectangle, which is 0 inside it. The
  // first screen at the smallest distance wins, and with no screens an empty QRect is returned.
  int64_t bestDistance = INT64_MAX;
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect g = screen->geometry();
    const int64_t dx = std::max({g.left() - p.x(), 0, p.x() - g.right()});
    const int64_t dy = std::max({g.top() - p.y(), 0, p.y() - g.bottom()});
    if (dx * dx + dy * dy < bestDistance) {
      bestDistance = dx * dx + dy * dy;
      best = g;
    }
  }
  return best;
}

// A frame never resized shows at its size hint, within its own minimum and maximum (a fixed width holds).
QSize FrameSize(const QWidget* frame) {
  if (frame->testAttribute(Qt::WA_Resized))
    return frame->size();
  return frame->sizeHint().expandedTo(frame->minimumSize()).boundedTo(frame->maximumSize());
}

// A control that cannot take the focus is no error here: the caller falls back.
bool TryFocus(QWidget* control) {
  if (!control || !control->isVisible() || !control->isEnabled())
    return false;
  control->activateWindow();
  control->setFocus(Qt::OtherFocusReason);
  return true;
}

TDropDownFrame* HostingForm(QWidget* frame) {
  return frame ? qobject_cast<TDropDownFrame*>(frame->parentWidget()) : nullptr;
}

}  // namespace

uint32_t DropDownTickCount() {
  return TickClock()();
}

void SetDropDownTickCount(std::function<uint32_t()> clock) {
  TickClock() = clock ? std::move(clock) : std::function<uint32_t()>(MonotonicTicks);
}

int32_t FrameTag(const QWidget* Frame) {
  // A frame without the property reads as 0, which is not busy.
  return Frame->property("Tag").toInt();
}

void SetFrameTag(QWidget* Frame, int32_t Tag) {
  Frame->setProperty("Tag", Tag);
}

QRect DropDownPlacement(QSize frame, const QRect& host, const QRect& monitor, bool adjustLeft) {
  const int mLeft = monitor.left(), mTop = monitor.top(), mRight = Right(monitor), mBottom = Bottom(monitor);
  const int hostRight = Right(host), hostBottom = Bottom(host);
  // The width is capped at the monitor's width, but the right-aligned left edge below is computed
  // from the uncapped frame width.
  const int width = std::min(frame.width(), monitor.width());
  int height = frame.height();
  int left;
  if (adjustLeft) {
    // Right edges align 2 pixels past the host, clamped only to the monitor's left edge. For
    // example, with hostRight 500 and a frame 300 wide, left is 202.
    left = std::max(hostRight - frame.width() + 2, mLeft);
  } else {
    // Left edges align 2 pixels before the host, pulled back when the frame would pass the
    // monitor's right edge.
    left = host.left() - 2;
    if (left + width > mRight)
      left = mRight - width;
  }
  // When the frame does not fit below but there is no more room above, it stays below and is
  // shortened by the last step.
  int top = hostBottom - 3;
  if (top + height > mBottom && mBottom - hostBottom < host.top() - mTop)
    top = host.top() - height;
  // Opening above can push the top off the monitor; the overhang is cut from the height, so the
  // bottom stays at the host.
  if (top < mTop) {
    height -= mTop - top;
    top = mTop;
  }
  if (top + height > mBottom)
    height = mBottom - top;
  return QRect(left, top, width, height);
}

TDropDownFrame::TDropDownFrame(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, ToQColor(clBtnFace));
  setPalette(p);
  qApp->installEventFilter(this);  // sees the keys of its controls first
}

bool TDropDownFrame::Execute(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame, bool FreeOnClose,
                             bool AdjustLeft, bool FocusFrame) {
  // ddNoCloseOnHostFocus and ddCloseOnReturnPressed are reachable only through ExecuteEx or
  // ExecuteEx2.
  TDropDownFrameOptions options;
  if (FreeOnClose)
    options.Include(TDropDownFrameOption::ddFreeOnClose);
  if (AdjustLeft)
    options.Include(TDropDownFrameOption::ddAdjustLeft);
  if (FocusFrame)
    options.Include(TDropDownFrameOption::ddFocusFrame);
  return ExecuteEx(Caller, std::move(OnCloseUp), Frame, options);
}

bool TDropDownFrame::ExecuteEx(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                               TDropDownFrameOptions Options) {
  // Refused checks for a null Caller before Caller is dereferenced for its screen position.
  if (Refused(Caller != nullptr, Frame, Options))
    return false;
  TDropDownFrame* form =
      Host(Caller, std::move(OnCloseUp), Frame, Options, QRect(Caller->mapToGlobal(QPoint(0, 0)), Caller->size()));
  form->fHostControl = Caller;
  return true;
}

bool TDropDownFrame::ExecuteEx2(QWindow* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                                TDropDownFrameOptions Options) {
  if (Refused(Caller != nullptr, Frame, Options))
    return false;
  TDropDownFrame* form = Host(nullptr, std::move(OnCloseUp), Frame, Options, Caller->frameGeometry());
  form->fHostControlHandle = Caller;
  return true;
}

bool TDropDownFrame::Refused(bool hasCaller, QWidget* Frame, TDropDownFrameOptions Options) {
  // The refusal path covers a missing caller, a missing frame, or a close less than ReopenPause
  // ago. Deleting a null frame does nothing.
  if (hasCaller && Frame && SinceLastClose() >= ReopenPause)
    return false;
  if (Options.Contains(TDropDownFrameOption::ddFreeOnClose))
    delete Frame;
  return true;
}

TDropDownFrame* TDropDownFrame::Host(QWidget* owner, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                                     TDropDownFrameOptions Options, const QRect& host) {
  using enum TDropDownFrameOption;
  auto* form = new TDropDownFrame(owner);
  form->OnCloseUp = std::move(OnCloseUp);
  form->fFreeOnClose = Options.Contains(ddFreeOnClose);
  form->fNoCloseOnHostFocus = Options.Contains(ddNoCloseOnHostFocus);
  form->fCloseOnReturnPressed = Options.Contains(ddCloseOnReturnPressed);
  // The size is taken before reparenting, while the frame still stands in its old parent.
  const QSize size = FrameSize(Frame);
  form->fFrame = Frame;
  // Held by a QPointer, so if the old parent is destroyed meanwhile, FormClose reparents the
  // hidden frame to null.
  form->fFrameParent = Frame->parentWidget();
  Frame->setParent(form);
  Frame->setGeometry(QRect(QPoint(0, 0), size));
  Frame->show();
  // The monitor is chosen by the host's top-left corner.
  form->setGeometry(DropDownPlacement(size, host, NearestMonitor(host.topLeft()), Options.Contains(ddAdjustLeft)));
  form->show();
  form->raise();
  // The form needs activation for its later loss to trigger FormDeactivate through event.
  form->activateWindow();
  if (Options.Contains(ddFocusFrame))
    Frame->setFocus(Qt::OtherFocusReason);
  return form;
}

bool TDropDownFrame::CanClick(QWidget*) {
  return SinceLastClose() > ClickPause;
}

void TDropDownFrame::CloseFrame(QWidget* Frame) {
  // The close is queued, so it runs after the current event, for example after a handler inside
  // the frame that asked for it returns.
  if (TDropDownFrame* form = HostingForm(Frame))
    QMetaObject::invokeMethod(form, [form] { form->close(); }, Qt::QueuedConnection);
}

void TDropDownFrame::StartUpdate(QWidget* Frame) {
  // Writes the whole Tag, clearing any request bits left over.
  SetFrameTag(Frame, DropDownBusy);
}

void TDropDownFrame::StopUpdate(QWidget* Frame) {
  const int32_t tag = FrameTag(Frame);
  SetFrameTag(Frame, 0);
  // A close held while busy takes precedence over a held refocus.
  if (tag & DropDownCloseRequested)
    CloseFrame(Frame);
  else if ((tag & DropDownRefocusRequested) && !TryFocus(Frame) && !TryFocus(Frame->parentWidget()))
    CloseFrame(Frame);
}

void TDropDownFrame::FormKeyDown(int Key) {
  if (Key != Qt::Key_Return && Key != Qt::Key_Enter && Key != Qt::Key_Escape)
    return;
  // fCancelled starts true, so a close that comes without Return or Escape reports Cancelled.
  fCancelled = Key == Qt::Key_Escape;
  FormDeactivate();
}

void TDropDownFrame::FormDeactivate() {
  if (fClosed)
    return;
  // A busy frame stays open; the refocus bit makes StopUpdate restore the focus or close the
  // drop-down.
  if (fFrame && (FrameTag(fFrame) & DropDownBusy)) {
    SetFrameTag(fFrame, FrameTag(fFrame) | DropDownRefocusRequested);
    return;
  }
  if (fNoCloseOnHostFocus && HostHasFocus())
    return;
  // ddCloseOnReturnPressed closes on any deactivation that reaches this point, not only on Return.
  if (fCloseOnReturnPressed || !HoldsFocus())
    close();
}

bool TDropDownFrame::HoldsFocus() const {
  if (QApplication::activeWindow() == this)
    return true;
  const QWidget* focus = QApplication::focusWidget();
  return focus && isAncestorOf(focus);
}

bool TDropDownFrame::HostHasFocus() const {
  if (fHostControl)
    return fHostControl->hasFocus();
  // With a QWindow caller, the host has the focus when that window is Qt's focus window.
  return fHostControlHandle && QGuiApplication::focusWindow() == fHostControlHandle;
}

bool TDropDownFrame::event(QEvent* e) {
  // The rule runs once the activation change is complete, when the focus has reached its new place.
  if (e->type() == QEvent::WindowDeactivate && !fClosed)
    QMetaObject::invokeMethod(this, &TDropDownFrame::FormDeactivate, Qt::QueuedConnection);
  return QWidget::event(e);
}

bool TDropDownFrame::eventFilter(QObject* watched, QEvent* e) {
  // The filter sits on the whole application, so every key press of every object passes through
  // here.
  if (e->type() != QEvent::KeyPress || fClosed)
    return false;
  // the key's first receiver only: the focus widget, or the form when the focus is elsewhere
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != this)
    target = this;
  // Only the key's first receiver counts, so a key propagated on to parents is not handled twice.
  if (watched != target)
    return false;
  FormKeyDown(static_cast<QKeyEvent*>(e)->key());
  // The key is consumed only when it closed the form; otherwise the control still receives it.
  return fClosed;
}

void TDropDownFrame::closeEvent(QCloseEvent* e) {
  // A busy frame refuses the close and records it, and StopUpdate issues the close again later.
  if (!fClosed && fFrame && (FrameTag(fFrame) & DropDownBusy)) {
    SetFrameTag(fFrame, FrameTag(fFrame) | DropDownCloseRequested);
    e->ignore();
    return;
  }
  if (!fClosed)
    FormClose();
  e->accept();
}

void TDropDownFrame::FormClose() {
  fClosed = true;
  qApp->removeEventFilter(this);
  // The handler is moved out and cleared before it is called, so no re-entry can run it a second
  // time.
  const TDropDownFrameOnClose handler = std::move(OnCloseUp);
  OnCloseUp = nullptr;
  if (handler)
    handler(fFrame, fCancelled);
  // Both the reopen pause and the click pause count from this tick.
  LastDropDownCloseTick = DropDownTickCount();
  // A frame freed on close stays a child of the form and is destroyed with it.
  if (fFrame && !fFreeOnClose) {
    fFrame->hide();
    fFrame->setParent(fFrameParent);
    fFrame = nullptr;
  }
  // Deletion is deferred because this runs inside the form's own close event.
  deleteLater();
}

void CloseDropDownFrame(QWidget* Frame) {
  TDropDownFrame::CloseFrame(Frame);
}

void StartDropDownFrameUpdate(QWidget* Frame) {
  TDropDownFrame::StartUpdate(Frame);
}

void StopDropDownFrameUpdate(QWidget* Frame) {
  TDropDownFrame::StopUpdate(Frame);
}
