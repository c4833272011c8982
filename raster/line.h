// Mode 8: one Gouraud-shaded, depth-tested line per face, from its first to its second corner.
#pragma once

#include <cstdint>

#include "raster/pass.h"

struct LineEndpoint {
    int16_t x, y, z;
    int16_t red, green, blue;
};

template <class Pass = DrawPass>
void drawShadedLine(const LineEndpoint& p1, const LineEndpoint& p2, Pass pass = {});
