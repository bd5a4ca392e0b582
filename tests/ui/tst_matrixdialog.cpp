/*
 * Drives the LED matrix dialog inside a real main window and checks both sides of it: what the
 * form writes to the project, and which bytes leave the sender. A test opens the dialog, edits its
 * fields by object name, then advances output by calling frameTick(), since the window's own clock
 * is stopped. Frames travel from the engine's picture through the sender to a loopback socket,
 * where they are decoded and rebuilt into plain RGB bytes for comparison. The preview is tested
 * separately by grabbing the widget and reading pixels. The window is rebuilt for each test row,
 * so no settings carry over between rows.
 */
#include "model/project.h"
#include "output/artnetdiscovery.h"
#include "output/matrixdialog.h"
#include "output/matrixmapping.h"
#include "output/matrixpreview.h"
#include "output/matrixsender.h"
#include "render/engine.h"
#include "ui/mainwindow.h"
#include "wiredecoder.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QNetworkDatagram>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QUdpSocket>
#include <QtEndian>
#include <QtTest>

#include "tests/support/modal.h"

#include <algorithm>
#include <functional>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#include <unistd.h>
#endif

// Every datagram in these tests goes to a loopback receiver: the dialog only ever starts with 127.0.0.1 and the
// sender is pointed at the receiver's port first.

namespace {

using support::answerBox;
using support::onNextModal;

// A loopback controller: collects datagrams and rebuilds the LED buffer of the last frame it saw.
class Receiver
{
public:
    Receiver()
    {
        // Port 0 lets the system pick a free port, so parallel runs do not collide. The chosen
        // number is read back through port().
        bound = socket.bind(QHostAddress::LocalHost, 0);
        // Set after bind(), because the option acts on a socket that already exists. The 4 MiB
        // request leaves room for datagrams that queue up while the test runs on without reading.
        socket.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, QVariant(4 << 20));
    }
    bool isBound() const { return bound; }
    quint16 port() const { return socket.localPort(); }

    // Drains what has arrived (waiting briefly for the first datagram) and returns the LED buffer carried by the
    // last sequence number; empty when nothing came.
    QByteArray lastFrame(int protocol, int firstUniverse, int leds)
    {
        // Works in two passes: gather all datagrams until the line goes quiet, then keep those
        // sharing the sequence number of the last one. Earlier frames still queued from previous
        // ticks are thereby ignored, and a frame split over several universes is put back
        // together.
        QList<WirePacket> packets;
        // The idle count is cumulative and is not reset by traffic. Silence costs five waits of
        // 100 ms, about half a second. Once something has arrived the waits shrink to 20 ms, so a
        // normal read ends about 100 ms after the last datagram.
        for (int idle = 0; idle < 5;) {
            if (!socket.hasPendingDatagrams() && !socket.waitForReadyRead(packets.isEmpty() ? 100 : 20)) {
                ++idle;
                continue;
            }
            while (socket.hasPendingDatagrams()) {
                WirePacket p;
                QString why;
                // A datagram that does not decode abandons the whole read. The caller gets the
                // same empty array as for silence, and the printed reason tells the two cases
                // apart.
                if (!wire::decode(protocol, socket.receiveDatagram().data(), &p, &why)) {
                    qWarning("%s", qPrintable(why));
                    return {};
                }
                packets.append(p);
            }
        }
        if (packets.isEmpty())
            return {};
        const int sequence = packets.last().sequence;
        QList<WirePacket> last;
        for (const WirePacket &p : packets) {
            if (p.sequence == sequence)
                last.append(p);
        }
        // Protocol 1 has no universe 0, so a first universe of 0 or less is read as 1. The other
        // protocols keep the number they were given.
        const int universeBase = protocol == 1 && firstUniverse <= 0 ? 1 : firstUniverse;
        // Three bytes per LED: 512 LEDs give a buffer of 1536 bytes. The cast comes before the
        // multiplication so the product is computed in the wider type.
        return wire::reassemble(protocol, last, universeBase, qsizetype(leds) * 3);
    }

private:
    QUdpSocket socket;
    bool bound = false;
};

// Builds the expected wire bytes from readable integers. The cast to char keeps the bit pattern,
// so 255 becomes the byte 0xff whatever the signedness of char.
QByteArray rgb(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int b : bytes)
        out.append(char(b));
    return out;
}

// A new project plus two zones that split a 1920 x 1080 canvas down the middle: Left covers x 0 to
// 960 and Right 960 to 1920. Tests rely on the order, with Right at index 1.
Project withZones()
{
    Project p = Project::createNew();
    for (const char *name : {"Left", "Right"}) {
        Zone z;
        z.id = newId();
        z.name = name;
        z.rect = QRectF(QString(name) == "Left" ? 0 : 960, 0, 960, 1080);
        p.zones.append(z);
    }
    return p;
}

} // namespace

// Test fixture and test cases in one class. The helpers reach the dialog through the window on
// each call instead of caching it, because loading a project throws the dialog away and a stored
// pointer would dangle. Slots ending in _data supply the rows for the slot of the same name.
class TestMatrixDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindow> window;

    // Goes through the toolbar toggle, as a user would, so the toggle's own wiring is covered too.
    // Called again after a close, it brings the same dialog back.
    MatrixDialog *open()
    {
        window->matrixToggle()->click();
        return window->ledMatrixDialog();
    }
    // Looks a control up by object name and type, so renaming an object in the dialog breaks these
    // tests. The type may be a base class, as with field<QWidget>("host"). The dialog must have
    // been opened first.
    template <class T> T *field(const char *name)
    {
        T *w = window->ledMatrixDialog()->findChild<T *>(QLatin1String(name));
        // qFatal ends the whole run instead of failing one test: this helper returns a pointer
        // that callers dereference at once, and the QVERIFY macros cannot be used in a function
        // that returns a value.
        if (!w)
            qFatal("no field %s", name);
        return w;
    }
    // Types the loopback address as an operator would and presses the start button.
    bool startSending(const Receiver &rx)
    {
        // The port is redirected before anything can be sent, so the first datagram already goes
        // to the receiver and not to the protocol's usual port.
        window->matrix()->setPortOverride(rx.port());
        auto *host = field<QLineEdit>("host");
        host->setText(QStringLiteral("127.0.0.1"));
        // setText() alone does not count as finished editing. The Return key does, which is what
        // commits the address as if it had been typed.
        QTest::keyClick(host, Qt::Key_Return);
        field<QPushButton>("start")->click();
        return window->matrix()->isActive();
    }
    // Loads a project whose first controller is replaced by the given config. The project is taken
    // by value, so the caller's copy is untouched, and its controller list must not be empty.
    void setMatrix(const MatrixConfig &config, Project p = Project::createNew())
    {
        p.controllers[0] = config;
        window->loadProject(p, QString());
    }

private slots:
    void init()
    {
        // Runs before each test function and again for each data row, so every row starts with a
        // new window, engine and sender.
        window = std::make_unique<MainWindow>();
        window->frameClock()->stop(); // ticks are driven by the tests
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // A known solid colour gives non-black frames without any media, so a lit frame can be
        // told from the dark one sent on stopping.
        window->liveEngine()->testPattern = TestPattern::Green;
        window->matrix()->setUniverseDiscovery(false); // its multicast group is not loopback
    }
    // Also runs after a test that has already destroyed the window itself; resetting an empty
    // pointer does nothing.
    void cleanup() { window.reset(); }

    void formRowsStartFromTheProject_data()
    {
        QTest::addColumn<bool>("odd");
        QTest::newRow("every field set") << false;
        QTest::newRow("unknown order, deleted zone") << true;
    }
    void formRowsStartFromTheProject()
    {
        QFETCH(bool, odd);
        Project p = withZones();
        MatrixConfig &m = p.controllers[0];
        m.protocol = MatrixProtocol::Ddp;
        m.host = QStringLiteral("10.0.0.7");
        m.width = 64;
        m.height = 8;
        m.universe = 300;
        m.corner = StartCorner::BottomRight;
        m.vertical = true;
        m.serpentine = false;
        // The odd row stores values the form cannot show as they are: a lower-case order and a
        // zone id that matches no zone. The dialog is expected to settle on "RGB" and on the whole
        // frame.
        m.order = odd ? QStringLiteral("rgb") : QStringLiteral("BGR");
        m.brightness = 55;
        m.zone = odd ? newId() : p.zones.at(1).id;
        window->loadProject(p, QString());

        MatrixDialog *dialog = open();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QString("Điều khiển LED Matrix"));
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->size(), QSize(900, 660));
        QCOMPARE(field<QComboBox>("protocol")->currentText(), QString("DDP - WLED (cổng 4048)"));
        QCOMPARE(field<QLineEdit>("host")->text(), QString("10.0.0.7"));
        // Each entry is name, minimum, maximum and the value loaded from the project above.
        const QList<std::tuple<const char *, int, int, int>> spins = {
            {"width", 1, 256, 64}, {"height", 1, 256, 8}, {"universe", 0, 32767, 300}, {"brightness", 0, 100, 55}};
        for (const auto &[name, lo, hi, value] : spins) {
            auto *box = field<QSpinBox>(name);
            QCOMPARE(box->minimum(), lo);
            QCOMPARE(box->maximum(), hi);
            QCOMPARE(box->value(), value);
            QCOMPARE(box->buttonSymbols(), QAbstractSpinBox::NoButtons);
            // With keyboard tracking off, a number being typed is not reported digit by digit.
            // Typing 300 does not pass through 3 and 30 on its way into the project.
            QVERIFY(!box->keyboardTracking());
        }
        QCOMPARE(field<QSpinBox>("brightness")->suffix(), QString(" %"));
        QCOMPARE(field<QComboBox>("corner")->currentText(), QString("Dưới - phải"));
        QCOMPARE(field<QComboBox>("direction")->currentIndex(), 1);
        QVERIFY(!field<QCheckBox>("serpentine")->isChecked());
        QCOMPARE(field<QComboBox>("order")->count(), 6);
        QCOMPARE(field<QComboBox>("order")->currentText(), odd ? QString("RGB") : QString("BGR"));
        auto *source = field<QComboBox>("source");
        QCOMPARE(source->count(), 4); // the whole frame, the two zones, a rectangle
        QCOMPARE(source->itemText(0), QString("Toàn khung"));
        QCOMPARE(source->currentText(), odd ? QString("Toàn khung") : QString("Right"));
        QVERIFY(!field<QCheckBox>("wiringCheck")->isChecked());
        QCOMPARE(field<QPushButton>("start")->text(), QString("BẮT ĐẦU GỬI"));
        QCOMPARE(field<QPushButton>("start")->focusPolicy(), Qt::NoFocus);

        // Opening writes the shown values back: a project already in those terms is not modified by a look.
        QCOMPARE(window->isDirty(), odd);
        // The zone id that matched nothing has been cleared in the project, and the order is now
        // upper case. Those two corrections are what make the odd row dirty just by opening.
        QCOMPARE(window->currentProject().controllers[0].zone, odd ? QString() : p.zones.at(1).id);
        QCOMPARE(window->currentProject().controllers[0].order, odd ? QString("RGB") : QString("BGR"));
        // The project started at the bottom right corner, so index 0 is a real change. Setting the
        // index already in place would emit no change signal and prove nothing.
        field<QComboBox>("corner")->setCurrentIndex(0);
        QCOMPARE(window->currentProject().controllers[0].corner, StartCorner::TopLeft);
        QVERIFY(window->isDirty());
    }

    void openingTwiceGivesOneWindow()
    {
        MatrixDialog *first = open();
        first->close();
        QVERIFY(!first->isVisible());
        // Pointer equality is the point here: reopening shows the hidden dialog again, and the
        // child count below confirms that no second one was created behind it.
        QCOMPARE(open(), first);
        QVERIFY(first->isVisible());
        QCOMPARE(window->findChildren<MatrixDialog *>().size(), 1);
    }

    void statusLine_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("brightness");
        QTest::addColumn<QString>("text");
        // 512 LEDs need 1536 bytes, which is exactly three times 512, yet the row expects four
        // universes: LEDs are not split, so a universe holds 170 of them (510 bytes) and two LEDs
        // spill into a fourth. The current fits 60 mA per LED at full white: 512 x 0.06 x 0.30 =
        // 9.216, shown as 9.2 A.
        QTest::newRow("32 x 16 at 30 %") << 32 << 16 << 30
                                         << "512 bóng • 4 universe • nguồn 5V cần tới khoảng 9.2 A ở độ sáng "
                                            "này (loại WS2812)";
        // The smallest matrix checks the rounding at the low end: a single LED at 0.06 A is shown
        // as 0.1 A and not as zero.
        QTest::newRow("1 x 1 at 100 %") << 1 << 1 << 100
                                        << "1 bóng • 1 universe • nguồn 5V cần tới khoảng 0.1 A ở độ sáng này "
                                           "(loại WS2812)";
    }
    void statusLine()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, brightness);
        QFETCH(QString, text);
        open();
        // Values typed into the boxes, as the operator would.
        field<QSpinBox>("width")->setValue(w);
        field<QSpinBox>("height")->setValue(h);
        field<QSpinBox>("brightness")->setValue(brightness);
        auto *status = field<QLabel>("status");
        QCOMPARE(status->text(), text);
        QVERIFY(status->wordWrap());
        QCOMPARE(window->currentProject().controllers[0].width, w);
        QCOMPARE(window->currentProject().controllers[0].height, h);
        QCOMPARE(window->currentProject().controllers[0].brightness, brightness);
    }

    // Closing hides the dialog only; the fields that shape the packets are locked while sending.
    void sendingOutlivesTheDialog()
    {
        Receiver rx;
        QVERIFY(rx.isBound());
        MatrixDialog *dialog = open();
        QVERIFY(startSending(rx));
        QCOMPARE(window->matrixToggle()->text(), QString("● LED Matrix"));
        QCOMPARE(field<QPushButton>("start")->text(), QString("DỪNG GỬI"));
        // These five decide how packets are laid out and where they go, so changing them
        // mid-stream is blocked. The second list only changes the bytes inside the packets and
        // stays open to the operator.
        for (const char *locked : {"protocol", "host", "width", "height", "universe"})
            QVERIFY2(!dialog->findChild<QWidget *>(locked)->isEnabled(), locked);
        for (const char *live : {"corner", "direction", "serpentine", "order", "brightness", "source", "wiringCheck"})
            QVERIFY2(dialog->findChild<QWidget *>(live)->isEnabled(), live);

        dialog->close();
        QVERIFY(!dialog->isVisible());
        // The tick runs with the dialog hidden. The lit frame read below shows that sending
        // belongs to the window and not to the dialog.
        window->frameTick();
        QVERIFY(window->matrix()->isActive());
        QCOMPARE(window->matrixToggle()->text(), QString("● LED Matrix"));
        // This read also empties the socket, so what the later read finds can only have come from
        // the stop.
        QVERIFY(!rx.lastFrame(0, 0, 512).isEmpty());

        QCOMPARE(open(), dialog);
        QVERIFY(field<QPushButton>("start")->isChecked());
        // The button is checkable and still down, so this second click releases it and stops the
        // output. Stopping sends one more frame of zeros, because LEDs would otherwise hold the
        // last picture they were given.
        field<QPushButton>("start")->click();
        QVERIFY(!window->matrix()->isActive());
        QCOMPARE(rx.lastFrame(0, 0, 512), QByteArray(512 * 3, '\0'));
        QCOMPARE(window->matrixToggle()->text(), QString("LED Matrix"));
        QCOMPARE(field<QPushButton>("start")->text(), QString("BẮT ĐẦU GỬI"));
        QVERIFY(field<QWidget>("host")->isEnabled());
    }

    // Settings changed while sending reach the LEDs on the very next frame, for each protocol.
    void liveChangesReachTheNextFrame_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::newRow("Art-Net") << 0;
        QTest::newRow("sACN") << 1;
        QTest::newRow("DDP") << 2;
    }
    void liveChangesReachTheNextFrame()
    {
        QFETCH(int, protocol);
        MatrixConfig c;
        c.protocol = MatrixProtocol(protocol);
        c.width = 2;
        c.height = 1;
        c.brightness = 100;
        // The same 3 is passed to lastFrame() below, since reassembly needs to know which universe
        // holds the first LED.
        c.universe = 3;
        setMatrix(c);
        Receiver rx;
        QVERIFY(rx.isBound());
        open();
        QVERIFY(startSending(rx));

        window->frameTick(); // the green test pattern at full brightness
        QCOMPARE(rx.lastFrame(protocol, 3, 2), rgb({0, 255, 0, 0, 255, 0}));
        // Full green is 1.0, which any gamma leaves at 1.0, so only the brightness shows in the
        // result: 255 x 0.30 = 76.5, rounded to 77.
        field<QSpinBox>("brightness")->setValue(30);
        window->frameTick();
        QCOMPARE(rx.lastFrame(protocol, 3, 2), rgb({0, 77, 0, 0, 77, 0})); // 30 % through gamma 2.2
        // GRB puts green in the first byte of each LED, so the same 77 moves from the second
        // position to the first.
        field<QComboBox>("order")->setCurrentText("GRB");
        window->frameTick();
        QCOMPARE(rx.lastFrame(protocol, 3, 2), rgb({77, 0, 0, 77, 0, 0}));
        field<QCheckBox>("wiringCheck")->click(); // the first LED red in its GRB slot, the picture gone
        window->frameTick();
        // The wiring check expects 76 where the picture expects 77. Both come from 76.5, but the
        // check drops the fraction, so the two constants are not interchangeable.
        QCOMPARE(rx.lastFrame(protocol, 3, 2), rgb({0, 76, 0, 0, 0, 0}));
        field<QCheckBox>("wiringCheck")->click();
        window->frameTick();
        QCOMPARE(rx.lastFrame(protocol, 3, 2), rgb({77, 0, 0, 77, 0, 0}));
    }

    void invalidAddressIsRefused()
    {
        Receiver rx;
        open();
        window->matrix()->setPortOverride(rx.port());
        auto *host = field<QLineEdit>("host");
        // No Return key is sent here, yet the project is expected to hold this text at the end, so
        // the address must be stored even when start is pressed straight after typing.
        host->setText(QStringLiteral("300.1.1.1"));
        QString title, text;
        // The handler has to be registered before the click. The message box runs its own event
        // loop inside click(), so code after that line would not be reached until the box is
        // answered.
        onNextModal([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                title = box->windowTitle();
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        auto *start = field<QPushButton>("start");
        start->click();
        QCOMPARE(title, QString("LED Matrix"));
        QCOMPARE(text, QString("Bộ điều khiển 1: Địa chỉ IP không hợp lệ: 300.1.1.1"));
        QVERIFY(!start->isChecked());
        QCOMPARE(start->text(), QString("BẮT ĐẦU GỬI"));
        QVERIFY(host->isEnabled());
        QVERIFY(!window->matrix()->isActive());
        QCOMPARE(window->matrixToggle()->text(), QString("LED Matrix"));
        QCOMPARE(window->currentProject().controllers[0].host, QString("300.1.1.1"));
        // A tick after the refusal must send nothing. The empty result takes the full half-second
        // wait to establish.
        window->frameTick();
        QVERIFY(rx.lastFrame(0, 0, 512).isEmpty());
    }

    // The preview's cells: round LEDs with gaps above 5 pixels, squares below.
    void previewGeometry_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QSize>("area");
        QTest::newRow("4 x 2 in 360 x 200") << 4 << 2 << QSize(360, 200);
        QTest::newRow("256 x 256 in 256 x 256") << 256 << 256 << QSize(256, 256);
    }
    void previewGeometry()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QSize, area);
        MatrixConfig c;
        c.width = w;
        c.height = h;
        setMatrix(c);
        window->liveEngine()->testPattern = TestPattern::Red;
        window->frameTick();
        MatrixPreview preview(window->liveEngine(), &window->currentProject());
        QVERIFY(!preview.accessibleName().isEmpty());
        // resize() cannot go below a widget's minimum size, so the minimum is set to the wanted
        // area first and the grab comes out at exactly that size.
        preview.setMinimumSize(area);
        preview.resize(area);
        // Converted to a format without alpha, where pixel() reports an opaque value that compares
        // equal to one made by qRgb().
        const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(shot.size(), area);
        const QRgb red = qRgb(255, 0, 0), black = qRgb(0, 0, 0);
        if (w == 4) {
            const MatrixCells cells = matrixCells(QSizeF(area), w, h);
            // The cell is the smaller of 360 / 4 = 90 and 200 / 2 = 100, so the grid fills the
            // width. It is 180 high, which leaves 20 pixels split into bands of 10 above and
            // below.
            QCOMPARE(cells.size, 90.0);
            QCOMPARE(cells.left, 0.0);
            QCOMPARE(cells.top, 10.0);
            QVERIFY(cells.round);
            // Column centres, half a cell in and then one cell apart: 45, 135, 225 and 315. The
            // rows are centred at 10 + 45 = 55 and 145, and they meet at 100.
            for (int x : {45, 135, 225, 315}) {
                QCOMPARE(shot.pixel(x, 5), black);       // the band above the grid
                QCOMPARE(shot.pixel(x, 195), black);     // and below
                QCOMPARE(shot.pixel(x, 10), black);      // the gap above each LED
                QCOMPARE(shot.pixel(x, 55), red);        // LED centres, first row
                QCOMPARE(shot.pixel(x, 145), red);       // second row
                QCOMPARE(shot.pixel(x - 43, 12), black); // the corners of a cell stay dark: round LEDs
            }
            for (int x : {90, 180, 270})
                QCOMPARE(shot.pixel(x, 55), black); // the gap between neighbours
            QCOMPARE(shot.pixel(45, 100), black);   // and between the rows
        } else {
            // At one pixel per cell there is no room for a gap or a circle, so every pixel must
            // carry its LED's colour. One black pixel would mean the gap mask was still applied.
            QVERIFY(!matrixCells(QSizeF(area), w, h).round);
            for (int y = 0; y < shot.height(); ++y) {
                for (int x = 0; x < shot.width(); ++x) {
                    if (shot.pixel(x, y) != red)
                        QFAIL(qPrintable(QString("pixel %1,%2 is not red").arg(x).arg(y)));
                }
            }
        }
    }

    // The picture drawn through the gap mask matches the LEDs drawn one by one as antialiased dots on black.
    void previewMatchesDotsDrawnOneByOne()
    {
        MatrixConfig c;
        c.width = 7;
        c.height = 5;
        setMatrix(c);
        // One pixel per LED with red and blue changing by column and green by row, so no two LEDs
        // share a colour and a swapped or shifted cell shows up. The extremes, 222, 200 and 75,
        // stay within a byte.
        QImage busy(7, 5, QImage::Format_RGB32);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x)
                busy.setPixel(x, y, qRgb(37 * x, 50 * y, 255 - 30 * x));
        window->liveEngine()->lastFrame = busy;
        MatrixPreview preview(window->liveEngine(), &window->currentProject());
        preview.resize(377, 233);
        const QImage shot = preview.grab().toImage().convertToFormat(QImage::Format_RGB32);

        QImage reference(377, 233, QImage::Format_RGB32);
        reference.fill(Qt::black);
        QPainter p(&reference);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Works out the cell independently of matrixCells(): min(53.86, 46.6) = 46.6, with 25.4
        // pixels left at each side and none above. The fractional size is deliberate work for the
        // antialiasing, as dot edges fall between pixels.
        const double s = qMin(377.0 / 7, 233.0 / 5), ox = (377 - 7 * s) / 2, oy = (233 - 5 * s) / 2;
        for (int i = 0; i < 5; ++i) {
            for (int j = 0; j < 7; ++j) {
                p.setBrush(QColor(busy.pixel(j, i)));
                // Each dot is inset by one pixel on all sides, which gives a two-pixel gap between
                // neighbours.
                p.drawEllipse(QRectF(j * s + ox + 1, i * s + oy + 1, s - 2, s - 2));
            }
        }
        p.end();
        int worst = 0;
        QCOMPARE(shot.size(), reference.size());
        for (int y = 0; y < 233; ++y) {
            for (int x = 0; x < 377; ++x) {
                const QRgb a = shot.pixel(x, y), b = reference.pixel(x, y);
                worst =
                    std::max({worst, qAbs(qRed(a) - qRed(b)), qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))});
            }
        }
        // Masking and direct drawing round edge pixels differently, so a difference of up to 3
        // levels out of 255 in a channel is accepted. A misplaced dot would differ by far more.
        QVERIFY2(worst <= 3, qPrintable(QString("largest difference %1").arg(worst)));
    }

    // The source row picks the part of the frame the LEDs show; a zone deleted since leaves the whole frame.
    void sourceZone_data()
    {
        QTest::addColumn<bool>("deleted");
        QTest::newRow("zone present") << false;
        QTest::newRow("zone deleted") << true;
    }
    void sourceZone()
    {
        QFETCH(bool, deleted);
        Project p = withZones();
        p.controllers[0].width = 2;
        p.controllers[0].height = 1;
        p.controllers[0].brightness = 100;
        p.controllers[0].gamma = 1.0;
        p.controllers[0].zone = p.zones.at(1).id; // the right half
        if (deleted)
            p.zones.removeAt(1);
        window->loadProject(p, QString());
        open();
        // Index 0 is the whole frame and the zones follow in project order, so Right sits at 2.
        QCOMPARE(field<QComboBox>("source")->currentIndex(), deleted ? 0 : 2);

        // Left half red, right half blue; the frame is at a reduced scale, as the tick renders it.
        QImage frame(480, 270, QImage::Format_RGB32);
        frame.fill(Qt::red);
        // The painter is a temporary that ends with this statement, so the image is no longer
        // being painted on when it is copied into the engine. At a quarter of the canvas size, the
        // zone edge at 960 falls on x = 240.
        QPainter(&frame).fillRect(240, 0, 240, 270, Qt::blue);
        window->liveEngine()->lastFrame = frame;
        MatrixPreview *preview = window->ledMatrixDialog()->preview();
        const QImage shot = preview->grab().toImage();
        const MatrixCells cells = matrixCells(QSizeF(preview->size()), 2, 1);
        const QPoint first(int(cells.left + cells.size / 2), int(cells.top + cells.size / 2));
        const QPoint second(int(cells.left + cells.size * 1.5), first.y());
        // With the zone in place both LEDs sample the blue half. Without it the two LEDs span the
        // whole frame, so the first turns red while the second stays blue.
        QCOMPARE(shot.pixel(first), deleted ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
        QCOMPARE(shot.pixel(second), qRgb(0, 0, 255));

        // The sender follows the same source through the tick, which samples once for the preview and the sender.
        field<QSpinBox>("width")->setValue(16);
        // Size is changed before sending starts, because width and height are locked from then on.
        // 16 x 9 makes 144 LEDs, or 432 bytes, which fit in one universe.
        field<QSpinBox>("height")->setValue(9);
        // The solid green pattern would pack to the same bytes for the zone and the whole frame; a
        // grid gives the two sources different content.
        window->liveEngine()->testPattern = TestPattern::Grid;
        Receiver rx;
        QVERIFY(startSending(rx));
        window->frameTick();
        const Project &now = window->currentProject();
        // Computed after the tick, when lastFrame holds the very picture that was sent. The
        // expected bytes come from the same sample and pack functions, so this checks the choice
        // of source and the transport, not the colour arithmetic.
        const QByteArray expected =
            matrix::pack(matrix::sample(window->liveEngine()->lastFrame, now, now.controllers[0]), now.controllers[0]);
        Project wholeFrame = now;
        wholeFrame.controllers[0].zone.clear();
        const QByteArray whole =
            matrix::pack(matrix::sample(window->liveEngine()->lastFrame, wholeFrame, wholeFrame.controllers[0]),
                         wholeFrame.controllers[0]);
        // Guards the comparison that follows: with the zone present the two buffers must differ,
        // or a sender ignoring the zone would pass unnoticed.
        QCOMPARE(expected == whole, deleted);
        QCOMPARE(rx.lastFrame(0, 0, 16 * 9), expected);
    }

    // What the sender achieves shows under the settings while sending; a dead network is said plainly.
    void achievedFigures()
    {
        Receiver rx;
        MatrixDialog *dialog = open();
        QVERIFY(startSending(rx));
        for (int i = 0; i < 3; ++i)
            window->frameTick();
        // Called directly so that the test need not wait for a periodic refresh.
        dialog->updateThroughput();
        auto *status = field<QLabel>("status");
        const QStringList lines = status->text().split('\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.first().startsWith("512 bóng"));
        QVERIFY2(QRegularExpression("^Đang gửi: \\d+\\.\\d khung/giây • \\d+ gói/giây • 0 lần gửi lỗi$")
                     .match(lines.last())
                     .hasMatch(),
                 qPrintable(lines.last()));
        field<QSpinBox>("brightness")->setValue(50); // a settings change keeps the figures
        QCOMPARE(status->text().split('\n').size(), 2);

#ifdef Q_OS_LINUX
        // Swap the sender's socket for one that refuses every internet address, as a dead network would.
        auto *socket = window->matrix()->findChild<QUdpSocket *>();
        QVERIFY(socket);
        const int refusing = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        QVERIFY(refusing >= 0);
        // dup2 puts the local-domain socket under the descriptor number that the Qt object already
        // holds. Qt keeps using that number unaware of the swap, and sends to an internet address
        // now fail. The duplicate stays open after the original is closed.
        QVERIFY(::dup2(refusing, int(socket->socketDescriptor())) >= 0);
        ::close(refusing);
        const qint64 droppedBefore = window->matrix()->datagramsDropped();
        for (int i = 0; i < 3; ++i)
            window->frameTick();
        // Three ticks of four datagrams make 12. Counting from a saved value leaves out anything
        // dropped earlier.
        QCOMPARE(window->matrix()->datagramsDropped() - droppedBefore, 12); // four universes a frame
        dialog->updateThroughput();
        QCOMPARE(status->text().split('\n').last(),
                 QString("Không gửi đi được gói nào: kiểm tra mạng tới bộ điều khiển (12 lần gửi lỗi)"));
#endif
        field<QPushButton>("start")->click();
        QCOMPARE(status->text().split('\n').size(), 1);
    }

    // The list edits the show's controllers: each step lands in the project, names show in the list, and a show
    // keeps at least one controller.
    void controllerListEdits()
    {
        MatrixDialog *dialog = open();
        auto *list = field<QListWidget>("controllers");
        // Reads the project anew at each call, so comparing its result after a button press shows
        // both the content and the order of the stored list.
        const auto hosts = [this] {
            QStringList out;
            for (const MatrixConfig &c : window->currentProject().controllers)
                out << c.host;
            return out;
        };
        QCOMPARE(list->count(), 1);
        QVERIFY(!field<QPushButton>("remove")->isEnabled());
        field<QLineEdit>("host")->setText("127.0.0.2");
        QTest::keyClick(field<QLineEdit>("host"), Qt::Key_Return); // Return in a field adds nothing
        QCOMPARE(list->count(), 1);

        field<QPushButton>("add")->click();
        QCOMPARE(list->count(), 2);
        QCOMPARE(dialog->currentController(), 1);
        QCOMPARE(list->item(1)->text(), QString("Bộ điều khiển 2"));
        QCOMPARE(field<QLineEdit>("host")->text(), QString("192.168.1.50")); // a fresh controller's fields
        auto *name = field<QLineEdit>("name");
        name->setText("Truss");
        QTest::keyClick(name, Qt::Key_Return);
        QCOMPARE(list->item(1)->text(), QString("Truss"));
        field<QSpinBox>("universe")->setValue(8);

        // The copy goes right after the selected controller and becomes the selection. It takes
        // over the host and universe 8 but not the name.
        field<QPushButton>("duplicate")->click();
        QCOMPARE(hosts(), (QStringList{"127.0.0.2", "192.168.1.50", "192.168.1.50"}));
        QCOMPARE(window->currentProject().controllers.at(2).universe, 8);
        QCOMPARE(window->currentProject().controllers.at(2).name, QString()); // named by place until named
        QCOMPARE(dialog->currentController(), 2);

        field<QLineEdit>("host")->setText("127.0.0.4");
        QTest::keyClick(field<QLineEdit>("host"), Qt::Key_Return);
        // The first press gives .2, .4, .50 and the second .4, .2, .50. The selection travels with
        // the moved controller, which is why the second press moves it again and why it ends at
        // row 0.
        field<QPushButton>("up")->click();
        field<QPushButton>("up")->click();
        QCOMPARE(hosts(), (QStringList{"127.0.0.4", "127.0.0.2", "192.168.1.50"}));
        QCOMPARE(dialog->currentController(), 0);
        QVERIFY(!field<QPushButton>("up")->isEnabled());
        list->setCurrentRow(2);
        QCOMPARE(field<QLineEdit>("name")->text(), QString("Truss"));
        // Removing the last row moves the selection to the new last row, 1.
        field<QPushButton>("remove")->click();
        QCOMPARE(hosts(), (QStringList{"127.0.0.4", "127.0.0.2"}));
        QCOMPARE(dialog->currentController(), 1);
        QVERIFY(window->isDirty());

        // Saved and opened again, the list is the same.
        const Project before = window->currentProject();
        window->loadProject(before, QString());
        open();
        QCOMPARE(field<QListWidget>("controllers")->count(), 2);
    }

    // Two controllers sending one universe to one address: the dialog says so while editing, and start refuses.
    void clashesAreShownAndRefused()
    {
        MatrixConfig c;
        c.host = "127.0.0.2";
        Project p = Project::createNew();
        // Two identical entries with the default 32 x 16 size both occupy universes 0 to 3 at one
        // address. The message blames the later one and names the first shared universe.
        p.controllers = {c, c};
        window->loadProject(p, QString());
        open();
        auto *problems = field<QLabel>("problems");
        const QString clash = "Bộ điều khiển 2: Universe 0 đã được Bộ điều khiển 1 gửi tới cùng địa chỉ 127.0.0.2";
        QCOMPARE(problems->text(), clash);
        // isVisibleTo() asks whether the label itself is hidden, regardless of whether the dialog
        // is currently on screen.
        QVERIFY(problems->isVisibleTo(window->ledMatrixDialog()));
        QString text;
        onNextModal([&](QWidget *w) {
            if (auto *box = qobject_cast<QMessageBox *>(w)) {
                text = box->text();
                box->button(QMessageBox::Ok)->click();
            }
        });
        field<QPushButton>("start")->click();
        QCOMPARE(text, clash);
        QVERIFY(!window->matrix()->isActive());

        // Universes 4 to 7 no longer meet the second controller's 0 to 3, so the message must
        // vanish as soon as the value changes.
        field<QSpinBox>("universe")->setValue(4); // the first controller moves to universes 4-7
        QCOMPARE(problems->text(), QString());
        QVERIFY(!problems->isVisibleTo(window->ledMatrixDialog()));
    }

    // Each controller previews its own part of the frame; sending locks the list.
    void previewFollowsTheSelectedController()
    {
        Project p = Project::createNew();
        MatrixConfig left, right;
        left.width = right.width = 2;
        left.height = right.height = 1;
        left.host = "127.0.0.1";
        right.host = "127.0.0.2";
        // The rectangle is in canvas coordinates, so x = 960 lands at 240 in the 480-wide frame,
        // where blue begins. The left controller has no rectangle and shows the whole frame, whose
        // first LED is red.
        right.rect = QRect(960, 0, 960, 1080);
        p.controllers = {left, right};
        window->loadProject(p, QString());
        open();
        QImage frame(480, 270, QImage::Format_RGB32);
        frame.fill(Qt::red);
        QPainter(&frame).fillRect(240, 0, 240, 270, Qt::blue);
        window->liveEngine()->lastFrame = frame;
        MatrixPreview *preview = window->ledMatrixDialog()->preview();
        const MatrixCells cells = matrixCells(QSizeF(preview->size()), 2, 1);
        const QPoint first(int(cells.left + cells.size / 2), int(cells.top + cells.size / 2));
        QCOMPARE(preview->grab().toImage().pixel(first), qRgb(255, 0, 0));
        field<QListWidget>("controllers")->setCurrentRow(1);
        QCOMPARE(field<QComboBox>("source")->currentText(), QString("Hình chữ nhật của khung"));
        QCOMPARE(field<QSpinBox>("areaX")->value(), 960);
        QCOMPARE(preview->grab().toImage().pixel(first), qRgb(0, 0, 255));
    }

    // A node found by the search fills in the selected controller; hiding the dialog ends the polling.
    void foundNodeFillsTheController()
    {
        QUdpSocket node; // a fake Art-Net node on an address of its own
        QVERIFY(node.bind(QHostAddress("127.0.0.5"), 0));
        // The buffer starts as zeros, so fields not written below read as absent. Each replace()
        // swaps equal lengths, which keeps later offsets in place, and the header needs an
        // explicit length of 10 because it contains zero bytes.
        QByteArray reply(239, '\0');
        reply.replace(0, 10, QByteArray("Art-Net\0\x00\x21", 10));
        // The address is stored with its most significant byte first, so 0x7f000005 reads as 127,
        // 0, 0, 5 and matches the address the node is bound to.
        qToBigEndian(quint32(0x7f000005), reply.data() + 10);
        reply[19] = 0x01;              // subnet 1
        reply.replace(26, 5, "Truss"); // short name
        reply[173] = 0x01;             // one port
        reply[174] = char(0x80);       // that outputs DMX
        // The universe shown later combines both parts: subnet 1 x 16 + 2 = 18.
        reply[190] = 0x02;             // universe 2 of the subnet
        // The node lives on the test's own thread, so it answers only while events are being
        // processed. The waiting macro further down does that; a blocking sleep would leave the
        // poll unanswered.
        connect(&node, &QUdpSocket::readyRead, this, [&] {
            while (node.hasPendingDatagrams()) {
                const QNetworkDatagram poll = node.receiveDatagram();
                node.writeDatagram(reply, poll.senderAddress(), quint16(poll.senderPort()));
            }
        });
        MatrixDialog *dialog = open();
        // Borrows a free port number from the system and gives it back, so the search can bind to
        // it. Ports and intervals are set before the search button is pressed so that its first
        // poll goes to the fake node.
        QUdpSocket probe;
        QVERIFY(probe.bind(QHostAddress::LocalHost, 0));
        const quint16 listen = probe.localPort();
        probe.close();
        dialog->nodeSearch()->setPorts(listen, node.localPort());
        dialog->nodeSearch()->setIntervals(100, 5000);
        field<QLineEdit>("searchTarget")->setText("127.0.0.5");
        field<QPushButton>("search")->click();
        QVERIFY(dialog->nodeSearch()->isRunning());
        auto *nodes = field<QListWidget>("nodes");
        QTRY_COMPARE_WITH_TIMEOUT(nodes->count(), 1, 3000);
        QCOMPARE(nodes->item(0)->text(), QString("127.0.0.5  Truss  [18]"));
        nodes->setCurrentRow(0);
        field<QPushButton>("useNode")->click();
        const MatrixConfig &c = window->currentProject().controllers.at(0);
        QCOMPARE(c.host, QString("127.0.0.5"));
        QCOMPARE(c.universe, 18);
        QCOMPARE(c.protocol, MatrixProtocol::ArtNet);
        QCOMPARE(c.name, QString("Truss"));
        QCOMPARE(field<QLineEdit>("host")->text(), QString("127.0.0.5"));

        dialog->close();
        QVERIFY(!dialog->nodeSearch()->isRunning());
        QVERIFY(!field<QPushButton>("search")->isChecked());
    }

    // Every control an operator uses has a name for assistive technology.
    void everyControlIsNamed()
    {
        MatrixDialog *dialog = open();
        const QList<QWidget *> controls = dialog->findChildren<QWidget *>();
        int checked = 0;
        for (QWidget *w : controls) {
            if (!qobject_cast<QAbstractButton *>(w) && !qobject_cast<QComboBox *>(w) &&
                !qobject_cast<QAbstractSpinBox *>(w) && !qobject_cast<QLineEdit *>(w) &&
                !qobject_cast<QListWidget *>(w))
                continue;
            // A spin box contains a line edit of its own, which is not a separate control to the
            // operator. The same goes for the editor of an editable combo box.
            if (qobject_cast<QLineEdit *>(w) && qobject_cast<QAbstractSpinBox *>(w->parentWidget()))
                continue; // a spin box's own editor
            if (qobject_cast<QLineEdit *>(w) && qobject_cast<QComboBox *>(w->parentWidget()))
                continue;
            ++checked;
            QVERIFY2(!w->accessibleName().isEmpty(), qPrintable(w->objectName()));
        }
        // Keeps the loop from passing on nothing: if the dialog's controls were no longer found as
        // children, no name would be checked at all.
        QVERIFY(checked >= 20);
    }

    // Loading a project, replacing the window (as a language switch does) and closing it all stop the output
    // with the LEDs dark and discard the dialog.
    void outputStopsDark_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("project load") << "load";
        QTest::newRow("language switch") << "replace";
        QTest::newRow("window close") << "close";
    }
    void outputStopsDark()
    {
        QFETCH(QString, how);
        Receiver rx;
        // QPointer turns null when the object is destroyed, so the later check sees a real
        // deletion and not a dialog that is merely hidden.
        QPointer<MatrixDialog> dialog = open();
        QVERIFY(startSending(rx));
        // Switched on so that the checks at the end can show it is cleared along with the output.
        field<QCheckBox>("wiringCheck")->click();
        window->frameTick();
        QVERIFY(rx.lastFrame(0, 0, 512) != QByteArray(512 * 3, '\0'));

        if (how == "load") {
            window->loadProject(Project::createNew(), QString());
        } else if (how == "replace") {
            window.reset();
        } else {
            // An unsaved project makes closing ask a question, and the handler must be in place
            // before close() blocks on it. Discard lets the close go through without writing a
            // file.
            window->markDirty();
            onNextModal([](QWidget *w) {
                if (auto *box = qobject_cast<QMessageBox *>(w))
                    box->button(QMessageBox::Discard)->click();
            });
            QVERIFY(window->close());
        }
        QVERIFY(dialog.isNull());
        // The lit frame was already read, so these zeros were sent by the shutdown itself. The
        // receiver is independent of the window and can still read them after the window is gone.
        QCOMPARE(rx.lastFrame(0, 0, 512), QByteArray(512 * 3, '\0'));
        // The replaced window no longer exists, so there is nothing further to inspect in that
        // row.
        if (!window)
            return;
        QVERIFY(!window->matrix()->isActive());
        QVERIFY(!window->matrix()->isWiringCheck());
        QCOMPARE(window->matrixToggle()->text(), QString("LED Matrix"));
        // A closed window is hidden but still alive, so it is shown again before a new dialog is
        // opened. After a project load it is visible already and this changes nothing.
        window->show();
        MatrixDialog *fresh = open();
        QVERIFY(fresh);
        QVERIFY(!field<QPushButton>("start")->isChecked());
        QVERIFY(!field<QCheckBox>("wiringCheck")->isChecked());
    }
};

// Supplies main() with the application object that widgets need. The class is declared in this
// source file and uses Q_OBJECT, so its generated moc code has to be included after it.
QTEST_MAIN(TestMatrixDialog)
#include "tst_matrixdialog.moc"
