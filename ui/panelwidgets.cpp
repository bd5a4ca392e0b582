/*
 * Creates and configures the small widgets that panels are put together from, and converts between
 * stored values and what those widgets show. Styling is left to the style sheet, which finds the
 * widgets by the object names set here. The builders keep no state: each returns a new widget or
 * changes the one it is given, and the caller places it in a layout. The rectangle fields combine
 * several of them, with RectSpins as the handle for reading and filling the four boxes.
 */
#include "ui/panelwidgets.h"

#include "i18n/i18n.h"
#include "model/limits.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

// The frame has no parent yet, so the caller must place it somewhere that takes ownership. layout
// may be null when the box is not needed.
QFrame *makePanel(const QString &title, QVBoxLayout **layout)
{
    auto *panel = new QFrame;
    panel->setObjectName(QStringLiteral("panel"));
    auto *box = new QVBoxLayout(panel);
    box->setContentsMargins(8, 8, 8, 8);
    if (!title.isEmpty()) {
        auto *head = new QLabel(title, panel);
        head->setObjectName(QStringLiteral("head"));
        box->addWidget(head);
    }
    if (layout)
        *layout = box;
    return panel;
}

QPushButton *makeButton(const QString &text, QWidget *parent, const std::function<void()> &action,
                        const QString &tooltip)
{
    auto *button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolTip(tooltip);
    // The button is also the context of the connection, so the copy of action held by the lambda
    // goes away with it. Without an action nothing is connected, and the caller can attach a menu
    // or use toggled.
    if (action)
        QObject::connect(button, &QPushButton::clicked, button, [action] { action(); });
    return button;
}

QComboBox *makeChoiceCombo(const QList<QPair<QString, QString>> &table)
{
    auto *combo = new QComboBox;
    for (const auto &entry : table)
        combo->addItem(i18n::translate(entry.second), entry.first);
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(8);
    return combo;
}

QLabel *makeHeading(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("head"));
    return label;
}

QSpinBox *makeGeometrySpin(int low, int high, const QString &name, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(name);
    spin->setRange(low, high);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Typing 120 reports one change when editing finishes, not 1, 12 and 120 in turn.
    spin->setKeyboardTracking(false);
    spin->setMinimumWidth(58);
    return spin;
}

int spinValue(double v)
{
    return int(std::clamp(std::round(v), -2.0e9, 2.0e9));
}

QIcon swatchIcon(const QColor &color)
{
    QPixmap pixmap(14, 14);
    pixmap.fill(color);
    return QIcon(pixmap);
}

void setupThumbnailGrid(QListWidget *list)
{
    list->setViewMode(QListView::IconMode);
    list->setIconSize(QSize(112, 63));
    // The cell is 24 px taller than the icon, which leaves room for one line of name.
    list->setGridSize(QSize(120, 87));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    // Every cell is the grid's size: the view need not measure hundreds of items on each rebuild.
    list->setUniformItemSizes(true);
}

// Starts from the thumbnail grid and then overrides its sizes and wrapping, so that call has to
// stay first.
void setupPanelGrid(QListWidget *list)
{
    setupThumbnailGrid(list);
    // Measured in the font the style sheet gives the list, not the one it was created with.
    list->ensurePolished();
    const int width = 128; // two cells side by side in the side panel's default width
    // A 16:9 icon in whole pixels: 128 - 8 = 120 wide and 120 * 9 / 16 = 67 high.
    list->setIconSize(QSize(width - 8, (width - 8) * 9 / 16));
    // Room for the style sheet's padding around the item, the gap under the icon and two lines of name.
    list->setGridSize(QSize(width, list->iconSize().height() + 2 * list->fontMetrics().lineSpacing() + 24));
    list->setWordWrap(true);
    list->setTextElideMode(Qt::ElideRight);
}

// Tries every space and keeps the one whose longer half is shortest. At 10 px a character and a
// width of 100, "Blue Sky Over Sea" scores 120, 80 and 130 at its three spaces, so it breaks after
// "Sky".
QString twoLineName(const QString &name, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(name) <= width)
        return name;
    int best = -1, bestLonger = 0;
    for (int i = name.indexOf(QLatin1Char(' ')); i >= 0; i = name.indexOf(QLatin1Char(' '), i + 1)) {
        const int longer =
            std::max(metrics.horizontalAdvance(name.left(i)), metrics.horizontalAdvance(name.mid(i + 1)));
        // The strict comparison keeps the earlier space when two score the same.
        if (best < 0 || longer < bestLonger) {
            best = i;
            bestLonger = longer;
        }
    }
    // The line break replaces the space. A name without spaces comes back whole.
    return best < 0 ? name : name.left(best) + QLatin1Char('\n') + name.mid(best + 1);
}

// Reads the field's parent, so the field must have been created with one if the label is to share
// it.
QLabel *makeFieldLabel(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}

QRectF RectSpins::value() const
{
    return QRectF(x->value(), y->value(), w->value(), h->value());
}

// Each setValue clamps to the box's range and signals a change by itself, so a handler running
// midway would read a mix of old and new numbers. Callers need to ignore the signals while
// filling.
void RectSpins::show(const QRectF &rect) const
{
    x->setValue(spinValue(rect.x()));
    y->setValue(spinValue(rect.y()));
    w->setValue(spinValue(rect.width()));
    h->setValue(spinValue(rect.height()));
}

// X and Y may be negative, while the sizes start at minSize. The struct holds plain pointers; the
// boxes belong to parent. Rows 0 and 1 are used, with captions in columns 0 and 2 and boxes in 1
// and 3.
RectSpins addRectSpins(QGridLayout *grid, QWidget *parent, const QString &prefix, int minSize)
{
    const int far = limits::kGeometryMaxPx;
    RectSpins spins;
    spins.x = makeGeometrySpin(-far, far, prefix + QStringLiteral("XSpin"), parent);
    spins.y = makeGeometrySpin(-far, far, prefix + QStringLiteral("YSpin"), parent);
    spins.w = makeGeometrySpin(minSize, far, prefix + QStringLiteral("WSpin"), parent);
    spins.h = makeGeometrySpin(minSize, far, prefix + QStringLiteral("HSpin"), parent);
    grid->addWidget(makeFieldLabel(QStringLiteral("X"), spins.x), 0, 0);
    grid->addWidget(spins.x, 0, 1);
    grid->addWidget(makeFieldLabel(QStringLiteral("Y"), spins.y), 0, 2);
    grid->addWidget(spins.y, 0, 3);
    grid->addWidget(makeFieldLabel(i18n::tr("Rộng"), spins.w), 1, 0);
    grid->addWidget(spins.w, 1, 1);
    grid->addWidget(makeFieldLabel(i18n::tr("Cao"), spins.h), 1, 2);
    grid->addWidget(spins.h, 1, 3);
    return spins;
}
