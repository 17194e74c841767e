#pragma once

#include <QString>
#include <sys/types.h>

// What stands at a file's name, as a start or a save meets it: the data file's, the lock file's. Nothing is read
// but the system's answers, and nothing is opened that could block (a FIFO, a device).
struct TStanding {
  enum TKind {
    skNothing,       // neither a file nor a link
    skDanglingLink,  // a symbolic link with nothing at its end (a drive or share not mounted yet)
    skRefused,       // the system refuses the name (links that loop or lead on too far, a folder not to be searched)
    skUnopenable,    // a regular file that cannot be opened (no right to read it)
    skUnwritable,    // a regular file that reads, but that the system does not let this user write (another user's
                     // file, one its owner made read-only, an immutable one)
    skNotRegular,    // a folder, socket, FIFO or device
    skFile,          // a regular file that opens and may be written: whether it holds data is known once it is read
  };
  TKind kind = skNothing;
  QString reason;  // the system's reason, or what the name is, for skRefused, skUnopenable, skUnwritable, skNotRegular
  QString where;   // where a write to the name lands (WriteTarget: the end of its links), but for skRefused

  // What a save cannot go past: the name is neither free nor a file to replace.
  bool Blocks() const {
    return kind == skRefused || kind == skUnopenable || kind == skUnwritable || kind == skNotRegular;
  }
};

TStanding StandingAt(const QString& name);

// Why a file may not be written, in the user's words: the system's reason for error (what the check of the rights
// answered), with the flag that forbids the write where one does among flags (the file's, as FS_IOC_GETFLAGS reads
// them; 0 where they cannot be read). The system says only "Operation not permitted" of an immutable file, whose
// owner may write it by its rights.
QString NotWritableReason(int error, int flags);

// Whose a file is (through symbolic links), and its rights, in the user's words: "it is yours, with the rights
// r--r--r--", "it belongs to the user "anna", with the rights rw-r-----"; the system's reason where it cannot be told.
QString OwnerText(const QString& file);

// The kind of file that a mode tells, as the user finds it: "folder", "FIFO", "socket", "device" or "file".
QString FileKindText(mode_t mode);
