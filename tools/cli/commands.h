#pragma once

#include <QStringList>
#include <QTextStream>

// One subcommand of lumivane-cli. args excludes the program and the subcommand name.
// Returns the exit code: 0 done, 1 failed (message on err), 2 usage error.
struct CliCommand
{
    const char *name;
    const char *usage; // the arguments, as shown in the usage text
    int (*run)(const QStringList &args, QTextStream &out, QTextStream &err);
};

struct Project;

// Reads a show with the project reader; on failure writes the reader's message to err.
bool loadShow(const QString &path, Project *project, QTextStream &err);
// True when the project has scene n (1-based, as the F-keys count); otherwise says so on err.
bool hasScene(const Project &project, int n, QTextStream &err);

// All subcommands, in the order the usage text lists them.
const QList<CliCommand> &cliCommands();

int runInfo(const QStringList &args, QTextStream &out, QTextStream &err);
int runResave(const QStringList &args, QTextStream &out, QTextStream &err);
int runRender(const QStringList &args, QTextStream &out, QTextStream &err);
int runSend(const QStringList &args, QTextStream &out, QTextStream &err);
