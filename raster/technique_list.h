// The list of techniques a triangle rasterizer walks its triangles by, as plain constants: the
// command line, --help, --list-modes, the bench and the frame-rate line read their names here
// (the processor check too, compiled for the baseline set), and raster/techniques.h instantiates
// every rasterizer for each.
#pragma once

// One X(struct, "name", ...) for each, with the trailing arguments handed on, in the order
// --technique, --list-modes and the bench name them; the first is the prescribed technique and
// the default. The struct is in raster/NAME.h, which raster/techniques.h includes.
#define FACETLAB_TECHNIQUES(X, ...)                                                                          \
    X(ScanlineWalk, "scanline", __VA_ARGS__) X(BlockWalk, "blocks", __VA_ARGS__)

#define FACETLAB_TECHNIQUE_NAME(technique, name, ...) name,
inline constexpr const char* TechniqueNames[] = {FACETLAB_TECHNIQUES(FACETLAB_TECHNIQUE_NAME, )};
#undef FACETLAB_TECHNIQUE_NAME
inline constexpr int TechniqueCount = sizeof TechniqueNames / sizeof TechniqueNames[0];
// The technique drawn where none is named, and for a value outside the list.
inline constexpr int DefaultTechniqueIndex = 0;
