#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QTimeZone>

// The weekly schedule of an unattended show. Rules are in local time of day; instants are milliseconds since the
// epoch (UTC), so the same rules give the same timeline in any zone a caller names, daylight saving included.

// What plays: the playlist, one scene, or black.
struct PlayTarget
{
    enum Kind { Black, Playlist, Scene };
    Kind kind = Black;
    QString scene; // scene id when kind is Scene

    // "black", "playlist" or "scene:<id>", as files and the dry run write it.
    QString text() const;
    // The target a text names; false (and *target untouched) for anything else.
    static bool fromText(const QString &text, PlayTarget *target);
    bool operator==(const PlayTarget &o) const { return kind == o.kind && scene == o.scene; }
    bool operator!=(const PlayTarget &o) const { return !(*this == o); }
};

struct ScheduleRule
{
    QString name;
    quint8 days = 0; // bit 0 Monday … bit 6 Sunday; 0 means every day
    // Kept as written ("2026-12-01", "22:00") so that a value that is none (25:00, 12:60, 2026-02-30) stays visible
    // in the editor and in the file; such a value makes the rule unusable.
    QString from;                            // first day an occurrence may start, "yyyy-MM-dd"; empty: no bound
    QString to;                              // last day an occurrence may start; empty: no bound
    QString start = QStringLiteral("00:00"); // local time of day, "HH:mm"
    QString end = QStringLiteral("00:00");   // before start: ends the next day; equal to start: runs 24 hours
    PlayTarget play;
    qint32 priority = 0;    // higher wins; ties go to the earlier rule
    qint32 brightness = -1; // percent of the controllers' own brightness; negative: unchanged
};

struct Schedule
{
    PlayTarget::Kind outside = PlayTarget::Black; // Black or Playlist, outside every rule
    QList<ScheduleRule> rules;
};

// "HH:mm" (or "H:mm") from 00:00 to 23:59 as a time; an invalid time for anything else.
QTime parseClock(const QString &text);
// "yyyy-MM-dd" as a date; an invalid date for anything else.
QDate parseDay(const QString &text);

// The instant (ms since the epoch) at which local time time on date begins in zone. A time skipped by a change of
// daylight saving time maps to the moment the clocks jump (so a rule neither disappears nor moves later); a time
// that occurs twice maps to its first occurrence.
qint64 localToUtcMs(const QDate &date, const QTime &time, const QTimeZone &zone);

// Why a rule cannot be used (translated), or empty when it can: a time or date that is none, a date range that ends
// before it starts, a scene that no longer exists (sceneIds lists the project's scenes).
QString ruleProblem(const ScheduleRule &rule, const QStringList &sceneIds);

// One stretch of the timeline: what plays from start to end.
struct TimelineSpan
{
    qint64 startMs = 0;
    qint64 endMs = 0;
    PlayTarget play;
    int rule = -1;          // index of the rule in force, or -1 outside every rule
    qint32 brightness = -1; // the rule's brightness, or -1

    // Same content: what plays, by which rule, at which brightness.
    bool sameContent(const TimelineSpan &o) const
    {
        return play == o.play && rule == o.rule && brightness == o.brightness;
    }
};

// The timeline from fromMs to toMs in zone: consecutive spans covering the interval exactly, neighbours with the
// same content merged. usable says which rules take part (others are ignored); missing entries count as usable.
// Among the rules that hold at a moment the highest priority wins, ties go to the earlier rule.
QList<TimelineSpan> scheduleTimeline(const Schedule &schedule, const QList<bool> &usable, qint64 fromMs, qint64 toMs,
                                     const QTimeZone &zone);

// The day bit for a Qt day of the week (1 Monday … 7 Sunday), and the short names files use ("mon" … "sun").
inline quint8 dayBit(int dayOfWeek)
{
    return quint8(1u << (dayOfWeek - 1));
}
const QStringList &dayNames();

// Pairs (earlier, later) of rules of equal priority that hold at the same moment somewhere from fromMs to toMs.
QList<QPair<int, int>> equalPriorityOverlaps(const Schedule &schedule, const QList<bool> &usable, qint64 fromMs,
                                             qint64 toMs, const QTimeZone &zone);
