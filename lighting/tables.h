// The two lighting lookup tables: ShadeMap (normal -> lit colour) and SpotMap (environment).
#pragma once

#include <cstdint>

#include "lighting/lights.h"

inline constexpr int TableSize = 512;
inline constexpr int TableEntries = TableSize * TableSize; // 262144

alignas(32) extern uint32_t ShadeMap[TableEntries];
alignas(32) extern uint32_t SpotMap[TableEntries];

// Colour 0x00RRGGBB for intensity t in [0, 1].
uint32_t shadeLight(double t, const LightSource& light);
void buildShadeMap();
void buildSpotMap();
