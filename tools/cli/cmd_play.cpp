// play: an unattended show to the LED pixel controller, without a screen: the schedule and the playlist on the
// frame clock, the state kept for --resume, and the service manager told that the clock is alive.
#include "commands.h"

#include "media/mediapool.h"
#include "model/showdirector.h"
#include "model/showstate.h"
#include "output/matrixsender.h"
#include "render/engine.h"
#include "render/frameclock.h"
#include "service/servicenotify.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>
#include <csignal>

namespace {

// Set by the signal handler and polled by both loops of runPlay(). A handler may interrupt any
// instruction, so the flag keeps the one type the language lets it write safely; volatile makes
// the loops read it afresh.
volatile std::sig_atomic_t stopRequested = 0;

// Does nothing but raise the flag: the farewell to the service manager, the sender's stop and the
// closing summary all run in runPlay() once its loop has ended.
void requestStop(int)
{
    stopRequested = 1;
}

// An empty optional means the option was not given, so the project's value or the real time
// applies; this keeps a given --port 0 apart from no --port.
struct Options
{
    QString project;
    std::optional<double> seconds;
    bool resume = false;
    std::optional<QString> host;
    std::optional<quint16> port;
    QString statePath;
    QTimeZone zone;
    std::optional<qint64> from;
};

// The checks run left to right and the first failure ends them, so a usage error gives one
// message. *o may be partly filled by then; use it only after true.
bool parse(const CliArgs &args, Options *o, QTextStream &err)
{
    QStringList files;
    std::optional<int> port;
    if (!args.positionals({QStringLiteral("PROJECT")}, &files, err) ||
        !args.number(QStringLiteral("seconds"), 0, 1e9, "seconds from 0 up", &o->seconds, err) ||
        !args.wholeNumber(QStringLiteral("port"), 0, 65535, "a port from 0 to 65535", &port, err) ||
        !showClock(args, &o->zone, &o->from, err))
        return false;
    o->project = files.at(0);
    o->resume = args.isSet(QStringLiteral("resume"));
    if (args.isSet(QStringLiteral("host")))
        o->host = args.value(QStringLiteral("host"));
    // The range check above has limited the value to 0..65535, so narrowing it to 16 bits loses
    // nothing.
    if (port)
        o->port = quint16(*port);
    // Filled in even without --resume, because every take saves its state there.
    o->statePath = args.isSet(QStringLiteral("state")) ? args.value(QStringLiteral("state")) : defaultShowStatePath();
    return true;
}

// The one place the headless player acts on the show, as the window's live controls do: black is nothing live
// and the picture dark; a scene is taken with the entry's transition, or the project's.
void putOnAir(const ShowCue &cue, const Project &project, Engine &engine, MediaPool &pool)
{
    if (cue.kind != PlayTarget::Scene) {
        engine.take(QString(), QStringLiteral("cut"), 0);
        engine.blackout = true;
        pool.sync(nullptr, nullptr, nullptr);
        return;
    }
    engine.blackout = false;
    // An empty transition or a negative duration falls back to the project's; a duration of 0 is
    // the entry's own and is kept.
    engine.take(cue.scene, cue.transition.isEmpty() ? project.transition : cue.transition,
                cue.ms >= 0 ? cue.ms : project.transitionMs);
    const Scene *scene = engine.findScene(cue.scene);
    // Has to follow take(), which sets previousId(): the outgoing scene keeps its players while
    // the transition still shows it.
    pool.sync(scene, nullptr, engine.findScene(engine.previousId()));
    if (scene)
        pool.restart(*scene);
}

QString describe(const ShowCue &cue, const Project &project)
{
    if (cue.kind != PlayTarget::Scene)
        return QStringLiteral("black");
    QString name;
    // An id that matches no scene leaves the name empty, and the line then reads "scene:ID ()".
    for (const Scene &s : project.scenes) {
        if (s.id == cue.scene)
            name = s.name;
    }
    QString text = QStringLiteral("scene:%1 (%2)").arg(cue.scene, name);
    // Negative entry, rule and brightness mean there is none. Entries count from 0 but print from
    // 1, so entry 0 reads "entry 1"; a brightness of 0 is real and prints as "0%".
    if (cue.entry >= 0)
        text += QStringLiteral(" entry %1").arg(cue.entry + 1);
    if (cue.rule >= 0)
        text += QStringLiteral(" rule %1").arg(project.schedule.rules.at(cue.rule).name);
    if (cue.brightness >= 0)
        text += QStringLiteral(" brightness %1%").arg(cue.brightness);
    return text;
}

} // namespace

QList<QCommandLineOption> playOptions()
{
    return {
        {QStringLiteral("seconds"), QStringLiteral("Stops after S seconds; without it the show runs until stopped."),
         QStringLiteral("S")},
        {QStringLiteral("resume"),
         QStringLiteral("Continues the playlist from where the last run of this show stood (the state file).")},
        {QStringLiteral("host"), QStringLiteral("The controller's address instead of the project's."),
         QStringLiteral("ADDR")},
        {QStringLiteral("port"), QStringLiteral("The UDP port instead of the protocol's."), QStringLiteral("P")},
        {QStringLiteral("state"), QStringLiteral("The state file instead of the user's own."), QStringLiteral("FILE")},
        {QStringLiteral("from"),
         QStringLiteral("Plays as if the local time now were TIME (\"YYYY-MM-DD HH:MM\"), to rehearse a schedule."),
         QStringLiteral("TIME")},
        {QStringLiteral("zone"), QStringLiteral("The time zone the rules are read in instead of the system's."),
         QStringLiteral("NAME")},
    };
}

// Returns 2 for a usage error, 1 when the show cannot be loaded or the sender cannot start, and 0
// once the show has run, also when a signal ended it.
int runPlay(const CliArgs &args, QTextStream &out, QTextStream &err)
{
    Options o;
    if (!parse(args, &o, err))
        return 2;
    Project project;
    if (!loadShow(o.project, &project, err))
        return 1;
    // Comes before sender.start() and before the copy into fed, so both see the replaced address.
    if (o.host) {
        for (MatrixConfig &controller : project.controllers)
            controller.host = *o.host;
    }

    MatrixSender sender;
    QString error;
    if (!sender.start(project, &error)) {
        err << error << '\n';
        return 1;
    }
    if (o.port)
        sender.setPortOverride(*o.port);
    MediaPool pool;
    pool.setMuted(true);
    Engine engine(&project, &pool);
    // Once a transition is over only the program scene is on screen, so the pool is synced to that
    // scene alone.
    QObject::connect(&engine, &Engine::transitionFinished, &pool,
                     [&] { pool.sync(engine.findScene(engine.programId()), nullptr, nullptr); });

    // The wall clock, moved to --from when rehearsing.
    const qint64 shift = o.from ? *o.from - QDateTime::currentMSecsSinceEpoch() : 0;
    // The shift stays fixed, so rehearsed time runs at normal speed: started at 12:00 with --from
    // 18:00, it reads 18:10 ten minutes later.
    auto wallNow = [shift] { return QDateTime::currentMSecsSinceEpoch() + shift; };

    ShowDirector director;
    director.setProject(project, o.zone, QRandomGenerator::global()->generate(), wallNow());
    for (const QString &p : director.problems())
        err << p << '\n';
    // Follows setProject(), since the saved position is fitted to the loaded show. A state that
    // cannot be used never stops the run.
    if (o.resume) {
        ShowState state;
        QString message;
        if (loadShowState(o.statePath, o.project, wallNow(), &state, &message) == ShowStateRead::Ok) {
            if (!director.restorePlaylist(state.playlist))
                err << "The saved playlist position does not fit the show any more; the playlist starts from the "
                       "beginning.\n";
        } else if (!message.isEmpty()) {
            err << message << '\n';
        }
    }
    err.flush();

    std::signal(SIGTERM, requestStop);
    std::signal(SIGINT, requestStop);
    service::Notifier notifier;
    Project fed = project; // the project as the controllers see it: the scheduled brightness applied
    const double scale = matrixOnlyRenderScale(project.width);
    QElapsedTimer run;
    run.start();
    // -1 means no limit. With --seconds 0 the loop below never runs; the largest accepted value,
    // 1e9 seconds, makes 1e18 ns, which still fits 64 bits.
    const qint64 durationNs = o.seconds ? qint64(*o.seconds * 1e9) : -1;
    QList<ShowScene> toReady = scenesToReady(project);
    qint64 deadline = 0;
    qint64 frames = 0;
    // The videos follow the frame clock below: a take within a frame starts its clips on that frame.
    pool.followFrameClock(kFramePeriodNs / 1e9);
    pool.beginFrame(kFramePeriodNs / 1e9);
    while (!stopRequested && (durationNs < 0 || deadline < durationNs)) {
        // One reading serves the tick, the printed line and the saved state, so all three agree on
        // the time of a take.
        const qint64 now = wallNow();
        const int change = director.tick(now);
        const ShowCue &cue = director.cue();
        // change is a set of bits: a single tick can bring a take and a new brightness together.
        if (change & ShowDirector::Take) {
            putOnAir(cue, project, engine, pool);
            out << QDateTime::fromMSecsSinceEpoch(now, o.zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << "  "
                << describe(cue, project) << '\n';
            out.flush();
            ShowState state;
            state.project = o.project;
            state.savedMs = now;
            state.playlist = director.playlistPosition();
            if (!saveShowState(state, o.statePath, &error))
                err << o.statePath << ": " << error << '\n';
        }
        // Worked out from the untouched project.controllers each time, so successive brightness
        // changes do not compound.
        if (change & ShowDirector::Brightness)
            fed.controllers = scheduledControllers(project.controllers, cue.brightness);
        // Passes how late this frame starts, in seconds: 5 ms past its deadline gives 0.005, and
        // an early start counts as 0.
        pool.beginFrame(std::max<qint64>(0, run.nsecsElapsed() - deadline) / 1e9);
        engine.advance(scale);
        sender.sendFrame(engine.lastFrame, fed);
        ++frames;
        notifier.ready(QStringLiteral("Playing %1").arg(QFileInfo(o.project).fileName()));
        notifier.frame(run.nsecsElapsed());

        deadline = nextTickDeadline(deadline, run.nsecsElapsed());
        // Readying goes on in the time left over, a step per tick, and only while a step fits easily.
        if (!engine.readying() && !toReady.isEmpty()) {
            const ShowScene next = toReady.takeFirst();
            engine.cue(next.scene, scale, next.transition);
        }
        if (engine.readying() && deadline - run.nsecsElapsed() >= kReadyRoomNs)
            engine.readyStep();
        // The last wait ends at the duration: with --seconds 0.01 it stops at 10 ms instead of at
        // the next frame's deadline.
        const qint64 until = durationNs < 0 ? deadline : std::min(deadline, durationNs);
        while (!stopRequested && run.nsecsElapsed() < until) {
            // No event loop is running, so queued events are delivered here.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const qint64 left = until - run.nsecsElapsed();
            // Sleeps in 1 ms steps while more than 1.5 ms remain, returning to events between
            // them, then sleeps the rest: 1,200,000 ns left gives 1200 µs.
            if (left > 1500000)
                QThread::usleep(1000);
            else if (left > 0)
                QThread::usleep(quint64(left / 1000));
        }
    }
    notifier.stopping();
    sender.stop();
    out << "Played " << frames << (frames == 1 ? " frame, " : " frames, ") << sender.datagramsSent()
        << (sender.datagramsSent() == 1 ? " packet\n" : " packets\n");
    return 0;
}
