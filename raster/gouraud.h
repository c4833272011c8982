// Mode 1: Gouraud-shaded faces, colour channels and depth in 24.8.
#pragma once

#include "raster/skeleton.h"

// Integer colour channels of one span end (the edge's 24.8 channels shifted right by 8).
struct SpanColour {
    int32_t blue, green, red;
};

template <class Pass = DrawPass>
void drawGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, Pass pass = {});
void drawGouraudSpan(int y, int xLong, int xShort, const SpanColour& colourLong,
                     const SpanColour& colourShort, int32_t depthLong, int32_t depthShort);
