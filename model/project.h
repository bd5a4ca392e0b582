#pragma once

#include "model/playlist.h"
#include "model/schedule.h"

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

// The document records. Geometry is in output-frame pixels, origin top left, y downwards.
// Records are found by id, never through pointers kept across edits. The empty id stands for "none" (no live
// scene, the whole frame for the matrix), so look-ups never match it, even against a hand-edited empty id.

enum class LayerType : qint32 { Image = 0, Video = 1, Audio = 2, Text = 3, Effect = 4 };
enum class ZoneShape : qint32 { Rectangle = 0, Ellipse = 1, Polygon = 2 };
enum class FillMode : qint32 { PerZone = 0, Span = 1 };
enum class MatrixProtocol : qint32 { ArtNet = 0, Sacn = 1, Ddp = 2 };
enum class StartCorner : qint32 { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3 };

struct Layer
{
    QString id;
    LayerType type = LayerType::Image;
    QString name;
    QString path; // absolute in memory
    QString text;
    QString textFx = QStringLiteral("none");
    QString effect;
    QString font = QStringLiteral("Arial");
    qint32 fontSize = 120;
    QColor color = QColor(0xff, 0xff, 0xff);
    QColor color2 = QColor(0xff, 0xb0, 0x20);
    QColor outline = QColor(0xc8, 0x1e, 0x16);
    qint32 outlineWidth = 0;
    double speed = 1.0; // effect time multiplier
    qint32 density = 50;
    QRectF rect; // x, y, w, h
    double opacity = 1.0;
    double volume = 1.0;
    bool visible = true;
    bool loop = true;
};

struct Scene
{
    QString id;
    QString name;
    QList<Layer> layers; // index 0 is drawn first (bottom)

    // Index of the first layer with this exact id, or -1 (always for the empty id).
    int indexOfLayer(const QString &layerId) const;
    // The first layer with this id, or null; valid until the layer list changes.
    Layer *layerById(const QString &layerId);
    const Layer *layerById(const QString &layerId) const;
};

struct Border
{
    QString style = QStringLiteral("none");
    qint32 width = 10;
    QColor colorA = QColor(0xff, 0x2a, 0x20);
    QColor colorB = QColor(0xff, 0xff, 0xff);
    double speed = 1.0;
};

struct Zone
{
    QString id;
    QString name;
    ZoneShape shape = ZoneShape::Rectangle;
    QRectF rect;           // bounding box of the outline
    double radius = 0;     // rectangle corner radius in pixels; 0 or less is square
    QList<QPointF> points; // polygon vertices in unit coordinates of rect
    Border border;
};

struct MatrixConfig
{
    MatrixProtocol protocol = MatrixProtocol::ArtNet;
    QString host = QStringLiteral("192.168.1.50");
    qint32 width = 32;  // LEDs per row
    qint32 height = 16; // LED rows
    qint32 universe = 0;
    StartCorner corner = StartCorner::TopLeft;
    bool vertical = false;
    bool serpentine = true;
    QString order = QStringLiteral("RGB");
    qint32 brightness = 30; // percent
    double gamma = 2.2;
    QString zone; // id of the zone sent; empty means the whole frame

    // One controller of the project's list; older files hold a single one without these.
    QString name;              // empty: shown by its place in the list
    bool enabled = true;       // off: kept in the show but never sent
    qint32 port = 0;           // UDP port; 0 is the protocol's own
    bool sync = false;         // held by the controller until the frame's sync packet
    std::optional<QRect> rect; // the part of the frame taken, in output-frame pixels; before the zone when set
};

struct Project
{
    qint32 width = 1920;
    qint32 height = 1080;
    qint32 screen = 1; // display index of the LED output window
    qint32 offsetX = 0;
    qint32 offsetY = 0;
    qint32 cabinetW = 128;
    qint32 cabinetH = 128;
    QList<QString> media; // library, absolute paths
    QList<Scene> scenes;
    QList<Zone> zones;
    FillMode fill = FillMode::PerZone;
    QString transition = QStringLiteral("fade");
    qint32 transitionMs = 700;
    // The pixel controllers, never empty: a show without any still keeps one (disabled or not) to edit.
    QList<MatrixConfig> controllers{MatrixConfig()};
    qint32 syncUniverse = 0; // sACN universe of the sync packets; 0 is none chosen
    QString cid;             // the show's sACN source identifier, a UUID kept in the file; empty before one is made
    // Address of the local interface broadcasts and multicasts leave by; empty is the system's choice. Not named
    // `interface`: Windows headers define that word as a macro.
    QString interfaceAddress;
    Playlist playlist; // what plays unattended
    Schedule schedule; // when it plays; no rules: the playlist all the time

    // A default project with one empty scene named "Cảnh 1" (translated).
    static Project createNew();
    // The first zone with this id, or null (always for the empty id); valid until the zone list changes.
    Zone *zoneById(const QString &zoneId);
    const Zone *zoneById(const QString &zoneId) const;
};

// A fresh random identifier: 36 lower-case characters, no braces.
QString newId();

// Classifies a media file by its lower-cased suffix. False (kind untouched) when not recognised.
bool mediaKindForPath(const QString &path, LayerType *kind = nullptr);

// A deep copy with fresh ids for the scene and each of its layers; the name is kept.
Scene duplicateScene(const Scene &scene);

// pattern (with one %1) filled with the first number from taken's count + 1 on that gives a name not in taken.
QString uniqueName(const QString &pattern, const QStringList &taken);
// Appends a new zone to zones, named after the count before it (or the next number no zone has), with the rainbow
// border whose width follows the frame height. Returns the appended zone, valid until the list changes.
Zone &makeNewZone(QList<Zone> &zones, int frameHeight, ZoneShape shape, const QRectF &rect);
