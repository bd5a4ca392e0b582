#pragma once

// The ranges a project's values are kept in, in one place for the file reader's clamps and the spin boxes of the
// dialogs, so a value entered in a dialog always survives a save and a reload unchanged.
namespace limits {

// Output frame, in pixels.
inline constexpr int kOutputMinPx = 16;
inline constexpr int kOutputMaxPx = 16384;
// Offset of the output window on its display, in physical pixels, either way. Only the dialog bounds it: the
// reader keeps any 32-bit offset.
inline constexpr int kOffsetMaxPx = 16384;
// The most pixels one rendered frame has; larger outputs are rendered smaller, and no picture larger than this is
// ever decoded for a frame.
inline constexpr long long kFrameMaxPixels = 8192LL * 8192;
// Zone and layer rectangles in the editors' spin boxes, either way.
inline constexpr int kGeometryMaxPx = 20000;
// Files of one drop or one choice that become layers; the rest only join the library.
inline constexpr int kDropLayersMax = 64;
// One LED cabinet, in output pixels.
inline constexpr int kCabinetMinPx = 8;
inline constexpr int kCabinetMaxPx = 4096;

// Transition length.
inline constexpr int kTransitionMinMs = 0;
inline constexpr int kTransitionMaxMs = 10000;

// Text layers.
inline constexpr int kFontMinPx = 6;
inline constexpr int kFontMaxPx = 2000;
// Zone borders.
inline constexpr int kBorderMinPx = 1;
inline constexpr int kBorderMaxPx = 500;
// Generated effects: amount of detail.
inline constexpr int kDensityMin = 1;
inline constexpr int kDensityMax = 100;

// LED pixel matrix.
inline constexpr int kMatrixMinLeds = 1;   // per row or column
inline constexpr int kMatrixMaxLeds = 256; // per row or column
inline constexpr int kUniverseMin = 0;
inline constexpr int kUniverseMax = 32767; // 15-bit port address
inline constexpr int kSacnUniverseMax = 63999; // highest sACN universe; also the sync universe's range
inline constexpr int kPortMax = 65535;
// Controllers of one show: far above the largest installations, so a runaway file stays bounded.
inline constexpr int kControllersMax = 512;
inline constexpr int kBrightnessMinPercent = 0;
inline constexpr int kBrightnessMaxPercent = 100;
inline constexpr double kGammaMin = 1.0;
inline constexpr double kGammaMax = 3.0;

// Players at once: the program, outgoing and edited scenes need few, and each holds a thread and a few frames.
inline constexpr int kVideoPlayersMax = 16;
inline constexpr int kAudioPlayersMax = 16;

} // namespace limits
