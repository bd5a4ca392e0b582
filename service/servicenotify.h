#pragma once

#include <QString>
#include <QtGlobal>

// Tells the service manager how an unattended player is doing: ready once the first frame is out, alive on every
// frame of the clock (so a stalled clock gets the player restarted), stopping on the way out. Outside a service (no
// notification socket) every call does nothing.
namespace service {

// Whether this build can talk to the service manager at all.
bool available();

class Notifier
{
public:
    // Reads the watchdog interval the manager asked for (none when not watched).
    Notifier();

    // READY=1, with a status line; once.
    void ready(const QString &status);
    // From the frame clock: WATCHDOG=1, at most every half interval (nowNs on any monotonic clock).
    void frame(qint64 nowNs);
    // STATUS=…; for the operator's `systemctl --user status`.
    void status(const QString &text);
    void stopping();

    bool watched() const { return intervalNs > 0; }
    qint64 watchdogIntervalNs() const { return intervalNs; }

private:
    qint64 intervalNs = 0;
    qint64 lastPetNs = -1;
    bool readySent = false;
};

} // namespace service
