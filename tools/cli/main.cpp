// lumivane-cli: checks and converts show files without the interface, on the same libraries as the application.
#include "commands.h"

#include "app/languagelook.h"
#include "i18n/i18n.h"
#include "lumivane/version.h"

#include <QGuiApplication>
#include <QSettings>

#include <cstdio>

const QList<CliCommand> &cliCommands()
{
    static const QList<CliCommand> commands = {
        {"info", "PROJECT", runInfo},
        {"resave", "IN OUT", runResave},
        {"render",
         "PROJECT --scene N [--time T] [--scale S] [--out FILE.png] [--from M --transition ID --progress P] "
         "[--test-pattern CODE] [--frames K]",
         runRender},
        {"send", "PROJECT --scene N --seconds S [--host ADDR] [--port P] [--wiring-check]", runSend},
    };
    return commands;
}

namespace {

int usage(QTextStream &err)
{
    bool first = true;
    for (const CliCommand &c : cliCommands()) {
        err << (first ? "usage: " : "       ") << "lumivane-cli " << c.name << ' ' << c.usage << '\n';
        first = false;
    }
    err.flush();
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // Never needs a screen: rendering goes to images.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // The same identity as the application, so the stored interface language is found.
    QCoreApplication::setApplicationName(QStringLiteral("Lumivane by KORVELLE"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(lumivane::kVersion));
    QCoreApplication::setOrganizationName(QStringLiteral("KORVELLE"));
    i18n::applyLanguage(QSettings().value(QStringLiteral("language"), QStringLiteral("vi")).toString());
    // Text the tool renders takes the application font and direction, as it does in the application.
    applyLanguageLook(&QGuiApplication::setFont);

    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty())
        return usage(err);
    const QString name = args.takeFirst();
    for (const CliCommand &c : cliCommands()) {
        if (name == QLatin1String(c.name)) {
            const int code = c.run(args, out, err);
            out.flush();
            err.flush();
            return code == 2 ? usage(err) : code;
        }
    }
    return usage(err);
}
