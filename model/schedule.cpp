/*
 * Turns weekly rules written in local time into a timeline of UTC instants, and reports rules that
 * cannot be used or that compete. Rule texts are parsed first and then expanded day by day into
 * concrete occurrences, each converted through the zone; the timeline and the overlap check both
 * work on that expanded list. No schedule state is kept between calls. Intervals are half-open: a
 * rule holds at its start instant and no longer at its end, so back-to-back rules never meet.
 */
#include "model/schedule.h"

#include "i18n/i18n.h"

#include <algorithm>

namespace {

constexpr qint64 kDayMs = 86400000;

QDateTime utcAt(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

struct ParsedRule
{
    QDate from, to;
    QTime start, end;
    bool usable = false;
};

// An empty date means no bound, while a non-empty one that does not parse makes the whole rule
// unusable. Equal from and to are allowed and leave a single day. ruleProblem puts the same
// conditions into words for the user, so the two have to change together.
ParsedRule parse(const ScheduleRule &r)
{
    ParsedRule p;
    p.from = parseDay(r.from);
    p.to = parseDay(r.to);
    p.start = parseClock(r.start);
    p.end = parseClock(r.end);
    p.usable = p.start.isValid() && p.end.isValid() && (r.from.isEmpty() || p.from.isValid()) &&
               (r.to.isEmpty() || p.to.isValid()) && !(p.from.isValid() && p.to.isValid() && p.to < p.from);
    return p;
}

struct Occurrence
{
    qint64 startMs;
    qint64 endMs;
    int rule;
};

// Both date bounds test the day an occurrence starts, not the day it ends: with to at 2026-12-31,
// a rule from 22:00 to 06:00 still runs until 06:00 on 1 January.
bool startsOn(const ScheduleRule &r, const ParsedRule &p, const QDate &day)
{
    return (r.days == 0 || (r.days & dayBit(day.dayOfWeek()))) && (!p.from.isValid() || day >= p.from) &&
           (!p.to.isValid() || day <= p.to);
}

// Every occurrence of the usable rules that starts on a local day from firstDay to lastDay.
QList<Occurrence> occurrences(const Schedule &schedule, const QList<bool> &usable, const QDate &firstDay,
                              const QDate &lastDay, const QTimeZone &zone)
{
    QList<Occurrence> all;
    for (int i = 0; i < schedule.rules.size(); ++i) {
        const ScheduleRule &r = schedule.rules.at(i);
        const ParsedRule p = parse(r);
        // The parse result is checked as well because a usable list that is too short lets a rule
        // through. A scene that no longer exists is not noticed here; only the list can exclude
        // such a rule.
        if ((i < usable.size() && !usable.at(i)) || !p.usable)
            continue;
        for (QDate day = firstDay; day <= lastDay; day = day.addDays(1)) {
            if (!startsOn(r, p, day))
                continue;
            // An end at or before the start is on the next day: past midnight, or 24 hours when equal.
            const qint64 s = localToUtcMs(day, p.start, zone);
            const qint64 e = localToUtcMs(p.end > p.start ? day : day.addDays(1), p.end, zone);
            if (e > s) // an hour that a change of daylight saving time removes holds nothing
                all.append({s, e, i});
        }
    }
    return all;
}

} // namespace

QString PlayTarget::text() const
{
    switch (kind) {
    case Playlist:
        return QStringLiteral("playlist");
    case Scene:
        return QStringLiteral("scene:") + scene;
    default:
        return QStringLiteral("black");
    }
}

bool PlayTarget::fromText(const QString &text, PlayTarget *target)
{
    if (text == QLatin1String("black") || text == QLatin1String("playlist")) {
        *target = {text == QLatin1String("black") ? Black : Playlist, QString()};
        return true;
    }
    // At least one character must follow the six of the prefix: "scene:intro" gives the id
    // "intro", a bare "scene:" is refused.
    if (text.startsWith(QLatin1String("scene:")) && text.size() > 6) {
        *target = {Scene, text.mid(6)};
        return true;
    }
    return false;
}

const QStringList &dayNames()
{
    static const QStringList names = {QStringLiteral("mon"), QStringLiteral("tue"), QStringLiteral("wed"),
                                      QStringLiteral("thu"), QStringLiteral("fri"), QStringLiteral("sat"),
                                      QStringLiteral("sun")};
    return names;
}

QTime parseClock(const QString &text)
{
    const QStringList parts = text.trimmed().split(QLatin1Char(':'));
    if (parts.size() != 2 || parts.at(0).isEmpty() || parts.at(0).size() > 2 || parts.at(1).size() != 2)
        return QTime();
    bool hOk = false, mOk = false;
    const int h = parts.at(0).toInt(&hOk);
    const int m = parts.at(1).toInt(&mOk);
    // toInt accepts a sign, so "-1:00" passes the length test above and is turned away only by
    // this range check.
    if (!hOk || !mOk || h < 0 || h > 23 || m < 0 || m > 59)
        return QTime();
    return QTime(h, m);
}

QDate parseDay(const QString &text)
{
    return QDate::fromString(text.trimmed(), QStringLiteral("yyyy-MM-dd"));
}

qint64 localToUtcMs(const QDate &date, const QTime &time, const QTimeZone &zone)
{
    // The wall time is first read as if it were UTC. Subtracting the right offset gives the
    // instant, but the offset depends on that instant, so candidates are tried and checked.
    const qint64 naive = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    // The offsets in force a day either side cover any single change of daylight saving time.
    const int offsets[] = {zone.offsetFromUtc(utcAt(naive - kDayMs)), zone.offsetFromUtc(utcAt(naive)),
                           zone.offsetFromUtc(utcAt(naive + kDayMs))};
    qint64 best = 0;
    bool found = false;
    for (int offset : offsets) {
        const qint64 instant = naive - qint64(offset) * 1000;
        // A candidate counts only if the zone really has that offset at the resulting instant. For
        // 02:30 in Berlin on 25 October 2026, +2 h gives 00:30 UTC and +1 h gives 01:30 UTC; both
        // hold, and the earlier one is kept.
        if (zone.offsetFromUtc(utcAt(instant)) == offset && (!found || instant < best)) {
            best = instant;
            found = true;
        }
    }
    if (found)
        return best;
    // In the gap the clocks jumped over: the moment they jumped.
    const qint64 after = naive - qint64(offsets[0]) * 1000;
    // previousTransition looks strictly before its argument, so the extra millisecond keeps a jump
    // that falls exactly on after. For 02:30 in Berlin on 29 March 2026, after is 01:30 UTC and
    // the jump found is 01:00 UTC.
    const QTimeZone::OffsetData jump = zone.previousTransition(utcAt(after + 1));
    return jump.atUtc.isValid() ? jump.atUtc.toMSecsSinceEpoch() : after;
}

QString ruleProblem(const ScheduleRule &rule, const QStringList &sceneIds)
{
    const ParsedRule p = parse(rule);
    if (!p.start.isValid() || !p.end.isValid() || (!rule.from.isEmpty() && !p.from.isValid()) ||
        (!rule.to.isEmpty() && !p.to.isValid()))
        return i18n::tr("Quy tắc «%1»: giờ hoặc ngày không hợp lệ, bỏ qua quy tắc.").arg(rule.name);
    if (p.from.isValid() && p.to.isValid() && p.to < p.from)
        return i18n::tr("Quy tắc «%1»: ngày kết thúc trước ngày bắt đầu, bỏ qua quy tắc.").arg(rule.name);
    if (rule.play.kind == PlayTarget::Scene && !sceneIds.contains(rule.play.scene))
        return i18n::tr("Quy tắc «%1»: cảnh không còn trong dự án, bỏ qua quy tắc.").arg(rule.name);
    return QString();
}

QList<TimelineSpan> scheduleTimeline(const Schedule &schedule, const QList<bool> &usable, qint64 fromMs, qint64 toMs,
                                     const QTimeZone &zone)
{
    QList<TimelineSpan> spans;
    if (toMs <= fromMs)
        return spans;
    // A rule lasts at most a local day (25 hours across a change of time): the day before can still be running.
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(fromMs, zone).date().addDays(-1);
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(toMs, zone).date();
    const QList<Occurrence> all = occurrences(schedule, usable, firstDay, lastDay, zone);

    QList<qint64> cuts = {fromMs, toMs};
    for (const Occurrence &o : all) {
        for (qint64 t : {o.startMs, o.endMs}) {
            if (t > fromMs && t < toMs)
                cuts.append(t);
        }
    }
    std::sort(cuts.begin(), cuts.end());
    // Two rules that meet at one instant give the same cut twice, which would otherwise produce a
    // span of zero length.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());

    // A single scene is not supported outside the rules; anything but the playlist becomes black.
    const PlayTarget outside{schedule.outside == PlayTarget::Playlist ? PlayTarget::Playlist : PlayTarget::Black,
                             QString()};
    // Every start and end inside the interval is a cut, so the winner cannot change between two
    // cuts and testing the left one is enough. A rule from 08:00 to 20:00 at priority 0 and one
    // from 12:00 to 13:00 at priority 5 give the first rule, the second, then the first again.
    for (int k = 0; k + 1 < cuts.size(); ++k) {
        const qint64 at = cuts.at(k);
        int winner = -1;
        for (const Occurrence &o : all) {
            if (at < o.startMs || at >= o.endMs)
                continue;
            if (winner < 0 || schedule.rules.at(o.rule).priority > schedule.rules.at(winner).priority ||
                (schedule.rules.at(o.rule).priority == schedule.rules.at(winner).priority && o.rule < winner))
                winner = o.rule;
        }
        TimelineSpan span{at, cuts.at(k + 1), outside, -1, -1};
        if (winner >= 0) {
            const ScheduleRule &r = schedule.rules.at(winner);
            span.play = r.play;
            span.rule = winner;
            span.brightness = r.brightness;
        }
        // Joins pieces cut by a rule that did not win, and the daily occurrences of a rule that
        // runs 24 hours.
        if (!spans.isEmpty() && spans.last().sameContent(span))
            spans.last().endMs = span.endMs;
        else
            spans.append(span);
    }
    return spans;
}

QList<QPair<int, int>> equalPriorityOverlaps(const Schedule &schedule, const QList<bool> &usable, qint64 fromMs,
                                             qint64 toMs, const QTimeZone &zone)
{
    QList<QPair<int, int>> pairs;
    const QDate firstDay = QDateTime::fromMSecsSinceEpoch(fromMs, zone).date().addDays(-1);
    const QDate lastDay = QDateTime::fromMSecsSinceEpoch(toMs, zone).date();
    const QList<Occurrence> all = occurrences(schedule, usable, firstDay, lastDay, zone);
    for (int i = 0; i < all.size(); ++i) {
        for (int j = 0; j < all.size(); ++j) {
            const Occurrence &a = all.at(i);
            const Occurrence &b = all.at(j);
            // The strict order of indices visits each pair of rules one way round and skips two
            // occurrences of the same rule.
            if (a.rule >= b.rule || schedule.rules.at(a.rule).priority != schedule.rules.at(b.rule).priority)
                continue;
            // Clipping to the interval matters because whole days were expanded, starting with the
            // day before fromMs.
            const qint64 s = std::max({a.startMs, b.startMs, fromMs});
            const qint64 e = std::min({a.endMs, b.endMs, toMs});
            if (s < e && !pairs.contains(qMakePair(a.rule, b.rule)))
                pairs.append(qMakePair(a.rule, b.rule));
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}
