/*
 * Saves where a running show stands as one compact JSON object and restores it after a restart.
 * Both directions put the project path through the same canonical form, so the comparison on
 * loading works for a show opened by another route. Loading checks the file's form first, then its
 * project, then its time, and builds the result in a local copy that reaches the caller only when
 * all have passed.
 */
#include "model/showstate.h"

#include "i18n/i18n.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const char kFormat[] = "lumivane-playback";
// A state written this much later than now is from a clock that went back, or from another machine.
constexpr qint64 kFutureSlackMs = 60000;

// UTC with milliseconds keeps the exact instant whatever the local zone: 1500 becomes
// 1970-01-01T00:00:01.500Z.
QString instantText(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

// A missing or non-string value reads as empty text, which is no valid date; *ms is then left as
// it was.
bool instant(const QJsonValue &v, qint64 *ms)
{
    const QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!t.isValid())
        return false;
    *ms = t.toMSecsSinceEpoch();
    return true;
}

// Resolves symbolic links, so a show opened through a link matches its real path.
// canonicalFilePath() is empty for a file that does not exist, hence the absolute path as a
// substitute.
QString canonical(const QString &path)
{
    const QFileInfo info(path);
    const QString c = info.canonicalFilePath();
    return c.isEmpty() ? info.absoluteFilePath() : c;
}

} // namespace

QString defaultShowStatePath()
{
    // The XDG state folder: kept across restarts, not shared like configuration.
    QString folder = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored, since it would make the location depend on the working
    // directory.
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.local/state");
    return folder + QStringLiteral("/lumivane/playback.json");
}

bool saveShowState(const ShowState &state, const QString &path, QString *error)
{
    QJsonArray order;
    for (int i : state.playlist.order)
        order.append(i);
    // The seed is stored as a double because that holds every 32-bit unsigned value exactly, while
    // an int would turn those above 2147483647 negative.
    const QJsonObject root{
        {QStringLiteral("format"), QString::fromLatin1(kFormat)},
        {QStringLiteral("version"), 1},
        {QStringLiteral("project"), canonical(state.project)},
        {QStringLiteral("saved"), instantText(state.savedMs)},
        {QStringLiteral("seed"), double(state.playlist.seed)},
        {QStringLiteral("cycle"), state.playlist.cycle},
        {QStringLiteral("order"), order},
        {QStringLiteral("step"), state.playlist.step},
        {QStringLiteral("entryStart"), instantText(state.playlist.entryStartMs)},
        {QStringLiteral("entryScene"), state.playlist.scene},
        {QStringLiteral("held"), state.held},
        {QStringLiteral("heldScene"), state.heldScene},
        {QStringLiteral("blackout"), state.blackout},
    };
    // QSaveFile does not create folders. The result is not checked here because a missing folder
    // makes open() fail below, which reports the reason.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    const QByteArray bytes = QJsonDocument(root).toJson(QJsonDocument::Compact);
    // The steps run in order and stop at the first failure. Only commit() replaces the file at
    // path; before that the bytes sit in a temporary file, which is discarded if the write falls
    // short.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

ShowStateRead loadShowState(const QString &path, const QString &projectPath, qint64 nowMs, ShowState *state,
                            QString *message)
{
    QFile file(path);
    if (!file.exists())
        return ShowStateRead::Missing;
    auto fail = [&](ShowStateRead kind, const char *text) {
        if (message)
            *message = i18n::tr(text).arg(QDir::toNativeSeparators(path));
        return kind;
    };
    const char *const unreadable = "Trạng thái phát %1 không đọc được, phát lại từ đầu.";
    if (!file.open(QIODevice::ReadOnly))
        return fail(ShowStateRead::Unreadable, unreadable);
    QJsonParseError parse;
    // Broken JSON gives a null document and so an empty root, which makes the lookups before the
    // error check harmless.
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    const QJsonObject root = doc.object();
    ShowState s;
    const QJsonValue seed = root.value(QStringLiteral("seed"));
    if (parse.error != QJsonParseError::NoError || root.value(QStringLiteral("format")).toString() != kFormat ||
        !instant(root.value(QStringLiteral("saved")), &s.savedMs) ||
        !instant(root.value(QStringLiteral("entryStart")), &s.playlist.entryStartMs) || !seed.isDouble())
        return fail(ShowStateRead::Unreadable, unreadable);
    s.project = root.value(QStringLiteral("project")).toString();
    if (s.project != canonical(projectPath))
        return fail(ShowStateRead::OtherProject, "Trạng thái phát %1 thuộc dự án khác, phát lại từ đầu.");
    // With nowMs at 1000000, a state saved at 1060000 is still accepted and one saved at 1060001
    // is refused.
    if (s.savedMs > nowMs + kFutureSlackMs)
        return fail(ShowStateRead::Future, "Trạng thái phát %1 ghi vào lúc chưa tới, phát lại từ đầu.");
    s.playlist.seed = quint32(seed.toDouble());
    s.playlist.cycle = root.value(QStringLiteral("cycle")).toInt();
    // An item that is not an integer becomes -1 instead of being dropped, so the items after it
    // keep their positions.
    for (const QJsonValue &v : root.value(QStringLiteral("order")).toArray())
        s.playlist.order.append(v.toInt(-1));
    s.playlist.step = root.value(QStringLiteral("step")).toInt(-1);
    s.playlist.scene = root.value(QStringLiteral("entryScene")).toString();
    s.held = root.value(QStringLiteral("held")).toBool();
    s.heldScene = root.value(QStringLiteral("heldScene")).toString();
    s.blackout = root.value(QStringLiteral("blackout")).toBool();
    *state = s;
    return ShowStateRead::Ok;
}
