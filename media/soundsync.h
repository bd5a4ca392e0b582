#pragma once

// Keeping a video's sound with its picture. The picture follows the show's clock; the sound plays on a player of
// its own whose clock (the sound card's) drifts from it and which may lose time at a loop point, so the pool moves
// the sound back to the picture whenever the two part by more than the tolerance.
namespace soundsync {

// How far the sound may lead or lag before it is moved: well inside one frame at 30 frames a second.
inline constexpr double kTolerance = 0.015;
// The most a player's landing after a move is allowed for (a move lands late by the time the player takes).
inline constexpr double kAimMax = 0.2;
// After a move, the player needs time to land before its position means anything again.
inline constexpr double kSettleSeconds = 1.0;

// Where within the clip the picture is at picture seconds since the clip started (loops counted); a clip that does
// not loop stays on its last instant.
double placeInClip(double picture, double duration, bool loop);
// How far the sound, at sound seconds into the clip, leads the picture (negative: lags). For a looping clip the two
// are compared the short way round the loop point.
double lead(double picture, double sound, double duration, bool loop);

} // namespace soundsync
