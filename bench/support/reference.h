#pragma once

#include "media/mediapool.h"
#include "model/project.h"

#include <QImage>
#include <QString>
#include <QTemporaryDir>

// The one reference show every benchmark of a program frame measures.
namespace bench {

// A 1280 x 720 still with detail everywhere (gradients, discs, fine lines and text) so scaling really filters.
// Variants 0 and 1 are the reference show's still-a.png and still-b.png.
QImage referenceStill(int variant);

// A w x h program frame with a different colour in every pixel, so neither a scaler nor a colour curve sees flat
// colour.
QImage busyFrame(int w, int h);

// bench/render/reference.lmvx (1920 x 1080, the seven zones of layout preset 2 in per-zone fill, no borders, a
// 1280 x 720 still stretched over the frame) copied with its two stills into a folder of its own.
struct ReferenceShow
{
    QTemporaryDir dir;
    QString path; // the show file in dir
    Project project;
    MediaPool pool;
};

// The reference show, written and read on the first call; null with the reason when that failed. It lives until
// the shared main ends the run, before the application object goes.
ReferenceShow *referenceShow(QString *error);
void releaseReferenceShow();

} // namespace bench
