#include "lighting/textures.h"

alignas(32) uint32_t StripeTexture[TableEntries];
alignas(32) uint8_t HeightMap[TableEntries];

namespace {

constexpr uint32_t StripeWhite = 0xFFFFFFFFu;
constexpr uint32_t StripeRed = 0x00FF0000u;
constexpr int StripeWidth = 16;
constexpr int SmoothingPasses = 4;
// Neighbours on the flat index wrap around the whole map; the size is a power of two.
constexpr uint32_t HeightMask = TableEntries - 1;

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
