#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QtTest>

#include <cstdlib>

// Pixel comparisons for every test that looks at pictures.
namespace support {

// Red, green and blue each within tolerance of the other colour's; alpha is not compared.
inline bool near(const QColor &a, const QColor &b, int tolerance = 1)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

inline QString describe(const QColor &c)
{
    return QStringLiteral("rgb(%1, %2, %3) alpha %4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

// Two pictures of one size whose every pixel is near the other's (alpha not compared).
inline bool sameWithin(const QImage &a, const QImage &b, int tolerance)
{
    if (a.size() != b.size())
        return false;
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            if (!near(QColor(x.pixel(col, row)), QColor(y.pixel(col, row)), tolerance))
                return false;
        }
    }
    return true;
}

// How many pixels of two pictures of one size differ by more than levels in some channel (alpha not compared).
inline int countDiffering(const QImage &a, const QImage &b, int levels)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            count += std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                               std::abs(qBlue(p) - qBlue(q))}) > levels;
        }
    }
    return count;
}

} // namespace support

// Compares the colour of one pixel (straight, not premultiplied) with expected, channel by channel
// within tolerance, naming both on failure.
#define COMPARE_PIXEL(image, x, y, expected, tolerance)                                                                \
    do {                                                                                                               \
        const QColor got_ = (image).pixelColor((x), (y));                                                              \
        const QColor want_ = (expected);                                                                               \
        QVERIFY2(support::near(got_, want_, (tolerance)),                                                              \
                 qPrintable(QStringLiteral("pixel (%1, %2) is %3, expected %4")                                        \
                                .arg(x)                                                                                \
                                .arg(y)                                                                                \
                                .arg(support::describe(got_), support::describe(want_))));                             \
    } while (false)
