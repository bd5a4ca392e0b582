/*
 * Builds the drag's URL list from the path in each item's Qt::UserRole.
 */
#include "ui/librarylist.h"

#include <QMimeData>
#include <QUrl>

QMimeData *LibraryList::mimeData(const QList<QListWidgetItem *> &items) const
{
    QList<QUrl> urls;
    for (const QListWidgetItem *item : items)
        urls.append(QUrl::fromLocalFile(item->data(Qt::UserRole).toString()));
    // Created without a parent: the drag that receives it takes ownership.
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}
