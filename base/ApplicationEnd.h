#pragma once

// Objects of the whole process that are, or hold, windows or other objects of the application (balloons, dialogs)
// end with the application object, not with the process: a window deleted after the application object has gone
// crashes, and so does one deleted by a static destructor when exit() ends the process while the application still
// runs (as Qt does when its connection to the X server breaks).

class QObject;

// Deletes Object when the application object starts to end (its post routines run first, while its windows and its
// display connection still work), unless it was deleted before; the latest registered goes first. A process that
// ends without destroying its application object leaves the object alone. GUI thread only.
void DeleteWithApplication(QObject* Object);
