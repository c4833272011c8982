// Fuzz target: one frame in every render mode of an arbitrary small mesh, at an arbitrary zoom,
// rotation step and trail setting, drawn by an arbitrary technique. The mesh arrays are filled
// straight from the input, so positions, normals and texture coordinates take any value, NaN and
// infinities included. A frame of any other technique than the default is drawn again by the
// default from the same buffers, and both must leave the same bytes: the techniques draw the
// same pixels and depths.
//
// Input: [0] rotation step, [1] bit 0 the trail, the bits above it the technique (modulo the
// number of techniques), [2..5] ZoomScale as float bits, [6] vertex count 1..48, [7] face count
// 0..64, then per vertex 3 position floats, 3 normal floats and 2 signed 16-bit texture
// coordinates (28 bytes), then per face 3 index bytes taken modulo the vertex count. Missing
// bytes read as zero.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frame/frame.h"
#include "model/mesh.h"
#include "tests/fuzz/fuzz_tables.h"

namespace {

struct InputReader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    void bytes(void* out, size_t n) {
        auto* o = static_cast<uint8_t*>(out);
        for (size_t i = 0; i < n; ++i, ++at) o[i] = at < size ? data[at] : 0;
    }
    uint8_t u8() {
        uint8_t v;
        bytes(&v, 1);
        return v;
    }
    float f32() {
        float v;
        bytes(&v, 4);
        return v;
    }
    int16_t i16() {
        int16_t v;
        bytes(&v, 2);
        return v;
    }
};

constexpr int MaxFuzzVertices = 48;
constexpr int MaxFuzzFaces = 64;

// The buffers a frame starts from (the trail reads them) and those the technique left.
uint32_t StartFrame[FramePixels], TechniqueFrame[FramePixels];
int32_t StartDepth[FramePixels], TechniqueDepth[FramePixels];

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    buildFuzzTables();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    InputReader in{data, size};
    const uint8_t step = in.u8();
    const uint8_t trailAndTechnique = in.u8();
    const bool trail = (trailAndTechnique & 1) != 0;
    const int technique = (trailAndTechnique >> 1) % TechniqueCount;
    const float zoom = in.f32();
    const int vertices = 1 + in.u8() % MaxFuzzVertices;
    const int faces = in.u8() % (MaxFuzzFaces + 1);
    for (int i = 0; i < vertices; ++i) {
        ModelVertices[i] = {in.f32(), in.f32(), in.f32()};
        VertexNormals[i] = {in.f32(), in.f32(), in.f32()};
        VertexTexCoords[i].u = in.i16();
        VertexTexCoords[i].v = in.i16();
    }
    for (int f = 0; f < faces; ++f) {
        FaceList[f].a = static_cast<uint16_t>(in.u8() % vertices);
        FaceList[f].b = static_cast<uint16_t>(in.u8() % vertices);
        FaceList[f].c = static_cast<uint16_t>(in.u8() % vertices);
    }
    VertexCount = static_cast<uint16_t>(vertices);
    FaceCount = static_cast<uint16_t>(faces);
    TrailEnabled = trail ? 0xFF : 0x00;
    ZoomScale = zoom;
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        RenderMode = static_cast<uint8_t>(mode);
        RotationStep = step;
        RenderTechnique = static_cast<uint8_t>(technique);
        if (technique == DefaultTechniqueIndex) {
            drawFrame();
            continue;
        }
        std::memcpy(StartFrame, FrameBuffer, sizeof StartFrame);
        std::memcpy(StartDepth, DepthBuffer, sizeof StartDepth);
        drawFrame();
        std::memcpy(TechniqueFrame, FrameBuffer, sizeof TechniqueFrame);
        std::memcpy(TechniqueDepth, DepthBuffer, sizeof TechniqueDepth);
        std::memcpy(FrameBuffer, StartFrame, sizeof StartFrame);
        std::memcpy(DepthBuffer, StartDepth, sizeof StartDepth);
        RenderTechnique = DefaultTechniqueIndex;
        drawFrame();
        if (std::memcmp(TechniqueFrame, FrameBuffer, sizeof TechniqueFrame) != 0 ||
            std::memcmp(TechniqueDepth, DepthBuffer, sizeof TechniqueDepth) != 0) {
            std::fprintf(stderr, "mode %d: the %s technique's frame differs from the %s technique's\n", mode,
                         TechniqueNames[technique], TechniqueNames[DefaultTechniqueIndex]);
            std::abort();
        }
    }
    return 0;
}
