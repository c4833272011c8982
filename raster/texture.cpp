// Not written yet: draws nothing.
#include "raster/texture.h"

void drawTextureTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, const uint32_t*) {}
