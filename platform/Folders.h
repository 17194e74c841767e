#pragma once

#include <QString>

// The folders of the desktop and of the program. Tests point them at a temporary tree through the XDG
// variables (XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR) and SetExecutablePath.
QString DocumentsFolder();    // the XDG documents folder
QString AppDataFolder();      // $XDG_CONFIG_HOME, by default ~/.config
QString ExecutablePath();     // the running program's file
QString ExecutableFolder();   // its folder, with a trailing "/"
void SetExecutablePath(const QString& path);  // an empty path restores the real one

// The one portable-mode rule: a program below /usr/ or /opt/ is installed; anywhere else (a build tree, a
// folder in the user's home) it is portable and keeps its data in "Data" beside itself.
bool IsInstalledProgram(const QString& executablePath);
bool IsPortableMode();
// The folder "Data" beside the program that holds data and settings in portable mode (no trailing "/").
QString PortableDataFolder();

QString CurrentUserName();      // the logon name
QString CurrentComputerName();  // the host name
