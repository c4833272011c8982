// The frame: the view state the keys change, and the per-frame driver that draws it into both
// buffers.
#pragma once

#include <cstdint>

#include "frame/modes.h"
#include "model/mesh.h"
#include "raster/pass.h"
#include "raster/technique_list.h"
#include "screen/screen.h"

// View state: changed only by the key handling between frames.
extern uint8_t RenderMode;      // 0 .. RenderModeCount - 1 (frame/modes.def)
extern uint8_t RenderTechnique; // 0 .. TechniqueCount - 1 (raster/technique_list.h): how triangles are walked
extern uint8_t TrailEnabled;    // 0x00 off, anything else on
extern int32_t RotationStep;    // 0..255, one full turn is 256 steps
extern float ZoomScale;         // screen pixels per model unit

inline constexpr int32_t RotationSteps = 256;
// The spin's advance after each frame: one step, modulo a full turn.
inline void advanceRotationStep() {
    RotationStep = (RotationStep + 1) & (RotationSteps - 1);
}

// The mode a frame draws: RenderMode, or the fallback mode for a value outside the list.
inline int modeDrawn() {
    return RenderMode < RenderModeCount ? RenderMode : FallbackRenderMode;
}

// The technique a frame draws by: RenderTechnique, or the default for a value outside the list.
inline int techniqueDrawn() {
    return RenderTechnique < TechniqueCount ? RenderTechnique : DefaultTechniqueIndex;
}

// The depth buffer's clear value in the current mode: the 16.16 / 24.8 integer, or the float's bits.
int32_t depthClearValue();
// Pixels depth-tested together in a group of the mode's span fill in this program, as its line's
// groups column and the program's row give them; 0 where it tests pixel by pixel.
int groupWidth(int mode);
// Whether the frame's technique walks the mode's faces (triangles), or its own line drawer draws
// them in every technique (its faces are lines).
bool drawnByTechnique(int mode);
// Clears (or trails), rotates, projects and hands every face to the current mode's rasterizer.
void drawFrame();
// The same frame drawn as Pass: through one of its stages only (PrefixPass), or counted
// (CountPass). Instantiated for every PrefixPass and for CountPass.
template <class Pass>
void drawFrameAs();
