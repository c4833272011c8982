// The per-frame driver: clear, rotate, project, derive each mode's corner attributes, rasterize.
#include "frame/frame.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "frame/faces.h"
#include "frame/projection.h"
#include "frame/trail.h"

uint8_t RenderMode = 0;
uint8_t RenderTechnique = DefaultTechniqueIndex;
uint8_t TrailEnabled = 0;
int32_t RotationStep = 0;
float ZoomScale = DefaultZoomScale;

namespace {

// The ShadeColour of each face corner, looked up for all faces before a shaded mode draws:
// one loop of independent reads of a table larger than the second-level cache, instead of
// one read on the way to every face.
uint32_t CornerShades[MaxFaces][3];
template <int Corners>
void lookUpCornerShades(int begin, int end) {
    for (int i = begin; i < end; ++i) {
        const Face& f = FaceList[i];
        const uint16_t vertices[3] = {f.a, f.b, f.c};
        for (int k = 0; k < Corners; ++k) {
            const Vector3f& n = RotatedNormals[vertices[k]];
            CornerShades[i][k] = ShadeMap[tableIndex(pairToTable(widenXY(n)))];
        }
    }
}
// Where the shaded modes find a face's corner colours: looked up per face corner.
struct FaceCornerShades {
    static uint32_t of(int face, int k, uint16_t) { return CornerShades[face][k]; }
};

// The faces of one mode, in one loop, so the per-face call is direct; the shaded modes look up
// their corner colours first. Each face's values are projected before the face ahead of it is
// drawn: the same work per corner, done earlier, so that its loads and roundings overlap that
// drawing instead of delaying the face they belong to.
template <class Entry>
struct ModeFaces {
    using Kind = typename Entry::Kind;
    static void all() {
        if constexpr (Entry::ShadedCorners > 0) lookUpCornerShades<Entry::ShadedCorners>(0, FaceCount);
        if (FaceCount == 0) return;
        // Two slots, the face drawn and the one after it, taking turns (no copy of the values).
        typename Kind::Values slots[2];
        Kind::template prepare<FaceCornerShades>(0, slots[0]);
        for (int i = 0; i < FaceCount; ++i) {
            if (i + 1 < FaceCount) Kind::template prepare<FaceCornerShades>(i + 1, slots[(i + 1) & 1]);
            Kind::draw(slots[i & 1], {});
        }
    }
};

// The drawers of every mode, one table per technique: a frame picks its table once, so that no
// drawing path asks which technique it walks by.
using ModeDrawer = void (*)();
using ModeDrawerTable = std::array<ModeDrawer, RenderModeCount>;
template <class Pass, class Technique, std::size_t... Mode>
constexpr ModeDrawerTable modeDrawers(std::index_sequence<Mode...>) {
    return {&ModeFaces<typename ModeKinds<Pass, Technique>::template At<Mode>>::all...};
}
template <class Pass, std::size_t... Technique>
constexpr std::array<ModeDrawerTable, TechniqueCount> techniqueDrawers(std::index_sequence<Technique...>) {
    return {modeDrawers<Pass, Techniques::At<Technique>>(std::make_index_sequence<RenderModeCount>())...};
}
template <class Pass>
constexpr std::array<ModeDrawerTable, TechniqueCount>
    ModeDrawers = techniqueDrawers<Pass>(std::make_index_sequence<TechniqueCount>());

template <std::size_t... Mode>
constexpr std::array<bool, RenderModeCount> modesDrawnByTechnique(std::index_sequence<Mode...>) {
    return {ModeKinds<DrawPass>::At<Mode>::Kind::DrawnByTechnique...};
}
constexpr std::array<bool, RenderModeCount> DrawnByTechnique =
    modesDrawnByTechnique(std::make_index_sequence<RenderModeCount>());

} // namespace

int32_t depthClearValue() {
    return RenderModes[modeDrawn()].depth == DepthFormat::Float ? static_cast<int32_t>(FloatDepthClearBits)
                                                                : FixedDepthClear;
}

bool drawnByTechnique(int mode) {
    return DrawnByTechnique[mode];
}

int groupWidth(int mode) {
    switch (RenderModes[mode].groups) {
    case DepthGroups::Four:
        return 4;
    case DepthGroups::Integer:
        return GroupLanes;
    case DepthGroups::Product:
        return ProductLanes;
    case DepthGroups::FloatDepth:
        return FloatDepthLanes;
    case DepthGroups::None:
        break;
    }
    return 0; // pixel by pixel, as the lines are drawn too
}

template <class Pass>
void drawFrameAs() {
    if (TrailEnabled == 0)
        std::fill_n(FrameBuffer, FramePixels, 0u);
    else
        drawTrailBackground();
    std::fill_n(DepthBuffer, FramePixels, depthClearValue());

    if constexpr (Pass::Through >= FrameStage::Rotation)
        rotateVertices(0, VertexCount, rotationAt(RotationStep));
    if constexpr (Pass::Through >= FrameStage::Corners) {
        FrameZoom = ZoomScale;
        ModeDrawers<Pass>[techniqueDrawn()][modeDrawn()]();
    }
    // The byte-masked stores of the span fills are non-temporal.
    _mm_sfence();
}
#define FACETLAB_FRAME_INSTANCE(pass, ...) template void drawFrameAs<pass>();
FACETLAB_PASSES(FACETLAB_FRAME_INSTANCE, FACETLAB_FRAME_INSTANCE, FACETLAB_NO_INSTANCE, )
#undef FACETLAB_FRAME_INSTANCE

void drawFrame() {
    drawFrameAs<DrawPass>();
}
