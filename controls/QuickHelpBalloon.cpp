/*
 * Shows balloon-shaped hints. TQuickHelpBalloonWindow measures a hint's header, message and icon,
 * has LayoutBalloon lay them out in fGeometry and paints them; TQuickHelpBalloonWindowEx adds
 * links, a close button, fading and mouse handling for the balloons of a TQuickHelpBalloonHint.
 * The component fills FData, asks its window for a rectangle (CalcHintRectW), shows it at the
 * anchor, follows the anchor's window through an event filter and hides it on a timer. One
 * TGlobalCtrl, created on first use, keeps the registered components (the first supplies the
 * defaults) and the default icons; while balloons serve as application hints, it also turns the
 * application's tool tip events into balloons.
 */
#include "QuickHelpBalloon.h"

#include "base/ApplicationEnd.h"
#include "controls/PlainText.h"
#include "graphics/AeroPaint.h"
#include "graphics/MirelFrmUtils.h"

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <climits>

// 0 lets CalcHintRectW use half the primary screen's width.
int BalloonHintMaxWidth = 0;
// When false, only application hints whose text starts with '!' show.
bool ShowAllHints = true;
// Set by ShowFromData and cleared by CancelHint of the same component; an application hint cancels
// it, so only one balloon shows.
TQuickHelpBalloonHint* CurrentBalloonHint = nullptr;
// Milliseconds an application hint stays up. CalcHintRectW overwrites it at 100 per character: a
// 30-character hint stays 3000 ms.
int ApplicationHintHidePause = 2500;

namespace {

using enum TJvIconKind;

constexpr int FadeOutTime = 100;  // ms
// The visible time forced by the icon-kind overload of ActivateHint, which ignores the time it is
// given.
constexpr int IconKindTimeOut = 10000;
const QColor FrameColor(192, 192, 192);
const QColor LinkColor(0, 0, 255);
const QString LinkSeparator = QStringLiteral(" | ");

// A QPointer, so that once the control has been deleted with the application, a component's
// destructor sees null and skips unregistering.
QPointer<TGlobalCtrl>& GlobalCtrlPointer() {
  static QPointer<TGlobalCtrl> ctrl;
  return ctrl;
}

QSize MeasureText(const QFont& font, int maxWidth, const QString& text) {
  // An empty text measures 0 x 0, so a missing header or message takes no room.
  if (text.isEmpty())
    return {0, 0};
  const QFontMetrics metrics(font);
  // Only the width limits the text; the height is large enough that wrapping never runs out of
  // rows. The flags match DrawText's, so the drawn text fills what was measured.
  return metrics.boundingRect(QRect(0, 0, maxWidth, INT_MAX / 2), Qt::TextWordWrap | Qt::TextExpandTabs, text).size();
}

void DrawText(QPainter& canvas, const TColoredFont& font, const QRect& rect, const QString& text) {
  canvas.setFont(font.Font);
  canvas.setPen(ToQColor(font.Color));
  // TextDontClip lets glyphs that reach past the measured rectangle still paint.
  canvas.drawText(rect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap | Qt::TextExpandTabs | Qt::TextDontClip,
                  text);
}

// The image's size, from the given list for a valid custom image.
QSize ImageSizeFrom(const TCustomImageList* images, TJvIconKind kind, int index) {
  // A custom image with an index outside its list, and any standard kind, take the 16 x 16 of the
  // default icons.
  if (kind == ikNone)
    return {0, 0};
  if (kind == ikCustom && images && index >= 0 && index < images->Count())
    return {images->Width(), images->Height()};
  return {16, 16};
}

// The default icon list's entry of a standard kind.
int DefaultIconIndex(TJvIconKind kind) {
  // The indexes follow the order of LoadDefaultIcons: application, critical, information,
  // question, warning. ikInformation and any other kind give 2.
  switch (kind) {
  case ikApplication:
    return 0;
  case ikError:
    return 1;
  case ikQuestion:
    return 3;
  case ikWarning:
    return 4;
  default:
    return 2;  // information
  }
}

int WidestLineWidth(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  int widest = 0;
  // Splits at each CR or LF on its own; the empty piece between CR and LF measures 0 and changes
  // nothing.
  for (const QString& line : text.split(QRegularExpression(QStringLiteral("[\r\n]"))))
    widest = std::max(widest, metrics.horizontalAdvance(line));
  return widest;
}

// The close button: a cross, on a light square while hot and a darker one while pushed as well.
void DrawCloseButton(QPainter& canvas, const QRect& rect, int state) {
  using W = TQuickHelpBalloonWindowEx;
  canvas.save();
  canvas.setRenderHint(QPainter::Antialiasing);
  // The bits combine: a pushed button shows its darker square only while it is also hot, and a
  // flat one shows only the cross.
  if (state & W::Hot) {
    canvas.setPen(QColor(160, 160, 160));
    canvas.setBrush((state & W::Pushed) ? QColor(204, 204, 204) : QColor(232, 232, 232));
    // The half-pixel inset puts the antialiased one-pixel outline on pixel centres.
    canvas.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
  }
  canvas.setPen(QPen(QColor(80, 80, 80), 1.6, Qt::SolidLine, Qt::RoundCap));
  const QRectF cross = QRectF(rect).adjusted(4.5, 4.5, -4.5, -4.5);
  canvas.drawLine(cross.topLeft(), cross.bottomRight());
  canvas.drawLine(cross.topRight(), cross.bottomLeft());
  canvas.restore();
}

}  // namespace

TColoredFont& BalloonMessageFont() {
  // Built once, at the first call, from the tool tip font and palette. The reference is not const,
  // so a change made through it applies to every later measure and paint.
  static TColoredFont font = [] {
    QFont f = QToolTip::font();
    f.setBold(false);
    return TColoredFont{f, FromQColor(QToolTip::palette().color(QPalette::ToolTipText))};
  }();
  return font;
}

TColoredFont& BalloonHeaderFont() {
  static TColoredFont font = [] {
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(17);
    f.setStyleStrategy(QFont::PreferAntialias);
    return TColoredFont{f, FromQColor(QApplication::palette().color(QPalette::Link))};
  }();
  return font;
}

// Scaled to the screen's DPI. It serves as the drop below the pointer for application hints and as
// their switch height.
int CursorHeight() {
  return ScaleForDpi(20);
}

// ---------------------------------------------------------------------------------------------------------------
// TQuickHelpBalloonWindow

TQuickHelpBalloonWindow::TQuickHelpBalloonWindow(QWidget* AOwner)
    : QWidget(AOwner, Qt::ToolTip | Qt::FramelessWindowHint) {
  // Showing the hint leaves focus with the window under the pointer.
  setAttribute(Qt::WA_ShowWithoutActivating);
  setMouseTracking(true);
}

QRect TQuickHelpBalloonWindow::CalcHintRect(int MaxWidth, const QString& AHint, const THintData* AData) {
  return CalcHintRectW(MaxWidth, AHint, AData);
}

// The MaxWidth argument is ignored; the width comes from BalloonHintMaxWidth or from half of the
// primary screen.
QRect TQuickHelpBalloonWindow::CalcHintRectW(int, const QString& AHint, const THintData* AData) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int maxWidth = BalloonHintMaxWidth > 0 ? BalloonHintMaxWidth : screen->geometry().width() / 2;
  // Only after LayoutBalloon has filled fGeometry does FUseRegion let UpdateBalloonRegion set a
  // mask from it.
  FUseRegion = false;
  // Must come first: it resets the header, icon and flags from the main component, and the hint
  // text's own header then overrides that header.
  InitFromData(AData);
  ApplicationHintHidePause = 100 * static_cast<int>(AHint.size());
  const THintText split = SplitHintText(AHint);
  FMsg = split.Message;
  if (split.Separated)
    FHeader = split.Header;
  // A null AData marks an application hint. Its header shows only with ahShowHeaderInHint and when
  // a header, its own or the default, is not empty.
  if (!AData) {
    // an application hint: its own header after a separator, else the default header
    const bool headers = GetGlobalCtrl()->MainCtrl()->ApplicationHintOptions().Contains(
        TJvApplicationHintOption::ahShowHeaderInHint);
    FShowHeader = headers && !FHeader.isEmpty();
  }
  FIsMultiLineMsg = IsMultiLineText(FMsg);

  // The measures go to LayoutBalloon, which fills fGeometry with the places of the icon, texts,
  // links and close button. It returns the balloon's rectangle relative to the anchor point, so
  // callers translate it to the anchor.
  TBalloonMeasures m;
  m.ShowIcon = FShowIcon;
  m.ImageSize = FImageSize;
  m.ShowHeader = FShowHeader;
  if (FShowHeader)
    MeasureHeader(maxWidth, m.HeaderSize.rwidth(), m.HeaderSize.rheight());
  MeasureMessage(maxWidth, m.MessageSize.rwidth(), m.MessageSize.rheight());
  m.MultiLineMessage = FIsMultiLineMsg;
  m.ShowLinks = FShowLinks;
  m.LinkHeight = QFontMetrics(fCanvasFont).height();
  m.LinkRowWidth = MeasureLinks();
  m.ShowCloseBtn = FShowCloseBtn;
  // The close button is a square of the style's small icon size.
  const int small = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
  m.CloseBtnSize = QSize(small, small);
  const QRect r = LayoutBalloon(m, fGeometry);
  FUseRegion = true;
  return r;
}

void TQuickHelpBalloonWindow::AssignMessageFont(TColoredFont& Font) const {
  Font = BalloonMessageFont();
}

void TQuickHelpBalloonWindow::AssignHeaderFont(TColoredFont& Font) const {
  Font = BalloonHeaderFont();
}

void TQuickHelpBalloonWindow::MeasureHeader(int MaxWidth, int& Width, int& Height) const {
  TColoredFont font;
  AssignHeaderFont(font);
  const QSize size = MeasureText(font.Font, MaxWidth, FHeader);
  Width = size.width();
  Height = size.height();
}

void TQuickHelpBalloonWindow::MeasureMessage(int MaxWidth, int& Width, int& Height) const {
  TColoredFont font;
  AssignMessageFont(font);
  const QSize size = MeasureText(font.Font, MaxWidth, FMsg);
  Width = size.width();
  Height = size.height();
}

// The application hint window has no links, so its link row takes no width.
int TQuickHelpBalloonWindow::MeasureLinks() const {
  return 0;
}

// The data is unused: application hints take all their settings from the main component.
void TQuickHelpBalloonWindow::InitFromData(const THintData*) {
  using enum TJvApplicationHintOption;
  TGlobalCtrl* global = GetGlobalCtrl();
  const TQuickHelpBalloonHint* main = global->MainCtrl();
  const TJvIconKind icon = main->DefaultIcon();
  // An icon shows only with the option, for a kind other than ikNone, and, for a custom kind, with
  // a default image index of at least 0.
  FShowIcon = main->ApplicationHintOptions().Contains(ahShowIconInHint) && icon != ikNone &&
              !(icon == ikCustom && main->DefaultImageIndex() < 0);
  FShowHeader = main->ApplicationHintOptions().Contains(ahShowHeaderInHint) && !main->DefaultHeader().isEmpty();
  FHeader = main->DefaultHeader();
  FShowLinks = false;
  FShowCloseBtn = false;
  fGeometry.Position = main->DefaultBalloonPosition();
  FImageSize = global->HintImageSize();
  fGeometry.SwitchHeight = CursorHeight();
  fCanvasFont = QToolTip::font();
  fHintColor = QToolTip::palette().color(QPalette::ToolTipBase);
}

void TQuickHelpBalloonWindow::ActivateHint(QRect Rect, const QString& AHint) {
  if (!ShowAllHints && !AHint.startsWith(u'!'))
    return;
  // Hides a component's balloon first, so an application hint never shows beside it.
  if (CurrentBalloonHint)
    CurrentBalloonHint->CancelHint();
  if (isVisible())
    hide();
  // Right to left, the rectangle moves right by the widest line of the hint plus 5 pixels.
  if (isRightToLeft())
    Rect.translate(WidestLineWidth(BalloonMessageFont().Font, AHint) + 5, 0);
  // Fitting comes before the mask because UpdateBalloonRegion reads the geometry that FitPosition
  // left.
  FitPosition(fGeometry, Rect, WorkArea());
  UpdateBalloonRegion();
  setGeometry(Rect.adjusted(0, 0, 0, 4));
  const TQuickHelpBalloonHint* main = GetGlobalCtrl()->MainCtrl();
  if (main->ApplicationHintOptions().Contains(TJvApplicationHintOption::ahPlaySound))
    GetGlobalCtrl()->PlaySound(main->DefaultIcon());
  show();
  update();
}

void TQuickHelpBalloonWindow::UpdateBalloonRegion() {
  // A balloon placed with bpAuto gets no mask, and neither does one whose layout has not finished.
  if (FUseRegion && fGeometry.Position != TJvBalloonPosition::bpAuto)
    setMask(BalloonRegion(fGeometry));
}

QRect TQuickHelpBalloonWindow::WorkArea() {
  // Always the primary screen's work area, whichever screen the pointer is on.
  return QGuiApplication::primaryScreen()->availableGeometry();
}

void TQuickHelpBalloonWindow::PaintBackground(QPainter& canvas) {
  QRegion shape = BalloonRegion(fGeometry);
  if (shape.isEmpty())
    shape = QRegion(rect());
  // the outline: the pixels of the shape with a neighbour outside it
  const QRegion inner = shape & shape.translated(1, 0) & shape.translated(-1, 0) & shape.translated(0, 1) &
                        shape.translated(0, -1);
  canvas.setClipRegion(shape);
  canvas.fillRect(rect(), fHintColor);
  canvas.setClipRegion(shape - inner);
  canvas.fillRect(rect(), FrameColor);
  canvas.setClipping(false);
}

void TQuickHelpBalloonWindow::DrawIcon(QPainter& canvas) {
  if (FShowIcon)
    GetGlobalCtrl()->DrawHintImage(canvas, fGeometry.IconPos.x(), fGeometry.IconPos.y(), FromQColor(fHintColor));
}

void TQuickHelpBalloonWindow::PaintTexts(QPainter& canvas) {
  TColoredFont font;
  AssignMessageFont(font);
  DrawText(canvas, font, fGeometry.MsgRect, FMsg);
  if (FShowHeader) {
    AssignHeaderFont(font);
    DrawText(canvas, font, fGeometry.HeaderRect, FHeader);
  }
}

void TQuickHelpBalloonWindow::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  PaintBackground(canvas);
  DrawIcon(canvas);
  PaintTexts(canvas);
}

// ---------------------------------------------------------------------------------------------------------------
// TQuickHelpBalloonWindowEx

TQuickHelpBalloonWindowEx::TQuickHelpBalloonWindowEx(TQuickHelpBalloonHint* Ctrl) : FCtrl(Ctrl) {
  // A tool window that never takes focus. ShowBalloon sets the flags again for each show.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
}

void TQuickHelpBalloonWindowEx::InitFromData(const THintData* AData) {
  fCanvasFont = QToolTip::font();
  fHintColor = QToolTip::palette().color(QPalette::ToolTipBase);
  FShowLinks = true;
  // AData is read without a check; ShowFromData always passes FData.
  FImageIndex = AData->ImageIndex;
  FIconKind = AData->IconKind;
  FHeader = AData->Header;
  FShowHeader = !FHeader.isEmpty();
  setWindowTitle(FHeader);  // the balloon's name in the desktop's window lists and to screen readers
  // Only index -1 hides a custom icon. A custom index of -2 keeps FShowIcon true, and DrawIcon
  // then draws the information icon.
  FShowIcon = FIconKind != ikNone && !(FIconKind == ikCustom && FImageIndex == -1);
  FShowCloseBtn = AData->ShowCloseButton;
  FAnimationTime = AData->AnimationTime;
  FAnimationStyle = AData->AnimationStyle;
  fGeometry.SwitchHeight = AData->SwitchHeight;
  // A balloon is anchored when it has an anchor window; ActivateHintRect gives it none.
  FIsAnchored = !AData->AnchorWindow.isNull();
  FImageSize = ImageSizeFrom(FCtrl->Images(), FIconKind, FImageIndex);
  fGeometry.Position = FCtrl->DefaultBalloonPosition();
}

void TQuickHelpBalloonWindowEx::ShowBalloon(QRect R) {
  // The links are copied when the balloon shows, so fLinkState and fLinkRects stay the size of
  // this list even if the component's links change afterwards.
  fLinkText = FCtrl->Links();
  fLinkState.assign(static_cast<size_t>(fLinkText.size()), 0);
  FCloseState = Flat;
  FitPosition(fGeometry, R, WorkArea());
  PlaceLinkRow();
  // Stopping and deleting a running fade-out keeps its finished handler from hiding the new
  // balloon.
  StopAnimation();
  if (isVisible())
    hide();
  // anchored: a tool window kept above its anchor's window; otherwise above every window
  Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus;
  if (!FIsAnchored)
    flags |= Qt::WindowStaysOnTopHint;
  // Qt hides a widget when its flags are set, so they are set only when they change.
  if (windowFlags() != flags)
    setWindowFlags(flags);
  R = KeepRectInside(R, QGuiApplication::primaryScreen()->virtualGeometry());
  setGeometry(R);
  UpdateBalloonRegion();
  const QWidget* anchor = FCtrl->Data().AnchorWindow;
  // Behind a hidden or minimised anchor, the balloon gets its geometry but does not show; the
  // event filter shows it once the anchor's window shows again.
  if (anchor && (!anchor->isVisible() || anchor->isMinimized()))
    return;
  // winId creates the native window, so windowHandle is not null on the next line.
  winId();
  // The transient parent keeps the balloon above its anchor's window; an unanchored balloon has
  // none.
  windowHandle()->setTransientParent(anchor ? anchor->window()->windowHandle() : nullptr);
  // the newest systems' animation: every style but atNone blends
  const bool blend = FAnimationStyle != TJvAnimationStyle::atNone && FAnimationTime > 0;
  // A blended balloon starts fully transparent and fades in over FAnimationTime.
  setWindowOpacity(blend ? 0.0 : 1.0);
  show();
  raise();
  if (blend)
    Animate(0.0, 1.0, static_cast<int>(FAnimationTime), false);
  update();
}

void TQuickHelpBalloonWindowEx::HideBalloon() {
  if (isVisible())
    Animate(windowOpacity(), 0.0, FadeOutTime, true);
}

void TQuickHelpBalloonWindowEx::StopAnimation() {
  if (fAnimation)
    fAnimation->stop();
  delete fAnimation;
}

void TQuickHelpBalloonWindowEx::Animate(double from, double to, int ms, bool hideAtEnd) {
  StopAnimation();
  // Owned by the window; DeleteWhenStopped frees it once it ends.
  fAnimation = new QPropertyAnimation(this, "windowOpacity", this);
  fAnimation->setStartValue(from);
  fAnimation->setEndValue(to);
  fAnimation->setDuration(ms);
  if (hideAtEnd)
    connect(fAnimation, &QPropertyAnimation::finished, this, [this] {
      hide();
      setWindowOpacity(1.0);
    });
  fAnimation->start(QAbstractAnimation::DeleteWhenStopped);
}

const QString& TQuickHelpBalloonWindowEx::LinkTextAt(size_t index) const {
  return fLinkText[static_cast<qsizetype>(index)];
}

std::vector<int> TQuickHelpBalloonWindowEx::LinkWidths(const QStringList& links) {
  const QFontMetrics metrics(BalloonMessageFont().Font);
  std::vector<int> widths;
  for (const QString& text : links)
    widths.push_back(text.isEmpty() ? 0 : metrics.horizontalAdvance(text));
  return widths;
}

int TQuickHelpBalloonWindowEx::MeasureLinks() const {
  // Measures the component's current links, since CalcHintRectW runs before ShowBalloon copies
  // them into fLinkText.
  return LinkRowWidth(LinkWidths(FCtrl->Links()));
}

void TQuickHelpBalloonWindowEx::PlaceLinkRow() {
  const int separator = QFontMetrics(BalloonMessageFont().Font).horizontalAdvance(LinkSeparator);
  // Uses the link row that layout and fitting left in fGeometry, so it must follow FitPosition.
  fLinkRects = PlaceLinks(fGeometry.LinkRect, LinkWidths(fLinkText), separator);
}

void TQuickHelpBalloonWindowEx::DrawIcon(QPainter& canvas) {
  if (!FShowIcon)
    return;
  const QPoint at = fGeometry.IconPos;
  const TCustomImageList* images = FCtrl->Images();
  // A custom index outside the list, or a missing list, falls back to the information icon.
  if (FIconKind == ikCustom && images && FImageIndex >= 0 && FImageIndex < images->Count())
    images->Draw(canvas, at.x(), at.y(), FImageIndex);
  else
    GetGlobalCtrl()->DrawHintImage(canvas, at.x(), at.y(), FIconKind == ikCustom ? ikInformation : FIconKind, -1,
                                   FromQColor(fHintColor));
}

void TQuickHelpBalloonWindowEx::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  PaintBackground(canvas);
  DrawIcon(canvas);
  if (FShowCloseBtn)
    DrawCloseButton(canvas, fGeometry.CloseBtnRect, FCloseState);
  PaintTexts(canvas);

  QFont font = BalloonMessageFont().Font;
  // Links paint after the texts, each one underlined while hot; empty links take no place and are
  // skipped.
  for (size_t i = 0; i < fLinkState.size(); ++i) {
    if (LinkTextAt(i).isEmpty())
      continue;
    font.setUnderline(fLinkState[i] == Hot);
    canvas.setFont(font);
    canvas.setPen(LinkColor);
    canvas.drawText(fLinkRects.Links[i], Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, LinkTextAt(i));
  }
  font.setUnderline(false);
  canvas.setFont(font);
  for (const QRect& separator : fLinkRects.Separators)
    canvas.drawText(separator, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, LinkSeparator);
}

void TQuickHelpBalloonWindowEx::SetCloseState(int state) {
  // Repaints only the button's rectangle, and only on a change.
  if (state == FCloseState)
    return;
  FCloseState = state;
  update(fGeometry.CloseBtnRect);
}

void TQuickHelpBalloonWindowEx::SetLinkState(size_t index, int state) {
  if (fLinkState[index] == state)
    return;
  fLinkState[index] = state;
  update(fLinkRects.Links[index]);
}

void TQuickHelpBalloonWindowEx::mouseMoveEvent(QMouseEvent* event) {
  QWidget::mouseMoveEvent(event);
  // The component's handler sees every move before the hover states are updated.
  if (FCtrl->OnMouseMove)
    FCtrl->OnMouseMove(FCtrl, *event);
  const QPoint pos = event->position().toPoint();
  // Over the button the state becomes hot and keeps any press; anywhere else it becomes flat,
  // dropping the press, so a release off the button closes nothing.
  SetCloseState(FShowCloseBtn && fGeometry.CloseBtnRect.contains(pos) ? Flat | Hot | (FCloseState & Pushed)
                                                                       : Flat);
  for (size_t i = 0; i < fLinkState.size(); ++i)
    if (!LinkTextAt(i).isEmpty() && fLinkState[i] != Pushed)
      SetLinkState(i, fLinkRects.Links[i].contains(pos) ? Hot : Flat);
}

void TQuickHelpBalloonWindowEx::mousePressEvent(QMouseEvent* event) {
  QWidget::mousePressEvent(event);
  if (FCtrl->OnMouseDown)
    FCtrl->OnMouseDown(FCtrl, *event);
  // Any button reaches OnMouseDown, but only the left one changes states.
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint pos = event->position().toPoint();
  // The close button takes precedence over the links.
  if (FShowCloseBtn && fGeometry.CloseBtnRect.contains(pos)) {
    SetCloseState(FCloseState | Pushed);
    return;
  }
  for (size_t i = 0; i < fLinkState.size(); ++i)
    if (!LinkTextAt(i).isEmpty() && fLinkState[i] != Pushed && fLinkRects.Links[i].contains(pos))
      SetLinkState(i, Pushed);
}

void TQuickHelpBalloonWindowEx::mouseReleaseEvent(QMouseEvent* event) {
  if (FCtrl->OnMouseUp)
    FCtrl->OnMouseUp(FCtrl, *event);
  if (event->button() != Qt::LeftButton)
    return;
  const QPoint pos = event->position().toPoint();
  // With the close button pushed, a release over it cancels the hint unless OnCloseBtnClick clears
  // canClose. A release anywhere ends here, with no balloon click.
  if (FCloseState & Pushed) {
    SetCloseState(FCloseState & ~Pushed);
    if (fGeometry.CloseBtnRect.contains(pos)) {
      bool canClose = true;
      if (FCtrl->OnCloseBtnClick)
        FCtrl->OnCloseBtnClick(FCtrl, canClose);
      if (canClose)
        FCtrl->CancelHint();
    }
    return;
  }
  // The release goes to the link under the pointer, which turns hot again; OnHintBtnClick may keep
  // the balloon open by clearing closeHint.
  for (size_t i = 0; i < fLinkState.size(); ++i) {
    if (LinkTextAt(i).isEmpty() || !fLinkRects.Links[i].contains(pos))
      continue;
    SetLinkState(i, Hot);
    bool closeHint = true;
    if (FCtrl->OnHintBtnClick)
      FCtrl->OnHintBtnClick(FCtrl, static_cast<int>(i), closeHint);
    if (closeHint) {
      FCtrl->CancelHint();
      return;
    }
    break;  // links do not overlap, and the handler may have shown other links
  }
  // A plain click, or a link click that left the balloon open, also reaches OnBalloonClick.
  if (rect().contains(pos) && FCtrl->OnBalloonClick)
    FCtrl->OnBalloonClick(FCtrl);
}

void TQuickHelpBalloonWindowEx::mouseDoubleClickEvent(QMouseEvent* event) {
  QWidget::mouseDoubleClickEvent(event);
  if (FCtrl->OnDblClick)
    FCtrl->OnDblClick(FCtrl);
}

// ---------------------------------------------------------------------------------------------------------------
// TQuickHelpBalloonHint

TQuickHelpBalloonHint::TQuickHelpBalloonHint(QObject* AOwner)
    : QObject(AOwner), FHint(std::make_unique<TQuickHelpBalloonWindowEx>(this)), FTimer(new QTimer(this)) {
  // Hides once after VisibleTime (HideTimerExpired).
  FTimer->setSingleShot(true);
  connect(FTimer, &QTimer::timeout, this, [this] { HideTimerExpired(); });
  // Registration makes the first component created the one MainCtrl returns.
  GetGlobalCtrl()->RegisterBalloonHint(this);
}

TQuickHelpBalloonHint::~TQuickHelpBalloonHint() {
  // no events from a component that is going away: their handlers may belong to its owner, half destroyed
  OnClose = nullptr;
  CancelHint();
  StopHideTimer();
  // The global control may already be gone with the application.
  if (TGlobalCtrl* global = GlobalCtrlPointer())
    global->UnregisterBalloonHint(this);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* ACtrl, const QString& AHint, const QString& AHeader,
                                         int VisibleTime) {
  // No icon and no image index.
  ActivateAtControl(ACtrl, AHint, AHeader, ikNone, -1, VisibleTime);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* ACtrl, const QString& AHint, int AImageIndex,
                                         const QString& AHeader, int VisibleTime) {
  ActivateAtControl(ACtrl, AHint, AHeader, ikCustom, AImageIndex, VisibleTime);
}

void TQuickHelpBalloonHint::ActivateHint(QWidget* ACtrl, const QString& AHint, TJvIconKind AIconKind,
                                         const QString& AHeader, int) {
  ActivateAtControl(ACtrl, AHint, AHeader, AIconKind, -1, IconKindTimeOut);
}

void TQuickHelpBalloonHint::ActivateAtControl(QWidget* ACtrl, const QString& AHint, const QString& AHeader,
                                              TJvIconKind AIconKind, int AImageIndex, int VisibleTime) {
  // A null control changes nothing and keeps any balloon shown.
  if (!ACtrl)
    return;
  CancelHint();
  FData.Text = AHint;
  FData.Header = AHeader;
  FData.IconKind = AIconKind;
  FData.ImageIndex = AImageIndex;
  FData.VisibleTime = VisibleTime;
  QWidget* window = ACtrl->window();
  FData.AnchorWindow = window;
  // The bottom centre of the control in its window's coordinates: a 80 x 24 control at (10, 40)
  // gives (50, 64).
  FData.AnchorPoint = ACtrl->mapTo(window, QPoint(ACtrl->width() / 2, ACtrl->height()));
  FData.SwitchHeight = ACtrl->height();
  ShowFromData();
}

void TQuickHelpBalloonHint::ActivateHintPos(QWidget* AAnchorWindow, QPoint AAnchorPosition, const QString& AHeader,
                                            const QString& AHint, int VisibleTime, TJvIconKind AIconKind,
                                            int AImageIndex) {
  CancelHint();
  FData.AnchorWindow = AAnchorWindow;
  FData.AnchorPoint = AAnchorPosition;
  FData.Header = AHeader;
  FData.Text = AHint;
  FData.VisibleTime = VisibleTime;
  FData.IconKind = AIconKind;
  FData.ImageIndex = AImageIndex;
  // A point gives the layout no height to switch across.
  FData.SwitchHeight = 0;
  ShowFromData();
}

void TQuickHelpBalloonHint::ActivateHintRect(const QRect& ARect, const QString& AHeader, const QString& AHint,
                                             int VisibleTime, TJvIconKind AIconKind, int AImageIndex) {
  CancelHint();
  FData.AnchorWindow = nullptr;
  // Without an anchor window the point stays in screen coordinates: the bottom centre of the
  // rectangle.
  FData.AnchorPoint = QPoint((ARect.left() + Right(ARect)) / 2, Bottom(ARect));
  FData.Header = AHeader;
  FData.Text = AHint;
  FData.VisibleTime = VisibleTime;
  FData.IconKind = AIconKind;
  FData.ImageIndex = AImageIndex;
  FData.SwitchHeight = ARect.height();
  ShowFromData();
}

void TQuickHelpBalloonHint::ShowFromData() {
  using enum TJvBalloonOption;
  // The component's options override what the caller passed.
  if (fOptions.Contains(boUseDefaultHeader))
    FData.Header = fDefaultHeader;
  if (fOptions.Contains(boUseDefaultIcon))
    FData.IconKind = fDefaultIcon;
  if (fOptions.Contains(boUseDefaultImageIndex))
    FData.ImageIndex = fDefaultImageIndex;
  FData.ShowCloseButton = fOptions.Contains(boShowCloseBtn);
  if (fOptions.Contains(boCustomAnimation)) {
    FData.AnimationStyle = fCustomAnimationStyle;
    FData.AnimationTime = fCustomAnimationTime;
  } else {
    // Follows Qt's tool tip effects: none, a blend, or otherwise a slide, each for 100 ms.
    FData.AnimationStyle = !QApplication::isEffectEnabled(Qt::UI_AnimateTooltip) ? TJvAnimationStyle::atNone
                           : QApplication::isEffectEnabled(Qt::UI_FadeTooltip)   ? TJvAnimationStyle::atBlend
                                                                                 : TJvAnimationStyle::atSlide;
    FData.AnimationTime = 100;
  }

  // Set before hooking, since the event filter ignores every event while the hint is not active.
  FActive = true;
  HookAnchorWindow();
  QWidget* window = FData.AnchorWindow;
  QRect r = FHint->CalcHintRectW(0, FData.Text, &FData);
  // The rectangle from CalcHintRectW is relative to the anchor point, which is mapped to the
  // screen here.
  r.translate(window ? window->mapToGlobal(FData.AnchorPoint) : FData.AnchorPoint);
  if (fOptions.Contains(boPlaySound))
    GetGlobalCtrl()->PlaySound(FData.IconKind);
  FHint->ShowBalloon(r);
  const QPoint topLeft = FHint->geometry().topLeft(), stem = FHint->StemPointPosition();
  // From here on AnchorPoint holds the balloon's top left in the window's coordinates, so
  // FollowAnchor moves the balloon with the window. StemPoint is kept for the resize check.
  FData.AnchorPoint = window ? window->mapFromGlobal(topLeft) : topLeft;
  FData.StemPoint = window ? window->mapFromGlobal(stem) : stem;
  // A time of 0 or less keeps the balloon up until it is cancelled.
  if (FData.VisibleTime > 0)
    StartHideTimer(FData.VisibleTime);
  CurrentBalloonHint = this;
}

void TQuickHelpBalloonHint::CancelHint() {
  // Cleared even when nothing is shown.
  if (CurrentBalloonHint == this)
    CurrentBalloonHint = nullptr;
  // A second cancel does nothing, so OnClose runs once for each show.
  if (!FActive)
    return;
  FActive = false;
  StopHideTimer();
  UnhookAnchorWindow();
  // A grab kept by the hidden balloon would otherwise take the application's mouse input.
  if (QWidget::mouseGrabber() == FHint.get())
    FHint->releaseMouse();
  FHint->HideBalloon();
  if (OnClose)
    OnClose(this);
}

void TQuickHelpBalloonHint::HookAnchorWindow() {
  UnhookAnchorWindow();
  fHookedWindow = FData.AnchorWindow;
  if (!fHookedWindow)
    return;
  fHookedWindow->installEventFilter(this);
  // A deleted anchor window ends the balloon.
  connect(fHookedWindow, &QObject::destroyed, this, &TQuickHelpBalloonHint::CancelHint);
}

void TQuickHelpBalloonHint::UnhookAnchorWindow() {
  if (fHookedWindow) {
    fHookedWindow->removeEventFilter(this);
    // Disconnects only this component's handlers of destroyed.
    disconnect(fHookedWindow, &QObject::destroyed, this, nullptr);
  }
  fHookedWindow = nullptr;
}

void TQuickHelpBalloonHint::FollowAnchor() {
  if (QWidget* window = FData.AnchorWindow)
    FHint->move(window->mapToGlobal(FData.AnchorPoint));
}

bool TQuickHelpBalloonHint::eventFilter(QObject* watched, QEvent* event) {
  // Events pass on unchanged in every case: the filter only watches them.
  if (watched != fHookedWindow || !FActive)
    return false;
  QWidget* window = fHookedWindow;
  switch (event->type()) {
  case QEvent::Move:
    FollowAnchor();
    break;
  case QEvent::Resize:
    // A resize that leaves the stem's point outside the window ends the hint.
    if (!window->rect().contains(FData.StemPoint))
      CancelHint();
    break;
  case QEvent::Close:
    CancelHint();
    break;
  case QEvent::ActivationChange:
    if (window->isActiveWindow() && FHint->isVisible())
      FHint->raise();
    break;
  case QEvent::Show:
  case QEvent::Hide:
  case QEvent::WindowStateChange:
    // shown only while the anchor window is shown and not minimised
    if (!window->isVisible() || window->isMinimized()) {
      FHint->StopAnimation();
      FHint->hide();
    } else if (!FHint->isVisible()) {
      FHint->setWindowOpacity(1.0);
      FHint->winId();
      FHint->windowHandle()->setTransientParent(window->windowHandle());
      FollowAnchor();
      FHint->show();
    }
    break;
  default:
    break;
  }
  return false;
}

void TQuickHelpBalloonHint::StartHideTimer(int ms) {
  FTimer->start(ms);
}

void TQuickHelpBalloonHint::StopHideTimer() {
  FTimer->stop();
}

void TQuickHelpBalloonHint::HideTimerExpired() {
  // The balloon is gone before OnHintTimeOut runs. An exception it throws is logged rather than
  // leaving the timer's slot.
  CancelHint();
  if (!OnHintTimeOut)
    return;
  try {
    OnHintTimeOut(this);
  } catch (const std::exception& e) {
    qWarning("%s", e.what());
  }
}

bool TQuickHelpBalloonHint::UseBalloonAsApplicationHint() const {
  // The setting belongs to the global control, shared by every component.
  return GetGlobalCtrl()->UseBalloonAsApplicationHint();
}

void TQuickHelpBalloonHint::SetUseBalloonAsApplicationHint(bool Value) {
  GetGlobalCtrl()->SetUseBalloonAsApplicationHint(Value);
}

// ---------------------------------------------------------------------------------------------------------------
// TGlobalCtrl

TGlobalCtrl* GetGlobalCtrl() {
  QPointer<TGlobalCtrl>& ctrl = GlobalCtrlPointer();
  // Created on first use and deleted with the application; the QPointer then reads null, so the
  // next call would create a new one.
  if (!ctrl) {
    ctrl = new TGlobalCtrl;
    DeleteWithApplication(ctrl);
  }
  return ctrl;
}

TGlobalCtrl::TGlobalCtrl()
    : FBkColor(FromQColor(QToolTip::palette().color(QPalette::ToolTipBase))),
      fHideTimer(new QTimer(this)) {
  fHideTimer->setSingleShot(true);
  connect(fHideTimer, &QTimer::timeout, this, [this] { CancelApplicationHint(); });
  LoadDefaultIcons();
}

TGlobalCtrl::~TGlobalCtrl() {
  // The default component's destructor unregisters with this object, which still exists at this
  // point.
  fDefaultCtrl.reset();
  SetUseBalloonAsApplicationHint(false);
}

void TGlobalCtrl::LoadDefaultIcons() {
  QStyle* style = QApplication::style();
  const QIcon application = QApplication::windowIcon().isNull() ? style->standardIcon(QStyle::SP_DesktopIcon)
                                                                : QApplication::windowIcon();
  // The order fixes the indexes that DefaultIconIndex returns.
  const QIcon icons[] = {application, style->standardIcon(QStyle::SP_MessageBoxCritical),
                         style->standardIcon(QStyle::SP_MessageBoxInformation),
                         style->standardIcon(QStyle::SP_MessageBoxQuestion),
                         style->standardIcon(QStyle::SP_MessageBoxWarning)};
  FDefaultImages.Clear();
  for (const QIcon& icon : icons)
    FDefaultImages.Add(icon.pixmap(QSize(16, 16), 1.0).toImage().scaled(16, 16, Qt::KeepAspectRatio,
                                                                        Qt::SmoothTransformation));
}

QSize TGlobalCtrl::HintImageSize() const {
  const TQuickHelpBalloonHint* main = MainCtrl();
  return HintImageSize(main->DefaultIcon(), main->DefaultImageIndex());
}

QSize TGlobalCtrl::HintImageSize(TJvIconKind AIconKind, int AImageIndex) const {
  return ImageSizeFrom(MainCtrl()->Images(), AIconKind, AImageIndex);
}

void TGlobalCtrl::DrawHintImage(QPainter& Canvas, int X, int Y, TColor ABkColor) const {
  const TQuickHelpBalloonHint* main = MainCtrl();
  DrawHintImage(Canvas, X, Y, main->DefaultIcon(), main->DefaultImageIndex(), ABkColor);
}

void TGlobalCtrl::DrawHintImage(QPainter& Canvas, int X, int Y, TJvIconKind AIconKind, int AImageIndex,
                                TColor ABkColor) const {
  if (AIconKind == ikNone)
    return;
  const TCustomImageList* images = MainCtrl()->Images();
  // Only a valid custom index draws from the main component's list; an invalid one draws the
  // information icon.
  if (AIconKind == ikCustom && images && AImageIndex >= 0 && AImageIndex < images->Count()) {
    images->Draw(Canvas, X, Y, AImageIndex);
    return;
  }
  const_cast<TGlobalCtrl*>(this)->SetBkColor(ABkColor);
  FDefaultImages.Draw(Canvas, X, Y, DefaultIconIndex(AIconKind));
}

void TGlobalCtrl::PlaySound(TJvIconKind) const {
  QApplication::beep();
}

TQuickHelpBalloonHint* TGlobalCtrl::MainCtrl() {
  // The first registered component supplies the defaults.
  if (!FCtrls.isEmpty())
    return FCtrls.first();
  if (!fDefaultCtrl) {
    // Without any, a default component is created once; its constructor registers it, so it is
    // taken out again and a component registered later becomes first.
    fDefaultCtrl = std::make_unique<TQuickHelpBalloonHint>();
    FCtrls.removeAll(fDefaultCtrl.get());  // the default stands in for none: it is no first component
  }
  return fDefaultCtrl.get();
}

void TGlobalCtrl::RegisterBalloonHint(TQuickHelpBalloonHint* Component) {
  FCtrls.append(Component);
}

void TGlobalCtrl::UnregisterBalloonHint(TQuickHelpBalloonHint* Component) {
  FCtrls.removeAll(Component);
  // When the last component goes, balloons stop serving as application hints.
  if (FCtrls.isEmpty())
    SetUseBalloonAsApplicationHint(false);
}

void TGlobalCtrl::SetUseBalloonAsApplicationHint(bool Value) {
  if (Value == FUseBalloonAsApplicationHint)
    return;
  FUseBalloonAsApplicationHint = Value;
  CancelApplicationHint();
  QToolTip::hideText();
  QCoreApplication* app = QCoreApplication::instance();  // none any more while the application is destroyed
  if (Value) {
    fHintWindow = std::make_unique<TQuickHelpBalloonWindow>();
    // An application-wide filter sees the events of every object, so tool tip events reach
    // eventFilter.
    if (app)
      app->installEventFilter(this);
  } else {
    if (app)
      app->removeEventFilter(this);
    fHintWindow.reset();
  }
}

void TGlobalCtrl::ShowApplicationHint(QWidget* control, QPoint globalPos) {
  // A hint made by PlainHint is unwrapped to the text it was made of.
  const QString text = HintText(control->toolTip());
  QRect r = fHintWindow->CalcHintRect(0, text, nullptr);
  // Shown below the pointer, by CursorHeight.
  r.translate(globalPos + QPoint(0, CursorHeight()));
  fHintControl = control;
  fHintWindow->ActivateHint(r, text);
  // The hide timer starts only if the balloon showed; ShowAllHints can keep it hidden.
  if (fHintWindow->isVisible())
    fHideTimer->start(ApplicationHintHidePause);
}

void TGlobalCtrl::CancelApplicationHint() {
  fHideTimer->stop();
  fHintControl = nullptr;
  if (fHintWindow)
    fHintWindow->hide();
}

bool TGlobalCtrl::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
  case QEvent::ToolTip: {
    auto* control = qobject_cast<QWidget*>(watched);
    if (!control || control->toolTip().isEmpty())
      return false;  // the parent is asked next
    ShowApplicationHint(control, static_cast<QHelpEvent*>(event)->globalPos());
    // Accepting the event keeps Qt's own tool tip from showing.
    return true;
  }
  case QEvent::MouseButtonPress:
  case QEvent::KeyPress:
  case QEvent::Wheel:
  case QEvent::ApplicationDeactivate:
    // Any press, key, wheel turn or deactivation, anywhere in the application, ends the hint.
    if (fHintControl)
      CancelApplicationHint();
    break;
  case QEvent::Leave:
  case QEvent::Hide:
    // Only the hinted control leaving or hiding ends the hint.
    if (fHintControl && watched == fHintControl)
      CancelApplicationHint();
    break;
  default:
    break;
  }
  return false;
}
