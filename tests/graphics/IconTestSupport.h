#pragma once

#include "graphics/AdvancedIcon.h"
#include "graphics/IconImage.h"

#include <QImage>
#include <initializer_list>
#include <memory>
#include <utility>

// A square picture of one colour.
inline QImage Solid(int size, QRgb color) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(color);
  return image;
}

// An icon image as a library stores it: a 32-bit bitmap image of one colour with the given record values.
inline std::unique_ptr<TIconImage> LibraryImage(int size, QRgb color, uint16_t bitCount = 32) {
  QByteArray data = EncodeIconImage(Solid(size, color));
  TIconResInfo info;
  info.Width = static_cast<uint8_t>(size);
  info.Height = static_cast<uint8_t>(size);
  info.Planes = 1;
  info.BitCount = bitCount;
  info.BytesInRes = static_cast<uint32_t>(data.size());
  return std::make_unique<TICL16IconImage>(info, std::move(data));
}

// An icon with one solid image per (size, colour).
inline std::unique_ptr<TAdvancedIcon> SolidIcon(std::initializer_list<std::pair<int, QRgb>> images) {
  auto icon = std::make_unique<TAdvancedIcon>();
  for (const auto& [size, color] : images)
    icon->Images().Add(LibraryImage(size, color));
  return icon;
}
