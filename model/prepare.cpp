// Not written yet.
#include "model/mesh.h"

void centreAndScaleMesh() {}
void computeFaceNormals() {}
void computeVertexNormals() {}
void computeSphericalTexCoords() {}
