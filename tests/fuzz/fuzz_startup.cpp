// Fuzz target: the start-up on an arbitrary model file, then one frame of what it produced.
// The loader's check (the 3DS main chunk id), the chunk walk, the refusal checks and the
// preparation passes run on every input. The light tables and textures read only the light
// set, never the file, so they are built once for the whole run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "model/mesh.h"
#include "tests/fuzz/fuzz_tables.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    buildFuzzTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || data[0] != 0x4D || data[1] != 0x4D || size > 0xFFFFFFFFu) return 0;
    // An exact-size heap block, so that any read past the file is caught.
    auto* block = static_cast<uint8_t*>(std::malloc(size));
    std::memcpy(block, data, size);
    ModelFile = {block, static_cast<uint32_t>(size)};
    const MeshReadResult result = read3dsMesh();
    if (result.status == MeshStatus::Ok) {
        centreAndScaleMesh();
        computeFaceNormals();
        computeVertexNormals();
        computeSphericalTexCoords();
        // One frame of the prepared mesh, in a mode and at a step the input picks.
        RenderMode = static_cast<uint8_t>(data[size - 1] % RenderModeCount);
        RotationStep = data[size / 2];
        ZoomScale = 225.0f;
        TrailEnabled = static_cast<uint8_t>(size & 1 ? 0xFF : 0);
        drawFrame();
    }
    ModelFile = {nullptr, 0};
    std::free(block);
    return 0;
}
