// Random triangle corners over the whole signed 16-bit range, for tests that no corner values
// make a rasterizer write outside the buffers (run them in the sanitized test programs).
#pragma once

#include <cstdint>

#include "raster/skeleton.h"

struct CornerRandom {
    uint64_t state;
    uint32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state >> 32);
    }
    // Mostly the full 16-bit range, sometimes near or inside the screen, sometimes at the limits.
    int16_t coordinate(int screenSize) {
        switch (next() % 4) {
        case 0:
            return static_cast<int16_t>(next());
        case 1:
            return static_cast<int16_t>(static_cast<int>(next() % (screenSize + 200)) - 100);
        case 2:
            return (next() & 1) ? INT16_MIN : INT16_MAX;
        default:
            return static_cast<int16_t>(static_cast<int>(next() % 4000) - 2000);
        }
    }
    int16_t attribute() {
        switch (next() % 3) {
        case 0:
            return static_cast<int16_t>(next());
        case 1:
            return static_cast<int16_t>(next() % 512);
        default:
            return (next() & 1) ? INT16_MIN : INT16_MAX;
        }
    }
    ScreenVertex corner() {
        ScreenVertex c{};
        c.x = coordinate(FrameWidth);
        c.y = coordinate(FrameHeight);
        c.depth = attribute();
        c.blue = static_cast<int16_t>(next() % 256);
        c.green = static_cast<int16_t>(next() % 256);
        c.red = static_cast<int16_t>(next() % 256);
        c.u = attribute();
        c.v = attribute();
        c.envU = attribute();
        c.envV = attribute();
        const float depths[] = {0.0f, -1e30f, 1e30f, 6000.1f,
                                static_cast<float>(static_cast<int16_t>(next()))};
        c.floatDepth = depths[next() % 5];
        return c;
    }
};
