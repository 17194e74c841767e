/*
 * Animates a 16 by 16 busy indicator. Twelve frame images are loaded once and shared by every
 * indicator. A timer moves the frame index on and repaints. paintEvent draws the background image
 * and then, while active, the current frame. The background stays transparent, so the parent shows
 * through, until FillBackGround fills it with a colour; after that GrabBackGround no longer resets
 * it. The timer starts in the constructor at ten ticks a second.
 */
#include "Indicator.h"

#include <QPainter>
#include <QTimer>
#include <array>

namespace {

constexpr int FrameCount = 12;
constexpr int IndicatorSize = 16;

// Loaded by the first indicator, kept until the program ends.
const std::array<QImage, FrameCount>& Frames() {
  // A function-local static, so the lambda runs once, on the first call, and C++ makes that
  // start-up thread-safe. Frame i takes the i-th character of digits, so frame 10 uses 'A'.
  static const std::array<QImage, FrameCount> frames = [] {
    std::array<QImage, FrameCount> images;
    const QString digits = QStringLiteral("0123456789AB");
    for (int i = 0; i < FrameCount; ++i)
      images[static_cast<size_t>(i)] = QImage(QStringLiteral(":/quillon/INDICATOR") + digits[i] + QStringLiteral(".png"));
    return images;
  }();
  return frames;
}

QImage TransparentImage() {
  QImage image(IndicatorSize, IndicatorSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

}  // namespace

TIndicator::TIndicator(QWidget* AOwner)
    : QWidget(AOwner), fTimer(new QTimer(this)), fBackGround(TransparentImage()) {
  resize(IndicatorSize, IndicatorSize);
  // Loads the shared frames now rather than during the first paint.
  Frames();
  connect(fTimer, &QTimer::timeout, this, [this] { TimerTick(); });
  SetSpeed(10);
  fTimer->start();
}

void TIndicator::SetActive(bool Value) {
  // The background is reset whenever the indicator is inactive before this call, even when Value
  // is false.
  if (!fActive)
    GrabBackGround();
  fActive = Value;
  if (Value)
    fTimer->start();
  else
    fTimer->stop();
  update();
}

void TIndicator::SetSpeed(int Value) {
  fSpeed = Value;
  // Any value below 1 counts as 1, giving 1000 ms; speed 30 gives 1000 / 30 = 33 ms.
  fTimer->setInterval(1000 / std::max(1, Value));
}

void TIndicator::GrabBackGround() {
  if (!fNeedsGrabbing)
    return;
  fBackGround = TransparentImage();
  update();
}

void TIndicator::FillBackGround(TColor Color) {
  fBackGround.fill(ToQColor(Color));
  fNeedsGrabbing = false;
}

void TIndicator::PaintIndicator(QPainter& Canvas, int x, int y, int& Index) {
  // Index is changed through the reference, so the caller's counter wraps as well: 14 becomes 2.
  Index %= FrameCount;
  Canvas.drawImage(x, y, Frames()[static_cast<size_t>(Index)]);
}

void TIndicator::TimerTick() {
  // Steps 0 to 11 and then back to 0.
  fIndex = fIndex < FrameCount - 1 ? fIndex + 1 : 0;
  // The index advances even while hidden; only the repaint is skipped.
  if (isVisible())
    update();
}

void TIndicator::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  canvas.drawImage(0, 0, fBackGround);
  if (fActive)
    PaintIndicator(canvas, 0, 0, fIndex);
}
