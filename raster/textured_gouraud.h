// Mode 5: StripeTexture modulated by the interpolated lit colour.
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawTexturedGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                 const ScreenVertex& corner2, Pass pass = {});
