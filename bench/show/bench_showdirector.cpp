// What AUTO costs the frame clock: one tick of the show director (a 20-entry playlist under a week of ten rules,
// the clock moving a frame at a time, entry changes and replanning included), and working out a week's timeline
// (the dry run's and the replanning's work). The shared main sets every result against the memcpy of a 1920 × 1080
// frame. Run pinned to one core for the figures that matter.
#include "model/showdirector.h"

#include <benchmark/benchmark.h>

namespace {

Project show()
{
    Project p;
    for (int i = 0; i < 20; ++i) {
        const QString id = QStringLiteral("s%1").arg(i);
        p.scenes.append(Scene{id, id, {}});
        p.playlist.entries.append(PlaylistEntry{id, 5.0 + i % 3, QString(), -1});
    }
    p.playlist.shuffle = true;
    p.schedule.outside = PlayTarget::Playlist;
    for (int r = 0; r < 10; ++r) {
        ScheduleRule rule;
        rule.name = QStringLiteral("r%1").arg(r);
        rule.days = quint8(1u << (r % 7));
        rule.start = QStringLiteral("%1:00").arg(8 + r, 2, 10, QLatin1Char('0'));
        rule.end = QStringLiteral("%1:30").arg(9 + r, 2, 10, QLatin1Char('0'));
        rule.play = r % 2 ? PlayTarget{PlayTarget::Scene, QStringLiteral("s3")} : PlayTarget{PlayTarget::Black, QString()};
        rule.priority = r % 3;
        p.schedule.rules.append(rule);
    }
    return p;
}

const QTimeZone kZone("Europe/Berlin");
constexpr qint64 kStartMs = 1'798'000'000'000;

void BM_DirectorTick(benchmark::State &state)
{
    ShowDirector director;
    director.setProject(show(), kZone, 7, kStartMs);
    qint64 now = kStartMs;
    for (auto _ : state) {
        now += 33;
        benchmark::DoNotOptimize(director.tick(now));
    }
}
BENCHMARK(BM_DirectorTick)->Unit(benchmark::kMicrosecond);

void BM_WeekTimeline(benchmark::State &state)
{
    const Project p = show();
    for (auto _ : state) {
        const QList<TimelineSpan> spans =
            scheduleTimeline(p.schedule, {}, kStartMs, kStartMs + qint64(7) * 86400000, kZone);
        benchmark::DoNotOptimize(spans.constData());
    }
}
BENCHMARK(BM_WeekTimeline)->Unit(benchmark::kMillisecond);

} // namespace
