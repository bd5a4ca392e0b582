/*
 * Whole-file reads and writes for fixtures; writeJson goes through writeFile, so both replace old
 * contents and report a failed open or a short write as false.
 */
#include "tests/support/files.h"

#include <QFile>
#include <QJsonDocument>

namespace support {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeJson(const QString &path, const QJsonObject &root)
{
    return writeFile(path, QJsonDocument(root).toJson());
}

QString saveImage(const QString &path, const QImage &image)
{
    image.save(path);
    return path;
}

} // namespace support
