/*
 * Runs the program's render command on small projects built in a temporary folder, then checks
 * exit codes, error text and chosen pixels of the pictures written. initTestCase() prepares the
 * pictures and the two projects that many later slots read, and Qt Test runs it before the others.
 * A method ending in _data supplies the rows for the slot of the same name, which runs once per
 * row. All slots share one folder, so a file name used twice means the later slot or row
 * overwrites the earlier file. Slots that need a real clip make it with ffmpeg and are skipped
 * without it.
 */
#include "model/limits.h"
#include "model/projectfile.h"
#include "model/zonegeometry.h"
#include "renderfixtures.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"
#include "tests/support/pngheader.h"
#include "tests/support/scattered.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>

using namespace fixtures;

namespace {

// Every run here is of the render command.
support::CliRun runCli(const QStringList &args)
{
    // The qualified name reaches the shared helper; a plain runCli(args) here would call this
    // function again without end.
    return support::runCli(QStringList{"render"} + args);
}

// Gives each scene a fresh id, so scenes built from the same layers still differ in their ids.
Scene sceneWith(const QString &name, const QList<Layer> &layers)
{
    Scene scene;
    scene.id = newId();
    scene.name = name;
    scene.layers = layers;
    return scene;
}

} // namespace

// Qt Test runs the private slots that take no arguments and return nothing, in the order they are
// declared. The helpers among them, makeClip(), videoShow() and videoLayer(), have parameters and
// return values, so they are not run as tests. The temporary folder and everything rendered into
// it go when the object is destroyed.
class TestCliRender : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString show;  // 320 x 180: scene 1 red on the left, blue on the right; scene 2 green; scene 3 a video
    QString zoned; // the same scenes with one zone over the left half, spanning

    QString out(const QString &name) const { return dir.filePath(name); }

    // Appends --out to the arguments, runs the command and loads the picture it wrote. A failed
    // run logs its code and error text and returns a null image, so the caller's size or pixel
    // check is what fails the test. Converting to RGB32 gives pictures from different files one
    // pixel format to compare.
    QImage rendered(const QStringList &args, const QString &name)
    {
        const support::CliRun r = runCli(args + QStringList{"--out", out(name)});
        if (r.code != 0)
            qWarning() << r.code << r.err;
        return r.code == 0 ? QImage(out(name)).convertToFormat(QImage::Format_RGB32) : QImage();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QImage halves = solid(32, 18, Qt::red);
        // The painter is a temporary that ends with this statement, so the image is no longer
        // being painted on when it is saved. The split at x = 16 of 32 lands at x = 160 once the
        // picture is stretched over the 320 wide frame.
        QPainter(&halves).fillRect(16, 0, 16, 18, Qt::blue);
        QVERIFY(halves.save(dir.filePath("halves.png")));
        QVERIFY(solid(8, 8, Qt::green).save(dir.filePath("green.png")));
        const QRectF all(0, 0, 320, 180);
        Layer clip;
        clip.id = newId();
        clip.type = LayerType::Video;
        // This file does not exist yet: video() makes it later under this same name, and saving
        // the project only needs the path. The two names have to stay equal.
        clip.path = dir.filePath("clip.mp4");
        clip.rect = all;
        Project project;
        project.width = 320;
        project.height = 180;
        // transition() leans on this wipe in the rows that name no --transition, and frames() on
        // both the wipe and its 800 ms.
        project.transition = "wipeR";
        project.transitionMs = 800;
        // The command counts scenes from 1 in this order. failures() relies on there being exactly
        // three, so that 4 is the first number past the end.
        project.scenes = {sceneWith("Đỏ xanh", {imageLayer(dir.filePath("halves.png"), all)}),
                          sceneWith("Lá", {imageLayer(dir.filePath("green.png"), all)}), sceneWith("Phim", {clip})};
        show = dir.filePath("show.lmvx");
        QVERIFY(saveProjectFile(project, show));
        // The same Project object is changed and saved again under a second name, so the two files
        // differ only in the fill mode and the zone.
        project.fill = FillMode::Span;
        project.zones = {rectZone(QRectF(0, 0, 160, 180))};
        zoned = dir.filePath("zoned.lmvx");
        QVERIFY(saveProjectFile(project, zoned));
    }

    void still()
    {
        // The probes at x = 10 and x = 310 lie far from the colour edge at 160, so blending where
        // the picture is stretched cannot touch them and no deviation needs to be allowed.
        const QImage frame = rendered({show, "--scene", "1"}, "still.png");
        QCOMPARE(frame.size(), QSize(320, 180));
        COMPARE_PIXEL(frame, 10, 90, Qt::red, 0);
        COMPARE_PIXEL(frame, 310, 90, Qt::blue, 0);
        // Half scale halves the output size, not the part of the scene shown: pixel (150, 45) of
        // 160 x 90 is the point (300, 90) of the full frame, on the blue side.
        const QImage half = rendered({show, "--scene", "1", "--scale", "0.5"}, "half.png");
        QCOMPARE(half.size(), QSize(160, 90));
        COMPARE_PIXEL(half, 150, 45, Qt::blue, 0);
        // Through the zones: only the left half of the frame is a zone.
        const QImage mapped = rendered({zoned, "--scene", "1"}, "zoned.png");
        COMPARE_PIXEL(mapped, 10, 90, Qt::red, 0);
        COMPARE_PIXEL(mapped, 310, 90, Qt::black, 0);
    }

    void defaultOutputFile()
    {
        // Started by hand rather than through runCli(), because without --out the picture goes to
        // frame.png in the working directory, which therefore has to be the test's folder.
        QProcess p;
        p.setWorkingDirectory(dir.path());
        support::startCli(p, {"render", show, "--scene", "2"});
        // Waiting comes before the exit code is read; the code of a process still running means
        // nothing.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        COMPARE_PIXEL(QImage(dir.filePath("frame.png")), 5, 5, Qt::green, 0);
    }

    // Scene 2 into scene 1: the project's wipe, an explicit kind, and the ends of the range.
    void transition_data()
    {
        // --scene names the incoming scene and --from the outgoing one, so progress 0 shows scene
        // 2, which is green all over, and progress 1 shows scene 1, red and blue. At 0.5 the
        // wipe's edge is at x = 160: the probe at 100 has passed to scene 1 and is red, the one at
        // 220 still belongs to scene 2 and is green.
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QPoint>("probe");
        QTest::addColumn<QColor>("color");
        QTest::newRow("project wipe, left part revealed")
            << QStringList{"--from", "2", "--progress", "0.5"} << QPoint(100, 90) << QColor(Qt::red);
        QTest::newRow("project wipe, right part still outgoing")
            << QStringList{"--from", "2", "--progress", "0.5"} << QPoint(220, 90) << QColor(Qt::green);
        QTest::newRow("black at half way") << QStringList{"--from", "2", "--transition", "black", "--progress", "0.5"}
                                           << QPoint(100, 90) << QColor(Qt::black);
        QTest::newRow("start shows the outgoing scene")
            << QStringList{"--from", "2", "--transition", "circle", "--progress", "0"} << QPoint(160, 90)
            << QColor(Qt::green);
        QTest::newRow("end shows the program") << QStringList{"--from", "2", "--transition", "fade", "--progress", "1"}
                                               << QPoint(300, 90) << QColor(Qt::blue);
    }
    void transition()
    {
        QFETCH(QStringList, options);
        QFETCH(QPoint, probe);
        QFETCH(QColor, color);
        // The options follow the fixed arguments, so each row adds only what differs from a plain
        // still of scene 1.
        const QImage frame = rendered(QStringList{show, "--scene", "1"} + options, "transition.png");
        // One step of deviation is allowed, since a transition computes its colours by mixing and
        // may round.
        COMPARE_PIXEL(frame, probe.x(), probe.y(), color, 1);
    }

    void testPatterns_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QColor>("corner");
        QTest::newRow("grid") << "1" << QColor(150, 18, 12);
        QTest::newRow("blue") << "4" << QColor(Qt::blue);
        // Code 0 stands for no pattern, so the scene itself shows through and the corner has the
        // red of its left half.
        QTest::newRow("none") << "0" << QColor(Qt::red);
    }
    void testPatterns()
    {
        QFETCH(QString, code);
        QFETCH(QColor, corner);
        // The zoned project is used here, and the probe at (10, 10) is inside its only zone, which
        // covers x from 0 to 160. A probe in the right half would fall outside that zone.
        const QImage frame = rendered({zoned, "--scene", "1", "--test-pattern", code}, "pattern.png");
        COMPARE_PIXEL(frame, 10, 10, corner, 0);
    }

    // --frames prints the timing line, with the time readying the scenes took before, and writes the last frame.
    void frames()
    {
        // Progress 0 is where the first frame stands, and each later frame moves the transition on
        // by one frame's time. The twelfth frame is therefore 11 steps in, not 12.
        const support::CliRun r = runCli(
            {show, "--scene", "1", "--from", "2", "--progress", "0", "--frames", "12", "--out", out("frames.png")});
        QCOMPARE(r.code, 0);
        // The pattern is anchored at both ends and includes the line break, so any other text on
        // standard output fails the test too. The text received is printed on failure.
        QVERIFY2(
            QRegularExpression("^mean \\d+\\.\\d ms, slowest \\d+\\.\\d ms, 95th percentile \\d+\\.\\d ms, readied in "
                               "\\d+\\.\\d ms\\n$")
                .match(r.out)
                .hasMatch(),
            qPrintable(r.out));
        // 11 frames of 1/30 s into an 800 ms wipe: about 45 % of the width revealed.
        const QImage last = QImage(out("frames.png")).convertToFormat(QImage::Format_RGB32);
        // 11 / 30 s is 367 ms, and 367 / 800 of 320 pixels puts the edge near x = 147. The probes
        // at 60 and 250 leave wide room on both sides, so a small change in the timing would not
        // upset them.
        COMPARE_PIXEL(last, 60, 90, Qt::red, 0);
        COMPARE_PIXEL(last, 250, 90, Qt::green, 0);
    }

    // A video layer shows the frame its player delivers for the scene time.
    void video()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test video");
        QProcess ffmpeg;
        // Joins one second of red and one second of lime into a two second clip. The second colour
        // has to be lime, because ffmpeg's green is the darker 0, 128, 0 while Qt::green is 0,
        // 255, 0. With -y ffmpeg overwrites an existing file instead of asking.
        ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=64x36:duration=1:rate=25",
                                "-f", "lavfi", "-i", "color=c=lime:size=64x36:duration=1:rate=25", "-filter_complex",
                                "[0:v][1:v]concat=n=2:v=1:a=0", "-pix_fmt", "yuv420p", dir.filePath("clip.mp4")});
        QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
        // 0.3 s falls in the red second and 1.5 s in the lime one, both well away from the change
        // at 1 s. The allowed deviation of 24 makes room for the loss in video compression and
        // colour conversion.
        const QImage early = rendered({show, "--scene", "3", "--time", "0.3"}, "video-early.png");
        COMPARE_PIXEL(early, 160, 90, Qt::red, 24);
        const QImage late = rendered({show, "--scene", "3", "--time", "1.5"}, "video-late.png");
        COMPARE_PIXEL(late, 160, 90, Qt::green, 24);
    }

    // Makes a clip with ffmpeg in the test's folder; false when it could not.
    bool makeClip(const QString &name, const QStringList &args)
    {
        // The arguments given are inputs and encoder options; the file name is added last because
        // ffmpeg takes its output there. The result is returned rather than checked here, since
        // QVERIFY leaves a method by a plain return and so only works in void ones.
        QProcess ffmpeg;
        ffmpeg.start("ffmpeg", QStringList{"-v", "error", "-y"} + args + QStringList{dir.filePath(name)});
        // waitForFinished() is also false when ffmpeg did not start or ran out of time, and the
        // exit code is then not looked at.
        return ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0;
    }
    // A 320 x 180 show of one scene: halves.png under the given video layers.
    QString videoShow(const QString &name, const QList<Layer> &videos)
    {
        Project project;
        project.width = 320;
        project.height = 180;
        // Layers are drawn in list order, so the picture comes first and lies under the videos.
        // Wherever a video is missing or clear, its red or blue shows.
        QList<Layer> layers{imageLayer(dir.filePath("halves.png"), QRectF(0, 0, 320, 180))};
        layers += videos;
        project.scenes = {sceneWith("Phim", layers)};
        const QString file = dir.filePath(name + ".lmvx");
        // An empty name tells the caller that the project could not be saved.
        return saveProjectFile(project, file) ? file : QString();
    }
    // Builds the layer without looking at the file, so tests can also name files that are missing
    // or are no video. The name given is what error lines about the layer begin with.
    static Layer videoLayer(const QString &name, const QString &path, const QRectF &rect)
    {
        Layer clip;
        clip.id = newId();
        clip.type = LayerType::Video;
        clip.name = name;
        clip.path = path;
        clip.rect = rect;
        return clip;
    }

    // --time T shows the frame whose span holds T: a clip whose frames show their number in binary stripes.
    void videoFrameAtTime_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QStringList>("more");
        QTest::addColumn<int>("frame");
        // The expected number is the time within the 4 s clip times 30, rounded down. 2.5 s gives
        // 75, 3.99 s gives 119.7 and so 119, 4 s starts over at 0, and 7.0 s is 3 s into the
        // second pass, frame 90. With --frames 4 from 3.95 s the last picture is 3 / 30 s later,
        // at 4.05 s, which is 0.05 s into the second pass: 1.5 and so frame 1.
        QTest::newRow("2.5 s, between key frames") << "2.5" << 1.0 << QStringList() << 75;
        QTest::newRow("2.5 s at half scale") << "2.5" << 0.5 << QStringList() << 75;
        QTest::newRow("just before the loop point") << "3.99" << 1.0 << QStringList() << 119;
        QTest::newRow("the loop point") << "4" << 1.0 << QStringList() << 0;
        QTest::newRow("second pass") << "7.0" << 1.0 << QStringList() << 90;
        QTest::newRow("the last of 4 frames from 3.95 s") << "3.95" << 1.0 << QStringList{"--frames", "4"} << 1;
    }
    void videoFrameAtTime()
    {
        QFETCH(QString, time);
        QFETCH(double, scale);
        QFETCH(QStringList, more);
        QFETCH(int, frame);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test video");
        // The clip is made for the first row that gets here and used again by the others.
        if (!QFile::exists(dir.filePath("count.mp4")))
            QVERIFY(makeClip("count.mp4", {"-f", "lavfi", "-i", "nullsrc=size=256x64:rate=30:duration=4", "-vf",
                                           "geq=lum='255*mod(floor(N/pow(2,floor(X/32))),2)':cb=128:cr=128",
                                           "-pix_fmt", "yuv420p", "-g", "60"}));
        const QString file = videoShow("count", {videoLayer("v1", dir.filePath("count.mp4"), QRectF(0, 0, 320, 180))});
        const QImage image =
            rendered(QStringList{file, "--scene", "1", "--time", time, "--scale", QString::number(scale)} + more,
                     "count.png");
        // A null image has no pixels to read, so a failed render has to stop the test before the
        // loop.
        QVERIFY(!image.isNull());
        int n = 0;
        // Reads each stripe at its centre, (2 * bit + 1) sixteenths of the width, which works at
        // either scale: x = 20, 60, 100 and so on at width 320, and 10, 30, 50 at 160. Frame 75
        // has stripes 0, 1, 3 and 6 white: 1 + 2 + 8 + 64.
        for (int bit = 0; bit < 8; ++bit)
            n |= (qGray(image.pixel(image.width() * (2 * bit + 1) / 16, image.height() / 2)) > 128) << bit;
        QCOMPARE(n, frame);
    }

    // HAP, HAP Q and HAP Alpha play; HAP Alpha is drawn with its transparency over the layer below (halves.png: red
    // on the left, blue on the right). The clips are blue, HAP Alpha's left half clear and its right half lime.
    void hap_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QColor>("left");
        QTest::addColumn<QColor>("right");
        QTest::newRow("hap") << "hap" << QColor(Qt::blue) << QColor(Qt::blue);
        QTest::newRow("hap q") << "hap_q" << QColor(Qt::blue) << QColor(Qt::blue);
        // The clear left half lets the red of halves.png through; on the right, lime hides its
        // blue.
        QTest::newRow("hap alpha") << "hap_alpha" << QColor(Qt::red) << QColor(Qt::green);
    }
    void hap()
    {
        QFETCH(QString, format);
        QFETCH(QColor, left);
        QFETCH(QColor, right);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test video");
        const QString name = format + ".mov";
        // For the alpha format, geq sets alpha to 0 where X is below 32 and to 255 from there on,
        // so the border is the middle of the 64 pixel picture. The format=rgba step before it
        // provides the alpha channel that is written. Both sides of the size are multiples of 4,
        // which the HAP encoder requires.
        const QString source = format == "hap_alpha"
                                   ? "color=c=lime:size=64x36:rate=25:duration=1,format=rgba,"
                                     "geq=r='0':g='255':b='0':a='if(lt(X,32),0,255)'"
                                   : "color=c=blue:size=64x36:rate=25:duration=1";
        QVERIFY(makeClip(name, {"-f", "lavfi", "-i", source, "-c:v", "hap", "-format", format}));
        const QString file = videoShow(format, {videoLayer("v1", dir.filePath(name), QRectF(0, 0, 320, 180))});
        const support::CliRun r = runCli({file, "--scene", "1", "--out", out(format + ".png")});
        QCOMPARE(r.code, 0);
        // An exit code of 0 is not proof that the clip played, as a layer that cannot be played
        // leaves the code at 0 and is only named on standard error.
        QCOMPARE(r.err, QString());
        const QImage image = QImage(out(format + ".png")).convertToFormat(QImage::Format_RGB32);
        COMPARE_PIXEL(image, 40, 90, left, 8);
        COMPARE_PIXEL(image, 280, 90, right, 8);
    }

    // Each video layer that cannot be played is named once on standard error with its reason; the rest is drawn.
    void unplayableVideoReported()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test video");
        QVERIFY(makeClip("good.mp4", {"-f", "lavfi", "-i", "color=c=lime:size=64x36:duration=1:rate=25", "-pix_fmt",
                                      "yuv420p"}));
        QFile good(dir.filePath("good.mp4"));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QFile cut(dir.filePath("cut.mp4"));
        // The first 600 bytes keep the start of a real MP4 file, so this case differs from
        // notes.mov, which never was a video.
        QVERIFY(cut.open(QIODevice::WriteOnly) && cut.write(good.read(600)) == 600);
        // Closing writes out what is still buffered; the command reads the file from another
        // process and would otherwise find it incomplete.
        cut.close();
        QFile text(dir.filePath("notes.mov"));
        QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a video\n") > 0);
        text.close();
        // gone.mp4 is never created. The three bad layers cover only the top left 100 x 50 pixels,
        // while v4 covers x from 220 and y from 130, so the probe at (10, 90) sees the picture
        // alone and the one at (300, 160) sees the good clip.
        const QString file = videoShow(
            "bad", {videoLayer("v1", dir.filePath("cut.mp4"), QRectF(0, 0, 100, 50)),
                    videoLayer("v2", dir.filePath("gone.mp4"), QRectF(0, 0, 100, 50)),
                    videoLayer("v3", dir.filePath("notes.mov"), QRectF(0, 0, 100, 50)),
                    videoLayer("v4", dir.filePath("good.mp4"), QRectF(220, 130, 100, 50))});
        const support::CliRun r = runCli({file, "--scene", "1", "--out", out("bad.png")});
        QCOMPARE(r.code, 0);
        // The whole text is compared, so the lines must come in layer order, and a word about v4
        // or a second line for one layer would fail.
        QCOMPARE(r.err, QString("v1: cut.mp4: not a video file this program reads\n"
                                "v2: gone.mp4: no such file\n"
                                "v3: notes.mov: not a video file this program reads\n"));
        const QImage image = QImage(out("bad.png")).convertToFormat(QImage::Format_RGB32);
        COMPARE_PIXEL(image, 10, 90, Qt::red, 0);
        COMPARE_PIXEL(image, 300, 160, Qt::green, 24);
    }

    // Far more video layers than may play at once: no abort, a word for each one left out, memory bounded by the
    // players that run.
    void manyVideoLayers()
    {
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test video");
        QVERIFY(makeClip("long.mp4", {"-f", "lavfi", "-i", "testsrc=size=320x180:duration=60:rate=30", "-pix_fmt",
                                      "yuv420p", "-preset", "ultrafast"}));
        QList<Layer> videos;
        // Lays the hundred layers out as a 10 x 10 grid of 32 x 18 cells that fills the frame.
        // Layer i = 57, named v58, is in column 7 and row 5, at (224, 90).
        for (int i = 0; i < 100; ++i)
            videos.append(videoLayer(QString("v%1").arg(i + 1), dir.filePath("long.mp4"),
                                     QRectF(i % 10 * 32, i / 10 * 18, 32, 18)));
        const QString file = videoShow("many", videos);
        const support::CliRun r = runCli({file, "--scene", "1", "--frames", "30", "--out", out("many.png")});
        QCOMPARE(r.code, 0);
        // Besides the one line that says how many of the scene's layers are drawn.
        const QStringList lines = r.err.split('\n', Qt::SkipEmptyParts).filter("videos at once");
        // Each layer above the limit must have its own line. The first such line names the layer
        // right after the limit, which shows that players go to the layers in list order.
        QCOMPARE(lines.size(), 100 - limits::kVideoPlayersMax);
        QCOMPARE(lines.first(), QString("v%1: long.mp4: more than %2 videos at once; not played")
                                    .arg(limits::kVideoPlayersMax + 1)
                                    .arg(limits::kVideoPlayersMax));
        struct rusage usage;
        // For finished children the system reports the largest single one, not their sum. That
        // takes in the ffmpeg runs and the earlier renders of this test program too, so each of
        // them has to stay under the bound of 1 GiB.
        QCOMPARE(getrusage(RUSAGE_CHILDREN, &usage), 0);
        QVERIFY2(usage.ru_maxrss < 1024 * 1024, qPrintable(QString::number(usage.ru_maxrss))); // kilobytes
    }

    // A video layer whose file no player may open (a FIFO would block the open for ever, a huge picture would be
    // decoded whole) draws nothing; the rest of the scene renders at once.
    void unplayableVideo_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("huge picture") << "huge";
    }
    void unplayableVideo()
    {
        QFETCH(QString, kind);
        Layer clip;
        clip.id = newId();
        clip.type = LayerType::Video;
        clip.path = dir.filePath(kind == "fifo" ? "pipe.mp4" : "huge.png");
        // The layer covers the upper half of the frame and the probes at y = 40 are inside it, so
        // anything it drew would hide the picture below.
        clip.rect = QRectF(0, 0, 320, 90);
        // mkfifo fails when the name is already taken.
        QFile::remove(clip.path);
        if (kind == "fifo") {
            QProcess mkfifo;
            mkfifo.start("mkfifo", {clip.path});
            QVERIFY(mkfifo.waitForFinished(10000) && mkfifo.exitCode() == 0);
        } else {
            QFile file(clip.path);
            // A header that claims 30000 x 30000 is enough: the size is known before any picture
            // data, so no huge file has to be written. The file closes at the end of this block,
            // before the command reads it.
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(fixtures::pngHeader(30000, 30000)) > 0);
        }
        Project project;
        project.width = 320;
        project.height = 180;
        project.scenes = {sceneWith("Phim", {imageLayer(dir.filePath("halves.png"), QRectF(0, 0, 320, 180)), clip})};
        const QString file = dir.filePath(kind + ".lmvx");
        QVERIFY(saveProjectFile(project, file));
        const QImage frame = rendered({file, "--scene", "1"}, kind + ".png");
        // A null image, as returned for a failed run, has size 0 x 0 and stops here.
        QCOMPARE(frame.size(), QSize(320, 180));
        COMPARE_PIXEL(frame, 10, 40, Qt::red, 0);
        COMPARE_PIXEL(frame, 310, 40, Qt::blue, 0);
    }

    // Pictures up to the largest frame are drawn, above the image reader's own limit too; a larger or damaged one
    // is left out with one line naming the layer and the file.
    void pictures_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("drawn");
        QTest::addColumn<QString>("err");
        // 6000 x 6000 pixels at 4 bytes each are 144 million bytes, more than the 128 MB that Qt's
        // image reader allows by default.
        QTest::newRow("6000 x 6000, above 128 MB decoded") << "big" << QColor(Qt::green) << "";
        // The @ stands for the picture's path, which pictures() fills in. The frame is black in
        // the rows that fail because the scene has no other layer.
        QTest::newRow("9000 x 9000, above the largest frame")
            << "huge" << QColor(Qt::black)
            << "layer \"Still\": the picture @ is 9000 x 9000 pixels, more than a frame can show; not drawn\n";
        const QString damaged =
            "layer \"Still\": cannot read the picture @ (its data is damaged or cut short); not drawn\n";
        QTest::newRow("cut short") << "cut" << QColor(Qt::black) << damaged;
        QTest::newRow("cut before its end chunk") << "endless" << QColor(Qt::black) << damaged;
        QTest::newRow("image data altered") << "altered" << QColor(Qt::black) << damaged;
        // Some writers leave out the end's checksum; the decoder lets that pass.
        QTest::newRow("end checksum left out") << "unsigned" << QColor(Qt::green) << "";
    }
    void pictures()
    {
        QFETCH(QString, kind);
        QFETCH(QColor, drawn);
        QFETCH(QString, err);
        const QString path = dir.filePath(kind + "-still.png");
        if (kind == "big") {
            QVERIFY(solid(6000, 6000, Qt::green).save(path));
        } else {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            if (kind == "huge") {
                QVERIFY(file.write(fixtures::pngHeader(9000, 9000)) > 0);
            } else {
                QByteArray bytes;
                QBuffer buffer(&bytes);
                // Quality 100 is Qt's lightest PNG compression, so the file is long enough for
                // half of it to end amid the picture data.
                QVERIFY(buffer.open(QIODevice::WriteOnly) && solid(64, 36, Qt::green).save(&buffer, "PNG", 100));
                // The end chunk: length, "IEND", checksum.
                QVERIFY(bytes.endsWith(QByteArray::fromHex("0000000049454e44ae426082")));
                // The changes are all relative to the 12 byte end chunk checked above: chopping 12
                // removes it whole, chopping 4 only its checksum. The altered case keeps the
                // length and flips one bit in the fifth byte of the picture data, as the data
                // starts 4 bytes after the start of the IDAT tag.
                if (kind == "cut")
                    bytes = bytes.left(bytes.size() / 2);
                else if (kind == "endless")
                    bytes.chop(12);
                else if (kind == "unsigned")
                    bytes.chop(4);
                else if (kind == "altered")
                    bytes[bytes.indexOf("IDAT") + 8] = char(bytes.at(bytes.indexOf("IDAT") + 8) ^ 0x40);
                QVERIFY(file.write(bytes) > 0);
            }
        }
        Layer still = imageLayer(path, QRectF(0, 0, 320, 180));
        still.name = "Still";
        Project project;
        project.width = 320;
        project.height = 180;
        project.scenes = {sceneWith("Ảnh", {still})};
        const QString file = dir.filePath(kind + "-still.lmvx");
        QVERIFY(saveProjectFile(project, file));
        const support::CliRun r = runCli({file, "--scene", "1", "--out", out(kind + "-still-frame.png")});
        QCOMPARE(r.code, 0);
        // The tool's own line alone: nothing of the decoder's.
        QCOMPARE(r.err, QString(err).replace('@', path));
        COMPARE_PIXEL(QImage(out(kind + "-still-frame.png")).convertToFormat(QImage::Format_RGB32), 160, 90, drawn, 0);
    }

    // A hostile value renders as its bound does, and counts beyond what is drawn render as the bound's worth; each
    // pair of projects differs only there.
    void boundsAsDrawn_data()
    {
        QTest::addColumn<QJsonObject>("hostile");
        QTest::addColumn<QJsonObject>("bounded");
        // Inside this method show is this lambda, not the member holding the project's path.
        auto show = [](const QJsonArray &layers, const QJsonArray &zones = {}) {
            return QJsonObject{{"format", "kv-lumivane"},
                               {"width", 320},
                               {"height", 180},
                               {"zones", zones},
                               {"scenes", QJsonArray{QJsonObject{{"name", "S"}, {"layers", layers}}}}};
        };
        auto text = [](int outline) {
            return QJsonObject{{"type", 3}, {"text", "Hi"}, {"fontSize", 20}, {"outlineWidth", outline},
                               {"x", 0},    {"y", 0},       {"w", 40},        {"h", 20}};
        };
        // The bounds for the outline, speed and border width are written out here as 100, 100 and
        // 500, so these rows have to follow if the renderer's bounds change. The rows for layers,
        // effects and zones take theirs from limits.
        QTest::newRow("outline width 10^6") << show({text(1000000)}) << show({text(100)});
        auto effect = [](double speed) {
            return QJsonObject{{"type", 4}, {"effect", "plasma"}, {"speed", speed}, {"w", 320}, {"h", 180}};
        };
        QTest::newRow("speed 1e308") << show({effect(1e308)}) << show({effect(100)});
        QTest::newRow("speed -1e308") << show({effect(-1e308)}) << show({effect(-100)});
        auto zone = [](int width, double speed) {
            return QJsonObject{{"x", 0},
                               {"y", 0},
                               {"w", 320},
                               {"h", 180},
                               {"border", QJsonObject{{"style", "rainbow"}, {"width", width}, {"speed", speed}}}};
        };
        const QJsonArray fill{effect(1)};
        QTest::newRow("border width 10^9 and speed 1e300")
            << show(fill, {zone(1000000000, 1e300)}) << show(fill, {zone(500, 100)});
        // Layers past the bound are full-frame effects that would cover everything.
        QJsonArray layers;
        // Each text layer shows its own number 4 pixels further right, so dropping or reordering
        // one of them would change the picture.
        for (int i = 0; i < limits::kSceneLayersMax; ++i)
            layers.append(QJsonObject{{"type", 3}, {"text", QString::number(i)}, {"x", i * 4}, {"w", 40}, {"h", 40}});
        QJsonArray more = layers;
        for (int i = 0; i < 6; ++i)
            more.append(effect(1));
        QTest::newRow("layers beyond the bound") << show(more) << show(layers);
        // Effects past their bound would cover the ones below.
        QJsonArray effects;
        for (int i = 0; i < limits::kSceneEffectsMax; ++i)
            effects.append(effect(1));
        QJsonArray moreEffects = effects;
        // The extra effect is of another kind than the plasma below it; one more plasma at the
        // same speed could be drawn without the pictures differing.
        moreEffects.append(QJsonObject{{"type", 4}, {"effect", "bars"}, {"w", 320}, {"h", 180}});
        QTest::newRow("effects beyond their bound") << show(moreEffects) << show(effects);
        // Zones past the bound would show the picture where only the first zones leave black.
        QJsonArray zones;
        // Places 2 x 2 zones 4 pixels apart, 32 to a row; zone 33 is at (4, 4). The gaps stay
        // black, so the full frame zone added next could not go unnoticed.
        for (int i = 0; i < limits::kZonesMax; ++i)
            zones.append(QJsonObject{{"x", i % 32 * 4}, {"y", i / 32 * 4}, {"w", 2}, {"h", 2}});
        QJsonArray moreZones = zones;
        moreZones.append(QJsonObject{{"x", 0}, {"y", 0}, {"w", 320}, {"h", 180}});
        QTest::newRow("zones beyond the bound") << show(fill, moreZones) << show(fill, zones);
        // An outline of scattered points criss-crossing the zone is drawn as its evenly kept points alone.
        Zone scattered;
        scattered.shape = ZoneShape::Polygon;
        scattered.points = support::scatteredPoints(20000, 11);
        // Asks the model how many of the points are drawn, so the expected outline follows that
        // count without a number written here.
        const qsizetype kept = drawnZonePoints(scattered);
        QJsonArray allPoints, keptPoints;
        for (int i = 0; i < scattered.points.size(); ++i)
            allPoints.append(QJsonArray{scattered.points.at(i).x(), scattered.points.at(i).y()});
        for (qsizetype i = 0; i < kept; ++i) {
            // Picks point i * size / kept, rounded down, which spreads the kept points evenly over
            // the outline. If 8000 of 20000 were kept, the step would be 2.5 and the indexes 0, 2,
            // 5, 7 and so on. The frames are compared exactly, so this must choose the same points
            // as the renderer.
            const QPointF &p = scattered.points.at(qsizetype(double(i) * double(scattered.points.size()) / double(kept)));
            keptPoints.append(QJsonArray{p.x(), p.y()});
        }
        auto polygon = [](const QJsonArray &points) {
            return QJsonObject{{"shape", 2},
                               {"x", 10},
                               {"y", 10},
                               {"w", 300},
                               {"h", 160},
                               {"points", points},
                               {"border", QJsonObject{{"style", "rainbow"}, {"width", 4}}}};
        };
        QTest::newRow("outline of scattered points")
            << show(fill, {polygon(allPoints)}) << show(fill, {polygon(keptPoints)});
    }
    void boundsAsDrawn()
    {
        QFETCH(QJsonObject, hostile);
        QFETCH(QJsonObject, bounded);
        const QString tag = QTest::currentDataTag();
        QList<QImage> frames;
        // Both projects are rendered at the same scene time, so moving effects stand at the same
        // phase. The time is not 0, where a wrong speed could go unseen. The number in the file
        // names is the count of frames so far, 0 for the first project and 1 for the second.
        for (const QJsonObject &root : {hostile, bounded}) {
            const QString file = dir.filePath(QString("bounds-%1.lmvx").arg(frames.size()));
            support::writeJson(file, root);
            frames.append(
                rendered({file, "--scene", "1", "--time", "1.5"}, QString("bounds-%1.png").arg(frames.size())));
            // Two failed renders would give two null images, which compare as equal, so each has
            // to be ruled out first.
            QVERIFY(!frames.last().isNull());
        }
        // Every pixel has to match, with no deviation allowed; the row's name is printed when they
        // do not.
        QVERIFY2(frames.at(0) == frames.at(1), qPrintable(tag));
    }

    // The picture is written in the format its name asks for.
    void outputFormats_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("png") << "out.png" << QByteArray("png");
        QTest::newRow("jpg") << "out.jpg" << QByteArray("jpeg");
        QTest::newRow("JPEG upper case") << "out.JPEG" << QByteArray("jpeg");
        QTest::newRow("bmp") << "out.bmp" << QByteArray("bmp");
    }
    void outputFormats()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const support::CliRun r = runCli({show, "--scene", "2", "--out", out(name)});
        QCOMPARE(r.code, 0);
        QImageReader reader(out(name));
        // Makes the reader go by the file's content, so a PNG written under the name out.jpg would
        // be found out instead of being taken for what its suffix says.
        reader.setDecideFormatFromContent(true);
        QCOMPARE(reader.format(), format);
        // The deviation of 8 is for JPEG, which does not keep colours exactly.
        COMPARE_PIXEL(reader.read().convertToFormat(QImage::Format_RGB32), 5, 5, Qt::green, 8);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        // Code 2 is for arguments that are wrong in themselves, code 1 for arguments in order
        // whose work then fails, such as a missing project or a scene the show does not have. Each
        // row keeps the rest of its line valid: the progress of 1.5 comes with a --from, so only
        // its range can be at fault.
        QTest::newRow("no arguments") << QStringList{} << 2;
        QTest::newRow("no scene") << QStringList{"SHOW"} << 2;
        QTest::newRow("scene not a number") << QStringList{"SHOW", "--scene", "one"} << 2;
        QTest::newRow("scene 0") << QStringList{"SHOW", "--scene", "0"} << 2;
        QTest::newRow("option without value") << QStringList{"SHOW", "--scene"} << 2;
        QTest::newRow("unknown option") << QStringList{"SHOW", "--scene", "1", "--fast", "1"} << 2;
        QTest::newRow("two projects") << QStringList{"SHOW", "SHOW", "--scene", "1"} << 2;
        QTest::newRow("negative time") << QStringList{"SHOW", "--scene", "1", "--time", "-1"} << 2;
        QTest::newRow("zero scale") << QStringList{"SHOW", "--scene", "1", "--scale", "0"} << 2;
        QTest::newRow("progress above 1")
            << QStringList{"SHOW", "--scene", "1", "--from", "2", "--progress", "1.5"} << 2;
        QTest::newRow("progress without from") << QStringList{"SHOW", "--scene", "1", "--progress", "0.5"} << 2;
        QTest::newRow("from without progress") << QStringList{"SHOW", "--scene", "1", "--from", "2"} << 2;
        QTest::newRow("transition alone") << QStringList{"SHOW", "--scene", "1", "--transition", "fade"} << 2;
        QTest::newRow("pattern 6") << QStringList{"SHOW", "--scene", "1", "--test-pattern", "6"} << 2;
        QTest::newRow("no frames") << QStringList{"SHOW", "--scene", "1", "--frames", "0"} << 2;
        QTest::newRow("scene beyond the show") << QStringList{"SHOW", "--scene", "4"} << 1;
        QTest::newRow("from beyond the show")
            << QStringList{"SHOW", "--scene", "1", "--from", "9", "--progress", "0"} << 1;
        QTest::newRow("missing project") << QStringList{"MISSING", "--scene", "1"} << 1;
        QTest::newRow("not a project") << QStringList{"PNG", "--scene", "1"} << 1;
        QTest::newRow("unwritable output") << QStringList{"SHOW", "--scene", "1", "--out", "NOWHERE"} << 1;
        QTest::newRow("output format not written") << QStringList{"SHOW", "--scene", "1", "--out", "frame.gif"} << 2;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        // The words in capitals stand for paths in the temporary folder. The patterns are
        // anchored, so only a whole argument is replaced, never part of one. NOWHERE becomes a
        // file in a folder that does not exist.
        args.replaceInStrings(QRegularExpression("^SHOW$"), show);
        args.replaceInStrings(QRegularExpression("^MISSING$"), dir.filePath("gone.lmvx"));
        args.replaceInStrings(QRegularExpression("^PNG$"), dir.filePath("green.png"));
        args.replaceInStrings(QRegularExpression("^NOWHERE$"), dir.filePath("no/such/folder/x.png"));
        const support::CliRun r = runCli(args);
        QCOMPARE(r.code, code);
        QVERIFY(!r.err.isEmpty());
        // The usage text must come with code 2 and must be absent with code 1, so one comparison
        // checks both directions.
        QCOMPARE(r.err.contains("usage:"), code == 2);
        QVERIFY(r.out.isEmpty());
    }
};

// Supplies main(), which creates the application object and runs the class. Since the class with
// Q_OBJECT is defined in a .cpp file, its generated meta-object code has to be included after it,
// or the slots would not be found at link time.
QTEST_MAIN(TestCliRender)
#include "tst_cli_render.moc"
