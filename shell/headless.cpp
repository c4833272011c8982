#include "shell/headless.h"

// The Windows programs write --png through the system encoder instead (shell/png_wic.cpp).
#if FACETLAB_WITH_PNG && !defined(_WIN32)
#include <png.h>
#endif

#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>

#include "frame/bands.h"
#include "frame/frame.h"
#include "frame/workers.h"
#include "lighting/tables.h"
#include "lighting/textures.h"
#include "scene/model_file.h"
#include "scene/scene.h"
#include "shell/options.h"
#include "shell/output_file.h"

namespace {

// The files of --dump-tables, in the order they are written.
constexpr const char* TableFiles[] = {"shademap.bin", "spotmap.bin", "stripe.bin", "heightmap.bin"};

// Tables are written as their memory image: 32-bit entries, little-endian on x86. All four or
// none: each is complete beside its target before the first replaces its file. False, with
// errno, and the file that failed in failedPath.
bool dumpTables(const std::string& dir, std::string& failedPath) {
    // The order follows TableFiles, and each sizeof counts the bytes of a whole table only as long
    // as the tables are declared as arrays, not pointers.
    const OutputPiece pieces[] = {{dir + "/" + TableFiles[0], ShadeMap, sizeof ShadeMap},
                                  {dir + "/" + TableFiles[1], SpotMap, sizeof SpotMap},
                                  {dir + "/" + TableFiles[2], StripeTexture, sizeof StripeTexture},
                                  {dir + "/" + TableFiles[3], HeightMap, sizeof HeightMap}};
    // An index still negative after a failure means that no single piece was blamed; the first
    // path is then named, so that the message always has a file.
    int failed = -1;
    if (writeOutputFiles(pieces, 4, failed)) return true;
    failedPath = pieces[failed < 0 ? 0 : failed].path;
    return false;
}

// Copies the bytes instead of converting the value or casting the pointer, which aliasing rules
// forbid: 1.0f gives 3f800000, and -0.0f (80000000) stays distinct from 0.0f.
uint32_t floatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Floats as their 8-digit hexadecimal bit patterns, so the dump is exact. Written in binary mode,
// so the file is the same bytes on Windows (no CR before each LF).
bool dumpMesh(const char* path) {
    OutputFile out;
    if (!openOutput(out, path)) return false;
    std::FILE* file = out.file;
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
    // The stream's error flag stays set once a write fails, so this one test covers every fprintf
    // above.
    return finishOutput(out, !std::ferror(file));
}

#if FACETLAB_WITH_PNG && !defined(_WIN32)
// 800 x 450 RGB, 8 bits per channel; the alpha byte is never shown, so it is not stored.
// libpng's own report of a failed write would be a second line: the caller names the file
// and the system's reason instead.
[[noreturn]] void pngError(png_structp png, png_const_charp) {
    // libpng requires that an error handler never returns; the jump lands at the setjmp in
    // writePngImage, which cleans up.
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print warnings on standard error.
void pngWarning(png_structp, png_const_charp) {}

} // namespace

// Writes row by row through libpng. Any libpng error after the setjmp comes back to it as a
// second, nonzero return, so failures of the calls below need no tests of their own.
bool writePngImage(const char* path, const uint32_t* pixels) {
    OutputFile out;
    if (!openOutput(out, path)) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, pngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // One row of 800 x 3 = 2400 bytes, used again for every line. Being static, it is shared
    // between calls, so two threads must not write images at once.
    static uint8_t row[FrameWidth * 3];
    // The null test has to come first, since png_jmpbuf needs a valid png. Both pointers are set
    // before setjmp and not changed between it and a jump, so their values are still reliable
    // here.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        // Freeing the structures may change errno, so the reason for the failure is kept across
        // it.
        const int error = errno;
        png_destroy_write_struct(&png, info ? &info : nullptr);
        errno = error;
        finishOutput(out, false);
        return false;
    }
    png_init_io(png, out.file);
    png_set_IHDR(png, info, FrameWidth, FrameHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < FrameHeight; ++y) {
        for (int x = 0; x < FrameWidth; ++x) {
            const uint32_t pixel = pixels[y * FrameWidth + x];
            // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00336699 is stored
            // as 33, 66, 99.
            row[x * 3 + 0] = static_cast<uint8_t>(pixel >> 16);
            row[x * 3 + 1] = static_cast<uint8_t>(pixel >> 8);
            row[x * 3 + 2] = static_cast<uint8_t>(pixel);
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    // libpng does not close a file given through png_init_io, so the file is still open for
    // finishOutput.
    png_destroy_write_struct(&png, &info);
    return finishOutput(out, true);
}

namespace {
#endif

// Call it straight after the failed write, while errno still holds its reason. The result is the
// exit status.
int outputError(const char* program, const char* what, const std::string& path) {
    std::fprintf(stderr, "%s: cannot write %s %s: %s\n", program, what, shownName(path).c_str(),
                 std::strerror(errno));
    return 1;
}

void idlePiece(int) {}

} // namespace

int startModel(const char* program, const char* model, StartupTimes* times, double* readMs) {
    const auto begin = std::chrono::steady_clock::now();
    int systemError = 0;
    const ModelLoadStatus load = loadModelFromPath(model, &systemError);
    if (readMs)
        *readMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (load != ModelLoadStatus::Ok) {
        char reason[240];
        std::fprintf(stderr, "%s: %s: %s\n", program, shownName(model).c_str(),
                     describeLoadFailure(load, systemError, reason, sizeof reason));
        return 2;
    }
    const MeshReadResult mesh = prepareModelAndTables(times);
    if (mesh.status != MeshStatus::Ok) {
        char reason[160];
        std::fprintf(stderr, "%s: %s: %s\n", program, shownName(model).c_str(),
                     describeMeshStatus(mesh, reason, sizeof reason));
        return 2;
    }
    // A cut file is drawn as far as it goes, as any malformed one; a note spares a search for
    // why less, or nothing, is drawn.
    char cut[240];
    if (describeFileCut(mesh, cut, sizeof cut) != nullptr)
        std::fprintf(stderr, "%s: note: %s: %s\n", program, shownName(model).c_str(), cut);
    return 0;
}

int checkOutputPlaces(const char* program, const std::string& model, const NamedOutput* outputs, int count) {
    for (int i = 0; i < count; ++i) {
        const NamedOutput& output = outputs[i];
        if (const int error = checkOutputPath(output.path.c_str(), output.directory); error != 0) {
            std::fprintf(stderr, "%s: %s %s: %s\n", program, output.option, shownName(output.path).c_str(),
                         std::strerror(error));
            return 1;
        }
    }
    for (int i = 0; i < count; ++i) {
        const NamedOutput& output = outputs[i];
        if (output.directory) continue;
        if (outputIsFile(output.path.c_str(), model.c_str())) {
            std::fprintf(stderr, "%s: %s %s: is the model %s, which an output never replaces\n", program,
                         output.option, shownName(output.path).c_str(), shownName(model).c_str());
            return 1;
        }
        for (int j = 0; j < i; ++j) {
            if (outputs[j].directory || !sameOutputFile(outputs[j].path.c_str(), output.path.c_str()))
                continue;
            std::fprintf(stderr, "%s: %s %s and %s %s are one file: only the last output would be left\n",
                         program, outputs[j].option, shownName(outputs[j].path).c_str(), output.option,
                         shownName(output.path).c_str());
            return 1;
        }
    }
    return 0;
}

int startThreads(const char* program, const char* option, long long threads) {
    // Every thread the frames will need, started before any work: one job of one idle piece.
    const TeamStage idle{1, idlePiece};
    try {
        // A thread that cannot be started is thus reported against its option here, rather than in
        // the middle of drawing.
        runStages(static_cast<int>(threads), &idle, 1);
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "%s: %s: cannot start %lld threads: %s\n", program, option, threads,
                     error.code().message().c_str());
        return 1;
    }
    return 0;
}

int runHeadless(const char* program, const HeadlessOptions& o) {
    // Every output's place is checked before the work, so that a mistyped directory fails at once,
    // and so is every table file of --dump-tables.
    NamedOutput outputs[9];
    int count = 0;
    if (!o.dumpTables.empty()) {
        outputs[count++] = {"--dump-tables", o.dumpTables, true};
        for (const char* name : TableFiles)
            outputs[count++] = {"--dump-tables", o.dumpTables + "/" + name, false};
    }
    const NamedOutput files[] = {{"--dump-mesh", o.dumpMesh, false},
                                 {"--frame-out", o.frameOut, false},
                                 {"--depth-out", o.depthOut, false},
                                 {"--png", o.png, false}};
    for (const NamedOutput& file : files)
        if (!file.path.empty()) outputs[count++] = file;
    if (const int status = checkOutputPlaces(program, o.model, outputs, count); status != 0) return status;
    const int threads = bandThreads(o.threads);
    if (threads > 1)
        if (const int status = startThreads(program, "--threads", threads); status != 0) return status;

    if (const int status = startModel(program, o.model.c_str(), nullptr, nullptr); status != 0) return status;
    if (o.lights) applyNewLightSetWithSeed(static_cast<uint32_t>(o.lightSeed));
    std::string failedTable;
    if (!o.dumpTables.empty() && !dumpTables(o.dumpTables, failedTable))
        return outputError(program, "tables to", failedTable);
    if (!o.dumpMesh.empty() && !dumpMesh(o.dumpMesh.c_str()))
        return outputError(program, "mesh to", o.dumpMesh);

    for (long long k = 0; k < o.zoomInPresses; ++k) zoomIn();
    for (long long k = 0; k < o.zoomOutPresses; ++k) zoomOut();
    TrailEnabled = o.trail ? 0xFF : 0x00;
    RenderMode = static_cast<uint8_t>(o.mode);
    RenderTechnique = static_cast<uint8_t>(o.technique);
    RotationStep = static_cast<int32_t>(o.step);
    for (long long k = 0; k < o.frames; ++k) {
        if (threads > 1)
            drawFrameInBands(threads);
        else
            drawFrame();
        advanceRotationStep();
    }
    if (!o.frameOut.empty() && !writeOutputFile(o.frameOut.c_str(), FrameBuffer, sizeof FrameBuffer))
        return outputError(program, "frame to", o.frameOut);
    if (!o.depthOut.empty() && !writeOutputFile(o.depthOut.c_str(), DepthBuffer, sizeof DepthBuffer))
        return outputError(program, "depth to", o.depthOut);
#if FACETLAB_WITH_PNG
    if (!o.png.empty() && !writePngImage(o.png.c_str(), FrameBuffer))
        return outputError(program, "PNG to", o.png);
#endif
    return 0;
}
