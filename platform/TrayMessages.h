#pragma once

// How the desktop shows the tray icon's hint and messages. Qt's tray icon is one of two kinds, chosen once, as Qt
// makes the program's first tray icon. Where a status notifier watcher on the session bus tells that a status
// notifier host (the desktop's tray) is registered with it, the icon is a status notifier item: the host shows its
// hint's characters as they are, and each message goes to the desktop's notification server, which takes the body as
// markup when it names "body-markup" among its capabilities. Elsewhere the icon is an icon of the X tray, and Qt draws
// its hint, which takes a hint with tags for rich text, and a balloon of its own, whose title and text are plain text.

#include <optional>

class QDBusConnection;
class QString;

// Qt's tray icon is a status notifier item on Bus: a status notifier watcher is there and tells that a host is
// registered with it, as Bus tells, asked anew at each call. The watcher is given as long to answer as Qt gives it.
bool TrayIsStatusNotifierItem(const QDBusConnection& Bus);
// The kind of the program's tray icon, asked of the session bus at the first call and kept: call it as the first tray
// icon is made. Only the platforms of a desktop session (X11, Wayland) give Qt's tray icon a kind the bus decides;
// elsewhere (an offscreen platform) it is never a status notifier item. SetTrayIsStatusNotifierItem gives the answer
// in its place (nothing: the session bus's answer again).
bool TrayIsStatusNotifierItem();
void SetTrayIsStatusNotifierItem(std::optional<bool> Value);

// The tray icon's hint that shows Text to the user, every line break of it (CR LF, CR, LF, vertical tab, form feed,
// next line, line and paragraph separator) an LF: that text itself on a status notifier item, whose host may show
// any other line break as nothing; OwnHint of it, the form of Qt's own hint, on the X tray.
QString TrayToolTip(const QString& Text, bool StatusNotifierItem, QString (*OwnHint)(const QString&));

// The body of a tray message reaches a notification server that takes it as markup, as Bus tells: Qt's tray icon is
// a status notifier item there and the server's capabilities, asked anew with a short time-out at each call, name
// "body-markup". A server that does not tell its capabilities counts as one that takes markup: escaped, the body shows
// its own characters on any server that draws markup.
bool TrayMessageBodyIsMarkup(const QDBusConnection& Bus);
// The same for the program's tray icon (TrayIsStatusNotifierItem()) and the session bus's server, unless
// SetTrayMessageBodyIsMarkup gave the answer.
bool TrayMessageBodyIsMarkup();
// Value answers TrayMessageBodyIsMarkup() from now on (nothing: the session bus answers again).
void SetTrayMessageBodyIsMarkup(std::optional<bool> Value);
