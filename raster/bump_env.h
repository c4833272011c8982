// Mode 3: SpotMap looked up at EnvCoord displaced by the HeightMap slopes.
#pragma once

#include "frame/raster.h"

void drawBumpEnvTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2);
// u, v, ex, ey in 24.8; returns the SpotMap entry or 0 (black, alpha 0) outside the map.
uint32_t bumpEnvLookup(int32_t u, int32_t v, int32_t ex, int32_t ey);
