#pragma once

#include <QString>
#include <QStringList>

// How the remote control listens: stored in the settings, or given on the command line for one run.
struct RemoteSettings
{
    bool enabled = false;
    int oscPort = 7700;
    int httpPort = 7780;
    // The address both servers listen on: loopback (this computer only) unless the operator chooses the network.
    QString listen = QStringLiteral("127.0.0.1");
    // Needed by every HTTP and WebSocket request while listening beyond loopback. Kept in the system's password
    // store, never in the settings file; empty until fetchToken.
    QString token;
    // Whether token is in the password store (false: the system has none, the token lasts for this run).
    bool tokenStored = false;
    // OSC senders accepted (addresses or subnets such as 192.168.1.0/24); empty accepts any.
    QStringList oscAllow;

    bool loopbackOnly() const;
    // The address of the web remote for a browser, with the token when it is needed.
    QString pageAddress() const;
};

namespace remotesettings {

// The stored settings, without the token: a run that listens on this computer only never needs it.
RemoteSettings load();
// Stores the settings, the token in the password store when the system has one.
void save(const RemoteSettings &settings);
// Fills an empty settings->token from the password store; else takes the one an older version kept in the settings
// file, or makes one, and stores it. Whatever happens, no token is left in the settings file.
void fetchToken(RemoteSettings *settings);
// A new random token: 32 hexadecimal digits.
QString makeToken();
// The address the operator asks for when choosing the network: every interface.
QString networkAddress();

// Reads "--remote [--osc-port N] [--http-port N] [--listen ADDR]" from the arguments after the program path and
// returns the others in *rest (the program path first). *remote is set when --remote is given; the ports and
// address then go into *settings. False with the reason for an unknown option or a bad value.
bool parseArguments(const QStringList &arguments, RemoteSettings *settings, bool *remote, QStringList *rest,
                    QString *error);

} // namespace remotesettings
