#include "model/projectfile.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using support::CliRun;
using support::readFile;
using support::runCli;
using support::writeFile;

class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    QString configHome;

    // A show in dir/show with a picture beside it and layers naming missing files, one of them twice.
    QString makeShow()
    {
        QDir().mkpath(dir.filePath("show/media"));
        writeFile(dir.filePath("show/media/still.png"), "not really a png");
        const QJsonObject layerOk{{"type", 0}, {"path", "media/still.png"}};
        const QJsonObject missingA{{"type", 1}, {"path", "media/gone.mp4"}};
        const QJsonObject missingB{{"type", 2}, {"path", "/nowhere/sound.wav"}};
        const QJsonObject root{
            {"format", "kv-lumivane"},
            {"width", 1280},
            {"height", 720},
            {"screen", 2},
            {"media", QJsonArray{"media/still.png", "media/gone.mp4"}},
            {"zones", QJsonArray{QJsonObject{}, QJsonObject{}, QJsonObject{}}},
            {"scenes", QJsonArray{QJsonObject{{"name", "Mở màn"}, {"layers", QJsonArray{layerOk, missingA}}},
                                  QJsonObject{{"name", "Finale"}, {"layers", QJsonArray{missingB, missingA}}}}},
        };
        const QString path = dir.filePath("show/show.lmvx");
        support::writeJson(path, root);
        return path;
    }

private slots:
    void initTestCase()
    {
        configHome = dir.filePath("config");
        QSettings(configHome + "/KORVELLE/Lumivane by KORVELLE.conf", QSettings::IniFormat)
            .setValue("language", "vi");
    }

    void info()
    {
        const CliRun r = runCli({"info", makeShow()}, configHome);
        QCOMPARE(r.code, 0);
        const QString media = dir.filePath("show/media/");
        const QString expected = QString("Output: 1280 x 720 px\n"
                                         "Display: 2\n"
                                         "Zones: 3\n"
                                         "Library: 2 files\n"
                                         "Scenes: 2\n"
                                         "  1. Mở màn (2 layers)\n"
                                         "  2. Finale (2 layers)\n"
                                         "Missing media: 2\n"
                                         "  %1gone.mp4\n"
                                         "  /nowhere/sound.wav\n")
                                     .arg(media);
        QCOMPARE(r.out, expected);
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << QStringList{} << 2 << "usage: lumivane-cli info PROJECT";
        QTest::newRow("unknown subcommand") << QStringList{"play", "x"} << 2 << "usage:";
        QTest::newRow("info without file") << QStringList{"info"} << 2 << "usage:";
        QTest::newRow("resave without output") << QStringList{"resave", "in.lmvx"} << 2 << "usage:";
        QTest::newRow("not a project") << QStringList{"info", "@notes"} << 1 << "Không phải file dự án Lumivane.";
        QTest::newRow("missing file") << QStringList{"info", "@missing.lmvx"} << 1 << "";
        QTest::newRow("resave from a non-project")
            << QStringList{"resave", "@notes", "@out.lmvx"} << 1 << "Không phải file dự án Lumivane.";
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        writeFile(dir.filePath("notes"), "plain text\n");
        for (QString &a : args) {
            if (a.startsWith('@'))
                a = dir.filePath(a.mid(1));
        }
        const CliRun r = runCli(args, configHome);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(!r.err.trimmed().isEmpty(), "a failure always says why");
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!QFile::exists(dir.filePath("out.lmvx")));
    }

    void messagesUseStoredLanguage()
    {
        const QString home = dir.filePath("config-en");
        QSettings(home + "/KORVELLE/Lumivane by KORVELLE.conf", QSettings::IniFormat).setValue("language", "en");
        writeFile(dir.filePath("notes"), "plain text\n");
        const CliRun r = runCli({"info", dir.filePath("notes")}, home);
        QCOMPARE(r.code, 1);
        QCOMPARE(r.err.trimmed().section('\n', -1), QString("Not a Lumivane project file."));
    }

    void resaveMakesPathsRelativeToOutput()
    {
        const QString in = makeShow();
        QDir().mkpath(dir.filePath("copy"));
        const QString out = dir.filePath("copy/out.lmvx");
        const CliRun r = runCli({"resave", in, out}, configHome);
        QCOMPARE(r.code, 0);
        const QJsonObject root = QJsonDocument::fromJson(readFile(out)).object();
        QCOMPARE(root["format"].toString(), QString("kv-lumivane"));
        QCOMPARE(root["width"].toInt(), 1280);
        // The media stayed where they were, outside OUT's folder, so they are stored absolute now.
        QCOMPARE(root["media"].toArray().at(0).toString(), dir.filePath("show/media/still.png"));
        // Written back beside the media, they become relative again.
        const QString again = dir.filePath("show/again.lmvx");
        QCOMPARE(runCli({"resave", out, again}, configHome).code, 0);
        const QJsonObject root2 = QJsonDocument::fromJson(readFile(again)).object();
        QCOMPARE(root2["media"].toArray().at(0).toString(), QString("media/still.png"));
        QCOMPARE(root2["scenes"].toArray().at(1).toObject()["id"], root["scenes"].toArray().at(1).toObject()["id"]);
    }

    void resaveFailureLeavesOutputUntouched()
    {
        const QString in = makeShow();
        // No temporary file fits beside a name at the length limit, so the save fails even for root.
        const QString out = dir.filePath(QString(250, 'o') + ".lmvx");
        writeFile(out, "precious");
        const CliRun r = runCli({"resave", in, out}, configHome);
        QCOMPARE(r.code, 1);
        QVERIFY(!r.err.trimmed().isEmpty());
        QCOMPARE(readFile(out), QByteArray("precious"));
    }
};

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
