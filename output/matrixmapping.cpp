#include "output/matrixmapping.h"

#include "i18n/i18n.h"
#include "model/limits.h"
#include "output/matrixpackets.h"

#include <QRect>

#include <array>
#include <cmath>
#include <vector>

namespace matrix {

namespace {

// Halves away from zero; the clamp only keeps absurd zone geometry from overflowing an int.
int roundAway(double v)
{
    return int(std::round(qBound(-1e9, v, 1e9)));
}

// The whole-pixel rectangle QRectF::toRect would give: corners rounded, sizes corrected by half the shift.
QRect wholePixels(double x, double y, double w, double h)
{
    const int left = roundAway(x);
    const int top = roundAway(y);
    return QRect(left, top, roundAway(w + (x - left) / 2), roundAway(h + (y - top) / 2));
}

// Where each grid cell sits in the chain; shared by ledIndex and the packing loop.
struct ChainLayout
{
    explicit ChainLayout(const MatrixConfig &c)
        : width(c.width), height(c.height),
          fromRight(c.corner == StartCorner::TopRight || c.corner == StartCorner::BottomRight),
          fromBottom(c.corner == StartCorner::BottomLeft || c.corner == StartCorner::BottomRight), vertical(c.vertical),
          serpentine(c.serpentine)
    {
    }

    int index(int x, int y) const
    {
        const int column = fromRight ? width - 1 - x : x;
        const int row = fromBottom ? height - 1 - y : y;
        const int line = vertical ? column : row;
        const int length = vertical ? height : width;
        int position = vertical ? row : column;
        if (serpentine && line % 2 != 0)
            position = length - 1 - position;
        return line * length + position;
    }

    int width;
    int height;
    bool fromRight;
    bool fromBottom;
    bool vertical;
    bool serpentine;
};

// Output level per 8-bit input value: brightness percent times the gamma curve, one byte each.
std::array<quint8, 256> outputCurve(int brightness, double gamma)
{
    std::array<quint8, 256> table{};
    for (int v = 0; v < 256; ++v) {
        const double level = std::round(brightness * 255.0 * std::pow(v / 255.0, gamma) / 100.0);
        // Written so that NaN from a nonsense gamma ends up dark.
        table[v] = level >= 255.0 ? 255 : level > 0.0 ? quint8(level) : 0;
    }
    return table;
}

// Bit shift of the channel that byte j of an LED carries: R red, G green, any other letter blue,
// a missing letter red.
int channelShift(const QString &order, int j)
{
    if (j >= order.size())
        return 16;
    const QChar letter = order.at(j);
    return letter == u'R' ? 16 : letter == u'G' ? 8 : 0;
}

qsizetype ledCount(const MatrixConfig &config)
{
    return qsizetype(qMax(config.width, 0)) * qMax(config.height, 0);
}

} // namespace

QRect sourceArea(const QSize &frameSize, const Project &project, const MatrixConfig &config)
{
    const QRect whole(QPoint(0, 0), frameSize);
    if (project.width <= 0 || project.height <= 0)
        return whole;
    // The frame may be rendered at a reduced scale, so areas in output pixels are scaled by its real size.
    const double sx = double(frameSize.width()) / project.width;
    const double sy = double(frameSize.height()) / project.height;
    QRectF r;
    if (config.rect) {
        r = QRectF(*config.rect);
    } else {
        const Zone *zone = nullptr;
        if (!config.zone.isEmpty()) {
            for (const Zone &z : project.zones) {
                if (z.id == config.zone)
                    zone = &z; // the last match wins
            }
        }
        if (!zone)
            return whole;
        r = zone->rect;
    }
    return wholePixels(r.x() * sx, r.y() * sy, r.width() * sx, r.height() * sy);
}

QImage sampleArea(const QImage &frame, const QRect &area, int width, int height)
{
    if (frame.isNull() || width < 1 || height < 1)
        return QImage();
    if (area.width() <= 0 || area.height() <= 0) {
        QImage black(width, height, QImage::Format_RGB32);
        black.fill(Qt::black);
        return black;
    }
    QImage source;
    const bool inside = QRect(QPoint(0, 0), frame.size()).contains(area);
    if (area == frame.rect()) {
        source = frame;
    } else if (inside && frame.depth() == 32 && area.size() != QSize(width, height)) {
        // A view into the frame's own pixels: the scaler reads the area once, without copying it out first.
        source = QImage(frame.constBits() + qsizetype(area.y()) * frame.bytesPerLine() + area.x() * 4, area.width(),
                        area.height(), frame.bytesPerLine(), frame.format());
    } else {
        source = frame.copy(area); // the part outside the frame comes out black
    }
    return source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

QImage sample(const QImage &frame, const Project &project, const MatrixConfig &config)
{
    if (frame.isNull())
        return QImage();
    return sampleArea(frame, sourceArea(frame.size(), project, config), config.width, config.height);
}

int ledIndex(int x, int y, const MatrixConfig &config)
{
    return ChainLayout(config).index(x, y);
}

QByteArray pack(const QImage &image, const MatrixConfig &config)
{
    const qsizetype size = ledCount(config) * 3;
    if (size == 0 || image.isNull())
        return QByteArray(size, '\0');
    // Cells the image does not reach stay dark; when it covers the grid every byte is written below.
    const bool covers = image.width() >= config.width && image.height() >= config.height;
    QByteArray buffer = covers ? QByteArray(size, Qt::Uninitialized) : QByteArray(size, '\0');

    const QImage::Format format = image.format();
    const QImage source = format == QImage::Format_RGB32 || format == QImage::Format_ARGB32
                              ? image
                              : image.convertToFormat(QImage::Format_RGB32);
    const std::array<quint8, 256> curve = outputCurve(config.brightness, config.gamma);
    const int shift[3] = {channelShift(config.order, 0), channelShift(config.order, 1), channelShift(config.order, 2)};
    uchar *out = reinterpret_cast<uchar *>(buffer.data());
    const auto put = [&](int k, QRgb pixel) {
        uchar *led = out + 3 * qsizetype(k);
        led[0] = curve[(pixel >> shift[0]) & 0xff];
        led[1] = curve[(pixel >> shift[1]) & 0xff];
        led[2] = curve[(pixel >> shift[2]) & 0xff];
    };

    // Along a row (or down a column) the chain index moves by a constant ±1, so each line's first index
    // and direction are enough; the per-cell rules of ledIndex are not re-evaluated 65 536 times.
    const ChainLayout chain(config);
    const int columns = qMin(config.width, source.width());
    const int rows = qMin(config.height, source.height());
    if (!chain.vertical) {
        for (int y = 0; y < rows; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            const int first = chain.index(0, y);
            const int step = config.width > 1 ? chain.index(1, y) - first : 1;
            for (int x = 0; x < columns; ++x)
                put(first + x * step, line[x]);
        }
    } else {
        std::vector<int> first(static_cast<size_t>(columns));
        std::vector<int> step(first.size());
        for (int x = 0; x < columns; ++x) {
            first[size_t(x)] = chain.index(x, 0);
            step[size_t(x)] = config.height > 1 ? chain.index(x, 1) - first[size_t(x)] : 1;
        }
        for (int y = 0; y < rows; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(source.constScanLine(y));
            for (int x = 0; x < columns; ++x)
                put(first[size_t(x)] + y * step[size_t(x)], line[x]);
        }
    }
    return buffer;
}

QByteArray wiringCheckBuffer(const MatrixConfig &config, int frame)
{
    const qsizetype n = ledCount(config);
    QByteArray buffer(n * 3, '\0');
    if (n == 0)
        return buffer;

    const char level =
        char(qBound(limits::kBrightnessMinPercent, config.brightness, limits::kBrightnessMaxPercent) * 255 / 100);
    const qsizetype dot = qMax(frame, 0) / 3 % n;
    buffer[3 * dot] = buffer[3 * dot + 1] = buffer[3 * dot + 2] = level;

    // LED 0 is red even while the dot passes it. Only the first three letters of the order describe an LED's
    // bytes, so the red byte is looked for among them: a longer hand-edited order must not light the next LED
    // (or write past the end of a one-LED buffer).
    const qsizetype red = qMax<qsizetype>(config.order.left(3).indexOf(u'R'), 0);
    buffer[0] = buffer[1] = buffer[2] = 0;
    buffer[red] = level;
    return buffer;
}

QString statusText(int width, int height, int brightness)
{
    const qint64 leds = qint64(qMax(width, 0)) * qMax(height, 0);
    const qint64 universes = matrix::universeCount(leds);
    const double amperes = leds * 0.06 * brightness / 100; // 60 mA per LED at full white
    return i18n::tr("%1 • %2 • nguồn 5V cần tới khoảng %3 A ở độ sáng này (loại WS2812)")
        .arg(i18n::trn("%1 bóng", leds).arg(leds), i18n::trn("%1 universe", universes).arg(universes),
             QString::number(amperes, 'f', 1));
}

} // namespace matrix
