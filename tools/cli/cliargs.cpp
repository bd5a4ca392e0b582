// Command-line parsing shared by the subcommands: Qt's parser, with messages that say what to type instead.
#include "tools/cli/cliargs.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// The option name inside a word as typed: "--scene=2" and "-scene" are both "scene".
QString optionName(const QString &word)
{
    QString name = word;
    // A word made only of dashes ends up empty here, which also ends the loop.
    while (name.startsWith(QLatin1Char('-')))
        name.remove(0, 1);
    return name.section(QLatin1Char('='), 0, 0);
}

// "--name", as the usage writes every option.
QString dashed(const QString &name)
{
    // A one-letter name gets one dash, so "h" is shown as "-h" and "scene" as "--scene".
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// Counts the single-letter insertions, removals and swaps that turn a into b, keeping one row of
// the usual table instead of all of it. "fram" to "frames" gives 2.
int editDistance(const QString &a, const QString &b)
{
    std::vector<int> row(size_t(b.size()) + 1);
    // Before any letter of a is read, reaching the first j letters of b takes j insertions.
    std::iota(row.begin(), row.end(), 0);
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            // The old value must be saved before it is overwritten: it is the cell above now and
            // the diagonal one for the next j.
            const int up = row[size_t(j)];
            row[size_t(j)] = std::min({up + 1, row[size_t(j) - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = up;
        }
    }
    return row[size_t(b.size())];
}

} // namespace

QCommandLineOption helpOption()
{
    return QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                              QStringLiteral("Prints this help on standard output and exits."));
}

bool CliArgs::positionals(const QStringList &names, QStringList *values, QTextStream &err) const
{
    *values = qt.positionalArguments();
    if (values->size() > names.size()) {
        // The first surplus word sits at index names.size(), which exists because there are more
        // values than names.
        err << "unexpected argument " << values->at(names.size()) << " (one " << names.join(QLatin1Char(' '))
            << " only)\n";
        return false;
    }
    if (values->size() < names.size()) {
        // Values fill the names from the left, so the missing ones are the tail: with IN and OUT
        // expected and one word given, the message is "OUT is missing".
        const QStringList missing = names.mid(values->size());
        err << missing.join(QStringLiteral(" and ")) << (missing.size() == 1 ? " is" : " are") << " missing\n";
        return false;
    }
    return true;
}

bool CliArgs::wholeNumber(const QString &name, int lo, int hi, const QString &hint, std::optional<int> *value,
                          QTextStream &err) const
{
    // An option that was not given is no error and leaves *value untouched, so the caller can
    // still tell it from a typed one.
    if (!qt.isSet(name))
        return true;
    const QString text = qt.value(name);
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < lo || v > hi) {
        err << dashed(name) << ' ' << text << ": " << hint << '\n';
        return false;
    }
    *value = v;
    return true;
}

bool CliArgs::number(const QString &name, double lo, double hi, const QString &hint, std::optional<double> *value,
                     QTextStream &err) const
{
    if (!qt.isSet(name))
        return true;
    const QString text = qt.value(name);
    bool ok = false;
    const double v = text.toDouble(&ok);
    // The isfinite test is needed for "nan", which compares false with both bounds and would
    // otherwise pass.
    if (!ok || !std::isfinite(v) || v < lo || v > hi) {
        err << dashed(name) << ' ' << text << ": " << hint << '\n';
        return false;
    }
    *value = v;
    return true;
}

bool CliArgs::required(const QString &name, QTextStream &err) const
{
    if (qt.isSet(name))
        return true;
    err << dashed(name);
    // Looks the option up for its value name, from the list that parse() kept; a plain flag is
    // printed without one.
    for (const QCommandLineOption &o : options) {
        if (o.names().contains(name) && !o.valueName().isEmpty())
            err << ' ' << o.valueName();
    }
    err << " is missing\n";
    return false;
}

bool CliArgs::parse(const QList<QCommandLineOption> &known, const QStringList &args, QString *error)
{
    options = known;
    // Must come before parsing: by default Qt would read "-scene" as a bundle of one-letter
    // options.
    qt.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    qt.addOption(helpOption());
    qt.addOptions(options);
    // Qt skips the first word as the program's name, so one is put in front to keep the first real
    // argument from being lost.
    if (qt.parse(QStringList{QStringLiteral("lumivane-cli")} + args))
        return true;
    // The help option is added to the parser apart from options, so its name has to be added here
    // to be suggested.
    QStringList names{QStringLiteral("help")};
    for (const QCommandLineOption &o : options)
        names += o.names();
    const QStringList unknown = qt.unknownOptionNames();
    if (!unknown.isEmpty()) {
        *error = unknownOptionMessage(unknown.first(), args, names);
        return false;
    }
    // The parser takes any next word as a value, so only the last word can lack one.
    if (!args.isEmpty() && args.last().startsWith(QLatin1Char('-'))) {
        for (const QCommandLineOption &o : options) {
            if (!o.valueName().isEmpty() && o.names().contains(optionName(args.last()))) {
                *error = QStringLiteral("%1 needs a value: %1 %2").arg(args.last(), o.valueName());
                return false;
            }
        }
    }
    *error = qt.errorText();
    return false;
}

QString unknownOptionMessage(const QString &name, const QStringList &args, const QStringList &known)
{
    // Named as it was typed.
    QString typed = dashed(name);
    for (const QString &a : args) {
        // Qt reports unknown names without dashes, so the first word with that name is looked up
        // to show the user's own spelling: "-fram=3" is quoted as "-fram".
        if (a.startsWith(QLatin1Char('-')) && optionName(a) == name) {
            typed = a.section(QLatin1Char('='), 0, 0);
            break;
        }
    }
    QString message = QStringLiteral("unknown option %1").arg(typed);
    const QString nearest = nearestName(name, known);
    if (!nearest.isEmpty())
        message += QStringLiteral(" (did you mean %1?)").arg(dashed(nearest));
    return message;
}

QString nearestName(const QString &word, const QStringList &known)
{
    QString best;
    // One more than the largest distance accepted. As the test below is strict, 2 still passes,
    // and on a tie the earlier name stays.
    int bestDistance = 3;
    for (const QString &name : known) {
        // One-letter names are left out because every one- or two-letter typo is within two edits
        // of them.
        if (name.size() < 2)
            continue;
        // A beginning counts as a perfect match: "res" finds "resume", though it is three edits
        // away. A single typed letter gets no such bonus, as it could begin many names.
        const int d = word.size() >= 2 && name.startsWith(word) ? 0 : editDistance(word, name);
        if (d < bestDistance) {
            best = name;
            bestDistance = d;
        }
    }
    return best;
}
