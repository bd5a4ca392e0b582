#include "ui/panelwidgets.h"

#include "i18n/i18n.h"

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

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
    list->setGridSize(QSize(120, 87));
    list->setResizeMode(QListView::Adjust);
    list->setMovement(QListView::Static);
    list->setWordWrap(false);
    list->setTextElideMode(Qt::ElideRight);
    // Every cell is the grid's size: the view need not measure hundreds of items on each rebuild.
    list->setUniformItemSizes(true);
}

QLabel *makeFieldLabel(const QString &text, QWidget *field)
{
    auto *label = new QLabel(text, field->parentWidget());
    label->setBuddy(field);
    field->setAccessibleName(text);
    return label;
}
