#pragma once

// A template library is loaded from a private copy that passed a check. Loading maps the file's segments into
// memory: a file that ends inside one (an incomplete copy), or one that another program cuts or overwrites while
// it is loaded, would kill the program at the first touch of a page it lacks. The copy is sealed: nothing, not
// even this program, can change it.

#include <QByteArray>
#include <QString>

// Empty when the file at Path is a shared library for this machine whose loadable segments lie within the file;
// otherwise the reason in plain words.
QString TemplateLibraryProblem(const QString& Path);

// A sealed copy of the file at Path in memory, as an open file descriptor, once the copy passed
// TemplateLibraryProblem; -1 with the reason in Problem otherwise.
int TemplateLibraryCopy(const QString& Path, QString& Problem);
// The name of a copy's file ("/proc/self/fd/<Copy>").
QByteArray TemplateLibraryCopyName(int Copy);
