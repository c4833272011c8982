// Not written yet.
#include "model/vector.h"

Vector3f subtractVectors(const Vector3f& a, const Vector3f&) { return a; }
Vector3f crossProduct(const Vector3f& a, const Vector3f&) { return a; }
void normalizeVector(Vector3f&) {}
double dotProduct(const Vector3f&, const Vector3f&) { return 0; }
