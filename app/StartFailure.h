#pragma once

// What keeps the program from starting, told before any window can show it: by the program's first step (Launch.cpp),
// whose library cannot serve, and by the program itself (main.cpp), which has no display. Plain C library calls only:
// the first step links nothing else.

constexpr char CannotStart[] = "Quillon cannot start";

// Tells why the program cannot start: "Quillon cannot start: <reason>" on standard error, and the same at error
// priority in the journal where standard error is no terminal and does not go to the journal already (a start from the
// desktop or by a service, whose standard error nobody reads).
void TellStartFailure(const char* reason);
// Whether standard error is a terminal, where the user who started the program reads it.
bool ErrorsGoToTerminal();
