#pragma once

// Opening web addresses outside the program: in the user's default browser, optionally in a new window and with
// the user's name put into the address, and "mailto:" addresses through the desktop's mail handler. Only http,
// https and mailto addresses are opened; a browser is started with an argument list, never through a shell.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

// How the openers reach the desktop; tests put a recording launcher in its place.
struct TBrowseLauncher {
  // The output of "xdg-settings get default-web-browser" (a desktop file name), empty when there is none.
  std::function<QString()> DefaultBrowserEntry;
  // Starts a program detached with its arguments; false when it could not be started.
  std::function<bool(const QString& Program, const QStringList& Arguments)> StartDetached;
  // Hands an address to the desktop (mail program, or the browser when no default browser is known).
  std::function<bool(const QUrl& Url)> OpenUrl;
};

// The desktop's launcher, or the one given; an empty launcher restores the desktop's.
void SetBrowseLauncher(TBrowseLauncher Launcher);

// True when the address is an http, https or mailto address (the scheme in any letter case).
bool IsBrowsableURL(const QString& URL);

// Hands the address on: mailto to the desktop; http and https to the default browser (to the desktop when no
// default browser is known). False for any other scheme and when nothing could be started. With UserInfo
// "name:password" and a Chrome-family browser, only the escaped name and "@" go after the first "//".
bool BrowseURL(const QString& URL, const QString& UserInfo, bool NewWindow);
bool BrowseURL(const QString& URL, bool NewWindow);

// The full path of the default browser's program, or empty.
QString FindDefaultBrowser();

// The program a desktop entry starts: the first word of its Exec line, resolved on the PATH; empty when the entry
// is not found or names no program that exists.
QString DesktopEntryProgram(const QString& DesktopFileName);

// Each of the characters *#%<> []-! as "%" and two upper-case hexadecimal digits; the rest unchanged.
QString EscapeUserInfo(const QString& Text);

// The arguments BrowseURL gives the browser at BrowserPath.
QStringList BrowserArguments(const QString& BrowserPath, const QString& URL, const QString& UserInfo, bool NewWindow);
