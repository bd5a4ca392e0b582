#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QString>

// Fixture files the tests write, mostly into a QTemporaryDir.
namespace support {

// Replaces path's contents with bytes; false when the file could not be written in full.
bool writeFile(const QString &path, const QByteArray &bytes);
// path's contents, or nothing when it cannot be read.
QByteArray readFile(const QString &path);
// root as an indented JSON document, as the project writer stores it.
bool writeJson(const QString &path, const QJsonObject &root);
// Saves image to path (the format from the suffix) and returns path, for use in the layers that show it.
QString saveImage(const QString &path, const QImage &image);

} // namespace support
