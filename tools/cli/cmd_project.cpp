// info and resave: what a show file holds, and a file read and written back by the project reader and writer.
#include "commands.h"

#include "i18n/i18n.h"
#include "model/boundnotes.h"
#include "model/localfile.h"
#include "model/projectfile.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What the show holds beyond what is drawn, one line per kind; the run goes on.
void sayBoundNotes(const Project &project, QTextStream &err)
{
    // Notes go to err, so the facts runInfo prints on out, its JSON included, are not mixed with
    // them. The suffix is empty when a note stands alone; with others = 2 the line ends in "(and 2
    // more like it)".
    for (const BoundNote &note : boundNotes(project)) {
        const QString others = note.others > 0 ? QStringLiteral(" (and %1 more like it)").arg(note.others) : QString();
        switch (note.kind) {
        case BoundNote::Kind::SceneLayers:
            err << "scene \"" << note.name << "\": " << note.count << " layers, only the first " << note.bound
                << " are drawn" << others << '\n';
            break;
        case BoundNote::Kind::SceneEffects:
            err << "scene \"" << note.name << "\": " << note.count << " effect layers, only the first " << note.bound
                << " are drawn" << others << '\n';
            break;
        // This note counts the zones of the whole show, so it has no name to quote and leaves the
        // suffix off.
        case BoundNote::Kind::Zones:
            err << note.count << " zones, only the first " << note.bound << " are drawn\n";
            break;
        case BoundNote::Kind::ZonePoints:
            err << "zone \"" << note.name << "\": " << note.count << " points, drawn thinned to " << note.bound
                << others << '\n';
            break;
        }
    }
}

} // namespace

// On false the reason is already on err with the file's name, so callers just return 1. On true
// there may still be bound notes on err, and they don't change the exit code.
bool loadShow(const QString &path, Project *project, QTextStream &err)
{
    const QString shown = QDir::toNativeSeparators(path);
    // The reader would say the system's words without the name; a script's log needs the name.
    switch (localfile::kindOf(path)) {
    case localfile::Kind::Missing:
        err << shown << ": no such file\n";
        return false;
    case localfile::Kind::Folder:
        err << shown << ": a folder, not a show file\n";
        return false;
    case localfile::Kind::Other:
        err << shown << ": a pipe, device or socket, not a show file\n";
        return false;
    case localfile::Kind::Regular:
        break;
    }
    // Only a regular file gets this far; the cases above have named the rest without calling the
    // reader.
    QString error;
    if (loadProjectFile(path, project, &error)) {
        sayBoundNotes(*project, err);
        return true;
    }
    // The reader speaks the interface language; the tool speaks English throughout.
    if (error == i18n::tr("Không phải file dự án Lumivane."))
        error = QStringLiteral("not a Lumivane project file");
    // Just the one message above is put into English; another reason is passed on as the reader
    // worded it.
    err << shown << ": " << error << '\n';
    return false;
}

// n counts from 1 while project.scenes counts from 0, so callers check here before they use at(n -
// 1). With 3 scenes, 3 passes, and 0 or 4 is refused with the option's name. An empty project
// refuses every n.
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

// Returns 2 for a usage error, 1 when the show can't be loaded and 0 otherwise; missing media is
// reported as a fact and doesn't make the run fail.
int runInfo(const CliArgs &args, QTextStream &out, QTextStream &err)
{
    QStringList files;
    if (!args.positionals({QStringLiteral("PROJECT")}, &files, err))
        return 2;
    Project project;
    if (!loadShow(files.at(0), &project, err))
        return 1;
    // Worked out before the branch, so the JSON and the plain text list the same files.
    const QStringList missing = missingMediaFiles(project);
    if (args.isSet(QStringLiteral("json"))) {
        QJsonArray scenes;
        for (int i = 0; i < project.scenes.size(); ++i) {
            const Scene &scene = project.scenes.at(i);
            // "number" is the index plus one, the same numbering that hasScene checks.
            scenes.append(QJsonObject{{"number", i + 1}, {"name", scene.name}, {"layers", int(scene.layers.size())}});
        }
        QJsonArray missingPaths;
        for (const QString &path : missing)
            missingPaths.append(QDir::toNativeSeparators(path));
        // QJsonObject keeps its keys sorted, so the output starts with "display", not "output";
        // the order written here has no effect.
        const QJsonObject root{
            {"output", QJsonObject{{"width", project.width}, {"height", project.height}}},
            {"display", project.screen},
            {"zones", int(project.zones.size())},
            {"library", int(project.media.size())},
            {"scenes", scenes},
            {"missingMedia", missingPaths},
        };
        // Indented JSON already ends in a newline, so none is added.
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
    // Printed even when the count is 0, so the line is there for a script to find.
    out << "Missing media: " << missing.size() << '\n';
    for (const QString &path : missing)
        out << "  " << QDir::toNativeSeparators(path) << '\n';
    return 0;
}

QList<QCommandLineOption> resaveOptions()
{
    return {};
}

// Says nothing on success, which is why the out stream has no name. The show is loaded completely
// before the writer is given OUT, so a file that can't be read leaves OUT untouched.
int runResave(const CliArgs &args, QTextStream &, QTextStream &err)
{
    QStringList files;
    if (!args.positionals({QStringLiteral("IN"), QStringLiteral("OUT")}, &files, err))
        return 2;
    Project project;
    if (!loadShow(files.at(0), &project, err))
        return 1;
    QString error;
    // The project goes to the writer as it was loaded: layers or zones beyond the drawing bounds
    // are noted on err but not removed here.
    if (!saveProjectFile(project, files.at(1), &error)) {
        err << QDir::toNativeSeparators(files.at(1)) << ": " << error << '\n';
        return 1;
    }
    return 0;
}
