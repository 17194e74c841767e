#pragma once

// Where a widget shows in its window as laid out.

#include <QPoint>
#include <QWidget>

// Whether the point of the widget shows in its window: the widget and every widget around it up to the window are
// visible and hold the point. A widget that comes to show in a window already showing gets its place from the
// layouts between events; until then it keeps the place and size it had, and the point may lie outside it or outside
// a widget around it.
inline bool ShowsAt(const QWidget& widget, QPoint at) {
  for (const QWidget* w = &widget;; w = w->parentWidget()) {
    if (!w->isVisible() || !w->rect().contains(at))
      return false;
    if (w->isWindow())
      return true;
    at = w->mapToParent(at);
  }
}
