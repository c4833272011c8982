// Not written yet: draws nothing.
#include "raster/line.h"

void drawShadedLine(const LineEndpoint&, const LineEndpoint&) {}
