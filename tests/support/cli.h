#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// Running lumivane-cli from the tests, always the one built with them, and other programs the tests need.
namespace support {

struct CliRun
{
    int code = -1; // -1: still running at the limit and killed; -2: crashed
    QString out, err;
};

// The tool built with the tests.
QString cliPath();

// Starts the tool with args on process, whose environment and working folder the caller may have set.
void startCli(QProcess &process, const QStringList &args);

// Runs the tool to its end. configHome, when given, is its XDG_CONFIG_HOME (and so its stored settings).
CliRun runCli(const QStringList &args, const QString &configHome = QString());
// Runs the tool to its end in env.
CliRun runCli(const QStringList &args, const QProcessEnvironment &env);
// Runs any program to its end in env (the caller's own when empty), killed after timeoutMs.
CliRun runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env = {},
                  int timeoutMs = 60000);

} // namespace support
