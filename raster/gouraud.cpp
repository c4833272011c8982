// Not written yet: draws nothing.
#include "raster/gouraud.h"

void drawGouraudTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {}
