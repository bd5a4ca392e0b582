/*
 * Turns a project's playlist and schedule into JSON and back, and works out which of their entries
 * and rules can take part. The writers leave out optional values that are unset, and the readers
 * rely on defaults to restore them, so the two sides must agree on those defaults. Reading keeps
 * unusable items in place instead of dropping them. The two checks run later on the loaded project
 * without changing it, and return one flag per item at the same index.
 */
#include "model/showfile.h"

#include "i18n/i18n.h"
#include "model/limits.h"

#include <QJsonArray>

#include <algorithm>

namespace {

// Same conversions as the rest of the file: an integer only from an integral JSON number that fits 32 bits.
int intValue(const QJsonValue &v, int fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // A fraction fails the round trip through qint64: 2.5 becomes 2 and takes the fallback, while
    // 3.0 passes. 3000000000 is integral but above INT_MAX, so it takes the fallback too.
    if (d != double(qint64(d)) || d < double(INT_MIN) || d > double(INT_MAX))
        return fallback;
    return int(d);
}

// 14 × 86,400,000 = 1,209,600,000 ms. usableRules adds this to fromMs to get the end of the span
// it searches for overlaps.
constexpr qint64 kOverlapLookaheadMs = qint64(14) * 86400000;

} // namespace

QJsonObject writePlaylist(const Playlist &playlist)
{
    QJsonArray entries;
    for (const PlaylistEntry &e : playlist.entries) {
        QJsonObject o{{QStringLiteral("scene"), e.scene}, {QStringLiteral("seconds"), e.seconds}};
        if (!e.transition.isEmpty())
            o.insert(QStringLiteral("transition"), e.transition);
        // A negative ms means no length was set and is left out; 0 is a real value and is written.
        if (e.ms >= 0)
            o.insert(QStringLiteral("ms"), e.ms);
        entries.append(o);
    }
    return {{QStringLiteral("loop"), playlist.loop},
            {QStringLiteral("shuffle"), playlist.shuffle},
            {QStringLiteral("entries"), entries}};
}

Playlist readPlaylist(const QJsonObject &o)
{
    Playlist p;
    // These fallbacks also cover a value of the wrong type. An empty object therefore reads as a
    // looping, unshuffled playlist without entries.
    p.loop = o.value(QStringLiteral("loop")).toBool(true);
    p.shuffle = o.value(QStringLiteral("shuffle")).toBool(false);
    for (const QJsonValue &v : o.value(QStringLiteral("entries")).toArray()) {
        // An element that is not an object becomes an empty one, giving an entry with an empty
        // scene. It is still appended, so later entries keep their numbers, and playableEntries
        // rejects it.
        const QJsonObject e = v.toObject();
        PlaylistEntry entry;
        entry.scene = e.value(QStringLiteral("scene")).toString();
        // A missing or non-numeric value leaves the default of PlaylistEntry. Numbers are clamped:
        // -5 becomes 0 and 100000 becomes 86400.
        const QJsonValue seconds = e.value(QStringLiteral("seconds"));
        // 0 and below stay 0: an entry the player skips and the editor points at.
        if (seconds.isDouble())
            entry.seconds = std::clamp(seconds.toDouble(), 0.0, kMaxEntrySeconds);
        entry.transition = e.value(QStringLiteral("transition")).toString();
        // A key that is present but malformed gives -1, the same "not set" value that
        // writePlaylist omits.
        if (e.contains(QStringLiteral("ms")))
            entry.ms = std::clamp(intValue(e.value(QStringLiteral("ms")), -1), -1, limits::kTransitionMaxMs);
        p.entries.append(entry);
    }
    return p;
}

QJsonObject writeSchedule(const Schedule &schedule)
{
    QJsonArray rules;
    for (const ScheduleRule &r : schedule.rules) {
        QJsonObject o{{QStringLiteral("name"), r.name},
                      {QStringLiteral("start"), r.start},
                      {QStringLiteral("end"), r.end},
                      {QStringLiteral("play"), r.play.text()},
                      {QStringLiteral("priority"), r.priority}};
        if (r.days != 0) {
            QJsonArray days;
            // Days count from 1 but names are indexed from 0: a rule with the bits of days 1 and 3
            // writes the names at 0 and 2, and readSchedule adds the 1 back.
            for (int d = 1; d <= 7; ++d) {
                if (r.days & dayBit(d))
                    days.append(dayNames().at(d - 1));
            }
            o.insert(QStringLiteral("days"), days);
        }
        if (!r.from.isEmpty())
            o.insert(QStringLiteral("from"), r.from);
        if (!r.to.isEmpty())
            o.insert(QStringLiteral("to"), r.to);
        if (r.brightness >= 0)
            o.insert(QStringLiteral("brightness"), r.brightness);
        rules.append(o);
    }
    return {{QStringLiteral("outside"),
             schedule.outside == PlayTarget::Playlist ? QStringLiteral("playlist") : QStringLiteral("black")},
            {QStringLiteral("rules"), rules}};
}

Schedule readSchedule(const QJsonObject &o)
{
    Schedule s;
    // The match is exact and case-sensitive; a missing or unknown word gives black.
    s.outside = o.value(QStringLiteral("outside")).toString() == QLatin1String("playlist") ? PlayTarget::Playlist
                                                                                           : PlayTarget::Black;
    for (const QJsonValue &v : o.value(QStringLiteral("rules")).toArray()) {
        const QJsonObject r = v.toObject();
        ScheduleRule rule;
        rule.name = r.value(QStringLiteral("name")).toString();
        for (const QJsonValue &d : r.value(QStringLiteral("days")).toArray()) {
            // Input is trimmed and lowercased before the lookup, so the entries of dayNames() must
            // be lowercase to match. Unknown names are dropped; if none is known, days keeps its
            // initial value, as when the key is absent.
            const int index = int(dayNames().indexOf(d.toString().trimmed().toLower()));
            if (index >= 0)
                rule.days |= dayBit(index + 1);
        }
        rule.from = r.value(QStringLiteral("from")).toString();
        rule.to = r.value(QStringLiteral("to")).toString();
        // A missing or non-string time keeps the default that ScheduleRule starts with.
        rule.start = r.value(QStringLiteral("start")).toString(rule.start);
        rule.end = r.value(QStringLiteral("end")).toString(rule.end);
        // Anything that names nothing plays black: the safe picture for a rule nobody can read.
        if (!PlayTarget::fromText(r.value(QStringLiteral("play")).toString(), &rule.play))
            rule.play = PlayTarget();
        // Out-of-range integers are clamped, so 5000 becomes 1000, but a fraction such as 2.5 is
        // no integer and gives 0.
        rule.priority = std::clamp(intValue(r.value(QStringLiteral("priority")), 0), -1000, 1000);
        if (r.contains(QStringLiteral("brightness")))
            rule.brightness = std::clamp(intValue(r.value(QStringLiteral("brightness")), -1), -1, 100);
        s.rules.append(rule);
    }
    return s;
}

void writeShowPlan(const Project &project, QJsonObject *root)
{
    // A default-constructed playlist is the yardstick for "nothing to save". Its loop and shuffle
    // must equal the fallbacks in readPlaylist, or a playlist left out here would come back
    // different.
    const Playlist plain;
    if (!project.playlist.entries.isEmpty() || project.playlist.loop != plain.loop ||
        project.playlist.shuffle != plain.shuffle)
        root->insert(QStringLiteral("playlist"), writePlaylist(project.playlist));
    if (!project.schedule.rules.isEmpty() || project.schedule.outside != PlayTarget::Black)
        root->insert(QStringLiteral("schedule"), writeSchedule(project.schedule));
}

void readShowPlan(const QJsonObject &root, Project *project)
{
    // An absent key yields an empty object, so both members are always replaced with defaults or
    // file values; nothing of the project's earlier plan survives.
    project->playlist = readPlaylist(root.value(QStringLiteral("playlist")).toObject());
    project->schedule = readSchedule(root.value(QStringLiteral("schedule")).toObject());
}

QList<bool> playableEntries(const Project &project, QStringList *problems)
{
    QList<bool> playable;
    for (int i = 0; i < project.playlist.entries.size(); ++i) {
        const PlaylistEntry &e = project.playlist.entries.at(i);
        QString problem;
        // Scenes without an id are passed over, otherwise an entry with an empty scene would match
        // one of them.
        const bool found = std::any_of(project.scenes.begin(), project.scenes.end(),
                                       [&](const Scene &s) { return !s.id.isEmpty() && s.id == e.scene; });
        if (!found)
            problem = i18n::tr("Mục %1 của danh sách phát: cảnh không còn trong dự án, bỏ qua mục.").arg(i + 1);
        else if (!(e.seconds > 0))
            problem = i18n::tr("Mục %1 của danh sách phát: số giây phải lớn hơn 0, bỏ qua mục.").arg(i + 1);
        // At most one problem is kept per entry, a missing scene before a bad duration. The
        // duration test is written as !(seconds > 0) so that NaN fails it as well.
        playable.append(problem.isEmpty());
        if (problems && !problem.isEmpty())
            problems->append(problem);
    }
    return playable;
}

QList<bool> usableRules(const Project &project, qint64 fromMs, const QTimeZone &zone, QStringList *problems)
{
    QStringList sceneIds;
    for (const Scene &s : project.scenes) {
        if (!s.id.isEmpty())
            sceneIds.append(s.id);
    }
    QList<bool> usable;
    for (const ScheduleRule &r : project.schedule.rules) {
        // The text decides as well as explains: an empty problem means the rule is usable.
        const QString problem = ruleProblem(r, sceneIds);
        usable.append(problem.isEmpty());
        if (problems && !problem.isEmpty())
            problems->append(problem);
    }
    // Overlaps only produce messages and do not alter the flags, so the search is skipped when
    // nobody asks for them. It needs the finished usable list, hence its place after the loop.
    if (problems) {
        const auto overlaps =
            equalPriorityOverlaps(project.schedule, usable, fromMs, fromMs + kOverlapLookaheadMs, zone);
        // Both names go into one arg() call, which substitutes them in a single pass; with chained
        // calls a rule name containing "%2" would itself be replaced.
        for (const auto &pair : overlaps)
            problems->append(
                i18n::tr("Quy tắc «%1» và «%2» trùng giờ với cùng mức ưu tiên: «%1» thắng.")
                    .arg(project.schedule.rules.at(pair.first).name, project.schedule.rules.at(pair.second).name));
    }
    return usable;
}
