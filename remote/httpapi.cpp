/*
 * Turns one parsed request into one finished reply and keeps no request state between calls, so
 * whatever a client sees comes from the control passed in. A raw head is first judged by
 * checkHead; the parsed request then goes to handle, which runs checkAccess before it looks at the
 * path. Field helpers read the JSON body, remotecommands does the work, and fromResult sends back
 * either the command's error or the new live state. In the checks, status 200 with an empty body
 * means "go on", so callers test the status alone.
 */
#include "remote/httpapi.h"

#include "i18n/i18n.h"
#include "remote/livecontrol.h"
#include "remote/remotecommands.h"

#include <QBuffer>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <cctype>
#include <cstring>

namespace httpapi {

namespace {

// Thumbnails of the page's scene buttons.
const QSize kThumbSize(192, 108);

HttpReply json(const QJsonObject &object, int status = 200)
{
    HttpReply r;
    r.status = status;
    r.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return r;
}

// The state is read after the command has run, so a successful reply already shows its effect and
// the client needs no second request.
HttpReply fromResult(const CommandResult &result, LiveControl &control)
{
    if (!result.ok())
        return error(result.status, result.error, result.field);
    return json(remotecommands::stateJson(control.liveState()));
}

bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Takes as long for any mismatch of equal length, so the token cannot be guessed byte by byte.
    if (a.size() != b.size())
        return false;
    // Differences are gathered with OR and tested once at the end; leaving the loop at the first
    // mismatch would make the time depend on how many leading bytes agree.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a.at(i) ^ b.at(i));
    return diff == 0;
}

// The host part of a Host header ("127.0.0.1:7780", "[::1]:7780", "localhost").
QString hostName(const QByteArray &host)
{
    QString h = QString::fromLatin1(host).trimmed();
    if (h.startsWith(QLatin1Char('['))) {
        // "[::1]:7780" has its bracket at index 4, so three characters from index 1 give "::1". An
        // unclosed bracket gives a null string, which localHost refuses.
        const qsizetype end = h.indexOf(QLatin1Char(']'));
        return end < 0 ? QString() : h.mid(1, end - 1);
    }
    const qsizetype colon = h.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? h : h.left(colon);
}

// A loopback listener answers only names of this computer: a foreign name reaching it means a page elsewhere
// re-pointed its own name at this computer to read or drive it.
bool localHost(const QByteArray &host)
{
    const QString name = hostName(host).toLower();
    if (name == QLatin1String("localhost"))
        return true;
    const QHostAddress address(name);
    return !address.isNull() && address.isLoopback();
}

// Parses the body as a JSON object; an empty body is an empty object when allowEmpty.
bool bodyObject(const HttpRequest &request, bool allowEmpty, QJsonObject *object, HttpReply *failure)
{
    // A body of white space alone counts as empty. Without allowEmpty it goes on to the parser and
    // fails there like other malformed JSON.
    if (request.body.trimmed().isEmpty() && allowEmpty) {
        *object = {};
        return true;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(request.body, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *failure = error(400, QStringLiteral("body is not a JSON object"), QStringLiteral("body"));
        return false;
    }
    *object = doc.object();
    return true;
}

// Takes JSON booleans only: 1, "true" and a missing field are all answered with 400, and value is
// then left as it was.
bool boolField(const QJsonObject &object, const char *name, bool *value, HttpReply *failure)
{
    const QJsonValue v = object.value(QLatin1String(name));
    if (!v.isBool()) {
        *failure = error(400, QStringLiteral("%1 must be true or false").arg(QLatin1String(name)), QLatin1String(name));
        return false;
    }
    *value = v.toBool();
    return true;
}

bool stringField(const QJsonObject &object, const char *name, bool required, QString *value, HttpReply *failure)
{
    const QJsonValue v = object.value(QLatin1String(name));
    // Only an absent optional field becomes an empty string; an explicit null is not undefined and
    // falls through to the error.
    if (v.isUndefined() && !required) {
        value->clear();
        return true;
    }
    if (!v.isString()) {
        *failure = error(400, QStringLiteral("%1 must be a string").arg(QLatin1String(name)), QLatin1String(name));
        return false;
    }
    *value = v.toString();
    return true;
}

// Accepts whole numbers from 0 to 1000000. An absent optional field succeeds without touching
// value, so the caller's initial value serves as its mark for "not given".
bool intField(const QJsonObject &object, const char *name, bool required, int *value, HttpReply *failure)
{
    const QJsonValue v = object.value(QLatin1String(name));
    if (v.isUndefined() && !required)
        return true;
    // JSON numbers are doubles, so wholeness is tested by a round trip through qint64: 500 comes
    // back equal, 2.5 comes back as 2 and is refused.
    const double d = v.toDouble(-1.5);
    if (!v.isDouble() || d != double(qint64(d)) || d < 0 || d > 1e6) {
        *failure =
            error(400, QStringLiteral("%1 must be a whole number").arg(QLatin1String(name)), QLatin1String(name));
        return false;
    }
    *value = int(d);
    return true;
}

HttpReply methodNotAllowed(const QByteArray &allowed)
{
    HttpReply r = error(405, QStringLiteral("method not allowed"));
    r.headers.append({QByteArray("Allow"), allowed});
    return r;
}

HttpReply thumbnail(LiveControl &control, int number)
{
    // Scene numbers in paths start at 1 and the control's index at 0: scene 3 asks for index 2. A
    // null image is the sign that there is nothing to show, answered with 404.
    const QImage image = control.sceneThumbnail(number - 1, kThumbSize);
    if (image.isNull())
        return error(404, QStringLiteral("no scene %1").arg(number), QStringLiteral("scene"));
    HttpReply r;
    r.contentType = "image/png";
    // The buffer writes straight into the reply's body, so r must outlive it; no copy is made
    // after encoding.
    QBuffer buffer(&r.body);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    r.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
    return r;
}

} // namespace

// The single shape of errors for the whole API. The field key is left out when empty, so clients
// must treat it as optional.
HttpReply error(int status, const QString &text, const QString &field)
{
    QJsonObject object{{QStringLiteral("error"), text}};
    if (!field.isEmpty())
        object.insert(QStringLiteral("field"), field);
    return json(object, status);
}

// Expects the head without its closing blank line; a trailing empty line would have no colon and
// be refused as a malformed header.
HttpReply checkHead(const QByteArray &head)
{
    // RFC 9110 token characters: header names and methods.
    const auto isToken = [](const QByteArray &word) {
        if (word.isEmpty())
            return false;
        for (char c : word) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("!#$%&'*+-.^_`|~", c))
                return false;
        }
        return true;
    };
    // Tab is allowed because it is legal inside header values; bytes above 0x7f pass too. A
    // carriage return left in the middle of a line is caught here.
    const auto hasControl = [](const QByteArray &text) {
        for (char c : text) {
            const auto u = static_cast<unsigned char>(c);
            if ((u < 0x20 && c != '\t') || u == 0x7f)
                return true;
        }
        return false;
    };
    const QList<QByteArray> lines = head.split('\n');
    // Splitting at the line feed and dropping one carriage return accepts both line endings.
    const auto lineAt = [&](qsizetype i) { return lines.at(i).endsWith('\r') ? lines.at(i).chopped(1) : lines.at(i); };
    const QList<QByteArray> request = lineAt(0).split(' ');
    // "GET /api/v1/state HTTP/1.1" gives exactly three parts; a doubled space gives four and is
    // refused. The target must be a path, so absolute URLs and "*" are refused as well.
    if (request.size() != 3 || !isToken(request.at(0)) || !request.at(1).startsWith('/') || hasControl(request.at(1)))
        return error(400, QStringLiteral("malformed request line"), QStringLiteral("request"));
    // Another HTTP version such as "HTTP/2.0" gets 505, since the request is understood but not
    // supported; anything else in that place is simply malformed, 400.
    if (request.at(2) != "HTTP/1.1" && request.at(2) != "HTTP/1.0")
        return error(request.at(2).startsWith("HTTP/") ? 505 : 400, QStringLiteral("HTTP/1.1 only"),
                     QStringLiteral("request"));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lineAt(i);
        // The colon is at -1 when missing and at 0 when the name is empty; both are refused by the
        // same test below.
        const qsizetype colon = line.indexOf(':');
        // No folded lines, no names with spaces, no control characters in values.
        if (colon <= 0 || !isToken(line.left(colon)) || hasControl(line.mid(colon + 1)))
            return error(400, QStringLiteral("malformed header line"), QStringLiteral("header"));
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            value.toULongLong(&ok);
            // Qt's number parsing accepts a leading plus sign but HTTP allows digits only, hence
            // the extra test. An empty value or one beyond 64 bits fails the conversion itself.
            if (!ok || value.startsWith('+'))
                return error(400, QStringLiteral("malformed length"), QStringLiteral("Content-Length"));
        }
        // The API's bodies are small JSON objects sent whole; chunked bodies are not taken.
        if (name == "transfer-encoding")
            return error(411, QStringLiteral("a body needs a Content-Length"), QStringLiteral("Transfer-Encoding"));
    }
    return HttpReply{};
}

// Lists the reading methods rather than the writing ones, so an unknown method counts as a change
// and gets the stricter origin check.
bool changes(const QByteArray &method)
{
    return method != "GET" && method != "HEAD" && method != "OPTIONS";
}

HttpReply checkAccess(const HttpRequest &request, const HttpPolicy &policy, bool changing)
{
    // An empty configured token refuses everyone instead of matching a request that carries none.
    if (policy.requireToken && (policy.token.isEmpty() || !sameBytes(request.token, policy.token)))
        return error(401, request.token.isEmpty() ? QStringLiteral("token required") : QStringLiteral("wrong token"),
                     QStringLiteral("token"));
    // The host is checked only without a token: a listener reached from other computers is rightly
    // addressed by names and addresses that are not loopback.
    if (!policy.requireToken && !localHost(request.host))
        return error(403, QStringLiteral("foreign host"), QStringLiteral("Host"));
    if (changing && !request.origin.isEmpty() && request.origin != "http://" + request.host.trimmed())
        return error(403, QStringLiteral("foreign origin"), QStringLiteral("Origin"));
    return HttpReply{};
}

HttpReply handle(LiveControl &control, const HttpRequest &request, const HttpPolicy &policy)
{
    // A WebSocket handshake is a GET, which changes() would call harmless; adding upgrade puts it
    // under the origin check too. Access comes before the size test and the paths, so a refused
    // client learns nothing about either.
    const HttpReply access = checkAccess(request, policy, changes(request.method) || request.upgrade);
    if (access.status != 200)
        return access;
    if (request.bodyTooLarge)
        return error(413, QStringLiteral("body over %1 bytes").arg(kBodyMax), QStringLiteral("body"));

    const QByteArray &m = request.method;
    // HEAD is answered as GET throughout, and libmicrohttpd leaves the body out when sending.
    const bool get = m == "GET" || m == "HEAD";
    const QByteArray &path = request.path;
    if (path == "/" || path == "/index.html") {
        if (!get)
            return methodNotAllowed("GET, HEAD");
        HttpReply r;
        r.contentType = "text/html; charset=utf-8";
        r.body = page();
        // The page carries no external resources and may not be framed by another site.
        r.headers.append({QByteArray("Content-Security-Policy"),
                          QByteArray("default-src 'self'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
                                     "img-src 'self'; connect-src 'self'; frame-ancestors 'none'")});
        r.headers.append({QByteArray("Cache-Control"), QByteArray("no-store")});
        return r;
    }
    if (!path.startsWith("/api/v1/"))
        return error(404, QStringLiteral("no such path"), QStringLiteral("path"));
    // "/api/v1/" is 8 characters long, so "/api/v1/scenes/3/take" leaves "scenes/3/take".
    const QByteArray rest = path.mid(8);

    if (rest == "state")
        return get ? json(remotecommands::stateJson(control.liveState())) : methodNotAllowed("GET, HEAD");
    if (rest == "events") {
        if (!get)
            return methodNotAllowed("GET");
        return error(400, QStringLiteral("WebSocket upgrade required"));
    }
    if (rest == "take" || rest == "cut" || rest == "fade") {
        if (m != "POST")
            return methodNotAllowed("POST");
        if (rest == "take")
            return fromResult(remotecommands::take(control), control);
        return fromResult(rest == "cut" ? remotecommands::cut(control) : remotecommands::fade(control), control);
    }
    if (rest == "blackout" || rest == "freeze" || rest == "led" || rest == "matrix") {
        if (m != "PUT")
            return methodNotAllowed("PUT");
        QJsonObject body;
        HttpReply failure;
        bool on = false;
        // The || chain stops at the first helper that fails, and that helper has filled failure,
        // so the reply names the first wrong field.
        if (!bodyObject(request, false, &body, &failure) || !boolField(body, "on", &on, &failure))
            return failure;
        // The path's last part doubles as the switch's name, so a new switch must be added to the
        // list above and be known to setSwitch.
        return fromResult(remotecommands::setSwitch(control, QString::fromLatin1(rest), on), control);
    }
    if (rest == "quicktext") {
        if (m == "DELETE")
            return fromResult(remotecommands::clearQuickText(control), control);
        if (m != "PUT")
            return methodNotAllowed("PUT, DELETE");
        QJsonObject body;
        HttpReply failure;
        QString text, effect;
        if (!bodyObject(request, false, &body, &failure) || !stringField(body, "text", true, &text, &failure) ||
            !stringField(body, "effect", false, &effect, &failure))
            return failure;
        return fromResult(remotecommands::setQuickText(control, text, effect), control);
    }
    if (rest == "testpattern") {
        if (m != "PUT")
            return methodNotAllowed("PUT");
        QJsonObject body;
        HttpReply failure;
        int pattern = -1;
        if (!bodyObject(request, false, &body, &failure) || !intField(body, "pattern", true, &pattern, &failure))
            return failure;
        return fromResult(remotecommands::setTestPattern(control, pattern), control);
    }
    // Static, so the pattern is compiled once. Six digits at most keep the number within int; a
    // seventh makes the path unknown, 404, rather than overflowing toInt.
    static const QRegularExpression scenePath(QStringLiteral("^scenes/(\\d{1,6})/(take|edit|thumbnail\\.png)$"));
    const QRegularExpressionMatch match = scenePath.match(QString::fromLatin1(rest));
    if (!match.hasMatch())
        return error(404, QStringLiteral("no such path"), QStringLiteral("path"));
    const int number = match.captured(1).toInt();
    const QString action = match.captured(2);
    if (action == QLatin1String("thumbnail.png"))
        return get ? thumbnail(control, number) : methodNotAllowed("GET, HEAD");
    if (m != "POST")
        return methodNotAllowed("POST");
    if (action == QLatin1String("edit"))
        return fromResult(remotecommands::editScene(control, number), control);
    QJsonObject body;
    HttpReply failure;
    QString transition;
    // Both fields are optional and the body may be empty, so a bare POST takes the scene with an
    // empty transition and ms at -1, which intField leaves alone when the field is absent.
    int ms = -1;
    if (!bodyObject(request, true, &body, &failure) || !stringField(body, "transition", false, &transition, &failure) ||
        !intField(body, "ms", false, &ms, &failure))
        return failure;
    return fromResult(remotecommands::takeScene(control, number, transition, ms), control);
}

QByteArray page()
{
    // The page's texts: Vietnamese sources, handed over in the interface language.
    static const char *const texts[] = {
        "Điều khiển từ xa",
        "● ĐANG PHÁT",
        "XEM TRƯỚC (sửa ở đây)",
        "CẮT",
        "MỜ",
        "▶  PHÁT",
        "TẮT ĐEN",
        "ĐÓNG BĂNG",
        "Chuyển cảnh",
        "Nhập chữ nhanh…",
        "Phát đè lên LED",
        "Xóa chữ",
        "Đã kết nối",
        "Mất kết nối — đang thử lại…",
        "Chưa phát cảnh nào",
        "Sửa",
    };
    // Keyed by the source text, so each string here must match the page's own byte for byte, or
    // the lookup finds no translation.
    QJsonObject table;
    for (const char *text : texts)
        table.insert(QString::fromUtf8(text), i18n::tr(text));
    // Read and filled in anew on each call, so a change of interface language shows at the next
    // load. An unreadable resource gives an empty array.
    QFile file(QStringLiteral(":/remote/remote.html"));
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray html = file.readAll();
    // Inside a script element: no translation may close it.
    html.replace("{/*TEXTS*/}", QJsonDocument(table).toJson(QJsonDocument::Compact).replace("</", "<\\/"));
    html.replace("%LANG%", i18n::currentLanguage().toLatin1());
    html.replace("%DIR%", i18n::rightToLeft() ? "rtl" : "ltr");
    return html;
}

} // namespace httpapi
