/*
 * Sets Qt to use each screen's fractional scale factor without rounding.
 */
#include "MirelDPI.h"

#include <QGuiApplication>

void InitializeMirelDPI() {
  QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
