// The light tables and textures read only the light set, never the input, so each fuzz target
// builds them once, with the default lights, before its first input.
#pragma once

#include "lighting/lights.h"
#include "lighting/tables.h"
#include "lighting/textures.h"

inline void buildFuzzTables() {
    resetLightSet();
    normalizeLightDirections();
    buildSpotMap();
    buildShadeMap();
    buildHeightMap();
    buildStripeTexture();
}
