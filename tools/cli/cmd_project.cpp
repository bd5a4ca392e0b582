// info and resave: what a show file holds, and a file read and written back by the project reader and writer.
#include "commands.h"

#include "model/projectfile.h"

#include <QDir>
#include <QFileInfo>

bool loadShow(const QString &path, Project *project, QTextStream &err)
{
    QString error;
    if (loadProjectFile(path, project, &error))
        return true;
    err << error << '\n';
    return false;
}

bool hasScene(const Project &project, int n, QTextStream &err)
{
    if (n >= 1 && n <= project.scenes.size())
        return true;
    err << "No scene " << n << ": the project has " << project.scenes.size() << " scenes\n";
    return false;
}

int runInfo(const QStringList &args, QTextStream &out, QTextStream &err)
{
    if (args.size() != 1)
        return 2;
    Project project;
    if (!loadShow(args.at(0), &project, err))
        return 1;
    out << "Output: " << project.width << " x " << project.height << " px\n";
    out << "Display: " << project.screen << '\n';
    out << "Zones: " << project.zones.size() << '\n';
    out << "Library: " << project.media.size() << " files\n";
    out << "Scenes: " << project.scenes.size() << '\n';
    for (int i = 0; i < project.scenes.size(); ++i) {
        const Scene &scene = project.scenes.at(i);
        out << "  " << (i + 1) << ". " << scene.name << " (" << scene.layers.size() << " layers)\n";
    }
    const QStringList missing = missingMediaFiles(project);
    out << "Missing media: " << missing.size() << '\n';
    for (const QString &path : missing)
        out << "  " << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

int runResave(const QStringList &args, QTextStream &, QTextStream &err)
{
    if (args.size() != 2)
        return 2;
    Project project;
    QString error;
    if (!loadProjectFile(args.at(0), &project, &error) || !saveProjectFile(project, args.at(1), &error)) {
        err << error << '\n';
        return 1;
    }
    return 0;
}
