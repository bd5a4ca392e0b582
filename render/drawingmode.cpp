/*
 * Keeps one process-wide count of active guards; mode() gives Reference while that count is above
 * zero, so guards may nest and overlap across threads.
 */
#include "render/drawingmode.h"

#include <atomic>

namespace drawing {

namespace {

std::atomic<int> &referenceGuards()
{
    static std::atomic<int> count{0};
    return count;
}

} // namespace

Mode mode()
{
    return referenceGuards().load(std::memory_order_relaxed) > 0 ? Mode::Reference : Mode::Fast;
}

UseReference::UseReference(bool active) : active(active)
{
    // The count changes only for an active guard, and the destructor tests the same flag, so the
    // two stay paired.
    if (active)
        ++referenceGuards();
}

UseReference::~UseReference()
{
    if (active)
        --referenceGuards();
}

} // namespace drawing
