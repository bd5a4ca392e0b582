#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

class LiveControl;

// One HTTP request as the server hands it to the API, and the reply. Plain records.
struct HttpRequest
{
    QByteArray method;
    QByteArray path;  // without the query
    QByteArray token; // from "Authorization: Bearer …" or "?token="
    QByteArray host;
    QByteArray origin; // empty when the request carries none
    QByteArray body;
    bool bodyTooLarge = false;
    bool upgrade = false; // asks for a WebSocket
};

struct HttpReply
{
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
};

// Who may talk to the server.
struct HttpPolicy
{
    bool requireToken = false; // listening beyond loopback
    QByteArray token;
};

namespace httpapi {

// The largest request body accepted.
inline constexpr int kBodyMax = 64 * 1024;
// The largest request head (request line and headers) accepted.
inline constexpr int kHeadMax = 8 * 1024;
inline constexpr char kEventsPath[] = "/api/v1/events";

// {"error": error, "field": field} with status.
HttpReply error(int status, const QString &error, const QString &field = QString());
// 401 or 403 when request may not go further, else status 200 with an empty body. changing: the request changes
// the live state (or opens the event socket), so a foreign Origin is refused.
HttpReply checkAccess(const HttpRequest &request, const HttpPolicy &policy, bool changing);
// Whether a request head (request line and header lines, without the blank line that ends it) is one the server
// takes: an error reply (status 400, 411 or 505) when it is not, else status 200 with an empty body. libmicrohttpd
// answers bad heads with pages of its own; the API's clients get JSON instead.
HttpReply checkHead(const QByteArray &head);
// Whether a request with this method changes anything.
bool changes(const QByteArray &method);
// The reply to request, running its command on control. The event socket itself is the server's: here it only
// answers requests that cannot become one.
HttpReply handle(LiveControl &control, const HttpRequest &request, const HttpPolicy &policy);
// The web remote page, its texts in the interface language.
QByteArray page();

} // namespace httpapi
