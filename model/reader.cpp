// The 3DS chunk walk: every triangle-mesh object of the file appended to one indexed mesh.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "model/mesh.h"

namespace {

constexpr uint16_t EditorChunk = 0x3D3D;
constexpr uint16_t ObjectChunk = 0x4000;
constexpr uint16_t TriangleMeshChunk = 0x4100;
constexpr uint16_t VertexListChunk = 0x4110;
constexpr uint16_t FaceListChunk = 0x4120;

constexpr uint64_t ChunkHeaderSize = 6;
constexpr uint64_t ListHeaderSize = 8; // chunk header and the 16-bit record count
constexpr uint64_t VertexRecordSize = 12;
constexpr uint64_t FaceRecordSize = 8;

// Little-endian fields; callers have made sure the bytes lie inside the file.
uint16_t readU16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
uint32_t readU32(const uint8_t* at) {
    return readU16(at) | (static_cast<uint32_t>(readU16(at + 2)) << 16);
}
float readFloat(const uint8_t* at) {
    return std::bit_cast<float>(readU32(at));
}

// Positions are 64-bit so that a position plus any 32-bit length cannot wrap.
struct ChunkWalk {
    const uint8_t* data;
    uint64_t size;    // of the file
    uint64_t mainEnd; // end of the main chunk as its length gives it
    uint64_t p;
    uint16_t lastChunk; // the id of the last chunk header read
    uint16_t cutIn;     // the chunk the file ended in, 0 while it has not
};

// Skips chunks, by their lengths and regardless of the chunks enclosing them, until the chunk
// at p has the id. False when the walk is over: p has reached the end of the main chunk, the
// next header does not fit in the file, or a length below 6 would make p stand still or move
// back. A length reaching past the end of the file takes p past the file, where no header fits,
// and so ends the walk as well; so does a main chunk that claims more bytes than the file has.
bool searchChunk(ChunkWalk& walk, uint16_t id) {
    for (;;) {
        if (walk.p >= walk.mainEnd) return false;
        if (walk.p + ChunkHeaderSize > walk.size) {
            // Short of the main chunk's end: the last chunk skipped reached past the file's.
            walk.cutIn = walk.lastChunk;
            return false;
        }
        const uint8_t* chunk = walk.data + walk.p;
        walk.lastChunk = readU16(chunk);
        if (readU16(chunk) == id) return true;
        const uint32_t length = readU32(chunk + 2);
        if (length < ChunkHeaderSize) return false;
        walk.p += length;
    }
}

// Moves p past the object name and its zero byte. False when the file ends first.
bool skipObjectName(ChunkWalk& walk) {
    const void* zero = std::memchr(walk.data + walk.p, 0, walk.size - walk.p);
    if (zero == nullptr) {
        walk.cutIn = ObjectChunk;
        return false;
    }
    walk.p = static_cast<uint64_t>(static_cast<const uint8_t*>(zero) - walk.data) + 1;
    return true;
}

// Reads the record count of the list chunk at p and moves p to its first record. Gives the
// count of complete records inside the file, and whether that is all the count promised.
bool openList(ChunkWalk& walk, uint64_t recordSize, uint32_t& records, bool& complete) {
    if (walk.p + ListHeaderSize > walk.size) {
        walk.cutIn = walk.lastChunk;
        return false;
    }
    const uint32_t count = readU16(walk.data + walk.p + 6);
    walk.p += ListHeaderSize;
    records = static_cast<uint32_t>(std::min<uint64_t>(count, (walk.size - walk.p) / recordSize));
    complete = records == count;
    if (!complete) walk.cutIn = walk.lastChunk;
    return true;
}

// Totals over all objects, in 32 bits, so that a model beyond the capacities is recognised.
struct MeshTotals {
    uint32_t vertices = 0;
    uint32_t faces = 0;
};

// Vertices are stored with their axes turned: x = file y, y = file z, z = file x.
void storeVertices(ChunkWalk& walk, uint32_t records, MeshTotals& totals) {
    for (uint32_t i = 0; i < records; ++i, walk.p += VertexRecordSize) {
        if (totals.vertices < MaxVertices) {
            const uint8_t* at = walk.data + walk.p;
            ModelVertices[totals.vertices] = {readFloat(at + 4), readFloat(at + 8), readFloat(at)};
        }
        ++totals.vertices;
    }
    VertexCount = static_cast<uint16_t>(VertexCount + records);
}

// Indices are raised by the vertices of all earlier objects, wrapping in 16 bits; the flags
// word is dropped.
void storeFaces(ChunkWalk& walk, uint32_t records, uint16_t base, MeshTotals& totals) {
    for (uint32_t i = 0; i < records; ++i, walk.p += FaceRecordSize) {
        if (totals.faces < MaxFaces) {
            const uint8_t* at = walk.data + walk.p;
            FaceList[totals.faces] = {static_cast<uint16_t>(readU16(at) + base),
                                      static_cast<uint16_t>(readU16(at + 2) + base),
                                      static_cast<uint16_t>(readU16(at + 4) + base)};
        }
        ++totals.faces;
    }
    FaceCount = static_cast<uint16_t>(FaceCount + records);
}

// The object loop. Returns when the walk is over; a list cut short by the end of the file
// ends it after its last complete record.
void readObjects(ChunkWalk& walk, MeshTotals& totals) {
    if (!searchChunk(walk, EditorChunk)) return;
    walk.p += ChunkHeaderSize;
    uint16_t base = 0;
    for (;;) {
        if (!searchChunk(walk, ObjectChunk)) return;
        walk.p += ChunkHeaderSize;
        if (!skipObjectName(walk)) return;
        if (!searchChunk(walk, TriangleMeshChunk)) return;
        walk.p += ChunkHeaderSize;

        uint32_t vertices = 0;
        bool complete = false;
        if (!searchChunk(walk, VertexListChunk) || !openList(walk, VertexRecordSize, vertices, complete))
            return;
        storeVertices(walk, vertices, totals);
        if (!complete) return;

        uint32_t faces = 0;
        if (!searchChunk(walk, FaceListChunk) || !openList(walk, FaceRecordSize, faces, complete)) return;
        storeFaces(walk, faces, base, totals);
        if (!complete) return;
        base = static_cast<uint16_t>(base + vertices);
    }
}

// The first refusal that applies, in the order: too many vertices, too many faces, a
// coordinate that is not finite, a face index not below VertexCount.
MeshReadResult checkMesh(const MeshTotals& totals) {
    if (totals.vertices > MaxVertices) return {MeshStatus::TooManyVertices, totals.vertices, MaxVertices, 0};
    if (totals.faces > MaxFaces) return {MeshStatus::TooManyFaces, totals.faces, MaxFaces, 0};
    for (uint32_t i = 0; i < VertexCount; ++i) {
        const Vector3f& v = ModelVertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
            return {MeshStatus::BadCoordinate, i, VertexCount, 0};
    }
    for (uint32_t f = 0; f < FaceCount; ++f) {
        for (const uint16_t index : {FaceList[f].a, FaceList[f].b, FaceList[f].c})
            if (index >= VertexCount) return {MeshStatus::BadFaceIndex, index, VertexCount, f};
    }
    return {MeshStatus::Ok, 0, 0, 0};
}

// The 32-bit value 0xFFFFFFFF over the slot's first two indices ends the face list.
void writeTerminator(uint32_t slot) {
    FaceList[slot].a = 0xFFFF;
    FaceList[slot].b = 0xFFFF;
}

} // namespace

MeshReadResult read3dsMesh() {
    VertexCount = 0;
    FaceCount = 0;
    MeshTotals totals;
    ChunkWalk walk = {ModelFile.data, ModelFile.size, 0, ChunkHeaderSize, 0x4D4D, 0};
    if (walk.size >= ChunkHeaderSize) {
        walk.mainEnd = readU32(walk.data + 2);
        readObjects(walk, totals);
    } else {
        walk.cutIn = 0x4D4D; // not even the main chunk's header
    }
    MeshReadResult result = checkMesh(totals);
    result.cut = {walk.cutIn, walk.size, walk.mainEnd};
    if (result.status != MeshStatus::Ok) {
        VertexCount = 0;
        FaceCount = 0;
    }
    writeTerminator(FaceCount);
    return result;
}

const char* describeFileCut(const MeshReadResult& result, char* buffer, std::size_t size) {
    const FileCut& cut = result.cut;
    if (cut.chunk == 0) return nullptr;
    if (cut.size < ChunkHeaderSize) {
        std::snprintf(buffer, size, "the file ends at byte %llu, inside the main chunk's header; nothing was read",
                      static_cast<unsigned long long>(cut.size));
        return buffer;
    }
    const char* name = nullptr;
    switch (cut.chunk) {
    case 0x4D4D: name = "the main chunk"; break;
    case EditorChunk: name = "the editor chunk"; break;
    case ObjectChunk: name = "an object"; break;
    case TriangleMeshChunk: name = "a triangle mesh"; break;
    case VertexListChunk: name = "a vertex list"; break;
    case FaceListChunk: name = "a face list"; break;
    default: break;
    }
    char where[48];
    if (name != nullptr)
        std::snprintf(where, sizeof where, "%s (chunk 0x%04X)", name, cut.chunk);
    else
        std::snprintf(where, sizeof where, "chunk 0x%04X", cut.chunk);
    std::snprintf(buffer, size,
                  "the file ends inside %s at byte %llu of the %llu its main chunk claims; %u face%s and %u "
                  "vert%s were read",
                  where, static_cast<unsigned long long>(cut.size),
                  static_cast<unsigned long long>(cut.mainEnd), unsigned(FaceCount), FaceCount == 1 ? "" : "s",
                  unsigned(VertexCount), VertexCount == 1 ? "ex" : "ices");
    return buffer;
}

const char* describeMeshStatus(const MeshReadResult& result, char* buffer, std::size_t size) {
    const unsigned count = result.count;
    const unsigned limit = result.limit;
    switch (result.status) {
    case MeshStatus::Ok:
        std::snprintf(buffer, size, "the model was read");
        break;
    case MeshStatus::TooManyVertices:
        std::snprintf(buffer, size, "%u vertices; at most %u can be drawn", count, limit);
        break;
    case MeshStatus::TooManyFaces:
        std::snprintf(buffer, size, "%u faces; at most %u can be drawn", count, limit);
        break;
    case MeshStatus::BadFaceIndex:
        std::snprintf(buffer, size, "face %u uses vertex %u but the model has %u vertices",
                      unsigned(result.face), count, limit);
        break;
    case MeshStatus::BadCoordinate:
        std::snprintf(buffer, size, "vertex %u has a coordinate that is not a finite number", count);
        break;
    }
    return buffer;
}
