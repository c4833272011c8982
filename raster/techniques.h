// The techniques a triangle rasterizer walks its triangles by, each a struct with
//   template <class Pass, TriangleMode Mode> static void triangle(corner0, corner1, corner2, mode, pass)
// over the mode protocol of raster/skeleton.h, listed in raster/technique_list.h. Every rasterizer
// is instantiated for every pass and every technique of the list; the frame driver holds one table
// of mode drawers per technique and picks the table once per frame, as the passes are picked.
#pragma once

#include <cstddef>
#include <tuple>

#include "raster/blocks.h"
#include "raster/skeleton.h"
#include "raster/technique_list.h"

// Explicit instantiations of a triangle rasterizer,
// template <class Pass, class Technique> void name(..., Pass pass), for every pass that reaches the
// rasterizers and every technique; name and the parameters before the pass are the arguments.
#define FACETLAB_TRIANGLE_INSTANCE(technique, techniqueName, pass, name, ...)                                \
    template void name<pass, technique>(__VA_ARGS__, pass);
#define FACETLAB_TRIANGLE_TECHNIQUES(pass, name, ...)                                                        \
    FACETLAB_TECHNIQUES(FACETLAB_TRIANGLE_INSTANCE, pass, name, __VA_ARGS__)
#define FACETLAB_TRIANGLE_PASSES(name, ...)                                                                  \
    FACETLAB_PASSES(FACETLAB_NO_INSTANCE, FACETLAB_TRIANGLE_TECHNIQUES, FACETLAB_TRIANGLE_TECHNIQUES, name,  \
                    __VA_ARGS__)                                                                             \
    static_assert(true)

// The techniques as types, in the list's order (Techniques::At<k> is technique k), each after a
// comma: the first type is only there to take the first one.
template <class... Technique>
struct TechniqueTypes {
    template <std::size_t K>
    using At = std::tuple_element_t<K, std::tuple<Technique...>>;
};
template <class Ignored, class... Technique>
struct TechniqueTypesAfter {
    using type = TechniqueTypes<Technique...>;
};
#define FACETLAB_TECHNIQUE_TYPE(technique, ...) , technique
using Techniques = typename TechniqueTypesAfter<void FACETLAB_TECHNIQUES(FACETLAB_TECHNIQUE_TYPE, )>::type;
#undef FACETLAB_TECHNIQUE_TYPE

// The technique a rasterizer takes when none is named: the prescribed one, the list's first.
using DefaultTechnique = Techniques::At<DefaultTechniqueIndex>;
