// The kinds of face the render modes draw, and the list of modes as the frame driver takes it:
// what each face projects before it is drawn, how it is handed to its rasterizer, and the rows it
// can touch. The one-thread frame (frame/frame.cpp) and the banded frame (frame/bands.cpp) draw
// the same kinds, each through its own loop.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "frame/modes.h"
#include "frame/projection.h"
#include "lighting/textures.h"
#include "raster/bump_env.h"
#include "raster/bump_env_texture.h"
#include "raster/depth_grey.h"
#include "raster/env_texture.h"
#include "raster/flat.h"
#include "raster/flat_float.h"
#include "raster/gouraud.h"
#include "raster/line.h"
#include "raster/skeleton.h"
#include "raster/techniques.h"
#include "raster/texture.h"
#include "raster/textured_gouraud.h"

// The corner attributes that several modes share.
inline constexpr unsigned Shaded = NeedDepth | NeedShade;
inline constexpr unsigned Textured = NeedDepth | NeedTexCoord;
inline constexpr unsigned EnvTextured = NeedDepth | NeedTexCoord | NeedEnv;

inline LineEndpoint endpoint(const ScreenVertex& c) {
    return {c.x, c.y, c.depth, c.red, c.green, c.blue};
}

// The rasterizers' pass: a frame drawn only through its corners never calls them.
template <class Pass>
using RasterPass = std::conditional_t<(Pass::Through > FrameStage::Corners), Pass, DrawPass>;
template <class Pass>
inline constexpr bool Rasterizes = Pass::Through > FrameStage::Corners;

// The rows first .. end - 1 a face can draw in: a triangle's from its top corner's row to the
// row above its bottom corner's; a line's every row from one endpoint's to the other's.
struct RowSpan {
    int32_t first, end;
};
// The three corners with which the values of every triangle face begin, written in place:
// shade is read by the shaded modes only.
struct FaceCorners {
    ScreenVertex a, b, c;
};
// Shades::of(face, k, vertex) is the ShadeColour of corner k of the face, where the frame has
// looked it up (per face corner or per vertex).
template <unsigned Needs, class Shades>
[[gnu::always_inline]] inline void writeFaceCorners(int i, FaceCorners& v) {
    const Face& f = FaceList[i];
    writeCorner<Needs>(v.a, f.a, Shades::of(i, 0, f.a));
    writeCorner<Needs>(v.b, f.b, Shades::of(i, 1, f.b));
    writeCorner<Needs>(v.c, f.c, Shades::of(i, 2, f.c));
}
// The rows of a triangle face, from its corners' rows (Rows::of(vertex): the row of a vertex).
template <class Rows>
[[gnu::always_inline]] inline RowSpan triangleRows(const Face& f) {
    const int32_t a = Rows::of(f.a), b = Rows::of(f.b), c = Rows::of(f.c);
    return {std::min({a, b, c}), std::max({a, b, c})};
}

// The kinds of face a mode draws. Each gives the per-face values it projects (prepare) and
// hands them to its rasterizer with the pass (draw: all rows, or a band's), or, in a pass
// through the corners only, keeps them; the rows of a face (rows, for the banded frames); and
// whether the frame's technique walks it (a triangle), or its own line drawer draws it in every
// technique (DrawnByTechnique).
// What the triangle kinds share: the values of a face begin with its three corners, and its rows
// are its corners' rows.
template <unsigned Needs>
struct TriangleCorners {
    static constexpr bool WritesFloatDepth = (Needs & NeedFloatDepth) != 0;
    static constexpr bool DrawnByTechnique = true;
    using Values = FaceCorners;
    template <class Shades>
    static void prepare(int i, Values& v) {
        writeFaceCorners<Needs, Shades>(i, v);
    }
    template <class Rows>
    static RowSpan rows(const Face& f) {
        return triangleRows<Rows>(f);
    }
};
// A face to a rasterizer that takes only the three corners, ...
template <class Pass, unsigned Needs,
          void (*drawTriangle)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&,
                               RasterPass<Pass>)>
struct TriangleFace : TriangleCorners<Needs> {
    static void draw(const FaceCorners& v, [[maybe_unused]] RasterPass<Pass> pass) {
        if constexpr (Rasterizes<Pass>)
            drawTriangle(v.a, v.b, v.c, pass);
        else
            keepValues(v);
    }
};
// ... to the texture rasterizer with its table, walked by Technique, ...
template <class Pass, class Technique, unsigned Needs, const uint32_t* table>
struct TextureFace : TriangleCorners<Needs> {
    static void draw(const FaceCorners& v, [[maybe_unused]] RasterPass<Pass> pass) {
        if constexpr (Rasterizes<Pass>)
            drawTextureTriangle<RasterPass<Pass>, Technique>(v.a, v.b, v.c, table, pass);
        else
            keepValues(v);
    }
};
// ... to a flat rasterizer with the face colour, alpha forced to 0xFF: its ShadeMap entry is
// fetched while the face before is drawn (the table is larger than the second-level cache), ...
template <class Pass, unsigned Needs,
          void (*drawTriangle)(const ScreenVertex&, const ScreenVertex&, const ScreenVertex&, uint32_t,
                               RasterPass<Pass>)>
struct FlatFace : TriangleCorners<Needs> {
    struct Values : FaceCorners {
        uint32_t colourIndex;
    };
    template <class Shades>
    static void prepare(int i, Values& v) {
        const uint32_t index = faceColourIndex(FaceList[i]);
        _mm_prefetch(reinterpret_cast<const char*>(ShadeMap + index), _MM_HINT_T0);
        writeFaceCorners<Needs, Shades>(i, v);
        v.colourIndex = index;
    }
    static void draw(const Values& v, [[maybe_unused]] RasterPass<Pass> pass) {
        const uint32_t colour = ShadeMap[v.colourIndex] | 0xFF000000u;
        if constexpr (Rasterizes<Pass>)
            drawTriangle(v.a, v.b, v.c, colour, pass);
        else
            keepValues(v, colour);
    }
};
// ... and to the line drawer, from the first to the second corner.
template <class Pass>
struct LineFace {
    static constexpr bool WritesFloatDepth = false;
    static constexpr bool DrawnByTechnique = false;
    struct Values {
        LineEndpoint p, q;
    };
    template <class Shades>
    static void prepare(int i, Values& v) {
        const Face& f = FaceList[i];
        v = {endpoint(corner<Shaded>(f.a, Shades::of(i, 0, f.a))),
             endpoint(corner<Shaded>(f.b, Shades::of(i, 1, f.b)))};
    }
    // From the first corner's row to the second's, both included.
    template <class Rows>
    static RowSpan rows(const Face& f) {
        const int32_t p = Rows::of(f.a), q = Rows::of(f.b);
        return {std::min(p, q), std::max(p, q) + 1};
    }
    static void draw(const Values& v, [[maybe_unused]] RasterPass<Pass> pass) {
        if constexpr (Rasterizes<Pass>)
            drawShadedLine(v.p, v.q, pass);
        else
            keepValues(v);
    }
};

// One line of frame/modes.def as the frame drives it: the kind of its faces, drawn as Pass, and
// the number of corners of each face whose shade colour is looked up before the faces are drawn.
template <class FaceKind, int CornersShaded = 0>
struct ModeEntry {
    using Kind = FaceKind;
    static constexpr int ShadedCorners = CornersShaded;
};
template <class... Entry>
struct ModeList {
    template <std::size_t Mode>
    using At = std::tuple_element_t<Mode, std::tuple<Entry...>>;
    static constexpr std::size_t Count = sizeof...(Entry);
};
// The lines of the list, each after a comma: the first type is only there to take the first one.
template <class Ignored, class... Entry>
struct ModeListAfter {
    using type = ModeList<Entry...>;
};
// Every mode of frame/modes.def, drawn as Pass by technique T (R: the rasterizers' instantiation).
#define MODE(name, depth, groups, peer, reciprocal, ...) , ModeEntry<__VA_ARGS__>
template <class Pass, class T = DefaultTechnique, class R = RasterPass<Pass>>
using ModeKinds = typename ModeListAfter<void
#include "frame/modes.def"
                                         >::type;
#undef MODE

// The list and the drivers agree: one driver per line, and a mode writes float depths exactly
// where the list says its depth buffer holds floats (which decides its clear value).
static_assert(ModeKinds<DrawPass>::Count == RenderModeCount);
template <std::size_t... Mode>
constexpr bool floatDepthsAgree(std::index_sequence<Mode...>) {
    return ((ModeKinds<DrawPass>::At<Mode>::Kind::WritesFloatDepth ==
             (RenderModes[Mode].depth == DepthFormat::Float)) &&
            ...);
}
static_assert(floatDepthsAgree(std::make_index_sequence<RenderModeCount>()),
              "frame/modes.def: a mode's depth format and its faces' corner depth disagree");
