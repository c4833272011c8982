// Mode 1: Gouraud-shaded faces, colour channels and depth in 24.8.
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                         const ScreenVertex& corner2, Pass pass = {});
