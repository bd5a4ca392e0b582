#include "ui/panelwidgets.h"

#include "i18n/i18n.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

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
