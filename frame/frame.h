// The frame: both buffers, the view state the keys change, and the per-frame driver.
#pragma once

#include <cstdint>

#include "frame/modes.h"
#include "model/mesh.h"
#include "raster/pass.h"
#include "screen/screen.h"

// View state: changed only by the key handling between frames.
extern uint8_t RenderMode;   // 0 .. RenderModeCount - 1 (frame/modes.def)
extern uint8_t TrailEnabled; // 0x00 off, anything else on
extern int32_t RotationStep; // 0..255, one full turn is 256 steps
extern float ZoomScale;      // screen pixels per model unit

inline constexpr int32_t RotationSteps = 256;
// The spin's advance after each frame: one step, modulo a full turn.
inline void advanceRotationStep() {
    RotationStep = (RotationStep + 1) & (RotationSteps - 1);
}

alignas(16) extern Vector3f RotatedVertices[MaxVertices];
alignas(16) extern Vector3f RotatedNormals[MaxVertices];

inline constexpr uint32_t AngleStepBits = 0x3CC90FDA; // one ulp below the float nearest pi/128
// The mode a frame draws: RenderMode, or the fallback mode for a value outside the list.
inline int modeDrawn() {
    return RenderMode < RenderModeCount ? RenderMode : FallbackRenderMode;
}

// Rotation of one point by the program's rotation form (form A, or form B in the SSE2 program).
Vector3f rotatePoint(const Vector3f& p, float co, float si);
// Conversion of an extended-precision attribute to a signed 16-bit value, rounding to nearest
// even; anything outside -32768..32767, NaN included, becomes -32768.
int16_t roundToInt16(double value);
// Lookup-table position of a normal's x and y: column = x * 255 + 255, row = y * 255 + 255,
// each rounded by roundToInt16. The same pair is a corner's EnvCoord (column first).
struct TableCoord {
    int16_t column, row;
};
TableCoord normalToTable(double nx, double ny);
// Index of a table position in a 512 x 512 table; wrapped so that no position leaves the table.
uint32_t tableIndex(TableCoord c);

// The depth buffer's clear value in the current mode: the 16.16 / 24.8 integer, or the float's bits.
int32_t depthClearValue();
// Clears (or trails), rotates, projects and hands every face to the current mode's rasterizer.
void drawFrame();
// The same frame drawn as Pass: through one of its stages only (PrefixPass), or counted
// (CountPass). Instantiated for every PrefixPass and for CountPass.
template <class Pass>
void drawFrameAs();
// The same frame on threads threads (1..450): the rotation and the binning of the faces by the
// rows they touch cut into shares, then the screen into bands of whole rows, each band
// projecting and drawing its own faces; pieces that the threads take in order, each as soon as
// it is free. Every pixel sees the depth tests of drawFrame in the same order, so both
// buffers end byte-identical to drawFrame's, whichever thread draws which band. The threads are
// started once and kept.
void drawFrameInBands(int threads);
// The threads that a frame asked to be drawn on requested threads takes: no more than the
// processors the process may use (its affinity mask), since threads beyond them only take turns
// on a processor while every band they add sets up its straddling faces again. At 1 the frame is
// drawn by drawFrame, as one thread draws it; the images are the same either way.
int bandThreads(long long requested);
// The faces of the last frame drawn in bands: those with rows on the screen, their setups (each
// face is set up once in every band its rows touch) and those set up in more than one band; and
// the bands the frame was cut into.
struct BandedFaceCounts {
    int32_t faces, setups, straddling, bands;
};
BandedFaceCounts bandedFaceCounts();
