// Not written yet.
#include "frame/frame.h"

alignas(32) uint32_t FrameBuffer[FramePixels];
alignas(32) int32_t DepthBuffer[FramePixels];
uint8_t RenderMode = 0;
uint8_t TrailEnabled = 0;
int32_t RotationStep = 0;
float ZoomScale = 225.0f;
alignas(16) Vector3f RotatedVertices[MaxVertices];
alignas(16) Vector3f RotatedNormals[MaxVertices];

Vector3f rotatePoint(const Vector3f& p, float, float) { return p; }
int16_t roundToInt16(double) { return 0; }
void drawFrame() {}
