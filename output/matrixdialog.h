#pragma once

#include "output/matrixthroughput.h"

#include <QDialog>
#include <QElapsedTimer>

class Engine;
class MatrixPreview;
class MatrixSender;
struct Project;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

// The LED matrix control dialog: the project's matrix settings, a live picture of what the LEDs show, the
// wiring check and sending on and off. Non-modal and kept while hidden; sending goes on without it.
// Every setting is written into the project at once, so edits reach the LEDs on the next frame.
class MatrixDialog : public QDialog
{
    Q_OBJECT
public:
    // project, sender and engine are not owned and must outlive the dialog. The owner connects the signals and
    // then calls applyMatrixSettings once, so what the fields show is what the project holds.
    MatrixDialog(Project *project, MatrixSender *sender, const Engine *engine, QWidget *parent = nullptr);

    // The preview the frame tick repaints while it is visible.
    MatrixPreview *preview() const { return previewWidget; }

    // Writes every field into the project's matrix settings and refreshes the status line; reports
    // settingsChanged only when that changed something.
    void applyMatrixSettings();
    // Fills every field from the project again (after the project changed under the dialog, as undo does), without
    // writing anything back; the zone list of the picture source is rebuilt.
    void showSettings();
    // Replaces the achieved figures on the status line with those since the last call; a timer of the dialog
    // calls it about once a second while sending.
    void updateThroughput();
    // What the start button does, without a message box: false with the reason when sending cannot start.
    bool setSending(bool on, QString *error);

signals:
    void settingsChanged();
    void sendingChanged(bool sending);

private:
    void startToggled(bool on);
    void showSendingState();
    void showStatus();
    MatrixCounters readCounters() const;

    Project *project;
    MatrixSender *sender;

    QComboBox *protocolCombo = nullptr;
    QLineEdit *hostEdit = nullptr;
    QSpinBox *widthSpin = nullptr;
    QSpinBox *heightSpin = nullptr;
    QSpinBox *universeSpin = nullptr;
    QComboBox *cornerCombo = nullptr;
    QComboBox *directionCombo = nullptr;
    QCheckBox *serpentineBox = nullptr;
    QComboBox *orderCombo = nullptr;
    QSpinBox *brightnessSpin = nullptr;
    QComboBox *sourceCombo = nullptr;
    QLabel *statusLabel = nullptr;
    MatrixPreview *previewWidget = nullptr;
    QCheckBox *wiringBox = nullptr;
    QPushButton *startButton = nullptr;

    QTimer *throughputTimer = nullptr;
    QElapsedTimer throughputClock;
    MatrixCounters countersAtStart;
    MatrixCounters countersBefore;
    QString throughputLine; // empty until the first figures while sending
};
