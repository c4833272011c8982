// Mode 6: SpotMap (by EnvCoord) times StripeTexture (by texture coordinate).
#pragma once

#include "frame/raster.h"

void drawEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2);
