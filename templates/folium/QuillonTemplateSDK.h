#pragma once

// The drawing layer of a template library over the program's drawing callback. Sizes and pen widths are
// template units, scaled by the Scale of the page; positions are device units.

#include "templates/QuillonTemplateABI.h"

#include <QString>
#include <cstdint>

// The callback and Scale of the page being drawn (set by RenderPage).
void TemplateSetTarget(TTemplateDrawCallback Callback, double Scale);
double TemplateScale();

// Sets the font and returns its line height in device units.
int32_t TemplateSetFont(const QString& Name, int32_t Size, int32_t Style, int32_t Colour);
void TemplateTextOut(int32_t X, int32_t Y, const QString& Text, int32_t Alignment, int32_t Width);
void TemplateTextOutRight(int32_t X, int32_t Y, int32_t Width, const QString& Text);
void TemplateTextOutCentered(int32_t X, int32_t Y, int32_t Width, const QString& Text);
void TemplateSetPen(int32_t Colour, double Width);
void TemplateLine(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
void TemplateSetBrush(int32_t Colour, bool Clear);
void TemplateFillRect(int32_t X1, int32_t Y1, int32_t X2, int32_t Y2);
