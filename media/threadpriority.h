#pragma once

// Background work that must never hold up the frame clock: the calling thread, and every thread it starts from
// now on, yields the cores to the GUI and render threads whenever both want them. It still gets every idle cycle.
namespace threadpriority {

// True when the system took the lower priority.
bool lowerForBackgroundWork();

} // namespace threadpriority
