// Procedural image material: the stripe texture, the height map and the trail background.
#pragma once

#include <cstdint>

#include "lighting/tables.h"

alignas(32) extern uint32_t StripeTexture[TableEntries];
alignas(32) extern uint8_t HeightMap[TableEntries];

void buildStripeTexture();
void buildHeightMap();
// Replaces the black clear of FrameBuffer with the blurred, darkened previous frame.
void drawTrailBackground();
