/*
 * Draws a timed splash card and signals when its time is up. The elapsed time read through
 * elapsedMs drives both the progress bar in paintEvent and the end in tick. A repeating timer,
 * started by the constructor, calls tick, which asks for repaints until the duration is reached,
 * then stops the timer and emits finished.
 */
#include "app/splash.h"

#include "i18n/i18n.h"
#include "i18n/makertexts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

const QColor kBackground(0x0e, 0x0e, 0x10);
const QColor kAccent(0xc8, 0x1e, 0x16);
const QColor kTitle(0xf4, 0xf4, 0xf4);
const QColor kTagline(0x96, 0x96, 0x9c);
const QColor kTrack(0x28, 0x28, 0x2c);
constexpr int kLogoWidth = 300;
constexpr int kTickMs = 30;

QFont textFont(const QFont &base, int pixelSize, int weight, double spacing)
{
    // The copy keeps the families of base; sizes in pixels suit paintEvent's fixed boxes whatever
    // the screen's DPI.
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return f;
}

} // namespace

Splash::Splash(const QPixmap &logo)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), logo(logo)
{
    setFixedSize(kWidth, kHeight);
    setAccessibleName(QStringLiteral("LUMIVANE"));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->availableGeometry();
        move(available.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    // Time counts from here, not from the first paint. Ticks wait for the event loop, so after a
    // block of over 5000 ms the first tick ends the splash.
    clock.start();
    ticker.setInterval(kTickMs);
    connect(&ticker, &QTimer::timeout, this, &Splash::tick);
    ticker.start();
}

void Splash::setClock(std::function<qint64()> elapsed)
{
    elapsedSource = std::move(elapsed);
}

qint64 Splash::elapsedMs() const
{
    return elapsedSource ? elapsedSource() : clock.elapsed();
}

int Splash::progressWidth() const
{
    // Capped because a tick can arrive late: 2500 ms gives 0.5 * 520 = 260 pixels, 6000 ms still
    // 520.
    const double p = std::min(1.0, double(elapsedMs()) / kDurationMs);
    return int(p * (kWidth - 120));
}

int Splash::textTop() const
{
    if (logo.isNull() || logo.width() <= 0)
        return 62;
    // A 600 x 200 logo is drawn 100 high from y = 40, so the text starts at 162, 22 below it. The
    // product is taken in 64 bits so that a tall picture cannot overflow it.
    return 62 + int(qint64(logo.height()) * kLogoWidth / logo.width());
}

void Splash::tick()
{
    if (elapsedMs() < kDurationMs) {
        update();
        return;
    }
    ticker.stop();
    if (!done) {
        done = true;
        emit finished();
    }
    // Runs after the slots of finished, so a directly connected slot must not delete the splash at
    // once; startMainWindow uses deleteLater.
    update();
}

void Splash::paintEvent(QPaintEvent *)
{
    const int W = width();
    const int H = height();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), kBackground);
    p.setPen(QPen(kAccent, 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRect(1, 1, W - 3, H - 3));
    p.fillRect(QRect(0, 0, W, 5), kAccent);

    if (!logo.isNull()) {
        const qreal ratio = devicePixelRatioF();
        // Scaled in device pixels, then tagged with the ratio, to stay sharp: at ratio 2 it has
        // 600 pixels but covers 300, from x = 170.
        QPixmap scaled = logo.scaledToWidth(int(kLogoWidth * ratio), Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        const int logicalWidth = int(scaled.width() / ratio);
        p.drawPixmap((W - logicalWidth) / 2, 40, scaled);
    }

    const int g = textTop();
    const Qt::Alignment centred = Qt::AlignHCenter | Qt::AlignVCenter;
    p.setFont(textFont(font(), 30, 700, 3));
    p.setPen(kTitle);
    p.drawText(QRect(0, g, W, 40), centred, QStringLiteral("LUMIVANE"));
    p.setFont(textFont(font(), 15, 400, 1));
    p.setPen(kAccent.lighter(125));
    p.drawText(QRect(0, g + 40, W, 24), centred, QStringLiteral("by KORVELLE"));
    p.setFont(textFont(font(), 13, 400, 0));
    p.setPen(kTagline);
    p.drawText(QRect(20, g + 72, W - 40, 20), centred, i18n::tr(i18n::kMakerTagline));
    p.setPen(kTitle);
    p.drawText(
        QRect(20, g + 94, W - 40, 20), centred,
        QStringLiteral("%1   •   Hotline %2").arg(QLatin1String(i18n::kMakerWeb), QLatin1String(i18n::kMakerHotline)));

    p.setPen(Qt::NoPen);
    p.setBrush(kTrack);
    p.drawRoundedRect(QRect(60, H - 38, W - 120, 6), 3, 3);
    p.setBrush(kAccent);
    p.drawRoundedRect(QRect(60, H - 38, progressWidth(), 6), 3, 3);

    p.setFont(textFont(font(), 11, 400, 0));
    p.setPen(kTagline);
    p.drawText(QRect(0, H - 24, W, 18), centred,
               QStringLiteral("v%1  •  %2")
                   .arg(QCoreApplication::applicationVersion(), QString::fromUtf8(i18n::kMakerNotice)));
}
