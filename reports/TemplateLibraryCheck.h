#pragma once

// The check a template library passes before it is loaded. Loading maps the file's segments into memory; a file
// that ends inside one (an incomplete copy) would kill the program at the first touch of a page it lacks.

#include <QString>

// Empty when the file at Path is a shared library for this machine whose loadable segments lie within the file;
// otherwise the reason in plain words.
QString TemplateLibraryProblem(const QString& Path);
