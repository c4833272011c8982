/*
 * Gives both screen buffers their static storage, zero at start.
 */
#include "screen/screen.h"

alignas(32) uint32_t FrameBuffer[FramePixels];
alignas(32) int32_t DepthBuffer[FramePixels];
