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

// All subcommands, in the order the usage text lists them.
const QList<CliCommand> &cliCommands();

int runInfo(const QStringList &args, QTextStream &out, QTextStream &err);
int runResave(const QStringList &args, QTextStream &out, QTextStream &err);
int runRender(const QStringList &args, QTextStream &out, QTextStream &err);
int runSend(const QStringList &args, QTextStream &out, QTextStream &err);
