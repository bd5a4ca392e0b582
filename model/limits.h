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
// Bytes of frames the engine keeps that no recent frame drew into (a transition's, a spare): every one of a 4K show
// (seven), not one of the largest frame, which would take a show past a gigabyte.
inline constexpr long long kSpareFrameBytesMax = 7LL * 3840 * 2160 * 4;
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
inline constexpr int kUniverseMax = 32767;     // 15-bit port address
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

// What one frame can afford at the largest output within a tick. The reader clamps values into these ranges (a
// non-finite number takes the default); counts beyond them stay in the file and only that many are drawn.
// Text outline, in pixels: the inspector's range; wider covers the glyphs many times over and costs its area.
inline constexpr int kOutlineMinPx = 0;
inline constexpr int kOutlineMaxPx = 100;
// Speed factor of layers and borders, either way: a hundred times is past what any frame can follow, and time times
// speed stays finite.
inline constexpr double kSpeedMax = 100.0;
// Characters of a text: above the longest ticker that is shown, far below what fills memory.
inline constexpr int kTextMaxChars = 16 * 1024 * 1024;
// Characters of one grapheme cluster a long text keeps: a letter with a few accents needs a handful; a million
// combining marks on one letter would be shaped as one piece.
inline constexpr int kClusterMaxChars = 32;
// Lines of a text that are laid out: a long credit roll; a million empty lines is not a text.
inline constexpr int kTextMaxLines = 2000;
// Characters of a font family name: real names are short; a longer one names no font and takes the default.
inline constexpr int kFontNameMaxChars = 256;
// Points of a polygon or freehand zone that are drawn; longer ones are thinned evenly. A drawn outline needs far
// fewer, and a self-crossing one costs with the square of its points.
inline constexpr int kZonePointsMax = 1024;
// Times a polygon zone's outline crosses a row of its own, on average, as drawn; one crossing more is thinned evenly
// until it does not. A drawn shape crosses a row a few times (a sunburst of a hundred deep rays about fifty); an
// outline of long edges that criss-cross the zone (scattered points) crosses each row hundreds of times, and the
// rasteriser's work on every fill, clip and stroke of it grows with the square of that.
inline constexpr int kZoneCrossingsMax = 64;
// Zones drawn: a wall of small cabinets each with its border; the rest stay in the file.
inline constexpr int kZonesMax = 512;
// Layers of a scene drawn: far above any show; the rest stay in the file.
inline constexpr int kSceneLayersMax = 64;
// Generated effects drawn in one scene: each computes a whole picture every frame; the rest stay in the file.
inline constexpr int kSceneEffectsMax = 8;

// Megabytes one picture may take as it is decoded: a picture of the largest frame at 8 bits per channel. The image
// reader's own default (128) refused pictures the engine draws.
inline constexpr int kPictureDecodeMaxMB = int(kFrameMaxPixels * 4 / (1024 * 1024));

} // namespace limits
