#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

// Runs a handler after each event of one type that a control receives (focus changes, resizes, double clicks).
class TEventWatcher : public QObject {
public:
  TEventWatcher(QWidget* control, QEvent::Type type, std::function<void()> handler)
      : QObject(control), fType(type), fHandler(std::move(handler)) {
    control->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == fType)
      fHandler();
    return QObject::eventFilter(watched, event);
  }

private:
  QEvent::Type fType;
  std::function<void()> fHandler;
};

// Deletes the watchers among Owner's descendants. A window whose handlers they call does so first in its
// destructor: the teardown of its widgets that follows takes the focus from a control, whose watcher would then
// call a handler of a window that is no longer one.
inline void DeleteEventWatchers(QObject& Owner) {
  for (QObject* child : Owner.findChildren<QObject*>())
    if (auto* watcher = dynamic_cast<TEventWatcher*>(child))
      delete watcher;
}
