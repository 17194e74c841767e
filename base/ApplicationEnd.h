#pragma once

// The program's end: whether it is asked, and the objects that end with the application.

class QObject;

// The program's end is asked (a signal to end, logind's shut-down, the session manager's end of the session): from
// then on nobody may be there to answer, and nothing of the program waits for a person (controls/Dialogs.h). Once
// noted it stays asked. Async-signal-safe: a signal handler notes it.
void NoteEndAsked();
// Whether the end is asked. From any thread.
bool EndAsked();
// Forgets that the end was asked, for a process that goes on after it (a test's, which asks the end of the program it
// tests in its own process).
void ForgetEndAsked();

// While one lives (a test's), the end counts as asked, as if noted.
class TEndAskedHere {
public:
  TEndAskedHere();
  ~TEndAskedHere();
  TEndAskedHere(const TEndAskedHere&) = delete;
  TEndAskedHere& operator=(const TEndAskedHere&) = delete;
};

// Objects of the whole process that are, or hold, windows or other objects of the application (balloons, dialogs)
// end with the application object, not with the process: a window deleted after the application object has gone
// crashes, and so does one deleted by a static destructor when exit() ends the process while the application still
// runs (as Qt does when its connection to the X server breaks).

// Deletes Object when the application object starts to end (its post routines run first, while its windows and its
// display connection still work), unless it was deleted before; the latest registered goes first. A process that
// ends without destroying its application object leaves the object alone. GUI thread only.
void DeleteWithApplication(QObject* Object);
