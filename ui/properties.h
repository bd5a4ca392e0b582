#pragma once

// The editable properties of a layer and of a zone, one table row each: what the inspector and the zone editor build
// their fields from, and what the undo tests walk, so a property is described in one place only.

#include "model/project.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class QWidget;

// The widget a property is edited with.
enum class Field {
    Spin,   // pixel spin box (no arrows, committed when editing finishes)
    Slider, // horizontal slider
    Choice, // combo of (identifier, label) choices; the value is the identifier
    Font,   // font family combo
    Colour, // button opening the colour dialog, showing a swatch
    Check,  // check box whose text is the label
    Text,   // several lines of plain text
};

// Where the field and its caption go in the panel.
enum class Place {
    Beside, // caption and field on one line, the field taking the room left
    Above,  // caption on its own line over the field
    Alone,  // the field alone; the label is its accessible name (or its own text: check boxes, colour buttons)
    Headed, // a group heading over the field, which it names
    Grid,   // caption and field in the next row of the open two-column grid
    Side,   // colour buttons side by side in one row (spanning the open grid's two columns, if any)
    Cells,  // colour buttons in the open grid's next row, one per column
};

enum PropertyFlag : unsigned {
    Continuous = 1,    // edits in a row through this field are one step until the gesture ends
    RefreshLayers = 2, // the layer's name follows the field: the layers list is redrawn
    FollowMedia = 4,   // the running players follow at once
};

using Choices = QList<QPair<QString, QString>>;

template <typename Record> struct Property
{
    const char *label;  // catalogue key: the caption (or the widget's own text), its accessible name, the step's name
    const char *object; // object name of the field
    Field field;
    Place place;
    int low, high; // range of spin boxes and sliders
    // The value as the field holds it (int, identifier, family, colour, bool or text), and back into the record.
    QVariant (*read)(const Record &);
    void (*write)(Record &, const QVariant &);
    unsigned flags = 0;
    const char *section = nullptr; // object name of the group the field is in; a group shows only where it applies
    // Whether the record has this property at all: the group hides, or a field outside any group is disabled.
    bool (*applies)(const Record &) = nullptr;
    Choices (*choices)() = nullptr;
    const char *step = nullptr; // the step's name where it is not the label (a zone's two border colours share one)

    QString stepName() const { return QString::fromUtf8(step ? step : label); }
    bool appliesTo(const Record &record) const { return !applies || applies(record); }
};

using LayerProperty = Property<Layer>;
using ZoneProperty = Property<Zone>;

// The inspector's properties of a layer, top to bottom (mainwindow_inspector.cpp), and the zone editor's after the
// rectangle (mainwindow_zones.cpp).
const QList<LayerProperty> &layerProperties();
const QList<ZoneProperty> &zoneProperties();

// What widget, a field of kind field, shows; and showing value in it.
QVariant fieldValue(Field field, const QWidget *widget);
void showFieldValue(Field field, QWidget *widget, const QVariant &value);
