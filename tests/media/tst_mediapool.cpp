#include "media/mediapool.h"
#include "media/soundsync.h"
#include "model/limits.h"
#include "tests/support/files.h"
#include "tests/support/pixels.h"
#include "tests/support/pngheader.h"

#include <QAudioOutput>
#include <QFile>
#include <QMediaPlayer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <sys/stat.h>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <atomic>

// fixtures/oriented.jpg: a 16 x 8 JPEG, left half red and right half blue, whose EXIF orientation (6, "right top")
// says it is shown turned a quarter clockwise: 8 x 16, red on top.

using support::writeFile;

namespace {

// The counting clip: 64 x 16, 30 frames a second, 4 s; frame n shows n in binary, bit b as the stripe of columns
// 8b..8b+7, white for 1 (stripes survive the compression).
int frameNumber(const QImage &image)
{
    if (image.isNull())
        return -1;
    int n = 0;
    for (int bit = 0; bit < 8; ++bit)
        n |= (qGray(image.pixel(image.width() * (2 * bit + 1) / 16, image.height() / 2)) > 128) << bit;
    return n;
}

Layer layer(LayerType type, const QString &path, bool loop = true)
{
    Layer l;
    l.id = newId();
    l.type = type;
    l.path = path;
    l.loop = loop;
    return l;
}

Scene scene(const QList<Layer> &layers)
{
    Scene s;
    s.id = newId();
    s.layers = layers;
    return s;
}

// The picture of a video layer over rect, played alone on a clock of its own from 0 to seconds, as drawn at scale.
QImage playedTo(const QString &path, const QRectF &rect, double scale, double seconds)
{
    double clock = 0;
    MediaPool pool;
    pool.setTimeSource([&clock] { return clock; });
    Layer clip = layer(LayerType::Video, path);
    clip.rect = rect;
    const Scene live = scene({clip});
    pool.sync(&live, nullptr, nullptr);
    pool.image(clip, scale); // the frames decoded ahead from now on are of that size
    clock = seconds;
    pool.settle(live, scale, 10000);
    return pool.image(clip, scale);
}

} // namespace

class TestMediaPool : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString video, otherVideo, audio, broken, counting;

    bool ffmpeg(const QStringList &args, const QString &out)
    {
        QProcess p;
        p.start("ffmpeg", QStringList{"-v", "error", "-y"} + args + QStringList{out});
        return p.waitForFinished(30000) && p.exitCode() == 0 && QFile::exists(out);
    }

    // A 2-second clip with a 440 Hz tone, made once; empty when ffmpeg cannot make it.
    QString soundClip()
    {
        const QString path = dir.filePath("sound.mp4");
        if (QFile::exists(path) ||
            ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=2:size=64x36:rate=25", "-f", "lavfi", "-i",
                    "sine=frequency=440:duration=2", "-c:a", "aac", "-pix_fmt", "yuv420p", "-shortest"},
                   path))
            return path;
        return QString();
    }

    QString still(const QString &name, const QColor &color, QImage::Format format = QImage::Format_RGB32)
    {
        QImage image(6, 4, format);
        image.fill(color);
        return support::saveImage(dir.filePath(name), image);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test media (tools/setup.sh installs it)");
        video = dir.filePath("clip.mp4");
        otherVideo = dir.filePath("red.mp4");
        audio = dir.filePath("tone.wav");
        broken = dir.filePath("broken.mp4");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=duration=3:size=160x120:rate=25", "-pix_fmt", "yuv420p"}, video));
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "color=c=red:size=96x64:duration=2:rate=25", "-pix_fmt", "yuv420p"},
                       otherVideo));
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=0.6"}, audio));
        counting = dir.filePath("count.mp4");
        QVERIFY(
            ffmpeg({"-f", "lavfi", "-i", "nullsrc=size=64x16:rate=30:duration=4", "-vf",
                    "geq=lum='255*mod(floor(N/pow(2,floor(X/8))),2)':cb=128:cr=128", "-pix_fmt", "yuv420p", "-g", "45"},
                   counting));
        QFile source(video);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY(writeFile(broken, source.read(700))); // a header and nothing playable
    }

    // One decode per path, shared by every layer that shows the file, for the life of the pool.
    void stillsDecodedOnce()
    {
        const QString path = still("once.png", Qt::green);
        MediaPool pool;
        const QImage first = pool.image(layer(LayerType::Image, path));
        QCOMPARE(first.pixel(0, 0), qRgb(0, 255, 0));
        QCOMPARE(first.format(), QImage::Format_RGB32);
        still("once.png", Qt::red);
        const QImage second = pool.image(layer(LayerType::Image, path));
        QCOMPARE(second.cacheKey(), first.cacheKey());
    }

    // Files that cannot be decoded give a null picture once and for all, without blocking.
    void undecodableStills_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("missing") << "missing.png" << QByteArray();
        QTest::newRow("text named png") << "text.png" << QByteArray("this is not a picture\n");
        QTest::newRow("empty file") << "empty.jpg" << QByteArray("");
        QTest::newRow("video named png") << "movie.png" << QByteArray("video");
        QTest::newRow("folder") << "folder.png" << QByteArray("folder");
        QTest::newRow("fifo") << "pipe.png" << QByteArray("fifo");
    }
    void undecodableStills()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString path = dir.filePath(name);
        if (bytes == "video")
            QVERIFY(QFile::copy(video, path));
        else if (bytes == "folder")
            QVERIFY(QDir(dir.path()).mkdir(name));
        else if (bytes == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0); // opening it would wait for a writer
        else if (!name.startsWith("missing"))
            QVERIFY(writeFile(path, bytes));
        MediaPool pool;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(pool.image(layer(LayerType::Image, path)).isNull());
        QVERIFY(timer.elapsed() < 5000);
        if (bytes != "folder" && bytes != "fifo") {
            QFile::remove(path);
            QVERIFY(QFile::copy(still("good.png", Qt::blue), path));
            QVERIFY(pool.image(layer(LayerType::Image, path)).isNull()); // repaired, but not read again
        }
    }

    void truncatedStill()
    {
        QImage big(200, 200, QImage::Format_RGB32);
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x)
                big.setPixel(x, y, qRgb(x, y, x ^ y));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
        const QString path = dir.filePath("truncated.png");
        QVERIFY(writeFile(path, bytes.left(bytes.size() / 2)));
        MediaPool pool;
        const QImage image = pool.image(layer(LayerType::Image, path));
        QVERIFY(image.isNull() || image.size() == QSize(200, 200));
    }

    void exifOrientation()
    {
        MediaPool pool;
        const QImage image = pool.image(layer(LayerType::Image, LUMIVANE_MEDIA_FIXTURES "/oriented.jpg"));
        QCOMPARE(image.size(), QSize(8, 16));
        COMPARE_PIXEL(image, 4, 3, QColor(255, 0, 0), 40);
        COMPARE_PIXEL(image, 4, 12, QColor(0, 0, 255), 40);
    }

    void transparencyKept()
    {
        MediaPool pool;
        const QImage image =
            pool.image(layer(LayerType::Image, still("clear.png", QColor(0, 0, 255, 0), QImage::Format_ARGB32)));
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(qAlpha(image.pixel(1, 1)), 0);
    }

    // The program scene: a looping video and a one-shot audio both start, are heard, and the audio ends alone.
    void programScene()
    {
        MediaPool pool;
        Layer clip = layer(LayerType::Video, video, true);
        clip.volume = 0.25;
        const Layer tone = layer(LayerType::Audio, audio, false);
        const Scene live = scene({clip, tone});
        pool.sync(&live, nullptr, nullptr);
        QCOMPARE(pool.playerIds().size(), 2);
        const PlayerEntry *v = pool.entry(clip.id);
        const PlayerEntry *a = pool.entry(tone.id);
        QVERIFY(v && a);
        QVERIFY(v->audible && a->audible);
        QVERIFY(v->loop && v->decoder);
        QCOMPARE(a->player->loops(), 1);
        QCOMPARE(v->audio->volume(), 0.25f);
        QVERIFY(!v->audio->isMuted());
        QVERIFY(v->running);
        QCOMPARE(a->player->playbackState(), QMediaPlayer::PlayingState);

        QTRY_VERIFY_WITH_TIMEOUT(!pool.image(clip).isNull(), 5000);
        const QImage frame = pool.image(clip);
        QCOMPARE(frame.size(), QSize(160, 120));
        QCOMPARE(frame.format(), QImage::Format_RGB32);
        // Converted once per frame: until the next one arrives every request gets the same picture.
        QSignalSpy updated(&pool, &MediaPool::updated);
        QVERIFY(updated.wait(2000));
        QTRY_VERIFY_WITH_TIMEOUT(pool.image(clip).cacheKey() != frame.cacheKey(), 2000);

        QTRY_COMPARE_WITH_TIMEOUT(a->player->playbackState(), QMediaPlayer::StoppedState, 5000);
        QVERIFY(v->running);
        QVERIFY(pool.image(tone).isNull());
    }

    // A video's sound is played only where it is heard: the program's clip with sound, not blacked out. Silent clips,
    // previews and blackouts start no sound player at all.
    void videoSound()
    {
        const QString withSound = soundClip();
        QVERIFY(!withSound.isEmpty());
        MediaPool pool;
        const Layer live = layer(LayerType::Video, withSound), silent = layer(LayerType::Video, video),
                    preview = layer(LayerType::Video, withSound);
        const Scene program = scene({live, silent}), edited = scene({preview});
        pool.setMuted(true);
        pool.sync(&program, &edited, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!pool.image(live).isNull() && !pool.image(preview).isNull(), 5000);
        QVERIFY(!pool.entry(live.id)->player); // blacked out
        pool.setMuted(false);
        const PlayerEntry *heard = pool.entry(live.id);
        QVERIFY(heard->player);
        QVERIFY(!heard->audio->isMuted());
        QCOMPARE(heard->player->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(!pool.entry(silent.id)->player);
        QVERIFY(!pool.entry(preview.id)->player);
        pool.setMuted(true);
        QVERIFY(heard->audio->isMuted());
    }

    // How far the sound is from the picture, worked by hand, the short way round a loop point.
    void soundLead_data()
    {
        QTest::addColumn<double>("picture");
        QTest::addColumn<double>("sound");
        QTest::addColumn<bool>("loop");
        QTest::addColumn<double>("lead");
        QTest::newRow("in step") << 3.5 << 3.5 << true << 0.0;
        QTest::newRow("sound 40 ms ahead") << 3.5 << 3.54 << true << 0.04;
        QTest::newRow("third pass, sound behind") << 30.01 << 0.0 << true << -0.01;
        QTest::newRow("sound looped first") << 29.99 << 0.02 << true << 0.03;
        QTest::newRow("picture looped first") << 40.02 << 9.99 << true << -0.03;
        QTest::newRow("no loop: picture held at the end") << 12.0 << 9.9 << false << -0.1;
        QTest::newRow("no loop: no way round") << 0.1 << 9.9 << false << 9.8;
    }
    void soundLead()
    {
        QFETCH(double, picture);
        QFETCH(double, sound);
        QFETCH(bool, loop);
        QFETCH(double, lead);
        QVERIFY2(std::abs(soundsync::lead(picture, sound, 10.0, loop) - lead) < 1e-9,
                 qPrintable(QString::number(soundsync::lead(picture, sound, 10.0, loop))));
    }

    // A sound that has wandered from its picture (a lost loop point, the sound card's own clock) is brought back
    // within a frame.
    void soundFollowsThePicture()
    {
        const QString withSound = soundClip();
        QVERIFY(!withSound.isEmpty());
        MediaPool pool;
        const Layer live = layer(LayerType::Video, withSound);
        const Scene program = scene({live});
        pool.sync(&program, nullptr, nullptr);
        const PlayerEntry *heard = pool.entry(live.id);
        QTRY_VERIFY_WITH_TIMEOUT(heard->player && heard->player->playbackState() == QMediaPlayer::PlayingState &&
                                     heard->player->duration() > 0 && heard->player->position() > 0,
                                 5000);
        const auto lead = [&] {
            return soundsync::lead(pool.now() - heard->startedAt, heard->player->position() / 1000.0,
                                   heard->player->duration() / 1000.0, true);
        };
        const double picture = pool.now() - heard->startedAt;
        heard->player->setPosition(qint64(soundsync::placeInClip(picture + 0.7, 2.0, true) * 1000));
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(lead()) > 0.3, 2000);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(lead()) < 0.033, 4000);
    }

    // The edited scene's video runs muted and shows frames; its audio waits; taking it live restarts both, heard.
    void editedThenTaken()
    {
        MediaPool pool;
        const Layer clip = layer(LayerType::Video, video);
        const Layer tone = layer(LayerType::Audio, audio, false);
        const Scene edited = scene({clip, tone});
        pool.sync(nullptr, &edited, nullptr);
        const PlayerEntry *v = pool.entry(clip.id);
        const PlayerEntry *a = pool.entry(tone.id);
        QVERIFY(!v->audible && !a->audible);
        QVERIFY(v->audio->isMuted() && a->audio->isMuted());
        QVERIFY(v->running && !a->running);
        QCOMPARE(a->player->playbackState(), QMediaPlayer::StoppedState);
        QTRY_VERIFY_WITH_TIMEOUT(!pool.image(clip).isNull(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(pool.now() - v->startedAt > 0.4, 5000);

        pool.sync(&edited, &edited, nullptr); // taken live while still edited
        pool.restart(edited);
        QCOMPARE(pool.entry(clip.id), v); // kept, not recreated
        QVERIFY(v->audible && a->audible);
        QVERIFY(!v->audio->isMuted() && !a->audio->isMuted());
        QCOMPARE(a->player->playbackState(), QMediaPlayer::PlayingState);
        QVERIFY(pool.now() - v->startedAt < 0.3);
    }

    // Blackout mutes what is heard; silent players stay muted whatever the mute.
    void mute()
    {
        MediaPool pool;
        const Layer live = layer(LayerType::Video, video), preview = layer(LayerType::Video, otherVideo);
        const Scene program = scene({live}), edited = scene({preview});
        pool.setMuted(true);
        pool.sync(&program, &edited, nullptr);
        QVERIFY(pool.entry(live.id)->audio->isMuted());
        pool.setMuted(false);
        QVERIFY(!pool.entry(live.id)->audio->isMuted());
        QVERIFY(pool.entry(preview.id)->audio->isMuted());
        QVERIFY(!pool.isMuted());
    }

    // Players follow the scenes that matter; a changed file gets a new player.
    void playersFollowScenes()
    {
        MediaPool pool;
        const Layer outClip = layer(LayerType::Video, video), inClip = layer(LayerType::Video, otherVideo);
        Layer editedClip = layer(LayerType::Video, video);
        Scene outgoing = scene({outClip}), incoming = scene({inClip}), edited = scene({editedClip});
        pool.sync(&incoming, &edited, &outgoing);
        QCOMPARE(pool.playerIds().size(), 3);
        QVERIFY(!pool.entry(outClip.id)->audible);
        // The transition ends: the outgoing scene is released.
        pool.sync(&incoming, &edited, nullptr);
        QVERIFY(!pool.entry(outClip.id));
        QCOMPARE(pool.playerIds().size(), 2);
        // Another file for the edited layer: a new player for it, started at once since it is a video.
        const PlayerEntry *before = pool.entry(editedClip.id);
        QVERIFY(before);
        edited.layers[0].path = otherVideo;
        pool.sync(&incoming, &edited, nullptr);
        const PlayerEntry *after = pool.entry(editedClip.id);
        QVERIFY(after);
        QCOMPARE(after->path, otherVideo);
        QVERIFY(after->running && after->decoder);
        // Images, text and effects never get players.
        const Scene stills = scene(
            {layer(LayerType::Image, video), layer(LayerType::Text, QString()), layer(LayerType::Effect, QString())});
        pool.sync(&stills, nullptr, nullptr);
        QVERIFY(pool.playerIds().isEmpty());
    }

    // Releasing players must not hold the frame clock: three videos that just started go at once.
    void releaseDoesNotWait()
    {
        MediaPool pool;
        const Scene live = scene(
            {layer(LayerType::Video, video), layer(LayerType::Video, otherVideo), layer(LayerType::Video, broken)});
        pool.sync(&live, nullptr, nullptr);
        QTest::qWait(100);
        QElapsedTimer timer;
        timer.start();
        pool.sync(nullptr, nullptr, nullptr);
        QVERIFY(pool.playerIds().isEmpty());
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed()))); // a stall is 1 s per player
    }

    // Sources a decoder must never open or decode: opening a FIFO blocks the caller until a writer comes, and a
    // picture larger than any frame would be decoded whole. The layer shows nothing and says why.
    void unplayableSources_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("problem");
        QTest::newRow("fifo") << "fifo" << int(ClipProblem::NotAFile);
        QTest::newRow("folder") << "folder" << int(ClipProblem::NotAFile);
        QTest::newRow("device") << "device" << int(ClipProblem::NotAFile);
        QTest::newRow("missing") << "missing" << int(ClipProblem::Missing);
        QTest::newRow("huge picture") << "huge" << int(ClipProblem::TooLarge);
        QTest::newRow("header only") << "broken" << int(ClipProblem::Unreadable);
        QTest::newRow("text") << "text" << int(ClipProblem::Unreadable);
        QTest::newRow("sound only") << "sound" << int(ClipProblem::NoVideo);
    }
    void unplayableSources()
    {
        QFETCH(QString, kind);
        QFETCH(int, problem);
        QString path = dir.filePath(kind + ".mp4");
        if (kind == "fifo")
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "folder")
            QVERIFY(QDir(dir.path()).mkpath(kind + ".mp4"));
        else if (kind == "device")
            path = "/dev/zero";
        else if (kind == "huge")
            QVERIFY(writeFile(path = dir.filePath("huge.png"), fixtures::pngHeader(30000, 30000)));
        else if (kind == "broken")
            path = broken;
        else if (kind == "text")
            QVERIFY(writeFile(path, "not a video at all\n"));
        else if (kind == "sound")
            path = audio;
        MediaPool pool;
        const Layer clip = layer(LayerType::Video, path);
        const Scene live = scene({clip});
        pool.sync(&live, nullptr, nullptr);
        ClipProblem got = ClipProblem::None;
        QString detail;
        QTRY_VERIFY_WITH_TIMEOUT(pool.problem(clip, &got, &detail), 5000);
        QCOMPARE(int(got), problem);
        QVERIFY(pool.image(clip).isNull());
        QVERIFY(!pool.problemText(clip).isEmpty());
    }

    // A still picture of ordinary size named as a video plays as a one-frame clip.
    void stillAsVideo()
    {
        MediaPool pool;
        const Layer clip = layer(LayerType::Video, still("as-video.png", Qt::blue));
        const Scene live = scene({clip});
        pool.sync(&live, nullptr, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!pool.image(clip).isNull(), 5000);
        COMPARE_PIXEL(pool.image(clip), 2, 2, Qt::blue, 0);
    }

    // The frame shown for clip time t is the one whose span holds t, after a jump forward or back, past the loop
    // point, and held at the last frame when the clip does not loop.
    void frameAtTime_data()
    {
        QTest::addColumn<bool>("loop");
        QTest::addColumn<QList<double>>("times");
        QTest::addColumn<QList<int>>("frames");
        QTest::newRow("start") << true << QList<double>{0.0} << QList<int>{0};
        QTest::newRow("a frame's own span") << true << QList<double>{1.0, 1.0332, 1.0334} << QList<int>{30, 30, 31};
        QTest::newRow("between key frames") << true << QList<double>{2.5} << QList<int>{75};
        QTest::newRow("last frame") << true << QList<double>{3.99} << QList<int>{119};
        QTest::newRow("second pass") << true << QList<double>{4.0, 5.5} << QList<int>{0, 45};
        QTest::newRow("far on, then back") << true << QList<double>{61.0, 0.5} << QList<int>{30, 15};
        QTest::newRow("no loop: held at the end")
            << false << QList<double>{3.99, 5.5, 9.0} << QList<int>{119, 119, 119};
        QTest::newRow("no loop: jump past the end") << false << QList<double>{7.0} << QList<int>{119};
    }
    void frameAtTime()
    {
        QFETCH(bool, loop);
        QFETCH(QList<double>, times);
        QFETCH(QList<int>, frames);
        double clock = 0;
        MediaPool pool;
        pool.setTimeSource([&clock] { return clock; });
        const Layer clip = layer(LayerType::Video, counting, loop);
        const Scene live = scene({clip});
        pool.sync(&live, nullptr, nullptr);
        pool.restart(live);
        for (int i = 0; i < times.size(); ++i) {
            clock = times.at(i);
            pool.settle(live, 1.0, 10000);
            QVERIFY2(frameNumber(pool.image(clip)) == frames.at(i),
                     qPrintable(QString("at %1 s: frame %2").arg(times.at(i)).arg(frameNumber(pool.image(clip)))));
        }
    }

    // Played on through the loop point frame by frame, the clip neither repeats nor skips a frame.
    void loopPoint()
    {
        double clock = 0;
        MediaPool pool;
        pool.setTimeSource([&clock] { return clock; });
        const Layer clip = layer(LayerType::Video, counting, true);
        const Scene live = scene({clip});
        pool.sync(&live, nullptr, nullptr);
        pool.restart(live);
        QList<int> seen;
        for (int n = 110; n < 130; ++n) {
            clock = (n + 0.5) / 30;
            pool.settle(live, 1.0, 10000);
            seen.append(frameNumber(pool.image(clip)));
        }
        QList<int> expected;
        for (int n = 110; n < 130; ++n)
            expected.append(n % 120);
        QCOMPARE(seen, expected);
    }

    // On a frame clock of the clip's own rate, every tick shows the next picture, from the first one on, however
    // late each tick runs and wherever between two ticks the clip was taken. The take here lands 2 ms after a tick,
    // so times taken from the moment each tick runs would sit just before the next picture's start: a tick 4 ms late
    // would show it early and the next one again.
    void framesFollowTheFrameClock()
    {
        constexpr double period = 1.0 / 30;
        const QList<double> late{0.0001, 0.004, 0.0003, 0.0025, 0.0, 0.006, 0.001, 0.0035};
        double clock = 0;
        MediaPool pool;
        pool.setTimeSource([&clock] { return clock; });
        pool.followFrameClock(period);
        const Layer clip = layer(LayerType::Video, counting, true);
        const Scene live = scene({clip});
        clock = 10 * period;
        pool.beginFrame(0);
        clock += 0.002;
        pool.sync(&live, nullptr, nullptr);
        pool.restart(live);
        QList<int> seen, expected;
        for (int k = 0; k < 40; ++k) {
            const double lateBy = late.at(k % late.size());
            clock = (11 + k) * period + lateBy;
            pool.beginFrame(lateBy);
            pool.settle(live, 1.0, 10000);
            seen.append(frameNumber(pool.image(clip)));
            expected.append(k);
        }
        QCOMPARE(seen, expected);
    }

    // The render path runs its bands on the toolkit's thread pool, and a thread inherits the priority of the one
    // that starts it: decoding (at a lower priority) must never be what starts the pool's threads. A clip with
    // transparency, premultiplied as it is decoded, is the case that could; the pool is emptied first, so its next
    // threads are started by whoever asks first.
    void decodingStartsNoPoolThreads()
    {
#ifdef __linux__
        const QString path = dir.filePath("clear-half.mov");
        QVERIFY(ffmpeg({"-f", "lavfi", "-i",
                        "color=c=lime:size=640x360:rate=25:duration=1,format=rgba,geq=r='0':g='255':b='0':"
                        "a='if(lt(X,320),0,128)'",
                        "-c:v", "hap", "-format", "hap_alpha"},
                       path));
        QThreadPool *threads = QThreadPool::globalInstance();
        QVERIFY(threads->waitForDone(5000)); // and removes its threads
        QCOMPARE(playedTo(path, QRectF(0, 0, 640, 360), 1.0, 0.2).format(), QImage::Format_ARGB32_Premultiplied);
        std::atomic<int> niceness{-100};
        threads->start([&niceness] { niceness = getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))); });
        QVERIFY(threads->waitForDone(5000));
        QCOMPARE(niceness.load(), getpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid))));
#else
        QSKIP("thread priorities are checked on Linux");
#endif
    }

    // A frame is converted to the size it is drawn at, never above the clip's own; the picture's memory is a few
    // frames of that size.
    void convertedToDrawnSize_data()
    {
        QTest::addColumn<QRectF>("rect");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QSize>("size");
        QTest::newRow("own size") << QRectF(0, 0, 64, 16) << 1.0 << QSize(64, 16);
        QTest::newRow("half") << QRectF(10, 10, 64, 16) << 0.5 << QSize(32, 8);
        QTest::newRow("stretched narrow") << QRectF(0, 0, 20, 16) << 1.0 << QSize(20, 16);
        QTest::newRow("drawn larger") << QRectF(0, 0, 640, 160) << 1.0 << QSize(64, 16);
        QTest::newRow("no size") << QRectF() << 1.0 << QSize(64, 16);
    }
    void convertedToDrawnSize()
    {
        QFETCH(QRectF, rect);
        QFETCH(double, scale);
        QFETCH(QSize, size);
        const QImage picture = playedTo(counting, rect, scale, 0.5);
        QCOMPARE(picture.size(), size);
        QCOMPARE(picture.format(), QImage::Format_RGB32);
    }

    // A picture smaller than the clip keeps its colours and its transparency, whatever the decoder gives (planar
    // YUV from H.264, packed RGB from HAP and HAP Q, RGB with alpha from HAP Alpha): quadrants red, blue, yellow and
    // lime, the alpha clip's top left clear, drawn at half size.
    void smallerPictureKeepsColours_data()
    {
        QTest::addColumn<QStringList>("codec");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("h264") << QStringList{"-c:v", "libx264", "-pix_fmt", "yuv420p"} << false;
        QTest::newRow("hap") << QStringList{"-c:v", "hap", "-format", "hap"} << false;
        QTest::newRow("hap q") << QStringList{"-c:v", "hap", "-format", "hap_q"} << false;
        QTest::newRow("hap alpha") << QStringList{"-c:v", "hap", "-format", "hap_alpha"} << true;
    }
    void smallerPictureKeepsColours()
    {
        QFETCH(QStringList, codec);
        QFETCH(bool, alpha);
        const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_') + ".mov");
        const QString quadrants =
            QStringLiteral(
                "color=c=black:size=64x32:rate=25:duration=1,format=rgba,geq=r='255*lt(X,32)':g='255*gte(Y,16)':"
                "b='255*gte(X,32)*lt(Y,16)':a='%1'")
                .arg(alpha ? "255*gt(gte(X,32)+gte(Y,16),0)" : "255");
        QVERIFY(ffmpeg(QStringList{"-f", "lavfi", "-i", quadrants} + codec, path));
        const QImage picture = playedTo(path, QRectF(0, 0, 64, 32), 0.5, 0.3);
        QCOMPARE(picture.size(), QSize(32, 16));
        QCOMPARE(picture.hasAlphaChannel(), alpha);
        const QImage straight = picture.convertToFormat(QImage::Format_ARGB32);
        if (alpha)
            QCOMPARE(qAlpha(straight.pixel(8, 4)), 0);
        else
            COMPARE_PIXEL(straight, 8, 4, QColor(Qt::red), 12);
        COMPARE_PIXEL(straight, 24, 4, QColor(Qt::blue), 12);
        COMPARE_PIXEL(straight, 8, 12, QColor(Qt::yellow), 12);
        COMPARE_PIXEL(straight, 24, 12, QColor(Qt::green), 12);
    }

    // At most a fixed number of video players at once, the program's first; the rest are refused with the reason
    // and get players as soon as there is room.
    void playerBound()
    {
        const int bound = limits::kVideoPlayersMax;
        QList<Layer> live, edited;
        for (int i = 0; i < bound - 2; ++i)
            live.append(layer(LayerType::Video, video));
        for (int i = 0; i < 6; ++i)
            edited.append(layer(LayerType::Video, otherVideo));
        Scene program = scene(live), preview = scene(edited);
        MediaPool pool;
        pool.sync(&program, &preview, nullptr);
        auto players = [&pool] {
            int n = 0;
            for (const QString &id : pool.playerIds())
                n += pool.entry(id)->decoder != nullptr;
            return n;
        };
        QCOMPARE(players(), bound);
        for (const Layer &l : live)
            QVERIFY(pool.entry(l.id)->decoder);
        for (int i = 0; i < edited.size(); ++i) {
            ClipProblem problem = ClipProblem::None;
            QString detail;
            QCOMPARE(pool.problem(edited.at(i), &problem, &detail), i >= 2);
            if (i >= 2) {
                QCOMPARE(problem, ClipProblem::TooMany);
                QCOMPARE(detail, QString::number(bound));
                QVERIFY(pool.image(edited.at(i)).isNull());
            }
        }
        // The program shrinks: the edited scene's waiting layers are played.
        program.layers = program.layers.mid(0, 2);
        pool.sync(&program, &preview, nullptr);
        QCOMPARE(players(), 8);
        QTRY_VERIFY_WITH_TIMEOUT(!pool.image(edited.last()).isNull(), 5000);
    }

    // A video that cannot be played never gives a picture, and asking for it does not wait.
    void brokenVideo()
    {
        MediaPool pool;
        const Layer bad = layer(LayerType::Video, broken), gone = layer(LayerType::Video, dir.filePath("gone.mp4"));
        const Scene live = scene({bad, gone});
        QElapsedTimer timer;
        timer.start();
        pool.sync(&live, nullptr, nullptr);
        for (int i = 0; i < 20; ++i) {
            QVERIFY(pool.image(bad).isNull());
            QVERIFY(pool.image(gone).isNull());
            QTest::qWait(25);
        }
        QVERIFY(timer.elapsed() < 3000);
        QVERIFY(pool.image(layer(LayerType::Video, video)).isNull()); // no player for this layer
    }
};

QTEST_MAIN(TestMediaPool)
#include "tst_mediapool.moc"
