#pragma once

#include <cmath>
#include <cstdint>

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
inline int64_t Round(double value) {
  const double r = std::nearbyint(value);  // the default rounding mode rounds halves to even
  return static_cast<int64_t>(r);
}

// Towards zero.
inline int64_t Trunc(double value) {
  return static_cast<int64_t>(std::trunc(value));
}

inline double Frac(double value) {
  return value - std::trunc(value);
}

// a * b / c with a 64-bit intermediate, halves away from zero; -1 when c is 0.
inline int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0)
    return -1;
  const int64_t p = static_cast<int64_t>(a) * b;
  const bool negative = (p < 0) != (c < 0);
  const uint64_t num = static_cast<uint64_t>(p < 0 ? -p : p);
  const uint64_t den = static_cast<uint64_t>(c < 0 ? -static_cast<int64_t>(c) : c);
  const uint64_t q = (num + den / 2) / den;
  return static_cast<int32_t>(negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q));
}
