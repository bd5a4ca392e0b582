/*
 * Both runCli overloads end in runProgram, which starts a process, waits for it within a limit and
 * returns its exit code and output; startCli leaves the waiting to its caller.
 */
#include "tests/support/cli.h"

namespace support {

void startCli(QProcess &process, const QStringList &args)
{
    process.start(QStringLiteral(LUMIVANE_CLI), args);
}

QString cliPath()
{
    return QStringLiteral(LUMIVANE_CLI);
}

CliRun runCli(const QStringList &args, const QString &configHome)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!configHome.isEmpty())
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    return runCli(args, env);
}

CliRun runCli(const QStringList &args, const QProcessEnvironment &env)
{
    // The limit only guards against a hung tool; rendering a video frame under the sanitizers is the slowest case.
    return runProgram(QStringLiteral(LUMIVANE_CLI), args, env);
}

CliRun runProgram(const QString &program, const QStringList &args, const QProcessEnvironment &env, int timeoutMs)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.start(program, args);
    CliRun r;
    // A program that cannot be started also ends up here, so it too reports -1, with out and err
    // empty.
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        return r;
    }
    // An exit code means nothing after a crash, so -2 replaces it.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

} // namespace support
