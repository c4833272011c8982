// Writes 3DS chunk streams into memory, for the sample model tool and for test fixtures.
// Every chunk is a 16-bit id and a 32-bit length (header included), little-endian; begin()
// and end() nest chunks and fill in their lengths.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace chunk3ds {

inline constexpr uint16_t MainId = 0x4D4D;
inline constexpr uint16_t VersionId = 0x0002;
inline constexpr uint16_t EditorId = 0x3D3D;
inline constexpr uint16_t MeshVersionId = 0x3D3E;
inline constexpr uint16_t MasterScaleId = 0x0100;
inline constexpr uint16_t ObjectId = 0x4000;
inline constexpr uint16_t TriangleMeshId = 0x4100;
inline constexpr uint16_t VertexListId = 0x4110;
inline constexpr uint16_t FaceListId = 0x4120;
inline constexpr uint16_t MaterialGroupId = 0x4130;
inline constexpr uint16_t MappingId = 0x4140;
inline constexpr uint16_t SmoothingGroupId = 0x4150;
inline constexpr uint16_t LocalAxisId = 0x4160;
inline constexpr uint16_t LightId = 0x4600;
inline constexpr uint16_t CameraId = 0x4700;
inline constexpr uint16_t KeyframerId = 0xB000;

struct ChunkWriter {
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> openChunks; // start of every chunk begun and not yet ended

    void u8(uint8_t value) { bytes.push_back(value); }
    void u16(uint16_t value) {
        u8(static_cast<uint8_t>(value));
        u8(static_cast<uint8_t>(value >> 8));
    }
    void u32(uint32_t value) {
        u16(static_cast<uint16_t>(value));
        u16(static_cast<uint16_t>(value >> 16));
    }
    void f32(float value) { u32(std::bit_cast<uint32_t>(value)); }
    // A zero-terminated name.
    void name(const std::string& text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        u8(0);
    }
    void begin(uint16_t id) {
        openChunks.push_back(bytes.size());
        u16(id);
        u32(0);
    }
    void end() {
        const std::size_t start = openChunks.back();
        openChunks.pop_back();
        setLength(start, static_cast<uint32_t>(bytes.size() - start));
    }
    // A chunk header with the length given as is, sound or not; the caller writes any contents.
    void header(uint16_t id, uint32_t length) {
        u16(id);
        u32(length);
    }
    void setLength(std::size_t chunkStart, uint32_t length) {
        for (int k = 0; k < 4; ++k) bytes[chunkStart + 2 + k] = static_cast<uint8_t>(length >> (8 * k));
    }
};

struct FileVertex {
    float x, y, z; // as stored in the file
};

struct FileFace {
    uint16_t a, b, c, flags;
};

struct MapCoord {
    float u, v;
};

// One triangle-mesh object and the optional chunks written around its lists: mapping
// coordinates and a local axis system between the vertex and the face list, a material group
// and a smoothing group inside the face list after its faces.
struct MeshObject {
    std::string name;
    std::vector<FileVertex> vertices;
    std::vector<FileFace> faces;
    std::vector<MapCoord> mapping; // written when not empty
    bool localAxis = false;
    std::string material;   // a material group of all faces, written when not empty
    bool smoothing = false; // every face in smoothing group 1
};

inline void writeVertexList(ChunkWriter& w, const std::vector<FileVertex>& vertices) {
    w.begin(VertexListId);
    w.u16(static_cast<uint16_t>(vertices.size()));
    for (const FileVertex& v : vertices) {
        w.f32(v.x);
        w.f32(v.y);
        w.f32(v.z);
    }
    w.end();
}

inline void writeMapping(ChunkWriter& w, const std::vector<MapCoord>& mapping) {
    w.begin(MappingId);
    w.u16(static_cast<uint16_t>(mapping.size()));
    for (const MapCoord& m : mapping) {
        w.f32(m.u);
        w.f32(m.v);
    }
    w.end();
}

// The identity axes and the origin.
inline void writeLocalAxis(ChunkWriter& w) {
    w.begin(LocalAxisId);
    const float axes[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (const float a : axes) w.f32(a);
    w.end();
}

inline void writeFaceList(ChunkWriter& w, const MeshObject& object) {
    w.begin(FaceListId);
    const auto count = static_cast<uint16_t>(object.faces.size());
    w.u16(count);
    for (const FileFace& f : object.faces) {
        w.u16(f.a);
        w.u16(f.b);
        w.u16(f.c);
        w.u16(f.flags);
    }
    if (!object.material.empty()) {
        w.begin(MaterialGroupId);
        w.name(object.material);
        w.u16(count);
        for (uint16_t i = 0; i < count; ++i) w.u16(i);
        w.end();
    }
    if (object.smoothing) {
        w.begin(SmoothingGroupId);
        for (uint16_t i = 0; i < count; ++i) w.u32(1);
        w.end();
    }
    w.end();
}

inline void writeMeshObject(ChunkWriter& w, const MeshObject& object) {
    w.begin(ObjectId);
    w.name(object.name);
    w.begin(TriangleMeshId);
    writeVertexList(w, object.vertices);
    if (!object.mapping.empty()) writeMapping(w, object.mapping);
    if (object.localAxis) writeLocalAxis(w);
    writeFaceList(w, object);
    w.end();
    w.end();
}

// A camera object: position, target, bank angle and lens.
inline void writeCameraObject(ChunkWriter& w, const std::string& name) {
    w.begin(ObjectId);
    w.name(name);
    w.begin(CameraId);
    const float fields[8] = {0, -10, 0, 0, 0, 0, 0, 50};
    for (const float f : fields) w.f32(f);
    w.end();
    w.end();
}

// A point light object: its position.
inline void writeLightObject(ChunkWriter& w, const std::string& name) {
    w.begin(ObjectId);
    w.name(name);
    w.begin(LightId);
    for (const float f : {5.0f, 5.0f, 5.0f}) w.f32(f);
    w.end();
    w.end();
}

// The chunks a modelling program writes around the objects: the file version first in the
// main chunk, the mesh version and master scale first in the editor chunk.
inline void beginModelFile(ChunkWriter& w) {
    w.begin(MainId);
    w.begin(VersionId);
    w.u32(3);
    w.end();
    w.begin(EditorId);
    w.begin(MeshVersionId);
    w.u32(3);
    w.end();
    w.begin(MasterScaleId);
    w.f32(1.0f);
    w.end();
}

// Ends the editor chunk, adds an empty keyframer chunk after it and ends the main chunk.
inline std::vector<uint8_t> endModelFile(ChunkWriter& w) {
    w.end();
    w.begin(KeyframerId);
    w.end();
    w.end();
    return std::move(w.bytes);
}

inline std::vector<uint8_t> writeModelFile(const std::vector<MeshObject>& objects) {
    ChunkWriter w;
    beginModelFile(w);
    for (const MeshObject& object : objects) writeMeshObject(w, object);
    return endModelFile(w);
}

} // namespace chunk3ds
