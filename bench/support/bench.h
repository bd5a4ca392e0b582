#pragma once

#include <benchmark/benchmark.h>

#include <QSize>
#include <QString>

#include <memory>
#include <string>

class QGuiApplication;

// What every benchmark program shares: one main, the memcpy baselines every result is set against, and the
// ratio table at the end of a run.
namespace bench {

// The frame every benchmark measures against unless its name ends in another size ("…/3840x2160").
inline const QSize kReferenceFrame(1920, 1080);

// "1920x1080", as benchmark names end.
std::string sizeName(QSize size);

// Registers "memcpy/WxH" (one frame's bytes copied between two buffers that stay in the CPU caches) and
// "memcpy, out of cache/WxH" (the same copy through buffers that together exceed the last-level cache). The
// shared main registers them for kReferenceFrame.
void registerMemcpy(QSize size);

// Wall time in milliseconds: Qt's raster engine hands parts of a smooth draw to its own threads.
benchmark::internal::Benchmark *tune(benchmark::internal::Benchmark *b);

// A ceiling for the named result, as a multiple of the cache-hot memcpy of its frame size.
void setTarget(const std::string &name, double ratio);
// A ceiling for the named result as a multiple of the out-of-cache memcpy of its frame size, the copy a frame passing
// through a tick really meets.
void setColdTarget(const std::string &name, double ratio);

// A program's part in the shared main, declared as a namespace-scope constant. setUp runs once the application
// object exists and registers the program's benchmarks (false, with the reason, stops the run); tearDown runs
// before the application object goes. makeApplication, when given, makes that object (QGuiApplication otherwise).
struct Setup
{
    using SetUp = bool (*)(QString *error);
    using TearDown = void (*)();
    using MakeApplication = std::unique_ptr<QGuiApplication> (*)(int &argc, char **argv);
    explicit Setup(SetUp setUp, TearDown tearDown = nullptr, MakeApplication makeApplication = nullptr);
};

} // namespace bench
