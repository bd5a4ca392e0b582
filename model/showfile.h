#pragma once

#include "model/project.h"

#include <QJsonObject>
#include <QList>
#include <QStringList>

// The project file's "playlist" and "schedule" objects, and what in them cannot be played. Both objects are
// optional; reading is forgiving like the rest of the file (every missing or malformed value takes its default or
// is clamped), and whatever cannot be played is reported and skipped rather than refused.

// Longest time on air of one playlist entry: a day.
inline constexpr double kMaxEntrySeconds = 86400;

QJsonObject writePlaylist(const Playlist &playlist);
Playlist readPlaylist(const QJsonObject &object);
QJsonObject writeSchedule(const Schedule &schedule);
Schedule readSchedule(const QJsonObject &object);

// Adds "playlist" and "schedule" to a project file's root when they hold anything, and reads them back.
void writeShowPlan(const Project &project, QJsonObject *root);
void readShowPlan(const QJsonObject &root, Project *project);

// Which playlist entries can play: not those naming a scene that no longer exists or with no time on air. Each
// entry skipped adds a translated line to *problems (when given).
QList<bool> playableEntries(const Project &project, QStringList *problems = nullptr);
// Which schedule rules take part (see ruleProblem), with a translated line for each rule ignored, and one for each
// pair of usable rules of equal priority that overlap within the fortnight from fromMs in zone (the earlier rule
// wins there).
QList<bool> usableRules(const Project &project, qint64 fromMs, const QTimeZone &zone, QStringList *problems = nullptr);
