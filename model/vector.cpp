#include "model/vector.h"

#include <cmath>

// Products of two floats are exact in double; each sum is rounded to double and the stored
// component once more to float.
Vector3f subtractVectors(const Vector3f& a, const Vector3f& b) {
    return {static_cast<float>(double(a.x) - double(b.x)), static_cast<float>(double(a.y) - double(b.y)),
            static_cast<float>(double(a.z) - double(b.z))};
}

Vector3f crossProduct(const Vector3f& a, const Vector3f& b) {
    return {static_cast<float>(double(a.y) * b.z - double(a.z) * b.y),
            static_cast<float>(double(a.z) * b.x - double(a.x) * b.z),
            static_cast<float>(double(a.x) * b.y - double(a.y) * b.x)};
}

// The length stays in double; only the divided components are rounded to float. A zero
// vector is left as the zero vector (its components are set to the length, 0).
void normalizeVector(Vector3f& v) {
    const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
    if (length == 0.0) {
        v = {0.0f, 0.0f, 0.0f};
        return;
    }
    v = {static_cast<float>(v.x / length), static_cast<float>(v.y / length), static_cast<float>(v.z / length)};
}

double dotProduct(const Vector3f& a, const Vector3f& b) {
    return double(a.x) * b.x + (double(a.y) * b.y + double(a.z) * b.z);
}
