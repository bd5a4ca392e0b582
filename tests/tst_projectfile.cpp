/*
 * Checks that a project survives the way into its JSON file and back, and that a foreign, damaged
 * or hand-edited file is either refused whole or read with defaults and bounds. Small JSON roots
 * are built in memory, changed at one key, and given straight to readProject() or written out for
 * loadProjectFile(); saves go the other way through saveProjectFile() and writeProject(). A
 * refused load has to leave the caller's project as it was and give an error text. The slots share
 * one temporary folder, which goes away with the test object.
 */
#include "model/boundnotes.h"
#include "model/limits.h"
#include "model/localfile.h"
#include "model/projectfile.h"
#include "tests/support/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using support::readFile;
using support::writeFile;

namespace {

// "format" is the one key a file must have. Everything else is absent here, so whatever a test
// adds to this root is the only thing that differs from the defaults.
QJsonObject minimalRoot()
{
    return {{"format", "kv-lumivane"}};
}

// A root with one scene holding one layer, one zone and a matrix object, so nested keys can be set.
QJsonObject nestedRoot()
{
    QJsonObject root = minimalRoot();
    // withValue() and field() go straight to index 0 of scenes, layers and zones, so none of these
    // lists may be left empty.
    root["scenes"] = QJsonArray{QJsonObject{{"id", "s"}, {"layers", QJsonArray{QJsonObject{{"id", "l"}}}}}};
    root["zones"] = QJsonArray{QJsonObject{{"id", "z"}, {"border", QJsonObject{}}}};
    root["matrix"] = QJsonObject{};
    return root;
}

// Sets a value at "key", "matrix.key", "layer.key", "zone.key" or "border.key" of nestedRoot().
QJsonObject withValue(const QString &path, const QJsonValue &value)
{
    QJsonObject root = nestedRoot();
    // "layer.fontSize" splits into owner "layer" and key "fontSize". "width" has no dot, so its
    // key is empty and the whole path is taken as a key of the root.
    const QString owner = path.section('.', 0, 0), key = path.section('.', 1);
    if (key.isEmpty()) {
        root[path] = value;
    } else if (owner == "matrix") {
        // toObject() and toArray() return copies. A change reaches the root only when each level
        // is put back into the one above it, innermost first; a step left out would lose the value
        // silently and the test would read a default.
        QJsonObject m = root["matrix"].toObject();
        m[key] = value;
        root["matrix"] = m;
    } else if (owner == "controller") {
        // The second entry of a list of two, so reading does not depend on the first.
        QJsonObject c;
        c[key] = value;
        // nestedRoot() also has a "matrix" object, but a list that is not empty wins over it.
        // field() reads these values back from index 1.
        root["controllers"] = QJsonArray{QJsonObject{}, c};
    } else if (owner == "layer") {
        // Four levels are unpacked here, root to scenes to scene to layers to layer, and packed
        // again in reverse.
        QJsonArray scenes = root["scenes"].toArray();
        QJsonObject s = scenes[0].toObject();
        QJsonArray layers = s["layers"].toArray();
        QJsonObject l = layers[0].toObject();
        l[key] = value;
        layers[0] = l;
        s["layers"] = layers;
        scenes[0] = s;
        root["scenes"] = scenes;
    } else {
        // "zone" and "border" both end up here, and so would a misspelt owner: its key would be
        // set on the zone.
        QJsonArray zones = root["zones"].toArray();
        QJsonObject z = zones[0].toObject();
        if (owner == "border") {
            QJsonObject b = z["border"].toObject();
            b[key] = value;
            z["border"] = b;
        } else {
            z[key] = value;
        }
        zones[0] = z;
        root["zones"] = zones;
    }
    return root;
}

// The counterpart of withValue(): it takes the same path and returns what the reader made of that
// value. It needs at least one scene with a layer and one zone, and for the "controller." paths a
// second controller.
QVariant field(const Project &p, const QString &path)
{
    const Layer &l = p.scenes.at(0).layers.at(0);
    const Zone &z = p.zones.at(0);
    // Enums are returned as int so that rows can state plain numbers. "layer.color" names an
    // invalid colour in words, because QColor().name() would look like black. "controller.w" tells
    // only whether a rectangle was read, not its width.
    static const QHash<QString, std::function<QVariant(const Project &, const Layer &, const Zone &)>> get = {
        {"width", [](auto &p, auto &, auto &) { return QVariant(p.width); }},
        {"height", [](auto &p, auto &, auto &) { return QVariant(p.height); }},
        {"screen", [](auto &p, auto &, auto &) { return QVariant(p.screen); }},
        {"cabinetW", [](auto &p, auto &, auto &) { return QVariant(p.cabinetW); }},
        {"fill", [](auto &p, auto &, auto &) { return QVariant(int(p.fill)); }},
        {"transition", [](auto &p, auto &, auto &) { return QVariant(p.transition); }},
        {"transitionMs", [](auto &p, auto &, auto &) { return QVariant(p.transitionMs); }},
        {"matrix.protocol", [](auto &p, auto &, auto &) { return QVariant(int(p.controllers[0].protocol)); }},
        {"matrix.width", [](auto &p, auto &, auto &) { return QVariant(p.controllers[0].width); }},
        {"matrix.universe", [](auto &p, auto &, auto &) { return QVariant(p.controllers[0].universe); }},
        {"matrix.corner", [](auto &p, auto &, auto &) { return QVariant(int(p.controllers[0].corner)); }},
        {"matrix.brightness", [](auto &p, auto &, auto &) { return QVariant(p.controllers[0].brightness); }},
        {"matrix.gamma", [](auto &p, auto &, auto &) { return QVariant(p.controllers[0].gamma); }},
        {"matrix.serpentine", [](auto &p, auto &, auto &) { return QVariant(p.controllers[0].serpentine); }},
        {"matrix.order", [](auto &p, auto &, auto &) { return QVariant(p.controllers[0].order); }},
        {"syncUniverse", [](auto &p, auto &, auto &) { return QVariant(p.syncUniverse); }},
        {"interface", [](auto &p, auto &, auto &) { return QVariant(p.interfaceAddress); }},
        {"controller.port", [](auto &p, auto &, auto &) { return QVariant(p.controllers.at(1).port); }},
        {"controller.enabled", [](auto &p, auto &, auto &) { return QVariant(p.controllers.at(1).enabled); }},
        {"controller.sync", [](auto &p, auto &, auto &) { return QVariant(p.controllers.at(1).sync); }},
        {"controller.name", [](auto &p, auto &, auto &) { return QVariant(p.controllers.at(1).name); }},
        {"controller.universe", [](auto &p, auto &, auto &) { return QVariant(p.controllers.at(1).universe); }},
        {"controller.w", [](auto &p, auto &, auto &) { return QVariant(p.controllers.at(1).rect.has_value()); }},
        {"layer.type", [](auto &, auto &l, auto &) { return QVariant(int(l.type)); }},
        {"layer.fontSize", [](auto &, auto &l, auto &) { return QVariant(l.fontSize); }},
        {"layer.density", [](auto &, auto &l, auto &) { return QVariant(l.density); }},
        {"layer.speed", [](auto &, auto &l, auto &) { return QVariant(l.speed); }},
        {"layer.font", [](auto &, auto &l, auto &) { return QVariant(l.font); }},
        {"border.speed", [](auto &, auto &, auto &z) { return QVariant(z.border.speed); }},
        {"layer.opacity", [](auto &, auto &l, auto &) { return QVariant(l.opacity); }},
        {"layer.outlineWidth", [](auto &, auto &l, auto &) { return QVariant(l.outlineWidth); }},
        {"layer.visible", [](auto &, auto &l, auto &) { return QVariant(l.visible); }},
        {"layer.text", [](auto &, auto &l, auto &) { return QVariant(l.text); }},
        {"layer.color",
         [](auto &, auto &l, auto &) { return QVariant(l.color.isValid() ? l.color.name() : "invalid"); }},
        {"layer.w", [](auto &, auto &l, auto &) { return QVariant(l.rect.width()); }},
        {"zone.shape", [](auto &, auto &, auto &z) { return QVariant(int(z.shape)); }},
        {"zone.radius", [](auto &, auto &, auto &z) { return QVariant(z.radius); }},
        {"border.width", [](auto &, auto &, auto &z) { return QVariant(z.border.width); }},
        {"border.colorA", [](auto &, auto &, auto &z) { return QVariant(z.border.colorA.name()); }},
    };
    // A path without an entry gives an empty std::function, and calling that throws. A new row in
    // valuesAndClamps_data() may therefore need a new entry in the table.
    return get.value(path)(p, l, z);
}

QByteArray bytesOf(const QJsonObject &root)
{
    return QJsonDocument(root).toJson();
}

} // namespace

class TestProjectFile : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

private slots:
    void minimalFileLoadsDefaults()
    {
        const QString path = dir.filePath("min.lmvx");
        QVERIFY(writeFile(path, bytesOf(minimalRoot())));
        Project p;
        // Neither the default nor a value within the bounds, so the 1920 checked below can only
        // come from the load: a missing key resets the field instead of keeping what the project
        // held before.
        p.width = 5;
        QString error;
        QVERIFY(loadProjectFile(path, &p, &error));
        QCOMPARE(p.width, 1920);
        QCOMPARE(p.height, 1080);
        QCOMPARE(p.scenes.size(), 1);
        QCOMPARE(p.scenes.first().name, QString("Cảnh 1"));
        // A scene made by the reader gets an id of its own, 36 characters as from newId().
        QCOMPARE(p.scenes.first().id.size(), 36);
        QVERIFY(p.zones.isEmpty() && p.media.isEmpty());
        QCOMPARE(p.controllers[0].host, QString("192.168.1.50"));
        QCOMPARE(p.controllers[0].width, 32);
        QCOMPARE(p.controllers[0].brightness, 30);
    }

    // The first three rows are good JSON whose "format" is not exactly the expected string; the
    // others are not a JSON object at all. Each must be refused with the same message.
    void rejected_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("format in capitals") << QByteArray(R"({"format": "KV-LUMIVANE"})");
        QTest::newRow("format missing") << QByteArray(R"({"width": 100})");
        QTest::newRow("format not a string") << QByteArray(R"({"format": 2})");
        QTest::newRow("plain text") << QByteArray("just some notes\n");
        // The right "format" sits inside, but the root is an array, and only an object at the root
        // counts.
        QTest::newRow("json array") << QByteArray(R"([{"format": "kv-lumivane"}])");
        QTest::newRow("empty file") << QByteArray();
        // The first 60 bytes end with brackets still open, as when a copy was cut short.
        QTest::newRow("truncated") << bytesOf(nestedRoot()).left(60);
        // The parser has to give up at its own depth limit. One that followed 200000 levels by
        // recursion could run out of stack.
        QTest::newRow("deeply nested") << QByteArray(200000, '[');
    }
    void rejected()
    {
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath("rejected.lmvx");
        QVERIFY(writeFile(path, bytes));
        Project p = Project::createNew();
        // 777 is not a default, so it shows whether a refused load wrote anything into the
        // project, even partly.
        p.width = 777;
        QString error;
        QVERIFY(!loadProjectFile(path, &p, &error));
        QCOMPARE(error, QString("Không phải file dự án Lumivane."));
        QCOMPARE(p.width, 777); // the open project is left alone
    }

    void unreadable()
    {
        Project p;
        p.width = 777;
        QString error;
        QVERIFY(!loadProjectFile(dir.filePath("does-not-exist.lmvx"), &p, &error));
        QVERIFY(!error.isEmpty());
        // Cleared so that the next check cannot pass on the text left by the missing file.
        error.clear();
        QVERIFY(!loadProjectFile(dir.path(), &p, &error)); // a folder
        QVERIFY(!error.isEmpty());
        QCOMPARE(p.width, 777);
    }

    // Only a regular file is read: a pipe would wait for a writer for ever, and a window with it.
    void onlyRegularFilesAreRead()
    {
        const QString fifo = dir.filePath("pipe.lmvx");
        // Nobody opens the other end. A loader that simply opened the pipe would hang at this test
        // rather than fail it.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        Project p;
        p.width = 777;
        QString error;
        QVERIFY(!loadProjectFile(fifo, &p, &error));
        QCOMPARE(error, QString("Không phải file dự án Lumivane."));
        QCOMPARE(p.width, 777);
    }

    // A file name that is not UTF-8 reaches the system byte for byte.
    void namesThatAreNotUtf8_data()
    {
        QTest::addColumn<QByteArray>("name");
        // The bytes ff and fe never occur in UTF-8, so no decoder can take them for letters.
        QTest::newRow("invalid bytes") << QByteArray("\xff\xfe-show.lmvx");
        QTest::newRow("Latin-1 letters") << QByteArray("s\xe2n kh\xe2u.lmvx");
        // e1 ba are the first two bytes of a three-byte letter; the third is missing.
        QTest::newRow("cut sequence at the end") << QByteArray("show.lmvx\xe1\xba");
        // The literal is split because a hex escape takes as many hex digits as follow: without
        // the break, the "b" would become part of \xaf.
        QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b.lmvx");
        // These three bytes would decode to U+DC80, half of a surrogate pair, which valid UTF-8
        // may not hold.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb2\x80.lmvx");
        QTest::newRow("valid UTF-8") << QByteArray("sân khấu 🎆.lmvx");
    }
    void namesThatAreNotUtf8()
    {
        QFETCH(QByteArray, name);
        // The path is put together as bytes. Going through a QString here would already replace
        // the bad bytes and test nothing.
        const QByteArray native = QFile::encodeName(dir.path()) + '/' + name;
        // The string form has to carry every byte, even those that are no text, since the way back
        // must give the identical path.
        QCOMPARE(localfile::toNative(localfile::fromNative(native)), native);
        // Decoding replaces bad bytes, so a name that comes back unchanged is valid UTF-8. For
        // such a name the string must be the ordinary one, readable on screen and equal to what
        // other Qt code produces.
        if (QString::fromUtf8(name).toUtf8() == name)
            QCOMPARE(localfile::fromNative(native), QString::fromUtf8(native));
        QFile file;
        // The system call gets the exact bytes. The file is made without the code under test, so a
        // mistake in the conversion cannot cancel itself out.
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        const QByteArray bytes = bytesOf(withValue("width", 640));
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        Project p;
        QString error;
        QVERIFY2(loadProjectFile(localfile::fromNative(native), &p, &error), qPrintable(error));
        QCOMPARE(p.width, 640);
        // The same string also has to lead the check of the file's kind to the right file.
        QCOMPARE(localfile::kindOf(localfile::fromNative(native)), localfile::Kind::Regular);

        // Saved under the same name: the very bytes are replaced, and no other name appears.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        p.width = 720;
        QVERIFY2(saveProjectFile(p, localfile::fromNative(native), &error), qPrintable(error));
        // Equal listings also rule out a temporary file left beside the project.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), before);
        QFile back;
        // The file is opened again by its bytes, so the 720 read below proves that this very name
        // was replaced. AutoCloseHandle makes QFile the owner of the descriptor.
        QVERIFY(back.open(::open(native.constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                             QFileDevice::AutoCloseHandle));
        QCOMPARE(QJsonDocument::fromJson(back.readAll()).object()["width"].toInt(), 720);
        ::unlink(native.constData());
    }

    // A save replaces the file a link leads to, keeping the link, and keeps the file's permissions.
    void saveKeepsLinkAndPermissions()
    {
        const QString target = dir.filePath("linked-target.lmvx");
        const QString link = dir.filePath("linked.lmvx");
        QVERIFY(writeFile(target, bytesOf(minimalRoot())));
        // Owner may read and write, group may read, others nothing. A new file usually gets other
        // rights, so a save that put one in place without carrying these over would show.
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(QFile::link(target, link));
        Project p = Project::createNew();
        p.width = 800;
        QString error;
        QVERIFY2(saveProjectFile(p, link, &error), qPrintable(error));
        // Moving a new file onto the link's own path would have turned the link into a plain file
        // and left the target with its old content.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QJsonDocument::fromJson(readFile(target)).object()["width"].toInt(), 800);
        // Qt reports the current user's rights in bits of their own, besides the owner's. They
        // depend on who runs the test, so they are masked out before comparing.
        const QFile::Permissions userBitsAside = ~QFile::Permissions(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
        QCOMPARE(QFile::permissions(target) & userBitsAside, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
        // Removing a link leaves its target, so the target needs a call of its own.
        QFile::remove(link);
        QFile::remove(target);
    }

    // A text is cut at its bound, never inside a surrogate pair.
    void textBound()
    {
        const QString emoji = QStringLiteral("🎆");
        // The emoji takes two UTF-16 units. After max - 1 letters its first half would be the last
        // unit allowed and its second half the first one cut, so the whole emoji goes and max - 1
        // units remain.
        QString text = QString(limits::kTextMaxChars - 1, 'a') + emoji + "tail";
        const Project p = readProject(withValue("layer.text", text), dir.path());
        QCOMPARE(p.scenes.at(0).layers.at(0).text.size(), limits::kTextMaxChars - 1);
        // One letter fewer and the emoji ends exactly at the bound: max - 2 + 2 = max. It stays,
        // and only "tail" is cut.
        text = QString(limits::kTextMaxChars - 2, 'a') + emoji + "tail";
        const Project q = readProject(withValue("layer.text", text), dir.path());
        QVERIFY(q.scenes.at(0).layers.at(0).text.endsWith(emoji));
        QCOMPARE(q.scenes.at(0).layers.at(0).text.size(), limits::kTextMaxChars);
    }

    // Counts beyond what is drawn stay in the project and its file; one note each says so, naming the first.
    void countsBeyondBoundsAreKept()
    {
        QJsonArray layers;
        // Type 4 is an effect, so this one list goes beyond both the bound on layers and the one
        // on effects.
        for (int i = 0; i < limits::kSceneLayersMax + 6; ++i)
            layers.append(QJsonObject{{"type", 4}});
        QJsonArray points;
        // One point more than the bound is the smallest count that must bring a note.
        for (int i = 0; i < limits::kZonePointsMax + 1; ++i)
            points.append(QJsonArray{std::cos(i * 0.001), std::sin(i * 0.001)});
        QJsonArray zones;
        for (int i = 0; i < limits::kZonesMax + 3; ++i)
            zones.append(QJsonObject{{"name", QString("z%1").arg(i)}});
        // The star replaces "z1" near the start of the list, among the zones that are drawn, so
        // its points are counted too.
        zones[1] = QJsonObject{{"name", "star"}, {"shape", 2}, {"points", points}};
        QJsonObject root = minimalRoot();
        // The first scene is within the bounds, so a note that names "many" shows that the scene
        // concerned was looked up and not just the first one taken.
        root["scenes"] = QJsonArray{QJsonObject{{"name", "few"}}, QJsonObject{{"name", "many"}, {"layers", layers}}};
        root["zones"] = zones;
        const QString path = dir.filePath("counts.lmvx");
        // The counts go through the reader, the writer and the reader again; a cut in any of them
        // would show below.
        QVERIFY(saveProjectFile(readProject(root, dir.path()), path));
        Project p;
        QVERIFY(loadProjectFile(path, &p));
        QCOMPARE(p.scenes.at(1).layers.size(), limits::kSceneLayersMax + 6);
        QCOMPARE(p.zones.size(), limits::kZonesMax + 3);
        QCOMPARE(p.zones.at(1).points.size(), limits::kZonePointsMax + 1);

        const QList<BoundNote> notes = boundNotes(p);
        // One note for each kind, in a fixed order: layers, effects, zones, points. The checks
        // below go by position.
        QCOMPARE(notes.size(), 4);
        QCOMPARE(notes.at(0).kind, BoundNote::Kind::SceneLayers);
        QCOMPARE(notes.at(0).name, QString("many"));
        QCOMPARE(notes.at(0).count, limits::kSceneLayersMax + 6);
        QCOMPARE(notes.at(0).bound, limits::kSceneLayersMax);
        // Of the layers drawn, every one is an effect: only the first few of those are drawn.
        QCOMPARE(notes.at(1).kind, BoundNote::Kind::SceneEffects);
        // Effects are counted after the layer bound has been applied, so the six surplus layers
        // are not in this count.
        QCOMPARE(notes.at(1).count, limits::kSceneLayersMax);
        QCOMPARE(notes.at(1).bound, limits::kSceneEffectsMax);
        QCOMPARE(notes.at(2).kind, BoundNote::Kind::Zones);
        // Names count from 0, so the first zone beyond the bound is the one numbered kZonesMax.
        // This note names the first zone left out, while the one on points names the zone that has
        // them.
        QCOMPARE(notes.at(2).name, QString("z%1").arg(limits::kZonesMax));
        QCOMPARE(notes.at(3).kind, BoundNote::Kind::ZonePoints);
        QCOMPARE(notes.at(3).name, QString("star"));

        const Project drawn = drawnPart(p);
        QCOMPARE(drawn.zones.size(), limits::kZonesMax);
        QCOMPARE(drawn.scenes.at(1).layers.size(), limits::kSceneLayersMax);
        QCOMPARE(drawn.scenes.at(0).layers.size(), 0);
        // The drawn part still has kSceneLayersMax layers, so the bound on effects does not
        // shorten the list, and even so nothing may count as beyond the bounds.
        QVERIFY(!beyondBounds(drawn));
        QVERIFY(boundNotes(readProject(minimalRoot(), dir.path())).isEmpty());
    }

    // A value meets one of three fates. A number out of range moves to the nearest bound, a value
    // of the wrong type gives the default, and some keys are kept as they stand. A new row should
    // make clear which of these its key follows.
    void valuesAndClamps_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("width below") << "width" << QJsonValue(8) << QVariant(16);
        QTest::newRow("width above") << "width" << QJsonValue(20000) << QVariant(16384);
        QTest::newRow("width as text") << "width" << QJsonValue("1280") << QVariant(1920);
        // 20000 fits an int and is clamped to 16384, but 1e10 does not fit, so it counts as no
        // whole number and gives the default 1920.
        QTest::newRow("width beyond 32 bits is the default") << "width" << QJsonValue(1e10) << QVariant(1920);
        // A fraction is not rounded: 720.5 gives the default 1080, not 720 or 721.
        QTest::newRow("height fraction") << "height" << QJsonValue(720.5) << QVariant(1080);
        // The screen number is kept even when negative, so whoever uses it must cope with a screen
        // that is not there.
        QTest::newRow("screen not clamped") << "screen" << QJsonValue(-3) << QVariant(-3);
        QTest::newRow("cabinet below") << "cabinetW" << QJsonValue(2) << QVariant(8);
        QTest::newRow("fill positive") << "fill" << QJsonValue(5) << QVariant(1);
        QTest::newRow("fill negative") << "fill" << QJsonValue(-1) << QVariant(0);
        // An unknown transition stays in the project as written; only a value that is no string
        // becomes "fade".
        QTest::newRow("transition any string") << "transition" << QJsonValue("nope") << QVariant("nope");
        QTest::newRow("transition not a string") << "transition" << QJsonValue(3) << QVariant("fade");
        QTest::newRow("transitionMs below") << "transitionMs" << QJsonValue(-5) << QVariant(0);
        QTest::newRow("transitionMs above") << "transitionMs" << QJsonValue(60000) << QVariant(10000);
        QTest::newRow("protocol above") << "matrix.protocol" << QJsonValue(3) << QVariant(2);
        QTest::newRow("matrix width below") << "matrix.width" << QJsonValue(0) << QVariant(1);
        QTest::newRow("matrix width above") << "matrix.width" << QJsonValue(300) << QVariant(256);
        // 32767 is the highest 15-bit number, the range of an Art-Net port address.
        QTest::newRow("universe above") << "matrix.universe" << QJsonValue(40000) << QVariant(32767);
        QTest::newRow("corner above") << "matrix.corner" << QJsonValue(7) << QVariant(3);
        QTest::newRow("brightness below") << "matrix.brightness" << QJsonValue(-1) << QVariant(0);
        QTest::newRow("gamma below") << "matrix.gamma" << QJsonValue(0.5) << QVariant(1.0);
        QTest::newRow("gamma above") << "matrix.gamma" << QJsonValue(7) << QVariant(3.0);
        // 0 is a number, not false, so the default true stays.
        QTest::newRow("serpentine not a bool") << "matrix.serpentine" << QJsonValue(0) << QVariant(true);
        QTest::newRow("order not validated") << "matrix.order" << QJsonValue("RGBW") << QVariant("RGBW");
        // 63999 is the highest universe that sACN allows for data.
        QTest::newRow("sync universe above") << "syncUniverse" << QJsonValue(64000) << QVariant(63999);
        QTest::newRow("sync universe below") << "syncUniverse" << QJsonValue(-1) << QVariant(0);
        QTest::newRow("sync universe as text") << "syncUniverse" << QJsonValue("5") << QVariant(0);
        QTest::newRow("interface trimmed") << "interface" << QJsonValue(" 10.0.0.2 ") << QVariant("10.0.0.2");
        QTest::newRow("interface not a string") << "interface" << QJsonValue(4) << QVariant("");
        QTest::newRow("controller port above") << "controller.port" << QJsonValue(70000) << QVariant(65535);
        QTest::newRow("controller port below") << "controller.port" << QJsonValue(-1) << QVariant(0);
        // QJsonValue() is null. The key is in the file but has no usable value, which reads the
        // same as a missing key.
        QTest::newRow("controller enabled by default") << "controller.enabled" << QJsonValue() << QVariant(true);
        QTest::newRow("controller enabled not a bool") << "controller.enabled" << QJsonValue(0) << QVariant(true);
        QTest::newRow("controller off") << "controller.enabled" << QJsonValue(false) << QVariant(false);
        QTest::newRow("controller sync off by default") << "controller.sync" << QJsonValue() << QVariant(false);
        QTest::newRow("controller name") << "controller.name" << QJsonValue("Stage left") << QVariant("Stage left");
        QTest::newRow("controller keys of the matrix") << "controller.universe" << QJsonValue(40000) << QVariant(32767);
        // Only "w" is set. Without "h" there is no rectangle, so the optional stays empty instead
        // of holding one of zero height.
        QTest::newRow("rectangle without height is absent") << "controller.w" << QJsonValue(10) << QVariant(false);
        QTest::newRow("layer type above") << "layer.type" << QJsonValue(9) << QVariant(4);
        QTest::newRow("font size below") << "layer.fontSize" << QJsonValue(3) << QVariant(6);
        QTest::newRow("font size fraction") << "layer.fontSize" << QJsonValue(120.5) << QVariant(120);
        QTest::newRow("font size as text") << "layer.fontSize" << QJsonValue("48") << QVariant(120);
        QTest::newRow("density below") << "layer.density" << QJsonValue(0) << QVariant(1);
        // Opacity is not limited on reading: 5 stays 5.0, so code that draws cannot count on a
        // range of 0 to 1.
        QTest::newRow("opacity not clamped") << "layer.opacity" << QJsonValue(5) << QVariant(5.0);
        QTest::newRow("outline width below") << "layer.outlineWidth" << QJsonValue(-7) << QVariant(0);
        // The lowest int still fits, so it is clamped to 0 and not replaced by a default. Code
        // that changed its sign first would overflow.
        QTest::newRow("outline width -2^31") << "layer.outlineWidth" << QJsonValue(-2147483648.0) << QVariant(0);
        QTest::newRow("outline width above") << "layer.outlineWidth" << QJsonValue(1000000) << QVariant(100);
        QTest::newRow("font size above") << "layer.fontSize" << QJsonValue(1000000) << QVariant(2000);
        QTest::newRow("density above") << "layer.density" << QJsonValue(1000) << QVariant(100);
        // 1e308 is a finite double, so it is clamped to 100. The sign is kept: the row below ends
        // at -100, and -2.5 within the range is untouched.
        QTest::newRow("speed above") << "layer.speed" << QJsonValue(1e308) << QVariant(100.0);
        QTest::newRow("speed below") << "layer.speed" << QJsonValue(-1e308) << QVariant(-100.0);
        QTest::newRow("speed reversed kept") << "layer.speed" << QJsonValue(-2.5) << QVariant(-2.5);
        QTest::newRow("border speed above") << "border.speed" << QJsonValue(1e300) << QVariant(100.0);
        // 1e9 fits an int, so the upper bound of 500 applies and not the default.
        QTest::newRow("border width huge") << "border.width" << QJsonValue(1e9) << QVariant(500);
        QTest::newRow("font name at its bound")
            << "layer.font" << QJsonValue(QString(256, 'F')) << QVariant(QString(256, 'F'));
        // A name that is too long is dropped for the default, not cut: the first 256 characters of
        // a font name would name no font. The row above shows that exactly 256 are still accepted.
        QTest::newRow("font name beyond its bound")
            << "layer.font" << QJsonValue(QString(100000, 'F')) << QVariant("Arial");
        QTest::newRow("empty font name kept") << "layer.font" << QJsonValue("") << QVariant("");
        QTest::newRow("visible not a bool") << "layer.visible" << QJsonValue("no") << QVariant(true);
        QTest::newRow("empty text is a string") << "layer.text" << QJsonValue("") << QVariant("");
        // A string that is no colour leaves the colour invalid, while a value that is no string
        // gives the default white. The writer later stores an invalid colour as black.
        QTest::newRow("bad colour stays invalid") << "layer.color" << QJsonValue("nocolour") << QVariant("invalid");
        QTest::newRow("colour not a string") << "layer.color" << QJsonValue(12) << QVariant("#ffffff");
        // The short form doubles each digit, so f00 becomes ff0000.
        QTest::newRow("short colour form") << "layer.color" << QJsonValue("#f00") << QVariant("#ff0000");
        QTest::newRow("layer w double") << "layer.w" << QJsonValue(12.25) << QVariant(12.25);
        QTest::newRow("zone shape below") << "zone.shape" << QJsonValue(-3) << QVariant(0);
        // The radius has no lower bound when read, unlike the border width below, which is at
        // least 1.
        QTest::newRow("zone radius") << "zone.radius" << QJsonValue(-4.5) << QVariant(-4.5);
        QTest::newRow("border width below") << "border.width" << QJsonValue(0) << QVariant(1);
        QTest::newRow("border width above") << "border.width" << QJsonValue(501) << QVariant(500);
        QTest::newRow("border colour default") << "border.colorA" << QJsonValue() << QVariant("#ff2a20");
    }
    void valuesAndClamps()
    {
        QFETCH(QString, path);
        QFETCH(QJsonValue, value);
        QFETCH(QVariant, expected);
        const Project p = readProject(withValue(path, value), dir.path());
        // withValue() set the value and field() reads it back by the same path, so both must know
        // the path. No file is involved here.
        QCOMPARE(field(p, path), expected);
    }

    void nonObjectElementsGetDefaults()
    {
        QJsonObject root = minimalRoot();
        // The number stands where a scene should be and becomes a default scene. Null and "x"
        // become two default layers, so elements are replaced, never dropped.
        root["scenes"] = QJsonArray{1, QJsonObject{{"layers", QJsonArray{QJsonValue(), "x"}}}};
        // A missing or unusable coordinate reads as 0: "a" gives (0, 0), [1] gives (1, 0), and
        // [0.25, 0.5] is taken as it is.
        root["zones"] = QJsonArray{QJsonArray{}, QJsonObject{{"points", QJsonArray{"a", QJsonArray{1}, QJsonArray{0.25, 0.5}}}}};
        // The number becomes an empty path and keeps its place in the list, while "a.png" is
        // resolved against the folder given to readProject().
        root["media"] = QJsonArray{7, "a.png"};
        root["matrix"] = "not an object";
        const Project p = readProject(root, "/show");
        QCOMPARE(p.scenes.size(), 2);
        // Elements without an id each get a new one; a shared id would make lookups find only the
        // first.
        QVERIFY(p.scenes.at(0).id != p.scenes.at(1).id);
        QCOMPARE(p.scenes.at(1).layers.size(), 2);
        QCOMPARE(p.scenes.at(1).layers.at(0).font, QString("Arial"));
        QVERIFY(p.scenes.at(1).layers.at(0).id != p.scenes.at(1).layers.at(1).id);
        QCOMPARE(p.zones.size(), 2);
        QCOMPARE(p.zones.at(0).border.style, QString("none"));
        QCOMPARE(p.zones.at(1).points, (QList<QPointF>{{0, 0}, {1, 0}, {0.25, 0.5}}));
        QCOMPARE(p.media, (QStringList{"", "/show/a.png"}));
        QCOMPARE(p.controllers[0].height, 16);
    }

    void emptySceneListGetsOneScene()
    {
        QJsonObject root = minimalRoot();
        // A list that is there but empty is treated like a missing one, so the rest of the program
        // can count on a first scene.
        root["scenes"] = QJsonArray{};
        const Project p = readProject(root, dir.path());
        QCOMPARE(p.scenes.size(), 1);
        QCOMPARE(p.scenes.first().name, QString("Cảnh 1"));
    }

    void duplicateIdsAreKept()
    {
        QJsonObject root = minimalRoot();
        // The reader does not repair repeated ids. Controllers refer to zones by id, so giving one
        // of them a new id could break a link that the file holds.
        root["zones"] = QJsonArray{QJsonObject{{"id", "same"}}, QJsonObject{{"id", "same"}}};
        const Project p = readProject(root, dir.path());
        QCOMPARE(p.zones.at(0).id, QString("same"));
        QCOMPARE(p.zones.at(1).id, QString("same"));
    }

    void storedPaths()
    {
        const QString f = dir.filePath("show");
        QDir().mkpath(f + "/clips");
        const QString inside = f + "/clips/a.mp4";
        const QString outside = dir.filePath("b.mp4");
        // Media below the project's folder is stored relative to it, media elsewhere by its full
        // path.
        QCOMPARE(storedPath(inside, f), QString("clips/a.mp4"));
        QCOMPARE(storedPath(outside, f), outside);
        // Without a folder there is nothing to be relative to, so the path stays absolute.
        QCOMPARE(storedPath(inside, QString()), inside);
        // An empty path means no media and must not turn into the folder itself.
        QCOMPARE(storedPath(QString(), f), QString());

        Project p = Project::createNew();
        p.media = {inside, outside};
        Layer l;
        l.id = newId();
        l.path = inside;
        p.scenes[0].layers = {l};
        // The base folder comes from the path being saved to; the project itself does not have to
        // know it.
        QVERIFY(saveProjectFile(p, f + "/show.lmvx"));
        const QJsonObject root = QJsonDocument::fromJson(readFile(f + "/show.lmvx")).object();
        QCOMPARE(root["media"].toArray().at(0).toString(), QString("clips/a.mp4"));
        QCOMPARE(root["media"].toArray().at(1).toString(), outside);

        // The same file opened from another folder finds the media beside it.
        const QString g = dir.filePath("elsewhere");
        QDir().mkpath(g);
        // Only the project file is copied, so g/clips/a.mp4 does not exist. The load still returns
        // that path, as it resolves names without looking for the files.
        QVERIFY(QFile::copy(f + "/show.lmvx", g + "/show.lmvx"));
        Project moved;
        QVERIFY(loadProjectFile(g + "/show.lmvx", &moved));
        QCOMPARE(moved.media.at(0), g + "/clips/a.mp4");
        QCOMPARE(moved.media.at(1), outside);
        QCOMPARE(moved.scenes.at(0).layers.at(0).path, g + "/clips/a.mp4");
    }

    void roundTripKeepsEverything()
    {
        // The fields set below differ from their defaults, so a key that is lost on the way shows
        // up as a difference.
        Project p = Project::createNew();
        p.width = 1280;
        p.height = 720;
        p.screen = 2;
        p.offsetX = -4;
        p.offsetY = 9;
        p.cabinetW = 64;
        p.fill = FillMode::Span;
        p.transition = "circle";
        p.transitionMs = 1500;
        p.controllers[0].protocol = MatrixProtocol::Ddp;
        p.controllers[0].vertical = true;
        p.controllers[0].serpentine = false;
        p.controllers[0].order = "GRB";
        p.controllers[0].gamma = 2.5;
        p.controllers[0].zone = "z1";
        p.zones = layoutPresetZonesForTest();
        Layer text;
        text.id = newId();
        text.type = LayerType::Text;
        text.text = "Xin chào\nthế giới";
        text.textFx = "neon";
        text.color = QColor("#102030");
        text.outline = QColor(); // invalid: written as black
        text.outlineWidth = 4;
        text.rect = QRectF(10.5, 20, 300, 40.25);
        text.opacity = 0.5;
        text.visible = false;
        Layer effect;
        effect.id = newId();
        effect.type = LayerType::Effect;
        effect.effect = "plasma";
        effect.speed = 1.75;
        effect.density = 80;
        effect.loop = false;
        p.scenes[0].layers = {text, effect};
        // The copy has new ids for the scene and its layers, so ids are tested across two scenes
        // as well.
        p.scenes.append(duplicateScene(p.scenes[0]));

        const QString path = dir.filePath("round.lmvx");
        QString error;
        QVERIFY2(saveProjectFile(p, path, &error), qPrintable(error));
        Project back;
        QVERIFY(loadProjectFile(path, &back, &error));
        // The file holds black for the invalid outline, so the expected project has to say black
        // too, in the original scene and in its copy. This comes after the save on purpose.
        p.scenes[0].layers[0].outline = QColor(0, 0, 0);
        p.scenes[1].layers[0].outline = QColor(0, 0, 0);
        // Both are compared as JSON written for the same folder, so that relative paths come out
        // alike.
        QCOMPARE(writeProject(back, dir.path()), writeProject(p, dir.path()));
        // Comparing JSON cannot show a field that the writer leaves out on both sides, so this id
        // and the polygon's points are compared directly.
        QCOMPARE(back.scenes.at(1).layers.at(1).id, p.scenes.at(1).layers.at(1).id);
        QCOMPARE(back.zones.at(2).points, p.zones.at(2).points);

        // Every key is written, defaults included.
        const QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
        // These counts are exact: 20 keys in the root, 16 in the matrix, 10 in a zone, 5 in a
        // border, 23 in a layer. Whoever adds a field to the file has to raise the count that goes
        // with it.
        QCOMPARE(root.size(), 20);
        QCOMPARE(root["version"].toInt(), 2);
        QCOMPARE(root["matrix"].toObject().size(), 16);
        QCOMPARE(root["zones"].toArray().at(0).toObject().size(), 10);
        QCOMPARE(root["zones"].toArray().at(0).toObject()["border"].toObject().size(), 5);
        QCOMPARE(root["scenes"].toArray().at(0).toObject()["layers"].toArray().at(0).toObject().size(), 23);
        QCOMPARE(root["scenes"].toArray().at(0).toObject()["layers"].toArray().at(0).toObject()["outline"].toString(),
                 QString("#000000"));
    }

    // --- The controller list
    void controllerListReading_data()
    {
        // Where the controllers come from: a "controllers" list with something in it, otherwise
        // "matrix" as a list of one, otherwise one default. Each root is read and compared by host
        // only.
        QTest::addColumn<QJsonObject>("root");
        QTest::addColumn<QStringList>("hosts"); // the list read, by host
        const QJsonObject a{{"host", "10.0.0.1"}}, b{{"host", "10.0.0.2"}}, old{{"host", "10.0.0.9"}};
        QJsonObject listAndMatrix = minimalRoot();
        listAndMatrix["controllers"] = QJsonArray{a, b};
        listAndMatrix["matrix"] = old;
        QJsonObject onlyMatrix = minimalRoot();
        onlyMatrix["matrix"] = old;
        QJsonObject emptyList = onlyMatrix;
        emptyList["controllers"] = QJsonArray{};
        QJsonObject listNotArray = onlyMatrix;
        listNotArray["controllers"] = a;
        QJsonObject junkElements = minimalRoot();
        // The 7 becomes a controller with the default host and keeps its place, so the list still
        // has two entries.
        junkElements["controllers"] = QJsonArray{7, a};
        QTest::newRow("list wins over matrix") << listAndMatrix << QStringList{"10.0.0.1", "10.0.0.2"};
        QTest::newRow("older file: matrix as a list of one") << onlyMatrix << QStringList{"10.0.0.9"};
        QTest::newRow("empty list: matrix") << emptyList << QStringList{"10.0.0.9"};
        QTest::newRow("list not an array: matrix") << listNotArray << QStringList{"10.0.0.9"};
        QTest::newRow("neither: one default") << minimalRoot() << QStringList{"192.168.1.50"};
        QTest::newRow("non-object element: defaults") << junkElements << QStringList{"192.168.1.50", "10.0.0.1"};
    }
    void controllerListReading()
    {
        QFETCH(QJsonObject, root);
        QFETCH(QStringList, hosts);
        const Project p = readProject(root, dir.path());
        QStringList read;
        for (const MatrixConfig &c : p.controllers)
            read.append(c.host);
        QCOMPARE(read, hosts);
    }

    void controllerListRoundTrip()
    {
        Project p = Project::createNew();
        // Only this second controller gets a rectangle; the first keeps none, so both forms are
        // written to the same file.
        MatrixConfig second;
        second.name = "Right wing";
        second.enabled = false;
        second.port = 6455;
        second.sync = true;
        // A negative left edge is allowed and must come back as it is.
        second.rect = QRect(-4, 10, 640, 360);
        second.protocol = MatrixProtocol::Sacn;
        p.controllers[0].name = "Left wing";
        p.controllers.append(second);
        p.syncUniverse = 9;
        p.interfaceAddress = "127.0.0.1";
        const QString path = dir.filePath("list.lmvx");
        QVERIFY(saveProjectFile(p, path));
        Project back;
        QVERIFY(loadProjectFile(path, &back));
        QCOMPARE(writeProject(back, dir.path()), writeProject(p, dir.path()));
        QCOMPARE(back.controllers.size(), 2);
        QCOMPARE(back.controllers.at(1).rect, std::optional<QRect>(QRect(-4, 10, 640, 360)));
        QVERIFY(!back.controllers.at(0).rect);
        QCOMPARE(back.cid, p.cid); // the source identifier stays with the show
        const QJsonObject root = QJsonDocument::fromJson(readFile(path)).object();
        // The first controller is written twice, in the list and as "matrix", where a reader that
        // does not know the list looks for it.
        QCOMPARE(root["matrix"].toObject()["name"].toString(), QString("Left wing"));
        // A missing rectangle is stored by leaving its keys out. Zeros would read back as a
        // rectangle.
        QVERIFY(!root["controllers"].toArray().at(0).toObject().contains("w"));
    }

    // A cid read from the file is brought into one form, lower case without braces. One that is
    // missing or no UUID is replaced by a new one.
    void cidIsKeptOrMade_data()
    {
        QTest::addColumn<QJsonValue>("stored");
        QTest::addColumn<QString>("expected"); // empty: a fresh one
        QTest::newRow("kept") << QJsonValue("6f1c1b36-3f2e-4f0a-9a7b-52b3f4c2d1e0")
                              << "6f1c1b36-3f2e-4f0a-9a7b-52b3f4c2d1e0";
        QTest::newRow("braces and capitals normalised")
            << QJsonValue("{6F1C1B36-3F2E-4F0A-9A7B-52B3F4C2D1E0}") << "6f1c1b36-3f2e-4f0a-9a7b-52b3f4c2d1e0";
        QTest::newRow("not a UUID") << QJsonValue("show-7") << "";
        QTest::newRow("missing") << QJsonValue() << "";
    }
    void cidIsKeptOrMade()
    {
        QFETCH(QJsonValue, stored);
        QFETCH(QString, expected);
        QJsonObject root = minimalRoot();
        // The null row stands for a file without the key, so nothing is added to the root.
        if (!stored.isNull())
            root["cid"] = stored;
        const Project a = readProject(root, dir.path());
        // The same root is read twice: a new cid must differ between the two reads, while a stored
        // one would be the same in both.
        const Project b = readProject(root, dir.path());
        QCOMPARE(a.cid.size(), 36);
        if (expected.isEmpty())
            QVERIFY(a.cid != b.cid);
        else
            QCOMPARE(a.cid, expected);
    }

    // A file of the previous release opens as a list of one, and saving it again gives a previous reader the same
    // "matrix" object and root keys, so an older version still drives the first controller.
    void previousReleaseFile()
    {
        const QString fixture = QStringLiteral(LUMIVANE_TEST_FIXTURES "/one-controller.lmvx");
        const QJsonObject old = QJsonDocument::fromJson(readFile(fixture)).object();
        // Guards the fixture itself: if it were saved again by the current writer it would have 20
        // keys, and the test would no longer cover an older file.
        QCOMPARE(old.size(), 16);
        Project p;
        QVERIFY(loadProjectFile(fixture, &p));
        QCOMPARE(p.controllers.size(), 1);
        const MatrixConfig &c = p.controllers.at(0);
        QCOMPARE(c.host, QString("10.1.2.3"));
        QCOMPARE(c.protocol, MatrixProtocol::Sacn);
        QCOMPARE(c.width, 48);
        QCOMPARE(c.zone, QString("z-left"));
        // The older file has none of these keys, so they take the values that change nothing:
        // enabled, no sync, port 0 and no rectangle.
        QVERIFY(c.enabled && !c.sync && c.port == 0 && !c.rect);

        const QJsonObject saved = writeProject(p, dir.path());
        // In the root, only the presence and the JSON type of each old key are compared, as a
        // value may rightly differ. New keys are allowed.
        for (auto key = old.begin(); key != old.end(); ++key)
            QVERIFY2(saved.contains(key.key()) && saved.value(key.key()).type() == key.value().type(),
                     qPrintable(key.key()));
        const QJsonObject matrixBefore = old["matrix"].toObject(), matrixAfter = saved["matrix"].toObject();
        // Inside "matrix" the values themselves must be equal, since an older reader drives its
        // one controller from them.
        for (auto key = matrixBefore.begin(); key != matrixBefore.end(); ++key)
            QVERIFY2(matrixAfter.value(key.key()) == key.value(), qPrintable(key.key()));
    }

    // The temporary name of an atomic save cannot be made beside a file whose name is already at the
    // length limit, so the save fails even for root, and the file must survive untouched.
    void failedSaveLeavesFileIntact()
    {
        // 250 letters and the 5 characters of ".lmvx" make 255 bytes, the usual limit for a name
        // on Linux file systems; anything added to it is too long.
        const QString path = dir.filePath(QString(250, 'n') + ".lmvx");
        const QByteArray before = bytesOf(minimalRoot());
        QVERIFY(writeFile(path, before));
        QString error;
        QVERIFY(!saveProjectFile(Project::createNew(), path, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(readFile(path), before);

        error.clear();
        // Saving does not create missing folders; it fails and says so.
        QVERIFY(!saveProjectFile(Project::createNew(), dir.filePath("no/such/folder/x.lmvx"), &error));
        QVERIFY(!error.isEmpty());
    }

    // Mangled copies of a real file: the reader must answer every one without crashing or hanging.
    void garbageNeverCrashes()
    {
        Project p = Project::createNew();
        p.zones = layoutPresetZonesForTest();
        Layer l;
        l.id = newId();
        // One layer three times, ids included, gives the edits more nested text to hit.
        p.scenes[0].layers = {l, l, l};
        const QByteArray good = QJsonDocument(writeProject(p, dir.path())).toJson();
        const QString path = dir.filePath("garbage.lmvx");
        // The seed is fixed, so the same edits are made at the same places in every run, and a
        // failure can be repeated. Only the ids inside the text differ.
        QRandomGenerator rng(12345);
        // Characters that mean something in JSON: brackets, quotes, separators, and parts of
        // numbers, literals and escapes. They damage the structure more often than random bytes
        // do.
        const char tokens[] = "[]{}\",:0-1e9.tfn\\ ";
        int accepted = 0;
        for (int round = 0; round < 1500; ++round) {
            QByteArray bytes = good;
            // Between one and eight edits. Few edits leave some files readable, which the check
            // after the loop depends on.
            const int edits = 1 + rng.bounded(8);
            for (int e = 0; e < edits; ++e) {
                const int at = rng.bounded(bytes.size());
                switch (rng.bounded(4)) {
                case 0: bytes[at] = char(rng.bounded(256)); break;
                // sizeof also counts the closing zero byte, so one is taken off to pick from the
                // characters alone.
                case 1: bytes[at] = tokens[rng.bounded(int(sizeof tokens) - 1)]; break;
                case 2: bytes.truncate(at); break;
                // The first four tokens are the brackets, so this inserts a run of 1 to 40 equal
                // ones, such as a sudden deep nesting.
                default: bytes.insert(at, QByteArray(1 + rng.bounded(40), tokens[rng.bounded(4)])); break;
                }
                // Cutting at position 0 leaves nothing, and the next edit would have no position
                // to choose. The empty file is still written and loaded.
                if (bytes.isEmpty())
                    break;
            }
            QVERIFY(writeFile(path, bytes));
            Project out;
            if (loadProjectFile(path, &out)) {
                ++accepted;
                // A mangled file that does load must keep the same promises as any other: at least
                // one scene and a width within its bounds.
                QVERIFY(!out.scenes.isEmpty());
                QVERIFY(out.width >= 16 && out.width <= 16384);
            }
        }
        QVERIFY(accepted > 0); // some mutations leave valid JSON and must still load
    }

    // JSON has no infinity, but an overflowing literal must not put one into the geometry.
    void overflowingNumbers()
    {
        const QString path = dir.filePath("overflow.lmvx");
        // Both literals are too large for a double. The zone has "x" and "w" but no "y" or "h".
        QVERIFY(writeFile(path, R"({"format":"kv-lumivane","width":1e999,"zones":[{"x":-1e999,"w":5}]})"));
        Project p;
        // Either answer is accepted, because it depends on the JSON parser whether such a number
        // is an error.
        if (!loadProjectFile(path, &p))
            return; // rejecting the file outright is just as safe
        QCOMPARE(p.width, 1920);
        // The infinite x becomes 0 like the missing y and height, while the good width of 5 in the
        // same zone is kept.
        QCOMPARE(p.zones.at(0).rect, QRectF(0, 0, 5, 0));
    }

    void hugeArraysLoad()
    {
        QJsonArray zones;
        // The bound on zones limits what is drawn, not what is read, so all 20000 have to come
        // back.
        for (int i = 0; i < 20000; ++i)
            zones.append(QJsonObject{{"points", QJsonArray{QJsonArray{i, i}}}});
        QJsonObject root = minimalRoot();
        root["zones"] = zones;
        const QString path = dir.filePath("huge.lmvx");
        QVERIFY(writeFile(path, bytesOf(root)));
        Project p;
        QVERIFY(loadProjectFile(path, &p));
        QCOMPARE(p.zones.size(), 20000);
    }

private:
    // One zone of each shape, in an order the round trip relies on: it compares the points of the
    // polygon at index 2. Each call makes new ids, so two results are never equal.
    static QList<Zone> layoutPresetZonesForTest()
    {
        QList<Zone> zones;
        // makeNewZone() returns a reference into the list, so the radius is set on the stored
        // zone. It is used at once, because the next call may move the zones in memory.
        makeNewZone(zones, 1080, ZoneShape::Rectangle, QRectF(1, 2, 3, 4)).radius = 27;
        makeNewZone(zones, 1080, ZoneShape::Ellipse, QRectF(10, 20, 30, 40));
        makeNewZone(zones, 1080, ZoneShape::Polygon, QRectF(0, 0, 100, 50)).points = {{0.5, 0}, {1, 1}, {0, 1}};
        zones[0].border.colorA = QColor("#0a0b0c");
        zones[0].border.speed = 2.5;
        return zones;
    }
};

QTEST_APPLESS_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
