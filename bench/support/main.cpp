// The one main of every benchmark program: the application object, medians of several repetitions unless the
// command line says otherwise, the memcpy baselines of the reference frame, the program's own set-up, and the
// ratio table at the end.
//
// Run pinned to one core, as the targets are set: taskset -c 0 bench_render (or any other of them).
#include "bench/support/bench.h"
#include "bench/support/reference.h"
#include "bench/support/reporter.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

namespace bench {
namespace {

struct Program
{
    std::vector<Setup::SetUp> setUps;
    std::vector<Setup::TearDown> tearDowns;
    Setup::MakeApplication makeApplication = nullptr;
    std::map<std::string, double> targets;
    std::map<std::string, double> coldTargets;
};

Program &program()
{
    static Program p;
    return p;
}

} // namespace

Setup::Setup(SetUp setUp, TearDown tearDown, MakeApplication makeApplication)
{
    program().setUps.push_back(setUp);
    if (tearDown)
        program().tearDowns.push_back(tearDown);
    if (makeApplication)
        program().makeApplication = makeApplication;
}

void setTarget(const std::string &name, double ratio)
{
    program().targets[name] = ratio;
}

void setColdTarget(const std::string &name, double ratio)
{
    program().coldTargets[name] = ratio;
}

} // namespace bench

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::Program &program = bench::program();
    const std::unique_ptr<QGuiApplication> app =
        program.makeApplication ? program.makeApplication(argc, argv) : std::make_unique<QGuiApplication>(argc, argv);

    std::vector<char *> args(argv, argv + argc);
    bool repetitionsGiven = false;
    for (int i = 1; i < argc; ++i)
        repetitionsGiven |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    static char repetitions[] = "--benchmark_repetitions=5";
    static char aggregatesOnly[] = "--benchmark_report_aggregates_only=true";
    static char minTime[] = "--benchmark_min_time=0.2";
    if (!repetitionsGiven)
        args.insert(args.begin() + 1, {repetitions, aggregatesOnly, minTime});
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());

    bench::registerMemcpy(bench::kReferenceFrame);
    for (const bench::Setup::SetUp setUp : program.setUps) {
        QString error;
        if (!setUp(&error)) {
            std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(error));
            for (const bench::Setup::TearDown tearDown : program.tearDowns)
                tearDown();
            bench::releaseReferenceShow();
            return 1;
        }
    }
    bench::RatioReporter reporter(program.targets, program.coldTargets);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const bench::Setup::TearDown tearDown : program.tearDowns)
        tearDown();
    bench::releaseReferenceShow();
    return 0;
}
