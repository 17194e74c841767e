/*
 * Loads user-chosen picture files and fits them into squares, bounded sizes or icons, and writes
 * pictures as PNG bytes. JPEG files go through libjpeg, which decodes at a reduced scale chosen by
 * a caller-supplied test, with its longjmp error recovery kept inside RunJpegDecoder; every other
 * format goes through QImageReader. The loaders then paint the decoded picture with
 * SmoothDrawGraphic into a new image of the wanted size, and LoadIconFromImageFile passes such a
 * square on through TIconImage.
 */
#include "LoadFileImage.h"

#include "AeroPaint.h"
#include "GraphicsExtra.h"
#include "IconImage.h"
#include "base/MathUtils.h"
#include "base/SysUtils.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// Applies only to JPEG files, before their bytes are read; the pixel limit applies after the scale
// is chosen.
constexpr qint64 MaxPictureFileSize = qint64(256) * 1024 * 1024;
constexpr qint64 MaxDecodedPixels = qint64(200) * 1000 * 1000;

// pub must stay the first member: libjpeg hands back only a pointer to it, which JpegErrorExit
// casts to the whole struct to reach jump.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// Replaces libjpeg's default exit, so an error returns into RunJpegDecoder's setjmp with the value
// 1.
void JpegErrorExit(j_common_ptr cinfo) {
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Drops warnings and trace messages instead of printing them.
void JpegQuiet(j_common_ptr, int) {}

// Everything that libjpeg may leave by its error exit lives behind pointers, so nothing is clobbered.
bool RunJpegDecoder(jpeg_decompress_struct* cinfo, JpegErrorManager* jerr, const QByteArray* data,
                    const std::function<bool(int, int)>* largeEnough, QImage* out) {
  // Returns here a second time, with a non-zero result, after a libjpeg error; DecodeJpeg then
  // destroys the struct.
  if (setjmp(jerr->jump))
    return false;
  jpeg_create_decompress(cinfo);
  jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(data->constData()), static_cast<unsigned long>(data->size()));
  jpeg_read_header(cinfo, TRUE);
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  cinfo->scale_num = 1;
  // Tries the coarsest scale first and stops at the first one the test accepts: a 1600 x 1200
  // picture that must reach 256 on its shorter side fails at 1/8 (200 x 150) and stops at 1/4 (400
  // x 300).
  for (unsigned denom : {8u, 4u, 2u, 1u}) {
    cinfo->scale_denom = denom;
    jpeg_calc_output_dimensions(cinfo);
    if (denom == 1 || (*largeEnough)(static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height)))
      break;
  }
  // Checked before decompression starts, so an oversized picture gets no pixel buffer.
  if (qint64(cinfo->output_width) * cinfo->output_height > MaxDecodedPixels)
    return false;
  jpeg_start_decompress(cinfo);
  const int width = static_cast<int>(cinfo->output_width);
  const int height = static_cast<int>(cinfo->output_height);
  *out = QImage(width, height, QImage::Format_RGB32);
  if (out->isNull())
    return false;
  const int components = cinfo->output_components;
  // One scanline buffer from libjpeg's image pool, released by libjpeg with the decompressor.
  JSAMPARRAY buffer =
      (*cinfo->mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, static_cast<JDIMENSION>(width * components), 1);
  // Adobe writes CMYK inverted
  const bool inverted = cmyk && cinfo->saw_Adobe_marker;
  while (cinfo->output_scanline < cinfo->output_height) {
    // Taken before the read, which advances output_scanline.
    const int y = static_cast<int>(cinfo->output_scanline);
    jpeg_read_scanlines(cinfo, buffer, 1);
    const JSAMPLE* in = buffer[0];
    auto* line = reinterpret_cast<QRgb*>(out->scanLine(y));
    for (int x = 0; x < width; ++x) {
      const JSAMPLE* px = in + x * components;
      if (components == 1) {
        line[x] = qRgb(px[0], px[0], px[0]);
      } else if (cmyk) {
        // Plain CMYK stores ink amounts, complemented here, while inverted Adobe data already
        // holds 255 minus ink. Traced: inverted (255, 0, 0, 255) gives (255 * 255 / 255, 0, 0),
        // pure red.
        const int c = inverted ? px[0] : 255 - px[0], m = inverted ? px[1] : 255 - px[1];
        const int yy = inverted ? px[2] : 255 - px[2], k = inverted ? px[3] : 255 - px[3];
        line[x] = qRgb(c * k / 255, m * k / 255, yy * k / 255);
      } else {
        line[x] = qRgb(px[0], px[1], px[2]);
      }
    }
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

bool IsJpegFile(const QString& fileName) {
  return IsImageFileExt(ExtractFileExt(fileName), QString::fromLatin1(JpegExtensions));
}

QImage ReadJpegFile(const QString& fileName, const std::function<bool(int, int)>& largeEnough) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly) || file.size() > MaxPictureFileSize)
    return QImage();
  return DecodeJpeg(file.readAll(), largeEnough);
}

// Any other picture format through Qt, as 32 bits with alpha.
QImage ReadPictureFile(const QString& fileName, bool& transparent) {
  QImageReader reader(fileName);
  QImage image = reader.read();
  if (image.isNull())
    return QImage();
  transparent = image.hasAlphaChannel();
  return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

bool IsImageFileExt(const QString& ext, const QString& list) {
  if (ext.isEmpty())
    return false;
  // Both sides are wrapped in semicolons so only whole entries match: "JPG" becomes ";.jpg;",
  // found in ";;.jpg;.jpeg;", while ".jp" is not.
  const QString dotted = ext.startsWith(u'.') ? ext : QStringLiteral(".") + ext;
  const QString needle = QStringLiteral(";") + LowerCase(dotted) + QStringLiteral(";");
  return (QStringLiteral(";") + LowerCase(list) + QStringLiteral(";")).contains(needle);
}

QImage DecodeJpeg(const QByteArray& data, const std::function<bool(int, int)>& largeEnough) {
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  JpegErrorManager jerr;
  cinfo.err = jpeg_std_error(&jerr.pub);
  jerr.pub.error_exit = JpegErrorExit;
  jerr.pub.emit_message = JpegQuiet;
  QImage image;
  const bool ok = RunJpegDecoder(&cinfo, &jerr, &data, &largeEnough, &image);
  jpeg_destroy_decompress(&cinfo);
  return ok ? image : QImage();
}

QRect SquareDrawRect(int width, int height, int size) {
  if (height < width) {
    // size / 2 is integer division. Traced: 300 x 200 into 100 gives b = 50 * 100 / 200 = 25 and
    // the rect (-25, 0, 125, 100), 150 x 100 in the picture's proportions, centred and cropped by
    // the square. Equal sides take the second branch with b = 0.
    const int b = static_cast<int>(Round(static_cast<double>(size / 2) * (width - height) / height));
    return RectLTRB(-b, 0, size + b, size);
  }
  const int b = static_cast<int>(Round(static_cast<double>(size / 2) * (height - width) / width));
  return RectLTRB(0, -b, size, size + b);
}

QSize BoundedSize(int width, int height, int maxWidth, int maxHeight) {
  // Each side is the smaller of its own maximum and what MulDiv derives from the other maximum and
  // the picture's proportions, so the tighter bound decides.
  return QSize(std::min(maxWidth, MulDiv(maxHeight, width, height)), std::min(maxHeight, MulDiv(maxWidth, height, width)));
}

QImage LoadImageFileSquare(const QString& fileName, bool& transparent, int size) {
  // Reset first because ReadPictureFile sets it only on success and the JPEG path never sets it.
  transparent = false;
  if (size <= 0 || !QFileInfo::exists(fileName))
    return QImage();
  // The JPEG scale only needs a shorter side of at least 256 before it is smoothed down to the
  // square.
  const QImage picture = IsJpegFile(fileName)
                             ? ReadJpegFile(fileName, [](int w, int h) { return std::min(w, h) >= 256; })
                             : ReadPictureFile(fileName, transparent);
  if (picture.isNull())
    return QImage();
  QImage result(size, size, picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  result.fill(Qt::transparent);
  QPainter canvas(&result);
  SmoothDrawGraphic(picture, canvas, SquareDrawRect(picture.width(), picture.height(), size), true);
  return result;
}

QImage LoadImageFileBounded(const QString& fileName, int maxWidth, int maxHeight, bool& transparent) {
  transparent = false;
  if (maxWidth <= 0 || maxHeight <= 0 || !QFileInfo::exists(fileName))
    return QImage();
  // A reduced JPEG scale is kept only while it still exceeds both bounds.
  const QImage picture =
      IsJpegFile(fileName)
          ? ReadJpegFile(fileName, [maxWidth, maxHeight](int w, int h) { return w > maxWidth && h > maxHeight; })
          : ReadPictureFile(fileName, transparent);
  if (picture.isNull())
    return QImage();
  const QSize size = BoundedSize(picture.width(), picture.height(), maxWidth, maxHeight);
  // Guards against a zero side from the proportional fit of a very narrow or very flat picture.
  if (size.isEmpty())
    return QImage();
  QImage result(size, picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  result.fill(Qt::transparent);
  QPainter canvas(&result);
  SmoothDrawGraphic(picture, canvas, QRect(QPoint(0, 0), size), true);
  return result;
}

std::unique_ptr<THiResIcon> LoadIconFromImageFile(const QString& fileName, int size) {
  bool transparent = false;
  const QImage square = LoadImageFileSquare(fileName, transparent, size);
  if (square.isNull())
    return nullptr;
  TIconImage image;
  image.AssignFromImage(square);
  return image.ExtractIcon();
}

QByteArray GraphicToPng(const QImage& graphic, bool keepAlpha, TColor transparentColor) {
  QImage canvasImage(graphic.size(), keepAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
  // Without alpha, the transparent parts of the picture come out in transparentColor, since the
  // picture is drawn over that fill.
  canvasImage.fill(keepAlpha ? QColor(Qt::transparent) : ToQColor(transparentColor));
  {
    QPainter canvas(&canvasImage);
    canvas.drawImage(0, 0, graphic);
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  canvasImage.save(&buffer, "PNG");
  return png;
}
