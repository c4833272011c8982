// Not written yet.
#include "lighting/lights.h"

LightSource LightSet[3];
RandomGenerator Random = {0};

void RandomGenerator::seed(uint32_t value) { state = static_cast<uint16_t>(value); }
int32_t RandomGenerator::next(int16_t lo, int16_t) { return lo; }
void resetLightSet() {}
void normalizeLightDirections() {}
void randomizeLightSet() {}
void randomizeLightSetWithSeed(uint32_t) {}
