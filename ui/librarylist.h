#pragma once

#include <QListWidget>

// The library's thumbnail grid: dragged items leave as local-file URLs, so the canvas (or any file drop target)
// takes them as files.
class LibraryList : public QListWidget
{
    Q_OBJECT
public:
    using QListWidget::QListWidget;

protected:
    QMimeData *mimeData(const QList<QListWidgetItem *> &items) const override;
};
