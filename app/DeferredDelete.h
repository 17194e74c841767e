#pragma once

#include <QObject>
#include <QWidget>
#include <memory>

// Hands an object to the event loop to be freed after the current event: a widget is hidden at once. For objects
// that may be removed from inside their own event handlers (panel buttons, questions, menus).
template <class T>
void DeleteLater(std::unique_ptr<T> object) {
  if (!object)
    return;
  T* o = object.release();
  if (QWidget* widget = qobject_cast<QWidget*>(o))
    widget->hide();
  o->deleteLater();
}
