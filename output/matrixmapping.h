#pragma once

#include "model/project.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Turning the program frame into the LED chain's byte stream. An LED buffer holds width · height · 3 bytes:
// LED k of the chain (k = 0 is the first LED) occupies bytes 3k … 3k + 2, in the colour order of the settings.
namespace matrix {

// The part of a frame of frameSize pixels (the output frame at whatever scale it was rendered) that a controller
// takes: its rectangle when set, else the bounding rectangle of the zone it names, else the whole frame. In the
// frame's own whole pixels; may reach outside the frame, or be empty.
QRect sourceArea(const QSize &frameSize, const Project &project, const MatrixConfig &config);

// That area of the frame resampled to a width × height grid: smooth filtering, aspect ratio ignored, 32-bit RGB.
// The part outside the frame comes out black. Null for a null frame or an empty grid.
QImage sampleArea(const QImage &frame, const QRect &area, int width, int height);

// The frame resampled to the controller's LED grid: sampleArea of its sourceArea.
QImage sample(const QImage &frame, const Project &project, const MatrixConfig &config);

// Position in the chain of the LED at grid column x and row y (both from the top left of the sampled image),
// following the start corner, the direction along rows or columns and serpentine wiring.
int ledIndex(int x, int y, const MatrixConfig &config);

// The LED buffer for a sampled image: each pixel through the brightness and gamma curve, placed at its chain
// position, its bytes in the colour order. Grid cells the image does not cover stay dark.
QByteArray pack(const QImage &image, const MatrixConfig &config);

// The wiring-check buffer for frame number frame (counted from 0 since the check was switched on): LED 0 red,
// and a white dot that advances one LED every third frame along the chain as wired. Ignores the picture,
// the curve and the layout settings.
QByteArray wiringCheckBuffer(const MatrixConfig &config, int frame);

// The status line for a width × height grid at brightness percent: LEDs, universes, supply current. Translated.
QString statusText(int width, int height, int brightness);

} // namespace matrix
