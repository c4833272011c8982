// Not written yet: draws nothing.
#include "raster/bump_env.h"

void drawBumpEnvTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {}
uint32_t bumpEnvLookup(int32_t, int32_t, int32_t, int32_t) { return 0; }
