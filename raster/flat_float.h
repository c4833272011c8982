// Mode 9: flat faces with 32-bit float depth.
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawFlatTriangleFloatDepth(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                const ScreenVertex& corner2, uint32_t colour, Pass pass = {});
