#pragma once

// Files the operator names, as the system names them. A name need not be valid UTF-8 on Linux: such bytes are
// carried in the string as lone surrogates U+DC80 … U+DCFF, one per byte, so that the very bytes reach the system
// again. A name that is valid UTF-8 gives the same string as QString::fromUtf8.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace localfile {

QString fromNative(const QByteArray &bytes);
QByteArray toNative(const QString &path);
// The program's arguments after the toolkit took its own, each through fromNative.
QStringList arguments(int argc, char **argv);

enum class Kind { Missing, Regular, Folder, Other };
// What path names, following links: Other is a pipe, device or socket.
Kind kindOf(const QString &path);

// Opens path for reading when it names a regular file, never waiting on a pipe or device. False with the system's
// reason, or with nonRegular's text when the file is of another kind.
bool openRegular(QFile *file, const QString &path, const QString &nonRegular, QString *error);

// Replaces the file path names (a link: the file it leads to) with bytes in one step: they are written to a new file
// beside it, made durable and renamed over it, so the file is either whole and new or untouched. The new file keeps
// the old one's permissions. False with the system's reason.
bool writeWhole(const QString &path, const QByteArray &bytes, QString *error);

} // namespace localfile
