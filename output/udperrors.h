#pragma once

#include <QtGlobal>

// Stops the system from reporting an ICMP "port unreachable" from the destination as an error on the UDP
// socket's later calls. Windows otherwise fails the next send or wakes the socket for a receive after every
// refusal; elsewhere unconnected UDP sockets never see these errors and this does nothing.
void ignorePortUnreachable(qintptr socketDescriptor);
