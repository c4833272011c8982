/*
 * Checks the passes that turn a mesh as read into one ready to draw: centring and scaling, face
 * normals, vertex normals and spherical texture coordinates. They pass data on through global
 * arrays and counts, so order matters: face normals need the final vertices, and vertex normals
 * need the face normals. Most tests load a small mesh by hand, run one or more passes and compare
 * with values worked out beforehand. The last one goes through the file reader with a real model,
 * and checks that its surface is closed before preparing it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <utility>
#include <vector>

#include "model/mesh.h"
#include "model/vector.h"

namespace {

// Exact comparison, except that 0 and -0 count as equal.
void expectVector(const Vector3f& v, float x, float y, float z) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
}

bool isFinite(const Vector3f& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The list ends at a slot whose first four bytes are 0xFF. memcpy writes them without treating a
// Face as an integer.
void setTerminator(int slot) {
    const uint32_t word = 0xFFFFFFFF;
    std::memcpy(&FaceList[slot], &word, sizeof word);
}

class MeshPreparation : public ::testing::Test {
  protected:
    void SetUp() override {
        // Four bytes of 0x7F make a finite float of about 3.4e38, which no correct normal
        // contains, so an entry that a pass fails to write stands out.
        std::memset(FaceNormals, 0x7F, sizeof FaceNormals);
        std::memset(VertexNormals, 0x7F, sizeof VertexNormals);
        setMesh({}, {});
    }

    // The mesh as the reader leaves it: vertices, faces and the terminator after them.
    static void setMesh(const std::vector<Vector3f>& vertices, const std::vector<Face>& faces) {
        VertexCount = static_cast<uint16_t>(vertices.size());
        FaceCount = static_cast<uint16_t>(faces.size());
        for (size_t i = 0; i < vertices.size(); ++i) ModelVertices[i] = vertices[i];
        for (size_t f = 0; f < faces.size(); ++f) FaceList[f] = faces[f];
        // Uses the FaceCount set above, so the marker lands right after the last face, or in slot
        // 0 for an empty list.
        setTerminator(FaceCount);
    }

    // The same order as at start-up. Scaling must come first, since the later passes read the
    // vertices it changes.
    static void prepareAll() {
        centreAndScaleMesh();
        computeFaceNormals();
        computeVertexNormals();
        computeSphericalTexCoords();
    }
};

// Bits 0, 1 and 2 of k pick the x, y and z side. The box spans 8 x 4 x 2 about (5, 3, 2), and one
// scale of 2 / 8 serves all axes, which keeps the proportions: y = 5 becomes (5 - 3) x 0.25 = 0.5.
TEST_F(MeshPreparation, BoxIsCentredAndItsLongestSideRunsFromMinusOneToOne) {
    std::vector<Vector3f> corners;
    for (int k = 0; k < 8; ++k)
        corners.push_back({k & 1 ? 9.0f : 1.0f, k & 2 ? 5.0f : 1.0f, k & 4 ? 3.0f : 1.0f});
    setMesh(corners, {});
    centreAndScaleMesh();
    for (int k = 0; k < 8; ++k)
        expectVector(ModelVertices[k], k & 1 ? 1.0f : -1.0f, k & 2 ? 0.5f : -0.5f, k & 4 ? 0.25f : -0.25f);
}

// 3e38 + 2e38 exceeds the largest float, about 3.4e38, so a midpoint taken from a plain float sum
// would be infinite.
TEST_F(MeshPreparation, HugeCoordinatesAreCentredWithoutOverflow) {
    setMesh({{3e38f, 3e38f, -3e38f}, {2e38f, 2e38f, -2e38f}}, {});
    centreAndScaleMesh();
    const float expected[2] = {1.0f, -1.0f};
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(ModelVertices[i].x, expected[i], 1e-6);
        EXPECT_NEAR(ModelVertices[i].y, expected[i], 1e-6);
        EXPECT_NEAR(ModelVertices[i].z, -expected[i], 1e-6);
    }
}

// Meshes without a finite scale stay centred at scale 1, and no pass produces NaN or infinity.
TEST_F(MeshPreparation, MeshesWithoutAFiniteScaleGiveFiniteResults) {
    // The smallest positive float: 2 divided by it is too large for a float.
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case {
        const char* what;
        std::vector<Vector3f> vertices;
        std::vector<Face> faces;
        bool centredInOrigin;
    };
    const Case cases[] = {
        {"a single vertex", {{5, -2, 7}}, {{0, 0, 0}}, true},
        {"coincident vertices", {{3, 3, 3}, {3, 3, 3}, {3, 3, 3}}, {{0, 1, 2}, {2, 1, 0}}, true},
        {"an extent whose reciprocal overflows", {{0, 0, 0}, {tiny, 0, 0}, {0, 0, 0}}, {{0, 1, 2}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Refills the normals, so that a zero left by the previous case cannot pass for a result
        // of this one.
        SetUp();
        setMesh(c.vertices, c.faces);
        prepareAll();
        for (int i = 0; i < VertexCount; ++i) {
            EXPECT_TRUE(isFinite(ModelVertices[i]));
            expectVector(VertexNormals[i], 0, 0, 0);
            // In the third case the vertices differ by the smallest float, so they need not all
            // end at exactly zero; being finite is enough there.
            if (!c.centredInOrigin) continue;
            expectVector(ModelVertices[i], 0, 0, 0);
            EXPECT_EQ(VertexTexCoords[i].u, 256);
            EXPECT_EQ(VertexTexCoords[i].v, 256);
        }
        for (int f = 0; f < FaceCount; ++f) expectVector(FaceNormals[f], 0, 0, 0);
    }
}

TEST_F(MeshPreparation, FaceNormalsRunUpToTheTerminator) {
    setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 1}, {0, 1, 1}});
    // Slot 3 holds the terminator, so the normal at this index must keep the fill pattern.
    const Vector3f untouched = FaceNormals[3];
    computeFaceNormals();
    expectVector(FaceNormals[0], 0, 0, 1);
    expectVector(FaceNormals[1], 0, 0, -1);
    expectVector(FaceNormals[2], 0, 0, 0); // two equal corners
    EXPECT_EQ(std::memcmp(&FaceNormals[3], &untouched, sizeof untouched), 0);

    // Puts the fill pattern back and the terminator into slot 0, so that not even the first normal
    // may be written.
    SetUp();
    computeFaceNormals(); // the list starts with its terminator
    EXPECT_EQ(std::memcmp(&FaceNormals[0], &untouched, sizeof untouched), 0);
}

TEST_F(MeshPreparation, VertexNormalsAverageTheAdjacentFaces) {
    // Faces 0 and 1 are opposite; faces 2 and 3 meet at vertex 4 with normals (0,0,1) and (1,0,0).
    setMesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {7, 7, 7}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
            {{0, 1, 2}, {0, 2, 1}, {4, 5, 6}, {4, 6, 7}});
    computeFaceNormals();
    expectVector(FaceNormals[3], 1, 0, 0);
    computeVertexNormals();
    // The opposite normals (0, 0, 1) and (0, 0, -1) cancel, and the zero sum must stay zero
    // instead of being divided by its length.
    for (int i = 0; i < 3; ++i) expectVector(VertexNormals[i], 0, 0, 0);
    expectVector(VertexNormals[3], 0, 0, 0); // used by no face
    const float half = 0.70710677f;          // 1 / sqrt(2) rounded to a float
    // The average of (0, 0, 1) and (1, 0, 0) is (0.5, 0, 0.5), which normalises to 0.7071 in x and
    // z. Vertex 6 is in the same two faces, while 5 and 7 are in one each.
    expectVector(VertexNormals[4], half, 0, half);
    expectVector(VertexNormals[5], 0, 0, 1);
    expectVector(VertexNormals[6], half, 0, half);
    expectVector(VertexNormals[7], 1, 0, 0);
}

// The sums over the faces in face order, each face counted once per vertex, must be the same
// float additions as a loop over every vertex and, inside it, over every face.
TEST_F(MeshPreparation, VertexNormalsEqualTheVertexByFaceLoop) {
    // A fixed start value gives the same mesh in each run, so a failure can be repeated.
    uint32_t state = 12345;
    auto next = [&] { return state = state * 1664525u + 1013904223u; };
    std::vector<Vector3f> vertices;
    for (int i = 0; i < 40; ++i)
        vertices.push_back({float(next() % 2001) / 1000 - 1, float(next() % 2001) / 1000 - 1,
                            float(next() % 2001) / 1000 - 1});
    std::vector<Face> faces;
    for (int f = 0; f < 300; ++f) {
        const auto a = static_cast<uint16_t>(next() % 40);
        // Some faces name a vertex twice or three times.
        const auto b = static_cast<uint16_t>(f % 7 == 0 ? a : next() % 40);
        // When f is a multiple of both 7 and 11, as at 0 and 77, all three corners are the same
        // vertex.
        const auto c = static_cast<uint16_t>(f % 11 == 0 ? b : next() % 40);
        faces.push_back({a, b, c});
    }
    setMesh(vertices, faces);
    computeFaceNormals();
    computeVertexNormals();
    for (int i = 0; i < VertexCount; ++i) {
        float sum[3] = {0, 0, 0};
        uint16_t count = 0;
        for (int f = 0; f < FaceCount; ++f) {
            // One test for all three corners, so a face that names the vertex twice is still added
            // and counted once.
            if (i != FaceList[f].a && i != FaceList[f].b && i != FaceList[f].c) continue;
            sum[0] = sum[0] + FaceNormals[f].x;
            sum[1] = sum[1] + FaceNormals[f].y;
            sum[2] = sum[2] + FaceNormals[f].z;
            ++count;
        }
        if (count == 0) continue;
        // The sums are floats but the division is done in double and then rounded. Another mix of
        // types could change the last bit, which the memcmp below would report.
        Vector3f expected = {float(sum[0] / double(count)), float(sum[1] / double(count)),
                             float(sum[2] / double(count))};
        normalizeVector(expected);
        EXPECT_EQ(std::memcmp(&VertexNormals[i], &expected, sizeof expected), 0) << "vertex " << i;
    }
}

// A quarter turn from +z towards +x adds 64 to u, so (1, 0, 0) gives 256 + 64 = 320. At -z the
// sign of a zero x picks the side of the seam: 0 gives 384 and -0 gives 128, half a turn either
// way from 256.
TEST_F(MeshPreparation, SphericalTexCoordsFollowTheDirectionFromTheCentre) {
    struct Case {
        Vector3f position;
        int16_t u, v;
    };
    const Case cases[] = {
        {{1, 0, 0}, 320, 256},  {{0, 0, 1}, 256, 256},  {{0, 1, 0}, 256, 320},
        {{0, -1, 0}, 256, 192}, {{0, 0, -1}, 384, 256}, {{-0.0f, 0, -1}, 128, 256},
        {{-1, 0, 0}, 192, 256}, {{1, 1, 1}, 288, 299},  {{0, 0, 0}, 256, 256},
    };
    std::vector<Vector3f> positions;
    for (const Case& c : cases) positions.push_back(c.position);
    setMesh(positions, {});
    computeSphericalTexCoords();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(VertexTexCoords[i].u, cases[i].u);
        EXPECT_EQ(VertexTexCoords[i].v, cases[i].v);
    }
}

TEST(VectorHelpers, DotProductAddsTheLastTwoProductsFirst) {
    // 2^60 + (-2^60 + 1) loses the 1 in double; (2^60 - 2^60) + 1 would keep it.
    const float big = 1152921504606846976.0f;
    EXPECT_EQ(dotProduct({big, -big, 1}, {1, 1, 1}), 0.0);
    Vector3f zero = {0, 0, 0};
    normalizeVector(zero);
    expectVector(zero, 0, 0, 0);
}

// The bundled sample: a closed tube of about 8000 faces, wound consistently and outwards.
TEST_F(MeshPreparation, SampleModelIsAClosedOutwardTube) {
    std::ifstream in(FACETLAB_SAMPLE_MODEL, std::ios::binary);
    ASSERT_TRUE(in) << FACETLAB_SAMPLE_MODEL;
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const char name[] = "torusknot";
    // sizeof name includes the closing zero byte, so the whole name must match and not just the
    // start of a longer one.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), name, name + sizeof name), bytes.end());
    // ModelFile only points into bytes, so the vector has to live until the reader is done; the
    // pointer is cleared right after.
    ModelFile = {bytes.data(), static_cast<uint32_t>(bytes.size())};
    const MeshReadResult result = read3dsMesh();
    ModelFile = {nullptr, 0};
    ASSERT_EQ(result.status, MeshStatus::Ok);
    EXPECT_GE(FaceCount, 7500);
    EXPECT_LE(FaceCount, MaxFaces);

    // Every directed edge once, and its reverse once: closed and consistently wound.
    std::map<std::pair<int, int>, int> edges;
    double volume = 0;
    for (int f = 0; f < FaceCount; ++f) {
        const Face& face = FaceList[f];
        // Must hold before the corners are used as indices into ModelVertices below.
        ASSERT_LT(std::max({face.a, face.b, face.c}), VertexCount);
        const int corners[3] = {face.a, face.b, face.c};
        for (int k = 0; k < 3; ++k) ++edges[{corners[k], corners[(k + 1) % 3]}];
        const Vector3f& a = ModelVertices[face.a];
        const Vector3f n = crossProduct(ModelVertices[face.b], ModelVertices[face.c]);
        // a . (b x c) is six times the signed volume of the tetrahedron between the face and the
        // origin. Over a closed surface the sum does not depend on where the origin lies, and only
        // its sign is used: positive means wound outwards.
        volume += double(a.x) * n.x + double(a.y) * n.y + double(a.z) * n.z;
    }
    for (const auto& [edge, count] : edges) {
        // A count of 2 would mean two faces running along an edge in the same direction, and a
        // missing reverse would mean a hole or a flipped neighbour.
        ASSERT_EQ(count, 1);
        ASSERT_EQ(edges.count({edge.second, edge.first}), 1u);
    }
    EXPECT_GT(volume, 0.0);

    centreAndScaleMesh();
    computeFaceNormals();
    computeVertexNormals();
    // A vertex that no face uses, or whose face normals cancel, would have length 0 here, so this
    // also shows that the sample has neither.
    for (int i = 0; i < VertexCount; ++i) {
        const Vector3f& n = VertexNormals[i];
        ASSERT_NEAR(std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z), 1.0, 1e-5) << i;
    }
}

} // namespace
