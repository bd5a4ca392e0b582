/*
 * Moves the remote's settings between QSettings, the command line and the password store, and
 * builds the address a browser opens. load yields everything but the token; fetchToken fills that
 * in separately, and has to run before pageAddress can include it. Ports pass through parsePort
 * and listen addresses through QHostAddress, whether they come from the store or from arguments,
 * so bad stored values fall back to the struct's defaults while bad arguments are reported.
 */
#include "remote/remotesettings.h"

#include "remote/tokenstore.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QSettings>

namespace {

const char *const kGroup = "remote";

// Leaves *port alone on failure, so callers keep their default. Empty text, "0" and "65536" all
// fail.
bool parsePort(const QString &text, int *port)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1 || value > 65535)
        return false;
    *port = value;
    return true;
}

} // namespace

bool RemoteSettings::loopbackOnly() const
{
    const QHostAddress address(listen);
    // Text that is not an address counts as not loopback, the stricter answer.
    return !address.isNull() && address.isLoopback();
}

QString RemoteSettings::pageAddress() const
{
    QString host = listen;
    const QHostAddress address(listen);
    // A wildcard address is good for listening but not for connecting, so it is replaced. Without
    // an IPv4 network address the loopback one remains.
    if (address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6 || address == QHostAddress::Any) {
        // What a phone on the network would type: this computer's first network address.
        host = QStringLiteral("127.0.0.1");
        for (const QHostAddress &own : QNetworkInterface::allAddresses()) {
            if (!own.isLoopback() && own.protocol() == QAbstractSocket::IPv4Protocol) {
                host = own.toString();
                break;
            }
        }
    } else if (address.protocol() == QAbstractSocket::IPv6Protocol)
        host = QStringLiteral("[%1]").arg(listen);
    // An IPv6 host carries brackets by now, since its own colons would run into the one before the
    // port.
    QString url = QStringLiteral("http://%1:%2/").arg(host).arg(httpPort);
    // The same condition under which RemoteControl::start makes the HTTP server ask for the token.
    if (!loopbackOnly() && !token.isEmpty())
        url += QStringLiteral("?token=") + token;
    return url;
}

namespace remotesettings {

QString makeToken()
{
    QString token;
    // Each turn adds 32 random bits as 8 digits. The zero padding keeps the length fixed: 0x1f
    // gives 0000001f, not 1f, so four turns make 32 digits.
    for (int i = 0; i < 4; ++i)
        token += QStringLiteral("%1").arg(QRandomGenerator::system()->generate(), 8, 16, QLatin1Char('0'));
    return token;
}

QString networkAddress()
{
    return QStringLiteral("0.0.0.0");
}

RemoteSettings load()
{
    QSettings store;
    store.beginGroup(QLatin1String(kGroup));
    RemoteSettings s;
    s.enabled = store.value(QStringLiteral("enabled"), false).toBool();
    int port = 0;
    // A missing key reads as empty text, which parsePort refuses, so 7700 stays.
    if (parsePort(store.value(QStringLiteral("oscPort")).toString(), &port))
        s.oscPort = port;
    if (parsePort(store.value(QStringLiteral("httpPort")).toString(), &port))
        s.httpPort = port;
    const QString listen = store.value(QStringLiteral("listen")).toString();
    if (!QHostAddress(listen).isNull())
        s.listen = listen;
    s.oscAllow = store.value(QStringLiteral("oscAllow")).toStringList();
    return s;
}

void save(const RemoteSettings &s)
{
    QSettings store;
    store.beginGroup(QLatin1String(kGroup));
    store.setValue(QStringLiteral("enabled"), s.enabled);
    store.setValue(QStringLiteral("oscPort"), s.oscPort);
    store.setValue(QStringLiteral("httpPort"), s.httpPort);
    store.setValue(QStringLiteral("listen"), s.listen);
    store.setValue(QStringLiteral("oscAllow"), s.oscAllow);
    store.remove(QStringLiteral("token"));
    QString stored;
    // The store is read first and written only when its token differs or cannot be read. A token
    // under 16 characters, such as the empty one before fetchToken, leaves the store as it is.
    if (s.token.size() >= 16 && (tokenstore::read(&stored, nullptr) != tokenstore::Read::Found || stored != s.token))
        tokenstore::write(s.token, nullptr);
}

void fetchToken(RemoteSettings *s)
{
    if (!s->token.isEmpty())
        return;
    QSettings store;
    store.beginGroup(QLatin1String(kGroup));
    // Read before the key is removed, because this copy may become the token below.
    const QString cleartext = store.value(QStringLiteral("token")).toString();
    store.remove(QStringLiteral("token"));
    QString token;
    const tokenstore::Read found = tokenstore::read(&token, nullptr);
    // A stored token wins over the settings file's; one shorter than 16 characters counts as none.
    if (found == tokenstore::Read::Found && token.size() >= 16) {
        s->token = token;
        s->tokenStored = true;
        return;
    }
    s->token = cleartext.size() >= 16 ? cleartext : makeToken();
    // With no store answering, the write is skipped, which spares a second wait of up to 30
    // seconds.
    s->tokenStored = found != tokenstore::Read::NoStore && tokenstore::write(s->token, nullptr);
}

bool parseArguments(const QStringList &arguments, RemoteSettings *settings, bool *remote, QStringList *rest,
                    QString *error)
{
    *remote = false;
    rest->clear();
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // The first argument is the program path and is passed on whatever it looks like; so are
        // arguments with a single dash.
        if (i == 0 || !arg.startsWith(QLatin1String("--"))) {
            rest->append(arg);
            continue;
        }
        if (arg == QLatin1String("--remote")) {
            *remote = true;
            continue;
        }
        const bool osc = arg == QLatin1String("--osc-port"), http = arg == QLatin1String("--http-port");
        const bool listen = arg == QLatin1String("--listen");
        if (!osc && !http && !listen) {
            if (error)
                *error = QStringLiteral("unknown option %1").arg(arg);
            return false;
        }
        if (i + 1 >= arguments.size()) {
            if (error)
                *error = QStringLiteral("%1 needs a value").arg(arg);
            return false;
        }
        // Stepping i here consumes the value, so the loop does not take it for an argument of its
        // own. In "--osc-port --remote" the second word is read as the port and refused.
        const QString value = arguments.at(++i);
        if (listen) {
            if (QHostAddress(value).isNull()) {
                if (error)
                    *error = QStringLiteral("--listen needs an IP address, not %1").arg(value);
                return false;
            }
            settings->listen = value;
        } else if (!parsePort(value, osc ? &settings->oscPort : &settings->httpPort)) {
            if (error)
                *error = QStringLiteral("%1 needs a port from 1 to 65535, not %2").arg(arg, value);
            return false;
        }
    }
    // Without --remote, enabled keeps the value it came with, though ports and address given are
    // still written.
    if (*remote)
        settings->enabled = true;
    return true;
}

} // namespace remotesettings
