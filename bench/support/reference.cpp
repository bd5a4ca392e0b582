/*
 * Draws repeatable test pictures and keeps one reference show, built on first request and shared
 * by later callers. referenceShow() copies the project file into a temporary folder, writes the
 * two stills beside it and loads the project, storing the result only once all three have worked.
 * releaseReferenceShow() empties that store, which also removes the folder.
 */
#include "bench/support/reference.h"

#include "model/projectfile.h"

#include <QFile>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <memory>

namespace bench {
namespace {

// An empty pointer means not loaded yet. Both show functions reach the same slot through this
// reference.
std::unique_ptr<ReferenceShow> &loaded()
{
    static std::unique_ptr<ReferenceShow> show;
    return show;
}

} // namespace

QImage busyFrame(int w, int h)
{
    QImage f(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(f.scanLine(y));
        // Red and green ramp from 0 to just under 255: at w = 1920 the last column gets 1919 * 255
        // / 1920 = 254. The XOR gives horizontal neighbours different blues.
        for (int x = 0; x < w; ++x)
            line[x] = qRgb((x * 255) / w, (y * 255) / h, (x ^ y) & 0xff);
    }
    return f;
}

QImage referenceStill(int variant)
{
    QImage image(1280, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 1280, 720);
    sky.setColorAt(0, variant ? QColor(20, 30, 120) : QColor(150, 20, 40));
    sky.setColorAt(1, variant ? QColor(0, 180, 160) : QColor(250, 180, 30));
    p.fillRect(image.rect(), sky);
    for (int i = 0; i < 40; ++i) {
        // The remainders keep centres inside the picture and radii between 30 and 102: i = 39
        // gives centre (163, 669) and radius 78.
        QRadialGradient glow(QPointF(i * 37 % 1280, i * 91 % 720), 30 + i % 7 * 12);
        glow.setColorAt(0, QColor::fromHsv((i * 29 + variant * 90) % 360, 200, 255, 200));
        glow.setColorAt(1, Qt::transparent);
        p.setBrush(glow);
        p.setPen(Qt::NoPen);
        p.drawEllipse(glow.center(), glow.radius(), glow.radius());
    }
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    for (int x = 0; x < 1280; x += 16)
        p.drawLine(x, 0, x, 720);
    for (int y = 0; y < 720; y += 16)
        p.drawLine(0, y, 1280, y);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(160);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(image.rect(), Qt::AlignCenter, variant ? QStringLiteral("B") : QStringLiteral("A"));
    return image;
}

// The error pointer must be valid until a first call has succeeded; after that it is not touched,
// so null will do. A failed call leaves the slot empty, and the next one starts again in a new
// folder.
ReferenceShow *referenceShow(QString *error)
{
    std::unique_ptr<ReferenceShow> &show = loaded();
    if (show)
        return show.get();
    auto made = std::make_unique<ReferenceShow>();
    made->path = made->dir.filePath(QStringLiteral("reference.lmvx"));
    if (!QFile::copy(QStringLiteral(LUMIVANE_REFERENCE_SHOW), made->path)) {
        *error = QStringLiteral("cannot copy the reference show");
        return nullptr;
    }
    if (!referenceStill(0).save(made->dir.filePath(QStringLiteral("still-a.png"))) ||
        !referenceStill(1).save(made->dir.filePath(QStringLiteral("still-b.png")))) {
        *error = QStringLiteral("cannot write the stills");
        return nullptr;
    }
    if (!loadProjectFile(made->path, &made->project, error))
        return nullptr;
    show = std::move(made);
    return show.get();
}

void releaseReferenceShow()
{
    // Pointers handed out earlier dangle after this. A second release does nothing.
    loaded().reset();
}

} // namespace bench
