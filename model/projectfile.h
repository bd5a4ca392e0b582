#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The project file: one JSON object tagged "kv-lumivane", version 2. Reading is forgiving: every missing or
// malformed value takes its default or is clamped; only the format tag is mandatory.

// The root object for project, media paths stored relative to folder where they lie below it.
QJsonObject writeProject(const Project &project, const QString &folder);
// A project from root; relative media paths are resolved against folder (the file's absolute folder).
Project readProject(const QJsonObject &root, const QString &folder);
// The form in which a media path is written into a file kept in folder.
QString storedPath(const QString &path, const QString &folder);

// Writes atomically: the previous file stays intact unless the whole new one was committed.
bool saveProjectFile(const Project &project, const QString &filePath, QString *error = nullptr);
// Replaces *project only on success; otherwise fills *error with the reason.
bool loadProjectFile(const QString &filePath, Project *project, QString *error = nullptr);

// Media files that layers refer to but that do not exist on disk: distinct, in scene and layer order.
QStringList missingMediaFiles(const Project &project);
