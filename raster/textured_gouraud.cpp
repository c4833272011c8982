// Not written yet: draws nothing.
#include "raster/textured_gouraud.h"

void drawTexturedGouraudTriangle(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&) {}
