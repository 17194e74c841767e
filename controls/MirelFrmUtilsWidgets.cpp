/*
 * Scales widget trees by a ratio M/D and swaps the fonts of chosen control kinds. ScaleBy recurses
 * through ScaleTree. The root is resized and its font scaled. Each descendant gets its geometry
 * scaled, and its font only if set on that widget. Every widget gets its limits and layout metrics
 * scaled. Child windows are skipped, and IDpiScalable is called after a widget's children. The DPI
 * wrappers act only when CurrentPPI differs from ReferencePPI, which InitDpiScaling sets from the
 * primary screen.
 */
#include "controls/MirelFrmUtilsWidgets.h"

#include "base/MathUtils.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <cmath>

namespace {

void ScaleFont(QWidget* widget, int32_t M, int32_t D) {
  QFont font = widget->font();
  // Pixel sizes round through MulDiv; point sizes scale in floating point, so 9 pt at 144/96
  // becomes 13.5 pt.
  if (font.pixelSize() > 0)
    font.setPixelSize(MulDiv(font.pixelSize(), M, D));
  else
    font.setPointSizeF(font.pointSizeF() * M / D);
  widget->setFont(font);
}

void ScaleLimits(QWidget* widget, int32_t M, int32_t D) {
  const QSize min = widget->minimumSize();
  // isNull is true only when both sides are 0, so a 0 by 20 minimum is still scaled.
  if (!min.isNull())
    widget->setMinimumSize(MulDiv(min.width(), M, D), MulDiv(min.height(), M, D));
  const QSize max = widget->maximumSize();
  // QWIDGETSIZE_MAX marks "no limit" and is kept, so an unlimited side stays unlimited.
  widget->setMaximumSize(max.width() == QWIDGETSIZE_MAX ? max.width() : MulDiv(max.width(), M, D),
                         max.height() == QWIDGETSIZE_MAX ? max.height() : MulDiv(max.height(), M, D));
  if (QLayout* layout = widget->layout()) {
    const QMargins m = layout->contentsMargins();
    layout->setContentsMargins(MulDiv(m.left(), M, D), MulDiv(m.top(), M, D), MulDiv(m.right(), M, D),
                               MulDiv(m.bottom(), M, D));
    // A spacing of -1 means the style's default and is left alone.
    if (layout->spacing() > 0)
      layout->setSpacing(MulDiv(layout->spacing(), M, D));
  }
}

void ScaleTree(QWidget* widget, int32_t M, int32_t D, bool isRoot) {
  ScaleLimits(widget, M, D);
  if (isRoot) {
    widget->resize(MulDiv(widget->width(), M, D), MulDiv(widget->height(), M, D));
    ScaleFont(widget, M, D);
  } else {
    widget->setGeometry(MulDiv(widget->x(), M, D), MulDiv(widget->y(), M, D), MulDiv(widget->width(), M, D),
                        MulDiv(widget->height(), M, D));
    if (widget->testAttribute(Qt::WA_SetFont))
      ScaleFont(widget, M, D);
  }
  // Child widgets that are windows are skipped here.
  for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (!child->isWindow())
      ScaleTree(child, M, D, false);
  // Runs after the widget's children are scaled, so a control sees its children's new geometry.
  if (auto* scalable = dynamic_cast<IDpiScalable*>(widget))
    scalable->ChangeScale(M, D);
}

bool TakesFontReplacement(QWidget* control) {
  if (qobject_cast<QLabel*>(control) || qobject_cast<QLineEdit*>(control))
    return true;
  auto* box = qobject_cast<QGroupBox*>(control);
  return box && !box->title().isEmpty();
}

}  // namespace

void InitDpiScaling() {
  QApplication::setFont(QApplication::font("QMenu"));
  const QScreen* screen = QGuiApplication::primaryScreen();
  // The logical DPI is rounded, e.g. 119.8 becomes 120, which scales by 120/96. Without a screen,
  // 96 is used.
  SetCurrentPPI(screen ? static_cast<int32_t>(std::lround(screen->logicalDotsPerInch())) : 96);
}

void ScaleBy(QWidget* Control, int32_t M, int32_t D) {
  ScaleTree(Control, M, D, true);
}

void ScaleFormForDpi(QWidget* Control) {
  // Returns only for a window carrying the property; a child widget with "Scaled" set is still
  // scaled.
  if (Control->isWindow() && Control->property("Scaled").toBool())
    return;
  ScaleControlForDpi(Control);
}

void ScaleControlForDpi(QWidget* Control) {
  if (CurrentPPI != ReferencePPI)
    ScaleBy(Control, CurrentPPI, ReferencePPI);
}

void ReplaceControlFonts(QWidget* Control, const QString& OldName, const QString& NewName, TFontStyles OldStyle,
                         TFontStyles NewStyle) {
  if (TakesFontReplacement(Control)) {
    QFont font = Control->font();
    if (font.family() == OldName && FontStylesOf(font) == OldStyle) {
      font.setFamily(NewName);
      SetFontStyles(font, NewStyle);
      Control->setFont(font);
    }
  }
  // Recurses into every direct child, windows included, whether or not the parent matched.
  for (QWidget* child : Control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    ReplaceControlFonts(child, OldName, NewName, OldStyle, NewStyle);
}
