#pragma once

#include "base/Flags.h"

#include <QPointer>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <functional>

class QWindow;

// Shows any frame as a borderless drop-down under the control that opened it, like the list of a combo box. It
// closes when it loses activation (and on Return or Escape when so configured), reports the close once, and
// keeps the click that closed it from opening it again at once. A busy frame holds off closing and refocusing.

enum class TDropDownFrameOption { ddFreeOnClose, ddAdjustLeft, ddFocusFrame, ddNoCloseOnHostFocus, ddCloseOnReturnPressed };
using TDropDownFrameOptions = TSet<TDropDownFrameOption>;
// Called once when a drop-down closes, with the hosted frame.
using TDropDownFrameOnClose = std::function<void(QWidget* Sender, bool Cancelled)>;

// Milliseconds of a monotonic clock as a 32-bit count that wraps; differences are taken unsigned.
uint32_t DropDownTickCount();
// Replaces the clock (tests); an empty function restores the monotonic clock.
void SetDropDownTickCount(std::function<uint32_t()> clock);
// The tick of the last close of any drop-down; 0 at start.
extern uint32_t LastDropDownCloseTick;

// The bits of a hosted frame's Tag (its "Tag" property) while it is shown.
inline constexpr int32_t DropDownBusy = 0x8000;
inline constexpr int32_t DropDownCloseRequested = 0x4000;
inline constexpr int32_t DropDownRefocusRequested = 0x10000;
int32_t FrameTag(const QWidget* Frame);
void SetFrameTag(QWidget* Frame, int32_t Tag);

// Where a drop-down of the frame's size opens under the host rectangle (screen coordinates) on the monitor:
// below the host overlapping its bottom edge by 3 pixels, above it when it does not fit below and there is more
// room above; narrowed to the monitor's width and shortened to fit between its top and bottom. AdjustLeft
// aligns the right edges (2 pixels beyond the host), else the left edges (2 pixels before the host).
QRect DropDownPlacement(QSize frame, const QRect& host, const QRect& monitor, bool adjustLeft);

class TDropDownFrame : public QWidget {
  Q_OBJECT
public:
  // Execute and the two below open nothing and return false within 1000 ms of the last close of a drop-down;
  // a frame handed over with ddFreeOnClose is then freed. Otherwise they host the frame under Caller and return
  // true. The drop-down is owned by Caller; the frame goes back to its own parent when the drop-down closes.
  static bool Execute(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame, bool FreeOnClose,
                      bool AdjustLeft, bool FocusFrame);
  static bool ExecuteEx(QWidget* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                        TDropDownFrameOptions Options);
  // The same under a window that is no control of the program: no owner, placed from its frame geometry.
  static bool ExecuteEx2(QWindow* Caller, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                         TDropDownFrameOptions Options);
  // False within 250 ms of the last close: the click that closed a drop-down must not open it again.
  static bool CanClick(QWidget* Caller);
  // Closes the drop-down that hosts the frame after the current event; nothing for a frame not hosted.
  static void CloseFrame(QWidget* Frame);
  // Marks the frame busy: a close or a refocus that arrives meanwhile is held until StopUpdate.
  static void StartUpdate(QWidget* Frame);
  // Ends the busy state and carries out what was held: the close, or the refocus (the frame, else the
  // drop-down, else a close).
  static void StopUpdate(QWidget* Frame);

  QWidget* HostControl() const { return fHostControl; }
  QWidget* Frame() const { return fFrame; }

  // Return or Escape: Cancelled becomes whether it was Escape, then the deactivation rule runs. The form sees
  // every key of its controls first; an edit field's own handler may call Edit1KeyDown with its keys.
  void FormKeyDown(int Key);
  void Edit1KeyDown(int Key) { FormKeyDown(Key); }
  // A double-click handler for the frame's controls: closes the drop-down.
  void FormDblClick() { close(); }
  // The deactivation rule: a busy frame stays open and asks for a refocus; ddNoCloseOnHostFocus keeps it open
  // while the host has the focus; ddCloseOnReturnPressed closes; otherwise it closes unless it holds the focus.
  void FormDeactivate();

  TDropDownFrameOnClose OnCloseUp;

protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

private:
  explicit TDropDownFrame(QWidget* owner);
  // Nothing opens without caller and frame, or within 1000 ms of the last close; a ddFreeOnClose frame is freed.
  static bool Refused(bool hasCaller, QWidget* Frame, TDropDownFrameOptions Options);
  static TDropDownFrame* Host(QWidget* owner, TDropDownFrameOnClose OnCloseUp, QWidget* Frame,
                              TDropDownFrameOptions Options, const QRect& host);
  bool HoldsFocus() const;
  bool HostHasFocus() const;
  void FormClose();

  QPointer<QWidget> fHostControl;
  QPointer<QWindow> fHostControlHandle;
  QPointer<QWidget> fFrame;
  QPointer<QWidget> fFrameParent;  // the frame's parent before it was hosted
  bool fFreeOnClose = false;
  bool fNoCloseOnHostFocus = false;
  bool fCloseOnReturnPressed = false;
  bool fCancelled = true;
  bool fClosed = false;  // after FormClose the form handles no deactivation, key or close any more
};

// For callers that hold no class reference.
void CloseDropDownFrame(QWidget* Frame);
void StartDropDownFrameUpdate(QWidget* Frame);
void StopDropDownFrameUpdate(QWidget* Frame);
