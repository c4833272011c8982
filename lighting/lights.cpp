#include "lighting/lights.h"

#if defined(__aarch64__)
#include <cstdint>
#else
#include <x86intrin.h>
#endif

#include "model/vector.h"

namespace {

// The start-of-program set: directions before normalisation, colours blue, green, red.
constexpr LightSource DefaultLightSet[3] = {
    {{0.0f, 0.0f, -1.0f}, {1, 1, 1}, {1, 1, 1}, {255, 255, 5}, 5},
    {{-0.5f, -0.5f, -1.0f}, {1, 255, 1}, {1, 1, 1}, {255, 255, 255}, 5},
    {{0.5f, 0.5f, -1.0f}, {13, 1, 1}, {70, 30, 70}, {25, 255, 255}, 5},
};

// A draw of 0..799 mapped to (k - 400) / 400; the quotient is formed in double and rounded once.
float drawPlanarComponent() {
    return static_cast<float>((Random.next(0, 800) - 400) / 400.0);
}

void drawLight(LightSource& light) {
    const float x = drawPlanarComponent();
    const float y = drawPlanarComponent();
    // The draw is negated as an integer, so k = 0 gives +0.
    const float z = static_cast<float>(-Random.next(0, 1000) / 500.0);
    light.direction = {x, y, z};
    for (uint16_t& channel : light.specular) channel = static_cast<uint8_t>(Random.next(220, 255));
    Random.next(220, 255); // a fourth highlight draw whose value is not used
    for (int c = 0; c < 3; ++c)
        light.diffuse[c] = static_cast<uint8_t>(Random.next(100, static_cast<int16_t>(light.specular[c])));
    for (int c = 0; c < 3; ++c)
        light.ambient[c] = static_cast<uint8_t>(Random.next(1, static_cast<int16_t>(light.diffuse[c])));
}

} // namespace

LightSource LightSet[3] = {DefaultLightSet[0], DefaultLightSet[1], DefaultLightSet[2]};
RandomGenerator Random = {0};

void RandomGenerator::seed(uint32_t value) {
    state = static_cast<uint16_t>(value);
}

// All steps are 16-bit unsigned; the product is taken as unsigned 32-bit so nothing overflows.
int32_t RandomGenerator::next(int16_t lo, int16_t hi) {
    state = static_cast<uint16_t>(state + 0x9248u);
    state = static_cast<uint16_t>((state >> 3) | (state << 13));
    const uint32_t span = static_cast<uint16_t>(static_cast<uint16_t>(hi) - static_cast<uint16_t>(lo));
    const uint32_t r = (span * state) >> 16;
    return static_cast<int16_t>(static_cast<uint16_t>(r + static_cast<uint16_t>(lo)));
}

void resetLightSet() {
    for (int i = 0; i < 3; ++i) LightSet[i] = DefaultLightSet[i];
    Random.state = 0;
}

void normalizeLightDirections() {
    for (LightSource& light : LightSet) normalizeVector(light.direction);
}

namespace {
// The time-stamp counter; on ARM the virtual count register, its counterpart that a program may read.
uint64_t timeStamp() {
#if defined(__aarch64__)
    uint64_t count;
    asm volatile("mrs %0, cntvct_el0" : "=r"(count));
    return count;
#else
    return __rdtsc();
#endif
}
} // namespace

// Only the low 16 bits of the time-stamp counter reach the generator.
void randomizeLightSet() {
    randomizeLightSetWithSeed(static_cast<uint32_t>(timeStamp() & 0xFFFFu));
}

// Thirteen draws per light in a fixed order; exponentSelector is kept.
void randomizeLightSetWithSeed(uint32_t seed) {
    Random.seed(seed);
    for (LightSource& light : LightSet) drawLight(light);
}
