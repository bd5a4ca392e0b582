/*
 * Runs the command-line tool as a separate process and checks the exit code, standard output,
 * standard error and written files of its info, resave, render and send commands. Fixtures go into
 * one temporary folder that lasts for the whole run, and the tool gets a config folder inside it,
 * so stored user settings stay out of the results. initTestCase comes first because it fills in
 * that config folder. Tests with a matching _data method run once per row, and several rows write
 * @ for the temporary folder, which is only known at run time.
 */
#include "lumivane/version.h"
#include "model/projectfile.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using support::CliRun;
using support::readFile;
using support::runCli;
using support::writeFile;

// One object serves the whole run, so files made by one test or row are still there for the next.
// Tests therefore write again what they rely on, or use names of their own.
class TestCli : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Set in initTestCase. If it were empty, runCli would leave XDG_CONFIG_HOME as the environment
    // has it, and the tool could read the settings of whoever runs the tests.
    QString configHome;

    // A show in dir/show with a picture beside it and layers naming missing files, one of them twice.
    QString makeShow()
    {
        QDir().mkpath(dir.filePath("show/media"));
        // Being there is enough: info counts the file as found although its bytes are no picture.
        writeFile(dir.filePath("show/media/still.png"), "not really a png");
        const QJsonObject layerOk{{"type", 0}, {"path", "media/still.png"}};
        // Named by the library and by both scenes, yet expected once in the list of missing media,
        // which makes that list two entries long.
        const QJsonObject missingA{{"type", 1}, {"path", "media/gone.mp4"}};
        const QJsonObject missingB{{"type", 2}, {"path", "/nowhere/sound.wav"}};
        // The numbers expected by info and infoAsJson come from here: 1280 x 720, display 2, three
        // zones, two library files and two scenes of two layers. The zones can be empty objects
        // because only their number is compared.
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
        // The temporary QSettings writes its file when it is destroyed at the end of the
        // statement, so the setting is on disk before the tool first starts. With Vietnamese
        // stored, the English texts expected by the other tests also show that the setting does
        // not reach the output.
        QSettings(configHome + "/KORVELLE/Lumivane by KORVELLE.conf", QSettings::IniFormat).setValue("language", "vi");
    }

    void info()
    {
        const CliRun r = runCli({"info", makeShow()}, configHome);
        QCOMPARE(r.code, 0);
        const QString media = dir.filePath("show/media/");
        // The whole text is compared, so order counts too: missing files come in the order the
        // show first names them. The relative media/gone.mp4 is printed as a full path under the
        // show's folder, while /nowhere/sound.wav, already absolute, stays as it is.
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

    // One of a kind reads as English: "1 file", "1 layer".
    void infoSingular()
    {
        const QJsonObject layer{{"type", 0}, {"path", "still.png"}};
        const QString path = dir.filePath("single.lmvx");
        support::writeJson(path,
                           {{"format", "kv-lumivane"},
                            {"media", QJsonArray{"still.png"}},
                            {"scenes", QJsonArray{QJsonObject{{"name", "Solo"}, {"layers", QJsonArray{layer}}}}}});
        writeFile(dir.filePath("still.png"), "not really a png");
        const CliRun r = runCli({"info", path}, configHome);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out.split('\n').mid(3, 3), (QStringList{"Library: 1 file", "Scenes: 1", "  1. Solo (1 layer)"}));
    }

    void failures_data()
    {
        // A leading @ stands for the temporary folder. Code 2 means the command line itself was
        // wrong, code 1 that it was understood but the file could not be used. The message is only
        // a part of standard error, so the path before it can be left out.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no arguments") << QStringList{} << 2 << "usage: lumivane-cli info PROJECT";
        QTest::newRow("unknown subcommand") << QStringList{"dance", "x"} << 2 << "usage:";
        QTest::newRow("info without file") << QStringList{"info"} << 2 << "usage:";
        QTest::newRow("resave without output") << QStringList{"resave", "in.lmvx"} << 2 << "usage:";
        QTest::newRow("not a project") << QStringList{"info", "@notes"} << 1 << ": not a Lumivane project file\n";
        QTest::newRow("missing file") << QStringList{"info", "@missing.lmvx"} << 1 << ": no such file\n";
        QTest::newRow("resave from a non-project")
            << QStringList{"resave", "@notes", "@out.lmvx"} << 1 << ": not a Lumivane project file\n";
        QTest::newRow("a folder") << QStringList{"info", "@folder"} << 1 << ": a folder, not a show file\n";
        // A pipe is never opened: reading it would wait for a writer for ever.
        const QString pipe = ": a pipe, device or socket, not a show file\n";
        // The pipe is tried with info, resave, render and send. A command that did open it would
        // hang until runProgram kills it after 60 seconds, and the row would fail with code -1
        // instead of 1.
        QTest::newRow("info of a pipe") << QStringList{"info", "@pipe.lmvx"} << 1 << pipe;
        QTest::newRow("resave of a pipe") << QStringList{"resave", "@pipe.lmvx", "@out.lmvx"} << 1 << pipe;
        QTest::newRow("render of a pipe") << QStringList{"render", "@pipe.lmvx", "--scene", "1"} << 1 << pipe;
        QTest::newRow("send of a pipe") << QStringList{"send", "@pipe.lmvx", "--scene", "1", "--seconds", "1"} << 1
                                        << pipe;
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        writeFile(dir.filePath("notes"), "plain text\n");
        QDir().mkpath(dir.filePath("folder"));
        // The pipe stays in the shared folder after the first row, and a second mkfifo on the same
        // name would fail, so it is made once. Asking whether it exists does not open it.
        if (!QFileInfo::exists(dir.filePath("pipe.lmvx")))
            QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("pipe.lmvx")).constData(), 0600), 0);
        // Turns "@notes" into the full path of notes and leaves words such as "info" alone.
        for (QString &a : args) {
            if (a.startsWith('@'))
                a = dir.filePath(a.mid(1));
        }
        const CliRun r = runCli(args, configHome);
        QCOMPARE(r.code, code);
        QVERIFY(r.out.isEmpty());
        QVERIFY2(!r.err.trimmed().isEmpty(), "a failure always says why");
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // The resave rows name out.lmvx as their output; a refused input must not leave such a
        // file behind.
        QVERIFY(!QFile::exists(dir.filePath("out.lmvx")));
    }

    // The tool speaks English whatever the interface language stored for the application.
    void messagesInEnglish_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("Vietnamese") << "vi";
        QTest::newRow("English") << "en";
        QTest::newRow("Russian") << "ru";
    }
    void messagesInEnglish()
    {
        QFETCH(QString, language);
        // A config folder for each language keeps the rows apart and leaves the shared configHome
        // at Vietnamese.
        const QString home = dir.filePath("config-" + language);
        QSettings(home + "/KORVELLE/Lumivane by KORVELLE.conf", QSettings::IniFormat).setValue("language", language);
        writeFile(dir.filePath("notes"), "plain text\n");
        const CliRun r = runCli({"info", dir.filePath("notes")}, home);
        QCOMPARE(r.code, 1);
        // Compared in full, so a single translated word would fail the row.
        QCOMPARE(r.err, dir.filePath("notes") + ": not a Lumivane project file\n");
    }

    // A project whose name is not UTF-8 is found and written: the names reach the system as the shell gave them.
    void projectNameNotUtf8()
    {
        // The path is kept as bytes and handled with system calls from here on, because a QString
        // cannot be relied on to carry bytes that are not UTF-8 through unchanged.
        const QByteArray folder = QFile::encodeName(dir.path()) + "/bytes";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        // 0xff and 0xfe never occur in UTF-8. The hex escape ends at the hyphen, which is no hex
        // digit, so the name starts with exactly these two bytes.
        const QByteArray name = folder + "/\xff\xfe-show.lmvx";
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        // Only the format and the width are given. The missing height shows up below as 1080 in
        // "640 x 1080", and the missing zones tell this file from one the tool has written.
        const QByteArray bytes = QJsonDocument(QJsonObject{{"format", "kv-lumivane"}, {"width", 640}}).toJson();
        QCOMPARE(::write(fd, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
        ::close(fd);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", configHome);
        // QProcess takes its arguments as QString, so the odd name cannot be passed directly. The
        // shell makes it instead: $0 is the tool, $1 the folder, and printf turns the octal
        // \377\376 into the bytes 0xff 0xfe. With exec the tool takes the shell's place, so the
        // exit code is the tool's own.
        auto run = [&](const QString &script) {
            return support::runProgram("/bin/sh", {"-c", script, support::cliPath(), QFile::decodeName(folder)}, env);
        };
        const CliRun r = run("exec \"$0\" info \"$1/$(printf '\\377\\376')-show.lmvx\"");
        QCOMPARE(r.err, QString());
        QCOMPARE(r.code, 0);
        QVERIFY2(r.out.startsWith("Output: 640 x 1080 px\n"), qPrintable(r.out));

        // Saved over itself and to another such name: no other name appears beside them.
        const CliRun over = run("exec \"$0\" resave \"$1/$(printf '\\377\\376')-show.lmvx\" "
                                "\"$1/$(printf '\\377\\376')-show.lmvx\"");
        QCOMPARE(over.err, QString());
        QCOMPARE(over.code, 0);
        const CliRun copy = run("exec \"$0\" resave \"$1/$(printf '\\377\\376')-show.lmvx\" "
                                "\"$1/$(printf 'b\\341n \\300')-copy.lmvx\"");
        QCOMPARE(copy.err, QString());
        QCOMPARE(copy.code, 0);
        // Read with readdir to get the names as raw bytes. A temporary file left by a save, or a
        // name written in another encoding, would appear as an extra entry.
        QByteArrayList names;
        if (DIR *d = ::opendir(folder.constData())) {
            while (const dirent *e = ::readdir(d)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.append(QByteArray(e->d_name));
            }
            ::closedir(d);
        }
        // readdir promises no order. Bytes compare as unsigned, so the name starting with b (0x62)
        // comes before the one starting with 0xff.
        std::sort(names.begin(), names.end());
        QCOMPARE(names, QByteArrayList({"b\xe1n \xc0-copy.lmvx", "\xff\xfe-show.lmvx"}));
        // Each file is removed once it has been checked, because rmdir after the loop only removes
        // an empty folder.
        for (const QByteArray &written : names) {
            QFile file;
            // AutoCloseHandle hands the descriptor to the QFile, which closes it at the end of
            // each round.
            QVERIFY(file.open(::open((folder + '/' + written).constData(), O_RDONLY | O_CLOEXEC), QIODevice::ReadOnly,
                              QFileDevice::AutoCloseHandle));
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            QCOMPARE(root["width"].toInt(), 640);
            QVERIFY(root.contains("zones")); // written whole by the tool, not the file the test wrote
            ::unlink((folder + '/' + written).constData());
        }
        ::rmdir(folder.constData());
    }

    // What a show holds beyond what is drawn is said once on standard error, naming the scene or zone and the bound;
    // the command goes on.
    void countsBeyondBounds()
    {
        // Both scenes get this same list of 70 layers, 6 above the bound of 64. The second scene
        // therefore has the same complaint, which is folded into "(and 1 more like it)" instead of
        // a line of its own.
        QJsonArray layers;
        for (int i = 0; i < 70; ++i)
            layers.append(QJsonObject{{"type", 3}});
        // Points on a circle around (0.5, 0.5) with radius 0.5, so both coordinates stay between 0
        // and 1. At 0.01 radians a step, 9000 points go round a little over 14 times.
        QJsonArray points;
        for (int i = 0; i < 9000; ++i)
            points.append(QJsonArray{0.5 + 0.5 * std::cos(i * 0.01), 0.5 + 0.5 * std::sin(i * 0.01)});
        const QString path = dir.filePath("counts.lmvx");
        support::writeJson(path,
                           {{"format", "kv-lumivane"},
                            {"zones", QJsonArray{QJsonObject{{"name", "Ring"}, {"shape", 2}, {"points", points}}}},
                            {"scenes", QJsonArray{QJsonObject{{"name", "Crowd"}, {"layers", layers}},
                                                  QJsonObject{{"name", "Also"}, {"layers", layers}}}}});
        const CliRun r = runCli({"info", path}, configHome);
        QCOMPARE(r.code, 0);
        // The exit code is 0 although standard error has text: these are notes, not failures.
        QCOMPARE(r.err, QString("scene \"Crowd\": 70 layers, only the first 64 are drawn (and 1 more like it)\n"
                                "zone \"Ring\": 9000 points, drawn thinned to 1024\n"));
        // info reports the 70 layers the file holds, not the 64 that are drawn.
        QVERIFY(r.out.contains("  1. Crowd (70 layers)\n"));
    }

    // What was wrong in one line, then the usage; help and version on standard output.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("firstLine"); // of standard output for code 0, of standard error otherwise
        const QString tool = "lumivane-cli ";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "usage: lumivane-cli info PROJECT [--json]";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "usage: lumivane-cli info PROJECT [--json]";
        QTest::newRow("command --help") << QStringList{"render", "--help"} << 0
                                        << "usage: lumivane-cli render PROJECT --scene N [--time T] [--scale S] "
                                           "[--out FILE.png] [--from M --transition ID --progress P] "
                                           "[--test-pattern CODE] [--frames K]";
        // x.lmvx does not exist and --scene is missing, yet the code is 0: help is answered before
        // the other arguments are checked.
        QTest::newRow("command -h, other arguments ignored")
            << QStringList{"send", "x.lmvx", "-h"} << 0
            << "usage: lumivane-cli send PROJECT --scene N --seconds S [--host ADDR] [--port P] [--wiring-check]";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << tool + lumivane::kVersion;
        QTest::newRow("no command") << QStringList{} << 2 << "a command is missing";
        // A suggestion comes only for a near miss: "rendr" lacks one letter of render, while
        // "dance" in the next row gets none.
        QTest::newRow("mistyped command")
            << QStringList{"rendr", "x"} << 2 << "unknown command rendr (did you mean render?)";
        QTest::newRow("unknown command") << QStringList{"dance", "x"} << 2 << "unknown command dance";
        QTest::newRow("scene 0") << QStringList{"render", "@show.lmvx", "--scene", "0"} << 2
                                 << "--scene 0: scenes are numbered from 1";
        QTest::newRow("progress 1.5") << QStringList{"render", "@show.lmvx", "--scene",    "1",
                                                     "--from", "2",          "--progress", "1.5"}
                                      << 2 << "--progress 1.5: a value from 0 to 1";
        QTest::newRow("mistyped option") << QStringList{"render", "@show.lmvx", "--scene", "1", "--fram", "3"} << 2
                                         << "unknown option --fram (did you mean --frames?)";
        // With the value joined by =, the message names the option alone, without "=2".
        QTest::newRow("mistyped option with its value")
            << QStringList{"send", "@show.lmvx", "--scene", "1", "--secnds=2"} << 2
            << "unknown option --secnds (did you mean --seconds?)";
        QTest::newRow("unknown option") << QStringList{"info", "@show.lmvx", "--colour"} << 2
                                        << "unknown option --colour";
        QTest::newRow("option without its value")
            << QStringList{"render", "@show.lmvx", "--scene"} << 2 << "--scene needs a value: --scene N";
        QTest::newRow("required option") << QStringList{"send", "@show.lmvx", "--scene", "1"} << 2
                                         << "--seconds S is missing";
        QTest::newRow("no project") << QStringList{"info"} << 2 << "PROJECT is missing";
        QTest::newRow("two projects") << QStringList{"info", "@show.lmvx", "@show.lmvx"} << 2
                                      << "unexpected argument @show.lmvx (one PROJECT only)";
        QTest::newRow("picture format") << QStringList{"render", "@show.lmvx", "--scene", "1", "--out", "x.gif"} << 2
                                        << "--out x.gif: the name must end in .png, .jpg, .jpeg or .bmp";
        QTest::newRow("missing file") << QStringList{"info", "@gone.lmvx"} << 1 << "@gone.lmvx: no such file";
        QTest::newRow("folder") << QStringList{"resave", "@show", "@out.lmvx"} << 1
                                << "@show: a folder, not a show file";
        // bare.lmvx holds nothing but its format, and such a project counts as having one scene,
        // so scene 2 is the first number out of range.
        QTest::newRow("one scene") << QStringList{"render", "@bare.lmvx", "--scene", "2"} << 1
                                   << "--scene 2: the project has 1 scene";
        // Code 1, unlike scene 0 above: whether scene 3 exists is known only after the project has
        // been read, while 0 is wrong for any project.
        QTest::newRow("two scenes") << QStringList{"send", "@show.lmvx", "--scene", "3", "--seconds", "1"} << 1
                                    << "--scene 3: the project has 2 scenes";
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, firstLine);
        makeShow();
        writeFile(dir.filePath("bare.lmvx"), R"({"format": "kv-lumivane"})");
        const QString show = dir.filePath("show/show.lmvx");
        // The order of the two replacements matters. show.lmvx lies in the show subfolder, so it
        // is replaced first; the general pattern would look for it directly in the temporary
        // folder. That pattern takes letters, digits, underscores and dots, so in "@gone.lmvx: no
        // such file" it stops at the colon and the rest stays.
        const auto resolve = [&](QString text) {
            return text.replace("@show.lmvx", show).replace(QRegularExpression("@([\\w.]+)"), dir.path() + "/\\1");
        };
        for (QString &a : args)
            a = resolve(a);
        // The expected line goes through the same replacement as the arguments, since messages
        // repeat the path as it was given.
        firstLine = resolve(firstLine);
        const CliRun r = runCli(args, configHome);
        QCOMPARE(r.code, code);
        // Help and version are read from standard output, failures from standard error; the other
        // stream has to be empty.
        const QStringList lines = (code == 0 ? r.out : r.err).split('\n');
        QCOMPARE(lines.first(), firstLine);
        QVERIFY2((code == 0 ? r.err : r.out).isEmpty(), qPrintable(r.err + r.out));
        if (code == 2) // the usage follows the one line
            QVERIFY2(lines.at(1).startsWith("usage: lumivane-cli "), qPrintable(r.err));
        // Splitting "message\n" gives the message and an empty string, so a size of 2 means
        // exactly one line: the usage is not repeated when the command line was right.
        if (code == 1)
            QCOMPARE(lines.size(), 2);
    }

    void commandHelpListsEveryOption_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("options");
        QTest::newRow("info") << "info" << QStringList{"--json"};
        QTest::newRow("render") << "render"
                                << QStringList{"--scene",      "--time",     "--scale",        "--out",   "--from",
                                               "--transition", "--progress", "--test-pattern", "--frames"};
        QTest::newRow("send") << "send" << QStringList{"--scene", "--seconds", "--host", "--port", "--wiring-check"};
    }
    void commandHelpListsEveryOption()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, options);
        const CliRun r = runCli({command, "--help"}, configHome);
        QCOMPARE(r.code, 0);
        // The two blanks tie the match to the indented list of options. In the usage line an
        // option follows a single blank or a bracket, so being named there is not enough.
        for (const QString &o : options)
            QVERIFY2(r.out.contains("  " + o), qPrintable(o + " in\n" + r.out));
    }

    void infoAsJson()
    {
        const CliRun r = runCli({"info", makeShow(), "--json"}, configHome);
        QCOMPARE(r.code, 0);
        QJsonParseError error;
        // Checked for a parse error first, so that broken output is reported as such and not as a
        // difference between objects.
        const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &error);
        QCOMPARE(error.error, QJsonParseError::NoError);
        // Comparing whole objects ignores the order of keys but not that of arrays, and an extra
        // or missing key fails. The show is the one info() uses, so the numbers agree with its
        // text.
        const QJsonObject expected{
            {"output", QJsonObject{{"width", 1280}, {"height", 720}}},
            {"display", 2},
            {"zones", 3},
            {"library", 2},
            {"scenes", QJsonArray{QJsonObject{{"number", 1}, {"name", "Mở màn"}, {"layers", 2}},
                                  QJsonObject{{"number", 2}, {"name", "Finale"}, {"layers", 2}}}},
            {"missingMedia", QJsonArray{dir.filePath("show/media/gone.mp4"), "/nowhere/sound.wav"}},
        };
        QCOMPARE(doc.object(), expected);
    }

    // Without a runtime folder or a sound server, and with video and sound in the scene, the toolkit and the media
    // back end keep quiet; the tool's own failures still say why.
    void quietStandardError_data()
    {
        // Here @ may stand anywhere in a text and more than once, as in the last row, whose
        // message names both the file and its folder.
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("err");
        QTest::newRow("info") << QStringList{"info", "@av.lmvx"} << 0 << "";
        QTest::newRow("render a still frame")
            << QStringList{"render", "@av.lmvx", "--scene", "1", "--time", "0.5", "--out", "@av.png"} << 0 << "";
        QTest::newRow("render playing frames")
            << QStringList{"render", "@av.lmvx", "--scene", "1", "--frames", "20", "--out", "@av.png"} << 0 << "";
        // The folder "no" is never made, so saving the picture has to fail.
        QTest::newRow("a real failure") << QStringList{"render", "@av.lmvx", "--scene", "1", "--out", "@no/av.png"} << 1
                                        << "@no/av.png: no such folder @no\n";
    }
    void quietStandardError()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, err);
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
            QSKIP("ffmpeg is needed to make the test media");
        const QString clip = dir.filePath("av.mp4");
        // The media are made for the first row that gets here and used again by the later ones.
        if (!QFile::exists(clip)) {
            QProcess ffmpeg;
            ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x36:duration=1:rate=25",
                                    "-f", "lavfi", "-i", "sine=frequency=440:duration=1", "-c:a", "aac", "-shortest",
                                    "-pix_fmt", "yuv420p", clip});
            QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
            // The same QProcess can be started again because its first run has finished.
            ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=220:duration=1",
                                    dir.filePath("tone.wav")});
            QVERIFY(ffmpeg.waitForFinished(30000) && ffmpeg.exitCode() == 0);
        }
        const QJsonObject video{{"type", 1}, {"path", "av.mp4"}, {"w", 320}, {"h", 180}};
        const QJsonObject sound{{"type", 2}, {"path", "tone.wav"}};
        support::writeJson(dir.filePath("av.lmvx"),
                           {{"format", "kv-lumivane"},
                            {"width", 320},
                            {"height", 180},
                            {"scenes", QJsonArray{QJsonObject{{"layers", QJsonArray{video, sound}}}}}});
        // Replaces every @, where failures() replaces only a leading one.
        for (QString &a : args)
            a.replace('@', dir.path() + '/');
        err.replace('@', dir.path() + '/');
        // This overload of runCli takes the environment as it is, so XDG_CONFIG_HOME has to be put
        // in by hand. Removing the other two gives the same conditions on a desktop session as on
        // a bare machine.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("XDG_RUNTIME_DIR");
        env.remove("PULSE_SERVER");
        env.insert("XDG_CONFIG_HOME", configHome);
        const CliRun r = runCli(args, env);
        QCOMPARE(r.code, code);
        // Compared in full: one warning from a library is enough to fail the row.
        QCOMPARE(r.err, err);
    }

    void resaveMakesPathsRelativeToOutput()
    {
        const QString in = makeShow();
        // The copy folder lies beside show, not above it, so the media are outside the folder of
        // the output.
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
        // makeShow gives its scenes no id, so this compares what the first resave stored with what
        // the second one kept.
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
        // The old contents have to survive whole; a save that emptied the file before failing
        // would be caught here.
        QCOMPARE(readFile(out), QByteArray("precious"));
    }
};

// Runs the private slots in the order they are declared, without a GUI application: pictures are
// drawn in the tool's own process, so the test itself needs no display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
