/*
 * Draws for a template library through the program's callback: TemplateSetTarget keeps the page's
 * callback and Scale in file-level state, and each drawing function sends one command through
 * Call, so RenderPage must set the target before any of them is used.
 */
#include "QuillonTemplateSDK.h"

#include "base/MathUtils.h"

namespace {

TTemplateDrawCallback gCallback = nullptr;
double gScale = 1.0;

// Returns 0 and draws nothing while no callback is set; otherwise the program may write its answer
// into result, which is returned.
int32_t Call(TTemplateDrawCommand Command, int32_t P1, int32_t P2, int32_t P3, int32_t P4,
             const QString& Text = {}) {
  int32_t result = 0;
  if (gCallback)
    gCallback(Command, P1, P2, P3, P4, reinterpret_cast<const char16_t*>(Text.utf16()), &result);
  return result;
}

}  // namespace

void TemplateSetTarget(TTemplateDrawCallback Callback, double Scale) {
  gCallback = Callback;
  gScale = Scale;
}

double TemplateScale() {
  return gScale;
}

int32_t TemplateSetFont(const QString& Name, int32_t Size, int32_t Style, int32_t Colour) {
  return Call(tdcSetFont, 0, Size, Colour, Style, Name);
}

void TemplateTextOut(int32_t X, int32_t Y, const QString& Text, int32_t Alignment, int32_t Width) {
  Call(tdcDrawText, X, Y, Alignment, Width, Text);
}

void TemplateTextOutRight(int32_t X, int32_t Y, int32_t Width, const QString& Text) {
  TemplateTextOut(X, Y, Text, 1, Width);
}

void TemplateTextOutCentered(int32_t X, int32_t Y, int32_t Width, const QString& Text) {
  TemplateTextOut(X, Y, Text, 2, Width);
}

void TemplateSetPen(int32_t Colour, double Width) {
  // Scale turns the width from template units into device units: width 0.01 at Scale 4 gives 0.04,
  // rounded to 0, which the program takes as one device pixel.
  Call(tdcSetPen, 0, 0, Colour, static_cast<int32_t>(Round(gScale * Width)));
}

void TemplateLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  Call(tdcLine, X1, Y1, X2, Y2);
}

void TemplateSetBrush(int32_t Colour, bool Clear) {
  Call(tdcSetBrush, 0, 0, Colour, Clear ? 0 : 1);
}

void TemplateFillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2) {
  Call(tdcFillRect, X1, Y1, X2, Y2);
}
