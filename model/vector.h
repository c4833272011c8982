// Small vector helpers. Intermediates are formed in double precision and rounded to a
// 32-bit float only where a component is stored.
#pragma once

#include "model/mesh.h"

Vector3f subtractVectors(const Vector3f& a, const Vector3f& b);
Vector3f crossProduct(const Vector3f& a, const Vector3f& b);
void normalizeVector(Vector3f& v);
// x_a x_b + (y_a y_b + z_a z_b), kept in double and not rounded to float.
double dotProduct(const Vector3f& a, const Vector3f& b);
