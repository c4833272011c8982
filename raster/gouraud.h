// Mode 1: Gouraud-shaded faces, colour channels and depth in 24.8.
#pragma once

#include "frame/raster.h"

void drawGouraudTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1, const ScreenVertex& corner2);
