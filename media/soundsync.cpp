/*
 * Maps the picture's running time to a place in the clip and measures the sound's offset from it.
 */
#include "media/soundsync.h"

#include <algorithm>
#include <cmath>

namespace soundsync {

double placeInClip(double picture, double duration, bool loop)
{
    // A zero duration would make fmod below return NaN.
    if (duration <= 0)
        return std::max(0.0, picture);
    if (!loop)
        return std::clamp(picture, 0.0, duration);
    const double place = std::fmod(std::max(0.0, picture), duration);
    return place < 0 ? place + duration : place;
}

double lead(double picture, double sound, double duration, bool loop)
{
    // In a looping 10 s clip, picture 19.9 and sound 0.1 give -9.8, wrapped to 0.2.
    double d = sound - placeInClip(picture, duration, loop);
    if (loop && duration > 0) {
        if (d > duration / 2)
            d -= duration;
        else if (d < -duration / 2)
            d += duration;
    }
    return d;
}

} // namespace soundsync
