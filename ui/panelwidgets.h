#pragma once

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QColor;
class QGridLayout;
class QRectF;
class QComboBox;
class QFontMetrics;
class QFrame;
class QIcon;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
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
// A label captioning field, in field's parent: it is the field's buddy, and its text the field's accessible name
// (what screen readers and automation call the field).
QLabel *makeFieldLabel(const QString &text, QWidget *field);
// A "head" label: the bold caption of a group inside a panel.
QLabel *makeHeading(const QString &text, QWidget *parent);
// A spin box for pixel geometry, named name: no arrows, committed when editing finishes, not on every keystroke.
QSpinBox *makeGeometrySpin(int low, int high, const QString &name, QWidget *parent);
// The X, Y, width and height of a rectangle in pixels: spin boxes named prefix + "XSpin", "YSpin", "WSpin", "HSpin"
// in rows 0 and 1 of a grid, X and Y over width and height, each with its caption.
struct RectSpins
{
    QSpinBox *x = nullptr, *y = nullptr, *w = nullptr, *h = nullptr;
    QRectF value() const;
    void show(const QRectF &rect) const;
};
// Fills grid (whose widgets parent holds) with the four spin boxes; minSize is the least width and height.
RectSpins addRectSpins(QGridLayout *grid, QWidget *parent, const QString &prefix, int minSize);
// v rounded half away from zero for a spin box; hand-edited files may hold values far beyond int.
int spinValue(double v);
// A 14 × 14 square of color for a colour button.
QIcon swatchIcon(const QColor &color);
// The thumbnail grid of the scenes strip: 112 × 63 icons on a 120 × 87 grid, names elided.
void setupThumbnailGrid(QListWidget *list);
// The grid of the side panels (library, effects): two columns in the narrowest panel, names wrapped onto two lines
// so that the longest translations still read.
void setupPanelGrid(QListWidget *list);
// name as a side panel grid shows it: on one line when it fits width, else broken at the space that best balances
// two lines (what still does not fit is elided by the view).
QString twoLineName(const QString &name, const QFontMetrics &metrics, int width);
