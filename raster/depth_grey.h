// The example mode (built with -DFACETLAB_EXAMPLE_MODE=ON): the depth buffer shown as grey.
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawDepthGreyTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                           const ScreenVertex& corner2, Pass pass = {});
