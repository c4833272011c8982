// Nothing is allocated per frame: every global allocation function of this test program is
// replaced by a counting one, and drawFrame in every mode, with and without the trail,
// must leave the count unchanged.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "frame/frame.h"
#include "scene/scene.h"
#include "support/sample_scene.h"

namespace {

// Single-threaded test program: a plain counter is enough.
long AllocationCount = 0;

void* countedAllocation(std::size_t size) {
    ++AllocationCount;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

} // namespace

void* operator new(std::size_t size) {
    return countedAllocation(size);
}
void* operator new[](std::size_t size) {
    return countedAllocation(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    ++AllocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    ++AllocationCount;
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace {

struct FrameAllocation : ::testing::Test {
    std::vector<uint8_t> model;

    void SetUp() override {
        std::ifstream in(FACETLAB_SAMPLE_MODEL, std::ios::binary);
        ASSERT_TRUE(in) << FACETLAB_SAMPLE_MODEL;
        model.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ModelFile = {model.data(), static_cast<uint32_t>(model.size())};
        ASSERT_EQ(prepareModelAndTables().status, MeshStatus::Ok);
    }
    void TearDown() override {
        ModelFile = {nullptr, 0};
        resetView();
    }
};

TEST_F(FrameAllocation, TheCounterSeesAllocations) {
    const long before = AllocationCount;
    const std::vector<int> block(16);
    EXPECT_GT(AllocationCount, before);
}

// Default zoom, and zoomed in far enough that faces are clipped at every border.
TEST_F(FrameAllocation, DrawFrameAllocatesNothingInAnyMode) {
    for (float zoom : {225.0f, 4000.0f}) {
        for (uint8_t trail : {0, 1}) {
            for (uint8_t mode = 0; mode < RenderModeCount; ++mode) {
                ZoomScale = zoom;
                TrailEnabled = trail;
                RenderMode = mode;
                const long before = AllocationCount;
                for (int step : {0, 37, 128}) {
                    RotationStep = step;
                    drawFrame();
                }
                const long allocations = AllocationCount - before;
                EXPECT_EQ(allocations, 0)
                    << "mode " << int{mode} << ", trail " << int{trail} << ", zoom " << zoom;
            }
        }
    }
}

} // namespace
