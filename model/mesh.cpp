/*
 * Defines the single static mesh storage that the reader fills and the preparation passes read and
 * extend.
 */
#include "model/mesh.h"

ModelFileBlock ModelFile = {nullptr, 0};
uint16_t VertexCount = 0;
uint16_t FaceCount = 0;
alignas(16) Vector3f ModelVertices[MaxVertices];
alignas(16) Face FaceList[FaceListSlots];
alignas(16) Vector3f FaceNormals[MaxFaces];
alignas(16) Vector3f VertexNormals[MaxVertices];
alignas(16) TexCoord VertexTexCoords[TexCoordSlots];
