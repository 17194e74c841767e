// Draws the program's icon for the desktop's icon theme at each size asked, as <folder>/<size>x<size>/apps/<name>.png:
// the program's mark (its tray icon's first frame, its header's logo) in the mark's colour on a rounded tile of the
// header's colour.
//   quillon_make_program_icon <folder> <name> <size>...

#include "graphics/ProgramMark.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {

constexpr TColor MarkColor = 0xF5F5F5;  // the mark's colour while no project runs

QImage DrawIcon(int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const double edge = size / 16.0;
  p.setPen(Qt::NoPen);
  p.setBrush(ToQColor(HeaderColor));
  p.drawRoundedRect(QRectF(edge, edge, size - 2 * edge, size - 2 * edge), size * 0.18, size * 0.18);
  const int mark = (size * 9 / 16) & ~1;
  const int at = (size - mark) / 2;
  p.drawImage(at, at, TrayIconFrame(mark, 0, MarkColor));
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <folder> <name> <size>...\n", argv[0]);
    return 2;
  }
  for (int i = 3; i < argc; ++i) {
    const int size = QByteArray(argv[i]).toInt();
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(QString::fromLocal8Bit(argv[1])).arg(size);
    const QString file = folder + u'/' + QString::fromLocal8Bit(argv[2]) + QStringLiteral(".png");
    if (size <= 0 || !QDir().mkpath(folder) || !DrawIcon(size).save(file, "PNG")) {
      std::fprintf(stderr, "cannot write the icon of %s pixels as %s\n", argv[i], qPrintable(file));
      return 1;
    }
  }
  return 0;
}
