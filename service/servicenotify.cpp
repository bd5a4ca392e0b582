/*
 * Passes state messages to systemd through one helper that does nothing in a build without
 * LUMIVANE_HAVE_SYSTEMD. The watchdog interval read at construction, in nanoseconds, paces the
 * pings sent from the frame clock.
 */
#include "service/servicenotify.h"

#ifdef LUMIVANE_HAVE_SYSTEMD
#include <systemd/sd-daemon.h>
#endif

namespace service {

namespace {

void send(const QByteArray &message)
{
#ifdef LUMIVANE_HAVE_SYSTEMD
    sd_notify(0, message.constData());
#else
    Q_UNUSED(message);
#endif
}

} // namespace

bool available()
{
#ifdef LUMIVANE_HAVE_SYSTEMD
    return true;
#else
    return false;
#endif
}

Notifier::Notifier()
{
#ifdef LUMIVANE_HAVE_SYSTEMD
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0)
        intervalNs = qint64(usec) * 1000;
#endif
}

void Notifier::ready(const QString &text)
{
    if (readySent)
        return;
    readySent = true;
    send("READY=1\nSTATUS=" + text.toUtf8());
}

void Notifier::frame(qint64 nowNs)
{
    // lastPetNs starts at -1, so the first frame pings at once; with a 10 s interval the next ping
    // waits for 5 s.
    if (intervalNs <= 0 || (lastPetNs >= 0 && nowNs - lastPetNs < intervalNs / 2))
        return;
    lastPetNs = nowNs;
    send("WATCHDOG=1");
}

void Notifier::status(const QString &text)
{
    send("STATUS=" + text.toUtf8());
}

void Notifier::stopping()
{
    send("STOPPING=1");
}

} // namespace service
