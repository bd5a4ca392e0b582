#pragma once

#include "model/project.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPainter>
#include <QPair>
#include <QString>

// What replaces the picture for lining up and checking the wall. The values are the codes the test menu, the
// engine and the command line use.
enum class TestPattern { Off = 0, Grid = 1, Red = 2, Green = 3, Blue = 4, White = 5 };

namespace testpatterns {

struct TestPatternInfo
{
    TestPattern pattern;
    const char *id;
    const char *label; // Vietnamese source text of the menu entry
    QColor fill;       // the solid colour, invalid for the grid and for off
};

// The six patterns in menu order (the order of their codes); the same list on every call.
const QList<TestPatternInfo> &table();
// The entry whose id equals id exactly, or null.
const TestPatternInfo *find(const QString &id);
// The entry of pattern.
const TestPatternInfo &info(TestPattern pattern);
// (identifier, Vietnamese source label) pairs in menu order.
QList<QPair<QString, QString>> choices();
// The pattern of a code; codes outside the table are the grid.
TestPattern fromCode(int code);

} // namespace testpatterns

// Draws pattern in output-frame pixels over the whole frame, ignoring zones; Off draws nothing. The caller has
// scaled the painter to its render size.
void drawTestPattern(QPainter &painter, const Project &project, TestPattern pattern);

// The font of the grid's labels for the project's cabinet size.
QFont testPatternFont(const Project &project);
