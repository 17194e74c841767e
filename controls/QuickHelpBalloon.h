#pragma once

#include "base/Flags.h"
#include "controls/BalloonLayout.h"
#include "graphics/Colors.h"
#include "graphics/FontStyles.h"
#include "graphics/ImageList.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

// Hints shown as balloons: a body with rounded corners and a stem whose tip points at an anchor, an optional
// icon, a header, the message, a row of links and a close button. TQuickHelpBalloonHint shows one balloon at a
// time anchored at a control, a point of a window or a rectangle of the screen; with UseBalloonAsApplicationHint
// the tool tips of every control are shown as balloons too. GUI thread only.

class QPropertyAnimation;
class QTimer;
class TQuickHelpBalloonHint;

enum class TJvIconKind { ikCustom, ikNone, ikApplication, ikError, ikInformation, ikQuestion, ikWarning };
enum class TJvBalloonOption {
  boUseDefaultHeader,
  boUseDefaultIcon,
  boUseDefaultImageIndex,
  boShowCloseBtn,
  boCustomAnimation,
  boPlaySound
};
using TJvBalloonOptions = TSet<TJvBalloonOption>;
enum class TJvApplicationHintOption { ahShowHeaderInHint, ahShowIconInHint, ahPlaySound };
using TJvApplicationHintOptions = TSet<TJvApplicationHintOption>;
enum class TJvAnimationStyle {
  atNone,
  atSlide,
  atRoll,
  atRollHorNeg,
  atRollHorPos,
  atRollVerNeg,
  atRollVerPos,
  atSlideHorNeg,
  atSlideHorPos,
  atSlideVerNeg,
  atSlideVerPos,
  atCenter,
  atBlend
};
// A clicked link (LinkIndex counted over all links from 0); CloseHint comes in true.
using THintQueryEvent = std::function<void(TQuickHelpBalloonHint* Sender, int LinkIndex, bool& CloseHint)>;

// What the next balloon of a component shows.
struct THintData {
  // The window the balloon is anchored to; none: AnchorPoint is in screen coordinates.
  QPointer<QWidget> AnchorWindow;
  // The anchor in AnchorWindow's coordinates (the screen's without one); once shown, the balloon's top-left.
  QPoint AnchorPoint;
  QPoint StemPoint;  // once shown: the stem tip, in the same coordinates
  QString Header;
  QString Text;  // with the syntax of SplitHintText
  TJvIconKind IconKind = TJvIconKind::ikNone;
  int ImageIndex = -1;  // for ikCustom
  int VisibleTime = 0;  // ms; 0 or less: stays
  bool ShowCloseButton = false;
  TJvAnimationStyle AnimationStyle = TJvAnimationStyle::atNone;
  uint32_t AnimationTime = 0;
  int SwitchHeight = 0;  // the anchor's height
};

// Program-wide settings. The fonts are made at first use from the screen's hint font (the message, without bold)
// and "Tahoma" 17 pixels in the hot-track colour (the header).
TColoredFont& BalloonMessageFont();
TColoredFont& BalloonHeaderFont();
// The widest header and message in pixels; 0: half the screen's width.
extern int BalloonHintMaxWidth;
// While off, application hints are shown only for texts that begin with "!".
extern bool ShowAllHints;
// The component whose balloon is shown.
extern TQuickHelpBalloonHint* CurrentBalloonHint;
// How long an application hint stays: every layout sets it to 100 ms per character of the whole text.
extern int ApplicationHintHidePause;

// The balloon window of application hints, and the base of a component's balloon.
class TQuickHelpBalloonWindow : public QWidget {
  Q_OBJECT
public:
  explicit TQuickHelpBalloonWindow(QWidget* AOwner = nullptr);

  // The layout of the hint (AData none: an application hint with the settings of the main component); the
  // result holds the stem offset: moved by the anchor point, the stem tip lands on it. MaxWidth is not used.
  QRect CalcHintRect(int MaxWidth, const QString& AHint, const THintData* AData);
  virtual QRect CalcHintRectW(int MaxWidth, const QString& AHint, const THintData* AData);
  // Shows an application hint at the rectangle that CalcHintRect gave, moved by the anchor point.
  void ActivateHint(QRect Rect, const QString& AHint);

  // The stem tip of the window's current bounds.
  QPoint StemPointPosition() const { return StemPointOf(fGeometry, geometry()); }
  const TBalloonGeometry& Geometry() const { return fGeometry; }
  const QString& Msg() const { return FMsg; }
  const QString& Header() const { return FHeader; }
  bool ShowHeader() const { return FShowHeader; }
  bool ShowIcon() const { return FShowIcon; }

protected:
  virtual void AssignMessageFont(TColoredFont& Font) const;
  virtual void AssignHeaderFont(TColoredFont& Font) const;
  virtual void MeasureHeader(int MaxWidth, int& Width, int& Height) const;
  virtual void MeasureMessage(int MaxWidth, int& Width, int& Height) const;
  virtual void InitFromData(const THintData* AData);
  // The width of the link row (none here).
  virtual int MeasureLinks() const;
  // The icon at its place; the base draws the main component's default icon.
  virtual void DrawIcon(QPainter& canvas);

  // Applies the balloon's shape while the position is chosen (not bpAuto).
  void UpdateBalloonRegion();
  // The work area the balloon is fitted into: the primary screen's.
  static QRect WorkArea();
  void paintEvent(QPaintEvent* event) override;
  void PaintBackground(QPainter& canvas);
  void PaintTexts(QPainter& canvas);

  TBalloonGeometry fGeometry;  // the current position, switch height, stem sizes and parts
  bool FShowIcon = false;
  bool FShowLinks = false;
  bool FShowHeader = false;
  QString FMsg;
  QString FHeader;
  QSize FImageSize;
  bool FShowCloseBtn = false;
  bool FIsMultiLineMsg = false;
  bool FUseRegion = false;
  QColor fHintColor;
  QFont fCanvasFont;  // the screen's hint font: the link row's height
};

// The balloon of a component: its own icon, the close button and the links, clicks reported to the component.
class TQuickHelpBalloonWindowEx : public TQuickHelpBalloonWindow {
  Q_OBJECT
public:
  // States of the close button and the links.
  static constexpr int Flat = 0x4000;
  static constexpr int Hot = 0x1000;
  static constexpr int Pushed = 0x200;

  explicit TQuickHelpBalloonWindowEx(TQuickHelpBalloonHint* Ctrl);

  // Fits R into the work area, places it inside the virtual screen and shows it without activation (faded in
  // over the animation time unless the style is atNone); stays hidden while the anchor window is hidden or
  // minimised.
  void ShowBalloon(QRect R);
  // Fades out over 100 ms and hides.
  void HideBalloon();
  void StopAnimation();

  int CloseState() const { return FCloseState; }
  int LinkState(int index) const { return fLinkState.at(static_cast<size_t>(index)); }
  const TLinkPlacement& LinkRects() const { return fLinkRects; }
  const QStringList& LinkText() const { return fLinkText; }
  bool IsAnchored() const { return FIsAnchored; }

protected:
  void InitFromData(const THintData* AData) override;
  int MeasureLinks() const override;
  void DrawIcon(QPainter& canvas) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
  static std::vector<int> LinkWidths(const QStringList& links);
  // fLinkState has one entry per link text.
  const QString& LinkTextAt(size_t index) const;
  void PlaceLinkRow();
  void SetCloseState(int state);
  void SetLinkState(size_t index, int state);
  void Animate(double from, double to, int ms, bool hideAtEnd);

  TQuickHelpBalloonHint* FCtrl;
  int FCloseState = Flat;
  int FImageIndex = -1;
  TJvIconKind FIconKind = TJvIconKind::ikNone;
  uint32_t FAnimationTime = 0;
  TJvAnimationStyle FAnimationStyle = TJvAnimationStyle::atNone;
  bool FIsAnchored = false;
  std::vector<int> fLinkState;
  TLinkPlacement fLinkRects;
  QStringList fLinkText;
  QPointer<QPropertyAnimation> fAnimation;
};

// The component: one balloon at a time.
class TQuickHelpBalloonHint : public QObject {
  Q_OBJECT
public:
  using TNotifyEvent = std::function<void(TQuickHelpBalloonHint* Sender)>;
  using TMouseEvent = std::function<void(TQuickHelpBalloonHint* Sender, const QMouseEvent& Event)>;
  using TCloseQueryEvent = std::function<void(TQuickHelpBalloonHint* Sender, bool& CanClose)>;

  explicit TQuickHelpBalloonHint(QObject* AOwner = nullptr);
  ~TQuickHelpBalloonHint() override;

  // A balloon without icon at the bottom centre of the control; nothing for no control.
  void ActivateHint(QWidget* ACtrl, const QString& AHint, const QString& AHeader = QString(), int VisibleTime = 0);
  // With image AImageIndex of Images.
  void ActivateHint(QWidget* ACtrl, const QString& AHint, int AImageIndex, const QString& AHeader = QString(),
                    int VisibleTime = 0);
  // With a standard icon; this one always hides after 10,000 ms, whatever VisibleTime says.
  void ActivateHint(QWidget* ACtrl, const QString& AHint, TJvIconKind AIconKind, const QString& AHeader = QString(),
                    int VisibleTime = 0);
  // At a point of a window (its coordinates).
  void ActivateHintPos(QWidget* AAnchorWindow, QPoint AAnchorPosition, const QString& AHeader, const QString& AHint,
                       int VisibleTime = 0, TJvIconKind AIconKind = TJvIconKind::ikInformation,
                       int AImageIndex = -1);
  // Under the bottom centre of a rectangle of the screen.
  void ActivateHintRect(const QRect& ARect, const QString& AHeader, const QString& AHint, int VisibleTime = 0,
                        TJvIconKind AIconKind = TJvIconKind::ikInformation, int AImageIndex = -1);
  // Hides the balloon and raises OnClose; nothing when none is shown.
  void CancelHint();

  bool Active() const { return FActive; }
  const THintData& Data() const { return FData; }
  TQuickHelpBalloonWindowEx& HintWindow() const { return *FHint; }

  TJvBalloonOptions Options() const { return fOptions; }
  void SetOptions(TJvBalloonOptions Value) { fOptions = Value; }
  TJvApplicationHintOptions ApplicationHintOptions() const { return fApplicationHintOptions; }
  void SetApplicationHintOptions(TJvApplicationHintOptions Value) { fApplicationHintOptions = Value; }
  const QString& DefaultHeader() const { return fDefaultHeader; }
  void SetDefaultHeader(const QString& Value) { fDefaultHeader = Value; }
  TJvIconKind DefaultIcon() const { return fDefaultIcon; }
  void SetDefaultIcon(TJvIconKind Value) { fDefaultIcon = Value; }
  int DefaultImageIndex() const { return fDefaultImageIndex; }
  void SetDefaultImageIndex(int Value) { fDefaultImageIndex = Value; }
  TJvBalloonPosition DefaultBalloonPosition() const { return fDefaultBalloonPosition; }
  void SetDefaultBalloonPosition(TJvBalloonPosition Value) { fDefaultBalloonPosition = Value; }
  TJvAnimationStyle CustomAnimationStyle() const { return fCustomAnimationStyle; }
  void SetCustomAnimationStyle(TJvAnimationStyle Value) { fCustomAnimationStyle = Value; }
  uint32_t CustomAnimationTime() const { return fCustomAnimationTime; }
  void SetCustomAnimationTime(uint32_t Value) { fCustomAnimationTime = Value; }
  // Images for ikCustom; not owned: the list must outlive the component or be cleared first.
  const TCustomImageList* Images() const { return fImages; }
  void SetImages(const TCustomImageList* Value) { fImages = Value; }
  // The link texts of the next balloon.
  const QStringList& Links() const { return fLinks; }
  void SetLinks(const QStringList& Value) { fLinks = Value; }
  // Shared by all components.
  bool UseBalloonAsApplicationHint() const;
  void SetUseBalloonAsApplicationHint(bool Value);

  TNotifyEvent OnBalloonClick;  // a click outside the close button and the links
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TCloseQueryEvent OnCloseBtnClick;
  THintQueryEvent OnHintBtnClick;
  TNotifyEvent OnClose;        // after a balloon was hidden
  TNotifyEvent OnHintTimeOut;  // after the hide timer hid it

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  // Shows the balloon under the middle of a control with these texts, icon and time.
  void ActivateAtControl(QWidget* ACtrl, const QString& AHint, const QString& AHeader, TJvIconKind AIconKind,
                         int AImageIndex, int VisibleTime);
  void ShowFromData();
  void HookAnchorWindow();
  void UnhookAnchorWindow();
  void StartHideTimer(int ms);
  void StopHideTimer();
  void HideTimerExpired();
  void FollowAnchor();

  std::unique_ptr<TQuickHelpBalloonWindowEx> FHint;
  bool FActive = false;
  THintData FData;
  QTimer* FTimer;
  QPointer<QWidget> fHookedWindow;
  QStringList fLinks;
  TJvBalloonOptions fOptions{TJvBalloonOption::boShowCloseBtn};
  TJvApplicationHintOptions fApplicationHintOptions{TJvApplicationHintOption::ahShowHeaderInHint,
                                                    TJvApplicationHintOption::ahShowIconInHint};
  QString fDefaultHeader;
  TJvIconKind fDefaultIcon = TJvIconKind::ikInformation;
  int fDefaultImageIndex = -1;
  TJvBalloonPosition fDefaultBalloonPosition = TJvBalloonPosition::bpAuto;
  TJvAnimationStyle fCustomAnimationStyle = TJvAnimationStyle::atBlend;
  uint32_t fCustomAnimationTime = 100;
  const TCustomImageList* fImages = nullptr;

  friend class TQuickHelpBalloonWindowEx;
};

// The process-wide state of the balloons: the components, the default icons, the sounds and the application
// hints. Made by the first GetGlobalCtrl, deleted with the application (DeleteWithApplication).
class TGlobalCtrl : public QObject {
  Q_OBJECT
public:
  TGlobalCtrl();
  ~TGlobalCtrl() override;

  // 0 x 0 for ikNone; a valid image of the main component's list has the list's size; everything else 16 x 16.
  QSize HintImageSize() const;
  QSize HintImageSize(TJvIconKind AIconKind, int AImageIndex) const;
  // A valid ikCustom image from the main component's list; any other ikCustom the information icon; a standard
  // kind its default icon; ikNone nothing.
  void DrawHintImage(QPainter& Canvas, int X, int Y, TColor ABkColor) const;
  void DrawHintImage(QPainter& Canvas, int X, int Y, TJvIconKind AIconKind, int AImageIndex,
                     TColor ABkColor) const;
  // The system has no sound scheme here: every kind sounds the beep.
  void PlaySound(TJvIconKind AIconKind) const;

  TColor BkColor() const { return FBkColor; }
  void SetBkColor(TColor Value) { FBkColor = Value; }
  bool UseBalloonAsApplicationHint() const { return FUseBalloonAsApplicationHint; }
  // On: every control's tool tip is shown as a balloon; off: the platform's tool tips again.
  void SetUseBalloonAsApplicationHint(bool Value);

  // The first registered component; with none, a default component made once.
  TQuickHelpBalloonHint* MainCtrl();
  const TQuickHelpBalloonHint* MainCtrl() const { return const_cast<TGlobalCtrl*>(this)->MainCtrl(); }
  void RegisterBalloonHint(TQuickHelpBalloonHint* Component);
  // Removes it; when none is left, application hints are switched off.
  void UnregisterBalloonHint(TQuickHelpBalloonHint* Component);

  // The window of application hints, while they are on.
  TQuickHelpBalloonWindow* ApplicationHintWindow() const { return fHintWindow.get(); }
  // Shows the tool tip of the control as an application hint with its anchor below the pointer.
  void ShowApplicationHint(QWidget* control, QPoint globalPos);
  void CancelApplicationHint();

protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void LoadDefaultIcons();

  TColor FBkColor;
  QList<TQuickHelpBalloonHint*> FCtrls;
  TCustomImageList FDefaultImages{16, 16};
  bool FUseBalloonAsApplicationHint = false;
  std::unique_ptr<TQuickHelpBalloonHint> fDefaultCtrl;
  std::unique_ptr<TQuickHelpBalloonWindow> fHintWindow;
  QPointer<QWidget> fHintControl;  // the control whose tool tip is shown
  QTimer* fHideTimer;
};

TGlobalCtrl* GetGlobalCtrl();
// The pointer's height: an application hint's anchor lies this far below the pointer.
int CursorHeight();
