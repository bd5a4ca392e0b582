#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace bench {

// The console output plus, at the end, every median (or single run) in run order as a ratio to the cache-hot
// memcpy of its frame size and to the same copy out of cache, with the targets met or missed.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // targets are ceilings against the cache-hot copy, coldTargets against the out-of-cache one.
    RatioReporter(const std::map<std::string, double> &targets, const std::map<std::string, double> &coldTargets)
        : targets(targets), coldTargets(coldTargets)
    {
    }

    void ReportRuns(const std::vector<Run> &runs) override;
    void Finalize() override;

private:
    const std::map<std::string, double> &targets;
    const std::map<std::string, double> &coldTargets;
    std::map<std::string, double> medians;
    std::map<std::string, double> singles;
    std::vector<std::string> order;
};

} // namespace bench
