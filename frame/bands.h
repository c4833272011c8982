// Band-parallel frames: the frame of drawFrame drawn on several threads, byte for byte the same.
#pragma once

#include <cstdint>

// The same frame on threads threads (1..450): the rotation and the binning of the faces by the
// rows they touch cut into shares, then the screen into bands of whole rows, each band
// projecting and drawing its own faces; pieces that the threads take in order, each as soon as
// it is free. Every pixel sees the depth tests of drawFrame in the same order, so both
// buffers end byte-identical to drawFrame's, whichever thread draws which band. The threads are
// started once and kept.
void drawFrameInBands(int threads);
// The threads that a frame asked to be drawn on requested threads takes: no more than the
// processors the process may use (its affinity mask), since threads beyond them only take turns
// on a processor while every band they add sets up its straddling faces again. At 1 the frame is
// drawn by drawFrame, as one thread draws it; the images are the same either way.
int bandThreads(long long requested);
// The faces of the last frame drawn in bands: those with rows on the screen, their setups (each
// face is set up once in every band its rows touch) and those set up in more than one band; and
// the bands the frame was cut into.
struct BandedFaceCounts {
    int32_t faces, setups, straddling, bands;
};
BandedFaceCounts bandedFaceCounts();
