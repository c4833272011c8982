// 32-bit Windows starts callbacks (window procedures, CRT hooks) and threads on stacks that are
// only 4-byte aligned. This program runs the whole start-up (mesh preparation and every table
// build), the Tab key's rebuild and every render mode, with and without the trail, drawn whole
// and in bands (on this thread alone and shared with the thread team), first from a stack
// aligned to 64 bytes and then from stacks skewed by 4, 8, ... 60 bytes from that boundary, and
// compares the outcomes. A function that kept a 16-, 32- or 64-byte aligned local or a vector
// spill at a stack address short of that alignment would fault (or, with unaligned loads,
// change nothing), so equal digests from every skew show that each such function realigns its
// frame.
// Usage: stack_alignment MODEL. Exit status 0 when every skew gives the reference outcome.
#include <cstdint>
#include <cstdio>
#include <initializer_list>

#include "frame/bands.h"
#include "frame/frame.h"
#include "lighting/lights.h"
#include "lighting/tables.h"
#include "lighting/textures.h"
#include "scene/model_file.h"
#include "scene/scene.h"

// Calls work() with the stack pointer skewed by skew bytes (a multiple of 4 below 64) from a
// 64-byte boundary, and records the stack pointer the callee starts with.
extern "C" void callWithStackSkew(void (*work)(), uint32_t skew);
extern "C" uint32_t CalleeEntryStack;
uint32_t CalleeEntryStack;
asm(R"(
    .text
    .globl _callWithStackSkew
_callWithStackSkew:
    pushl %ebp
    movl %esp, %ebp
    movl 8(%ebp), %eax
    movl 12(%ebp), %ecx
    andl $-64, %esp
    subl %ecx, %esp
    leal -4(%esp), %edx
    movl %edx, _CalleeEntryStack
    call *%eax
    movl %ebp, %esp
    popl %ebp
    ret
)");

namespace {

uint64_t Digest;
bool MeshRefused;

void mix(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) Digest = (Digest ^ bytes[i]) * 0x100000001B3ull; // FNV-1a
}

void mixTables() {
    mix(ShadeMap, sizeof ShadeMap);
    mix(SpotMap, sizeof SpotMap);
    mix(StripeTexture, sizeof StripeTexture);
    mix(HeightMap, sizeof HeightMap);
}

// The frame of a mode drawn whole, and in bands: all of them on this thread, and shared with the
// thread team (this thread takes pieces of every stage too; the team's threads start on the
// stacks Windows gives them).
void mixFrame(int mode, uint8_t trail) {
    RenderMode = static_cast<uint8_t>(mode);
    TrailEnabled = trail;
    for (const int threads : {0, 1, 3}) {
        if (threads == 0)
            drawFrame();
        else
            drawFrameInBands(threads);
        mix(FrameBuffer, sizeof FrameBuffer);
        mix(DepthBuffer, sizeof DepthBuffer);
    }
}

void work() {
    Digest = 0xCBF29CE484222325ull;
    resetLightSet();
    MeshRefused = prepareModelAndTables().status != MeshStatus::Ok;
    mix(ModelVertices, sizeof ModelVertices);
    mix(VertexNormals, sizeof VertexNormals);
    mix(VertexTexCoords, sizeof VertexTexCoords);
    mixTables();
    ZoomScale = 225.0f;
    RotationStep = 37;
    for (int mode = 0; mode < RenderModeCount; ++mode) mixFrame(mode, 0x00);
    for (int mode = 0; mode < RenderModeCount; ++mode) mixFrame(mode, 0xFF);
    applyNewLightSetWithSeed(4321);
    mixTables();
    mixFrame(1, 0x00);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODEL\n", argv[0]);
        return 2;
    }
    if (loadModelFromPath(argv[1]) != ModelLoadStatus::Ok) {
        std::fprintf(stderr, "%s: cannot load %s\n", argv[0], argv[1]);
        return 2;
    }
    uint64_t reference = 0;
    int failures = 0;
    for (uint32_t skew = 0; skew < 64; skew += 4) {
        callWithStackSkew(work, skew);
        if (MeshRefused) {
            std::fprintf(stderr, "%s: the mesh of %s is refused\n", argv[0], argv[1]);
            return 2;
        }
        if (skew == 0) reference = Digest;
        const bool same = Digest == reference;
        failures += same ? 0 : 1;
        std::printf("stack skew %2u (stack pointer at entry %% 64 = %2u): digest %016llx %s\n", skew,
                    CalleeEntryStack % 64, static_cast<unsigned long long>(Digest),
                    same ? "as aligned" : "DIFFERS from aligned");
    }
    return failures == 0 ? 0 : 1;
}
