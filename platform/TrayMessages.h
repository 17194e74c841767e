#pragma once

// How the desktop shows the tray icon's messages. Where a status notifier watcher is on the session bus, Qt's tray
// icon is a status notifier item and hands each message to the desktop's notification server, which takes the body
// as markup when it names "body-markup" among its capabilities. Elsewhere Qt draws a balloon of its own, whose title
// and text are plain text.

#include <optional>

class QDBusConnection;

// The body of a tray message reaches a notification server that takes it as markup, as Bus tells, asked anew with a
// short time-out at each call. A server that does not tell its capabilities counts as one that takes markup: escaped,
// the body shows its own characters on any server that draws markup.
bool TrayMessageBodyIsMarkup(const QDBusConnection& Bus);
// The same on the session bus, unless SetTrayMessageBodyIsMarkup gave the answer.
bool TrayMessageBodyIsMarkup();
// Value answers TrayMessageBodyIsMarkup() from now on (nothing: the session bus answers again).
void SetTrayMessageBodyIsMarkup(std::optional<bool> Value);
