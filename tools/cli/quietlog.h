#pragma once

#include <QString>

// Keeps the toolkit's and the media back end's chatter off standard error: the warnings every run would print on
// a machine without a runtime folder (cron, ssh, containers), without a sound server or without a GPU, none of
// which matters to a tool that renders to files and never plays sound. Every other message still reaches the user.
// Installed before the application object exists, so its own start-up warnings are covered.
void installQuietLog();

// True for a message the tool drops (category as Qt names it: "default", "qt.multimedia.player", ...).
bool isToolkitNoise(const char *category, const QString &message);
