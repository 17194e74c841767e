// Draws the twelve 16 x 16 frames of the busy indicator: twelve spokes round the centre, the leading spoke
// opaque and the ones behind it fading; frame i leads with spoke i (30 degrees a frame, clockwise).
//   quillon_make_indicator <output folder>   (writes INDICATOR0.png to INDICATORB.png)

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace {

constexpr int Size = 16;
constexpr int Spokes = 12;
const QColor SpokeColor(0x4A, 0x90, 0xE2);

QImage DrawFrame(int frame) {
  QImage image(Size, Size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  for (int spoke = 0; spoke < Spokes; ++spoke) {
    const int behind = (frame - spoke + Spokes) % Spokes;  // 0: the leading spoke
    QColor color = SpokeColor;
    color.setAlphaF(std::max(0.15, 1.0 - behind * 0.14));
    p.setPen(QPen(color, 1.9, Qt::SolidLine, Qt::RoundCap));
    const double angle = spoke * 2 * std::numbers::pi / Spokes;
    const QPointF direction(std::sin(angle), -std::cos(angle));
    const QPointF centre(Size / 2.0, Size / 2.0);
    p.drawLine(centre + direction * 3.6, centre + direction * 6.8);
  }
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const QDir folder(QString::fromLocal8Bit(argv[1]));
  if (!folder.mkpath(QStringLiteral("."))) {
    std::fprintf(stderr, "cannot make the folder %s\n", argv[1]);
    return 1;
  }
  const QString digits = QStringLiteral("0123456789AB");
  for (int i = 0; i < Spokes; ++i) {
    const QString name = folder.filePath(QStringLiteral("INDICATOR") + digits[i] + QStringLiteral(".png"));
    if (!DrawFrame(i).save(name, "PNG")) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
      return 1;
    }
  }
  return 0;
}
