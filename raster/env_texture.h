// Mode 6: SpotMap (by EnvCoord) times StripeTexture (by texture coordinate).
#pragma once

#include "raster/skeleton.h"

// Edge lanes, each in 24.8: x, depth, then the four coordinates side by side so that one
// vector holds them: texture u and v, environment u and v.
enum EnvTextureLane {
    EnvTextureX,
    EnvTextureDepth,
    EnvTextureU,
    EnvTextureV,
    EnvTextureEnvU,
    EnvTextureEnvV,
    EnvTextureLanes
};
using EnvTextureEdge = FixedEdge<EnvTextureLanes>;

// Per-row steps of an edge over dy rows (the 16-bit row difference; 0 gives no steps).
EnvTextureEdge envTextureEdgeStep(const ScreenVertex& from, const ScreenVertex& to, int32_t dy);

template <class Pass = DrawPass>
void drawEnvTextureTriangle(const ScreenVertex& corner0, const ScreenVertex& corner1,
                            const ScreenVertex& corner2, Pass pass = {});

// One row between the long and the short edge's columns (in either order); the x lanes of the
// edges are not read.
void drawEnvTextureSpan(int y, int xLong, int xShort, const EnvTextureEdge& longEdge,
                        const EnvTextureEdge& shortEdge);
