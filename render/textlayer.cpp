#include "render/textlayer.h"

// Text layers draw nothing until the text renderer lands; the compositor already calls this.
void drawTextLayer(QPainter &, const Layer &, double) {}
