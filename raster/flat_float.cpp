// Not written yet: draws nothing.
#include "raster/flat_float.h"

void drawFlatTriangleFloatDepth(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, uint32_t) {}
void drawFlatSpanFloatDepth(int, int, int, float, float, uint32_t) {}
