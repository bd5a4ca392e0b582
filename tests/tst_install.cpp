// `cmake --install` into a scratch folder, and the Debian package unpacked into another: the programs, the desktop
// entry, the icon theme's sizes and the project file type land where a Linux desktop looks for them.
#include "lumivane/version.h"
#include "model/projectfile.h"
#include "tests/support/cli.h"
#include "tests/support/files.h"

#include <QImage>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString kMimeType = QStringLiteral("application/x-lumivane-project");
const QList<int> kIconSizes = {16, 22, 24, 32, 48, 64, 128, 256, 512};

using Ran = support::CliRun;

// cmake, cpack, dpkg and the installed programs; the limit only guards against a hung tool.
Ran run(const QString &program, const QStringList &args, const QProcessEnvironment &env = {})
{
    return support::runProgram(program, args, env, 120000);
}

// The desktop entry's keys of its main group.
QHash<QString, QString> desktopEntry(const QString &path)
{
    QHash<QString, QString> keys;
    for (const QByteArray &line : support::readFile(path).split('\n')) {
        const int eq = line.indexOf('=');
        if (eq > 0 && !line.startsWith('#') && !line.startsWith('['))
            keys.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return keys;
}

// The Debian package's runtime dependencies as tools/runtime-packages.txt lists them.
QStringList runtimePackages()
{
    QStringList names;
    for (const QByteArray &line : support::readFile(QStringLiteral(LUMIVANE_RUNTIME_PACKAGES)).split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty() && !name.startsWith('#'))
            names.append(name);
    }
    return names;
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir scratch;
    QString deb; // the package file; empty without dpkg-deb

    QString root(const QString &kind) const { return scratch.filePath(kind); }
    // Skips the rows of the Debian package on a machine without dpkg-deb.
    bool have(const QString &kind) const { return kind != "deb" || !deb.isEmpty(); }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DESTDIR", root("install"));
        const Ran install = run(LUMIVANE_CMAKE, {"--install", LUMIVANE_BUILD_DIR, "--prefix", "/usr"}, env);
        QVERIFY2(install.code == 0, qPrintable(install.out + install.err));

        const QString dpkgDeb = QStandardPaths::findExecutable("dpkg-deb");
        if (dpkgDeb.isEmpty())
            return;
        const Ran cpack =
            run(LUMIVANE_CPACK, {"-G", "DEB", "--config", QString(LUMIVANE_BUILD_DIR) + "/CPackConfig.cmake", "-B",
                                 scratch.filePath("package")});
        QVERIFY2(cpack.code == 0, qPrintable(cpack.out + cpack.err));
        const QStringList made = QDir(scratch.filePath("package")).entryList({"*.deb"}, QDir::Files);
        QCOMPARE(made.size(), 1);
        deb = scratch.filePath("package/" + made.first());
        const Ran extract = run(dpkgDeb, {"-x", deb, root("deb")});
        QVERIFY2(extract.code == 0, qPrintable(extract.err));
    }

    void filesLand_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("iconSize"); // 0: not an icon
        for (const QString kind : {"install", "deb"}) {
            for (const QString program : {"lumivane", "lumivane-cli"})
                QTest::addRow("%s: %s", qPrintable(kind), qPrintable(program)) << kind << "usr/bin/" + program << 0;
            QTest::addRow("%s: desktop entry", qPrintable(kind))
                << kind << "usr/share/applications/lumivane.desktop" << 0;
            QTest::addRow("%s: file type", qPrintable(kind)) << kind << "usr/share/mime/packages/lumivane.xml" << 0;
            QTest::addRow("%s: show service", qPrintable(kind))
                << kind << "usr/lib/systemd/user/lumivane-show.service" << 0;
            for (int size : kIconSizes)
                QTest::addRow("%s: icon %d", qPrintable(kind), size)
                    << kind << QString("usr/share/icons/hicolor/%1x%1/apps/lumivane.png").arg(size) << size;
        }
    }
    void filesLand()
    {
        QFETCH(QString, kind);
        QFETCH(QString, path);
        QFETCH(int, iconSize);
        if (!have(kind))
            QSKIP("dpkg-deb is needed to build and unpack the package");
        const QFileInfo file(root(kind) + "/" + path);
        QVERIFY2(file.isFile() && file.size() > 0, qPrintable(file.filePath()));
        if (path.startsWith("usr/bin/"))
            QVERIFY(file.isExecutable());
        if (iconSize)
            QCOMPARE(QImage(file.filePath()).size(), QSize(iconSize, iconSize));
    }

    // The programs as installed run on their own, with the build's version.
    void installedToolRuns_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("install") << "install";
        QTest::newRow("deb") << "deb";
    }
    void installedToolRuns()
    {
        QFETCH(QString, kind);
        if (!have(kind))
            QSKIP("dpkg-deb is needed to build and unpack the package");
        const Ran r = run(root(kind) + "/usr/bin/lumivane-cli", {"--version"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QString("lumivane-cli %1\n").arg(lumivane::kVersion));
    }

    void desktopEntryOpensShows()
    {
        const QString share = root("install") + "/usr/share/";
        const QString path = share + "applications/lumivane.desktop";
        const QHash<QString, QString> entry = desktopEntry(path);
        QCOMPARE(entry.value("Type"), QString("Application"));
        QCOMPARE(entry.value("Name"), QString("Lumivane"));
        // The program it starts is the one installed, given the file to open.
        QCOMPARE(entry.value("Exec"), QString("lumivane %f"));
        QVERIFY(QFileInfo(root("install") + "/usr/bin/lumivane").isExecutable());
        QVERIFY(QFile::exists(share + "icons/hicolor/48x48/apps/" + entry.value("Icon") + ".png"));
        const QStringList categories = entry.value("Categories").split(';', Qt::SkipEmptyParts);
        QVERIFY(categories.contains("AudioVideo") && categories.contains("Video"));
        QCOMPARE(entry.value("MimeType").split(';', Qt::SkipEmptyParts), QStringList{kMimeType});
        QVERIFY(support::readFile(share + "mime/packages/lumivane.xml").contains(kMimeType.toUtf8()));
        const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
        if (!validator.isEmpty()) {
            const Ran r = run(validator, {path});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out + r.err, QString());
        }
    }

    // The unattended show's unit: told ready and petted by the player, restarted by the service manager, resumed.
    void showServiceUnit()
    {
        const QHash<QString, QString> unit = desktopEntry(root("install") + "/usr/lib/systemd/user/lumivane-show.service");
        QCOMPARE(unit.value("Type"), QString("notify"));
        QCOMPARE(unit.value("Restart"), QString("always"));
        QVERIFY(unit.value("WatchdogSec").toInt() > 0);
        QCOMPARE(unit.value("ExecStart"), QString("lumivane-cli play ${LUMIVANE_SHOW} --resume"));
        QCOMPARE(unit.value("WantedBy"), QString("default.target"));
    }

    // A file manager reading the installed description knows a show by its name and, without one, by its
    // content; other JSON stays JSON.
    void projectFileType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("show");
        QTest::addColumn<bool>("isShow");
        QTest::newRow("show.lmvx") << "show.lmvx" << true << true;
        QTest::newRow("a show without extension") << "show" << true << true;
        QTest::newRow("other JSON without extension") << "settings" << false << false;
    }
    void projectFileType()
    {
        QFETCH(QString, name);
        QFETCH(bool, show);
        QFETCH(bool, isShow);
        // Read before the first look-up: the database finds its descriptions once.
        qputenv("XDG_DATA_DIRS", (root("install") + "/usr/share:/usr/local/share:/usr/share").toUtf8());
        const QString path = scratch.filePath(name);
        if (show) {
            Project project;
            project.scenes.append(Scene{});
            QVERIFY(saveProjectFile(project, path));
        } else {
            QVERIFY(support::writeFile(path, R"({"format": "other", "width": 3})"));
        }
        const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
        QCOMPARE(type.name() == kMimeType, isShow);
        if (isShow) {
            QVERIFY(type.inherits("application/json"));
            QCOMPARE(type.comment(), QString("Lumivane project"));
        }
    }

    // The package asks for what tools/setup.sh installs to run, all real package names.
    void packageDependsOnRuntimePackages()
    {
        if (deb.isEmpty())
            QSKIP("dpkg-deb is needed to build and unpack the package");
        const Ran r = run("dpkg-deb", {"-f", deb, "Depends"});
        QCOMPARE(r.code, 0);
        const QStringList depends = r.out.trimmed().split(", ");
        QCOMPARE(depends, runtimePackages());
        for (const QString &name : depends)
            QVERIFY2(run("dpkg-query", {"-W", name}).code == 0, qPrintable(name + " is not installed here"));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
