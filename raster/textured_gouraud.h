// Mode 5: StripeTexture modulated by the interpolated lit colour.
#pragma once

#include "raster/skeleton.h"

template <class Pass = DrawPass>
void drawTexturedGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                 const ScreenVertex& corner2, Pass pass = {});
