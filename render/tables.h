#pragma once

// The drawing families (generated effects, transitions, text effects, border styles, test patterns) each keep one
// table in menu order whose rows own everything about an entry: its identifier (stored in project files and compared
// exactly), its Vietnamese source label (translated where shown), its traits and its drawing. Each family offers
// the same three look-ups: table(), find(id) and, for the choice boxes, choices().

#include <QList>
#include <QPair>
#include <QString>

namespace tables {

// The row whose id equals id exactly, or null.
template <typename Row> const Row *find(const QList<Row> &rows, const QString &id)
{
    for (const Row &row : rows) {
        if (id == QLatin1String(row.id))
            return &row;
    }
    return nullptr;
}

// (identifier, Vietnamese source label) of every row, in menu order.
template <typename Row> QList<QPair<QString, QString>> choices(const QList<Row> &rows)
{
    QList<QPair<QString, QString>> list;
    list.reserve(rows.size());
    for (const Row &row : rows)
        list.append({QString::fromUtf8(row.id), QString::fromUtf8(row.label)});
    return list;
}

} // namespace tables
