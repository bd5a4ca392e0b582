// Draws the built-in pictures (icon, logo, support QR picture) and the icon theme's sizes into a folder.
// Usage: make-artwork OUTPUT_DIR
#include "render/palette.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const QColor kRed(palette::kAccent);

// A 5 × 7 dot-matrix "L": the mark of the icon.
const char *const kGlyphL[7] = {"10000", "10000", "10000", "10000", "10000", "10000", "11111"};

// The application icon at size x size pixels. Below 48 pixels the unlit dots and the glow would only blur, so the
// lit "L" is drawn alone, larger, on pixel-aligned cells.
QImage icon(int size)
{
    QImage img(size, size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double unit = size / 256.0;
    if (size < 48) {
        const double frame = std::max(1.0, std::round(6 * unit));
        p.setPen(QPen(kRed, frame));
        p.setBrush(QColor(palette::kWindow));
        p.drawRoundedRect(QRectF(frame / 2, frame / 2, size - frame, size - frame), size * 0.17, size * 0.17);
        // 5 × 7 cells of the glyph inside the frame, whole pixels each; too small for round dots below 4 pixels.
        const int cell = std::max(1, int((size - 2 * frame) / 7));
        const QPointF origin((size - 5 * cell) / 2, (size - 7 * cell) / 2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0xf0, 0xe8));
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if (kGlyphL[row][col] != '1')
                    continue;
                const QRectF dot(origin.x() + col * cell, origin.y() + row * cell, cell, cell);
                if (cell < 4)
                    p.fillRect(dot, p.brush());
                else
                    p.drawEllipse(dot.adjusted(0.1 * cell, 0.1 * cell, -0.1 * cell, -0.1 * cell));
            }
        }
        return img;
    }
    p.scale(unit, unit);
    p.setPen(QPen(kRed, 6));
    p.setBrush(QColor(palette::kWindow));
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);
    // An LED panel of 7 × 7 dots with the lit "L" and a soft glow.
    const double pitch = 26, r = 9, x0 = 128 - 3 * pitch, y0 = 128 - 3 * pitch;
    for (int row = 0; row < 7; ++row) {
        for (int col = 0; col < 7; ++col) {
            const bool lit = col >= 1 && col <= 5 && kGlyphL[row][col - 1] == '1';
            const QPointF c(x0 + col * pitch, y0 + row * pitch);
            if (lit) {
                QRadialGradient glow(c, r * 2.2);
                glow.setColorAt(0, QColor(255, 90, 70, 200));
                glow.setColorAt(1, QColor(255, 40, 30, 0));
                p.setPen(Qt::NoPen);
                p.setBrush(glow);
                p.drawEllipse(c, r * 2.2, r * 2.2);
                p.setBrush(QColor(0xff, 0xf0, 0xe8));
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(0x2a, 0x2a, 0x2f));
            }
            p.drawEllipse(c, r, r);
        }
    }
    return img;
}

QImage logo()
{
    QImage img(788, 343, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(150);
    big.setWeight(QFont::Black);
    big.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    QPainterPath word;
    word.addText(0, 0, big, QStringLiteral("LUMIVANE"));
    const QRectF wb = word.boundingRect();
    const double scale = qMin(740.0 / wb.width(), 1.0);
    p.save();
    p.translate(394 - wb.center().x() * scale, 150 - wb.center().y() * scale);
    p.scale(scale, scale);
    p.drawPath(word);
    p.restore();
    // A row of LED dots under the word.
    for (int i = 0; i < 31; ++i)
        p.drawEllipse(QPointF(34 + i * 24, 248), 6, 6);
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(40);
    small.setWeight(QFont::Bold);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 10);
    QPainterPath by;
    by.addText(0, 0, small, QStringLiteral("by KORVELLE"));
    p.translate(394 - by.boundingRect().center().x(), 310 - by.boundingRect().center().y());
    p.drawPath(by);
    return img;
}

// A square module pattern with three finder marks; a stand-in picture for the payment code.
QImage donateQr()
{
    const int modules = 29, cell = 10, quiet = 4, size = (modules + 2 * quiet) * cell;
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    QRandomGenerator rng(20261216);
    auto inFinder = [&](int x, int y) {
        auto near = [](int v, int o) { return v >= o && v < o + 8; };
        return (near(x, 0) && near(y, 0)) || (near(x, modules - 8) && near(y, 0)) ||
               (near(x, 0) && near(y, modules - 8));
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (!inFinder(x, y) && rng.bounded(2))
                p.fillRect((x + quiet) * cell, (y + quiet) * cell, cell, cell, Qt::black);
        }
    }
    for (auto origin : {QPoint(0, 0), QPoint(modules - 7, 0), QPoint(0, modules - 7)}) {
        const QPoint o = (origin + QPoint(quiet, quiet)) * cell;
        p.fillRect(QRect(o, QSize(7 * cell, 7 * cell)), Qt::black);
        p.fillRect(QRect(o + QPoint(cell, cell), QSize(5 * cell, 5 * cell)), Qt::white);
        p.fillRect(QRect(o + QPoint(2 * cell, 2 * cell), QSize(3 * cell, 3 * cell)), Qt::black);
    }
    p.fillRect(QRect(size / 2 - 3 * cell, size / 2 - 3 * cell, 6 * cell, 6 * cell), kRed);
    return img;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: make-artwork OUTPUT_DIR\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = icon(256).save(dir.filePath("icon.png")) && logo().save(dir.filePath("logo.png")) &&
              donateQr().save(dir.filePath("donate_qr.png"));
    // The desktop's icon theme, in the sizes menus, panels and file managers ask for.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(size);
        ok = ok && dir.mkpath(folder) && icon(size).save(dir.filePath(folder + "/lumivane.png"));
    }
    return ok ? 0 : 1;
}
