// Mode 0: flat faces with 16.16 fixed-point depth.
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawFlatTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2,
                      uint32_t colour, Pass pass = {});
