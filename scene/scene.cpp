// The scene every program draws: the prepared model and its tables, the light set, and the view
// state as the keys change it.
#include "scene/scene.h"

#include <bit>
#include <chrono>

#include "frame/frame.h"
#include "lighting/lights.h"
#include "lighting/tables.h"
#include "lighting/textures.h"

namespace {

// Adds the time since the last call to one phase of the start-up.
struct PhaseClock {
    StartupTimes* times;
    std::chrono::steady_clock::time_point last = std::chrono::steady_clock::now();
    void lap(double StartupTimes::*phase) {
        const auto now = std::chrono::steady_clock::now();
        if (times) times->*phase += std::chrono::duration<double, std::milli>(now - last).count();
        last = now;
    }
};

} // namespace

MeshReadResult prepareModelAndTables(StartupTimes* times) {
    PhaseClock clock{times};
    const MeshReadResult result = read3dsMesh();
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

// The product of two floats rounded once to a float: single-precision multiplication.
void zoomIn() {
    ZoomScale = ZoomScale * std::bit_cast<float>(ZoomInFactorBits);
}
void zoomOut() {
    ZoomScale = ZoomScale * std::bit_cast<float>(ZoomOutFactorBits);
}
void nextRenderMode() {
    RenderMode = RenderMode + 1 == RenderModeCount ? 0 : RenderMode + 1;
}
void nextTechnique() {
    RenderTechnique = RenderTechnique + 1 >= TechniqueCount ? 0 : RenderTechnique + 1;
}
void toggleTrail() {
    TrailEnabled = static_cast<uint8_t>(~TrailEnabled);
}
