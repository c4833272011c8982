// Mode 5: StripeTexture modulated by the interpolated lit colour.
#pragma once

#include "frame/raster.h"

void drawTexturedGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                 const ScreenVertex& corner2);
