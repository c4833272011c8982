// Start-up passes that make the mesh ready for drawing: centring and scaling, face and vertex
// normals, spherical texture coordinates.
#include <cmath>
#include <numbers>

#include "model/mesh.h"
#include "model/vector.h"

namespace {

float& axisOf(Vector3f& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}

// The midpoint in single precision, the sum rounded to a float and then halved. Only when that
// sum overflows (coordinates near the largest float) are the halves added instead, which
// cannot overflow.
float midpointOf(float lo, float hi) {
    const float mid = (hi + lo) / 2.0f;
    return std::isfinite(mid) ? mid : hi / 2.0f + lo / 2.0f;
}

// Per-vertex face counts while the vertex normals are summed. 16 bits hold them: a vertex
// has at most MaxFaces faces.
uint16_t VertexFaceCounts[MaxVertices];

} // namespace

// Single precision throughout. The scale is an exact single-precision division, so every
// processor gives the same mesh. A mesh with no finite scale (one vertex, all vertices in one
// point, or a largest half-extent so small that its reciprocal overflows) stays centred at
// scale 1.
void centreAndScaleMesh() {
    if (VertexCount == 0) return;
    float m = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float lo = axisOf(ModelVertices[0], axis);
        float hi = lo;
        for (int i = 1; i < VertexCount; ++i) {
            const float c = axisOf(ModelVertices[i], axis);
            if (c < lo) lo = c;
            if (c > hi) hi = c;
        }
        const float mid = midpointOf(lo, hi);
        for (int i = 0; i < VertexCount; ++i) {
            float& c = axisOf(ModelVertices[i], axis);
            c = c - mid;
            if (c > m) m = c;
        }
    }
    if (m == 0.0f) return;
    const float s = 1.0f / m;
    if (!std::isfinite(s)) return;
    for (int i = 0; i < VertexCount; ++i) {
        Vector3f& v = ModelVertices[i];
        v = {v.x * s, v.y * s, v.z * s};
    }
}

// Faces up to the terminator, which covers the first two indices of the slot after the last
// face. The reader keeps at most MaxFaces faces before it, the capacity of FaceNormals.
void computeFaceNormals() {
    for (int f = 0; f < MaxFaces; ++f) {
        const Face& face = FaceList[f];
        if (face.a == 0xFFFF && face.b == 0xFFFF) return;
        const Vector3f e1 = subtractVectors(ModelVertices[face.b], ModelVertices[face.a]);
        const Vector3f e2 = subtractVectors(ModelVertices[face.c], ModelVertices[face.b]);
        Vector3f n = crossProduct(e1, e2);
        normalizeVector(n);
        FaceNormals[f] = n;
    }
}

// The average of the normals of the faces that use a vertex, normalized. The sum for vertex i
// is defined as the float additions, in face order, of the normals of the faces naming i,
// each face counted once. One pass over the faces in order, adding each face's normal to each
// of its distinct corners, performs for every vertex exactly those additions in exactly that
// order, starting from zero, so the sums equal those of a loop over vertices and, inside, over
// all faces, at a cost proportional to the faces alone.
void computeVertexNormals() {
    for (int i = 0; i < VertexCount; ++i) {
        VertexNormals[i] = {0.0f, 0.0f, 0.0f};
        VertexFaceCounts[i] = 0;
    }
    for (int f = 0; f < FaceCount; ++f) {
        const Face& face = FaceList[f];
        const Vector3f& n = FaceNormals[f];
        const uint16_t corners[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) {
            const uint16_t i = corners[k];
            if ((k >= 1 && i == corners[0]) || (k == 2 && i == corners[1])) continue;
            Vector3f& sum = VertexNormals[i];
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
            ++VertexFaceCounts[i];
        }
    }
    for (int i = 0; i < VertexCount; ++i) {
        Vector3f& v = VertexNormals[i];
        const double count = VertexFaceCounts[i];
        // No face uses the vertex: it keeps the zero sum rather than dividing by zero.
        if (count == 0.0) continue;
        v = {static_cast<float>(v.x / count), static_cast<float>(v.y / count),
             static_cast<float>(v.z / count)};
        normalizeVector(v);
    }
}

// u from the angle around the y axis (atan2(x, z), x the sine side), v from the elevation
// against the full distance from the origin; both in double from the stored floats and rounded
// to the nearest integer, ties to even.
void computeSphericalTexCoords() {
    constexpr double pi = std::numbers::pi;
    for (int i = 0; i < VertexCount; ++i) {
        const double x = ModelVertices[i].x;
        const double y = ModelVertices[i].y;
        const double z = ModelVertices[i].z;
        const double theta = std::atan2(x, z);
        const double r = std::sqrt(x * x + y * y + z * z);
        const double phi = std::atan2(y, r);
        const double u = 256.0 + 256.0 * theta / (2.0 * pi);
        const double v = 256.0 + 256.0 * phi / pi;
        VertexTexCoords[i] = {static_cast<int16_t>(std::lrint(u)), static_cast<int16_t>(std::lrint(v))};
    }
}
