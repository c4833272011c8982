// The trail background: the start of a frame with the trail on, in place of the black clear.
#include "frame/trail.h"

#include "screen/screen.h"
#include "variants/vectors.h"

namespace {

// The trail pass blurs rows 1..446 and clears row 447; rows 448 and 449 are left as drawn, so
// no group it reads (at most one row below and one group to the right) lies beyond row 447.
constexpr int TrailLastRow = FrameHeight - 4;
constexpr int PixelsPerGroup = 4;

void clearFrameRow(int row) {
    for (int x = 0; x < FrameWidth; ++x) FrameBuffer[row * FrameWidth + x] = 0;
}

__m128i loadGroup(int pixel) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(FrameBuffer + pixel));
}

} // namespace

// Groups of four pixels in memory order, in place: up and left are already new, down and right
// still old. Bytes: avg(avg(down, up), avg(left, right)) minus 1, saturating at 0.
void drawTrailBackground() {
    clearFrameRow(0);
    const __m128i one = _mm_set1_epi8(1);
    const int end = (TrailLastRow + 1) * FrameWidth;
    for (int p = FrameWidth; p < end; p += PixelsPerGroup) {
        const __m128i vertical = _mm_avg_epu8(loadGroup(p + FrameWidth), loadGroup(p - FrameWidth));
        const __m128i sideways = _mm_avg_epu8(loadGroup(p - PixelsPerGroup), loadGroup(p + PixelsPerGroup));
        _mm_store_si128(reinterpret_cast<__m128i*>(FrameBuffer + p),
                        _mm_subs_epu8(_mm_avg_epu8(vertical, sideways), one));
    }
    clearFrameRow(TrailLastRow + 1);
}
