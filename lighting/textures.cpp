#include "lighting/textures.h"

#include <emmintrin.h>

#include "frame/frame.h"

alignas(32) uint32_t StripeTexture[TableEntries];
alignas(32) uint8_t HeightMap[TableEntries];

namespace {

constexpr uint32_t StripeWhite = 0xFFFFFFFFu;
constexpr uint32_t StripeRed = 0x00FF0000u;
constexpr int StripeWidth = 16;
constexpr int SmoothingPasses = 4;
// Neighbours on the flat index wrap around the whole map; the size is a power of two.
constexpr uint32_t HeightMask = TableEntries - 1;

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

void buildStripeTexture() {
    for (int i = 0; i < TableEntries; ++i)
        StripeTexture[i] = (i % TableSize) % (2 * StripeWidth) < StripeWidth ? StripeWhite : StripeRed;
}

// Noise 0..254 from the shared generator, then four in-place passes: each cell becomes the
// floored mean of its four neighbours, reading whatever they hold at that moment.
void buildHeightMap() {
    for (uint8_t& cell : HeightMap) cell = static_cast<uint8_t>(Random.next(0, 255));
    for (int pass = 0; pass < SmoothingPasses; ++pass) {
        for (uint32_t i = 0; i < TableEntries; ++i) {
            const uint32_t sum = HeightMap[(i - 1) & HeightMask] + HeightMap[(i + 1) & HeightMask] +
                                 HeightMap[(i - TableSize) & HeightMask] +
                                 HeightMap[(i + TableSize) & HeightMask];
            HeightMap[i] = static_cast<uint8_t>(sum >> 2);
        }
    }
}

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
