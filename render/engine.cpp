#include "render/engine.h"

#include "i18n/i18n.h"
#include "media/mediapool.h"
#include "model/boundnotes.h"
#include "model/limits.h"
#include "model/zonegeometry.h"
#include "render/caches.h"
#include "render/compositor.h"
#include "render/coverage.h"
#include "render/drawingmode.h"
#include "render/testpattern.h"
#include "render/textlayer.h"
#include "render/transitions.h"
#include "render/workers.h"
#include "render/zonetransitions.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

namespace {

// Frames larger than this are not shown by any display or LED processor; allocating them would only stall the
// frame clock or fail. Both sides shrink in proportion, keeping the aspect ratio.
constexpr double kMaxPixels = double(limits::kFrameMaxPixels);

// The inputs of a program render of scene when nothing in it moves by itself. Text and effect layers animate, so
// their scenes are drawn every frame; audio draws nothing in the program; pictures enter by their cache key, which
// a new video frame changes.
bool staticSceneKey(const Scene &scene, MediaPool *pool, const QSize &size, double scale, QByteArray *key)
{
    QDataStream s(key, QIODevice::WriteOnly);
    s << scene.id << size << scale;
    for (const Layer &layer : scene.layers) {
        if (!layer.visible || layer.type == LayerType::Audio)
            continue;
        if (layer.type != LayerType::Image && layer.type != LayerType::Video)
            return false;
        const QImage picture = pool ? pool->image(layer, scale) : QImage();
        s << qint32(layer.type) << layer.rect << layer.opacity << picture.cacheKey();
    }
    return true;
}

// The zones' geometry: everything their contents depend on besides the picture.
QByteArray zoneGeometryKey(const Project &project)
{
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly) << project.width << project.height << qint32(project.fill);
    for (const Zone &zone : project.zones)
        key += zoneShapeKey(zone);
    return key;
}

// The inputs of the zone mapping of picture, unless a border animates it.
bool zoneKey(const Project &project, const QImage &picture, QByteArray *key)
{
    for (const Zone &zone : project.zones) {
        if (zone.border.style != QLatin1String("none"))
            return false;
    }
    QDataStream s(key, QIODevice::WriteOnly);
    s << picture.cacheKey() << picture.size() << zoneGeometryKey(project);
    return true;
}

// Bands a frame of this height is cut into: fixed by the height alone, so that the picture is the same on any
// number of threads, and enough of them to keep sixteen cores busy.
int bandCount(int height)
{
    return std::clamp((height + 127) / 128, 1, 16);
}

// The first row of band i of bands cut from height rows (i == bands gives height).
int bandStart(int height, int i, int bands)
{
    return int(qint64(height) * i / bands);
}

// An image over image's memory that writes it in place: never detached, whoever else holds image.
QImage inPlace(const QImage &image)
{
    return QImage(const_cast<uchar *>(image.constBits()), image.width(), image.height(), image.bytesPerLine(),
                  image.format());
}

// Paints rows of image (whole rows): paint gets a painter on them, translated so that it draws in image pixels, and
// the rows. The image's memory is written in place, never detached.
void paintBand(const QImage &image, const QRect &rows, const std::function<void(QPainter &, const QRect &)> &paint)
{
    QImage band(const_cast<uchar *>(image.constBits()) + qsizetype(rows.top()) * image.bytesPerLine(), image.width(),
                rows.height(), image.bytesPerLine(), image.format());
    const coverage::FrameWindow window(QRect(0, -rows.top(), image.width(), image.height()));
    QPainter p(&band);
    p.translate(0, -rows.top());
    paint(p, rows);
}

// paintBand on every band of image, spread over the render threads. after, when given, runs on the same thread once
// the band's painter is done, with the band's rows.
void paintBands(const QImage &image, const std::function<void(QPainter &, const QRect &)> &paint,
                const std::function<void(const QRect &)> &after = nullptr)
{
    if (image.isNull())
        return;
    const int height = image.height();
    const int bands = bandCount(height);
    workers::run(bands, [&](int i) {
        const int y0 = bandStart(height, i, bands);
        const QRect rows(0, y0, image.width(), bandStart(height, i + 1, bands) - y0);
        paintBand(image, rows, paint);
        if (after)
            after(rows);
    });
}

// Rows of an RGB32 image set to black (all rows the painter's band holds).
void fillBlack(QPainter &p)
{
    QImage *band = static_cast<QImage *>(p.device());
    band->fill(Qt::black);
}

// source's pixels copied into target (same size and format), band by band.
void copyBands(const QImage &source, const QImage &target)
{
    paintBands(target, [&](QPainter &p, const QRect &rows) {
        QImage *band = static_cast<QImage *>(p.device());
        const qsizetype bytes = qsizetype(source.width()) * 4;
        for (int y = 0; y < rows.height(); ++y)
            std::memcpy(band->scanLine(y), source.constScanLine(rows.y() + y), size_t(bytes));
    });
}

// What the scene's image and video layers show now, asked of the pool on the calling thread: the render threads
// never touch the pool.
struct Pictures
{
    QHash<const Layer *, QImage> images;
    PictureSource source() const
    {
        return [this](const Layer &layer) { return images.value(&layer); };
    }
};

Pictures picturesOf(const Scene &scene, MediaPool *pool, double scale)
{
    Pictures pictures;
    for (const Layer &layer : scene.layers) {
        if (pool && layer.visible && (layer.type == LayerType::Image || layer.type == LayerType::Video))
            pictures.images.insert(&layer, pool->image(layer, scale));
    }
    return pictures;
}

// Whether the scene's bottom layer writes every pixel of a frame of size at scale: an opaque picture at full opacity
// over the whole frame. Clearing the frame before it would only be written over.
bool coversFrame(const Scene &scene, const Pictures &pictures, const QSize &size, double scale)
{
    for (const Layer &layer : scene.layers) {
        if (!layer.visible || layer.type == LayerType::Audio)
            continue;
        if (layer.type != LayerType::Image && layer.type != LayerType::Video)
            return false;
        const QImage picture = pictures.images.value(&layer);
        const QRectF mapped(layer.rect.x() * scale, layer.rect.y() * scale, layer.rect.width() * scale,
                            layer.rect.height() * scale);
        return !picture.isNull() && !picture.hasAlphaChannel() && layer.opacity >= 1 &&
               mapped.contains(QRectF(QPointF(0, 0), QSizeF(size)));
    }
    return false;
}

// The layout key of zones drawn on a frame of size, by which a kept frame is known to be black around them.
QByteArray frameLayout(const Project &project, const QSize &size)
{
    QByteArray layout = zoneGeometryKey(project);
    QDataStream stream(&layout, QIODevice::Append);
    stream << size;
    return layout;
}

} // namespace

// How the zones are mapped into a frame of one size as a moving scene is drawn, band by band: right after each band of
// the scene is drawn, the zone rows that read only that band are drawn from it, while it is still in the processor's
// cache. A band of the frame whose zone rows all read its own band of the scene (a spanned picture's) is finished
// by the same job: the black around the outlines and the borders. The rows that read two bands and the other bands'
// outlines and borders follow in a pass over the frame once the scene is whole. Every pixel is worked out from the
// finished scene pixels as drawZonesAnew works it out, so the frame does not depend on which rows come early.
struct Engine::RowsPlan
{
    ZoneRows zones;
    QList<int> bands;        // the first row of each of the frame's bands, then its height
    std::vector<char> whole; // per band: every zone row on it reads that band of the scene alone

    RowsPlan(const ZoneRows &rows, int height) : zones(rows)
    {
        const int count = bandCount(height);
        for (int i = 0; i <= count; ++i)
            bands.append(bandStart(height, i, count));
        whole.assign(size_t(count), 1);
        for (const ZoneRows::Part &part : zones.parts) {
            for (size_t i = 0; i < part.first.size(); ++i) {
                const qsizetype band = bandOf(part.top + int(i));
                if (bandOf(part.first[i]) != band || bandOf(part.last[i]) != band)
                    whole[size_t(band)] = 0;
            }
        }
    }
    // The band that row lies in.
    qsizetype bandOf(int row) const { return std::upper_bound(bands.cbegin(), bands.cend(), row) - bands.cbegin() - 1; }
    // Whether frame row y of part is drawn with the band it reads.
    bool early(const ZoneRows::Part &part, int y) const
    {
        const size_t i = size_t(y - part.top);
        return bandOf(part.first[i]) == bandOf(part.last[i]);
    }
};

// One frame mapped by a RowsPlan.
struct Engine::EarlyZones
{
    QImage frame;         // the kept frame fetched for this tick
    QByteArray around;    // the layout it is black around
    bool fetched = false; // frame and around hold the kept frame, which zoneFrame then uses
    bool mapped = false;  // the scene's bands drew their rows
    QByteArray layout;    // the zone layout and frame size drawn
    std::shared_ptr<const RowsPlan> plan;
    const Project *project = nullptr;
    double time = 0; // of the borders

    // After band rows of the scene (picture) is drawn: the zone rows that read only it, and the frame's band of the
    // same rows when nothing else lands there.
    void drawBand(const QImage &picture, const QRect &rows) const
    {
        QImage target = inPlace(frame);
        for (const ZoneRows::Part &part : plan->zones.parts) {
            if (part.first.empty() || part.last.back() < rows.top() || part.first.front() > rows.bottom())
                continue;
            // Both lists rise with the frame row: the rows reading from the band's first row on, up to its last.
            const int from =
                int(std::lower_bound(part.first.cbegin(), part.first.cend(), rows.top()) - part.first.cbegin());
            const int to =
                int(std::lower_bound(part.last.cbegin(), part.last.cend(), rows.bottom() + 1) - part.last.cbegin());
            drawZoneRows(target, part, picture, part.top + from, part.top + to);
        }
        if (plan->whole[size_t(plan->bandOf(rows.top()))])
            paintBand(frame, rows, [&](QPainter &p, const QRect &) { finish(p, picture, rows); });
    }
    // Frame rows (the painter's band) once the scene is whole: the zone rows no band drew, the black around the
    // outlines, the borders.
    void finish(QPainter &p, const QImage &picture, const QRect &rows) const
    {
        QImage target = inPlace(frame);
        for (const ZoneRows::Part &part : plan->zones.parts) {
            if (!part.reach.isEmpty() && part.reach.top() <= rows.bottom() && part.reach.bottom() >= rows.top())
                clearZoneRows(target, part, rows.top(), rows.bottom() + 1);
            const int end = std::min(rows.bottom() + 1, part.top + int(part.first.size()));
            int y = std::max(rows.top(), part.top);
            while (y < end) {
                if (plan->early(part, y)) {
                    ++y;
                    continue;
                }
                int stop = y + 1;
                while (stop < end && !plan->early(part, stop))
                    ++stop;
                drawZoneRows(target, part, picture, y, stop);
                y = stop;
            }
        }
        drawZoneBorders(p, *project, frame.size(), time);
    }
};

// Fetches the kept frame for early, and readies it to be mapped by rows when it is black around the zones already and
// every zone can be drawn by rows from picture.
bool Engine::startEarlyZones(EarlyZones *early, const QImage &picture, double time)
{
    if (project->zones.isEmpty() || !drawing::fast() || picture.format() != QImage::Format_RGB32 || !zonesKeptApart())
        return false;
    early->frame = buffer(Role::Frame, picture.size(), &early->around);
    early->fetched = true;
    early->layout = frameLayout(*project, picture.size());
    if (early->frame.isNull() || early->around != early->layout)
        return false;
    // The plan depends on the layout alone: made once for a show's zones.
    if (rowsKey != early->layout) {
        rowsKey = early->layout;
        ZoneRows rows;
        rowsPlan = planZoneRows(*project, picture.size(), &rows)
                       ? std::make_shared<const RowsPlan>(rows, picture.height())
                       : nullptr;
    }
    early->plan = rowsPlan;
    early->project = project;
    early->time = time;
    return early->plan != nullptr;
}

namespace {

// Points the engine at the drawn part of its project for one call when the project holds more zones or layers than
// are drawn (they stay in the project), and back when the call ends.
class DrawnOnly
{
public:
    explicit DrawnOnly(const Project *&project) : slot(project), original(project)
    {
        if (project && beyondBounds(*project)) {
            drawn = drawnPart(*project);
            slot = &*drawn;
        }
    }
    ~DrawnOnly() { slot = original; }
    DrawnOnly(const DrawnOnly &) = delete;
    DrawnOnly &operator=(const DrawnOnly &) = delete;

private:
    const Project *&slot;
    const Project *original;
    std::optional<Project> drawn;
};

} // namespace

Engine::Engine(const Project *project, MediaPool *pool, QObject *parent) : QObject(parent), project(project), pool(pool)
{
    clock.start();
}

void Engine::setTimeSource(TimeSource source)
{
    timeSource = std::move(source);
}

double Engine::now() const
{
    return timeSource ? timeSource() : clock.elapsed() / 1000.0;
}

void Engine::take(const QString &sceneId, const QString &transition, int ms)
{
    const bool wanted = transition != QLatin1String("cut") && ms > 0 && !program.isEmpty() && program != sceneId;
    previous = wanted ? program : QString();
    previousStartSeconds = programStartSeconds;
    program = sceneId;
    programStartSeconds = now();
    kind = transition;
    transitionDuration = ms / 1000.0;
    holdLiveScenes();
}

void Engine::ready(const QString &sceneId, double scale, const QString &transition)
{
    cue(sceneId, scale, transition);
    while (readyStep()) {
    }
}

void Engine::cue(const QString &sceneId, double scale, const QString &transition)
{
    cued.emplace();
    cued->scene = sceneId;
    cued->scale = scale;
    cued->transition = transition;
}

std::vector<Engine::ReadyStep> Engine::readySteps(qsizetype texts, qsizetype zones)
{
    // The pictures decoded; the memory of the frames written (fresh pages cost a noticeable pause at their first
    // write); each text layer at each place within a pixel; the scene drawn; each zone drawn with its border; the
    // frame mapped; the zone contents a transition between stills is drawn on.
    std::vector<ReadyStep> steps;
    steps.reserve(size_t(5 + texts * kTextPlaces + 1 + zones + 2));
    steps.push_back({ReadyStep::Decode});
    for (const Role role : {Role::Frame, Role::Program, Role::Outgoing, Role::Blend})
        steps.push_back({ReadyStep::Memory, int(role)});
    for (qsizetype text = 0; text < texts; ++text) {
        for (int place = 0; place < kTextPlaces; ++place)
            steps.push_back({ReadyStep::Text, int(text), place});
    }
    steps.push_back({ReadyStep::Scene});
    for (qsizetype zone = 0; zone < zones; ++zone)
        steps.push_back({ReadyStep::Zone, int(zone)});
    steps.push_back({ReadyStep::Map});
    steps.push_back({ReadyStep::Contents});
    return steps;
}

bool Engine::readyStep()
{
    const DrawnOnly drawnOnly(project);
    if (!cued)
        return false;
    Cue &c = *cued;
    const Scene *scene = findScene(c.scene);
    if (!scene || !caches::keeping()) {
        cued.reset();
        return false;
    }
    const QSize size = frameSize(c.scale);
    const double painted = paintScaleFor(c.scale, size);
    const double time = now();
    // Its shapes will stay as they are: masks are made on first sight, not on the second frame.
    const caches::Settled settled;
    QList<const Layer *> texts;
    for (const Layer &layer : scene->layers) {
        if (layer.visible && layer.type == LayerType::Text)
            texts.append(&layer);
    }
    // The scene or the zones may be edited between steps: the list then follows them, from the same position.
    const qsizetype zones = project->zones.size();
    if (c.texts != texts.size() || c.zones != zones) {
        c.steps = readySteps(texts.size(), zones);
        c.texts = texts.size();
        c.zones = zones;
    }
    // Past the end after an edit that shortened the list: the last step is the one left.
    const ReadyStep step = c.steps.at(size_t(std::min(c.step++, qsizetype(c.steps.size()) - 1)));
    // The steps after the scene's drawing need it drawn, at the frame size of now.
    const bool drawn = !c.picture.image.isNull() && c.picture.image.size() == size;
    switch (step.kind) {
    case ReadyStep::Decode:
        // Stills are decoded; videos learn the size they will be drawn at, so the frames decoded ahead have it.
        for (const Layer &layer : scene->layers) {
            if (pool && layer.visible && (layer.type == LayerType::Image || layer.type == LayerType::Video))
                pool->image(layer, painted);
        }
        break;
    case ReadyStep::Memory: {
        // The frames the take's first frames draw into, of the roles it uses.
        const Role role = Role(step.index);
        QList<QImage> held;
        for (int i = framesUsed(role, c, *scene, size, painted); i > 0; --i) {
            held.append(buffer(role, size));
            paintBands(held.last(), [](QPainter &p, const QRect &) { fillBlack(p); });
        }
        break;
    }
    case ReadyStep::Text:
        readyTextLayer(*texts.at(step.index), painted, step.place);
        break;
    case ReadyStep::Scene:
        // Kept until the last steps are done: in a picture of its own, as live frames go on between the steps.
        c.picture = renderSceneAt(c.scene, time, size, painted, time, Role::Count);
        break;
    case ReadyStep::Zone:
        if (drawn) {
            // Into a kept frame when the take draws into them, else into a picture for these steps alone.
            if (framesUsed(Role::Frame, c, *scene, size, painted) == 0 && c.zoneTarget.size() != size)
                c.zoneTarget = QImage(size, QImage::Format_RGB32);
            const QImage frame = c.zoneTarget.isNull() ? buffer(Role::Frame, size) : c.zoneTarget;
            if (!frame.isNull()) {
                paintBands(frame, [&](QPainter &p, const QRect &) {
                    drawZone(p, *project, step.index, c.picture.image, time);
                });
            }
        }
        break;
    case ReadyStep::Map:
        c.zoneTarget = QImage();
        if (drawn)
            zoneFrame(c.picture, time);
        break;
    case ReadyStep::Contents:
        if (drawn && c.picture.still && transitionTo(c) && !project->zones.isEmpty() && zonesKeptApart()) {
            // A transition between stills is drawn on both pictures' zone contents: the readied scene's and the
            // live one's, and the white a flash dips into.
            mappedContents(c.picture.image);
            QByteArray key;
            const Scene *live = findScene(program);
            if (live && staticSceneKey(*live, pool, size, painted, &key)) {
                const Picture shown = renderSceneAt(program, programStartSeconds, size, painted, time, Role::Program);
                if (!shown.image.isNull())
                    mappedContents(shown.image);
            }
            if (zonetransitions::needsWhite(c.transition))
                whiteContents(size);
        }
        break;
    }
    if (c.step >= qsizetype(c.steps.size()))
        cued.reset();
    return cued.has_value();
}

bool Engine::transitionTo(const Cue &c) const
{
    // Taking the live scene again is immediate; when it was taken with a transition, that may still run.
    if (program == c.scene)
        return !previous.isEmpty();
    return !program.isEmpty() && c.transition != QLatin1String("cut");
}

int Engine::framesUsed(Role role, const Cue &c, const Scene &scene, const QSize &size, double scale)
{
    QByteArray key;
    auto moves = [&](const Scene *s) { return s && !staticSceneKey(*s, pool, size, scale, &key); };
    const bool live = program == c.scene;
    const bool transition = transitionTo(c);
    const bool moving = moves(&scene);
    const bool outgoingMoves = moves(findScene(live ? previous : program));
    bool borders = false;
    for (const Zone &zone : project->zones)
        borders = borders || zone.border.style != QLatin1String("none");
    switch (role) {
    case Role::Frame: {
        // One is shown while the next is drawn; at the largest sizes the one shown is drawn into again when nothing
        // else holds it, a second made only for a holder.
        const bool mapped = !project->zones.isEmpty() && (moving || borders || transition || overlay);
        const bool second = qint64(size.width()) * size.height() * 4 <= limits::kSpareFrameBytesMax;
        return mapped ? (second ? 2 : 1) : 0;
    }
    case Role::Program:
        // A still scene is drawn once into a picture of its own.
        return moving ? 1 : 0;
    case Role::Outgoing:
        return transition && outgoingMoves ? 1 : 0;
    case Role::Blend: {
        // The transition blended, unless drawn on the zone contents of two stills (blendMapped); or an overlay drawn
        // on a copy of a still.
        const bool onContents =
            !moving && !outgoingMoves && !overlay && drawing::fast() && !project->zones.isEmpty() && zonesKeptApart();
        return (transition && !onContents) || overlay ? 1 : 0;
    }
    case Role::Count:
        break;
    }
    return 0;
}

void Engine::reset()
{
    program.clear();
    previous.clear();
    onAir.clear();
    overlay.reset();
    frozen = QImage();
}

const Scene *Engine::findScene(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    if (project) {
        for (const Scene &scene : project->scenes) {
            if (scene.id == id)
                return &scene;
        }
    }
    if (id != program && id != previous)
        return nullptr;
    for (const Scene &scene : onAir) {
        if (scene.id == id)
            return &scene;
    }
    return nullptr;
}

void Engine::setProject(const Project *p)
{
    project = p;
    holdLiveScenes();
}

void Engine::holdLiveScenes()
{
    // Copies share the layers' storage: a few reference counts per tick.
    QList<Scene> held;
    for (const QString &id : {program, previous}) {
        if (const Scene *scene = findScene(id))
            held.append(*scene);
    }
    onAir = std::move(held);
}

QSize Engine::frameSize(double scale) const
{
    if (!project)
        return QSize(1, 1);
    // Far beyond any real scale, and keeps the products below finite.
    const double s = std::min(scale, 1e6);
    double w = project->width * s;
    double h = project->height * s;
    if (!(w >= 0.5))
        w = 1;
    if (!(h >= 0.5))
        h = 1;
    if (w * h > kMaxPixels) {
        const double shrink = std::sqrt(kMaxPixels / (w * h));
        w = std::max(1.0, w * shrink);
        h = std::max(1.0, h * shrink);
    }
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

double Engine::paintScaleFor(double scale, const QSize &size) const
{
    // Painting uses the scale the frame really got.
    const double w = project ? project->width * scale : 0;
    return !project || std::abs(w - size.width()) <= 0.5 || project->width <= 0 ? scale
                                                                                : double(size.width()) / project->width;
}

QImage Engine::blackFrame(const QSize &size)
{
    if (black.size() != size) {
        black = QImage(size, QImage::Format_RGB32);
        if (black.isNull())
            black = QImage(1, 1, QImage::Format_RGB32); // out of memory: still a frame
        black.fill(Qt::black);
    }
    return black;
}

QImage Engine::buffer(Role role, const QSize &size, QByteArray *around)
{
    if (around)
        around->clear();
    if (role == Role::Count)
        return QImage(size, QImage::Format_RGB32);
    // Two or three per role: the frame a view still holds, the one drawn now, and one spare.
    QList<Kept> &kept = buffers[int(role)];
    for (int i = 0; i < kept.size(); ++i) {
        if (kept.at(i).image.size() == size && kept.at(i).image.isDetached()) {
            kept.move(i, 0);
            kept.first().frame = frames;
            const QByteArray layout = blackAround.take(kept.first().image.constBits());
            if (around)
                *around = layout;
            return kept.first().image;
        }
    }
    while (kept.size() >= 3)
        kept.removeLast();
    // A resized show does not keep its old frames.
    kept.removeIf([&](const Kept &k) { return k.image.size() != size; });
    if (role == Role::Frame) {
        // Frames no longer kept take their entries with them: new memory may come at the same address.
        for (auto it = blackAround.begin(); it != blackAround.end();) {
            const bool held =
                std::any_of(kept.cbegin(), kept.cend(), [&](const Kept &k) { return k.image.constBits() == it.key(); });
            it = held ? std::next(it) : blackAround.erase(it);
        }
    }
    QImage image(size, QImage::Format_RGB32);
    if (!image.isNull())
        kept.prepend({image, frames});
    return image;
}

void Engine::dropSpareFrames()
{
    // Kept frames only the engine holds that neither this frame nor the one before drew into.
    auto spare = [&](const Kept &k) { return k.frame + 1 < frames && k.image.isDetached(); };
    qint64 bytes = 0;
    for (const QList<Kept> &kept : buffers) {
        for (const Kept &k : kept)
            bytes += spare(k) ? k.image.sizeInBytes() : 0;
    }
    // A transition's first, the frames last; the least recently used of each first.
    for (const Role role : {Role::Blend, Role::Outgoing, Role::Program, Role::Frame}) {
        QList<Kept> &kept = buffers[int(role)];
        for (qsizetype i = kept.size() - 1; i >= 0 && bytes > limits::kSpareFrameBytesMax; --i) {
            if (!spare(kept.at(i)))
                continue;
            bytes -= kept.at(i).image.sizeInBytes();
            blackAround.remove(kept.at(i).image.constBits());
            kept.removeAt(i);
        }
    }
}

qint64 Engine::heldFrameBytes() const
{
    QList<QImage> held = {black, white, patternMemo.image, frozen, lastFrame};
    if (cued)
        held.append(cued->picture.image);
    for (const QList<Memo> *memos : {&sceneMemos, &zoneMemos, &contentMemos}) {
        for (const Memo &memo : *memos)
            held.append(memo.image);
    }
    for (const QList<Kept> &kept : buffers) {
        for (const Kept &k : kept)
            held.append(k.image);
    }
    QList<const uchar *> counted;
    qint64 bytes = 0;
    for (const QImage &image : held) {
        if (image.isNull() || counted.contains(image.constBits()))
            continue;
        counted.append(image.constBits());
        bytes += image.sizeInBytes();
    }
    return bytes;
}

Engine::Picture Engine::renderSceneAt(const QString &sceneId, double start, const QSize &size, double scale,
                                      double time, Role role, EarlyZones *early)
{
    const Scene *scene = findScene(sceneId);
    if (!scene)
        return {blackFrame(size), true};
    QByteArray key;
    // A still scene's picture is the same on every frame: kept while the caches keep, drawn anew otherwise.
    const bool still = staticSceneKey(*scene, pool, size, scale, &key);
    const bool memo = still && caches::keeping();
    if (memo) {
        for (int i = 0; i < sceneMemos.size(); ++i) {
            if (sceneMemos.at(i).key == key) {
                sceneMemos.move(i, 0);
                return {sceneMemos.first().image, true};
            }
        }
    }
    // A still scene is drawn once into a picture of its own; a moving one into a kept picture.
    QImage image = still ? QImage(size, QImage::Format_RGB32) : buffer(role, size);
    if (image.isNull())
        return {image, false};
    const Pictures pictures = picturesOf(*scene, pool, scale);
    const PictureSource source = pictures.source();
    const double t = time - start;
    const bool covered = coversFrame(*scene, pictures, image.size(), scale);
    const bool mapped = !still && early && startEarlyZones(early, image, time);
    paintBands(
        image,
        [&](QPainter &p, const QRect &) {
            if (!covered)
                fillBlack(p);
            p.scale(scale, scale);
            drawSceneFrom(p, *scene, source, t, false);
        },
        mapped ? [&](const QRect &rows) { early->drawBand(image, rows); } : std::function<void(const QRect &)>());
    if (early)
        early->mapped = mapped;
    if (memo) {
        sceneMemos.prepend({key, image});
        while (sceneMemos.size() > 3)
            sceneMemos.removeLast();
    }
    return {image, still};
}

QImage Engine::patternFrame(const QSize &size, double scale)
{
    QByteArray key;
    {
        QDataStream s(&key, QIODevice::WriteOnly);
        s << qint32(testPattern) << size << scale << project->width << project->height << project->cabinetW
          << project->cabinetH << i18n::tr("H%1-C%2");
    }
    if (caches::keeping() && key == patternMemo.key)
        return patternMemo.image;
    // A frame of its own, not a copy of the kept black one: at the largest sizes every frame-sized allocation
    // costs a noticeable pause in fresh pages.
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return blackFrame(size);
    image.fill(Qt::black);
    {
        QPainter painter(&image);
        painter.scale(scale, scale);
        drawTestPattern(painter, *project, testPattern);
    }
    if (caches::keeping())
        patternMemo = {key, image};
    return image;
}

bool Engine::zonesKeptApart()
{
    const QByteArray key = zoneGeometryKey(*project);
    if (apartKey != key) {
        apartKey = key;
        apart = zonesApart(*project);
    }
    return apart;
}

QImage Engine::mappedContents(const QImage &picture)
{
    QByteArray key;
    QDataStream(&key, QIODevice::WriteOnly) << picture.cacheKey() << picture.size() << zoneGeometryKey(*project);
    for (int i = 0; i < contentMemos.size(); ++i) {
        if (contentMemos.at(i).key == key) {
            contentMemos.move(i, 0);
            return contentMemos.first().image;
        }
    }
    QImage contents(picture.size(), QImage::Format_RGB32);
    if (contents.isNull())
        return contents;
    paintBands(contents, [&](QPainter &p, const QRect &) {
        fillBlack(p);
        drawZones(p, *project, picture, 0, false);
    });
    contentMemos.prepend({key, contents});
    while (contentMemos.size() > 3)
        contentMemos.removeLast();
    return contents;
}

QImage Engine::zoneFrame(const Picture &picture, double time, EarlyZones *early)
{
    if (project->zones.isEmpty())
        return picture.image;
    const QImage &image = picture.image;
    if (picture.still && caches::keeping()) {
        QByteArray key;
        if (zoneKey(*project, image, &key)) {
            for (int i = 0; i < zoneMemos.size(); ++i) {
                if (zoneMemos.at(i).key == key) {
                    zoneMemos.move(i, 0);
                    return zoneMemos.first().image;
                }
            }
            const QImage mapped(image.size(), QImage::Format_RGB32);
            paintBands(mapped, [&](QPainter &p, const QRect &) {
                fillBlack(p);
                drawZones(p, *project, image, time);
            });
            zoneMemos.prepend({key, mapped});
            while (zoneMemos.size() > 2)
                zoneMemos.removeLast();
            return mapped;
        }
        // Animated borders over a still picture: the contents are placed once, the borders drawn on a copy.
        if (zonesKeptApart()) {
            const QImage contents = mappedContents(image);
            const QImage frame = buffer(Role::Frame, image.size());
            if (!contents.isNull() && !frame.isNull()) {
                copyBands(contents, frame);
                paintBands(frame,
                           [&](QPainter &p, const QRect &) { drawZoneBorders(p, *project, image.size(), time); });
                return frame;
            }
        }
    }
    QByteArray around;
    const bool fetched = early && early->fetched;
    const QImage frame = fetched ? early->frame : buffer(Role::Frame, image.size(), &around);
    if (fetched)
        around = early->around;
    if (frame.isNull())
        return mapToZones(*project, image, time);
    // A kept frame drawn for the same zones is black around them already: only the zones are drawn again.
    QByteArray layout;
    if (fetched && !early->layout.isEmpty())
        layout = early->layout;
    else if (drawing::fast() && zonesKeptApart())
        layout = frameLayout(*project, image.size());
    const bool anew = !layout.isEmpty() && around == layout;
    if (early && early->mapped) {
        const RowsPlan &plan = *early->plan;
        if (std::find(plan.whole.cbegin(), plan.whole.cend(), 0) != plan.whole.cend()) {
            paintBands(frame, [&](QPainter &p, const QRect &rows) {
                if (!plan.whole[size_t(plan.bandOf(rows.top()))])
                    early->finish(p, image, rows);
            });
        }
        blackAround.insert(frame.constBits(), layout);
        return frame;
    }
    paintBands(frame, [&](QPainter &p, const QRect &) {
        if (anew) {
            drawZonesAnew(p, *project, image, time);
        } else {
            fillBlack(p);
            drawZones(p, *project, image, time);
        }
    });
    if (!layout.isEmpty())
        blackAround.insert(frame.constBits(), layout);
    return frame;
}

QImage Engine::whiteContents(const QSize &size)
{
    if (white.size() != size) {
        white = QImage(size, QImage::Format_RGB32);
        white.fill(Qt::white);
    }
    return mappedContents(white);
}

// A still picture on both sides, zones that keep apart and no overlay: the two pictures' zone contents are kept, so
// each frame draws the transition on them (a blend, or copies of what is open) and the borders.
bool Engine::blendMapped(const Picture &outgoing, const Picture &incoming, double progress, double time, QImage *frame)
{
    if (!outgoing.still || !incoming.still || overlay || !drawing::fast() || project->zones.isEmpty() ||
        outgoing.image.size() != incoming.image.size() || !zonesKeptApart())
        return false;
    zonetransitions::Sides sides{outgoing.image, incoming.image, mappedContents(outgoing.image),
                                 mappedContents(incoming.image), QImage()};
    if (sides.outgoingZones.isNull() || sides.incomingZones.isNull())
        return false;
    if (zonetransitions::needsWhite(kind)) {
        sides.whiteZones = whiteContents(incoming.image.size());
        if (sides.whiteZones.isNull())
            return false;
    }
    const QImage target = buffer(Role::Frame, incoming.image.size());
    if (target.isNull())
        return false;
    paintBands(target, [&](QPainter &p, const QRect &) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        zonetransitions::draw(p, *project, kind, progress, sides);
        drawZoneBorders(p, *project, target.size(), time);
    });
    *frame = target;
    return true;
}

QImage Engine::renderFrame(double scale)
{
    ++frames;
    const QImage frame = drawFrame(scale);
    dropSpareFrames();
    return frame;
}

QImage Engine::drawFrame(double scale)
{
    const DrawnOnly drawnOnly(project);
    const QSize size = frameSize(scale);
    if (blackout || !project)
        return blackFrame(size);
    if (!frozen.isNull()) {
        return frozen.size() == size ? frozen : frozen.scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    const double paintScale = paintScaleFor(scale, size);
    if (testPattern != TestPattern::Off)
        return patternFrame(size, paintScale);

    const double time = now();
    const double progress =
        transitionDuration > 0 && !previous.isEmpty() ? (time - programStartSeconds) / transitionDuration : 1;
    // The program alone is mapped into the zones as it is drawn.
    EarlyZones early;
    const bool alone = !(progress < 1) && !overlay;
    Picture picture =
        renderSceneAt(program, programStartSeconds, size, paintScale, time, Role::Program, alone ? &early : nullptr);
    if (transitionDuration > 0 && !previous.isEmpty()) {
        if (progress < 1) {
            const Picture outgoing =
                renderSceneAt(previous, previousStartSeconds, size, paintScale, time, Role::Outgoing);
            QImage frame;
            if (blendMapped(outgoing, picture, progress, time, &frame))
                return frame;
            const QImage blended = buffer(Role::Blend, size);
            if (!blended.isNull()) {
                paintBands(blended, [&](QPainter &p, const QRect &) {
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    blendTransition(p, outgoing.image, picture.image, kind, progress);
                });
                picture = {blended, false};
            }
        }
    }
    if (overlay && !picture.image.isNull()) {
        // A kept still is not drawn over: the overlay goes onto a copy.
        if (picture.still) {
            const QImage copy = buffer(Role::Blend, size);
            if (copy.isNull())
                return blackFrame(size);
            copyBands(picture.image, copy);
            picture = {copy, false};
        }
        const Layer &layer = *overlay;
        Pictures pictures;
        if (pool && (layer.type == LayerType::Image || layer.type == LayerType::Video))
            pictures.images.insert(&layer, pool->image(layer, paintScale));
        const PictureSource source = pictures.source();
        paintBands(picture.image, [&](QPainter &p, const QRect &) {
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(paintScale, paintScale);
            // The overlay runs on the engine clock, so editing the quick text does not restart its animation.
            drawLayerFrom(p, layer, source, time, false);
        });
    }
    if (picture.image.isNull())
        return blackFrame(size);
    return zoneFrame(picture, time, &early);
}

void Engine::setFrozen(bool on)
{
    frozen = QImage();
    if (on) {
        const bool wasBlack = blackout;
        blackout = false;
        frozen = renderFrame(1.0);
        blackout = wasBlack;
    }
}

void Engine::advance(double scale)
{
    if (!previous.isEmpty() && now() - programStartSeconds >= transitionDuration) {
        previous.clear();
        emit transitionFinished();
    }
    holdLiveScenes();
    // The last frame's memory is drawn into again when nothing else holds it: at the largest size a second frame is
    // a quarter of a gigabyte.
    lastFrame = QImage();
    lastFrame = renderFrame(scale);
}
