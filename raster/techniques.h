// The techniques a triangle rasterizer walks its triangles by, each a struct with its name and
//   template <class Pass, TriangleMode Mode> static void triangle(corner0, corner1, corner2, mode, pass)
// over the mode protocol of raster/skeleton.h. Every rasterizer is instantiated for every pass and
// every technique of the list; the frame picks one at compile time, as it picks the pass.
#pragma once

#include "raster/blocks.h"
#include "raster/skeleton.h"

// The list, in the order --technique, --list-modes and the bench name them; the first is the
// default. X(technique, ...) once for each, with the trailing arguments handed on.
#define FACETLAB_TECHNIQUES(X, ...) X(ScanlineWalk, __VA_ARGS__) X(BlockWalk, __VA_ARGS__)

// Explicit instantiations of a triangle rasterizer,
// template <class Pass, class Technique> void name(..., Pass pass), for every pass that reaches the
// rasterizers and every technique; name and the parameters before the pass are the arguments.
#define FACETLAB_TRIANGLE_INSTANCE(technique, pass, name, ...)                                               \
    template void name<pass, technique>(__VA_ARGS__, pass);
#define FACETLAB_TRIANGLE_TECHNIQUES(pass, name, ...)                                                        \
    FACETLAB_TECHNIQUES(FACETLAB_TRIANGLE_INSTANCE, pass, name, __VA_ARGS__)
#define FACETLAB_TRIANGLE_PASSES(name, ...)                                                                  \
    FACETLAB_PASSES(FACETLAB_NO_INSTANCE, FACETLAB_TRIANGLE_TECHNIQUES, FACETLAB_TRIANGLE_TECHNIQUES, name,  \
                    __VA_ARGS__)                                                                             \
    static_assert(true)

// The technique a rasterizer takes when none is named: the prescribed one, the list's first.
using DefaultTechnique = ScanlineWalk;
