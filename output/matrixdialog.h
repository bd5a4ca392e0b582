#pragma once

#include "output/matrixthroughput.h"

#include <QDialog>
#include <QElapsedTimer>

class ArtNetDiscovery;
class Engine;
class MatrixPreview;
class MatrixSender;
struct Project;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;
class QWidget;

// The LED matrix control dialog: the show's list of pixel controllers (add, duplicate, remove, reorder), the
// settings of the selected one, a live picture of what its LEDs show with its send figures, the wiring check, and
// sending on and off for every enabled controller. Non-modal and kept while hidden; sending goes on without it.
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
    // The Art-Net node search the dialog runs while its search button is down.
    ArtNetDiscovery *nodeSearch() const { return discovery; }
    // Place in the project's list of the controller the fields show.
    int currentController() const { return current; }

    // Writes every field into the selected controller and the show's sync and interface settings, and refreshes
    // the status and problem lines; reports settingsChanged only when that changed something.
    void applyMatrixSettings();
    // Fills the list and every field from the project again (after the project changed under the dialog, as undo
    // does), without writing anything back; the zone list of the picture source is rebuilt.
    void showSettings();
    // Replaces the achieved figures on the status line with those since the last call; a timer of the dialog
    // calls it about once a second while sending.
    void updateThroughput();
    // What the start button does, without a message box: false with the reason when sending cannot start.
    bool setSending(bool on, QString *error);

protected:
    void hideEvent(QHideEvent *event) override;

signals:
    void settingsChanged();
    void sendingChanged(bool sending);

private:
    enum class ListEdit { Add, Duplicate, Remove, Up, Down };
    void editList(ListEdit edit);
    void select(int index);
    void fillList();
    void startToggled(bool on);
    void showSendingState();
    void showStatus();
    MatrixCounters readCounters() const;
    void searchToggled(bool on);
    void showNodes();
    void useNode();

    Project *project;
    MatrixSender *sender;
    int current = 0;

    QListWidget *list = nullptr;
    QPushButton *addButton = nullptr;
    QPushButton *duplicateButton = nullptr;
    QPushButton *removeButton = nullptr;
    QPushButton *upButton = nullptr;
    QPushButton *downButton = nullptr;

    QLineEdit *nameEdit = nullptr;
    QCheckBox *enabledBox = nullptr;
    QComboBox *protocolCombo = nullptr;
    QLineEdit *hostEdit = nullptr;
    QSpinBox *portSpin = nullptr;
    QSpinBox *widthSpin = nullptr;
    QSpinBox *heightSpin = nullptr;
    QSpinBox *universeSpin = nullptr;
    QComboBox *cornerCombo = nullptr;
    QComboBox *directionCombo = nullptr;
    QCheckBox *serpentineBox = nullptr;
    QComboBox *orderCombo = nullptr;
    QSpinBox *brightnessSpin = nullptr;
    QComboBox *sourceCombo = nullptr;
    QWidget *areaRow = nullptr;
    QSpinBox *areaX = nullptr;
    QSpinBox *areaY = nullptr;
    QSpinBox *areaW = nullptr;
    QSpinBox *areaH = nullptr;
    QCheckBox *syncBox = nullptr;
    QSpinBox *syncUniverseSpin = nullptr;
    QComboBox *interfaceCombo = nullptr;
    QLabel *problemLabel = nullptr;
    QLabel *statusLabel = nullptr;
    MatrixPreview *previewWidget = nullptr;
    QCheckBox *wiringBox = nullptr;
    QPushButton *startButton = nullptr;
    QLineEdit *searchTarget = nullptr;
    QPushButton *searchButton = nullptr;
    QListWidget *nodeList = nullptr;
    QPushButton *useNodeButton = nullptr;
    ArtNetDiscovery *discovery = nullptr;

    QTimer *throughputTimer = nullptr;
    QElapsedTimer throughputClock;
    MatrixCounters countersAtStart;
    MatrixCounters countersBefore;
    QString throughputLine; // empty until the first figures while sending
};
