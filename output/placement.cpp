/*
 * Divides the project's physical sizes and offsets by the screen's ratio and rounds: at 1.5, a
 * 1920-pixel width becomes 1280.
 */
#include "output/placement.h"

QRect outputPlacement(const Project &project, const QRect &screenGeometry, double ratio)
{
    const double r = ratio > 0 ? ratio : 1.0;
    return QRect(screenGeometry.left() + qRound(project.offsetX / r),
                 screenGeometry.top() + qRound(project.offsetY / r), qRound(project.width / r),
                 qRound(project.height / r));
}
