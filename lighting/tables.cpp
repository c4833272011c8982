// Not written yet.
#include "lighting/tables.h"

alignas(32) uint32_t ShadeMap[TableEntries];
alignas(32) uint32_t SpotMap[TableEntries];

uint32_t shadeLight(double, const LightSource&) { return 0; }
void buildShadeMap() {}
void buildSpotMap() {}
