#pragma once

#include <QString>

// Where the remote control's access token is kept: the system's password store (the credential manager, the
// keychain, the Secret Service), never a settings file in the clear. Calls wait for the store, bounded in time.
namespace tokenstore {

enum class Read { Found, NotFound, NoStore };

// The stored token in *token, NotFound when there is none, NoStore (with the reason in *error) when the system has
// no password store that answers.
Read read(QString *token, QString *error);
// Stores token; false with the reason when it cannot.
bool write(const QString &token, QString *error);

// Tests keep their tokens to themselves: with this set, the functions above use an in-memory store that answers as
// available is (or as absent). Not for the application.
void useMemoryStore(bool available);

} // namespace tokenstore
