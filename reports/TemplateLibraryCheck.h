#pragma once

// A template library is checked before it is loaded and, once loaded, no longer depends on its file. Loading maps
// the file's segments into memory: a file that ends inside one (an incomplete copy), or one that another program
// cuts or overwrites while it is loaded, would kill the program at the first touch of a page it lacks, or run
// changed code. So the shared objects that loading a template brought in from its folder (the template and the
// helpers it loads from there) get private copies of their file mappings before the program calls any of them.

#include <QString>
#include <cstdint>
#include <vector>

// Empty when the file at Path is a shared library for this machine whose loadable segments lie within the file;
// otherwise the reason in plain words.
QString TemplateLibraryProblem(const QString& Path);

// The load addresses of the shared objects in the process now.
std::vector<uintptr_t> LoadedObjects();

// A shared object loaded for a template and detached from its file, which stays open while the object is loaded
// all the same: the loader knows a loaded object by its file's identity (device and inode), which a file deleted
// meanwhile would pass on to the next file made, and loading that one would then find the old library instead.
struct TDetachedObject {
  uintptr_t Address = 0;  // its load address
  int File = -1;          // -1: its file was gone already
};
// Replaces every file mapping of the objects loaded since Before (a LoadedObjects() list) from files in Folder or
// below it with a private copy of its present bytes under the same protection, and adds those objects to Objects;
// empty when done, otherwise the reason (a file cut while it was being loaded).
QString DetachLoadedObjects(const std::vector<uintptr_t>& Before, const QString& Folder,
                            std::vector<TDetachedObject>& Objects);
// Closes the files of the objects that are no longer loaded and takes them out of Objects.
void ReleaseUnloadedObjects(std::vector<TDetachedObject>& Objects);
