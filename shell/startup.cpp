/*
 * Loads a 3DS file into the global ModelFile, derives the mesh, light tables and textures from it,
 * and applies the view keys. Loading must succeed before prepareModelAndTables runs. Its steps
 * hand each other nothing as arguments but work on shared state, so their order is all that
 * connects them. The light functions later repeat only the light part of that work, while the
 * zoom, mode and trail functions each change one global.
 */
#include "shell/startup.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "lighting/lights.h"
#include "lighting/tables.h"
#include "lighting/textures.h"

ModelLoadStatus loadModelFromPath(const char* path) {
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return ModelLoadStatus::CannotOpen;
    if (std::fseek(file, 0, SEEK_END) != 0) {
        std::fclose(file);
        return ModelLoadStatus::CannotRead;
    }
    const long size = std::ftell(file);
    // The size is a 32-bit quantity throughout; larger files cannot be a model of ours.
    if (size < 0 || static_cast<unsigned long>(size) > 0xFFFFFFFEul || std::fseek(file, 0, SEEK_SET) != 0) {
        std::fclose(file);
        return ModelLoadStatus::CannotRead;
    }
    // An empty file still asks for one byte: malloc(0) may return null, which would report
    // CannotRead instead of the NotA3dsFile found below.
    auto* block = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    if (block == nullptr) {
        std::fclose(file);
        return ModelLoadStatus::CannotRead;
    }
    const std::size_t got = std::fread(block, 1, static_cast<std::size_t>(size), file);
    const bool failed = got != static_cast<std::size_t>(size) || std::ferror(file);
    std::fclose(file);
    if (failed) {
        std::free(block);
        return ModelLoadStatus::CannotRead;
    }
    // The size test comes first, so neither byte is looked at unless it was read.
    if (size < 2 || block[0] != 0x4D || block[1] != 0x4D) {
        std::free(block);
        return ModelLoadStatus::NotA3dsFile;
    }
    // The old block goes only after every check has passed, so a failed load keeps the previous
    // model. It is handed to free, so it must come from malloc or be null.
    std::free(const_cast<uint8_t*>(ModelFile.data));
    ModelFile = {block, static_cast<uint32_t>(size)};
    return ModelLoadStatus::Ok;
}

const char* describeLoadStatus(ModelLoadStatus status) {
    switch (status) {
    case ModelLoadStatus::Ok:
        return "ok";
    case ModelLoadStatus::CannotOpen:
        return "cannot be opened";
    case ModelLoadStatus::CannotRead:
        return "cannot be read";
    case ModelLoadStatus::NotA3dsFile:
        return "is not a 3DS file (it does not begin with the main chunk 0x4D4D)";
    }
    return "cannot be read";
}

namespace {

// Adds the time since the last call to one phase of the start-up.
struct PhaseClock {
    StartupTimes* times;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    void lap(double StartupTimes::*phase) {
        const auto now = std::chrono::steady_clock::now();
        // Adds rather than assigns, because prepare and textures are each lapped twice: laps of 3
        // ms and 2 ms give 5. The caller therefore zeroes the times first.
        if (times) times->*phase += std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
    }
};

} // namespace

MeshReadResult prepareModelAndTables(StartupTimes* times) {
    PhaseClock clock{times};
    const MeshReadResult result = read3dsMesh();
    // Returns before the first lap, so a refused mesh leaves the times untouched.
    if (result.status != MeshStatus::Ok) return result;
    centreAndScaleMesh();
    computeFaceNormals();
    computeVertexNormals();
    clock.lap(&StartupTimes::prepare);
    normalizeLightDirections();
    buildSpotMap();
    buildShadeMap();
    clock.lap(&StartupTimes::tables);
    buildHeightMap();
    clock.lap(&StartupTimes::textures);
    computeSphericalTexCoords();
    clock.lap(&StartupTimes::prepare);
    buildStripeTexture();
    clock.lap(&StartupTimes::textures);
    return result;
}

void applyNewLightSet() {
    randomizeLightSet();
    normalizeLightDirections();
    buildShadeMap();
    buildSpotMap();
}

void applyNewLightSetWithSeed(uint32_t seed) {
    randomizeLightSetWithSeed(seed);
    normalizeLightDirections();
    buildShadeMap();
    buildSpotMap();
}

#include <bit>

#include "frame/frame.h"

// The product of two floats rounded once to a float: single-precision multiplication.
void zoomIn() {
    ZoomScale = ZoomScale * std::bit_cast<float>(ZoomInFactorBits);
}
void zoomOut() {
    // Not the inverse of zoomIn: one press of each leaves about 1.2 * 0.8 = 0.96 of the scale.
    ZoomScale = ZoomScale * std::bit_cast<float>(ZoomOutFactorBits);
}
void nextRenderMode() {
    // Wraps before storing, so RenderMode never holds RenderModeCount itself.
    RenderMode = RenderMode + 1 == RenderModeCount ? 0 : RenderMode + 1;
}
void toggleTrail() {
    // Flips all eight bits, 0 to 0xFF and back. Only these two values toggle properly: 1 would
    // become 0xFE, which is still not zero.
    TrailEnabled = static_cast<uint8_t>(~TrailEnabled);
}
