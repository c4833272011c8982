// Not written yet: draws nothing.
#include "raster/env_texture.h"

void drawEnvTextureTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {}
