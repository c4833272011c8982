// Mode 7: the bump-mapped environment of mode 3 times StripeTexture.
#pragma once

#include "raster/techniques.h"

template <class Pass = DrawPass, class Technique = DefaultTechnique>
void drawBumpEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                                const ScreenVertex& corner2, Pass pass = {});
