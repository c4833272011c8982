// Start-up work shared by the window program and the headless command line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/mesh.h"

enum class ModelLoadStatus { Ok, CannotOpen, CannotRead, NotA3dsFile, TooLarge, IsAPipe, NotAFile };

// Checks the 3DS main chunk id in the first two bytes, then reads the whole file into one heap
// block that becomes ModelFile (kept until exit). On failure ModelFile is left as it was and
// nothing stays allocated; with systemError given, it gets the errno of the call that failed,
// or 0 where the system gave no reason (a file that ended early, an id that does not match).
ModelLoadStatus loadModelFromPath(const char* path, int* systemError = nullptr);
const char* describeLoadStatus(ModelLoadStatus status);
// "cannot be opened: No such file or directory": the status with the system's reason, if any.
const char* describeLoadFailure(ModelLoadStatus status, int systemError, char* text, std::size_t size);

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

// View keys: the effects of keypad plus and minus, Space and F1 on the view state.
inline constexpr uint32_t ZoomInFactorBits = 0x3F99999A;  // the float nearest 1.2
inline constexpr uint32_t ZoomOutFactorBits = 0x3F4CCCCD; // the float nearest 0.8
void zoomIn();
void zoomOut();
void nextRenderMode();
void toggleTrail();
