// Mode 6: SpotMap (by EnvCoord) times StripeTexture (by texture coordinate).
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                            const ScreenVertex& corner2, Pass pass = {});
