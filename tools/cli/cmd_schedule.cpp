// schedule: the timeline a show's schedule gives, from the code the players run, without playing anything.
#include "commands.h"

#include "model/showdirector.h"
#include "model/showfile.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// 8784 hours, the length of a leap year; it is both the limit checked for --hours and the number
// named in the error.
constexpr int kMaxHours = 24 * 366;

// Turns a UTC instant into wall-clock text in zone. The text has no offset, so when clocks go
// back, two instants an hour apart can read the same.
QString localText(qint64 ms, const QTimeZone &zone, const QString &format)
{
    return QDateTime::fromMSecsSinceEpoch(ms, zone).toString(format);
}

// For people: adds the scene's name after the target's own text. The JSON output uses play.text()
// alone. A target that isn't a scene, or whose id matches no scene, keeps its plain text.
QString playText(const PlayTarget &play, const Project &project)
{
    if (play.kind != PlayTarget::Scene)
        return play.text();
    for (const Scene &s : project.scenes) {
        if (s.id == play.scene)
            return QStringLiteral("%1 (%2)").arg(play.text(), s.name);
    }
    return play.text();
}

} // namespace

// The zone is settled before --from is read, because the start time is a wall-clock time in that
// zone. Without --from, fromMs is left as it was, and the caller's empty value then means now.
bool showClock(const CliArgs &args, QTimeZone *zone, std::optional<qint64> *fromMs, QTextStream &err)
{
    *zone = QTimeZone::systemTimeZone();
    if (args.isSet(QStringLiteral("zone"))) {
        const QTimeZone named(args.value(QStringLiteral("zone")).toUtf8());
        if (!named.isValid()) {
            err << "--zone " << args.value(QStringLiteral("zone")) << ": not a time zone (e.g. Europe/Berlin)\n";
            return false;
        }
        *zone = named;
    }
    if (args.isSet(QStringLiteral("from"))) {
        const QString text = args.value(QStringLiteral("from")).trimmed();
        // Each format must match the whole text, so "2030-05-01 20:00:30" fails here and is taken
        // by the next one; the ISO form with a T comes last. Only the date and time parts are used
        // afterwards.
        QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
        if (!t.isValid())
            t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!t.isValid())
            t = QDateTime::fromString(text, Qt::ISODate);
        if (!t.isValid()) {
            err << "--from " << text << ": a local time as \"YYYY-MM-DD HH:MM\"\n";
            return false;
        }
        *fromMs = localToUtcMs(t.date(), t.time(), *zone);
    }
    return true;
}

QList<QCommandLineOption> scheduleOptions()
{
    return {
        {QStringLiteral("from"),
         QStringLiteral("Local time the timeline starts at, \"YYYY-MM-DD HH:MM\"; now if not given."),
         QStringLiteral("TIME")},
        {QStringLiteral("hours"), QStringLiteral("How many hours it covers, up to a year; 24 if not given."),
         QStringLiteral("N")},
        {QStringLiteral("zone"), QStringLiteral("The time zone the rules are read in instead of the system's."),
         QStringLiteral("NAME")},
        {QStringLiteral("json"), QStringLiteral("Prints the timeline as a JSON array, for scripts.")},
    };
}

int runSchedule(const CliArgs &args, QTextStream &out, QTextStream &err)
{
    QStringList files;
    std::optional<int> hours;
    QTimeZone zone;
    std::optional<qint64> from;
    // The checks stop at the first failure, so a single usage error is reported.
    if (!args.positionals({QStringLiteral("PROJECT")}, &files, err) ||
        !args.wholeNumber(QStringLiteral("hours"), 1, kMaxHours, QStringLiteral("hours from 1 to %1").arg(kMaxHours),
                          &hours, err) ||
        !showClock(args, &zone, &from, err))
        return 2;
    Project project;
    if (!loadShow(files.at(0), &project, err))
        return 1;
    // The integer division drops the seconds: started at 20:15:42, the timeline begins at
    // 20:15:00. A time given with --from is kept to the second.
    const qint64 start = from.value_or(QDateTime::currentMSecsSinceEpoch() / 60000 * 60000);
    QStringList problems;
    // Called for the problems it adds to the list; its result isn't needed here.
    playableEntries(project, &problems);
    // Takes the same start and zone as the timeline below, so the rules are judged for the period
    // that is printed. Problems go to err and don't change the exit code.
    const QList<bool> usable = usableRules(project, start, zone, &problems);
    for (const QString &p : problems)
        err << p << '\n';
    // The hours are elapsed time: 24 gives 86,400,000 ms, so across a clock change the end shows a
    // different time of day from the start. The LL factor keeps 8784 hours, about 31.6 billion ms,
    // from overflowing an int.
    const QList<TimelineSpan> spans =
        showTimeline(project, usable, start, start + hours.value_or(24) * 3600000LL, zone);

    if (args.isSet(QStringLiteral("json"))) {
        QJsonArray array;
        const QString format = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        for (const TimelineSpan &s : spans) {
            // A negative rule or brightness means there is none and becomes null, so a script can
            // tell it from a brightness of 0. The sign is tested before rules.at(), which needs a
            // valid index.
            array.append(QJsonObject{
                {"start", localText(s.startMs, zone, format)},
                {"end", localText(s.endMs, zone, format)},
                {"play", s.play.text()},
                {"rule", s.rule < 0 ? QJsonValue() : QJsonValue(project.schedule.rules.at(s.rule).name)},
                {"brightness", s.brightness < 0 ? QJsonValue() : QJsonValue(s.brightness)},
            });
        }
        out << QJsonDocument(array).toJson(QJsonDocument::Indented);
        return 0;
    }
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    for (const TimelineSpan &s : spans) {
        out << localText(s.startMs, zone, format) << "  " << localText(s.endMs, zone, format) << "  "
            << playText(s.play, project) << "  "
            << (s.rule < 0 ? QStringLiteral("(outside the rules)")
                           : QStringLiteral("rule %1").arg(project.schedule.rules.at(s.rule).name));
        // Zero is a real value and is printed; only a negative one is left out.
        if (s.brightness >= 0)
            out << "  brightness " << s.brightness << '%';
        out << '\n';
    }
    return 0;
}
