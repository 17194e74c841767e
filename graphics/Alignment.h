#pragma once

#include <cstdint>

// The horizontal alignment of a text in a control or a cell.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
