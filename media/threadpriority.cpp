#include "media/threadpriority.h"

#if defined(Q_OS_WIN) || defined(_WIN32)
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace threadpriority {

namespace {

#if defined(__linux__)
// A niceness of 10 gives a thread about a tenth of a core's share against one at 0: the decoders keep up in the
// time the frame clock leaves, and a tick never waits behind them.
constexpr int kNice = 10;
#endif

} // namespace

bool lowerForBackgroundWork()
{
#if defined(Q_OS_WIN) || defined(_WIN32)
    return SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL) != 0;
#elif defined(__linux__)
    // On Linux a niceness belongs to the thread (its id), and threads it starts inherit it.
    const auto tid = static_cast<id_t>(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, kNice) == 0;
#else
    return false;
#endif
}

} // namespace threadpriority
