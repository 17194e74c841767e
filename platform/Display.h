#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Why no display answers where Qt would show the program's windows, before Qt is asked (which ends the process when
// its platform cannot be reached); nothing when one answers. arguments: the command line without the program name.
// The platforms are those the command line names (its last -platform), else QT_QPA_PLATFORM, each as "name" or
// "name:options" in a list separated by ";": one answers when it is neither X (xcb) nor Wayland (offscreen, minimal,
// vnc, eglfs and the others need no display server, or Qt tells what they lack), or when its server answers. Where
// none is named, the desktop's own: the X server at DISPLAY, or the Wayland compositor at WAYLAND_DISPLAY.
// The X server answers when a connection to it (at -display, else DISPLAY) is made and accepted; the Wayland
// compositor when its socket (WAYLAND_SOCKET, else WAYLAND_DISPLAY or "wayland-0", in XDG_RUNTIME_DIR unless it is a
// path) takes a connection. A connection refused is made again for a second (a server that starts, or a busy one,
// refuses one now and then), and a server that takes the connection and sends nothing is waited for 5 seconds, then
// told as one that does not answer. A signal to end (EndSignal, SessionEvents.h) ends the wait at once: the answer is
// then nothing, and the start ends.
QString WhyNoDisplay(const QStringList& arguments);

// The X display Qt's xcb platform connects to: the command line's -display, else DISPLAY (empty where neither names
// one). arguments: the command line without the program name.
QByteArray XDisplayName(const QStringList& arguments);
