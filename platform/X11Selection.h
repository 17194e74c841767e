#pragma once

// The X clipboard and primary selection read through a connection of the program's own, on any thread. Qt reads
// another program's clipboard on the GUI thread, which then waits for every part of it (a log of 19 MB takes it 0.3 to
// 0.5 seconds); what is read here costs the GUI thread nothing, however large.

#include <QByteArray>
#include <QClipboard>
#include <QMimeData>
#include <functional>
#include <memory>

// How long an owner of a selection may send nothing before its data is given up: Qt's own wait.
inline constexpr int X11SelectionSilenceMs = 5000;

// The data of the selection Mode (the clipboard, or the primary selection) of the X server at Display (Qt's display
// name: empty for DISPLAY), read on the calling thread: a QMimeData that lives in the calling thread, whose formats are
// the selection's targets as MIME types (each text target as "text/plain", in the order of the first) and whose data
// is fetched from the selection's owner the first time it is asked for, in as many parts as the owner sends. Text comes
// as UTF-8 (UTF8_STRING or "text/plain;charset=utf-8" first, else "text/plain", else Latin-1's STRING), HTML as UTF-8
// or UTF-16 as the owner wrote it. An owner that sends nothing for X11SelectionSilenceMs, or Stop true at one of the
// looks between the waits (every tenth of a second), gives no data; a selection without an owner has no formats.
// Nothing where no connection to the X server can be made.
std::unique_ptr<QMimeData> FetchX11Selection(const QByteArray& Display, QClipboard::Mode Mode,
                                             const std::function<bool()>& Stop);
