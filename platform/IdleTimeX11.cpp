// The X11 source of the idle time, apart from the rest: the X11 headers define macros (None, Bool, KeyPress)
// that clash with Qt's names.

#include "IdleTime.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

std::optional<uint64_t> TX11IdleTime::IdleMilliseconds() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app || QGuiApplication::platformName() != QStringLiteral("xcb"))
    return std::nullopt;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  Display* display = x11 ? x11->display() : nullptr;
  if (!display)
    return std::nullopt;
  int eventBase = 0;
  int errorBase = 0;
  if (!XScreenSaverQueryExtension(display, &eventBase, &errorBase))
    return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (!info)
    return std::nullopt;
  std::optional<uint64_t> result;
  if (XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
    result = static_cast<uint64_t>(info->idle);
  XFree(info);
  return result;
}
