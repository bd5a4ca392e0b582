#pragma once

#include "model/project.h"
#include "render/testpattern.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MediaPool;

// The live state of the show and the program frame: what reaches the LED wall. Renders on demand, on the GUI
// thread; the frame clock of the main window calls advance once per tick. Each frame is drawn in fixed bands of rows
// by the render threads (render/workers.h), so the picture does not depend on how many threads there are.
//
// The straightforward drawing of a frame is reference::programFrame (render/reference.h). The faster ways, each as
// "path (where): when it is taken; compared with what, in which test":
// - still scene kept (renderSceneAt): the scene cannot move and the caches keep; the scene drawn anew, tst_engine
//   keptFramesMatchPlainOnes.
// - zones kept for a still picture (zoneFrame): as above; zones drawn anew, tst_engine
//   zonesDrawnAgainMatchFreshFrames.
// - zones mapped by rows while the scene is drawn (startEarlyZones): fast drawing, zones that keep apart, an RGB32
//   frame; the whole frame then the zones, tst_renderthreads matchesThePlainDrawing.
// - only the zones drawn again on a frame black around them (zoneFrame's layout): fast drawing, zones that keep
//   apart; a cleared frame, tst_engine uncoveredFrameIsClearedAgain.
// - a transition blended on kept zone contents (blendMapped): fast drawing, stills on both sides, no overlay; the
//   painter's transition, tst_renderthreads and tst_transitions.
// - zone contents by the render path's scaler (compositor drawZoneContentFast): a 32-bit image moved by whole
//   pixels, in both drawings; the painter's clip, tst_compositor fastMappingNearReference.
// - stills scaled once and blitted 1:1 (compositor drawPrescaled): fast drawing, whole-pixel placement, or an opaque
//   still at full opacity between pixels (any scale), whose edge pixels are drawn by the painter; the painter,
//   tst_compositor cachedStillsAreIdentical (whole scales, 0.3, 1/3, 0.37, fractional rectangles).
// - a still laid under a wide effect row by row (compositor drawStillUnderEffect): fast drawing, an opaque still
//   over the whole device (between pixels: over every pixel of the frame) under an effect over the whole device;
//   the still drawn by the painter then the effect, tst_compositor stillUnderWideEffectIsTheSame.
// - effects through their rasteriser (effects::Drawing::Fast, one definition each in render/effects/sink.h): a
//   painter the rasteriser can take; the painter back end, tst_effects matchesReference.
// - coverage masks of borders and texts replayed (coverage::replayable): fast drawing, a shape seen before, an
//   exact blend; drawing anew, tst_borders keptMasksDrawTheSame and tst_textlayer keptGlyphsDrawTheSame.
// - a moving text rasterised once per place within a device pixel and laid by whole pixels (text::drawKept), in
//   both drawings: a painter that scales by any factor and moves by whole pixels, an exact blend; its path filled in
//   place, tst_textlayer movingTextMatchesItsPath (twice, once, half, a third and 0.37 times the output size), and
//   readied once per place, tst_engine readiedSceneDrawsNothingAnew.
// - electric and many-vertex dash borders worked out per pixel (borderstyles/strokecoverage): fast drawing, an
//   exact blend; Qt's stroke, tst_borders dashOnManyVertices and keptMasksDrawTheSame.
// - fills, clips and strokes of outlines that criss-cross their rows worked out per pixel (render/fillcoverage.h):
//   fast drawing, a crowded outline; Qt's fill and stroke, tst_coverage crowdedFillMatchesQt and tst_borders
//   crowdedOutlineDrawsAsQt.
// - the test pattern kept (patternFrame): the caches keep; drawn anew.
//
// drawing::UseReference (render/drawingmode.h) turns the paths marked "fast drawing" off; caches::Off only stops
// the stores keeping anything, which changes no pixel (tst_renderthreads cachesChangeNoPixel). The pixel kernels
// under all of them are capped per instruction set by simd::setCap (render/simd.h).
class Engine : public QObject
{
    Q_OBJECT

public:
    // Seconds on some clock that only moves forwards.
    using TimeSource = std::function<double()>;

    // project and pool are not owned and must outlive the engine; either may be null (black frames).
    Engine(const Project *project, MediaPool *pool, QObject *parent = nullptr);

    // Replaces the engine's own clock (started at construction) for tools and tests that pick the instant of each
    // frame; a null source returns to the engine's clock.
    void setTimeSource(TimeSource source);
    // Now on the engine's time, in seconds.
    double now() const;

    // Makes sceneId the program with transition kind lasting ms milliseconds. Without a live scene, with "cut",
    // ms <= 0 or the same scene again, the switch is immediate (and a live scene restarts).
    void take(const QString &sceneId, const QString &kind, int ms);
    // Readies what taking sceneId with transition kind transition will draw at scale, so that its first frames cost
    // what later ones do: its pictures decoded, scaled and kept, the masks of its zones, borders and texts, every
    // place within a pixel its moving texts land on, the memory of the frames it draws into (none a cut leaves
    // unused). Takes a few first frames' time.
    void ready(const QString &sceneId, double scale, const QString &transition);
    // The same a step at a time, for a caller with a frame clock to keep: cue starts (replacing an earlier cue), and
    // each readyStep does one step of it (a few milliseconds to a few tens) and says whether steps remain.
    void cue(const QString &sceneId, double scale, const QString &transition);
    bool readyStep();
    bool readying() const { return cued.has_value(); }
    // Nothing live, no transition, no overlay, not frozen. Blackout and test pattern are left as they are.
    void reset();
    // The first scene with this exact id, or null. An empty id names no scene, even when a hand-edited project
    // has a scene with an empty id: the empty program id means nothing is live. The program and outgoing scenes
    // are found even after they leave the project (deleted, undone): what is on air stays there until the next
    // take. The pointer is valid until the next take or advance.
    const Scene *findScene(const QString &id) const;
    // The project the engine draws from; the live state stays (a window taking over the outputs).
    void setProject(const Project *p);
    // Whether sceneId is the live scene; never for the empty id.
    bool isProgram(const QString &sceneId) const { return !program.isEmpty() && program == sceneId; }

    // The program frame at scale (1 = the project's output size): blackout, else the frozen picture, else the test
    // pattern, else the program scene (blended during a transition, with the overlay) mapped into the zones.
    QImage renderFrame(double scale);
    // Captures the program frame at full size (ignoring blackout) when on; drops it when off.
    void setFrozen(bool on);
    // Once per tick: ends a due transition (emitting transitionFinished) and stores the frame in lastFrame.
    void advance(double scale);

    // The pixel size renderFrame produces at scale: rounded, at least 1, within a bounded pixel count.
    QSize frameSize(double scale) const;
    // Bytes of the frame-sized pictures the engine holds now: its kept frames, the kept pictures of still scenes
    // and their zone contents, black, white, the test pattern, the frozen and the last frame (each memory once).
    qint64 heldFrameBytes() const;

    QString programId() const { return program; }
    QString previousId() const { return previous; }
    QString transitionKind() const { return kind; }
    double programStart() const { return programStartSeconds; }
    double previousStart() const { return previousStartSeconds; }
    double transitionSeconds() const { return transitionDuration; }
    bool isFrozen() const { return !frozen.isNull(); }

    // Set directly by the top bar and the overlay controls; read directly by the views.
    bool blackout = false;
    TestPattern testPattern = TestPattern::Off;
    std::optional<Layer> overlay;
    QImage lastFrame;

signals:
    // A transition has run its course; emitted once per transition, by advance.
    void transitionFinished();

private:
    // Frame-sized pictures kept from one tick to the next, by what they hold.
    enum class Role { Program, Outgoing, Blend, Frame, Count };
    struct Picture
    {
        QImage image;
        bool still = false; // a kept picture of a scene that does not move by itself (its pixels never change)
    };
    // A moving program scene mapped into the zones band by band as it is drawn (engine.cpp).
    struct RowsPlan;
    struct EarlyZones;
    QImage drawFrame(double scale);
    // Drops kept frames no frame has used lately while those exceed their bound (model/limits.h).
    void dropSpareFrames();
    Picture renderSceneAt(const QString &sceneId, double start, const QSize &size, double scale, double time, Role role,
                          EarlyZones *early = nullptr);
    bool startEarlyZones(EarlyZones *early, const QImage &picture, double time);
    QImage patternFrame(const QSize &size, double scale);
    QImage blackFrame(const QSize &size);
    QImage zoneFrame(const Picture &picture, double time, EarlyZones *early = nullptr);
    bool blendMapped(const Picture &outgoing, const Picture &incoming, double progress, double time, QImage *frame);
    QImage mappedContents(const QImage &picture);
    // The zone contents of an all-white picture of size, which a flash dips into.
    QImage whiteContents(const QSize &size);
    bool zonesKeptApart();
    // A picture of role and size that nothing outside the engine holds, its memory kept for later ticks. blackAround,
    // when given, gets the zone layout whose outside the picture was left black in by zoneFrame (else empty).
    QImage buffer(Role role, const QSize &size, QByteArray *blackAround = nullptr);
    // The scale painting uses for a frame of size asked for at scale: differs only for absurd sizes.
    double paintScaleFor(double scale, const QSize &size) const;

    // One step of readying a scene, in the order readySteps lists them.
    struct ReadyStep
    {
        enum Kind {
            Decode,   // the pictures decoded
            Memory,   // the memory of the frames of one role (index) written
            Text,     // one text layer (index among the visible ones) at one place within a pixel
            Scene,    // the scene drawn
            Zone,     // one zone (index) drawn with its border
            Map,      // the frame mapped
            Contents, // the zone contents a transition between stills is drawn on
        };
        Kind kind;
        int index = 0;
        int place = 0;
    };
    // The steps of readying a scene with texts visible text layers into zones zones.
    static std::vector<ReadyStep> readySteps(qsizetype texts, qsizetype zones);

    struct Cue
    {
        QString scene;
        double scale = 1;
        QString transition;
        qsizetype step = 0; // the next of steps
        std::vector<ReadyStep> steps;
        qsizetype texts = -1; // the visible text layers and zones steps was listed for
        qsizetype zones = -1;
        Picture picture;   // the scene as drawn by its step, for the steps after it
        QImage zoneTarget; // what the zone steps draw on when the take draws into no kept frame
    };
    std::optional<Cue> cued;
    // Whether taking the cued scene runs a transition (or one into it runs now).
    bool transitionTo(const Cue &c) const;
    // How many frames of role taking the cued scene will draw into, of size at scale: none for a role it never uses.
    int framesUsed(Role role, const Cue &c, const Scene &scene, const QSize &size, double scale);
    const Project *project;
    MediaPool *pool;
    QElapsedTimer clock;
    TimeSource timeSource;
    QString program;
    QString previous;
    QString kind;
    double programStartSeconds = 0;
    double previousStartSeconds = 0;
    double transitionDuration = 0;
    QImage frozen;
    // The program and outgoing scenes as last seen in the project, for when they leave it.
    QList<Scene> onAir;
    void holdLiveScenes();

    // Frames that would be drawn again pixel for pixel: a static scene's picture, the zone mapping of an unchanged
    // picture, the test pattern and black. Each is keyed by every input it depends on.
    struct Memo
    {
        QByteArray key;
        QImage image;
    };
    QList<Memo> sceneMemos; // most recent first, at most three: program, outgoing and the scene readied next
    QList<Memo> zoneMemos;  // most recent first, at most two: the program's and the scene readied next
    // Zone contents without borders of still pictures, most recent first, at most three: both sides of a
    // transition and the white a flash dips into.
    QList<Memo> contentMemos;
    QImage white;                             // the white picture whose zone contents a flash shows
    QByteArray apartKey;                      // the zone geometry zonesApart was last asked about
    QByteArray rowsKey;                       // the zone layout and frame size rowsPlan was made for
    std::shared_ptr<const RowsPlan> rowsPlan; // null when the zones cannot be drawn by rows
    bool apart = false;
    Memo patternMemo;
    QImage black;
    struct Kept
    {
        QImage image;
        quint64 frame = 0; // the frame (count of renderFrame calls) it was last handed out for
    };
    QList<Kept> buffers[int(Role::Count)];
    quint64 frames = 0; // renderFrame calls so far
    // Kept frames whose pixels outside the zones are black, by their memory: the zone layout and size they were
    // drawn for. A frame handed out again loses its entry until zoneFrame draws it whole.
    QHash<const uchar *, QByteArray> blackAround;
};
