#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QComboBox;
class QFrame;
class QPushButton;
class QVBoxLayout;
class QWidget;

// The builders every panel uses, so panels share one look through the style sheet's object names.

// A frame named "panel" with an 8 px vertical layout (returned through layout) and, when title is not empty,
// a "head" label as its first widget.
QFrame *makePanel(const QString &title, QVBoxLayout **layout);
// A button that never takes keyboard focus; action (when given) runs on click.
QPushButton *makeButton(const QString &text, QWidget *parent, const std::function<void()> &action = {},
                        const QString &tooltip = QString());
// A combo of (identifier, Vietnamese label) pairs: translated labels shown, identifiers as Qt::UserRole data.
QComboBox *makeChoiceCombo(const QList<QPair<QString, QString>> &table);
