// facetlab-peer: Mesa's llvmpipe, through its OSMesa interface, draws the mesh that facetlab
// draws, with the same spin, frame size and depth test, so that facetlab's bench figures can be
// set beside those of a general-purpose multi-threaded software rasterizer. Only the public GL
// and OSMesa calls are used; the start-up (mesh, normals, texture coordinates, light tables,
// stripe texture) is facetlab's own.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/osmesa.h>
#include <cpuid.h>
#include <dirent.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/frame.h"
#include "frame/projection.h"
#include "lighting/tables.h"
#include "lighting/textures.h"
#include "model/mesh.h"
#include "scene/model_file.h"
#include "scene/scene.h"
#include "shell/bench_report.h"
#include "shell/command_line.h"
#include "shell/headless.h"

namespace {

constexpr int WarmUpFrames = 32;
constexpr int MaxBenchFrames = 65536;
constexpr int MaxThreads = 1024;
constexpr int MaxCorners = MaxFaces * 3;
// Depth in the projection: facetlab's whole 16-bit depth range, p.z x Z in -32768..32767,
// maps onto the GL depth range, smaller nearer as in facetlab.
constexpr double DepthHalfRange = 32768.0;

// How a peer mode colours the faces.
enum class Colouring { Face, Vertex, Texture, TextureTimesVertex };

struct PeerMode {
    const char* name;
    const char* fileName; // of its PNG
    Colouring colouring;
};
// The facetlab modes compared with a peer mode: those whose peer column (frame/modes.def) names it.
bool matches(const PeerMode& peer, int mode) {
    return RenderModes[mode].peer != nullptr && std::strcmp(RenderModes[mode].peer, peer.name) == 0;
}

constexpr PeerMode PeerModes[] = {
    {"flat", "flat", Colouring::Face},
    {"Gouraud", "gouraud", Colouring::Vertex},
    {"texture", "texture", Colouring::Texture},
    {"texture x light", "texture-x-light", Colouring::TextureTimesVertex},
};
constexpr int PeerModeCount = sizeof PeerModes / sizeof PeerModes[0];

struct ModeResult {
    double min, q1, median, q3, max;
};

// One entry per face corner, three per face in face order: like facetlab, every corner is
// transformed on its own, with no vertex shared between faces. The colours are those facetlab
// looks up in ShadeMap, taken once from the unrotated normals: the lighting does not follow the
// spin, which leaves out only facetlab's per-frame table lookups, not any per-pixel work.
alignas(16) float CornerPositions[MaxCorners][3];
alignas(16) uint8_t CornerFaceColours[MaxCorners][4]; // red, green, blue, alpha
alignas(16) uint8_t CornerShadeColours[MaxCorners][4];
alignas(16) float CornerTexCoords[MaxCorners][2];

// OSMesa renders into this buffer: blue, green, red, alpha bytes, top row first, as FrameBuffer.
alignas(32) uint32_t ColourBuffer[FramePixels];

double FrameTimes[MaxBenchFrames];
double SortedTimes[MaxBenchFrames];

using Clock = std::chrono::steady_clock;

// ShadeMap entry (0xAARRGGBB) as GL colour bytes, opaque.
void storeColour(uint8_t (&out)[4], uint32_t bgra) {
    out[0] = static_cast<uint8_t>(bgra >> 16);
    out[1] = static_cast<uint8_t>(bgra >> 8);
    out[2] = static_cast<uint8_t>(bgra);
    out[3] = 0xFF;
}

uint32_t shadeAt(const Vector3f& n) {
    return ShadeMap[tableIndex(normalToTable(n.x, n.y))];
}

void fillCornerArrays() {
    for (int i = 0; i < FaceCount; ++i) {
        const Face& f = FaceList[i];
        const uint16_t vertices[3] = {f.a, f.b, f.c};
        const uint32_t faceColour = shadeAt(FaceNormals[i]);
        for (int k = 0; k < 3; ++k) {
            const int c = i * 3 + k;
            const Vector3f& p = ModelVertices[vertices[k]];
            CornerPositions[c][0] = p.x;
            CornerPositions[c][1] = p.y;
            CornerPositions[c][2] = p.z;
            storeColour(CornerFaceColours[c], faceColour);
            storeColour(CornerShadeColours[c], shadeAt(VertexNormals[vertices[k]]));
            // Texel (u, v) of the 512 x 512 texture is sampled at its centre.
            CornerTexCoords[c][0] = static_cast<float>((VertexTexCoords[vertices[k]].u + 0.5) / 512.0);
            CornerTexCoords[c][1] = static_cast<float>((VertexTexCoords[vertices[k]].v + 0.5) / 512.0);
        }
    }
}

// Buffer objects, uploaded once; per frame only the model-view matrix changes.
GLuint PositionBuffer, FaceColourBuffer, ShadeColourBuffer, TexCoordBuffer;
GLuint StripeTextureName;

GLuint uploadBuffer(const void* data, std::size_t bytes) {
    GLuint name = 0;
    glGenBuffers(1, &name);
    glBindBuffer(GL_ARRAY_BUFFER, name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    return name;
}

void uploadScene() {
    const std::size_t corners = static_cast<std::size_t>(FaceCount) * 3;
    PositionBuffer = uploadBuffer(CornerPositions, corners * sizeof CornerPositions[0]);
    FaceColourBuffer = uploadBuffer(CornerFaceColours, corners * sizeof CornerFaceColours[0]);
    ShadeColourBuffer = uploadBuffer(CornerShadeColours, corners * sizeof CornerShadeColours[0]);
    TexCoordBuffer = uploadBuffer(CornerTexCoords, corners * sizeof CornerTexCoords[0]);

    glGenTextures(1, &StripeTextureName);
    glBindTexture(GL_TEXTURE_2D, StripeTextureName);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 512, 512, 0, GL_BGRA, GL_UNSIGNED_BYTE, StripeTexture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);

    glBindBuffer(GL_ARRAY_BUFFER, PositionBuffer);
    glVertexPointer(3, GL_FLOAT, 0, nullptr);
    glEnableClientState(GL_VERTEX_ARRAY);
    glBindBuffer(GL_ARRAY_BUFFER, TexCoordBuffer);
    glTexCoordPointer(2, GL_FLOAT, 0, nullptr);

    glViewport(0, 0, FrameWidth, FrameHeight);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);

    // Screen x = p.x Z + 400 and row p.y Z + 225 counted from the top, as in facetlab; the
    // rows of ColourBuffer are stored top first. Depth p.z Z, smaller nearer.
    const double z = ZoomScale;
    const float zx = static_cast<float>(z / 400.0);
    const float zy = static_cast<float>(-z / 225.0);
    const float zz = static_cast<float>(z / DepthHalfRange);
    const GLfloat projection[4][4] = {{zx, 0, 0, 0}, {0, zy, 0, 0}, {0, 0, zz, 0}, {0, 0, 0, 1}};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(&projection[0][0]);
    glMatrixMode(GL_MODELVIEW);
}

void selectMode(const PeerMode& mode) {
    const bool textured =
        mode.colouring == Colouring::Texture || mode.colouring == Colouring::TextureTimesVertex;
    if (textured) {
        glEnable(GL_TEXTURE_2D);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE,
                  mode.colouring == Colouring::Texture ? GL_REPLACE : GL_MODULATE);
    } else {
        glDisable(GL_TEXTURE_2D);
        glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    if (mode.colouring == Colouring::Texture) {
        glDisableClientState(GL_COLOR_ARRAY);
        glColor4ub(255, 255, 255, 255);
    } else {
        glBindBuffer(GL_ARRAY_BUFFER,
                     mode.colouring == Colouring::Face ? FaceColourBuffer : ShadeColourBuffer);
        glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
        glEnableClientState(GL_COLOR_ARRAY);
    }
    // The face colour stands at every corner; flat shading takes it from one of them.
    glShadeModel(mode.colouring == Colouring::Face ? GL_FLAT : GL_SMOOTH);
}

// Rotation form A of step s as a GL matrix (column-major): x' = si x + co^2 y + co si z,
// y' = co z - si y, z' = co x - co si y - si^2 z, with co and si rounded to float as in facetlab.
void loadRotation(int step) {
    const double theta = static_cast<double>(step) * std::bit_cast<float>(AngleStepBits);
    const double co = static_cast<float>(std::cos(theta));
    const double si = static_cast<float>(std::sin(theta));
    const float co2 = static_cast<float>(co * co), cosi = static_cast<float>(co * si);
    const float si2 = static_cast<float>(si * si);
    const float c = static_cast<float>(co), s = static_cast<float>(si);
    // One column per input coordinate x, y, z.
    const GLfloat m[4][4] = {{s, 0, c, 0}, {co2, -s, -cosi, 0}, {cosi, c, -si2, 0}, {0, 0, 0, 1}};
    glLoadMatrixf(&m[0][0]);
}

double drawTimedFrame(int step, int corners) {
    const Clock::time_point start = Clock::now();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    loadRotation(step);
    glDrawArrays(GL_TRIANGLES, 0, corners);
    glFinish();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Quantile of sorted values with linear interpolation between neighbours, as facetlab's bench.
double quantile(const double* sorted, int count, double q) {
    const double position = q * (count - 1);
    const int below = static_cast<int>(std::lrint(std::floor(position)));
    const int above = std::min(below + 1, count - 1);
    return sorted[below] + (sorted[above] - sorted[below]) * (position - below);
}

// Warm-up frames of steps 0..31, then steps 0, 1, ... measured, one frame per step.
ModeResult measureMode(const PeerMode& mode, int frames) {
    selectMode(mode);
    const int corners = FaceCount * 3;
    for (int k = 0; k < WarmUpFrames; ++k) drawTimedFrame(k & 255, corners);
    for (int k = 0; k < frames; ++k) FrameTimes[k] = drawTimedFrame(k & 255, corners);
    std::copy_n(FrameTimes, frames, SortedTimes);
    std::sort(SortedTimes, SortedTimes + frames);
    return {SortedTimes[0], quantile(SortedTimes, frames, 0.25), quantile(SortedTimes, frames, 0.5),
            quantile(SortedTimes, frames, 0.75), SortedTimes[frames - 1]};
}

// llvmpipe names its rasterizer threads "llvmpipe-N".
int countRasterizerThreads() {
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) return 0;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
        if (std::FILE* comm = std::fopen(path.c_str(), "r")) {
            char name[32] = {};
            if (std::fgets(name, sizeof name, comm) && std::strncmp(name, "llvmpipe-", 9) == 0) ++count;
            std::fclose(comm);
        }
    }
    closedir(tasks);
    return count;
}

std::string jsonString(const char* text) {
    std::string out = "\"";
    for (const char* c = text; *c; ++c) {
        const unsigned char ch = static_cast<unsigned char>(*c);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += *c;
        } else if (ch < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", ch);
            out += escaped;
        } else {
            out += *c;
        }
    }
    return out + "\"";
}

struct Options {
    const char* model = nullptr;
    const char* json = nullptr;
    const char* pngDir = nullptr;
    long long frames = 256;
    long long zoomPresses = 0;
    long long threads = 0; // 0: llvmpipe's own default
};

void printUsage(const char* program) {
    std::fprintf(
        stderr,
        "usage: %s --bench MODEL [--frames N] [--zoom-in K] [--threads N] [--json FILE] [--png-dir DIR]\n"
        "  --frames N     measured frames per mode, 1..%d (default 256, one full turn)\n"
        "  --zoom-in K    K presses of facetlab's keypad plus before measuring\n"
        "  --threads N    llvmpipe rasterizer threads, 1..%d (default: llvmpipe's own choice)\n"
        "  --json FILE    the figures as JSON\n"
        "  --png-dir DIR  each mode's last frame as DIR/peer-NAME.png\n",
        program, MaxBenchFrames, MaxThreads);
}

// Returns -1 when the options are good, otherwise the exit status.
int parseOptions(int argc, char** argv, Options& o) {
    const char* program = argv[0];
    if (argc < 2 || std::strcmp(argv[1], "--bench") != 0) {
        if (argc >= 2 && std::strcmp(argv[1], "--help") == 0) {
            printUsage(program);
            return 0;
        }
        printUsage(program);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--frames")
            ok = parseNumber(value, 1, MaxBenchFrames, o.frames);
        else if (arg == "--zoom-in")
            ok = parseNumber(value, 0, 1000000, o.zoomPresses);
        else if (arg == "--threads")
            ok = parseNumber(value, 1, MaxThreads, o.threads);
        else if (arg == "--json")
            ok = value != nullptr, o.json = value;
        else if (arg == "--png-dir")
            ok = value != nullptr, o.pngDir = value;
        else if (arg == "--help") {
            printUsage(program);
            return 0;
        } else if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", program, argv[i]);
            printUsage(program);
            return 2;
        } else if (o.model == nullptr) {
            o.model = argv[i];
            continue;
        } else {
            std::fprintf(stderr, "%s: more than one model given: %s\n", program, argv[i]);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "%s: missing or invalid value for %s\n", program, arg.c_str());
            printUsage(program);
            return 2;
        }
        ++i;
    }
    if (o.model == nullptr) {
        std::fprintf(stderr, "%s: no model file given\n", program);
        printUsage(program);
        return 2;
    }
    return -1;
}

bool writeJson(const char* path, const Options& o, const char* renderer, int threads,
               const ModeResult* results, double (*samples)[MaxBenchFrames]) {
    std::FILE* out = std::fopen(path, "w");
    if (out == nullptr) return false;
    const std::string cpu = processorName();
    std::fprintf(
        out,
        "{\"program\": \"llvmpipe\", \"peer\": true, \"renderer\": %s, \"threads\": %d, \"processor\": %s, "
        "\"model\": %s, \"vertices\": %u, \"faces\": %u, \"frames\": %lld, \"warmup_frames\": %d, "
        "\"zoom\": %.6f, \"zoom_in\": %lld,\n \"modes\": [",
        jsonString(renderer).c_str(), threads, jsonString(cpu.c_str()).c_str(), jsonString(o.model).c_str(),
        VertexCount, FaceCount, o.frames, WarmUpFrames, ZoomScale, o.zoomPresses);
    for (int m = 0; m < PeerModeCount; ++m) {
        const PeerMode& mode = PeerModes[m];
        const ModeResult& r = results[m];
        std::fprintf(out, "%s\n  {\"name\": %s, \"matches\": [", m ? "," : "", jsonString(mode.name).c_str());
        const char* separator = "";
        for (int k = 0; k < RenderModeCount; ++k)
            if (matches(mode, k)) {
                std::fprintf(out, "%s%d", separator, k);
                separator = ", ";
            }
        std::fprintf(
            out,
            "], \"ms\": {\"min\": %.6f, \"q1\": %.6f, \"median\": %.6f, \"q3\": %.6f, \"max\": %.6f}, "
            "\"fps\": %.3f,\n   \"samples_ms\": [",
            r.min, r.q1, r.median, r.q3, r.max, 1000.0 / r.median);
        for (long long k = 0; k < o.frames; ++k) std::fprintf(out, "%s%.6f", k ? ", " : "", samples[m][k]);
        std::fprintf(out, "]}");
    }
    std::fprintf(out, "\n]}\n");
    const bool ok = !std::ferror(out);
    return std::fclose(out) == 0 && ok;
}

// Every mode's frame times in frame order, for the JSON.
double ModeSamples[PeerModeCount][MaxBenchFrames];

} // namespace

int main(int argc, char** argv) {
    const char* program = argv[0];
    Options o;
    if (const int status = parseOptions(argc, argv, o); status >= 0) return status;

    const ModelLoadStatus load = loadModelFromPath(o.model);
    if (load != ModelLoadStatus::Ok) {
        std::fprintf(stderr, "%s: %s: %s\n", program, o.model, describeLoadStatus(load));
        return 2;
    }
    const MeshReadResult mesh = prepareModelAndTables();
    if (mesh.status != MeshStatus::Ok) {
        char reason[160];
        std::fprintf(stderr, "%s: %s: %s\n", program, o.model,
                     describeMeshStatus(mesh, reason, sizeof reason));
        return 2;
    }
    for (long long k = 0; k < o.zoomPresses; ++k) zoomIn();
    fillCornerArrays();

    // Both are read when the context is created. OSMesa may otherwise pick softpipe.
    setenv("GALLIUM_DRIVER", "llvmpipe", 0);
    if (o.threads > 0) setenv("LP_NUM_THREADS", std::to_string(o.threads).c_str(), 1);
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_BGRA, 24, 0, 0, nullptr);
    if (context == nullptr) {
        std::fprintf(stderr, "%s: OSMesa could not create an RGBA context with a 24-bit depth buffer\n",
                     program);
        return 1;
    }
    if (!OSMesaMakeCurrent(context, ColourBuffer, GL_UNSIGNED_BYTE, FrameWidth, FrameHeight)) {
        std::fprintf(stderr, "%s: OSMesa could not bind the %d x %d colour buffer\n", program, FrameWidth,
                     FrameHeight);
        OSMesaDestroyContext(context);
        return 1;
    }
    OSMesaPixelStore(OSMESA_Y_UP, 0);
    const char* rendererText = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string renderer = rendererText ? rendererText : "";
    if (renderer.find("llvmpipe") == std::string::npos) {
        std::fprintf(stderr, "%s: OSMesa renders with \"%s\", not llvmpipe\n", program, renderer.c_str());
        OSMesaDestroyContext(context);
        return 1;
    }
    uploadScene();

    ModeResult results[PeerModeCount];
    int threads = 0;
    for (int m = 0; m < PeerModeCount; ++m) {
        results[m] = measureMode(PeerModes[m], static_cast<int>(o.frames));
        std::copy_n(FrameTimes, o.frames, ModeSamples[m]);
        if (m == 0) threads = countRasterizerThreads();
        if (o.pngDir) {
            const std::string path = std::string(o.pngDir) + "/peer-" + PeerModes[m].fileName + ".png";
            if (!writePngImage(path.c_str(), ColourBuffer)) {
                std::fprintf(stderr, "%s: cannot write PNG %s: %s\n", program, path.c_str(),
                             std::strerror(errno));
                OSMesaDestroyContext(context);
                return 1;
            }
        }
    }
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        std::fprintf(stderr, "%s: GL error 0x%04x while drawing\n", program, error);
        OSMesaDestroyContext(context);
        return 1;
    }
    OSMesaDestroyContext(context);

    const std::string cpu = processorName();
    std::printf("llvmpipe peer (%s, %d rasterizer threads) on %s\n", renderer.c_str(), threads, cpu.c_str());
    std::printf("model %s: %u vertices, %u faces; zoom %.6g\n", o.model, VertexCount, FaceCount, ZoomScale);
    std::printf("frame per mode: %d warm-up frames, then %lld measured; ms per frame\n\n", WarmUpFrames,
                o.frames);
    std::printf("%-8s  %-20s %8s %8s %8s %8s %8s %9s\n", "modes", "name", "min", "q1", "median", "q3", "max",
                "fps");
    for (int m = 0; m < PeerModeCount; ++m) {
        const ModeResult& r = results[m];
        std::string numbers;
        for (int k = 0; k < RenderModeCount; ++k)
            if (matches(PeerModes[m], k))
                numbers.append(numbers.empty() ? "" : ",").append(std::to_string(k));
        std::printf("%-8s  %-20s %8.3f %8.3f %8.3f %8.3f %8.3f %9.1f\n", numbers.c_str(), PeerModes[m].name,
                    r.min, r.q1, r.median, r.q3, r.max, 1000.0 / r.median);
    }
    if (o.json && !writeJson(o.json, o, renderer.c_str(), threads, results, ModeSamples)) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", program, o.json, std::strerror(errno));
        return 1;
    }
    return 0;
}
