// The one mesh of the program: the raw model file, the arrays the reader fills and the
// arrays the preparation passes derive from them. All fixed, zero-initialised, static.
#pragma once

#include <cstddef>
#include <cstdint>

struct Vector3f {
    float x, y, z;
};

// Three vertex indices; the face list's flags word is dropped when it is read.
struct Face {
    uint16_t a, b, c;
};

// The chosen file's bytes exactly as stored, in one heap block that lives until exit.
struct ModelFileBlock {
    const uint8_t* data;
    uint32_t size;
};

inline constexpr int MaxVertices = 8333;    // 100000 bytes of Vector3f
inline constexpr int MaxFaces = 8333;       // one Vector3f per face elsewhere
inline constexpr int FaceListSlots = 16667; // 16666 faces and the 4-byte terminator: 100000 bytes
inline constexpr int TexCoordSlots = 25000;

// Spherical texture coordinates of a vertex: u then v.
struct TexCoord {
    int16_t u, v;
};

extern ModelFileBlock ModelFile;
extern uint16_t VertexCount;
extern uint16_t FaceCount;
alignas(16) extern Vector3f ModelVertices[MaxVertices];
alignas(16) extern Face FaceList[FaceListSlots];
alignas(16) extern Vector3f FaceNormals[MaxFaces];
alignas(16) extern Vector3f VertexNormals[MaxVertices];
alignas(16) extern TexCoord VertexTexCoords[TexCoordSlots];

// Why a model was refused. The reader stores nothing drawable for a refused model.
enum class MeshStatus {
    Ok,
    TooManyVertices, // count = vertices found over all objects, limit = MaxVertices
    TooManyFaces,    // count = faces found, limit = MaxFaces
    BadFaceIndex,    // count = the offending index, limit = VertexCount, face = the face naming it
    BadCoordinate,   // a coordinate is NaN or infinite; count = the vertex number, limit = VertexCount
};

// Where a file shorter than its chunks claim ended the walk: the chunk it ended in (0 when the
// file held every byte the walk asked for), the file's size and the end its main chunk gives.
// The reader keeps what it read before, as for any malformed file; the headless program and the
// bench say so, since a cut file otherwise draws less, or nothing, without a word.
struct FileCut {
    uint16_t chunk;
    uint64_t size, mainEnd;
};

struct MeshReadResult {
    MeshStatus status;
    uint32_t count;
    uint32_t limit;
    uint32_t face;
    FileCut cut = {};
};

// Walks ModelFile's chunks and fills ModelVertices, FaceList, VertexCount and FaceCount.
MeshReadResult read3dsMesh();
// One line describing a refusal, e.g. "9000 vertices; at most 8333 can be drawn".
const char* describeMeshStatus(const MeshReadResult& result, char* buffer, std::size_t size);
// One line on a cut file, e.g. "the file ends inside the face list (chunk 0x4120) at byte 1234 of
// the 2000 its main chunk claims; 120 faces and 80 vertices were read"; nullptr for a whole one.
const char* describeFileCut(const MeshReadResult& result, char* buffer, std::size_t size);

// Preparation passes, in start-up order (computeSphericalTexCoords runs after the light tables).
void centreAndScaleMesh();
void computeFaceNormals();
void computeVertexNormals();
void computeSphericalTexCoords();
