// The three lights and the 16-bit generator that draws random light sets and the height-map noise.
#pragma once

#include <cstdint>

#include "model/mesh.h"

// Colour triples are stored blue, green, red: a pixel's byte order.
struct LightSource {
    Vector3f direction;
    uint16_t diffuse[3];
    uint16_t ambient[3];
    uint16_t specular[3];
    uint16_t exponentSelector; // 255 selects the highlight exponent 64, anything else 8
};

extern LightSource LightSet[3];

struct RandomGenerator {
    uint16_t state;
    void seed(uint32_t value);
    // Result in [lo, hi - 1] for lo < hi.
    int32_t next(int16_t lo, int16_t hi);
};

extern RandomGenerator Random;

// Restores the start-of-program light set (not normalised) and generator state 0.
void resetLightSet();
void normalizeLightDirections();
// Seeds the generator from the time-stamp counter, unless a seed source is injected
// (headless runs and tests pass a fixed seed).
void randomizeLightSet();
void randomizeLightSetWithSeed(uint32_t seed);
