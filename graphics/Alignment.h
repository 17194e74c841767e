#pragma once

#include <cstdint>

// The horizontal alignment of a text in a control or a grid cell.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
