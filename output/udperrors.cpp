// Kept apart from the Qt sources: the Windows socket header must come before anything that includes
// <windows.h>, and without its min/max macros.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#endif

#include "output/udperrors.h"

#ifdef _WIN32
#ifndef SIO_UDP_CONNRESET // declared in <mstcpip.h>, which not every tool chain ships
#define SIO_UDP_CONNRESET _WSAIOW(IOC_VENDOR, 12)
#endif

void ignorePortUnreachable(qintptr socketDescriptor)
{
    BOOL report = FALSE;
    DWORD returned = 0;
    // A failure leaves the default behaviour, which costs at most a datagram per refusal.
    WSAIoctl(SOCKET(socketDescriptor), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
             nullptr);
}
#else
void ignorePortUnreachable(qintptr) {}
#endif
