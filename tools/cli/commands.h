#pragma once

#include "tools/cli/cliargs.h"

#include <QCommandLineOption>
#include <QList>
#include <QSet>
#include <QTextStream>
#include <QTimeZone>

#include <optional>

// One subcommand of lumivane-cli. main parses its options (and answers --help) before run is called.
// run returns the exit code: 0 done, 1 failed (the reason on err), 2 usage error (one line on err saying what was
// wrong; main adds the usage after it).
struct CliCommand
{
    const char *name;
    const char *synopsis; // the arguments, as the usage line shows them
    const char *summary;  // what the command does, one line for the tool's help
    QList<QCommandLineOption> (*options)();
    int (*run)(const CliArgs &args, QTextStream &out, QTextStream &err);
};

struct Project;
struct Scene;
class MediaPool;

// Reads a show with the project reader, only from a regular file; on failure writes "PATH: reason" to err, in
// English as every message of the tool (the system's reasons as the system words them).
bool loadShow(const QString &path, Project *project, QTextStream &err);
// True when the project has scene n (1-based, as the F-keys count); otherwise says so on err, naming option.
bool hasScene(const Project &project, int n, const char *option, QTextStream &err);

// One line on err for each video layer of scene that the pool cannot play ("v1: clip.mov: no decoder for this
// stream (hap)"); reported names the layers already reported, so each is said once.
void reportMediaProblems(const MediaPool &pool, const Scene &scene, QTextStream &err,
                         QSet<QString> *reported = nullptr);
// The --zone and --from options of the show commands: the zone the rules are read in (the system's unless named)
// and the local start time, when given, as ms since the epoch. False on a usage error, said on err.
bool showClock(const CliArgs &args, QTimeZone *zone, std::optional<qint64> *fromMs, QTextStream &err);

// All subcommands, in the order the usage text lists them.
const QList<CliCommand> &cliCommands();

QList<QCommandLineOption> infoOptions();
QList<QCommandLineOption> resaveOptions();
QList<QCommandLineOption> renderOptions();
QList<QCommandLineOption> sendOptions();
QList<QCommandLineOption> scheduleOptions();
QList<QCommandLineOption> playOptions();
int runInfo(const CliArgs &args, QTextStream &out, QTextStream &err);
int runResave(const CliArgs &args, QTextStream &out, QTextStream &err);
int runRender(const CliArgs &args, QTextStream &out, QTextStream &err);
int runSend(const CliArgs &args, QTextStream &out, QTextStream &err);
int runSchedule(const CliArgs &args, QTextStream &out, QTextStream &err);
int runPlay(const CliArgs &args, QTextStream &out, QTextStream &err);
