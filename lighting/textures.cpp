// Not written yet.
#include "lighting/textures.h"

alignas(32) uint32_t StripeTexture[TableEntries];
alignas(32) uint8_t HeightMap[TableEntries];

void buildStripeTexture() {}
void buildHeightMap() {}
void drawTrailBackground() {}
