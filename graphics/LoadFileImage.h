#pragma once

#include "Colors.h"
#include "IconTools.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

// Loading user-chosen pictures as squares, bounded pictures and icons. JPEG files are decoded by libjpeg at
// the coarsest of its 1/8, 1/4 and 1/2 reductions that is large enough; other formats through Qt's readers.

// The JPEG extension list of the loaders.
inline constexpr char JpegExtensions[] = ";.jpg;.jpeg";

// Whether the extension (with or without its dot) occurs in a ";"-separated list of extensions.
bool IsImageFileExt(const QString& ext, const QString& list);

// A JPEG picture decoded at 1/8, 1/4, 1/2 or full size: the first scale at which largeEnough(width, height)
// holds, full size when none does. A null image when the data is no readable JPEG.
QImage DecodeJpeg(const QByteArray& data, const std::function<bool(int width, int height)>& largeEnough);

// Where a picture of width W and height H is drawn to fill a Size x Size square, centred and cropped.
QRect SquareDrawRect(int width, int height, int size);
// The size of a picture of width W and height H fitted inside MaxWidth x MaxHeight, keeping its proportions.
QSize BoundedSize(int width, int height, int maxWidth, int maxHeight);

// A Size x Size picture; a null image when the file is missing or cannot be read. Transparent tells whether the
// picture has an alpha channel.
QImage LoadImageFileSquare(const QString& fileName, bool& transparent, int size);
// The whole picture scaled to fit inside MaxWidth x MaxHeight; a null image when the file is missing or cannot
// be read.
QImage LoadImageFileBounded(const QString& fileName, int maxWidth, int maxHeight, bool& transparent);
// A Size x Size icon of the picture; nullptr when the file cannot be loaded.
std::unique_ptr<THiResIcon> LoadIconFromImageFile(const QString& fileName, int size);
// PNG file bytes of the picture: with its alpha (KeepAlpha) or opaque over TransparentColor.
QByteArray GraphicToPng(const QImage& graphic, bool keepAlpha, TColor transparentColor);
