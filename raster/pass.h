// How far a frame is drawn, and whether its work is counted. The frame driver, the shared walk,
// the span fills and every rasterizer are templates over a pass, so that the bench can time a
// frame drawn only up to a stage and count a frame's workload with the very code that draws
// it. The program itself draws with DrawPass, in which every hook below is empty: no test,
// counter or clock is left in the path that draws.
#pragma once

#include <cstdint>

#include "screen/screen.h"

// The stages of a frame, in the order it runs them.
enum class FrameStage {
    Start,    // colour clear or trail pass, and depth clear
    Rotation, // every vertex and normal rotated
    Corners,  // every face corner projected with the mode's attributes
    Setup,    // triangle setup and the row walk of every face, no span handed on
    Spans,    // the span and pixel work: the whole frame
};

// A frame drawn through stage Last and no further.
template <FrameStage Last>
struct PrefixPass {
    static constexpr FrameStage Through = Last;
    static constexpr bool Counts = false;
    static constexpr bool Banded = false;
};
using DrawPass = PrefixPass<FrameStage::Spans>;
using SetupPass = PrefixPass<FrameStage::Setup>;
// The whole frame, drawn exactly as by DrawPass, with its workload counted in FrameWorkload.
struct CountPass {
    static constexpr FrameStage Through = FrameStage::Spans;
    static constexpr bool Counts = true;
    static constexpr bool Banded = false;
};

// Band-parallel drawing: every face of the frame, drawn only in the rows top .. bottom - 1 of
// the band. The rows travel with the pass, as a value handed down from the band driver to the
// row walk; the other passes are empty values that draw all rows. A band performs, for each of
// its pixels, exactly the depth tests of the whole frame, in the same order.
struct BandPass {
    static constexpr FrameStage Through = FrameStage::Spans;
    static constexpr bool Counts = false;
    static constexpr bool Banded = true;
    int top, bottom;
};

// The rows a pass draws: all 450, or its band.
template <class Pass>
inline int firstRow([[maybe_unused]] const Pass& pass) {
    if constexpr (Pass::Banded) return pass.top;
    return 0;
}
template <class Pass>
inline int endRow([[maybe_unused]] const Pass& pass) {
    if constexpr (Pass::Banded) return pass.bottom;
    return FrameHeight;
}
template <class Pass>
inline bool inBand([[maybe_unused]] const Pass& pass, [[maybe_unused]] int row) {
    if constexpr (Pass::Banded) return row >= pass.top && row < pass.bottom;
    return true;
}

// Span widths, in pixels drawn after clipping: 1, 2, 3, 4-7, 8-15, 16-63, 64 and more.
inline constexpr int SpanWidthClasses = 7;
inline int spanWidthClass(int count) {
    if (count <= 3) return count - 1;
    if (count < 8) return 3;
    if (count < 16) return 4;
    return count < 64 ? 5 : 6;
}

// What CountPass frames did, summed until reset.
struct Workload {
    uint64_t faces;             // faces handed to the rasterizer
    uint64_t rejectedOffScreen; // by the trivial test (all x or all y negative)
    uint64_t rejectedByMode;    // by the mode's own tests (modes 2 and 4; the line rejection of mode 8)
    uint64_t clipped;           // accepted, but no pixel of them depth-tested
    uint64_t rows;              // rows handed to the span routine (on the screen)
    uint64_t spans;             // rows that drew at least one pixel
    uint64_t spanWidths[SpanWidthClasses];
    uint64_t pixelsTested;  // depth tests
    uint64_t pixelsWritten; // depth tests passed
    uint64_t pixelsGrouped; // tested in groups (of four, eight or sixteen)
    uint64_t widestGroup;   // pixels of the widest group tested: the largest, not a sum
    uint64_t pixelsSingle;  // tested one at a time
    uint64_t lines;         // mode 8: lines drawn after the rejection
    uint64_t linePixels;    // mode 8: pixels of those lines within the buffers
    // The blocks technique (raster/blocks.h):
    uint64_t rowGroups;       // groups of rows set up at once (one row to a lane)
    uint64_t blocks;          // blocks depth-tested (four columns of one or more rows)
    uint64_t blockLanesUsed;  // their lanes within a row's pixels
    uint64_t blockLanesEmpty; // their lanes outside them
};
extern Workload FrameWorkload;

// The bits set in a mask, counted by table four at a time: a population-count instruction lies
// beyond some programs' sets (and the compiler makes one of a loop that clears the lowest bit).
inline int countSetBits(uint64_t mask) {
    constexpr uint8_t Bits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
    int count = 0;
    for (; mask != 0; mask >>= 4) count += Bits[mask & 15];
    return count;
}

// A group of lanes depth-tested at once, passMask holding one bit per passing lane; a pixel
// tested alone.
inline void countGroup(Workload& w, int lanes, int passMask) {
    w.pixelsTested += lanes;
    w.pixelsGrouped += lanes;
    if (static_cast<uint64_t>(lanes) > w.widestGroup) w.widestGroup = static_cast<uint64_t>(lanes);
    w.pixelsWritten += countSetBits(static_cast<uint32_t>(passMask));
}
inline void countSingle(Workload& w, bool passed) {
    ++w.pixelsTested;
    ++w.pixelsSingle;
    w.pixelsWritten += passed;
}

// Runs f on FrameWorkload in a counting pass; nothing at all in the others.
template <class Pass, class F>
inline void countWork(F f) {
    if constexpr (Pass::Counts) f(FrameWorkload);
}

// Keeps values that a prefix pass computes but does not use: the compiler must compute them (and
// may not fold a loop of additions into one product) as if the stage after consumed them.
template <class T>
inline void keepValue(const T& value) {
    asm volatile("" : : "m"(value));
}
template <class... T>
inline void keepValues(const T&... values) {
    (keepValue(values), ...);
}

// Every pass, each once: Frame(pass, ...) for a pass whose frames stop before the rasterizers,
// Both(pass, ...) for one the frame driver draws whole frames with and the rasterizers are
// instantiated for, Raster(pass, ...) for the banded pass, which the band driver hands to the
// rasterizers. The trailing arguments are handed on to each.
#define FACETLAB_PASSES(Frame, Both, Raster, ...)                                                            \
    Frame(PrefixPass<FrameStage::Start>, __VA_ARGS__) Frame(PrefixPass<FrameStage::Rotation>, __VA_ARGS__)   \
        Frame(PrefixPass<FrameStage::Corners>, __VA_ARGS__) Both(SetupPass, __VA_ARGS__)                     \
            Both(DrawPass, __VA_ARGS__) Both(CountPass, __VA_ARGS__) Raster(BandPass, __VA_ARGS__)
#define FACETLAB_NO_INSTANCE(...)
// Explicit instantiations of a rasterizer, template <class Pass> void name(..., Pass pass), for
// every pass that reaches the rasterizers; name and the parameters before the pass are the
// arguments. (The triangle rasterizers take a technique too: raster/techniques.h.)
#define FACETLAB_RASTER_INSTANCE(pass, name, ...) template void name<pass>(__VA_ARGS__, pass);
#define FACETLAB_RASTER_PASSES(name, ...)                                                                    \
    FACETLAB_PASSES(FACETLAB_NO_INSTANCE, FACETLAB_RASTER_INSTANCE, FACETLAB_RASTER_INSTANCE, name,          \
                    __VA_ARGS__)                                                                             \
    static_assert(true)
