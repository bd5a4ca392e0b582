/*
 * Collects real times in milliseconds as runs are reported, then prints them as ratios to memcpy.
 * ReportRuns() may be called many times and fills the maps and the run order; Finalize() merges
 * single runs into the medians and walks that order. The benchmark name is the key throughout: it
 * finds the time, the target and, through its frame size, the memcpy entry to divide by.
 */
#include "bench/support/reporter.h"

#include "bench/support/bench.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace bench {
namespace {

double unitToMs(benchmark::TimeUnit unit)
{
    switch (unit) {
    case benchmark::kNanosecond:
        return 1e-6;
    case benchmark::kMicrosecond:
        return 1e-3;
    case benchmark::kMillisecond:
        return 1;
    default:
        return 1e3;
    }
}

// The frame size a name ends in ("…/3840x2160"), or the reference frame's.
std::string frameSizeOf(const std::string &name)
{
    // Without a slash, rfind() gives npos and adding 1 wraps to 0, so the whole name is tested.
    const std::string last = name.substr(name.rfind('/') + 1);
    const size_t x = last.find('x');
    const auto digits = [](const std::string &s) {
        return !s.empty() && std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c); });
    };
    // Both sides of the first x must be nothing but digits: "3840x2160" passes, while "x10" or "50
    // scenes x 20" falls back to the reference size.
    if (x != std::string::npos && digits(last.substr(0, x)) && digits(last.substr(x + 1)))
        return last;
    return sizeName(kReferenceFrame);
}

} // namespace

void RatioReporter::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        // The adjusted time is per iteration in the run's own unit, so it is converted before
        // times are compared: 2500 us becomes 2.5 ms.
        const double ms = run.GetAdjustedRealTime() * unitToMs(run.time_unit);
        // The name without the "/real_time" that str() would add, so sizes and targets read from its end.
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        // Repetitions overwrite one another here, which is harmless because their median takes
        // precedence in Finalize(). Other aggregates, such as mean and deviation, are dropped.
        if (run.run_type == Run::RT_Iteration)
            singles[name] = ms;
        else if (run.aggregate_name == "median")
            medians[name] = ms;
        else
            continue;
        // Repetitions and their median share a name, which must be listed once.
        if (std::find(order.begin(), order.end(), name) == order.end())
            order.push_back(name);
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    // emplace() leaves an existing key alone, so a real median is not replaced.
    for (const auto &[name, single] : singles)
        medians.emplace(name, single); // a name without repetitions keeps its one run
    std::printf("\nRatio to memcpy of the same frame size (median real time), and to the same copy out of cache:\n");
    int met = 0;
    int missed = 0;
    for (const std::string &name : order) {
        const std::string size = frameSizeOf(name);
        const auto base = medians.find("memcpy/" + size);
        // Without a usable memcpy time for this size there is no ratio: the name gets no line and
        // its targets are not counted.
        if (base == medians.end() || base->second <= 0)
            continue;
        const double ms = medians[name];
        const double ratio = ms / base->second;
        std::printf("  %-44s %8.2f ms %8.2fx", name.c_str(), ms, ratio);
        const auto cold = medians.find("memcpy, out of cache/" + size);
        const bool haveCold = cold != medians.end() && cold->second > 0;
        if (haveCold)
            std::printf(" %7.2fx", ms / cold->second);
        const auto target = targets.find(name);
        if (target != targets.end()) {
            // The ceiling is inclusive: 6 ms against a 2 ms memcpy is 3.0x and meets a target of
            // 3.0. A name with both kinds of target can count twice in the totals.
            const bool ok = ratio <= target->second;
            (ok ? met : missed)++;
            std::printf("   target <= %.1fx: %s", target->second, ok ? "met" : "MISSED");
        }
        const auto coldTarget = coldTargets.find(name);
        // An out-of-cache target is judged only when that copy was measured too.
        if (coldTarget != coldTargets.end() && haveCold) {
            const bool ok = ms / cold->second <= coldTarget->second;
            (ok ? met : missed)++;
            std::printf("   target <= %.1fx out of cache: %s", coldTarget->second, ok ? "met" : "MISSED");
        }
        std::printf("\n");
    }
    if (met + missed > 0)
        std::printf("Targets met: %d, missed: %d\n", met, missed);
    std::fflush(stdout);
}

} // namespace bench
