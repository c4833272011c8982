/*
 * Defines the shared arrays that rotateVertices must fill before writeCorner projects from them.
 */
#include "frame/projection.h"

alignas(16) Vector3f RotatedVertices[MaxVertices];
alignas(16) Vector3f RotatedNormals[MaxVertices];
double FrameZoom = DefaultZoomScale;
