// The scene: the model once its file is in memory, the tables built from it and from the light
// set, and the view state the keys change (frame/frame.h holds the view state itself, which the
// frame draws from). The window program, --headless, --bench, the tests and the peer set it up
// here.
#pragma once

#include <cstdint>

#include "model/mesh.h"

// Start-up steps after the file is in memory: read the mesh, prepare it, build the light
// tables, the height map, the texture coordinates and the stripe texture, in that order.
// A refused mesh stops before the preparation passes and is returned as such.
// With times given, each phase's duration in milliseconds is added to it.
struct StartupTimes {
    double prepare;  // reading the mesh, centring, normals, texture coordinates
    double tables;   // light directions, spot map, shade map
    double textures; // height map, stripe texture
};
MeshReadResult prepareModelAndTables(StartupTimes* times = nullptr);

// The Tab key's work: a new random light set (seeded from the time-stamp counter, or from
// seed when one is given), normalised, then both light tables rebuilt.
void applyNewLightSet();
void applyNewLightSetWithSeed(uint32_t seed);

// View keys: the effects of keypad plus and minus, Space, T and F1 on the view state.
inline constexpr uint32_t ZoomInFactorBits = 0x3F99999A;  // the float nearest 1.2
inline constexpr uint32_t ZoomOutFactorBits = 0x3F4CCCCD; // the float nearest 0.8
void zoomIn();
void zoomOut();
void nextRenderMode();
void nextTechnique(); // the technique after RenderTechnique's, after the last the first
void toggleTrail();
