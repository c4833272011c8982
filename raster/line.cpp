#include "raster/line.h"

#include <cstdlib>

#include "raster/skeleton.h"
#include "screen/screen.h"
#include "variants/variant.h"

namespace {

// Depth, blue, green, red in 24.8 as one vector, with their per-pixel steps over n pixels.
struct LineShading {
    __m128i value;
    __m128i step;
};

// Starts at P; each step is ((Q - P) * 256) / n, truncating toward zero.
LineShading lineShading(const LineEndpoint& p, const LineEndpoint& q, int n) {
    const auto step = [n](int from, int to) { return ((to - from) * 256) / n; };
    return {_mm_setr_epi32(p.z * 256, p.blue * 256, p.green * 256, p.red * 256),
            _mm_setr_epi32(step(p.z, q.z), step(p.blue, q.blue), step(p.green, q.green), step(p.red, q.red))};
}

void stepShading(LineShading& s) {
    s.value = _mm_add_epi32(s.value, s.step);
}

// Draws the pixel at index, on the given row, where the stored depth is strictly greater, then
// steps the values. A banded pass only steps past the pixels of rows outside its band.
template <class Pass>
void shadePixel(int row, int index, LineShading& s, Pass pass) {
    if (!inBand(pass, row)) return stepShading(s);
    const int32_t depth = _mm_cvtsi128_si32(s.value);
    countWork<Pass>([&](Workload& w) {
        ++w.linePixels;
        countSingle(w, DepthBuffer[index] > depth);
    });
    if (DepthBuffer[index] > depth) {
        DepthBuffer[index] = depth;
        // Bytes depth, blue, green, red after the packs; dropping the depth byte leaves
        // blue, green, red and an alpha byte of 0.
        const __m128i channels = _mm_srai_epi32(s.value, 8);
        const __m128i words = _mm_packs_epi32(channels, channels);
        FrameBuffer[index] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(words, words))) >> 8;
    }
    stepShading(s);
}

// Each direction has its own loop. P is where a line starts; Q itself is never drawn.
// Endpoints may lie on x = 800 or y = 450: pixels there fall outside the buffers and are
// skipped while the shading still steps. A setup pass stops before the loop.

// The pixels k of [begin, end) on row row0 + k * rowStep (rowStep 1 or -1) that lie in the
// band of a banded pass: begin and end narrowed to them, and the shading advanced to the new
// begin in one wrapping product, which equals that many steps. Other passes keep every pixel.
template <class Pass>
void bandPixels(int row0, int rowStep, int& begin, int& end, LineShading& s, [[maybe_unused]] Pass pass) {
    if constexpr (Pass::Banded) {
        const int top = firstRow(pass), bottom = endRow(pass);
        const int toTop = rowStep > 0 ? top - row0 : row0 - (bottom - 1);
        const int toBottom = rowStep > 0 ? bottom - row0 : row0 - top + 1;
        const int newBegin = std::max(begin, toTop);
        end = std::max(newBegin, std::min(end, toBottom));
        s.value = _mm_add_epi32(s.value, wrapMulLanes(s.step, newBegin - begin));
        begin = newBegin;
    }
}

// Whether the pass goes on to the pixels; otherwise the set-up's values are kept for it.
template <class Pass>
bool drawsPixels(const LineShading& s, int n) {
    if constexpr (Pass::Through == FrameStage::Spans) return true;
    keepValues(s, n);
    return false;
}

template <class Pass>
void drawVertical(const LineEndpoint& a, const LineEndpoint& b, Pass pass) {
    const LineEndpoint& p = a.y < b.y ? a : b;
    const LineEndpoint& q = a.y < b.y ? b : a;
    const int n = q.y - p.y;
    if (n == 0 || p.x >= FrameWidth) return;
    LineShading s = lineShading(p, q, n);
    if (!drawsPixels<Pass>(s, n)) return;
    int k = 0, end = n;
    bandPixels(p.y, 1, k, end, s, pass);
    for (int index = (p.y + k) * FrameWidth + p.x; k < end; ++k, index += FrameWidth)
        shadePixel(p.y + k, index, s, pass);
}

template <class Pass>
void drawHorizontal(const LineEndpoint& a, const LineEndpoint& b, Pass pass) {
    const LineEndpoint& p = a.x < b.x ? a : b;
    const LineEndpoint& q = a.x < b.x ? b : a;
    const int n = q.x - p.x;
    if (p.y >= FrameHeight) return;
    LineShading s = lineShading(p, q, n);
    if (!drawsPixels<Pass>(s, n)) return;
    for (int k = 0, index = p.y * FrameWidth + p.x; k < n; ++k, ++index) shadePixel(p.y, index, s, pass);
}

template <class Pass>
void drawDiagonal(const LineEndpoint& a, const LineEndpoint& b, Pass pass) {
    const LineEndpoint& p = a.x < b.x ? a : b;
    const LineEndpoint& q = a.x < b.x ? b : a;
    const int n = q.x - p.x;
    const int rowStep = q.y > p.y ? 1 : -1;
    const int advance = rowStep * FrameWidth + 1;
    LineShading s = lineShading(p, q, n);
    if (!drawsPixels<Pass>(s, n)) return;
    int k = 0, end = n;
    if (p.y >= FrameHeight) { // runs upward from row 450: only its first pixel is outside
        stepShading(s);
        k = 1;
    }
    bandPixels(p.y, rowStep, k, end, s, pass);
    int row = p.y + k * rowStep;
    for (int index = p.y * FrameWidth + p.x + k * advance; k < end; ++k, row += rowStep, index += advance)
        shadePixel(row, index, s, pass);
}

template <class Pass>
void drawSteep(const LineEndpoint& a, const LineEndpoint& b, Pass pass) {
    const LineEndpoint& p = a.y < b.y ? a : b;
    const LineEndpoint& q = a.y < b.y ? b : a;
    const int n = q.y - p.y;
    const int32_t xStep = ((q.x - p.x) * 256) / n;
    LineShading s = lineShading(p, q, n);
    if (!drawsPixels<Pass>(s, n)) return;
    int k = 0, end = n;
    bandPixels(p.y, 1, k, end, s, pass);
    int32_t x = wrapAdd(p.x * 256, wrapMul(xStep, k));
    for (int rowStart = (p.y + k) * FrameWidth; k < end; ++k, rowStart += FrameWidth, x += xStep) {
        const int column = x >> 8;
        if (column < FrameWidth)
            shadePixel(p.y + k, rowStart + column, s, pass);
        else
            stepShading(s);
    }
}

template <class Pass>
void drawShallow(const LineEndpoint& a, const LineEndpoint& b, Pass pass) {
    const LineEndpoint& p = a.x < b.x ? a : b;
    const LineEndpoint& q = a.x < b.x ? b : a;
    const int n = q.x - p.x;
    const int32_t yStep = ((q.y - p.y) * 256) / n;
    LineShading s = lineShading(p, q, n);
    if (!drawsPixels<Pass>(s, n)) return;
    int32_t y = p.y * 256;
    for (int k = 0, column = p.x; k < n; ++k, ++column, y += yStep) {
        const int row = y >> 8;
        if (row < FrameHeight)
            shadePixel(row, row * FrameWidth + column, s, pass);
        else
            stepShading(s);
    }
}

template <class Pass>
void drawLine(const LineEndpoint& p1, const LineEndpoint& p2, Pass pass) {
    if (p1.x == p2.x) return drawVertical(p1, p2, pass);
    if (p1.y == p2.y) return drawHorizontal(p1, p2, pass);
    const int dx = std::abs(p2.x - p1.x);
    const int dy = std::abs(p2.y - p1.y);
    if (dx == dy) return drawDiagonal(p1, p2, pass);
    if (dx < dy) return drawSteep(p1, p2, pass);
    drawShallow(p1, p2, pass);
}

} // namespace

template <class Pass>
void drawShadedLine(const LineEndpoint& p1, const LineEndpoint& p2, Pass pass) {
    countWork<Pass>([](Workload& w) { ++w.faces; });
    if (p1.x < 0 || p1.y < 0 || p2.x < 0 || p2.y < 0 || p1.x > FrameWidth || p2.x > FrameWidth ||
        p1.y > FrameHeight || p2.y > FrameHeight) {
        countWork<Pass>([](Workload& w) { ++w.rejectedByMode; });
        return;
    }
    [[maybe_unused]] uint64_t testedBefore = 0;
    countWork<Pass>([&](Workload& w) { testedBefore = w.pixelsTested; });
    drawLine(p1, p2, pass);
    // A line with no pixel in the buffers (the two endpoints equal, or on the far borders).
    countWork<Pass>([&](Workload& w) {
        if (w.pixelsTested == testedBefore)
            ++w.clipped;
        else
            ++w.lines;
    });
}
FACETLAB_RASTER_PASSES(drawShadedLine, const LineEndpoint&, const LineEndpoint&);
