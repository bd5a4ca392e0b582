#pragma once

#include <QString>

// The application-wide style sheet. Its object names ("panel", "head", "topbar", "title", "primary",
// "donate") are the contract with the panels.
QString globalStyleSheet();
