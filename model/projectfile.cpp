/*
 * Turns a Project into JSON and back, and saves or loads that JSON as a show file. Each write
 * function has a read counterpart using the same keys, so a key must be changed in both. Readers
 * start from a default-constructed record and replace a field only with a value of the right type,
 * which lets incomplete files load. Media paths are stored relative to the show's folder where
 * possible and made absolute again on reading. Loading accepts the file by its format marker first
 * and fills the caller's project only after that.
 */
#include "model/projectfile.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "model/localfile.h"
#include "model/showfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>
#include <limits>

namespace {

// loadProjectFile accepts a file only when its "format" equals this exactly; changing it would
// make existing shows unreadable.
const QString kFormat = QStringLiteral("kv-lumivane");
constexpr int kVersion = 2;
// Far above any real show file; keeps a device or a runaway file from being read without end.
constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;

// Only an integral JSON number that fits in 32 bits counts; anything else is the default.
int readInt(const QJsonObject &o, const QString &key, int def)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return def;
    const double d = v.toDouble();
    // The range is tested while the value is still a double, because converting one that does not
    // fit in an int is undefined. 2.5 and 3000000000 both give def.
    if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<qint32>::min() ||
        d > std::numeric_limits<qint32>::max())
        return def;
    return int(d);
}

// Clamping comes after the plain read, so the two kinds of bad value differ: 500 with a range of 0
// to 100 becomes 100, while 3000000000 or "500" in quotes becomes def, itself clamped.
int readInt(const QJsonObject &o, const QString &key, int def, int lo, int hi)
{
    return qBound(lo, readInt(o, key, def), hi);
}

// Non-finite numbers are not JSON; a parser that lets one through must not poison geometry.
double readDouble(const QJsonValue &v, double def)
{
    if (!v.isDouble())
        return def;
    const double d = v.toDouble();
    return std::isfinite(d) ? d : def;
}

double readDouble(const QJsonObject &o, const QString &key, double def)
{
    return readDouble(o.value(key), def);
}

bool readBool(const QJsonObject &o, const QString &key, bool def)
{
    const QJsonValue v = o.value(key);
    return v.isBool() ? v.toBool() : def;
}

QString readString(const QJsonObject &o, const QString &key, const QString &def)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? v.toString() : def;
}

// The bound is symmetric, so a negative speed survives loading.
double readSpeed(const QJsonObject &o, double def)
{
    return qBound(-limits::kSpeedMax, readDouble(o, "speed", def), limits::kSpeedMax);
}

// A text cut to its bound, never between the halves of a surrogate pair.
QString boundedText(QString text)
{
    if (text.size() > limits::kTextMaxChars) {
        // The limit counts UTF-16 units. If the last unit kept would be a high surrogate, the cut
        // moves back by one and the text ends one unit short of the limit.
        qsizetype end = limits::kTextMaxChars;
        if (text.at(end - 1).isHighSurrogate())
            --end;
        text.truncate(end);
    }
    return text;
}

// A record without an id gets a fresh one, which lasts only if the show is saved afterwards. An
// empty string is kept as it is, and such a record is not found by id.
QString readId(const QJsonObject &o)
{
    const QJsonValue v = o.value(QStringLiteral("id"));
    return v.isString() ? v.toString() : newId();
}

// An unparsable string keeps the invalid colour; only a missing or non-string value takes the default.
QColor readColor(const QJsonObject &o, const QString &key, const QColor &def)
{
    const QJsonValue v = o.value(key);
    return v.isString() ? QColor::fromString(v.toString()) : def;
}

// The reverse of storedPath. An empty path has to stay empty, since joining it to the folder would
// turn "no file" into the folder itself.
QString resolvePath(const QString &path, const QDir &dir)
{
    if (path.isEmpty() || !QDir::isRelativePath(path))
        return path;
    return dir.absoluteFilePath(path);
}

QJsonObject writeBorder(const Border &b)
{
    // name() gives #rrggbb, so the alpha of a colour is not stored. The same holds for the layer
    // colours.
    return {
        {"style", b.style},          {"width", b.width}, {"colorA", b.colorA.name()},
        {"colorB", b.colorB.name()}, {"speed", b.speed},
    };
}

Border readBorder(const QJsonObject &o)
{
    // The fresh Border supplies the fallback for each key, so the defaults live in the struct
    // alone and an absent "border" object gives a default border.
    Border b;
    b.style = readString(o, "style", b.style);
    b.width = readInt(o, "width", b.width, limits::kBorderMinPx, limits::kBorderMaxPx);
    b.colorA = readColor(o, "colorA", b.colorA);
    b.colorB = readColor(o, "colorB", b.colorB);
    b.speed = readSpeed(o, b.speed);
    return b;
}

QJsonObject writeZone(const Zone &z)
{
    QJsonArray points;
    for (const QPointF &p : z.points)
        points.append(QJsonArray{p.x(), p.y()});
    return {
        {"id", z.id},
        {"name", z.name},
        {"shape", int(z.shape)},
        {"x", z.rect.x()},
        {"y", z.rect.y()},
        {"w", z.rect.width()},
        {"h", z.rect.height()},
        {"radius", z.radius},
        {"points", points},
        {"border", writeBorder(z.border)},
    };
}

Zone readZone(const QJsonObject &o)
{
    Zone z;
    z.id = readId(o);
    z.name = readString(o, "name", z.name);
    // The clamp keeps the cast inside the enum: 7 becomes 2, a polygon. The upper bound has to
    // grow with ZoneShape, as those of the other clamped enums do with theirs.
    z.shape = ZoneShape(readInt(o, "shape", 0, 0, 2));
    z.rect = QRectF(readDouble(o, "x", 0), readDouble(o, "y", 0), readDouble(o, "w", 0), readDouble(o, "h", 0));
    z.radius = readDouble(o, "radius", 0);
    const QJsonArray points = o.value("points").toArray();
    z.points.reserve(points.size());
    // Each element yields a vertex, so the count and order of the points hold. A missing or
    // non-numeric coordinate reads as 0, because at() beyond the end returns an undefined value.
    for (const QJsonValue &p : points) {
        const QJsonArray xy = p.toArray();
        z.points.append(QPointF(readDouble(xy.at(0), 0), readDouble(xy.at(1), 0)));
    }
    z.border = readBorder(o.value("border").toObject());
    return z;
}

QJsonObject writeLayer(const Layer &l, const QString &folder)
{
    // Enums are stored as their numbers, so the values in LayerType are part of the file format
    // and must not be renumbered.
    return {
        {"id", l.id},
        {"type", int(l.type)},
        {"name", l.name},
        {"path", storedPath(l.path, folder)},
        {"text", l.text},
        {"font", l.font},
        {"fontSize", l.fontSize},
        {"color", l.color.name()},
        {"outline", l.outline.name()},
        {"outlineWidth", l.outlineWidth},
        {"x", l.rect.x()},
        {"y", l.rect.y()},
        {"w", l.rect.width()},
        {"h", l.rect.height()},
        {"opacity", l.opacity},
        {"volume", l.volume},
        {"visible", l.visible},
        {"loop", l.loop},
        {"textFx", l.textFx},
        {"effect", l.effect},
        {"color2", l.color2.name()},
        {"speed", l.speed},
        {"density", l.density},
    };
}

Layer readLayer(const QJsonObject &o, const QDir &dir)
{
    Layer l;
    l.id = readId(o);
    l.type = LayerType(readInt(o, "type", 0, 0, 4));
    l.name = readString(o, "name", l.name);
    l.path = resolvePath(readString(o, "path", QString()), dir);
    l.text = boundedText(readString(o, "text", l.text));
    // An overlong font name is dropped for the default rather than cut, as a shortened name would
    // ask for a different font.
    const QString font = readString(o, "font", l.font);
    if (font.size() <= limits::kFontNameMaxChars)
        l.font = font;
    l.fontSize = readInt(o, "fontSize", l.fontSize, limits::kFontMinPx, limits::kFontMaxPx);
    l.color = readColor(o, "color", l.color);
    l.outline = readColor(o, "outline", l.outline);
    l.outlineWidth = readInt(o, "outlineWidth", l.outlineWidth, limits::kOutlineMinPx, limits::kOutlineMaxPx);
    l.rect = QRectF(readDouble(o, "x", 0), readDouble(o, "y", 0), readDouble(o, "w", 0), readDouble(o, "h", 0));
    l.opacity = readDouble(o, "opacity", l.opacity);
    l.volume = readDouble(o, "volume", l.volume);
    l.visible = readBool(o, "visible", l.visible);
    l.loop = readBool(o, "loop", l.loop);
    l.textFx = readString(o, "textFx", l.textFx);
    l.effect = readString(o, "effect", l.effect);
    l.color2 = readColor(o, "color2", l.color2);
    l.speed = readSpeed(o, l.speed);
    l.density = readInt(o, "density", l.density, limits::kDensityMin, limits::kDensityMax);
    return l;
}

// Holds only the keys common to the lone matrix and the list entries; writeController adds the
// rest.
QJsonObject writeMatrix(const MatrixConfig &m)
{
    return {
        {"protocol", int(m.protocol)},
        {"host", m.host},
        {"width", m.width},
        {"height", m.height},
        {"universe", m.universe},
        {"corner", int(m.corner)},
        {"vertical", m.vertical},
        {"serpentine", m.serpentine},
        {"order", m.order},
        {"brightness", m.brightness},
        {"gamma", m.gamma},
        {"zone", m.zone},
    };
}

MatrixConfig readMatrix(const QJsonObject &o)
{
    // Out-of-range numbers are clamped, not refused, so a damaged entry still gives a controller
    // that can be edited.
    MatrixConfig m;
    m.protocol = MatrixProtocol(readInt(o, "protocol", 0, 0, 2));
    m.host = readString(o, "host", m.host);
    m.width = readInt(o, "width", m.width, limits::kMatrixMinLeds, limits::kMatrixMaxLeds);
    m.height = readInt(o, "height", m.height, limits::kMatrixMinLeds, limits::kMatrixMaxLeds);
    m.universe = readInt(o, "universe", m.universe, limits::kUniverseMin, limits::kUniverseMax);
    m.corner = StartCorner(readInt(o, "corner", 0, 0, 3));
    m.vertical = readBool(o, "vertical", m.vertical);
    m.serpentine = readBool(o, "serpentine", m.serpentine);
    m.order = readString(o, "order", m.order);
    m.brightness = readInt(o, "brightness", m.brightness, limits::kBrightnessMinPercent, limits::kBrightnessMaxPercent);
    m.gamma = qBound(limits::kGammaMin, readDouble(o, "gamma", m.gamma), limits::kGammaMax);
    m.zone = readString(o, "zone", m.zone);
    return m;
}

// A controller of the list: the matrix object's keys and its own. The rectangle is written only when set: its
// absence is what selects the zone or the whole frame.
QJsonObject writeController(const MatrixConfig &m)
{
    QJsonObject o = writeMatrix(m);
    o.insert("name", m.name);
    o.insert("enabled", m.enabled);
    o.insert("port", m.port);
    o.insert("sync", m.sync);
    // The test matches readController, which takes a present "w" and "h" as the sign that a
    // rectangle was set.
    if (m.rect) {
        o.insert("x", m.rect->x());
        o.insert("y", m.rect->y());
        o.insert("w", m.rect->width());
        o.insert("h", m.rect->height());
    }
    return o;
}

MatrixConfig readController(const QJsonObject &o)
{
    MatrixConfig m = readMatrix(o);
    m.name = readString(o, "name", m.name);
    m.enabled = readBool(o, "enabled", m.enabled);
    m.port = readInt(o, "port", m.port, 0, limits::kPortMax);
    m.sync = readBool(o, "sync", m.sync);
    // The rectangle counts when its size is there; a corner may be left out (0). It may reach outside the frame:
    // the sender refuses that with a message rather than the reader moving it silently.
    constexpr int kMinSize = -1; // marks a missing or malformed size
    // Both sizes are needed: "w" 64 without "h" leaves rect unset. A size of 0 is present and is
    // raised to 1, whereas -1 is the marker itself and counts as missing.
    const int w = readInt(o, "w", kMinSize);
    const int h = readInt(o, "h", kMinSize);
    if (w != kMinSize && h != kMinSize) {
        const int x = readInt(o, "x", 0, -limits::kOutputMaxPx, limits::kOutputMaxPx);
        const int y = readInt(o, "y", 0, -limits::kOutputMaxPx, limits::kOutputMaxPx);
        m.rect = QRect(x, y, qBound(1, w, limits::kOutputMaxPx), qBound(1, h, limits::kOutputMaxPx));
    }
    return m;
}

// The list when the file has one, else the lone matrix of older files as a list of one; never empty.
QList<MatrixConfig> readControllers(const QJsonObject &root)
{
    QList<MatrixConfig> list;
    const QJsonArray controllers = root.value("controllers").toArray();
    for (const QJsonValue &v : controllers) {
        // Checked before appending, so the list stops at the limit and further entries are
        // ignored.
        if (list.size() == limits::kControllersMax)
            break;
        list.append(readController(v.toObject()));
    }
    // Also reached when "controllers" is an empty array. Without a "matrix" object, readController
    // sees an empty one and returns a default controller, which keeps the list from being empty.
    if (list.isEmpty())
        list.append(readController(root.value("matrix").toObject()));
    return list;
}

// The stored identifier when it is a UUID, written back in the usual form; a fresh one otherwise, so a show
// always has one and keeps it from then on.
QString readCid(const QJsonObject &root)
{
    // Text that does not parse gives a null QUuid, the same result as a missing key, so one test
    // covers both.
    const QUuid uuid(readString(root, "cid", QString()));
    return uuid.isNull() ? newId() : uuid.toString(QUuid::WithoutBraces);
}

} // namespace

// With folder /shows, /shows/media/a.png is stored as media/a.png, so the folder can be moved
// along with its media. /other/a.png would come out as ../other/a.png and is stored absolute
// instead.
QString storedPath(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return path;
    const QString relative = QDir(folder).relativeFilePath(path);
    if (relative.startsWith(QLatin1String("..")))
        return path;
    // relativeFilePath can return an absolute path, as for another drive on Windows; the original
    // spelling is then kept.
    return QDir::isRelativePath(relative) ? relative : path;
}

// folder is where the file will be saved; with an empty one, storedPath leaves the paths as they
// are.
QJsonObject writeProject(const Project &project, const QString &folder)
{
    QJsonArray media;
    for (const QString &path : project.media)
        media.append(storedPath(path, folder));
    QJsonArray scenes;
    for (const Scene &scene : project.scenes) {
        QJsonArray layers;
        for (const Layer &layer : scene.layers)
            layers.append(writeLayer(layer, folder));
        scenes.append(QJsonObject{{"id", scene.id}, {"name", scene.name}, {"layers", layers}});
    }
    QJsonArray zones;
    for (const Zone &zone : project.zones)
        zones.append(writeZone(zone));
    QJsonArray controllers;
    for (const MatrixConfig &controller : project.controllers)
        controllers.append(writeController(controller));
    // Older versions read only "matrix": they open the file and drive its first controller.
    const QJsonObject first = writeController(project.controllers.value(0));
    // first came from value(0), which returns a default controller for an empty list instead of
    // failing. It repeats the first entry of "controllers", and readControllers ignores it when
    // that list has entries.
    QJsonObject root{
        {"format", kFormat},
        {"version", kVersion},
        {"width", project.width},
        {"height", project.height},
        {"screen", project.screen},
        {"offsetX", project.offsetX},
        {"offsetY", project.offsetY},
        {"cabinetW", project.cabinetW},
        {"cabinetH", project.cabinetH},
        {"media", media},
        {"zones", zones},
        {"scenes", scenes},
        {"fill", int(project.fill)},
        {"transition", project.transition},
        {"transitionMs", project.transitionMs},
        {"matrix", first},
        {"controllers", controllers},
        {"syncUniverse", project.syncUniverse},
        {"cid", project.cid},
        {"interface", project.interfaceAddress},
    };
    // The plan is added to the finished root through the pointer, so it has to run before root is
    // returned.
    writeShowPlan(project, &root);
    return root;
}

// Does not fail: whatever root lacks takes the defaults of Project. The format marker is not
// looked at here; loadProjectFile tests it before calling.
Project readProject(const QJsonObject &root, const QString &folder)
{
    const QDir dir(folder);
    Project p;
    p.width = readInt(root, "width", p.width, limits::kOutputMinPx, limits::kOutputMaxPx);
    p.height = readInt(root, "height", p.height, limits::kOutputMinPx, limits::kOutputMaxPx);
    p.screen = readInt(root, "screen", p.screen);
    p.offsetX = readInt(root, "offsetX", p.offsetX);
    p.offsetY = readInt(root, "offsetY", p.offsetY);
    p.cabinetW = readInt(root, "cabinetW", p.cabinetW, limits::kCabinetMinPx, limits::kCabinetMaxPx);
    p.cabinetH = readInt(root, "cabinetH", p.cabinetH, limits::kCabinetMinPx, limits::kCabinetMaxPx);

    const QJsonArray media = root.value("media").toArray();
    p.media.reserve(media.size());
    for (const QJsonValue &v : media)
        p.media.append(resolvePath(v.toString(), dir));

    const QJsonArray scenes = root.value("scenes").toArray();
    p.scenes.reserve(scenes.size());
    for (const QJsonValue &v : scenes) {
        const QJsonObject o = v.toObject();
        Scene scene;
        scene.id = readId(o);
        scene.name = readString(o, "name", QString());
        const QJsonArray layers = o.value("layers").toArray();
        scene.layers.reserve(layers.size());
        for (const QJsonValue &lv : layers)
            scene.layers.append(readLayer(lv.toObject(), dir));
        p.scenes.append(scene);
    }
    // A show keeps at least one scene. Only the scenes of the new project are taken, so the
    // settings already read into p stay.
    if (p.scenes.isEmpty())
        p.scenes = Project::createNew().scenes;

    const QJsonArray zones = root.value("zones").toArray();
    p.zones.reserve(zones.size());
    for (const QJsonValue &v : zones)
        p.zones.append(readZone(v.toObject()));

    // Any positive integer selects Span; 0, a negative number or a value that is not an integer
    // gives PerZone.
    p.fill = readInt(root, "fill", 0) > 0 ? FillMode::Span : FillMode::PerZone;
    p.transition = readString(root, "transition", p.transition);
    p.transitionMs = readInt(root, "transitionMs", p.transitionMs, limits::kTransitionMinMs, limits::kTransitionMaxMs);
    p.controllers = readControllers(root);
    p.syncUniverse = readInt(root, "syncUniverse", p.syncUniverse, 0, limits::kSacnUniverseMax);
    p.cid = readCid(root);
    // Surrounding spaces are removed so that a blank entry becomes empty, which stands for the
    // system's choice.
    p.interfaceAddress = readString(root, "interface", p.interfaceAddress).trimmed();
    readShowPlan(root, &p);
    return p;
}

bool saveProjectFile(const Project &project, const QString &filePath, QString *error)
{
    // The absolute folder is used here and in loadProjectFile, so relative media paths refer to
    // the show's own folder whatever the working directory is.
    const QString folder = QFileInfo(filePath).absolutePath();
    const QByteArray bytes = QJsonDocument(writeProject(project, folder)).toJson(QJsonDocument::Indented);
    // Written under the very name given, as it is read: a name that is not UTF-8 keeps its bytes.
    return localfile::writeWhole(filePath, bytes, error);
}

bool loadProjectFile(const QString &filePath, Project *project, QString *error)
{
    // Only a regular file is read: a pipe or device would keep the reader (and the window waiting on it) forever.
    QFile file;
    if (!localfile::openRegular(&file, filePath, i18n::tr("Không phải file dự án Lumivane."), error))
        return false;
    // Read in pieces: a file may grow while it is read.
    QByteArray bytes;
    // The size is checked before each piece of up to 1 MiB, so memory use can pass the limit by no
    // more than one piece. An empty piece ends the loop, at the end of the file or on a read
    // error.
    while (bytes.size() <= kMaxFileBytes) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        bytes += chunk;
    }
    // Oversized input and text that does not parse to an object both become an empty object, so
    // the format test below turns them away with the same message as a foreign file.
    const QJsonObject root = bytes.size() > kMaxFileBytes ? QJsonObject() : QJsonDocument::fromJson(bytes).object();
    if (root.value("format").toString() != kFormat) {
        if (error)
            *error = i18n::tr("Không phải file dự án Lumivane.");
        return false;
    }
    // Assigned only after the format test, so a failed load leaves the caller's project as it was.
    // With a null project the call only checks that the file is a show.
    if (project)
        *project = readProject(root, QFileInfo(filePath).absolutePath());
    return true;
}

// Looks at the files that layers use, not at the media library. A path shared by several layers is
// listed once, in order of first use, and layers without a path are skipped.
QStringList missingMediaFiles(const Project &project)
{
    QStringList missing;
    for (const Scene &scene : project.scenes) {
        for (const Layer &layer : scene.layers) {
            if (!layer.path.isEmpty() && !QFileInfo::exists(layer.path) && !missing.contains(layer.path))
                missing.append(layer.path);
        }
    }
    return missing;
}
