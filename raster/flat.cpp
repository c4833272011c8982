// Not written yet: draws nothing.
#include "raster/flat.h"

void drawFlatTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, uint32_t) {}
void drawFlatSpan(int, int, int, int32_t, int32_t, uint32_t) {}
