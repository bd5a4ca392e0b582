// Playlists, schedule rules and the timeline, on a clock the test sets: no test waits for real time.
#include "model/showdirector.h"
#include "model/showfile.h"
#include "model/showstate.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Durations are 64-bit like the epoch milliseconds they are added to. An hour here is elapsed
// time, not wall time: six of them from 00:00 on the Berlin autumn day end at 05:00, because 02:00
// to 03:00 runs twice.
constexpr qint64 kMinuteMs = 60000;
constexpr qint64 kHourMs = 60 * kMinuteMs;

// Takes the schedule object itself, with "outside" and "rules" at its top level, not a whole show
// plan. Text that is not valid JSON yields an empty object here rather than an error.
Schedule scheduleFrom(const char *json)
{
    return readSchedule(QJsonDocument::fromJson(json).object());
}

// Local wall time in zone, written "yyyy-MM-dd HH:mm" (never a time a change of daylight saving time skips).
qint64 at(const char *local, const QTimeZone &zone)
{
    // The parsed value serves for its date and time alone; the instant comes from joining these
    // with zone on the next line. "2026-12-24 12:00" in Berlin becomes 11:00 UTC.
    const QDateTime t = QDateTime::fromString(QString::fromLatin1(local), QStringLiteral("yyyy-MM-dd HH:mm"));
    return QDateTime(t.date(), t.time(), zone).toMSecsSinceEpoch();
}

// The offset in the text is what tells the two passes of a doubled hour apart: 02:30+02:00 and
// 02:30+01:00 are an hour from each other.
QString isoIn(qint64 ms, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(Qt::ISODate);
}

// One line per span: start, end (local with offset), what plays, the rule's name or "-", the brightness or "-".
QString describe(const QList<TimelineSpan> &spans, const Schedule &schedule, const QTimeZone &zone)
{
    QStringList lines;
    // A span's rule is an index into schedule.rules, so pass the schedule the spans were computed
    // from. The test for a negative index comes first because at() must not see -1. Handing all
    // five texts to one arg() call fills the places in a single pass, so a rule name that contains
    // "%1" stays as it is.
    for (const TimelineSpan &s : spans)
        lines << QStringLiteral("%1 %2 %3 %4 %5")
                     .arg(isoIn(s.startMs, zone), isoIn(s.endMs, zone), s.play.text(),
                          s.rule < 0 ? QStringLiteral("-") : schedule.rules.at(s.rule).name,
                          s.brightness < 0 ? QStringLiteral("-") : QString::number(s.brightness));
    return lines.join('\n');
}

// Each id fills the first two fields of its scene. The initializer goes by position, so a change
// to the order of Scene's fields has to be followed here.
Project projectWithScenes(const QStringList &ids)
{
    Project p;
    for (const QString &id : ids)
        p.scenes.append(Scene{id, id, {}});
    return p;
}

// Entries get no transition of their own and -1 for ms, the same value the reader gives an entry
// without "ms". Scene names are not checked against a project: tests pass repeated ones and ones
// that do not exist.
Playlist playlistOf(const QStringList &scenes, double seconds = 10)
{
    Playlist p;
    for (const QString &s : scenes)
        p.entries.append(PlaylistEntry{s, seconds, QString(), -1});
    return p;
}

} // namespace

// Qt Test calls the private slots, running a test once per row of the table its _data slot fills.
// The lower tests hand fixed instants to free functions and to PlaylistCursor; the upper ones put
// the same pieces together in a ShowDirector, which gets its project first and is then driven by
// tick() with the time as argument. The class has no fields, so each row builds its own project,
// clock and files and no test depends on another having run.
class TestShowPlan : public QObject
{
    Q_OBJECT

private slots:
    // The hour may have one digit, the minute needs two, and nothing may follow it: "7:05" is a
    // time, "12:5" and "12:00:00" are not.
    void clockTimes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QTime>("expected");
        QTest::newRow("evening") << "22:00" << QTime(22, 0);
        QTest::newRow("one digit hour") << "7:05" << QTime(7, 5);
        QTest::newRow("last minute") << "23:59" << QTime(23, 59);
        // Refused text gives a null QTime, which differs from midnight, QTime(0, 0). From this row
        // on the expected value is that null time.
        QTest::newRow("hour 25") << "25:00" << QTime();
        // Midnight has one spelling, "00:00". A rule that should end at midnight uses that, since
        // "24:00" makes the time invalid.
        QTest::newRow("hour 24") << "24:00" << QTime();
        QTest::newRow("minute 60") << "12:60" << QTime();
        QTest::newRow("one digit minute") << "12:5" << QTime();
        QTest::newRow("seconds") << "12:00:00" << QTime();
        QTest::newRow("words") << "noon" << QTime();
        QTest::newRow("empty") << "" << QTime();
    }
    void clockTimes()
    {
        QFETCH(QString, text);
        QFETCH(QTime, expected);
        QCOMPARE(parseClock(text), expected);
    }

    // Wall times on the days the clocks change: a skipped time starts when the clocks jump, a doubled one at its
    // first occurrence.
    void localTimes_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("local");
        QTest::addColumn<QString>("expectedUtc");
        QTest::newRow("Berlin winter") << "Europe/Berlin" << "2026-12-24 18:00" << "2026-12-24 17:00";
        // At 01:00 UTC Berlin goes from 02:00+01:00 straight to 03:00+02:00. So 02:00, 02:30 and
        // 03:00 on this day are one instant, as this row and the next two show.
        QTest::newRow("Berlin skipped") << "Europe/Berlin" << "2026-03-29 02:30" << "2026-03-29 01:00";
        QTest::newRow("Berlin jump start") << "Europe/Berlin" << "2026-03-29 02:00" << "2026-03-29 01:00";
        QTest::newRow("Berlin after jump") << "Europe/Berlin" << "2026-03-29 03:00" << "2026-03-29 01:00";
        // 02:30 comes twice, at 00:30 UTC with offset +02:00 and at 01:30 UTC with +01:00; the
        // first is wanted.
        QTest::newRow("Berlin doubled") << "Europe/Berlin" << "2026-10-25 02:30" << "2026-10-25 00:30";
        // New York jumps at 02:00-05:00, which is 07:00 UTC. West of Greenwich the offset is added
        // to reach UTC, so a mistake in its sign shows here and not as a small shift.
        QTest::newRow("New York skipped") << "America/New_York" << "2026-03-08 02:30" << "2026-03-08 07:00";
        // The first 01:30 has offset -04:00 and is 05:30 UTC; the second, with -05:00, would be
        // 06:30 UTC.
        QTest::newRow("New York doubled") << "America/New_York" << "2026-11-01 01:30" << "2026-11-01 05:30";
        QTest::newRow("New York summer") << "America/New_York" << "2026-07-04 21:00" << "2026-07-05 01:00";
    }
    void localTimes()
    {
        QFETCH(QString, zone);
        QFETCH(QString, local);
        QFETCH(QString, expectedUtc);
        const QDateTime t = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd HH:mm"));
        const qint64 got = localToUtcMs(t.date(), t.time(), QTimeZone(zone.toLatin1()));
        // Compared as UTC text rather than as milliseconds, so a failure prints two readable
        // times.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(got, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                 expectedUtc);
    }

    // Hand-worked timelines: past midnight, 24 hours, priorities and their ties, date ranges, both changes of
    // daylight saving time in a European and an American zone.
    void timeline_data()
    {
        // Each row gives a local start, a window length in elapsed hours and the lines describe()
        // must produce. Expected spans follow one another without gaps and fill the window from
        // its start to its end, so time without a rule has a line too.
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QString>("from");
        QTest::addColumn<int>("hours");
        QTest::addColumn<QString>("expected");
        const QString berlin = "Europe/Berlin", newYork = "America/New_York";
        // 25 December 2026 is a Friday. An end before the start lies on the next day, so the rule
        // runs four hours into Saturday although "days" names Friday alone. With no "outside"
        // given, black fills the rest.
        QTest::newRow("friday past midnight")
            << berlin
            << R"({"rules": [{"name": "Late", "days": ["fri"], "start": "22:00", "end": "02:00", "play": "scene:s1"}]})"
            << "2026-12-25 20:00" << 12
            << "2026-12-25T20:00:00+01:00 2026-12-25T22:00:00+01:00 black - -\n"
               "2026-12-25T22:00:00+01:00 2026-12-26T02:00:00+01:00 scene:s1 Late -\n"
               "2026-12-26T02:00:00+01:00 2026-12-26T08:00:00+01:00 black - -";
        // The window covers 00:00 to 02:00 on Friday, but those hours belong to a rule started on
        // Thursday evening, which "days" does not allow. A check of the weekday at the current
        // instant would wrongly light them.
        QTest::newRow("thursday is not friday")
            << berlin
            << R"({"rules": [{"name": "Late", "days": ["fri"], "start": "22:00", "end": "02:00", "play": "scene:s1"}]})"
            << "2026-12-24 20:00" << 8 << "2026-12-24T20:00:00+01:00 2026-12-25T04:00:00+01:00 black - -";
        // An equal start and end mean a full turn of the clock, not an empty rule: Monday 06:00 to
        // Tuesday 06:00. The row also carries a brightness through to the span; the stretches
        // without a rule have none.
        QTest::newRow("equal is 24 hours")
            << berlin
            << R"({"rules": [{"name": "Day", "days": ["mon"], "start": "06:00", "end": "06:00", "play": "playlist",
                              "brightness": 80}]})"
            << "2026-12-21 00:00" << 48
            << "2026-12-21T00:00:00+01:00 2026-12-21T06:00:00+01:00 black - -\n"
               "2026-12-21T06:00:00+01:00 2026-12-22T06:00:00+01:00 playlist Day 80\n"
               "2026-12-22T06:00:00+01:00 2026-12-23T00:00:00+01:00 black - -";
        // B takes its hour out of the middle of A, and A comes back at 21:00. A and the time
        // outside both play the playlist, yet they stay separate spans because the rule differs.
        QTest::newRow("higher priority inside")
            << berlin
            << R"({"outside": "playlist", "rules": [
                    {"name": "A", "start": "18:00", "end": "23:00", "play": "playlist", "priority": 1},
                    {"name": "B", "start": "20:00", "end": "21:00", "play": "black", "priority": 2}]})"
            << "2026-12-24 17:00" << 7
            << "2026-12-24T17:00:00+01:00 2026-12-24T18:00:00+01:00 playlist - -\n"
               "2026-12-24T18:00:00+01:00 2026-12-24T20:00:00+01:00 playlist A -\n"
               "2026-12-24T20:00:00+01:00 2026-12-24T21:00:00+01:00 black B -\n"
               "2026-12-24T21:00:00+01:00 2026-12-24T23:00:00+01:00 playlist A -\n"
               "2026-12-24T23:00:00+01:00 2026-12-25T00:00:00+01:00 playlist - -";
        // From 19:00 to 22:00 both rules apply with priority 1. A stands first in the list and
        // keeps the air, so B is left with the one hour after A has ended.
        QTest::newRow("tie goes to the earlier rule")
            << berlin
            << R"({"rules": [{"name": "A", "start": "18:00", "end": "22:00", "play": "scene:s1", "priority": 1},
                             {"name": "B", "start": "19:00", "end": "23:00", "play": "scene:s2", "priority": 1}]})"
            << "2026-12-24 17:00" << 7
            << "2026-12-24T17:00:00+01:00 2026-12-24T18:00:00+01:00 black - -\n"
               "2026-12-24T18:00:00+01:00 2026-12-24T22:00:00+01:00 scene:s1 A -\n"
               "2026-12-24T22:00:00+01:00 2026-12-24T23:00:00+01:00 scene:s2 B -\n"
               "2026-12-24T23:00:00+01:00 2026-12-25T00:00:00+01:00 black - -";
        // The same hours as the row before, with B now at priority 2: it cuts A off at 19:00. A's
        // own end at 22:00 leaves no boundary in the result, as B is on air across it.
        QTest::newRow("later rule of higher priority")
            << berlin
            << R"({"rules": [{"name": "A", "start": "18:00", "end": "22:00", "play": "scene:s1", "priority": 1},
                             {"name": "B", "start": "19:00", "end": "23:00", "play": "scene:s2", "priority": 2}]})"
            << "2026-12-24 18:00" << 5
            << "2026-12-24T18:00:00+01:00 2026-12-24T19:00:00+01:00 scene:s1 A -\n"
               "2026-12-24T19:00:00+01:00 2026-12-24T23:00:00+01:00 scene:s2 B -";
        // Like "days", the date range is tested against the day a rule starts. The night of 24
        // December runs on into the 25th, while 22:00 on the 23rd lies in the window and stays
        // black.
        QTest::newRow("one-day range runs past midnight")
            << berlin
            << R"({"rules": [{"name": "Xmas", "from": "2026-12-24", "to": "2026-12-24", "start": "22:00",
                              "end": "02:00", "play": "scene:s1"}]})"
            << "2026-12-23 20:00" << 48
            << "2026-12-23T20:00:00+01:00 2026-12-24T22:00:00+01:00 black - -\n"
               "2026-12-24T22:00:00+01:00 2026-12-25T02:00:00+01:00 scene:s1 Xmas -\n"
               "2026-12-25T02:00:00+01:00 2026-12-25T20:00:00+01:00 black - -";
        // 02:30 does not exist on this day, so the rule starts at the jump, 03:00+02:00, and lasts
        // one hour instead of one and a half. The window ends at 07:00 for the same reason: six
        // elapsed hours from 00:00.
        QTest::newRow("Berlin spring: start in the skipped hour")
            << berlin << R"({"rules": [{"name": "Early", "start": "02:30", "end": "04:00", "play": "scene:s1"}]})"
            << "2026-03-29 00:00" << 6
            << "2026-03-29T00:00:00+01:00 2026-03-29T03:00:00+02:00 black - -\n"
               "2026-03-29T03:00:00+02:00 2026-03-29T04:00:00+02:00 scene:s1 Early -\n"
               "2026-03-29T04:00:00+02:00 2026-03-29T07:00:00+02:00 black - -";
        // The rule starts at the first 02:30 and runs through the second without starting again.
        // Its 45 minutes on the clock become 1 hour 45 minutes, from 00:30 to 02:15 UTC.
        QTest::newRow("Berlin autumn: the doubled hour once")
            << berlin << R"({"rules": [{"name": "Night", "start": "02:30", "end": "03:15", "play": "scene:s1"}]})"
            << "2026-10-25 00:00" << 6
            << "2026-10-25T00:00:00+02:00 2026-10-25T02:30:00+02:00 black - -\n"
               "2026-10-25T02:30:00+02:00 2026-10-25T03:15:00+01:00 scene:s1 Night -\n"
               "2026-10-25T03:15:00+01:00 2026-10-25T05:00:00+01:00 black - -";
        // Here the end falls into the gap: 02:00 becomes 03:00-04:00, the instant of the jump. In
        // elapsed time the rule still lasts four hours, from 03:00 to 07:00 UTC.
        QTest::newRow("New York spring: past midnight into the skipped hour")
            << newYork
            << R"({"rules": [{"name": "Late", "days": ["sat"], "start": "22:00", "end": "02:00", "play": "scene:s1"}]})"
            << "2026-03-07 20:00" << 12
            << "2026-03-07T20:00:00-05:00 2026-03-07T22:00:00-05:00 black - -\n"
               "2026-03-07T22:00:00-05:00 2026-03-08T03:00:00-04:00 scene:s1 Late -\n"
               "2026-03-08T03:00:00-04:00 2026-03-08T09:00:00-04:00 black - -";
        // The end is the same wall time on the next day, not the start plus 24 hours: 05:30 UTC to
        // 06:30 UTC a day later, 25 elapsed hours. The second 01:30 on Sunday neither ends the
        // rule nor starts it anew.
        QTest::newRow("New York autumn: 24 hours of a 25-hour day")
            << newYork
            << R"({"rules": [{"name": "All", "days": ["sun"], "start": "01:30", "end": "01:30", "play": "scene:s1"}]})"
            << "2026-11-01 00:00" << 28
            << "2026-11-01T00:00:00-04:00 2026-11-01T01:30:00-04:00 black - -\n"
               "2026-11-01T01:30:00-04:00 2026-11-02T01:30:00-05:00 scene:s1 All -\n"
               "2026-11-02T01:30:00-05:00 2026-11-02T03:00:00-05:00 black - -";
        // A bad value drops its whole rule instead of lifting the limit it stands for. Were the
        // impossible date in D just left out, or the two dates in R swapped, those rules would
        // play at 10:00 on 24 December.
        QTest::newRow("times and ranges that are none: ignored")
            << berlin
            << R"({"rules": [{"name": "H", "start": "25:00", "end": "02:00", "play": "scene:s1"},
                             {"name": "M", "start": "12:60", "end": "13:00", "play": "scene:s1"},
                             {"name": "R", "from": "2026-12-31", "to": "2026-12-01", "start": "10:00", "end": "11:00",
                              "play": "scene:s1"},
                             {"name": "D", "from": "2026-02-30", "start": "10:00", "end": "11:00", "play": "scene:s1"}]})"
            << "2026-12-24 00:00" << 24 << "2026-12-24T00:00:00+01:00 2026-12-25T00:00:00+01:00 black - -";
    }
    void timeline()
    {
        QFETCH(QString, zone);
        QFETCH(QString, rules);
        QFETCH(QString, from);
        QFETCH(int, hours);
        QFETCH(QString, expected);
        const QTimeZone z(zone.toLatin1());
        // An unknown zone name, or a system without zone data, stops the row here instead of
        // showing up as wrong times in the comparison.
        QVERIFY(z.isValid());
        const Schedule schedule = scheduleFrom(rules.toUtf8());
        const qint64 start = at(from.toLatin1(), z);
        // The end is start plus elapsed milliseconds, so on a day the clocks change its local hour
        // is not simply the start hour plus hours.
        const QList<TimelineSpan> spans = scheduleTimeline(schedule, {}, start, start + hours * kHourMs, z);
        QCOMPARE(describe(spans, schedule, z), expected);
    }

    // A simulated week across a change of daylight saving time, ticked every second: each rule goes on air exactly
    // once a day at its hand-worked instant, every take lands within one tick, and the playlist between the rules
    // keeps its exact durations.
    void simulatedWeek_data()
    {
        // The instants are in UTC, where neither a skipped nor a doubled hour blurs them. There is
        // one per day from Monday to Sunday, and in each row the clocks change on the Sunday.
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("monday");
        QTest::addColumn<QStringList>("earlyUtc");
        QTest::addColumn<QStringList>("nightUtc");
        // Writes one date and time per entry of times, counting days up from first and padding
        // them to two digits. It does not roll over into the next month, which is why the New York
        // autumn row appends its November dates by hand.
        auto days = [](const QString &month, int first, const QStringList &times) {
            QStringList out;
            for (int i = 0; i < times.size(); ++i)
                out << QStringLiteral("2026-%1-%2 %3").arg(month).arg(first + i, 2, 10, QLatin1Char('0')).arg(times.at(i));
            return out;
        };
        // 02:30 in Berlin is 01:30 UTC in winter and 00:30 UTC in summer.
        const QString b = "01:30", c = "00:30";
        // On the last day 02:30 is skipped, so Early starts at the jump, 01:00 UTC. That evening
        // 22:00 is already summer time, 20:00 UTC instead of 21:00.
        QTest::newRow("Berlin spring") << "Europe/Berlin" << "2026-03-23"
                                       << days("03", 23, {b, b, b, b, b, b, "01:00"})
                                       << days("03", 23, {"21:00", "21:00", "21:00", "21:00", "21:00", "21:00", "20:00"});
        // Early does not move on the last day, since the first of the two 02:30s still has the
        // summer offset. Night does: 22:00 is 21:00 UTC once winter time holds.
        QTest::newRow("Berlin autumn") << "Europe/Berlin" << "2026-10-19" << days("10", 19, {c, c, c, c, c, c, c})
                                       << days("10", 19, {"20:00", "20:00", "20:00", "20:00", "20:00", "20:00", "21:00"});
        // 22:00 in New York is 03:00 UTC on the following date, so the Night list begins on the
        // 3rd while the week begins on the 2nd.
        QTest::newRow("New York spring")
            << "America/New_York" << "2026-03-02"
            << days("03", 2, {"07:30", "07:30", "07:30", "07:30", "07:30", "07:30", "07:00"})
            << days("03", 3, {"03:00", "03:00", "03:00", "03:00", "03:00", "03:00", "02:00"});
        // In New York the doubled hour is 01:00 to 02:00, so 02:30 on 1 November comes once, with
        // the winter offset: 07:30 UTC.
        QTest::newRow("New York autumn")
            << "America/New_York" << "2026-10-26"
            << days("10", 26, {"06:30", "06:30", "06:30", "06:30", "06:30", "06:30"}) + QStringList{"2026-11-01 07:30"}
            << days("10", 27, {"02:00", "02:00", "02:00", "02:00", "02:00"}) +
                   QStringList{"2026-11-01 02:00", "2026-11-02 03:00"};
    }
    void simulatedWeek()
    {
        QFETCH(QString, zone);
        QFETCH(QString, monday);
        QFETCH(QStringList, earlyUtc);
        QFETCH(QStringList, nightUtc);
        const QTimeZone z(zone.toLatin1());
        Project project = projectWithScenes({"night", "early", "p1", "p2", "p3"});
        // The rules leave half an hour between them, in which the playlist runs. In a spring week
        // that gap vanishes on Sunday: Night's end at 02:00 and Early's start at 02:30 both become
        // the instant of the jump.
        project.schedule = scheduleFrom(R"({"outside": "playlist", "rules": [
            {"name": "Night", "start": "22:00", "end": "02:00", "play": "scene:night", "priority": 1},
            {"name": "Early", "start": "02:30", "end": "03:30", "play": "scene:early", "priority": 1}]})");
        project.playlist = playlistOf({"p1", "p2", "p3"});
        // Three different lengths, so that timing an entry by its neighbour's seconds fails the
        // check below.
        project.playlist.entries[0].seconds = 7;
        project.playlist.entries[1].seconds = 11;
        project.playlist.entries[2].seconds = 13;

        const qint64 start = QDateTime(QDate::fromString(monday, Qt::ISODate), QTime(0, 0), z).toMSecsSinceEpoch();
        // Seven times 24 elapsed hours end at 01:00 on Monday in spring and at 23:00 on Sunday in
        // autumn. Both ends lie after Sunday's 22:00 and before the next Early, so each rule has
        // seven starts to find.
        const qint64 end = start + 7 * 24 * kHourMs;
        constexpr qint64 tickMs = 1000;
        ShowDirector director;
        director.setProject(project, z, 1, start);
        // A skipped rule or entry would be listed here, so an empty list means that the whole plan
        // is in play before the week starts.
        QVERIFY(director.problems().isEmpty());
        QStringList early, night;
        ShowCue previous;
        int playlistTakes = 0;
        for (qint64 now = start; now < end; now += tickMs) {
            // tick() returns flags, and the loop is about those seconds in which a new cue was
            // taken.
            if (!(director.tick(now) & ShowDirector::Take))
                continue;
            const ShowCue &cue = director.cue();
            // sinceMs is the instant the cue was due, not the tick that noticed it. It may not lie
            // ahead of now, and must be less than one tick old.
            QVERIFY2(now - cue.sinceMs >= 0 && now - cue.sinceMs < tickMs, qPrintable(isoIn(now, z)));
            const QString when =
                QDateTime::fromMSecsSinceEpoch(cue.sinceMs, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm"));
            if (cue.scene == "early")
                early << when;
            else if (cue.scene == "night" && cue.sinceMs > start)
                night << when;
            // An entry that follows an entry started exactly when the one before had run its time.
            if (cue.entry >= 0 && previous.entry >= 0 && previous.rule < 0 && cue.rule < 0) {
                QCOMPARE(cue.sinceMs - previous.sinceMs,
                         qint64(project.playlist.entries.at(previous.entry).seconds * 1000));
                ++playlistTakes;
            }
            previous = cue;
        }
        // Comparing the whole lists also catches a rule that starts twice in a day or misses one.
        QCOMPARE(early, earlyUtc);
        QCOMPARE(night, nightUtc);
        // Night and Early take five hours a day, so the playlist has about 19. A pass of 7 + 11 +
        // 13 = 31 seconds has three takes, which makes some 6,600 a day and 46,000 a week; the
        // bound leaves room for the hour gained or lost.
        QVERIFY(playlistTakes > 40000); // the playlist ran between the rules all week
    }

    // Shuffled passes: each a permutation of the playable entries, and no scene back to back, within a pass or
    // across two, unless the entries leave no other order.
    void shuffleNeverRepeats_data()
    {
        QTest::addColumn<QStringList>("scenes");
        // False where a repeat between two passes cannot be avoided; then the neighbours are
        // checked in the first pass alone.
        QTest::addColumn<bool>("possibleAcross");
        // Zero means the number of orders is not checked.
        QTest::addColumn<int>("orderCount"); // the distinct orders that follow the rule
        // With no scene twice, any of the 4! = 24 orders can turn up, so long as it does not begin
        // with the scene the last pass ended on.
        QTest::newRow("four different") << QStringList{"a", "b", "c", "d"} << true << 24;
        QTest::newRow("two pairs") << QStringList{"a", "a", "b", "b"} << true << 4; // abab, the letters fixed by the last pass
        QTest::newRow("three of six") << QStringList{"a", "a", "a", "b", "b", "c"} << true << 0;
        // Once the first pass is "a, b", the next may not begin with b, so the same order comes
        // back each time.
        QTest::newRow("two only") << QStringList{"a", "b"} << true << 1;
        // Within a pass "a, b, a" is the one arrangement without a repeat. It begins and ends with
        // a, so two passes in a row must meet on the same scene.
        QTest::newRow("majority") << QStringList{"a", "a", "b"} << false << 0;
    }
    void shuffleNeverRepeats()
    {
        QFETCH(QStringList, scenes);
        QFETCH(bool, possibleAcross);
        QFETCH(int, orderCount);
        Playlist list = playlistOf(scenes);
        list.shuffle = true;
        const QList<bool> playable(scenes.size(), true);
        QString last;
        QSet<QString> orders;
        for (int cycle = 0; cycle < 200; ++cycle) {
            // last carries the final scene of one pass into the next, and is empty before the
            // first. Seed and pass number are the other inputs, so the order does not depend on
            // hidden state.
            const QList<int> order = playlistOrder(list, playable, 42, cycle, last);
            QList<int> sorted = order;
            std::sort(sorted.begin(), sorted.end());
            QList<int> all(scenes.size());
            std::iota(all.begin(), all.end(), 0);
            // Sorted, the order must be 0, 1, 2 and so on: each entry exactly once, none lost and
            // none played twice.
            QCOMPARE(sorted, all);
            for (int i = 0; i < order.size(); ++i) {
                const QString &scene = scenes.at(order.at(i));
                if (possibleAcross || cycle == 0)
                    QVERIFY2(scene != (i == 0 ? last : scenes.at(order.at(i - 1))), qPrintable(QString::number(cycle)));
            }
            last = scenes.at(order.last());
            QStringList indices;
            for (int i : order)
                indices << QString::number(i);
            // Orders are told apart by entry index, so swapping two entries of the same scene
            // counts as another order. That is how "two pairs" reaches 2 * 2 = 4 with the letters
            // fixed.
            orders.insert(indices.join(','));
        }
        // Really shuffled: every order the rule allows turns up in 200 passes.
        if (orderCount > 0)
            QCOMPARE(int(orders.size()), orderCount);
        // The same seed and pass give the same order: a resumed show continues the same sequence.
        QCOMPARE(playlistOrder(list, playable, 42, 7, "a"), playlistOrder(list, playable, 42, 7, "a"));
    }

    void playlistCursor_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QList<bool>>("playable");
        // Sampling in the middle of a second keeps the expected values clear of the instants at
        // which entries change.
        QTest::addColumn<QList<int>>("entryEachSecond"); // at 0.5 s, 1.5 s, …; entries last 1, 2 and 1 s
        // A pass lasts 1 + 2 + 1 = 4 seconds, so eight samples cover two passes, the middle entry
        // appearing twice in each.
        QTest::newRow("loop") << true << QList<bool>{true, true, true} << QList<int>{0, 1, 1, 2, 0, 1, 1, 2};
        QTest::newRow("once, then the last holds") << false << QList<bool>{true, true, true}
                                                   << QList<int>{0, 1, 1, 2, 2, 2, 2, 2};
        // The skipped entry leaves no gap: its two seconds do not count, and the pass shrinks to
        // two seconds.
        QTest::newRow("unplayable entry skipped") << true << QList<bool>{true, false, true}
                                                  << QList<int>{0, 2, 0, 2, 0, 2, 0, 2};
        // With nothing to play the entry is -1, and advance() has to return rather than go on
        // searching.
        QTest::newRow("nothing playable") << true << QList<bool>{false, false, false}
                                          << QList<int>{-1, -1, -1, -1, -1, -1, -1, -1};
    }
    void playlistCursor()
    {
        QFETCH(bool, loop);
        QFETCH(QList<bool>, playable);
        QFETCH(QList<int>, entryEachSecond);
        Playlist list = playlistOf({"a", "b", "c"}, 1);
        list.entries[1].seconds = 2;
        list.loop = loop;
        PlaylistCursor cursor(list, playable, 0);
        const qint64 t0 = 1'000'000;
        // The first entry needs its start set before advance() can tell how long it has run.
        cursor.startNext(t0);
        QList<int> got;
        for (int s = 0; s < entryEachSecond.size(); ++s) {
            cursor.advance(t0 + s * 1000 + 500);
            got << cursor.entry();
        }
        QCOMPARE(got, entryEachSecond);
    }

    // A hand take holds the show; releasing it plays the entry after the one held, at once.
    void holdAndRelease()
    {
        Project project = projectWithScenes({"a", "b", "c"});
        project.playlist = playlistOf({"a", "b", "c"}, 10);
        ShowDirector director;
        const QTimeZone z("Europe/Berlin");
        const qint64 t0 = at("2026-12-24 12:00", z);
        director.setProject(project, z, 0, t0);
        QCOMPARE(director.tick(t0) & ShowDirector::Take, int(ShowDirector::Take));
        QCOMPARE(director.cue().scene, QString("a"));
        director.hold();
        // The first entry would have ended after 10 seconds. While held, neither this tick nor the
        // one a minute in takes anything.
        QCOMPARE(director.tick(t0 + 15000) & ShowDirector::Take, 0);
        QCOMPARE(director.tick(t0 + 60000) & ShowDirector::Take, 0);
        // release() makes the take itself and returns the flag; no tick is needed in between.
        QCOMPARE(director.release(t0 + 61000) & ShowDirector::Take, int(ShowDirector::Take));
        QCOMPARE(director.cue().scene, QString("b"));
        // The new entry counts from the release, from 61 to 71 seconds. Held time is not caught
        // up: in a show left running, second 61 would fall into the third pass, on "a" again.
        QCOMPARE(director.cue().sinceMs, t0 + 61000);
        QCOMPARE(director.cue().untilMs, t0 + 71000);
    }

    // What an unattended wall readies: each scene the playlist, then the schedule, may take, once, with the
    // transition of its first take; scenes that do not exist and black are not readied.
    void scenesToReadyInOrder()
    {
        Project project = projectWithScenes({"a", "b", "c", "d"});
        project.transition = "wipe";
        // "b" comes twice with different transitions, of which the first, "fade", counts. "a" has
        // none and falls back to the project's "wipe". "ghost" is not in the project and drops
        // out.
        project.playlist = playlistOf({"b", "a", "b", "ghost"});
        project.playlist.entries[0].transition = "fade";
        project.playlist.entries[2].transition = "cut";
        // Of these rules "scene:c" alone adds something: "a" is already there from the playlist,
        // and "playlist" and "black" name no scene of their own.
        for (const char *play : {"scene:c", "scene:a", "playlist", "black", "scene:ghost"}) {
            ScheduleRule rule;
            // Parsing accepts "scene:ghost" as well. Whether the scene exists is decided later, by
            // scenesToReady().
            QVERIFY(PlayTarget::fromText(QString::fromLatin1(play), &rule.play));
            project.schedule.rules.append(rule);
        }
        QStringList got;
        // Scene and transition in one text let a single comparison check the order, the absence of
        // doubles and the transitions. Scene "d" is in the project but nothing plays it, so it
        // must not appear.
        for (const ShowScene &s : scenesToReady(project))
            got.append(s.scene + "/" + s.transition);
        QCOMPARE(got, QStringList({"b/fade", "a/wipe", "c/wipe"}));
    }

    // Entries and rules that cannot play are named, skipped, and the rest plays.
    void badInput_data()
    {
        QTest::addColumn<QString>("plan");
        // Problems are compared word for word and in order, so a change to a message has to be
        // made here too. Entries are named by their position counted from 1, rules by their name.
        QTest::addColumn<QStringList>("problems");
        QTest::addColumn<QString>("firstScene");
        QTest::newRow("deleted scene") << R"({"playlist": {"entries": [{"scene": "gone", "seconds": 5},
                                                                     {"scene": "a", "seconds": 5}]}})"
                                       << QStringList{"Mục 1 của danh sách phát: cảnh không còn trong dự án, bỏ qua mục."}
                                       << "a";
        // The third entry has no "seconds" and plays all the same: a missing value gets the
        // default and is not taken for zero.
        QTest::newRow("zero and negative seconds")
            << R"({"playlist": {"entries": [{"scene": "a", "seconds": 0}, {"scene": "a", "seconds": -4},
                                            {"scene": "b"}]}})"
            << QStringList{"Mục 1 của danh sách phát: số giây phải lớn hơn 0, bỏ qua mục.",
                           "Mục 2 của danh sách phát: số giây phải lớn hơn 0, bỏ qua mục."}
            << "b";
        // Rule S would run around the clock, as its start and end are equal, so it would be on air
        // at the test's 11:30 if it were not skipped. With it gone, the playlist outside the rules
        // plays.
        QTest::newRow("bad rules, outside plays")
            << R"({"playlist": {"entries": [{"scene": "a", "seconds": 5}]},
                   "schedule": {"outside": "playlist", "rules": [
                       {"name": "H", "start": "25:00", "end": "02:00", "play": "scene:b"},
                       {"name": "R", "from": "2026-12-31", "to": "2026-12-01", "start": "10:00", "end": "11:00",
                        "play": "scene:b"},
                       {"name": "S", "start": "10:00", "end": "10:00", "play": "scene:gone"}]}})"
            << QStringList{"Quy tắc «H»: giờ hoặc ngày không hợp lệ, bỏ qua quy tắc.",
                           "Quy tắc «R»: ngày kết thúc trước ngày bắt đầu, bỏ qua quy tắc.",
                           "Quy tắc «S»: cảnh không còn trong dự án, bỏ qua quy tắc."}
            << "a";
        // Nothing is skipped here; the message tells who wins. At 11:30 both rules apply, and A is
        // on air as the earlier one.
        QTest::newRow("equal priorities overlap")
            << R"({"schedule": {"rules": [
                       {"name": "A", "start": "08:00", "end": "12:00", "play": "scene:a"},
                       {"name": "B", "start": "11:00", "end": "13:00", "play": "scene:b"}]}})"
            << QStringList{"Quy tắc «A» và «B» trùng giờ với cùng mức ưu tiên: «A» thắng."} << "a";
    }
    void badInput()
    {
        QFETCH(QString, plan);
        QFETCH(QStringList, problems);
        QFETCH(QString, firstScene);
        Project project = projectWithScenes({"a", "b"});
        // The plan is read into a project that already has its scenes. That lets "gone" be
        // recognised as missing.
        readShowPlan(QJsonDocument::fromJson(plan.toUtf8()).object(), &project);
        const QTimeZone z("Europe/Berlin");
        const qint64 t0 = at("2026-12-24 11:30", z);
        ShowDirector director;
        director.setProject(project, z, 0, t0);
        // The problems are known as soon as the project is set, before the first tick.
        QCOMPARE(director.problems(), problems);
        director.tick(t0);
        QCOMPARE(director.cue().scene, firstScene);
    }

    // Both objects survive a write and a read; values out of range are clamped; a file without them has none.
    void fileRoundTrip()
    {
        const QJsonObject root = QJsonDocument::fromJson(R"({
            "playlist": {"loop": false, "shuffle": true, "entries": [
                {"scene": "a", "seconds": 20, "transition": "wipeL", "ms": 300},
                {"scene": "b", "seconds": 999999, "ms": 60000}, {"scene": "c", "seconds": "x"}]},
            "schedule": {"outside": "playlist", "rules": [
                {"name": "Evening", "days": ["mon", "TUE", "xyz"], "from": "2026-12-01", "to": "2026-12-31",
                 "start": "22:00", "end": "02:00", "play": "playlist", "priority": 1, "brightness": 180},
                {"name": "Odd", "start": "25:00", "play": "nonsense", "priority": 1.5}]}})")
                                     .object();
        Project p;
        readShowPlan(root, &p);
        QCOMPARE(p.playlist.loop, false);
        QCOMPARE(p.playlist.shuffle, true);
        QCOMPARE(p.playlist.entries.size(), 3);
        QCOMPARE(p.playlist.entries[0].transition, QString("wipeL"));
        QCOMPARE(p.playlist.entries[0].ms, 300);
        // Too large a number is pulled to its limit: 999999 seconds to the maximum, and 60000 ms
        // to 10000 on the next line.
        QCOMPARE(p.playlist.entries[1].seconds, kMaxEntrySeconds);
        QCOMPARE(p.playlist.entries[1].ms, 10000);
        // Text in place of a number gives the default of 10 seconds, not 0, which would make the
        // entry unplayable.
        QCOMPARE(p.playlist.entries[2].seconds, 10.0);
        QCOMPARE(p.playlist.entries[2].ms, -1);
        QCOMPARE(p.schedule.outside, PlayTarget::Playlist);
        const ScheduleRule &r = p.schedule.rules.at(0);
        // Day names are read in either case and unknown ones dropped, so "mon", "TUE" and "xyz"
        // leave Monday and Tuesday, numbered from 1.
        QCOMPARE(int(r.days), dayBit(1) | dayBit(2));
        QCOMPARE(r.brightness, 100);
        QCOMPARE(r.play.kind, PlayTarget::Playlist);
        QCOMPARE(p.schedule.rules.at(1).start, QString("25:00")); // kept, so the editor can point at it
        QCOMPARE(p.schedule.rules.at(1).end, QString("00:00"));
        // A target that cannot be read becomes black, so the rule stays in the list without
        // playing a scene.
        QCOMPARE(p.schedule.rules.at(1).play.kind, PlayTarget::Black);
        // A priority must be a whole number; 1.5 is not rounded but replaced by 0.
        QCOMPARE(p.schedule.rules.at(1).priority, 0);

        QJsonObject written;
        writeShowPlan(p, &written);
        Project again;
        readShowPlan(written, &again);
        QJsonObject rewritten;
        writeShowPlan(again, &rewritten);
        // The written forms are compared, not the input with the output, because the first read
        // has already clamped and replaced values. From then on writing and reading must change
        // nothing.
        QCOMPARE(rewritten, written);

        QJsonObject none;
        writeShowPlan(Project(), &none);
        QVERIFY(none.isEmpty());
    }

    // The state file: written whole, read back, and each bad form refused with its reason.
    void stateFile_data()
    {
        // "future" and "other project" change the state before it is saved, so the file itself is
        // well formed; the other kinds of damage are done to the file afterwards.
        QTest::addColumn<QString>("damage");
        QTest::addColumn<int>("expected");
        QTest::newRow("intact") << "" << int(ShowStateRead::Ok);
        QTest::newRow("missing") << "delete" << int(ShowStateRead::Missing);
        QTest::newRow("truncated") << "truncate" << int(ShowStateRead::Unreadable);
        QTest::newRow("not a state") << "other format" << int(ShowStateRead::Unreadable);
        QTest::newRow("another show") << "other project" << int(ShowStateRead::OtherProject);
        QTest::newRow("from the future") << "future" << int(ShowStateRead::Future);
    }
    void stateFile()
    {
        QFETCH(QString, damage);
        QFETCH(int, expected);
        QTemporaryDir dir;
        const QString show = dir.filePath("show.lmvx"), other = dir.filePath("other.lmvx");
        // Both shows exist as empty files, so the "another show" row differs by which show is
        // named and not by a file that is absent.
        for (const QString &f : {show, other}) {
            QFile file(f);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        // The test does not create the "state" folder; saving has to do that.
        const QString path = dir.filePath("state/playback.json");
        const qint64 now = 1'800'000'000'000;
        ShowState state;
        state.project = show;
        state.savedMs = damage == "future" ? now + 3600000 : now - 5000;
        // Seed, pass, order, step, start of the entry and its scene. The parts agree with each
        // other: step 1 of the order 2, 0, 1 is entry 0, which is "a".
        state.playlist = PlaylistPosition{77, 3, {2, 0, 1}, 1, now - 4000, "a"};
        state.held = true;
        state.heldScene = "b";
        state.blackout = true;
        if (damage == "other project")
            state.project = other;
        QVERIFY(saveShowState(state, path));
        QFile file(path);
        if (damage == "delete") {
            QVERIFY(file.remove());
        } else if (damage == "truncate") {
            // Half of the JSON text no longer parses. The next branch instead writes JSON that
            // parses but names another format; both count as unreadable.
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == "other format") {
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(R"({"format": "kv-lumivane"})");
            file.close();
        }
        ShowState read;
        // A marker to show that a refused load leaves the caller's state as it was.
        read.heldScene = "untouched";
        QString message;
        QCOMPARE(int(loadShowState(path, show, now, &read, &message)), expected);
        if (expected == int(ShowStateRead::Ok)) {
            QCOMPARE(read.playlist.order, state.playlist.order);
            QCOMPARE(read.playlist.step, 1);
            QCOMPARE(read.playlist.seed, 77u);
            QCOMPARE(read.playlist.cycle, 3);
            QCOMPARE(read.playlist.entryStartMs, now - 4000);
            QCOMPARE(read.playlist.scene, QString("a"));
            QCOMPARE(read.savedMs, now - 5000);
            QCOMPARE(read.heldScene, QString("b"));
            QVERIFY(read.held && read.blackout);
            QVERIFY(message.isEmpty());
        } else {
            QCOMPARE(read.heldScene, QString("untouched"));
            // Each refusal explains itself except a missing file, which is silent.
            QCOMPARE(message.isEmpty(), expected == int(ShowStateRead::Missing));
        }
        // Nothing but the state itself is left in its folder: the write went through a temporary file.
        if (damage.isEmpty())
            QCOMPARE(QDir(dir.filePath("state")).entryList(QDir::Files), QStringList{"playback.json"});
    }

    // A resumed playlist continues the entry that was on air, minus the time it already ran; a position saved for
    // an edited playlist continues that entry when it is still there, else the playlist starts from the beginning.
    void resumeContinues_data()
    {
        QTest::addColumn<QList<int>>("order");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("scene");
        QTest::addColumn<bool>("restored");
        QTest::addColumn<QString>("onAir");
        QTest::addColumn<int>("leftMs");
        // The entry began 4 seconds before t0 and lasts 10, so 6 are left.
        QTest::newRow("same playlist") << QList<int>{0, 1, 2} << 1 << "b" << true << "b" << 6000;
        // The saved order knows two entries where the playlist now has three. Entry 1 still shows
        // "b", so it goes on with its remaining time, and the added entry follows it.
        QTest::newRow("entry added since") << QList<int>{0, 1} << 1 << "b" << true << "b" << 6000;
        QTest::newRow("entry now another scene") << QList<int>{0, 1} << 1 << "x" << false << "a" << 10000;
        // Without a saved scene there is nothing to recognise the entry by once the order no
        // longer fits, so the playlist starts over with a full 10 seconds.
        QTest::newRow("no scene saved, not fitting") << QList<int>{0, 1} << 1 << "" << false << "a" << 10000;
        // Order and scene both fit here, but step 5 points past three entries; the position is
        // refused as a whole.
        QTest::newRow("step beyond the order") << QList<int>{0, 1, 2} << 5 << "b" << false << "a" << 10000;
    }
    void resumeContinues()
    {
        QFETCH(QList<int>, order);
        QFETCH(int, step);
        QFETCH(QString, scene);
        QFETCH(bool, restored);
        QFETCH(QString, onAir);
        QFETCH(int, leftMs);
        Project project = projectWithScenes({"a", "b", "c"});
        project.playlist = playlistOf({"a", "b", "c"}, 10);
        const QTimeZone z("Europe/Berlin");
        const qint64 t0 = at("2026-12-24 12:00", z);
        ShowDirector director;
        director.setProject(project, z, 0, t0);
        // Restoring comes after setProject(), because the position is checked against the
        // project's playlist, and before the first tick, which then takes the restored entry. When
        // it returns false that same tick starts the first entry.
        QCOMPARE(director.restorePlaylist(PlaylistPosition{0, 0, order, step, t0 - 4000, scene}), restored);
        QVERIFY(director.tick(t0) & ShowDirector::Take);
        QCOMPARE(director.cue().scene, onAir);
        QCOMPARE(director.cue().untilMs, t0 + leftMs);
        // And the pass goes on after it.
        director.tick(t0 + leftMs);
        // A playlist started over moves from "a" to "b", a resumed one from "b" to "c".
        QCOMPARE(director.cue().scene, QString(onAir == "a" ? "b" : "c"));
    }
};

// Runs without an application object, so there is no event loop; the tests call what they need
// directly. The include below is needed because a class with Q_OBJECT is defined in this source
// file.
QTEST_APPLESS_MAIN(TestShowPlan)
#include "tst_showplan.moc"
