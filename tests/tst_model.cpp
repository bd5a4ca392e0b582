/*
 * Checks the in-memory project model by itself: the defaults of fresh records, lookup by id,
 * copied scenes, names for new zones, the kind of a media path and the picture grid. Every slot
 * builds the records it needs, so the tests share no state and can run alone or in any order. A
 * slot ending in _data fills a table, and the slot of the same name without the ending runs once
 * per row and fetches its columns.
 */
#include "model/layerplacement.h"
#include "model/project.h"

#include <QRegularExpression>
#include <QtTest>

#include <utility>

class TestModel : public QObject
{
    Q_OBJECT

private slots:
    // tests/tst_projectfile.cpp expects the same size, scene name and host from a file that lacks
    // those keys, so a default changed here has to agree with what the reader falls back to.
    void createNewDefaults()
    {
        const Project p = Project::createNew();
        QCOMPARE(p.width, 1920);
        QCOMPARE(p.height, 1080);
        QCOMPARE(p.screen, 1);
        QCOMPARE(p.cabinetW, 128);
        QCOMPARE(p.cabinetH, 128);
        QCOMPARE(p.transition, QString("fade"));
        QCOMPARE(p.transitionMs, 700);
        QCOMPARE(p.fill, FillMode::PerZone);
        QVERIFY(p.media.isEmpty());
        QVERIFY(p.zones.isEmpty());
        // A project starts with one scene, not none; the file reader keeps the same rule for an
        // empty scene list.
        QCOMPARE(p.scenes.size(), 1);
        QCOMPARE(p.scenes.first().name, QString("Cảnh 1"));
        QVERIFY(p.scenes.first().layers.isEmpty());
        QCOMPARE(p.controllers[0].host, QString("192.168.1.50"));
        QCOMPARE(p.controllers[0].gamma, 2.2);
        QVERIFY(p.controllers[0].serpentine);
    }

    void newIdForm()
    {
        // 8 + 4 + 4 + 4 + 12 hex digits and four hyphens make the 36 characters other tests count.
        // Capitals or surrounding braces would fail.
        const QRegularExpression form("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$");
        const QString a = newId();
        QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != newId());
    }

    void recordDefaults()
    {
        const Layer l;
        QCOMPARE(l.textFx, QString("none"));
        QCOMPARE(l.font, QString("Arial"));
        QCOMPARE(l.fontSize, 120);
        // QColor::name() gives #rrggbb without alpha, so these checks say nothing about
        // transparency.
        QCOMPARE(l.color.name(), QString("#ffffff"));
        QCOMPARE(l.color2.name(), QString("#ffb020"));
        QCOMPARE(l.outline.name(), QString("#c81e16"));
        QCOMPARE(l.density, 50);
        QVERIFY(l.visible && l.loop);
        const Border b;
        QCOMPARE(b.style, QString("none"));
        QCOMPARE(b.width, 10);
        QCOMPARE(b.colorA.name(), QString("#ff2a20"));
        QCOMPARE(b.colorB.name(), QString("#ffffff"));
    }

    void mediaKind_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("recognised");
        QTest::addColumn<LayerType>("kind");
        QTest::newRow("upper-case video") << "/show/CLIP.MP4" << true << LayerType::Video;
        QTest::newRow("image jpeg") << "photo.JPEG" << true << LayerType::Image;
        QTest::newRow("webp") << "a.webp" << true << LayerType::Image;
        QTest::newRow("audio flac") << "song.flac" << true << LayerType::Audio;
        // Only "gz", the text after the last dot, is looked at. Rows that are not recognised
        // expect Image because that is what the test puts in beforehand.
        QTest::newRow("last suffix only") << "a.tar.gz" << false << LayerType::Image;
        QTest::newRow("no dot") << "mp3" << false << LayerType::Image;
        QTest::newRow("dot in folder only") << "/media.mp4/file" << false << LayerType::Image;
        QTest::newRow("empty") << "" << false << LayerType::Image;
    }
    void mediaKind()
    {
        QFETCH(QString, path);
        QFETCH(bool, recognised);
        QFETCH(LayerType, kind);
        // The starting value is Image, so an unrecognised path must not turn it into another kind.
        // Only the video and audio rows prove that the output is really written.
        LayerType got = LayerType::Image;
        QCOMPARE(mediaKindForPath(path, &got), recognised);
        QCOMPARE(got, kind);
    }

    void layerLookup()
    {
        Scene scene;
        QCOMPARE(scene.indexOfLayer("a"), -1);
        QVERIFY(!scene.layerById("a"));
        Layer a, b, again;
        a.id = "abc";
        b.id = "def";
        again.id = "abc";
        // "abc" is there twice, at 0 and 2. The lookup below must give 0: the first match wins.
        scene.layers = {a, b, again};
        QCOMPARE(scene.indexOfLayer("def"), 1);
        QCOMPARE(scene.indexOfLayer("abc"), 0);
        QCOMPARE(scene.indexOfLayer("ABC"), -1);
        // The pointer leads into the scene's own list, so the new name has to show up in
        // scene.layers. It is good only until that list is changed.
        scene.layerById("def")->name = "changed";
        QCOMPARE(scene.layers.at(1).name, QString("changed"));

        Project p;
        Zone z;
        z.id = "zone";
        p.zones = {z};
        QVERIFY(p.zoneById("zone"));
        QVERIFY(!p.zoneById("Zone"));
    }

    // The empty id means "none" (the matrix's whole frame, no live scene): a hand-edited empty id is never found.
    void emptyIdFindsNothing()
    {
        // This layer keeps its default empty id and stands first, so a plain comparison of ids
        // would find it at index 0 for an empty search.
        Layer unnamed, named;
        named.id = "layer";
        Scene scene;
        scene.layers = {unnamed, named};
        QCOMPARE(scene.indexOfLayer(QString()), -1);
        // QString() is null and "" is empty but not null. Qt treats them as equal, and neither may
        // match.
        QCOMPARE(scene.indexOfLayer(""), -1);
        QCOMPARE(scene.layerById(QString()), nullptr);
        // std::as_const picks the const overload, which needs the same guard as the other one.
        QCOMPARE(std::as_const(scene).layerById(QString()), nullptr);
        QCOMPARE(scene.indexOfLayer("layer"), 1);

        Zone unnamedZone, namedZone;
        namedZone.id = "zone";
        Project p;
        p.zones = {unnamedZone, namedZone};
        QCOMPARE(p.zoneById(QString()), nullptr);
        QCOMPARE(std::as_const(p).zoneById(QString()), nullptr);
        QCOMPARE(p.zoneById("zone"), &p.zones[1]);
    }

    void duplicateSceneFreshIds()
    {
        Scene s;
        s.id = newId();
        s.name = "Intro";
        Layer l;
        l.id = newId();
        l.path = "/a/b.png";
        l.color = QColor("#123456");
        // Both layers carry the same id on purpose. A copy that mapped each old id to one new id
        // would give the two copies the same id again; ids must be made per layer.
        s.layers = {l, l};
        const Scene d1 = duplicateScene(s);
        const Scene d2 = duplicateScene(s);
        QCOMPARE(d1.name, s.name);
        QVERIFY(d1.id != s.id && d1.id != d2.id);
        QCOMPARE(d1.layers.size(), 2);
        QVERIFY(d1.layers.at(0).id != d1.layers.at(1).id);
        QVERIFY(d1.layers.at(0).id != l.id && d1.layers.at(0).id != d2.layers.at(0).id);
        QCOMPARE(d1.layers.at(1).path, l.path);
        QCOMPARE(d1.layers.at(1).color, l.color);
        QCOMPARE(s.layers.at(0).id, l.id); // the original is untouched
    }

    // The rows fit height / 90 in whole numbers, but at least 2: 1080 gives 12, 270 gives 3, 269
    // gives 2, and 16, which would give 0, is raised to 2.
    void newZone_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("borderWidth");
        QTest::newRow("269") << 269 << 2;
        QTest::newRow("270") << 270 << 3;
        QTest::newRow("1080") << 1080 << 12;
        QTest::newRow("16") << 16 << 2;
    }
    void newZone()
    {
        QFETCH(int, height);
        QFETCH(int, borderWidth);
        // Three zones make 4 the first number to try, and the name set next takes it, so the new
        // zone becomes "Vùng 5".
        QList<Zone> zones(3);
        zones[0].name = "Vùng 4"; // taken: the next free number
        // The result refers to the zone just appended to the list, so it must be used before the
        // list grows again.
        const Zone &z = makeNewZone(zones, height, ZoneShape::Ellipse, QRectF(1, 2, 3, 4));
        QCOMPARE(zones.size(), 4);
        QCOMPARE(z.name, QString("Vùng 5"));
        QCOMPARE(z.id.size(), 36);
        QCOMPARE(z.shape, ZoneShape::Ellipse);
        QCOMPARE(z.rect, QRectF(1, 2, 3, 4));
        QCOMPARE(z.radius, 0.0);
        QCOMPARE(z.border.style, QString("rainbow"));
        QCOMPARE(z.border.width, borderWidth);
        QCOMPARE(z.border.colorA.name(), QString("#ff2a20"));
        QCOMPARE(z.border.speed, 1.0);
    }

    // New names never repeat one in use: after "Vùng 2" of three is deleted, the next is "Vùng 4", then "Vùng 5".
    void uniqueNames_data()
    {
        // The first number tried is the count of taken names plus one, then it goes up until a
        // name is free. With "Vùng 1" and "Vùng 3" taken, 3 is tried and refused, so 4 is the
        // answer; the gap at 2 is not filled.
        QTest::addColumn<QStringList>("taken");
        QTest::addColumn<QString>("name");
        QTest::newRow("none") << QStringList() << "Vùng 1";
        QTest::newRow("counting") << QStringList{"Vùng 1", "Vùng 2"} << "Vùng 3";
        QTest::newRow("one deleted") << QStringList{"Vùng 1", "Vùng 3"} << "Vùng 4";
        QTest::newRow("run taken") << QStringList{"Vùng 3", "Vùng 4", "Vùng 5"} << "Vùng 6";
        // Names of another form still count: two of them make the first try 3, although "Vùng 1"
        // is free.
        QTest::newRow("renamed") << QStringList{"Sân khấu", "Trái"} << "Vùng 3";
    }
    void uniqueNames()
    {
        QFETCH(QStringList, taken);
        QFETCH(QString, name);
        QCOMPARE(uniqueName(QStringLiteral("Vùng %1"), taken), name);
    }

    // Cells of the grid several chosen pictures go into: row by row, covering the frame without gaps or overlaps.
    void gridCells_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QList<QRect>>("cells");
        QTest::newRow("one") << 1 << QSize(1920, 1080) << QList<QRect>{QRect(0, 0, 1920, 1080)};
        QTest::newRow("two") << 2 << QSize(1920, 1080)
                             << QList<QRect>{QRect(0, 0, 960, 1080), QRect(960, 0, 960, 1080)};
        // Three pictures need two columns and two rows. The fourth cell stays unused; the last
        // picture is not widened to fill it.
        QTest::newRow("three in 2 × 2") << 3 << QSize(100, 50)
                                        << QList<QRect>{QRect(0, 0, 50, 25), QRect(50, 0, 50, 25),
                                                        QRect(0, 25, 50, 25)};
        // The height of 5 does not halve evenly. Row edges at 5 * 1 / 2 = 2 and 5 * 2 / 2 = 5 give
        // heights 2 and 3, so the rows still add up to the frame.
        QTest::newRow("odd widths") << 3 << QSize(10, 5)
                                    << QList<QRect>{QRect(0, 0, 5, 2), QRect(5, 0, 5, 2), QRect(0, 2, 5, 3)};
        QTest::newRow("none") << 0 << QSize(10, 5) << QList<QRect>{};
    }
    void gridCells()
    {
        QFETCH(int, count);
        QFETCH(QSize, frame);
        QFETCH(QList<QRect>, cells);
        // The leading :: is needed: inside the class, the slot of the same name hides the free
        // function.
        QCOMPARE(::gridCells(count, frame), cells);
    }
};

// The class is declared in a source file, so its generated meta-object code has to be included
// after it.
QTEST_APPLESS_MAIN(TestModel)
#include "tst_model.moc"
