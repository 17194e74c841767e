#pragma once

#include <QString>

// The folders of the desktop and of the program. Tests point them at a temporary tree through the XDG
// variables (XDG_CONFIG_HOME, XDG_DOCUMENTS_DIR) and SetExecutablePath.
QString DocumentsFolder();    // the XDG documents folder
QString AppDataFolder();      // $XDG_CONFIG_HOME, by default ~/.config
QString ExecutablePath();     // the running program's file
QString ExecutableFolder();   // its folder, with a trailing "/"
void SetExecutablePath(const QString& path);  // an empty path restores the real one

// Where the program's own files lie. An install keeps the program's library and its page templates in a folder of
// the program's own under lib, its other files in one under share (see the top CMakeLists.txt), both found from the
// executable's folder; a build tree, or a copy of its app folder, keeps them beside the executable, as the first step
// finds the library: the install's layout is taken where the library is not beside the executable but there.
bool IsInstallLayout(const QString& executablePath);
// The folder of the program's library and of its "Templates", with a trailing "/".
QString ProgramLibraryFolder();
// The folder of the program's read-only files (its icon library, the report's style sheet, the language files,
// site.xml), with a trailing "/".
QString ProgramFilesFolder();

// The one portable-mode rule: a program below /usr/ or /opt/ is installed; elsewhere a program with a folder "Data"
// beside it is portable (a portable copy), else one in the install's layout is installed (under any prefix, so
// /usr/local or ~/.local), and any other (a build tree, a folder in the user's home) is portable. An installed
// program keeps its data in the user's folders (XDG), a portable one in "Data" beside itself.
bool IsInstalledProgram(const QString& executablePath);
bool IsPortableMode();
// The folder "Data" beside the program that holds data and settings in portable mode (no trailing "/").
QString PortableDataFolder();
// The folder of the program's settings (the registry, settings.xml, the update check's file, the exception log), no
// trailing "/": "Data" beside a portable program, else "Quillon" in $XDG_CONFIG_HOME. Only named here: each writer
// of a file there makes it (MakeFolderOf), so that a start that writes no setting leaves no empty folder.
QString SettingsFolder();
// Makes the folder that the file goes into, with its parents, where it is missing; false where it cannot be made (a
// write of the file then fails with the system's reason; FolderRefusal tells it).
bool MakeFolderOf(const QString& file);
// Why no new file can be written into folder, made with the folders above it where missing: the system's reason for
// the first folder on its way that stands (what is no folder, or a folder that refuses the user a new name there: a
// read-only one, another user's), which Where names; 0 where none refuses. It only looks: nothing is made.
int FolderRefusal(const QString& folder, QString* Where = nullptr);

QString CurrentUserName();      // the logon name
QString CurrentComputerName();  // the host name
