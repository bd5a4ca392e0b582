#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>
#include <QTextStream>

#include <optional>

// The parsed command line of one subcommand, and the checks its values share. A check that fails writes one line
// saying what was wrong and how it is right ("--scene 0: scenes are numbered from 1") and returns false: a usage
// error.
class CliArgs
{
public:
    // Parses args (what follows the command name) against options and --help; words starting with one dash are
    // options as well. False on a usage error with its one line in *error: an unknown option with the nearest known
    // one, or an option without its value.
    bool parse(const QList<QCommandLineOption> &options, const QStringList &args, QString *error);
    // The parser, for the help text.
    QCommandLineParser &parser() { return qt; }

    bool isSet(const QString &name) const { return qt.isSet(name); }
    // The option's last value; empty when it is not given.
    QString value(const QString &name) const { return qt.value(name); }

    // Exactly as many positional arguments as names ("PROJECT"; "IN", "OUT") into *values.
    bool positionals(const QStringList &names, QStringList *values, QTextStream &err) const;
    // When option name is given: its value as a whole number from lo to hi into *value; hint says what it takes.
    bool wholeNumber(const QString &name, int lo, int hi, const QString &hint, std::optional<int> *value,
                     QTextStream &err) const;
    // When option name is given: its value as a finite number from lo to hi into *value.
    bool number(const QString &name, double lo, double hi, const QString &hint, std::optional<double> *value,
                QTextStream &err) const;
    // A usage error ("--scene N is missing") unless option name is given.
    bool required(const QString &name, QTextStream &err) const;

private:
    QCommandLineParser qt;
    QList<QCommandLineOption> options;
};

// -h / --help, for the tool and every command.
QCommandLineOption helpOption();

// "unknown option --fram (did you mean --frames?)" for the option name found unknown in args.
QString unknownOptionMessage(const QString &name, const QStringList &args, const QStringList &known);
// The name among known nearest to the mistyped word (a word it begins, or one at most two edits away), or empty.
QString nearestName(const QString &word, const QStringList &known);
