#pragma once

// The desktop timer panel window: a frameless tool window, always on top, that does not take the keyboard
// focus. A dark 48-pixel header shows the program's icon (animated while a timer runs), the product name and the
// running totals; below it the questions and project buttons; a dark 26-pixel footer holds "Administer" and
// the hamburger that opens the panel menu.

#include "DesktopAlertRules.h"
#include "QuillonProjectButtons.h"
#include "graphics/ImageList.h"
#include "model/QuillonUIServices.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TJvCustomDesktopAlert;

enum class TJvDesktopAlertButtonType {
  abtArrowLeft,
  abtArrowRight,
  abtClose,
  abtMaximize,
  abtMinimize,
  abtDropDown,
  abtDropDownChevron,
  abtRestore,
  abtImage
};

// A caption button of the panel: an image of a list, optionally with a caption, or a drawn symbol. 21 x 21 at
// creation; white text, silver while the mouse is over it.
class TJvDesktopAlertButton : public QWidget {
  Q_OBJECT
public:
  explicit TJvDesktopAlertButton(QWidget* Parent = nullptr);

  TCustomImageList* Images() const { return fImages; }
  void SetImages(TCustomImageList* Value);
  int ImageIndex() const { return fImageIndex; }
  void SetImageIndex(int Value);
  TJvDesktopAlertButtonType ToolType() const { return fToolType; }
  void SetToolType(TJvDesktopAlertButtonType Value);
  const QString& Caption() const { return fCaption; }
  void SetCaption(const QString& Value);
  QMenu* DropDownMenu() const { return fDropDownMenu; }
  void SetDropDownMenu(QMenu* Value) { fDropDownMenu = Value; }
  int32_t Tag() const { return fTag; }
  void SetTag(int32_t Value) { fTag = Value; }
  bool MouseOver() const { return fMouseOver; }

  // The click of a button made from the controller's button collection, run by the window's DoButtonClick.
  std::function<void(QObject* Sender)> InternalClick;
  std::function<void(TJvDesktopAlertButton* Sender)> OnClick;

protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  TCustomImageList* fImages = nullptr;
  int fImageIndex = -1;
  TJvDesktopAlertButtonType fToolType = TJvDesktopAlertButtonType::abtImage;
  QString fCaption;
  QPointer<QMenu> fDropDownMenu;
  int32_t fTag = 0;
  bool fMouseOver = false;
  bool fPressed = false;
};

// An invisible area of the window that carries a popup menu (opened by a right click) and a click event.
class TAlertPaintBox : public QWidget {
  Q_OBJECT
public:
  explicit TAlertPaintBox(QWidget* Parent) : QWidget(Parent) {}
  QMenu* PopupMenu() const { return fPopupMenu; }
  void SetPopupMenu(QMenu* Value) { fPopupMenu = Value; }
  std::function<void()> OnClick;

protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

private:
  QPointer<QMenu> fPopupMenu;
};

// A help-tour item the panel offers for the group "Popup": shown at Anchor + Offset (Offset in unscaled pixels
// when OffsetScaled is false) with the stem on the balloon's left-upper side or wherever it fits.
struct TPanelTourItem {
  QString Title;
  QString Text;
  QWidget* Anchor;
  QPoint Offset;
  bool OffsetScaled;
  bool StemLeftUp;
  QString Link;
};

using TPanelEvent = std::function<void()>;
// Raised with a project entry, or with nullptr when the window itself raised it ("Administer").
using TPanelEntryEvent = std::function<void(TProjectData* Entry)>;

class TFormDesktopAlert : public QWidget, public TJvFormDesktopAlert {
  Q_OBJECT
public:
  // Built by the controller, which stays its owner (the window is a top-level window without a parent).
  explicit TFormDesktopAlert(TJvCustomDesktopAlert* AOwner);
  ~TFormDesktopAlert() override;

  // TJvFormDesktopAlert
  TCustomImageList* IconImageList() const override { return fIconImageList; }
  void SetIconImageList(TCustomImageList* Value) override { fIconImageList = Value; }
  int32_t IconImageIndex() const override { return fIconImageIndex; }
  // Stores the frame; while shown, repaints the icon and, more than 15 s after the last time, the totals and the
  // running projects' buttons.
  void SetIconImageIndex(int32_t Value) override;
  // The totals line is computed again at the next paint.
  void RefreshHeader() override;
  TPanelProjectButtons& Projects() override { return *fProjects; }
  int32_t Left() const override { return x(); }
  int32_t Top() const override { return y(); }

  TJvCustomDesktopAlert* Owner() const { return fOwner; }
  bool AllowFocus() const { return FAllowFocus; }
  void SetAllowFocus(bool Value);
  bool ClickableMessage() const { return FClickableMessage; }
  void SetClickableMessage(bool Value) { FClickableMessage = Value; }
  bool Closeable() const { return FCloseable; }
  void SetCloseable(bool Value) { FCloseable = Value; }
  bool Moveable() const { return FMoveable; }
  void SetMoveable(bool Value) { FMoveable = Value; }
  bool MoveAnywhere() const { return FMoveAnywhere; }
  void SetMoveAnywhere(bool Value) { FMoveAnywhere = Value; }
  TColor WindowColorFrom() const { return FWindowColorFrom; }
  void SetWindowColorFrom(TColor Value) { FWindowColorFrom = Value; }
  TColor WindowColorTo() const { return FWindowColorTo; }
  void SetWindowColorTo(TColor Value) { FWindowColorTo = Value; }
  TColor CaptionColorFrom() const { return FCaptionColorFrom; }
  void SetCaptionColorFrom(TColor Value) { FCaptionColorFrom = Value; }
  TColor CaptionColorTo() const { return FCaptionColorTo; }
  void SetCaptionColorTo(TColor Value) { FCaptionColorTo = Value; }
  TColor FrameColor() const { return FFrameColor; }
  void SetFrameColor(TColor Value) { FFrameColor = Value; }
  bool MouseInControl() const { return FMouseInControl; }
  bool Showing() const { return isVisible(); }
  const QRect& HamburgerRect() const { return fHamburgerRect; }
  // The totals line as last painted (empty until painted after RefreshHeader).
  const QString& TotalText() const { return fTotalText; }

  // Moves the window unless it is there already or the mouse is over it; OnUserMove stays silent.
  void SetNewOrigin(int ALeft, int ATop);
  void SetNewLeft(int ALeft) { SetNewOrigin(ALeft, y()); }
  void SetNewTop(int ATop) { SetNewOrigin(x(), ATop); }
  // Shows the window on top without activating it and starts its appearance.
  void ShowNoActivate();
  // Shows the system window without activating it and without the show handling (the fade's first step).
  void ShowWindowOnly();
  // Closes the window: mouse tracking stops, OnClose, and the window hides.
  void Close();
  // The click of a caption button made from the controller's collection.
  void DoButtonClick(QObject* Sender);
  // Opens the panel menu at the hamburger, unfolding away from the screen edge of the panel's position.
  void OnHamburgerClick();
  // Asks the close question ("Close Quillon?", counting down from 10 s).
  void acCloseExecute();
  // Lets the window take the keyboard focus (for typing a description) or refuse it again; AllowFocus stays.
  void AcceptKeyboard(bool Value);
  // The controller lets go: timers stop, the body is freed now and the window after the current event.
  void Release();

  // One step of the mouse tracking (the 200-ms timer's handler).
  void MouseTimerTick();
  // The clock of the periodic refresh: whole seconds of a monotonic clock times 1000 (replaceable for tests).
  std::function<int64_t()> TickCount;

  // The four tour items of the group "Popup", and what their links do (CloseHint: the balloon closes). The
  // link of "Minimize to tray icon" opens the desktop's notification settings; without known ones it is left out.
  std::vector<TPanelTourItem> TourItems();
  void TourLinkClicked(const QString& Title, int LinkIndex, bool& CloseHint);
  // Starts a program detached with its arguments (QProcess unless replaced).
  std::function<bool(const QString& Program, const QStringList& Arguments)> StartProgram;
  // Asked 1000 ms after every show to run the tour's group "Popup"; OnTourOff switches the tour off.
  std::function<void(const QString& Group)> OnRunTour;
  TPanelEvent OnTourOff;

  TAlertPaintBox* PopupCtrl() const { return fPopupCtrl; }
  TAlertPaintBox* HamburgerBox() const { return fTest; }
  TJvDesktopAlertButton* MinimizeButton() const { return tbMinimize; }
  TJvDesktopAlertButton* PropertiesButton() const { return tbProperties; }
  TJvDesktopAlertButton* DropDownButton() const { return tbDropDown.get(); }
  QLabel* HeaderLabel() const { return lblHeader; }
  QLabel* TextLabel() const { return lblText; }
  QAction* CloseAction() const { return acClose; }

  TPanelEvent OnMouseEnter;
  TPanelEvent OnMouseLeave;
  TPanelEvent OnUserMove;
  TPanelEntryEvent OnProperties;
  TPanelEntryEvent OnExport;
  TPanelEntryEvent OnReport;
  TPanelEvent OnTerminate;
  TPanelEvent OnShowing;
  TPanelEvent OnShow;
  TPanelEvent OnShown;
  TPanelEvent OnClose;

protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

private:
  void PaintIconArea(QPainter& canvas);
  void PlaceControls();
  void CaptionButtonClick(TJvDesktopAlertButton* Sender);
  void AbortAnimation();
  bool CursorInside() const;
  void ApplyFocusFlag(bool acceptFocus);

  TJvCustomDesktopAlert* fOwner;
  QTimer MouseTimer;
  bool FCloseable = true;
  bool FMoveable = true;
  bool FMoveAnywhere = true;
  bool FAllowFocus = false;
  TColor FCaptionColorTo = 0;
  TColor FWindowColorTo = 0;
  TColor FWindowColorFrom = 0;
  TColor FCaptionColorFrom = 0;
  TColor FFrameColor = 0;
  bool FMouseInControl = false;
  std::unique_ptr<TPanelProjectButtons> fProjects;
  QString fTotalText;
  int32_t fIconImageIndex = 0;
  TCustomImageList* fIconImageList = nullptr;
  bool FClickableMessage = true;
  QRect fHamburgerRect;
  QAction* acClose;
  QLabel* lblText;
  QLabel* lblHeader;
  std::unique_ptr<TJvDesktopAlertButton> tbDropDown;
  TJvDesktopAlertButton* tbMinimize;
  TJvDesktopAlertButton* tbProperties;
  TAlertPaintBox* fPopupCtrl;
  TAlertPaintBox* fTest;
  int64_t fLastActiveProjectUpdate = 0;
  std::optional<TDesktopCommand> fNotificationSettings;
  bool fMoving = false;
  bool fDragging = false;
  QPoint fDragOffset;
};

// The panel module's start-up: every gradient panel and button paints flat, and the project entries get their
// three menu images. FinalizeQuillonAlertForm frees the images.
void InitializeQuillonAlertForm();
void FinalizeQuillonAlertForm();
