#pragma once

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <functional>

// The card shown for five seconds while the main window is built: logo, product name, the maker's lines and a
// progress bar that fills with the clock. Purely timed; emits finished once when the time is up.
class Splash : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDurationMs = 5000;
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 400;

    // logo may be null. Centred on the primary screen; ticking starts at once.
    explicit Splash(const QPixmap &logo);

    // Milliseconds since the splash began, from elapsed instead of the splash's own clock (tests pick the instant).
    void setClock(std::function<qint64()> elapsed);
    qint64 elapsedMs() const;
    // Width in pixels of the progress fill now: elapsed / duration (at most 1) of the 520-pixel track.
    int progressWidth() const;
    // Top of the text block: 62 pixels below the top plus the logo's height when drawn 300 pixels wide.
    int textTop() const;

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QPixmap logo;
    QElapsedTimer clock;
    std::function<qint64()> elapsedSource;
    QTimer ticker;
    bool done = false;
};
