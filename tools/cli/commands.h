#pragma once

#include "tools/cli/cliargs.h"

#include <QCommandLineOption>
#include <QList>
#include <QSet>
#include <QTextStream>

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
void reportMediaProblems(const MediaPool &pool, const Scene &scene, QTextStream &err, QSet<QString> *reported = nullptr);

// All subcommands, in the order the usage text lists them.
const QList<CliCommand> &cliCommands();

QList<QCommandLineOption> infoOptions();
QList<QCommandLineOption> resaveOptions();
QList<QCommandLineOption> renderOptions();
QList<QCommandLineOption> sendOptions();
int runInfo(const CliArgs &args, QTextStream &out, QTextStream &err);
int runResave(const CliArgs &args, QTextStream &out, QTextStream &err);
int runRender(const CliArgs &args, QTextStream &out, QTextStream &err);
int runSend(const CliArgs &args, QTextStream &out, QTextStream &err);
