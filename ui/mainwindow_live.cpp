// The live controls as other drivers reach them: each goes through the very button or function the operator uses,
// so the window, the status line and the undo history behave the same whoever pressed.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "output/matrixdialog.h"
#include "output/matrixsender.h"
#include "output/outputwindow.h"
#include "render/compositor.h"
#include "render/engine.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>

// False means there is no such scene and nothing was done. True means only that the request was
// passed to takeLive.
bool MainWindow::takeScene(int index, const QString &transition, int ms)
{
    if (index < 0 || index >= project.scenes.size())
        return false;
    takeLive(index, transition, ms);
    return true;
}

bool MainWindow::editScene(int index)
{
    if (index < 0 || index >= project.scenes.size())
        return false;
    // As a click in the scenes strip: its handler selects the scene and notes the view for undo.
    scenesList->setCurrentRow(index);
    return true;
}

// Names no transition, so takeLive decides what to use; cut() and fade() name theirs for the one
// take and leave project.transition alone.
void MainWindow::takeEdited()
{
    takeLive(currentScene, QString());
}

void MainWindow::cut()
{
    takeLive(currentScene, QStringLiteral("cut"));
}

void MainWindow::fade()
{
    takeLive(currentScene, QStringLiteral("fade"));
}

// setChecked signals only when the state changes, so asking for blackout twice acts once. The same
// holds for the freeze, overlay and LED buttons below.
void MainWindow::setBlackout(bool on)
{
    blackoutButton->setChecked(on);
}

void MainWindow::setFreeze(bool on)
{
    freezeButton->setChecked(on);
}

// Text made only of spaces counts as a request to clear. Otherwise the effect and the text are set
// before the overlay goes on, so both are in place when it appears; the text itself is kept
// untrimmed.
void MainWindow::setQuickText(const QString &text, const QString &effect)
{
    if (text.trimmed().isEmpty()) {
        clearQuickText();
        return;
    }
    if (!effect.isEmpty()) {
        // An unknown effect name gives -1, and the current effect stays selected.
        const int row = quickFxCombo->findData(effect, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (row >= 0)
            quickFxCombo->setCurrentIndex(row);
    }
    quickTextEdit->setText(text);
    overlayButton->setChecked(true);
}

void MainWindow::clearQuickText()
{
    // The typed line stays for the operator; only the overlay goes off the wall.
    overlayButton->setChecked(false);
}

// Turns the number into a table entry, then calls the overload that takes a pattern and its
// translated label.
void MainWindow::setTestPattern(int code)
{
    const testpatterns::TestPatternInfo &info = testpatterns::info(testpatterns::fromCode(code));
    setTestPattern(info.pattern, i18n::tr(info.label));
}

void MainWindow::showLedOutput(bool on)
{
    ledButton->setChecked(on);
}

bool MainWindow::setMatrixSending(bool on, QString *error)
{
    // Stopping a sender that is already idle succeeds at once, without creating the matrix dialog
    // just for that; error is left untouched.
    if (!on && !matrixSender->isActive())
        return true;
    return ensureMatrixDialog()->setSending(on, error);
}

LiveState MainWindow::liveState() const
{
    LiveState s;
    s.scenes.reserve(project.scenes.size());
    for (qsizetype i = 0; i < project.scenes.size(); ++i) {
        const Scene &scene = project.scenes.at(i);
        s.scenes.append({scene.id, scene.name});
        // The first matching scene wins. This relies on LiveState starting with a negative
        // program, which also remains as the answer when no scene matches.
        if (s.program < 0 && engine->isProgram(scene.id))
            s.program = int(i);
    }
    s.preview = currentScene >= 0 && currentScene < project.scenes.size() ? currentScene : -1;
    s.transition = project.transition;
    s.transitionMs = project.transitionMs;
    // Progress is reported only while an outgoing scene exists, and the test for a positive length
    // prevents a division by zero. Half a second into a 2 second transition gives 0.25, and the
    // clamp holds the value at 1.0 if the clock runs past the end.
    if (!engine->previousId().isEmpty() && engine->transitionSeconds() > 0) {
        s.runningTransition = engine->transitionKind();
        s.transitionProgress = qBound(0.0, (engine->now() - engine->programStart()) / engine->transitionSeconds(), 1.0);
    }
    // Read from the engine, not from the button, because AUTO can hold the picture black while the
    // blackout button is up.
    s.blackout = engine->blackout;
    s.freeze = engine->isFrozen();
    s.quickTextOn = engine->overlay.has_value();
    s.quickText = quickTextEdit->text();
    s.quickTextEffect = quickFxCombo->currentData().toString();
    s.testPattern = int(engine->testPattern);
    s.led = ledButton->isChecked();
    s.matrix = matrixSender->isActive();
    s.fps = frameMeter.report().framesPerSecond;
    return s;
}

QImage MainWindow::sceneThumbnail(int index, const QSize &size)
{
    if (index < 0 || index >= project.scenes.size() || size.isEmpty())
        return {};
    QImage image(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels, so areas the scene does not cover would show garbage
    // without this fill.
    image.fill(Qt::black);
    QPainter painter(&image);
    // Scene coordinates are project pixels: a 1920×1080 project drawn at 320×180 is scaled by 1/6
    // both ways. The axes are scaled separately, so a size of another shape stretches the picture.
    // qMax avoids dividing by a zero width or height.
    painter.scale(double(size.width()) / qMax(1, project.width), double(size.height()) / qMax(1, project.height));
    drawScene(painter, project.scenes.at(index), pool, 2.0, true);
    return image;
}
