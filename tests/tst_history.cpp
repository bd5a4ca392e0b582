#include "model/history.h"

#include <QtTest>

namespace {

Project withZones(int count)
{
    Project p = Project::createNew();
    for (int i = 0; i < count; ++i)
        makeNewZone(p.zones, p.height, ZoneShape::Rectangle, QRectF(i * 10, 0, 8, 8));
    return p;
}

// The marker each state carries: state k has transitionMs k.
Project marked(const Project &base, int k)
{
    Project p = base;
    p.transitionMs = k;
    return p;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void undoRedoWalkTheStates()
    {
        const Project base = withZones(2);
        History h;
        h.reset(marked(base, 0));
        QVERIFY(!h.canUndo() && !h.canRedo());
        QVERIFY(h.undo() == nullptr);
        for (int k = 1; k <= 3; ++k)
            h.record(marked(base, k), QString("step %1").arg(k), nullptr, {"s", "", QString::number(k - 1)},
                     {"s", "", QString::number(k)});
        QCOMPARE(h.stepCount(), 3);
        QCOMPARE(h.undoStep(), QString("step 3"));
        QVERIFY(h.redoStep().isEmpty());

        EditView view;
        QCOMPARE(h.undo(&view)->transitionMs, 2);
        QCOMPARE(view.zoneId, QString("2")); // the view before the undone edit
        QCOMPARE(h.undo(&view)->transitionMs, 1);
        QCOMPARE(h.undoStep(), QString("step 1"));
        QCOMPARE(h.redoStep(), QString("step 2"));
        QCOMPARE(h.redo(&view)->transitionMs, 2);
        QCOMPARE(view.zoneId, QString("2")); // the view after the redone edit
        QCOMPARE(h.current().transitionMs, 2);

        // A new edit here drops the step that could have been redone.
        h.record(marked(base, 9), "other", nullptr, {}, {});
        QVERIFY(!h.canRedo());
        QCOMPARE(h.stepCount(), 3);
        QCOMPARE(h.undo()->transitionMs, 2);
        QCOMPARE(h.undo()->transitionMs, 1);
        QCOMPARE(h.undo()->transitionMs, 0);
        QVERIFY(h.undo() == nullptr);
    }

    // A gesture is one step while the same non-null gesture records the same step with nothing between.
    void gestures_data()
    {
        QTest::addColumn<QString>("between"); // what happens between the two records
        QTest::addColumn<bool>("sameGesture");
        QTest::addColumn<bool>("sameStep");
        QTest::addColumn<bool>("nullGesture");
        QTest::addColumn<int>("steps");
        QTest::newRow("same gesture, same step") << "" << true << true << false << 1;
        QTest::newRow("no gesture") << "" << true << true << true << 2;
        QTest::newRow("another gesture") << "" << false << true << false << 2;
        QTest::newRow("another step") << "" << true << false << false << 2;
        QTest::newRow("gesture ended") << "end" << true << true << false << 2;
        QTest::newRow("saved between") << "save" << true << true << false << 2;
        QTest::newRow("undo and redo between") << "undo redo" << true << true << false << 2;
    }
    void gestures()
    {
        QFETCH(QString, between);
        QFETCH(bool, sameGesture);
        QFETCH(bool, sameStep);
        QFETCH(bool, nullGesture);
        QFETCH(int, steps);
        const int slider = 0, spin = 0;
        const void *first = nullGesture ? nullptr : &slider;
        const void *second = nullGesture ? nullptr : sameGesture ? &slider : &spin;
        const Project base = withZones(1);
        History h;
        h.reset(marked(base, 0));
        h.record(marked(base, 1), "Tốc độ", first, {}, {});
        if (between == "end")
            h.endGesture();
        if (between == "save")
            h.markSaved();
        if (between == "undo redo") {
            h.undo();
            h.redo();
        }
        h.record(marked(base, 2), sameStep ? "Tốc độ" : "Độ dày", second, {}, {});
        QCOMPARE(h.stepCount(), steps);
        QCOMPARE(h.current().transitionMs, 2);
        // Undoing everything always gets back to the start.
        while (h.canUndo())
            h.undo();
        QCOMPARE(h.current().transitionMs, 0);
    }

    void fiftyEventDragIsOneStep()
    {
        Project p = withZones(3);
        History h;
        h.reset(p);
        const QRectF start = p.zones[1].rect;
        const int canvas = 0;
        for (int i = 1; i <= 50; ++i) {
            p.zones[1].rect.moveTo(start.x() + i, start.y());
            h.record(p, "Di chuyển vùng", &canvas, {}, {});
        }
        QCOMPARE(h.stepCount(), 1);
        QCOMPARE(h.current().zones.at(1).rect.x(), start.x() + 50);
        QCOMPARE(h.undo()->zones.at(1).rect, start);
    }

    // The saved state is where the history says saved, however it is reached; once dropped, never again.
    void savedState()
    {
        const Project base = withZones(1);
        History h;
        h.reset(marked(base, 0));
        QVERIFY(h.isSaved());
        h.record(marked(base, 1), "a", nullptr, {}, {});
        QVERIFY(!h.isSaved());
        h.undo();
        QVERIFY(h.isSaved());
        h.redo();
        h.record(marked(base, 2), "b", nullptr, {}, {});
        h.markSaved();
        h.undo();
        QVERIFY(!h.isSaved());
        h.redo();
        QVERIFY(h.isSaved());
        // Undo, then a different edit: the saved state cannot be reached any more.
        h.undo();
        h.record(marked(base, 3), "c", nullptr, {}, {});
        QVERIFY(!h.isSaved());
        h.undo();
        QVERIFY(!h.isSaved());
        h.redo();
        QVERIFY(!h.isSaved());
    }

    void boundedBySteps()
    {
        const Project base = withZones(1);
        History h(3);
        h.reset(marked(base, 0));
        for (int k = 1; k <= 5; ++k)
            h.record(marked(base, k), QString::number(k), nullptr, {}, {});
        QCOMPARE(h.stepCount(), 3);
        QCOMPARE(h.undo()->transitionMs, 4);
        QCOMPARE(h.undo()->transitionMs, 3);
        QCOMPARE(h.undo()->transitionMs, 2); // states 0 and 1 went first
        QVERIFY(!h.canUndo());
        QVERIFY(!h.isSaved()); // the saved state 0 is gone
    }

    // Each step carries a new text of a megabyte: the memory bound drops the oldest, but the latest step stays
    // even when it alone is over the bound.
    void boundedByMemory_data()
    {
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<int>("steps");
        QTest::newRow("room for three") << qint64(9) * (1 << 19) << 3;
        QTest::newRow("room for none") << qint64(1 << 20) << 1;
    }
    void boundedByMemory()
    {
        QFETCH(qint64, limit);
        QFETCH(int, steps);
        Project p = Project::createNew();
        Layer text;
        text.id = newId();
        text.type = LayerType::Text;
        p.scenes[0].layers.append(text);
        History h(300, limit);
        h.reset(p);
        for (int k = 0; k < 10; ++k) {
            p.scenes[0].layers[0].text = QString(512 * 1024, QChar('a' + k)); // one megabyte
            h.record(p, "Chữ", nullptr, {}, {});
            QVERIFY(h.bytesHeld() <= std::max(limit, qint64(3) << 20));
        }
        QCOMPARE(h.stepCount(), steps);
        QCOMPARE(h.current().scenes[0].layers[0].text.front(), QChar('j'));
        while (h.canUndo())
            h.undo();
        QCOMPARE(h.current().scenes[0].layers[0].text.front(), QChar('j' - steps));
    }

    // What one state holds apart from its neighbour: the lists an edit detached, not the whole show.
    void uniqueBytesCountsOnlyWhatChanged()
    {
        Project p = withZones(200);
        for (int s = 0; s < 10; ++s) {
            Scene scene;
            scene.id = newId();
            for (int l = 0; l < 20; ++l) {
                Layer layer;
                layer.id = newId();
                layer.text = QString(1000, 'x');
                scene.layers.append(layer);
            }
            p.scenes.append(scene);
        }
        const qint64 whole = History::uniqueBytes(p, nullptr);
        const Project same = p;
        QCOMPARE(History::uniqueBytes(same, &p), qint64(sizeof(Project)));

        Project zoneMoved = p;
        zoneMoved.zones[5].rect.translate(1, 0);
        const qint64 zoneStep = History::uniqueBytes(zoneMoved, &p);
        QCOMPARE(zoneStep, qint64(sizeof(Project)) + 200 * qint64(sizeof(Zone)));

        Project layerEdited = p;
        layerEdited.scenes[3].layers[7].text = "short";
        const qint64 layerStep = History::uniqueBytes(layerEdited, &p);
        QVERIFY(layerStep < whole / 20);

        // A zone removed at the front still finds its neighbours by id.
        Project firstGone = p;
        firstGone.zones.removeFirst();
        QCOMPARE(History::uniqueBytes(firstGone, &p), qint64(sizeof(Project)) + 199 * qint64(sizeof(Zone)));
    }
};

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
