// Band-parallel frames under ThreadSanitizer: a few frames of every mode, with and without the
// trail, on several thread counts, each compared with the one-thread frame. The sanitizer ends
// the program with an error on any data race it sees.
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame/bands.h"
#include "frame/frame.h"
#include "scene/model_file.h"
#include "scene/scene.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s MODEL\n", argv[0]);
        return 2;
    }
    if (loadModelFromPath(argv[1]) != ModelLoadStatus::Ok ||
        prepareModelAndTables().status != MeshStatus::Ok) {
        std::fprintf(stderr, "%s: cannot start on %s\n", argv[0], argv[1]);
        return 2;
    }
    static uint32_t colour[FramePixels];
    static int32_t depth[FramePixels];
    int failures = 0;
    for (const int threads : {2, 5}) {
        for (const uint8_t trail : {uint8_t{0}, uint8_t{0xFF}}) {
            for (int mode = 0; mode < RenderModeCount; ++mode) {
                RenderMode = static_cast<uint8_t>(mode);
                TrailEnabled = trail;
                for (int step = 10; step < 12; ++step) {
                    RotationStep = step;
                    std::memcpy(colour, FrameBuffer, sizeof colour); // the trail's previous frame
                    drawFrame();
                    std::swap_ranges(colour, colour + FramePixels, FrameBuffer);
                    std::memcpy(depth, DepthBuffer, sizeof depth);
                    drawFrameInBands(threads);
                    if (std::memcmp(colour, FrameBuffer, sizeof colour) != 0 ||
                        std::memcmp(depth, DepthBuffer, sizeof depth) != 0) {
                        std::printf("FAIL: mode %d trail %d step %d threads %d differs\n", mode, trail, step,
                                    threads);
                        ++failures;
                    }
                }
            }
        }
    }
    std::printf("%s\n", failures ? "banded frames differ" : "all banded frames equal, no race reported");
    return failures ? 1 : 0;
}
