/*
 * Tests drawShadedLine, which draws a depth-tested line with interpolated colour into the global
 * FrameBuffer and DepthBuffer. The fixture clears both buffers, a test draws into them, and
 * drawn() collects the written pixels in buffer order for comparison with an exact list. The
 * tables cover the pixel path and the shading; two further tests cover the depth comparison and
 * random endpoints around the borders. The buffers are shared, so a table case must clear them
 * before it draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "frame/frame.h"
#include "raster/line.h"
#include "support/extreme_corners.h"
#include "support/raster_buffers.h"

namespace {

// One pixel as read back from both buffers. The defaulted equality lets whole vectors be compared,
// so a missing, extra or wrong pixel fails the case.
struct Drawn {
    int x, y;
    uint32_t colour;
    int32_t depth;
    bool operator==(const Drawn&) const = default;
};

void PrintTo(const Drawn& d, std::ostream* os) {
    *os << "(" << d.x << ", " << d.y << ") colour 0x" << std::hex << d.colour << std::dec << " depth "
        << d.depth;
}

class ShadedLine : public ::testing::Test {
  protected:
    // Runs once per test through the framework; the table loops also call it directly, so that
    // each case starts from cleared buffers.
    void SetUp() override {
        std::fill_n(FrameBuffer, FramePixels, Untouched);
        std::fill_n(DepthBuffer, FramePixels, FixedDepthClear);
    }

    // Every pixel whose depth was written, in buffer order.
    static std::vector<Drawn> drawn() {
        // Depth marks a drawn pixel, since colour 0 is a valid result. A pixel that passes the
        // strict depth test stores less than the clear value, so it cannot be mistaken for a
        // cleared one.
        std::vector<Drawn> result;
        for (int i = 0; i < FramePixels; ++i)
            if (DepthBuffer[i] != FixedDepthClear)
                result.push_back({i % FrameWidth, i / FrameWidth, FrameBuffer[i], DepthBuffer[i]});
        return result;
    }
};

// All endpoints share depth 10 and colour red 200, green 100, blue 50: every pixel drawn is
// 0x00C86432 (alpha 0) at depth 10 * 256.
constexpr LineEndpoint at(int x, int y) {
    // The casts are required because braces reject a narrowing conversion from int to int16_t.
    return {static_cast<int16_t>(x), static_cast<int16_t>(y), 10, 200, 100, 50};
}

struct Pixel {
    int x, y;
};

struct PathCase {
    const char* name;
    LineEndpoint a, b;
    std::vector<Pixel> pixels;
};

// N is the larger of |dx| and |dy|, so the far endpoint is not drawn and equal endpoints give
// nothing. P is the endpoint with the smaller x, or with the smaller y when |dy| is greater than
// |dx|, whichever order the two are passed in. The other coordinate is rounded down: from (3, 0)
// to (0, 5) x runs 3, 2.4, 1.8, 1.2, 0.6 and gives columns 3, 2, 1, 1, 0.
TEST_F(ShadedLine, DrawsTheFirstNPixelsFromPTowardQ) {
    const std::vector<PathCase> cases = {
        {"horizontal", at(10, 20), at(13, 20), {{10, 20}, {11, 20}, {12, 20}}},
        {"horizontal reversed", at(13, 20), at(10, 20), {{10, 20}, {11, 20}, {12, 20}}},
        {"vertical upward", at(5, 7), at(5, 3), {{5, 3}, {5, 4}, {5, 5}, {5, 6}}},
        {"diagonal upward", at(0, 10), at(3, 7), {{0, 10}, {1, 9}, {2, 8}}},
        {"diagonal upward reversed", at(3, 7), at(0, 10), {{0, 10}, {1, 9}, {2, 8}}},
        {"diagonal downward", at(2, 2), at(5, 5), {{2, 2}, {3, 3}, {4, 4}}},
        {"steep", at(0, 0), at(1, 4), {{0, 0}, {0, 1}, {0, 2}, {0, 3}}},
        {"steep leftward", at(3, 0), at(0, 5), {{3, 0}, {2, 1}, {1, 2}, {1, 3}, {0, 4}}},
        {"shallow", at(0, 0), at(4, 1), {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
        {"shallow upward", at(0, 5), at(5, 3), {{0, 5}, {1, 4}, {2, 4}, {3, 3}, {4, 3}}},
        {"equal endpoints", at(7, 7), at(7, 7), {}},
        {"negative x", at(-1, 5), at(10, 5), {}},
        {"negative y", at(10, 5), at(10, -1), {}},
        {"x above 800", at(0, 0), at(801, 100), {}},
        {"y above 450", at(10, 5), at(10, 451), {}},
        // Endpoints on x = 800 or y = 450 are accepted; only the pixels outside the buffers drop.
        {"vertical on x = 800", at(800, 10), at(800, 13), {}},
        {"horizontal on y = 450", at(10, 450), at(13, 450), {}},
        {"horizontal up to x = 800", at(797, 10), at(800, 10), {{797, 10}, {798, 10}, {799, 10}}},
        {"vertical down to y = 450", at(10, 447), at(10, 450), {{10, 447}, {10, 448}, {10, 449}}},
        {"diagonal upward from y = 450", at(10, 450), at(13, 447), {{11, 449}, {12, 448}}},
        {"steep from x = 800",
         at(800, 0),
         at(798, 10),
         {{799, 1}, {799, 2}, {799, 3}, {799, 4}, {799, 5}, {798, 6}, {798, 7}, {798, 8}, {798, 9}}},
        {"steep staying on x = 800", at(800, 0), at(799, 300), {}},
        {"shallow from y = 450",
         at(0, 450),
         at(10, 448),
         {{1, 449}, {2, 449}, {3, 449}, {4, 449}, {5, 449}, {6, 448}, {7, 448}, {8, 448}, {9, 448}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        drawShadedLine(c.a, c.b);
        std::vector<Drawn> expected;
        for (const Pixel& p : c.pixels) expected.push_back({p.x, p.y, 0x00C86432u, 10 * 256});
        // The table lists pixels in path order while drawn() returns buffer order. The upward
        // diagonal (0, 10), (1, 9), (2, 8) becomes (2, 8), (1, 9), (0, 10).
        std::sort(expected.begin(), expected.end(), [](const Drawn& l, const Drawn& r) {
            return l.y * FrameWidth + l.x < r.y * FrameWidth + r.x;
        });
        EXPECT_EQ(drawn(), expected);
    }
}

struct ShadingCase {
    const char* name;
    LineEndpoint a, b;
    std::vector<Drawn> pixels; // in buffer order
};

// Pixel k has channel (start * 256 + k * step) >> 8, while depth is stored unshifted in 24.8. In
// the last case blue runs 2560, 3413, 4266, which gives 10, 13, 16.
TEST_F(ShadedLine, ShadesFromPWithTruncatedSteps) {
    const std::vector<ShadingCase> cases = {
        // (255 * 256) / 4 = 16320 per pixel.
        {"red over four pixels",
         {0, 0, 10, 0, 0, 0},
         {4, 0, 10, 255, 0, 0},
         {{0, 0, 0x00000000u, 2560},
          {1, 0, 0x003F0000u, 2560},
          {2, 0, 0x007F0000u, 2560},
          {3, 0, 0x00BF0000u, 2560}}},
        {"starts from the endpoint at x = 10 when given second",
         {13, 20, 10, 255, 0, 0},
         {10, 20, 10, 0, 0, 0},
         {{10, 20, 0x00000000u, 2560}, {11, 20, 0x00550000u, 2560}, {12, 20, 0x00AA0000u, 2560}}},
        {"vertical shaded from y = 3",
         {5, 7, 10, 0, 70, 0},
         {5, 3, 10, 0, 30, 0},
         {{5, 3, 0x00001E00u, 2560},
          {5, 4, 0x00002800u, 2560},
          {5, 5, 0x00003200u, 2560},
          {5, 6, 0x00003C00u, 2560}}},
        {"depth steps by 256 per pixel",
         {0, 0, 10, 1, 2, 3},
         {4, 0, 14, 1, 2, 3},
         {{0, 0, 0x00010203u, 2560},
          {1, 0, 0x00010203u, 2816},
          {2, 0, 0x00010203u, 3072},
          {3, 0, 0x00010203u, 3328}}},
        // Blue step (10 * 256) / 3 = 853; depth step (-3 * 256) / 3 = -256.
        {"diagonal starts from P",
         {3, 3, -3, 0, 0, 20},
         {0, 0, 0, 0, 0, 10},
         {{0, 0, 0x0000000Au, 0}, {1, 1, 0x0000000Du, -256}, {2, 2, 0x00000010u, -512}}},
    };
    for (const ShadingCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        drawShadedLine(c.a, c.b);
        EXPECT_EQ(drawn(), c.pixels);
    }
}

// Pixel 10 meets the cleared depth and serves as the plain passing case. Pixel 12 lies beyond the
// rejected pixel 11, so it also shows that the walk continues after a failure.
TEST_F(ShadedLine, DrawsOnlyWhereTheStoredDepthIsGreater) {
    DepthBuffer[20 * FrameWidth + 11] = 10 * 256;     // equal: fails
    DepthBuffer[20 * FrameWidth + 12] = 10 * 256 + 1; // greater: passes
    drawShadedLine(at(10, 20), at(13, 20));
    EXPECT_EQ(FrameBuffer[20 * FrameWidth + 10], 0x00C86432u);
    EXPECT_EQ(FrameBuffer[20 * FrameWidth + 11], Untouched);
    EXPECT_EQ(DepthBuffer[20 * FrameWidth + 11], 10 * 256);
    EXPECT_EQ(FrameBuffer[20 * FrameWidth + 12], 0x00C86432u);
    EXPECT_EQ(DepthBuffer[20 * FrameWidth + 12], 10 * 256);
}

// Endpoints anywhere, many of them on or near the borders: nothing may be written outside
// the buffers (the sanitized programs check every access).
TEST_F(ShadedLine, ExtremeEndpointsStayInsideTheBuffers) {
    CornerRandom random{0x6C696E65u};
    const auto coordinate = [&random](int size) -> int16_t {
        // Half of the values come from the remainder, 0 to size + 2, less 1: for a width of 800
        // that is -1 to 801, just past the accepted 0 to 800 on both sides.
        return (random.next() & 1) ? random.coordinate(size)
                                   : static_cast<int16_t>(static_cast<int>(random.next() % (size + 3)) - 1);
    };
    for (int i = 0; i < 20000; ++i) {
        LineEndpoint e[2];
        for (LineEndpoint& p : e) {
            // Only depth and colour are taken from the corner; its position is replaced by the
            // coordinates drawn above.
            const ScreenVertex c = random.corner();
            p = {coordinate(FrameWidth), coordinate(FrameHeight), c.depth, c.red, c.green, c.blue};
        }
        drawShadedLine(e[0], e[1]);
    }
    for (int i = 0; i < FramePixels; ++i)
        if (DepthBuffer[i] != FixedDepthClear) {
            // The top byte must stay 0 whatever the corner colours were. Pixels still at the clear
            // depth are skipped because they hold the fill colour.
            ASSERT_EQ(FrameBuffer[i] >> 24, 0u);
        }
}

} // namespace
