#include "shell/headless.h"

#if FACETLAB_WITH_PNG
#include <png.h>
#endif

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "lighting/tables.h"
#include "lighting/textures.h"
#include "shell/startup.h"

namespace {

struct HeadlessOptions {
    const char* model = nullptr;
    long long mode = 0;
    long long step = 0;
    long long frames = 1;
    long long zoomInPresses = 0;
    long long zoomOutPresses = 0;
    bool trail = false;
    bool lights = false;
    unsigned long lightSeed = 0;
    const char* dumpTables = nullptr;
    const char* dumpMesh = nullptr;
    const char* frameOut = nullptr;
    const char* depthOut = nullptr;
    const char* png = nullptr;
};

int usageError(const char* program, const char* message, const char* detail) {
    std::fprintf(stderr, "%s: %s%s%s\n", program, message, detail ? " " : "", detail ? detail : "");
    printUsage(program, false);
    return 2;
}

// Writes size bytes; false (with errno set) when the file cannot be written completely.
bool writeFile(const char* path, const void* data, std::size_t size) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, file) == size;
    return std::fclose(file) == 0 && ok;
}

// Tables are written as their memory image: 32-bit entries, little-endian on x86.
bool dumpTables(const std::string& dir) {
    return writeFile((dir + "/shademap.bin").c_str(), ShadeMap, sizeof ShadeMap) &&
           writeFile((dir + "/spotmap.bin").c_str(), SpotMap, sizeof SpotMap) &&
           writeFile((dir + "/stripe.bin").c_str(), StripeTexture, sizeof StripeTexture) &&
           writeFile((dir + "/heightmap.bin").c_str(), HeightMap, sizeof HeightMap);
}

uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Floats as their 8-digit hexadecimal bit patterns, so the dump is exact. Written in binary mode,
// so the file is the same bytes on Windows (no CR before each LF).
bool dumpMesh(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "vertices %u\nfaces %u\n", VertexCount, FaceCount);
    for (unsigned i = 0; i < VertexCount; ++i) {
        const Vector3f& p = ModelVertices[i];
        const Vector3f& n = VertexNormals[i];
        std::fprintf(file,
                     "v %u %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32 " %08" PRIx32
                     " %d %d\n",
                     i, floatBits(p.x), floatBits(p.y), floatBits(p.z), floatBits(n.x), floatBits(n.y),
                     floatBits(n.z), VertexTexCoords[i].u, VertexTexCoords[i].v);
    }
    for (unsigned i = 0; i < FaceCount; ++i) {
        const Face& f = FaceList[i];
        const Vector3f& n = FaceNormals[i];
        std::fprintf(file, "f %u %u %u %u %08" PRIx32 " %08" PRIx32 " %08" PRIx32 "\n", i, f.a, f.b, f.c,
                     floatBits(n.x), floatBits(n.y), floatBits(n.z));
    }
    const bool ok = !std::ferror(file);
    return std::fclose(file) == 0 && ok;
}

#if FACETLAB_WITH_PNG
// 800 x 450 RGB, 8 bits per channel; the alpha byte is never shown, so it is not stored.
bool writePng(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    static uint8_t row[FrameWidth * 3];
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, FrameWidth, FrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            const uint32_t pixel = FrameBuffer[y * FrameWidth + x];
            row[x * 3 + 0] = static_cast<uint8_t>(pixel >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(pixel);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
#endif

int outputError(const char* program, const char* what, const char* path) {
    std::fprintf(stderr, "%s: cannot write %s %s: %s\n", program, what, path, std::strerror(errno));
    return 1;
}

} // namespace

bool parseNumber(const char* text, long long lo, long long hi, long long& out) {
    if (text == nullptr || *text == '\0') return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < lo || value > hi) return false;
    out = value;
    return true;
}

int startModel(const char* program, const char* model, StartupTimes* times, double* readMs) {
    const auto begin = std::chrono::steady_clock::now();
    const ModelLoadStatus load = loadModelFromPath(model);
    if (readMs)
        *readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (load != ModelLoadStatus::Ok) {
        std::fprintf(stderr, "%s: %s: %s\n", program, model, describeLoadStatus(load));
        return 2;
    }
    const MeshReadResult mesh = prepareModelAndTables(times);
    if (mesh.status != MeshStatus::Ok) {
        char reason[160];
        std::fprintf(stderr, "%s: %s: %s\n", program, model, describeMeshStatus(mesh, reason, sizeof reason));
        return 2;
    }
    return 0;
}

void printUsage(const char* program, bool toStdout) {
    std::FILE* out = toStdout ? stdout : stderr;
    std::fprintf(
        out,
        "usage: %s [MODEL]\n"
        "       %s --headless MODEL [--mode M] [--step S] [--frames N] [--zoom-in K] [--zoom-out K]\n"
        "              [--trail] [--lights SEED] [--frame-out FILE] [--depth-out FILE] [--png FILE]\n"
        "              [--dump-tables DIR] [--dump-mesh FILE]\n"
        "       %s --version | --help\n"
        "\n"
        "  --mode M          render mode 0..9 (default 0)\n"
        "  --step S          rotation step of the first frame, 0..255 (default 0)\n"
        "  --frames N        frames drawn, each followed by the step advance (default 1)\n"
        "  --zoom-in K       K presses of keypad plus, then\n"
        "  --zoom-out K      K presses of keypad minus\n"
        "  --trail           trail background on from the first frame\n"
        "  --lights SEED     one new random light set, the generator seeded with SEED's low 16 bits\n"
        "  --frame-out FILE  colour buffer after the last frame, 1440000 bytes\n"
        "  --depth-out FILE  depth buffer after the last frame, 1440000 bytes\n"
        "  --png FILE        colour buffer as an 800 x 450 RGB PNG\n"
        "  --dump-tables DIR shademap.bin, spotmap.bin, stripe.bin, heightmap.bin\n"
        "  --dump-mesh FILE  the prepared mesh as text, floats as hexadecimal bit patterns\n",
        program, program, program);
}

int runHeadless(int argc, char** argv) {
    const char* program = argv[0];
    HeadlessOptions o;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        auto number = [&](long long lo, long long hi, long long& out) {
            if (!parseNumber(value, lo, hi, out)) return false;
            ++i;
            return true;
        };
        auto text = [&](const char*& out) {
            if (value == nullptr) return false;
            out = value;
            ++i;
            return true;
        };
        bool ok = true;
        if (arg == "--help") {
            printUsage(program, true);
            return 0;
        } else if (arg == "--mode")
            ok = number(0, RenderModeCount - 1, o.mode);
        else if (arg == "--step")
            ok = number(0, 255, o.step);
        else if (arg == "--frames")
            ok = number(0, 1000000, o.frames);
        else if (arg == "--zoom-in")
            ok = number(0, 1000000, o.zoomInPresses);
        else if (arg == "--zoom-out")
            ok = number(0, 1000000, o.zoomOutPresses);
        else if (arg == "--trail")
            o.trail = true;
        else if (arg == "--lights") {
            long long seed = 0;
            ok = number(0, 0xFFFFFFFFll, seed);
            o.lights = true;
            o.lightSeed = static_cast<unsigned long>(seed);
        } else if (arg == "--dump-tables")
            ok = text(o.dumpTables);
        else if (arg == "--dump-mesh")
            ok = text(o.dumpMesh);
        else if (arg == "--frame-out")
            ok = text(o.frameOut);
        else if (arg == "--depth-out")
            ok = text(o.depthOut);
        else if (arg == "--png")
            ok = text(o.png);
        else if (arg.size() > 1 && arg[0] == '-')
            return usageError(program, "unknown option", argv[i]);
        else if (o.model == nullptr)
            o.model = argv[i];
        else
            return usageError(program, "more than one model given:", argv[i]);
        if (!ok) return usageError(program, "missing or invalid value for", arg.c_str());
    }
    if (o.model == nullptr) return usageError(program, "no model file given", nullptr);
#if !FACETLAB_WITH_PNG // a build without libpng (the Windows programs) writes the raw buffers only
    if (o.png) {
        std::fprintf(
            stderr,
            "%s: --png is not available in this build (no libpng); --frame-out writes the colour buffer\n",
            program);
        return 2;
    }
#endif

    if (const int status = startModel(program, o.model, nullptr, nullptr); status != 0) return status;
    if (o.lights) applyNewLightSetWithSeed(static_cast<uint32_t>(o.lightSeed));
    if (o.dumpTables && !dumpTables(o.dumpTables)) return outputError(program, "tables to", o.dumpTables);
    if (o.dumpMesh && !dumpMesh(o.dumpMesh)) return outputError(program, "mesh to", o.dumpMesh);

    for (long long k = 0; k < o.zoomInPresses; ++k) zoomIn();
    for (long long k = 0; k < o.zoomOutPresses; ++k) zoomOut();
    TrailEnabled = o.trail ? 0xFF : 0x00;
    RenderMode = static_cast<uint8_t>(o.mode);
    RotationStep = static_cast<int32_t>(o.step);
    for (long long k = 0; k < o.frames; ++k) {
        drawFrame();
        RotationStep = (RotationStep + 1) & 255;
    }
    if (o.frameOut && !writeFile(o.frameOut, FrameBuffer, sizeof FrameBuffer))
        return outputError(program, "frame to", o.frameOut);
    if (o.depthOut && !writeFile(o.depthOut, DepthBuffer, sizeof DepthBuffer))
        return outputError(program, "depth to", o.depthOut);
#if FACETLAB_WITH_PNG
    if (o.png && !writePng(o.png)) return outputError(program, "PNG to", o.png);
#endif
    return 0;
}
