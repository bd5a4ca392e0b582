// The fields of the inspector and of the zone editor, built from the property tables and filled from a record.
#include "ui/mainwindow.h"

#include "i18n/i18n.h"
#include "ui/panelwidgets.h"
#include "ui/properties.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <type_traits>

namespace {

// The colour a colour button shows (its icon cannot be read back).
const char *const kColour = "colour";

} // namespace

// Turns tables of Property rows into editor widgets and carries values both ways between them and
// a Layer or Zone. buildProperties makes one widget per row, showProperties fills the widgets from
// a record through showFieldValue, and a change made in a widget is read by fieldValue and goes
// through editProperty to editSelected. The Field of a row decides which class its widget is cast
// to, so the row and the widget must belong together. The updating flag is up while a record is
// being shown, because filling a widget sends the same signals as an edit.
QVariant fieldValue(Field field, const QWidget *widget)
{
    switch (field) {
    case Field::Spin:
        return static_cast<const QSpinBox *>(widget)->value();
    case Field::Slider:
        return static_cast<const QSlider *>(widget)->value();
    case Field::Choice:
        return static_cast<const QComboBox *>(widget)->currentData().toString();
    case Field::Font:
        return static_cast<const QFontComboBox *>(widget)->currentFont().family();
    case Field::Colour:
        return widget->property(kColour);
    case Field::Check:
        return static_cast<const QCheckBox *>(widget)->isChecked();
    case Field::Text:
        return static_cast<const QPlainTextEdit *>(widget)->toPlainText();
    }
    return {};
}

// Counterpart of fieldValue: it takes the same types of value for a given Field. The setters emit
// change signals when the value differs, which is why showProperties raises updating around these
// calls.
void showFieldValue(Field field, QWidget *widget, const QVariant &value)
{
    switch (field) {
    case Field::Spin:
        static_cast<QSpinBox *>(widget)->setValue(value.toInt());
        break;
    case Field::Slider:
        static_cast<QSlider *>(widget)->setValue(value.toInt());
        break;
    case Field::Choice: {
        auto *combo = static_cast<QComboBox *>(widget);
        const int index = combo->findData(value.toString(), Qt::UserRole, Qt::MatchExactly);
        // findData gives -1 for a value that is not among the choices; the first entry is shown
        // then, since index -1 would leave the combo blank.
        combo->setCurrentIndex(index < 0 ? 0 : index);
        break;
    }
    case Field::Font:
        static_cast<QFontComboBox *>(widget)->setCurrentFont(QFont(value.toString()));
        break;
    case Field::Colour:
        // fieldValue reads this property back, while the icon is only the picture of it, so the
        // two are set together.
        widget->setProperty(kColour, value);
        static_cast<QPushButton *>(widget)->setIcon(swatchIcon(value.value<QColor>()));
        break;
    case Field::Check:
        static_cast<QCheckBox *>(widget)->setChecked(value.toBool());
        break;
    case Field::Text: {
        // Only a different text is put in, so the caret of someone typing stays where it is.
        auto *edit = static_cast<QPlainTextEdit *>(widget);
        if (edit->toPlainText() != value.toString())
            edit->setPlainText(value.toString());
        break;
    }
    }
}

// Makes the widgets in the order of rows and returns them in that order, one per row, which
// showProperties relies on to pair them by index. Rows without a section go straight into box; a
// run of rows with the same section gets a container of its own. A grid passed in is used, from
// gridRow on, by leading rows that have no section; a later Grid or Cells row opens a new one when
// none is open.
template <typename Record>
QList<QWidget *> MainWindow::buildProperties(const QList<Property<Record>> &rows, QWidget *parent, QVBoxLayout *box,
                                             QGridLayout *grid, int gridRow)
{
    QList<QWidget *> fields;
    const char *section = nullptr;
    QWidget *container = parent;
    QVBoxLayout *column = box;
    QHBoxLayout *side = nullptr;
    bool cellOpen = false; // the open grid's last row has its first colour button only
    Place last = Place::Beside;
    for (const Property<Record> &row : rows) {
        // The lambdas below keep this pointer for as long as the widgets live, so the caller's
        // list must outlive them and must not be changed or reallocated in the meantime.
        const Property<Record> *entry = &row;
        if (qstrcmp(row.section, section) != 0) { // qstrcmp takes null for no group
            section = row.section;
            // Forgetting the grid and the last place makes the new group start its own grid or
            // side line instead of adding to one that sits in the previous container.
            grid = nullptr;
            last = Place::Beside;
            if (section) {
                // The container is the parent of its fields, so showProperties can hide the whole
                // group, labels included, through parentWidget().
                container = new QWidget(parent);
                container->setObjectName(QString::fromUtf8(section));
                column = new QVBoxLayout(container);
                column->setContentsMargins(0, 0, 0, 0);
                box->addWidget(container);
            } else {
                // Rows after a section that have none themselves return to the caller's box, below
                // the section's container.
                container = parent;
                column = box;
            }
        }
        const QString label = i18n::tr(row.label);
        const QString object = QString::fromUtf8(row.object);
        // Edits through the field; the widget is the gesture of a continuous one.
        auto edit = [this, entry](QWidget *widget) {
            editProperty(*entry, fieldValue(entry->field, widget), entry->flags & Continuous ? widget : nullptr);
        };
        // Every change of widget's value through signal is an edit.
        auto edits = [this, edit](auto *widget, auto signal) {
            // The signal's own argument is dropped and the value is read back from the widget, so
            // one lambda serves signals that carry an int, a bool, a font or nothing.
            connect(widget, signal, this, [edit, widget] { edit(widget); });
            return widget;
        };
        QWidget *field = nullptr;
        switch (row.field) {
        case Field::Spin:
            field = edits(makeGeometrySpin(row.low, row.high, object, container), &QSpinBox::valueChanged);
            break;
        case Field::Slider: {
            auto *slider = new QSlider(Qt::Horizontal, container);
            slider->setRange(row.low, row.high);
            // A slider dragged is one step, ended when it is let go.
            connect(slider, &QSlider::sliderReleased, this, &MainWindow::endGesture);
            field = edits(slider, &QSlider::valueChanged);
            break;
        }
        case Field::Choice: {
            QComboBox *combo = makeChoiceCombo(row.choices());
            // makeChoiceCombo takes no parent, so the combo is put under the container here.
            combo->setParent(container);
            field = edits(combo, &QComboBox::currentIndexChanged);
            break;
        }
        case Field::Font: {
            auto *fonts = new QFontComboBox(container);
            fonts->setMinimumWidth(120);
            field = edits(fonts, &QFontComboBox::currentFontChanged);
            break;
        }
        case Field::Colour:
            // A colour has no change signal to follow: the click opens the dialog, and
            // chooseColour makes the edit itself.
            field = makeButton(label, container, [this, entry] { chooseColour(*entry); });
            break;
        case Field::Check:
            field = edits(new QCheckBox(label, container), &QCheckBox::toggled);
            break;
        case Field::Text: {
            auto *text = new QPlainTextEdit(container);
            text->setFixedHeight(50);
            field = edits(text, &QPlainTextEdit::textChanged);
            break;
        }
        }
        field->setObjectName(object);
        fields.append(field);

        // Check boxes and colour buttons already carry the label as their own text. Other fields
        // placed Alone have no visible label, so they get it as their accessible name.
        const bool ownText = row.field == Field::Check || row.field == Field::Colour;
        switch (row.place) {
        case Place::Beside: {
            auto *line = new QHBoxLayout;
            line->addWidget(makeFieldLabel(label, field));
            line->addWidget(field, 1);
            column->addLayout(line);
            break;
        }
        case Place::Above:
            column->addWidget(makeFieldLabel(label, field));
            column->addWidget(field);
            break;
        case Place::Alone:
            if (!ownText)
                field->setAccessibleName(label);
            column->addWidget(field);
            break;
        case Place::Headed:
            column->addWidget(makeHeading(label, container));
            field->setAccessibleName(label);
            column->addWidget(field);
            break;
        case Place::Grid:
        case Place::Cells:
            // A grid opened here starts again at row 0, whatever gridRow the caller passed for its
            // own grid.
            if (!grid) {
                grid = new QGridLayout;
                gridRow = 0;
                column->addLayout(grid);
            }
            if (row.place == Place::Grid) {
                grid->addWidget(makeFieldLabel(label, field), gridRow, 0);
                // gridRow is the next free row; it moves on only after the label and the field
                // have both used it.
                grid->addWidget(field, gridRow++, 1);
            } else if (last == Place::Cells && cellOpen) {
                // Completes a pair. With gridRow 4, the first cell goes to row 4, column 0 and
                // gridRow becomes 5; the second goes to row 5 - 1 = 4, column 1; a third starts
                // row 5. Testing last as well keeps a cell that follows a Grid row from landing
                // beside that row's field.
                grid->addWidget(field, gridRow - 1, 1);
                cellOpen = false;
            } else {
                grid->addWidget(field, gridRow++, 0);
                cellOpen = true;
            }
            break;
        case Place::Side:
            // Consecutive Side rows share one horizontal line. Inside an open grid the line takes
            // a row of its own across both columns, and the grid stays open for the rows after it.
            if (last != Place::Side) {
                side = new QHBoxLayout;
                if (grid)
                    grid->addLayout(side, gridRow++, 0, 1, 2);
                else
                    column->addLayout(side);
            }
            side->addWidget(field);
            break;
        }
        // The other places add to the column below the grid. Closing it makes a later Grid row
        // open a new one beneath them; otherwise that row would appear above fields that come
        // before it in the table.
        if (row.place != Place::Grid && row.place != Place::Cells && row.place != Place::Side)
            grid = nullptr;
        last = row.place;
    }
    return fields;
}

// Adds the four spins of a record's rect to grid and connects them to the selected record. step is
// kept as a bare pointer by the lambdas, so it must live as long as the spins, as a string literal
// does.
template <typename Record>
RectSpins MainWindow::buildRectEditor(QGridLayout *grid, QWidget *parent, const QString &prefix, int minSize,
                                      const char *step)
{
    const RectSpins spins = addRectSpins(grid, parent, prefix, minSize);
    for (QSpinBox *spin : {spins.x, spins.y, spins.w, spins.h}) {
        // Whichever spin changes, the whole rect is read from the four and written. The changed
        // spin is the gesture, so moving on to another spin passes a different one.
        connect(spin, &QSpinBox::valueChanged, this, [this, spins, spin, step] {
            const QRectF rect = spins.value();
            editSelected<Record>([rect](Record &record) { record.rect = rect; }, QString::fromUtf8(step), spin);
        });
    }
    return spins;
}

// Fills the fields from record without treating that as the user's edit. rows and fields must be
// the list given to buildProperties and the list it returned, since they are matched by index.
template <typename Record>
void MainWindow::showProperties(const QList<Property<Record>> &rows, const QList<QWidget *> &fields,
                                const RectSpins &rect, const Record &record)
{
    // The former value is put back at the end rather than false, so a call made while updating is
    // already set does not clear it for the caller.
    const bool was = updating;
    updating = true;
    rect.show(record.rect);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Property<Record> &row = rows.at(i);
        const bool applies = row.appliesTo(record);
        // A row in a section shows or hides the whole container, so the section's last row
        // decides; rows of one section should therefore agree in appliesTo. Fields of a hidden
        // section are not filled and keep their former contents. A row without a section is only
        // disabled and still shows its value.
        if (row.section) {
            fields.at(i)->parentWidget()->setVisible(applies);
            if (!applies)
                continue;
        } else {
            fields.at(i)->setEnabled(applies);
        }
        showFieldValue(row.field, fields.at(i), row.read(record));
    }
    updating = was;
}

// Sends the change to the selected layer or, for the other record type, to the selected zone. The
// choice has to be made at compile time: change takes a Layer in one case and a Zone in the other,
// so the branch not taken would not compile.
template <typename Record>
void MainWindow::editSelected(const std::function<void(Record &)> &change, const QString &step, const void *gesture)
{
    if constexpr (std::is_same_v<Record, Layer>)
        editLayer(change, step, gesture);
    else
        editSelectedZone(change, step, gesture);
}

// Writes one value through the row's own write function, then refreshes what the row's flags name.
// The lambda holds row and value by reference, so it must have run by the time editSelected
// returns.
template <typename Record>
void MainWindow::editProperty(const Property<Record> &row, const QVariant &value, const void *gesture)
{
    editSelected<Record>([&row, &value](Record &record) { row.write(record, value); }, row.stepName(), gesture);
    // This test covers only the follow-ups below; editSelected has already been called by then. It
    // keeps the filling of the fields from refreshing the layers or the media once per row.
    if (updating)
        return;
    if (row.flags & RefreshLayers)
        refreshLayers();
    if (row.flags & FollowMedia)
        syncMedia();
}

// Lets the user pick a colour for the selected record, starting from its present one. Without a
// selection no dialog opens.
template <typename Record> void MainWindow::chooseColour(const Property<Record> &row)
{
    const Record *record = nullptr;
    if constexpr (std::is_same_v<Record, Layer>)
        record = selectedLayer();
    else
        record = selectedZone();
    if (!record)
        return;
    // A zone's dialog says which colours it picks: the border's.
    const QString title = std::is_same_v<Record, Layer> ? i18n::tr("Chọn màu") : i18n::tr("Màu viền");
    // record is read before the dialog starts its own event loop and is not touched afterwards.
    // Cancelling returns an invalid colour, and nothing is edited.
    const QColor chosen = QColorDialog::getColor(row.read(*record).template value<QColor>(), this, title);
    if (!chosen.isValid())
        return;
    // The record may have gone while the dialog was open; the edit looks it up again.
    editProperty(row, chosen, nullptr);
    // The button still holds the old colour in its property and icon, because editProperty writes
    // only to the record; filling the editor again brings them up to date.
    if constexpr (std::is_same_v<Record, Layer>)
        syncInspector();
    else
        refreshZoneEditor();
}

// The template bodies are in a .cpp, so other translation units can link only to what is
// instantiated here. Another record type needs its own lines below and a branch in editSelected.
template QList<QWidget *> MainWindow::buildProperties(const QList<LayerProperty> &, QWidget *, QVBoxLayout *,
                                                      QGridLayout *, int);
template QList<QWidget *> MainWindow::buildProperties(const QList<ZoneProperty> &, QWidget *, QVBoxLayout *,
                                                      QGridLayout *, int);
template RectSpins MainWindow::buildRectEditor<Layer>(QGridLayout *, QWidget *, const QString &, int, const char *);
template RectSpins MainWindow::buildRectEditor<Zone>(QGridLayout *, QWidget *, const QString &, int, const char *);
template void MainWindow::showProperties(const QList<LayerProperty> &, const QList<QWidget *> &, const RectSpins &,
                                         const Layer &);
template void MainWindow::showProperties(const QList<ZoneProperty> &, const QList<QWidget *> &, const RectSpins &,
                                         const Zone &);
