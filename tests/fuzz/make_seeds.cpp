// Writes the seed corpora of the fuzz targets: small sound models and the broken forms a
// reader meets (cut short, zero or huge lengths, counts past the end), and small meshes at
// ordinary and extreme zooms for the frame target.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/chunk_writer.h"

using namespace chunk3ds;

namespace {

// fclose runs before ok is looked at, so the file is closed after a short write too, and an error
// while flushing the last bytes still counts as a failure.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

// Three unit edges meet at right angles at (offset, 0, 0). The faces are wound outwards: (0, 2, 1)
// has its normal along -z.
MeshObject tetrahedron(const std::string& name, float offset) {
    MeshObject m;
    m.name = name;
    m.vertices = {{offset, 0, 0}, {offset + 1, 0, 0}, {offset, 1, 0}, {offset, 0, 1}};
    m.faces = {{0, 2, 1, 0}, {0, 1, 3, 0}, {0, 3, 2, 0}, {1, 2, 3, 7}};
    return m;
}

std::vector<uint8_t> model(const std::vector<MeshObject>& objects, bool cameraFirst = false) {
    ChunkWriter w;
    beginModelFile(w);
    if (cameraFirst) writeCameraObject(w, "camera");
    for (const MeshObject& o : objects) writeMeshObject(w, o);
    writeLightObject(w, "light");
    return endModelFile(w);
}

// Frame target input: step, trail and technique, zoom bits, vertex count - 1, face count, vertices,
// faces.
std::vector<uint8_t> frameInput(uint8_t step, bool trail, float zoom, const MeshObject& mesh,
                                int technique = 0) {
    std::vector<uint8_t> out = {step, static_cast<uint8_t>((trail ? 1 : 0) | technique << 1)};
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    put(&zoom, 4);
    out.push_back(static_cast<uint8_t>(mesh.vertices.size() - 1));
    out.push_back(static_cast<uint8_t>(mesh.faces.size()));
    for (const FileVertex& v : mesh.vertices) {
        const float position[3] = {v.x - 0.3f, v.y - 0.3f, v.z - 0.3f};
        const float length = 0.57735f;
        const float normal[3] = {length, length, -length};
        const int16_t tex[2] = {static_cast<int16_t>(200 + 100 * v.x), static_cast<int16_t>(250 + 50 * v.y)};
        put(position, sizeof position);
        put(normal, sizeof normal);
        put(tex, sizeof tex);
    }
    for (const FileFace& f : mesh.faces) {
        out.push_back(static_cast<uint8_t>(f.a));
        out.push_back(static_cast<uint8_t>(f.b));
        out.push_back(static_cast<uint8_t>(f.c));
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s STARTUP_DIR FRAME_DIR\n", argv[0]);
        return 2;
    }
    const std::string startup = argv[1], frame = argv[2];
    bool ok = true;
    const MeshObject a = tetrahedron("a", 0), b = tetrahedron("b", 3);
    MeshObject mapped = a;
    mapped.mapping = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    mapped.localAxis = true;
    mapped.material = "stone";
    mapped.smoothing = true;
    const std::vector<uint8_t> sound = model({a, b});
    ok &= writeFile(startup + "/two-objects.3ds", sound);
    ok &= writeFile(startup + "/mapped.3ds", model({mapped}));
    ok &= writeFile(startup + "/camera-first.3ds", model({a}, true));
    ok &= writeFile(startup + "/two-bytes.3ds", {0x4D, 0x4D});
    std::vector<uint8_t> cut(sound.begin(), sound.begin() + static_cast<long>(sound.size() / 2));
    ok &= writeFile(startup + "/cut-short.3ds", cut);
    for (const uint32_t length : {0u, 5u, 6u, 0xFFFFFFFFu}) {
        ChunkWriter w;
        beginModelFile(w);
        w.header(0x1234, length);
        writeMeshObject(w, a);
        ok &= writeFile(startup + "/length-" + std::to_string(length) + ".3ds", endModelFile(w));
    }
    std::vector<uint8_t> counts = sound;
    // The first vertex count claims far more records than the file holds.
    for (size_t i = 0; i + 8 < counts.size(); ++i) {
        if (counts[i] == 0x10 && counts[i + 1] == 0x41) {
            counts[i + 6] = 0xFF;
            counts[i + 7] = 0x7F;
            break;
        }
    }
    ok &= writeFile(startup + "/count-past-end.3ds", counts);

    const struct {
        const char* name;
        float zoom;
    } zooms[] = {{"default", 225.0f}, {"huge", 1e30f}, {"tiny", 1e-30f}, {"near", 5000.0f}};
    // Each by the second technique too (the first of the list, which every frame is compared with, is 0).
    for (const int technique : {0, 1}) {
        const std::string by = technique == 0 ? "" : "-technique-1";
        for (const auto& z : zooms)
            ok &= writeFile(frame + "/zoom-" + z.name + by + ".bin",
                            frameInput(37, false, z.zoom, a, technique));
        ok &= writeFile(frame + "/trail" + by + ".bin", frameInput(200, true, 300.0f, b, technique));
    }
    return ok ? 0 : 1;
}
