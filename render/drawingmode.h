#pragma once

// Which drawing the render path takes: its fast paths (kept masks replayed, prescaled stills, zones mapped by rows,
// transitions blended on kept zone contents; the table in render/engine.h), or the reference drawing every one of
// them is compared with. Separate from whether the caches keep anything (caches::keeping): the fast paths work, more
// slowly, with caches that keep nothing.

namespace drawing {

enum class Mode { Fast, Reference };

// Fast unless a UseReference guard lives.
Mode mode();
inline bool fast()
{
    return mode() == Mode::Fast;
}

// The reference drawing for the guard's lifetime when active, on every thread; guards nest.
class UseReference
{
public:
    explicit UseReference(bool active = true);
    ~UseReference();
    UseReference(const UseReference &) = delete;
    UseReference &operator=(const UseReference &) = delete;

private:
    bool active;
};

} // namespace drawing
