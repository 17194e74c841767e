#pragma once

// What a process of a test listens on, as the system tells it (/proc): to see that a server of the tests reaches
// no further than the address it gives.

#include <QStringList>

// The TCP listeners that the process pid holds, each as "<address>:<port>" (IPv6 addresses in brackets), sorted.
QStringList TcpListenersOf(qint64 pid);
