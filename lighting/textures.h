// Procedural image material: the stripe texture and the height map.
#pragma once

#include <cstdint>

#include "lighting/tables.h"

alignas(32) extern uint32_t StripeTexture[TableEntries];
alignas(32) extern uint8_t HeightMap[TableEntries];

void buildStripeTexture();
void buildHeightMap();
