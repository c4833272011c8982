// Modes 2 and 4: texels copied from a 512 x 512 table (SpotMap or StripeTexture).
#pragma once

#include "frame/raster.h"

void drawTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2,
                         const uint32_t* table);
