// The frame driver: clears, rotation forms, projection, corner and face attributes, dispatch.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "frame/projection.h"
#include "lighting/tables.h"
#include "support/raster_buffers.h"
#include "support/sample_scene.h"

namespace {

Vector3f add(Vector3f a, Vector3f b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
float fromBits(uint32_t bits) {
    return std::bit_cast<float>(bits);
}
Vector3f fromBits(uint32_t x, uint32_t y, uint32_t z) {
    return {fromBits(x), fromBits(y), fromBits(z)};
}

// At step 0 form A gives (y, z, x) and form B the point itself; these map a wanted rotated
// point back to the model point that produces it.
Vector3f modelFromRotated(Vector3f r) {
    return UsesRotationFormA ? Vector3f{r.z, r.x, r.y} : r;
}
Vector3f rotatedAtStepZero(Vector3f m) {
    return UsesRotationFormA ? Vector3f{m.y, m.z, m.x} : m;
}

struct FrameDriver : ::testing::Test {
    void SetUp() override {
        VertexCount = 0;
        FaceCount = 0;
        resetView();
        // Entry i is the colour i: blue and green its low bytes, red its bits 16 and 17, alpha 0.
        for (uint32_t i = 0; i < TableEntries; ++i) ShadeMap[i] = i;
        clearBuffers(0x5A5A5A5A, 0x5A5A5A5A);
    }
    static uint16_t addVertex(Vector3f model, Vector3f normal = {0, 0, 0}) {
        ModelVertices[VertexCount] = model;
        VertexNormals[VertexCount] = normal;
        return VertexCount++;
    }
    static void addFace(uint16_t a, uint16_t b, uint16_t c) { FaceList[FaceCount++] = {a, b, c}; }
    // A flat-topped face whose top-left corner is the model point m: the other two corners lie
    // 45 pixels right of it and 45 pixels below it, at its depth.
    static void addFaceAt(Vector3f m, Vector3f normal = {0, 0, 0}) {
        const Vector3f r = rotatedAtStepZero(m);
        const uint16_t a = addVertex(m, normal);
        const uint16_t b = addVertex(modelFromRotated(add(r, {0.2f, 0, 0})), normal);
        const uint16_t c = addVertex(modelFromRotated(add(r, {0, 0.2f, 0})), normal);
        addFace(a, b, c);
    }
};

TEST(RotationForms, ExactCases) {
    const struct {
        float co, si;
        Vector3f p, formA, formB;
    } cases[] = {
        {1, 0, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}},
        {1, 0, {1, 2, 3}, {2, 3, 1}, {1, 2, 3}},
        {0, 1, {1, 2, 3}, {1, -2, -3}, {2, 3, 1}},
        // Step 37 on a general point: form A rounds every product and sum to float, form B
        // forms each result in double.
        {fromBits(0x3f1d7fd2), fromBits(0x3f49d112), fromBits(0xbf08a928, 0xbf09cbdc, 0xbf0ffbef),
         fromBits(0xbf65ba54, 0x3da0619c, 0x3e907ae7), fromBits(0xbec7c3da, 0xbf464939, 0xbebecddd)},
    };
    for (const auto& c : cases) {
        const Vector3f r = rotatePoint(c.p, c.co, c.si);
        const Vector3f& want = UsesRotationFormA ? c.formA : c.formB;
        EXPECT_EQ(std::bit_cast<uint32_t>(r.x), std::bit_cast<uint32_t>(want.x));
        EXPECT_EQ(std::bit_cast<uint32_t>(r.y), std::bit_cast<uint32_t>(want.y));
        EXPECT_EQ(std::bit_cast<uint32_t>(r.z), std::bit_cast<uint32_t>(want.z));
    }
}

TEST_F(FrameDriver, AngleCoefficientsAreRoundedOnceFromTheDoubleAngle) {
    // (1, 0, 0) rotates to (si, 0, co) in form A and to (co, 0, si) in form B. At steps 3 and 24
    // an angle rounded to float would change si (and co).
    const struct {
        int32_t step;
        uint32_t co, si;
    } cases[] = {{0, 0x3f800000, 0x00000000},  {3, 0x3f7f4e6d, 0x3d96a904},   {24, 0x3f54db32, 0x3f0e39d9},
                 {64, 0x33a22169, 0x3f800000}, {128, 0xbf800000, 0x34222169}, {200, 0x3e47c5b2, 0xbf7b14bf}};
    addVertex({1, 0, 0}, {1, 0, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        RotationStep = c.step;
        drawFrame();
        for (const Vector3f& r : {RotatedVertices[0], RotatedNormals[0]}) {
            EXPECT_EQ(std::bit_cast<uint32_t>(r.x), UsesRotationFormA ? c.si : c.co);
            EXPECT_EQ(r.y, 0.0f);
            EXPECT_EQ(std::bit_cast<uint32_t>(r.z), UsesRotationFormA ? c.co : c.si);
        }
    }
}

TEST_F(FrameDriver, ProjectionAtStepZero) {
    const struct {
        Vector3f model;
        int x, y, depth;
    } cases[] = {
        {{1, 0, 0}, UsesRotationFormA ? 400 : 625, 225, UsesRotationFormA ? 1225 : 1000},
        {{0, 0, 0}, 400, 225, 1000},
    };
    for (const auto& c : cases) {
        for (uint8_t mode : {0, 9}) {
            SCOPED_TRACE(mode);
            VertexCount = FaceCount = 0;
            RenderMode = mode;
            addFaceAt(c.model);
            drawFrame();
            EXPECT_NE(pixelAt(c.x, c.y), 0u);
            EXPECT_EQ(pixelAt(c.x - 1, c.y), 0u);
            EXPECT_EQ(pixelAt(c.x, c.y - 1), 0u);
            if (mode == 0)
                EXPECT_EQ(depthAt(c.x, c.y), c.depth * 65536);
            else
                EXPECT_EQ(std::bit_cast<float>(depthAt(c.x, c.y)), static_cast<float>(c.depth));
        }
    }
}

TEST(TableCoordinates, NormalToTablePosition) {
    const struct {
        double nx, ny;
        TableCoord coord;
        uint32_t index;
    } cases[] = {
        {0, 0, {255, 255}, 255 * 512 + 255}, {1, 0, {510, 255}, 255 * 512 + 510},
        {0, 1, {255, 510}, 510 * 512 + 255}, {-1, -1, {0, 0}, 0},
        {1, 1, {510, 510}, 510 * 512 + 510}, {NAN, INFINITY, {-32768, -32768}, 0x38000},
    };
    for (const auto& c : cases) {
        const TableCoord t = normalToTable(c.nx, c.ny);
        EXPECT_EQ(t.column, c.coord.column);
        EXPECT_EQ(t.row, c.coord.row);
        EXPECT_EQ(tableIndex(c.coord), c.index);
    }
}

TEST(TableCoordinates, RoundToInt16) {
    const struct {
        double value;
        int16_t result;
    } cases[] = {
        {2.5, 2},           {3.5, 4},           {-2.5, -2},          {-0.5, 0},          {32767.0, 32767},
        {32767.49, 32767},  {32767.5, -32768},  {40000.0, -32768},   {-32768.0, -32768}, {-32768.5, -32768},
        {-32769.0, -32768}, {INFINITY, -32768}, {-INFINITY, -32768}, {NAN, -32768}};
    for (const auto& c : cases) EXPECT_EQ(roundToInt16(c.value), c.result) << c.value;
}

TEST_F(FrameDriver, CornerNormalSelectsShadeColour) {
    // Mode 1 with one normal at all three corners fills the face with that ShadeMap entry's
    // blue, green and red, and alpha 0xFF.
    const struct {
        Vector3f rotatedNormal;
        uint32_t index;
    } cases[] = {{{0, 0, -1}, 255 * 512 + 255},
                 {{1, 0, 0}, 255 * 512 + 510},
                 {{0, 1, 0}, 510 * 512 + 255},
                 {{0.6f, -0.8f, 0}, 51 * 512 + 408},
                 {{NAN, NAN, NAN}, 0x38000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        VertexCount = FaceCount = 0;
        RenderMode = 1;
        addFaceAt({0, 0, 0}, modelFromRotated(c.rotatedNormal));
        drawFrame();
        EXPECT_EQ(pixelAt(400, 225), 0xFF000000u | c.index);
        EXPECT_EQ(pixelAt(420, 240), 0xFF000000u | c.index);
    }
}

TEST_F(FrameDriver, FaceColourIsTheMeanNormalsEntryWithAlphaFF) {
    const struct {
        Vector3f normals[3];
        uint32_t colour;
    } cases[] = {
        // Mean (1/3, 1/3, 1/3), not renormalised: row and column 340.
        {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 0xFF000000 | (340 * 512 + 340)},
        // Mean x formed in double: column 309.4999993 rounds to 309 (a mean in single precision
        // gives 309.5000006).
        {{{fromBits(0xbf530347), 0, 0}, {fromBits(0x3f59be79), 0, 0}, {fromBits(0x3f1d68f2), 0, 0}},
         0xFF000000 | (255 * 512 + 309)},
    };
    for (const auto& c : cases) {
        for (uint8_t mode : {0, 9}) {
            SCOPED_TRACE(mode);
            VertexCount = FaceCount = 0;
            RenderMode = mode;
            const uint16_t a = addVertex(modelFromRotated({-0.5f, -0.5f, 0}), modelFromRotated(c.normals[0]));
            const uint16_t b =
                addVertex(modelFromRotated({0.5f, -0.4f, 0.2f}), modelFromRotated(c.normals[1]));
            const uint16_t d = addVertex(modelFromRotated({0, 0.5f, 0.4f}), modelFromRotated(c.normals[2]));
            addFace(a, b, d);
            drawFrame();
            int drawn = 0;
            for (int i = 0; i < FramePixels; ++i) {
                if (FrameBuffer[i] == 0) continue;
                ++drawn;
                ASSERT_EQ(FrameBuffer[i], c.colour) << "pixel " << i;
            }
            EXPECT_GT(drawn, 10000);
        }
    }
}

TEST_F(FrameDriver, ScreenCoordinateOutOfRangeBecomesMinus32768) {
    // At zoom 1000 the corner at rotated x = 40 would lie at column 40400; it is put at -32768,
    // so row 225 is filled to the left of (400, 225), not to the right.
    ZoomScale = 1000.0f;
    const uint16_t a = addVertex(modelFromRotated({0, 0, 0}));
    const uint16_t b = addVertex(modelFromRotated({40, 0, 0}));
    const uint16_t c = addVertex(modelFromRotated({0, 0.01f, 0}));
    addFace(a, b, c);
    drawFrame();
    EXPECT_EQ(drawnRange(225), (DrawnRange{0, 399}));
}

TEST_F(FrameDriver, InfiniteZoomDrawsNothingInAnyMode) {
    // inf * 0 is NaN and inf * 1 is inf: every corner lands at (-32768, -32768).
    ZoomScale = INFINITY;
    const uint16_t o = addVertex({0, 0, 0}, {0, 0, -1});
    const uint16_t x = addVertex({1, 0, 0}, {1, 0, 0});
    const uint16_t y = addVertex({0, -1, 0}, {0, 1, 0});
    const uint16_t z = addVertex({0.5f, 0.5f, 0.5f}, {0, 0, 1});
    addFace(o, x, y);
    addFace(x, y, z);
    addFace(z, o, x);
    for (int mode = 0; mode < RenderModeCount; ++mode) {
        SCOPED_TRACE(mode);
        RenderMode = static_cast<uint8_t>(mode);
        drawFrame();
        EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + FramePixels, [](uint32_t p) { return p == 0; }));
    }
}

TEST_F(FrameDriver, DepthClearFollowsTheModeAndNoFacesLeaveOnlyTheBackground) {
    const struct {
        uint8_t mode;
        uint32_t clear;
    } sequence[] = {{8, 0x13880000}, {9, 0x45BB80CD}, {0, 0x13880000}, {9, 0x45BB80CD}, {1, 0x13880000}};
    for (const auto& step : sequence) {
        SCOPED_TRACE(step.mode);
        RenderMode = step.mode;
        std::fill_n(FrameBuffer, FramePixels, 0x5A5A5A5Au);
        drawFrame();
        EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + FramePixels, [](uint32_t p) { return p == 0; }));
        EXPECT_TRUE(std::all_of(DepthBuffer, DepthBuffer + FramePixels,
                                [&](int32_t d) { return static_cast<uint32_t>(d) == step.clear; }));
    }
}

TEST_F(FrameDriver, ModeOutsideTheTableDrawsGouraud) {
    RenderMode = RenderModeCount;
    addFaceAt({0, 0, 0}, modelFromRotated({0, 0, -1}));
    drawFrame();
    EXPECT_EQ(static_cast<uint32_t>(depthAt(0, 0)), 0x13880000u);
    EXPECT_EQ(pixelAt(400, 225), 0xFF000000u | (255 * 512 + 255));
}

} // namespace
