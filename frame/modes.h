// The render modes as data: number, name, depth format, grouped depth tests, peer mode and
// reciprocal of each line of frame/modes.def. The command line, --help, --list-modes, the bench, its JSON
// and the frame-rate line read them here; the frame driver reads the same lines for its faces,
// and checks at compile time that both agree. Plain constants, so that the processor check,
// compiled for the baseline set, can include it for --help.
#pragma once

enum class DepthFormat { Fixed16_16, Fixed24_8, Float };
// How a mode's span fill tests depth: in groups of four in every program (fillSpan4), in groups
// of the integer-depth fills' width (the row's lanes), in groups of the env x texture span's (the
// row's product lanes), in groups of the float-depth flat span's (its float lanes), or pixel by
// pixel.
enum class DepthGroups { None, Four, Integer, Product, FloatDepth };
// Whether a mode's pixels are fixed by the rules alone, or follow the processor's fast reciprocal
// estimate, whose bits differ between processor makers (raster/reciprocal.h).
enum class Reciprocal { Exact, Estimate };

struct RenderModeInfo {
    const char* name;
    DepthFormat depth;
    DepthGroups groups;
    const char* peer; // the facetlab-peer mode it is compared with, or nullptr
    Reciprocal reciprocal;
};

#define MODE(name, depth, groups, peer, reciprocal, ...)                                                     \
    {name, DepthFormat::depth, DepthGroups::groups, peer, Reciprocal::reciprocal},
inline constexpr RenderModeInfo RenderModes[] = {
#include "frame/modes.def"
};
#undef MODE
#define MODE(name, ...) name,
inline constexpr const char* ModeNames[] = {
#include "frame/modes.def"
};
#undef MODE

inline constexpr int RenderModeCount = sizeof RenderModes / sizeof RenderModes[0];
// The mode drawn for a RenderMode value outside the list.
inline constexpr int FallbackRenderMode = 1;

inline constexpr const char* depthFormatName(DepthFormat f) {
    return f == DepthFormat::Fixed16_16 ? "16.16" : f == DepthFormat::Fixed24_8 ? "24.8" : "float";
}
inline constexpr const char* reciprocalName(Reciprocal r) {
    return r == Reciprocal::Estimate ? "estimate" : "exact";
}
