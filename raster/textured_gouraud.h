// Mode 5: StripeTexture modulated by the interpolated lit colour.
#pragma once

#include "raster/skeleton.h"

// Edge lanes, each in 24.8: x, texture u, texture v, depth, blue, green, red.
enum TexturedGouraudLane {
    TexturedGouraudX,
    TexturedGouraudU,
    TexturedGouraudV,
    TexturedGouraudDepth,
    TexturedGouraudBlue,
    TexturedGouraudGreen,
    TexturedGouraudRed,
    TexturedGouraudLanes
};
using TexturedGouraudEdge = FixedEdge<TexturedGouraudLanes>;

template <class Pass = DrawPass>
void drawTexturedGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                 const ScreenVertex& corner2, Pass pass = {});

// One row between the long and the short edge's columns (in either order), one pixel at a
// time; the x lanes of the edges are not read.
void drawTexturedGouraudSpan(int y, int xLong, int xShort, const TexturedGouraudEdge& longEdge,
                             const TexturedGouraudEdge& shortEdge);
