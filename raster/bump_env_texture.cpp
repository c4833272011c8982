// Not written yet: draws nothing.
#include "raster/bump_env_texture.h"

void drawBumpEnvTextureTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {}
