// info and resave: what a show file holds, and a file read and written back by the project reader and writer.
#include "commands.h"

#include "model/projectfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool loadShow(const QString &path, Project *project, QTextStream &err)
{
    const QString shown = QDir::toNativeSeparators(path);
    const QFileInfo file(path);
    // The reader would say the system's words without the name; a script's log needs the name.
    if (!file.exists()) {
        err << shown << ": no such file\n";
        return false;
    }
    if (file.isDir()) {
        err << shown << ": a folder, not a show file\n";
        return false;
    }
    QString error;
    if (loadProjectFile(path, project, &error))
        return true;
    err << shown << ": " << error << '\n';
    return false;
}

bool hasScene(const Project &project, int n, const char *option, QTextStream &err)
{
    const qsizetype count = project.scenes.size();
    if (n >= 1 && n <= count)
        return true;
    err << option << ' ' << n << ": the project has " << count << (count == 1 ? " scene\n" : " scenes\n");
    return false;
}

QList<QCommandLineOption> infoOptions()
{
    return {{QStringLiteral("json"), QStringLiteral("Prints the same facts as one JSON object, for scripts.")}};
}

int runInfo(const CliArgs &args, QTextStream &out, QTextStream &err)
{
    QStringList files;
    if (!args.positionals({QStringLiteral("PROJECT")}, &files, err))
        return 2;
    Project project;
    if (!loadShow(files.at(0), &project, err))
        return 1;
    const QStringList missing = missingMediaFiles(project);
    if (args.isSet(QStringLiteral("json"))) {
        QJsonArray scenes;
        for (int i = 0; i < project.scenes.size(); ++i) {
            const Scene &scene = project.scenes.at(i);
            scenes.append(QJsonObject{{"number", i + 1}, {"name", scene.name}, {"layers", int(scene.layers.size())}});
        }
        QJsonArray missingPaths;
        for (const QString &path : missing)
            missingPaths.append(QDir::toNativeSeparators(path));
        const QJsonObject root{
            {"output", QJsonObject{{"width", project.width}, {"height", project.height}}},
            {"display", project.screen},
            {"zones", int(project.zones.size())},
            {"library", int(project.media.size())},
            {"scenes", scenes},
            {"missingMedia", missingPaths},
        };
        out << QJsonDocument(root).toJson(QJsonDocument::Indented);
        return 0;
    }
    out << "Output: " << project.width << " x " << project.height << " px\n";
    out << "Display: " << project.screen << '\n';
    out << "Zones: " << project.zones.size() << '\n';
    out << "Library: " << project.media.size() << (project.media.size() == 1 ? " file\n" : " files\n");
    out << "Scenes: " << project.scenes.size() << '\n';
    for (int i = 0; i < project.scenes.size(); ++i) {
        const Scene &scene = project.scenes.at(i);
        const qsizetype layers = scene.layers.size();
        out << "  " << (i + 1) << ". " << scene.name << " (" << layers << (layers == 1 ? " layer)\n" : " layers)\n");
    }
    out << "Missing media: " << missing.size() << '\n';
    for (const QString &path : missing)
        out << "  " << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

QList<QCommandLineOption> resaveOptions()
{
    return {};
}

int runResave(const CliArgs &args, QTextStream &, QTextStream &err)
{
    QStringList files;
    if (!args.positionals({QStringLiteral("IN"), QStringLiteral("OUT")}, &files, err))
        return 2;
    Project project;
    if (!loadShow(files.at(0), &project, err))
        return 1;
    QString error;
    if (!saveProjectFile(project, files.at(1), &error)) {
        err << QDir::toNativeSeparators(files.at(1)) << ": " << error << '\n';
        return 1;
    }
    return 0;
}
