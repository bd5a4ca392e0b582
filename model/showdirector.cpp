/*
 * Decides from a clock passed in what an unattended show should have on air, and reports when that
 * changes. A project is set first, then a saved playlist position may be restored, then ticks
 * follow. Each tick finds the timeline span for the moment, moves the playlist cursor if that span
 * plays the playlist, and builds a cue to compare with the previous one. The timeline is planned
 * in windows, so a span may be cut by the window and not by a rule.
 */
#include "model/showdirector.h"

#include "model/showfile.h"

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

// How far ahead the timeline is worked out at a time; planned again when the clock passes its end or goes back.
constexpr qint64 kPlanAheadMs = qint64(2) * 86400000;

// For a playlist entry the start time counts too, so an entry that follows itself is a new take.
// For a scheduled scene it is ignored, as only the scene matters.
bool sameTake(const ShowCue &a, const ShowCue &b)
{
    return a.kind == b.kind && a.scene == b.scene && a.entry == b.entry && (a.entry < 0 || a.sinceMs == b.sinceMs);
}

} // namespace

// Drops any hold, restored position and cue, so restorePlaylist has to come after this call and
// before the first tick.
void ShowDirector::setProject(const Project &p, const QTimeZone &z, quint32 seed, qint64 nowMs)
{
    project = p;
    zone = z;
    issues.clear();
    const QList<bool> playable = playableEntries(project, &issues);
    usable = usableRules(project, nowMs, zone, &issues);
    cursor = PlaylistCursor(project.playlist, playable, seed);
    restored = false;
    held = false;
    spans.clear();
    spanIndex = -1;
    started = false;
    onSpan = TimelineSpan();
    current = ShowCue();
}

bool ShowDirector::restorePlaylist(const PlaylistPosition &position)
{
    restored = cursor.restore(position);
    return restored;
}

void ShowDirector::plan(qint64 fromMs)
{
    windowEndMs = fromMs + kPlanAheadMs;
    spans = showTimeline(project, usable, fromMs, windowEndMs, zone);
    spanIndex = 0;
}

ShowCue ShowDirector::cueFor(const TimelineSpan &span) const
{
    ShowCue c;
    c.brightness = span.brightness;
    c.rule = span.rule;
    c.sinceMs = span.startMs;
    // A span reaching the end of the window was cut by the planning, so its real end is unknown.
    c.untilMs = span.endMs < windowEndMs ? span.endMs : -1;
    if (span.play.kind == PlayTarget::Scene) {
        c.kind = PlayTarget::Scene;
        // When the cursor has no entry, the cue keeps its default and stays black.
        c.scene = span.play.scene;
    } else if (span.play.kind == PlayTarget::Playlist && cursor.entry() >= 0) {
        const PlaylistEntry &e = project.playlist.entries.at(cursor.entry());
        c.kind = PlayTarget::Scene;
        c.scene = e.scene;
        c.transition = e.transition;
        c.ms = e.ms;
        c.entry = cursor.entry();
        c.sinceMs = cursor.entryStartMs();
        const qint64 end = cursor.entryEndMs();
        if (end >= 0)
            c.untilMs = c.untilMs < 0 ? end : std::min(c.untilMs, end);
    }
    return c;
}

int ShowDirector::tick(qint64 nowMs)
{
    // First tick, the plan used up, or the wall clock set back: work the timeline out again from now.
    if (!started || spans.isEmpty() || nowMs < spans.first().startMs || nowMs >= windowEndMs)
        plan(nowMs);
    while (spanIndex + 1 < spans.size() && nowMs >= spans.at(spanIndex).endMs)
        ++spanIndex;
    const TimelineSpan &span = spans.at(spanIndex);

    // A new plan with the same content does not get in here, so the playlist runs on across
    // planning windows.
    if (!started || !span.sameContent(onSpan)) {
        // A change between two ticks happened at the span's start, not at the tick that noticed it.
        const qint64 at = started && span.startMs > lastTickMs ? span.startMs : nowMs;
        const bool playChanged = !started || span.play != onSpan.play;
        // A change of rule or brightness alone leaves the running entry in place. On the first
        // tick a restored position is kept too, and advance below brings it up to date.
        if (span.play.kind == PlayTarget::Playlist && playChanged && !held && !(!started && restored))
            cursor.startNext(at);
        onSpan = span;
        onSpan.startMs = at;
    }
    onSpan.endMs = span.endMs;
    if (span.play.kind == PlayTarget::Playlist && !held)
        cursor.advance(nowMs);

    const ShowCue next = cueFor(onSpan);
    int change = None;
    // While held, current still follows the schedule although no take is reported; release makes
    // up for that by always reporting one.
    if (!started || !sameTake(next, current))
        change |= held ? None : Take;
    if (!started || next.brightness != current.brightness)
        change |= Brightness;
    started = true;
    lastTickMs = nowMs;
    current = next;
    return change;
}

// The flag also stops tick from moving the playlist cursor, so the entry does not run out during a
// hold.
void ShowDirector::hold()
{
    held = true;
}

int ShowDirector::release(qint64 nowMs)
{
    if (!held)
        return None;
    held = false;
    // Without a first tick there is no span to build a cue from, so tick does the planning.
    if (!started)
        return tick(nowMs);
    if (onSpan.play.kind == PlayTarget::Playlist)
        cursor.startNext(nowMs);
    current = cueFor(onSpan);
    return Take | Brightness;
}

QList<TimelineSpan> showTimeline(const Project &project, const QList<bool> &usable, qint64 fromMs, qint64 toMs,
                                 const QTimeZone &zone)
{
    if (toMs <= fromMs)
        return {};
    // This tests for rules that exist, not for usable ones: if all of them are unusable, the
    // schedule's outside setting applies instead.
    if (project.schedule.rules.isEmpty())
        return {TimelineSpan{fromMs, toMs, PlayTarget{PlayTarget::Playlist, QString()}, -1, -1}};
    return scheduleTimeline(project.schedule, usable, fromMs, toMs, zone);
}

MatrixConfig scheduledMatrix(const MatrixConfig &config, qint32 brightnessPercent)
{
    MatrixConfig m = config;
    // Scales the configured value: 200 at 30 percent gives 60, and 255 at 50 percent rounds from
    // 127.5 to 128. Percentages above 100 count as 100, so a rule can only dim.
    if (brightnessPercent >= 0)
        m.brightness = int(std::lround(m.brightness * std::min(brightnessPercent, 100) / 100.0));
    return m;
}

QList<MatrixConfig> scheduledControllers(const QList<MatrixConfig> &controllers, qint32 brightnessPercent)
{
    QList<MatrixConfig> scheduled;
    scheduled.reserve(controllers.size());
    for (const MatrixConfig &config : controllers)
        scheduled.append(scheduledMatrix(config, brightnessPercent));
    return scheduled;
}

// The first mention of a scene settles its transition, so the playlist's choice wins over the
// schedule's. Rules are included without regard to their dates or usability, but ids missing from
// the project are left out.
QList<ShowScene> scenesToReady(const Project &project)
{
    QList<ShowScene> list;
    QSet<QString> known, seen;
    for (const Scene &s : project.scenes)
        known.insert(s.id);
    const auto add = [&](const QString &scene, const QString &transition) {
        if (!scene.isEmpty() && known.contains(scene) && !seen.contains(scene)) {
            seen.insert(scene);
            list.append({scene, transition.isEmpty() ? project.transition : transition});
        }
    };
    for (const PlaylistEntry &entry : project.playlist.entries)
        add(entry.scene, entry.transition);
    for (const ScheduleRule &rule : project.schedule.rules) {
        if (rule.play.kind == PlayTarget::Scene)
            add(rule.play.scene, QString());
    }
    return list;
}
