// lumivane-cli: checks and converts show files without the interface, on the same libraries as the application.
#include "commands.h"

#include "i18n/i18n.h"
#include "i18n/languagelook.h"
#include "lumivane/version.h"
#include "model/limits.h"
#include "model/localfile.h"
#include "tools/cli/quietlog.h"

#include <QGuiApplication>
#include <QImageReader>
#include <QSettings>

// This one table feeds the usage lines, the tool's help, the lookup in dispatch and the suggestion
// for a misspelt name, so a new entry reaches all of them. It is a function-local static, built on
// the first call and kept until exit, which lets allCommands hand out pointers into it.
const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> commands = {
        {"info", "PROJECT [--json]",
         "output size, display, zones, library, scenes with their layers, the media files the scenes miss", infoOptions,
         runInfo},
        {"resave", "IN OUT", "reads IN (defaults, clamps, paths resolved) and writes OUT", resaveOptions, runResave},
        {"render",
         "PROJECT --scene N [--time T] [--scale S] [--out FILE.png] [--from M --transition ID --progress P] "
         "[--test-pattern CODE] [--frames K]",
         "the program frame with scene N live, written to a picture", renderOptions, runRender},
        {"send", "PROJECT --scene N --seconds S [--host ADDR] [--port P] [--wiring-check]",
         "drives the project's enabled LED pixel controllers from scene N for S seconds", sendOptions, runSend},
        {"schedule", "PROJECT [--from \"YYYY-MM-DD HH:MM\"] [--hours N] [--zone NAME] [--json]",
         "the timeline the show's schedule plays (start, end, what plays, brightness), without playing it",
         scheduleOptions, runSchedule},
        {"play", "PROJECT [--seconds S] [--resume] [--host ADDR] [--port P] [--state FILE] [--from TIME] [--zone NAME]",
         "plays the show's schedule and playlist to its LED matrix controller, unattended", playOptions, runPlay},
    };
    return commands;
}

namespace {

const char kTool[] = "lumivane-cli";

// The first line starts with "usage: " and the later ones with seven spaces, the same width, so
// the tool's name lines up in one column.
void usageLines(QTextStream &s, const QList<const CliCommand *> &commands)
{
    bool first = true;
    for (const CliCommand *c : commands) {
        s << (first ? "usage: " : "       ") << kTool << ' ' << c->name << ' ' << c->synopsis << '\n';
        first = false;
    }
}

QList<const CliCommand *> allCommands()
{
    QList<const CliCommand *> all;
    for (const CliCommand &c : cliCommands())
        all.append(&c);
    return all;
}

// What was wrong (unless the command has said it), then how it is used; exit code 2.
int usageError(QTextStream &err, const QString &message, const CliCommand *command)
{
    if (!message.isEmpty())
        err << message << '\n';
    // With a command, its own usage line is enough; null means that no command was recognised, and
    // every usage line is printed.
    if (command) {
        usageLines(err, {command});
        err << "Run '" << kTool << ' ' << command->name << " --help' for its options.\n";
    } else {
        usageLines(err, allCommands());
        err << "Run '" << kTool << " --help' for more.\n";
    }
    return 2;
}

void toolHelp(QTextStream &out)
{
    usageLines(out, allCommands());
    out << "       " << kTool << " COMMAND --help | --help | --version\n\n"
        << "Works on Lumivane show files (.lmvx) without the interface, on the same libraries as the application.\n\n"
        << "Commands:\n";
    // Names are padded to 10 columns: "schedule" has 8 letters and keeps two spaces before its
    // summary. A name of 10 letters or more would touch its summary, as leftJustified neither cuts
    // nor adds a gap.
    for (const CliCommand &c : cliCommands())
        out << "  " << QString::fromLatin1(c.name).leftJustified(10) << c.summary << '\n';
    out << "\nExit codes: 0 done, 1 failed (the reason on standard error), 2 usage error.\n";
}

void commandHelp(QTextStream &out, const CliCommand &c, QCommandLineParser &parser)
{
    usageLines(out, {&c});
    QString summary = QString::fromLatin1(c.summary);
    // The table's summaries start in lower case for the list in toolHelp and become a sentence
    // here. The first character is changed in place, so a summary must not be empty.
    summary[0] = summary[0].toUpper();
    out << '\n' << summary << ".\n\n";
    // Qt's text lists the options; its own usage line is replaced by the one above.
    const QString text = parser.helpText();
    // The search is case-sensitive, so it passes over the "[options]" in Qt's usage line and finds
    // the heading. If the heading were not found, indexOf would give -1 and mid would return the
    // whole text, Qt's usage line included.
    out << text.mid(text.indexOf(QLatin1String("Options:")));
}

int runCommand(const CliCommand &c, const QStringList &args, QTextStream &out, QTextStream &err)
{
    CliArgs parsed;
    QString error;
    if (!parsed.parse(c.options(), args, &error))
        return usageError(err, error, &c);
    // Answered before run is called, so asking for help does not depend on the command's own
    // checks of its arguments.
    if (parsed.isSet(QStringLiteral("help"))) {
        commandHelp(out, c, parsed.parser());
        return 0;
    }
    const int code = c.run(parsed, out, err);
    // out and err are buffered separately; flushing here puts what the command printed ahead of
    // the usage text when both go to one terminal.
    out.flush();
    // The empty message makes usageError skip its first line, because run has already written the
    // reason. Codes other than 2 pass through unchanged.
    return code == 2 ? usageError(err, QString(), &c) : code;
}

// The tool's own options come before the command; everything after the command is the command's.
int dispatch(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    // Makes "-help" mean "--help" instead of the short options h, e, l and p run together.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Option parsing stops at the first positional argument. In "render show.lmvx --scene 2" the
    // "--scene" stays an ordinary argument, so this parser does not reject it and runCommand can
    // parse it with the options of render.
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Prints the name and version and exits."));
    parser.addOption(helpOption());
    parser.addOption(version);
    QStringList names;
    for (const CliCommand &c : cliCommands())
        names.append(QString::fromLatin1(c.name));
    // Unlike process, parse returns false on an error instead of ending the program, so the
    // message goes through usageError and the exit code is 2.
    if (!parser.parse(arguments)) {
        const QStringList unknown = parser.unknownOptionNames();
        return usageError(err,
                          unknown.isEmpty() ? parser.errorText()
                                            : unknownOptionMessage(unknown.first(), arguments.mid(1),
                                                                   {QStringLiteral("help"), QStringLiteral("version")}),
                          nullptr);
    }
    // Version and help are answered before a command is looked for: "--help render" prints the
    // tool's help, and "--version --help" prints the version alone.
    if (parser.isSet(version)) {
        out << kTool << ' ' << lumivane::kVersion << '\n';
        return 0;
    }
    if (parser.isSet(QStringLiteral("help"))) {
        toolHelp(out);
        return 0;
    }
    QStringList rest = parser.positionalArguments();
    if (rest.isEmpty())
        return usageError(err, QStringLiteral("a command is missing"), nullptr);
    // takeFirst removes the name, so the list given to runCommand holds neither the program's name
    // nor the command's.
    const QString name = rest.takeFirst();
    for (const CliCommand &c : cliCommands()) {
        // The match is exact and case-sensitive: "Render" does not run render but ends in the
        // unknown-command message below.
        if (name == QLatin1String(c.name))
            return runCommand(c, rest, out, err);
    }
    QString message = QStringLiteral("unknown command %1").arg(name);
    const QString nearest = nearestName(name, names);
    if (!nearest.isEmpty())
        message += QStringLiteral(" (did you mean %1?)").arg(nearest);
    return usageError(err, message, nullptr);
}

} // namespace

int main(int argc, char **argv)
{
    installQuietLog();
    // Never needs a screen: rendering goes to images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The constructor loads the platform plugin, so QT_QPA_PLATFORM has to be set before it. A
    // value already in the environment is kept.
    QGuiApplication app(argc, argv);
    // The limit is in megabytes and holds for the whole process, so it is set before a command can
    // decode a picture.
    QImageReader::setAllocationLimit(limits::kPictureDecodeMaxMB);
    // The same identity as the application, so the stored interface language is found.
    QCoreApplication::setApplicationName(QStringLiteral("Lumivane by KORVELLE"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(lumivane::kVersion));
    QCoreApplication::setOrganizationName(QStringLiteral("KORVELLE"));
    // A default-constructed QSettings finds its store by the organisation and application names,
    // so both must be set first. With no stored language, "vi" is used.
    i18n::applyLanguage(QSettings().value(QStringLiteral("language"), QStringLiteral("vi")).toString());
    // Text the tool renders takes the application font and direction, as it does in the application.
    applyLanguageLook(&QGuiApplication::setFont);

    QTextStream out(stdout);
    QTextStream err(stderr);
    // From the bytes the system gave: a file name need not be UTF-8.
    const int code = dispatch(localfile::arguments(argc, argv), out, err);
    out.flush();
    err.flush();
    return code;
}
