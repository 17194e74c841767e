/*
 * Keeps the process-wide DPI scaling values in private globals and publishes them read-only
 * through const references, so callers see every SetCurrentPPI update but cannot write them.
 * ScaleForDpi and the cached Scaled values all compute MulDiv(value, CurrentPPI, ReferencePPI).
 */
#include "MirelFrmUtils.h"

#include "base/Exception.h"
#include "base/MathUtils.h"

namespace {

int32_t gCurrentPPI = 96;
int32_t gReferencePPI = 96;
std::array<int32_t, 11> gScaledPx{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
int32_t gScaled12 = 12;
int32_t gScaled16 = 16;
int32_t gScaled32 = 32;

}  // namespace

const int32_t& CurrentPPI = gCurrentPPI;
const int32_t& ReferencePPI = gReferencePPI;
const std::array<int32_t, 11>& ScaledPx = gScaledPx;
const int32_t& Scaled12 = gScaled12;
const int32_t& Scaled16 = gScaled16;
const int32_t& Scaled32 = gScaled32;

int32_t ScaleForDpi(int32_t Value) {
  return MulDiv(Value, gCurrentPPI, gReferencePPI);
}

int32_t CheckFontSizeForScale(int32_t Size) {
  if (Size < 0)
    throw Exception(QStringLiteral("invalid font size for scale"));
  return Size;
}

void SetCurrentPPI(int32_t PPI) {
  gReferencePPI = 96;
  gCurrentPPI = PPI;
  // Element 0 stays 0. For example, PPI 144 gives ScaledPx[2] = 3 and Scaled16 = 24.
  for (int32_t i = 1; i <= 10; ++i)
    gScaledPx[i] = MulDiv(i, gCurrentPPI, gReferencePPI);
  gScaled12 = MulDiv(12, gCurrentPPI, gReferencePPI);
  gScaled16 = MulDiv(16, gCurrentPPI, gReferencePPI);
  gScaled32 = MulDiv(32, gCurrentPPI, gReferencePPI);
}
