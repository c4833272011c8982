// The rotation and the projection of the model: the vertices and normals turned by the
// program's rotation form, and each face corner projected to the screen with the attributes its
// mode needs, rounded as the pixel rules say. Written once for the one-thread frame and the
// banded one (frame/bands.cpp), inline so that each loop over the vertices and faces is one.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "lighting/tables.h"
#include "model/mesh.h"
#include "raster/skeleton.h"
#include "screen/screen.h"
#include "variants/variant.h"

alignas(16) extern Vector3f RotatedVertices[MaxVertices];
alignas(16) extern Vector3f RotatedNormals[MaxVertices];

inline constexpr uint32_t AngleStepBits = 0x3CC90FDA; // one ulp below the float nearest pi/128
// ZoomScale widened once per frame, before its corners are projected.
extern double FrameZoom;

// Rotation of one point by the program's rotation form (form A, or form B in the SSE2 program).
#if defined(FACETLAB_ROTATION_FORM_A)
// Form A: every product and sum in single precision. Each step forms its four products in one
// packed multiplication; the horizontal addition of (a, -b, c, d) gives a - b and c + d, which
// equal the single-precision difference and sum exactly.
#if FACETLAB_HAS_NEON
// NEON's pairwise addition (faddp) adds the pairs of haddps, lanes 0 + 1 and 2 + 3.
inline float32x4_t fourFloats(float a, float b, float c, float d) {
    const float lanes[4] = {a, b, c, d};
    return vld1q_f32(lanes);
}
inline Vector3f rotatePoint(const Vector3f& p, float co, float si) {
    const float32x4_t first = vmulq_f32(fourFloats(p.z, p.y, p.y, p.z), fourFloats(co, -si, co, si));
    const float32x4_t firstSums = vpaddq_f32(first, first); // co z - si y, co y + si z
    const float y1 = vgetq_lane_f32(firstSums, 0);
    const float z1 = vgetq_lane_f32(firstSums, 1);
    const float32x4_t second = vmulq_f32(fourFloats(p.x, z1, p.x, z1), fourFloats(si, co, co, -si));
    const float32x4_t secondSums = vpaddq_f32(second, second); // si x + co z1, co x - si z1
    return {vgetq_lane_f32(secondSums, 0), y1, vgetq_lane_f32(secondSums, 1)};
}
#else
inline Vector3f rotatePoint(const Vector3f& p, float co, float si) {
    const __m128 first = _mm_mul_ps(_mm_setr_ps(p.z, p.y, p.y, p.z), _mm_setr_ps(co, -si, co, si));
    const __m128 firstSums = _mm_hadd_ps(first, first); // co z - si y, co y + si z
    const float y1 = _mm_cvtss_f32(firstSums);
    const float z1 = _mm_cvtss_f32(_mm_shuffle_ps(firstSums, firstSums, _MM_SHUFFLE(1, 1, 1, 1)));
    const __m128 second = _mm_mul_ps(_mm_setr_ps(p.x, z1, p.x, z1), _mm_setr_ps(si, co, co, -si));
    const __m128 secondSums = _mm_hadd_ps(second, second); // si x + co z1, co x - si z1
    const float x2 = _mm_cvtss_f32(secondSums);
    const float z2 = _mm_cvtss_f32(_mm_shuffle_ps(secondSums, secondSums, _MM_SHUFFLE(1, 1, 1, 1)));
    return {x2, y1, z2};
}
#endif
// The y of rotatePoint alone: the same two single-precision products and their sum, which the
// packed multiplication and the horizontal addition round exactly as scalar operations do.
inline float rotatedY(const Vector3f& p, float co, float si) {
    const float zCo = p.z * co, yNegSi = p.y * -si;
    return zCo + yNegSi;
}
#else
// Form B: each result formed in double from the float inputs and rounded when stored; the
// second step uses the rounded z1.
inline Vector3f rotatePoint(const Vector3f& p, float co, float si) {
    const double c = co, s = si;
    const float y1 = static_cast<float>(c * p.y + s * p.z);
    const float z1 = static_cast<float>(c * p.z - s * p.y);
    const float x2 = static_cast<float>(c * p.x - s * z1);
    const float z2 = static_cast<float>(s * p.x + c * z1);
    return {x2, y1, z2};
}
// The y of rotatePoint alone, by the same double expression.
inline float rotatedY(const Vector3f& p, float co, float si) {
    const double c = co, s = si;
    return static_cast<float>(c * p.y + s * p.z);
}
#endif

// Conversion of an extended-precision attribute to a signed 16-bit value, rounding to nearest
// even; anything outside -32768..32767, NaN included, becomes -32768.
inline int16_t roundToInt16(double value) {
    // cvtsd2si rounds by the MXCSR mode, nearest even (nothing changes it); NaN and values beyond
    // the int32 range give 0x80000000, which the range test maps to -32768 like any value
    // outside -32768..32767.
    const int32_t r = _mm_cvtsd_si32(_mm_set_sd(value));
    return static_cast<uint32_t>(r) + 32768u > 65535u ? INT16_MIN : static_cast<int16_t>(r);
}

// A position in a 512 x 512 lookup table (column, row), as the corners carry it.
struct TableCoord {
    int16_t column, row;
};

// Two values at once (lanes 0 and 1), each rounded as roundToInt16 rounds one: cvtpd2dq rounds
// by the MXCSR mode like cvtsd2si and gives 0x80000000 for NaN and the int32 overflows; every
// lane outside -32768..32767 becomes -32768, after which the saturating pack is exact. Lane 0
// lands in the low 16 bits.
// The pair in 16-bit lanes 0 and 1 of a vector whose other lanes are 0.
inline __m128i roundPairToInt16Lanes(__m128d values) {
    const __m128i r = _mm_cvtpd_epi32(values);
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(r, _mm_set1_epi32(32767)), _mm_cmplt_epi32(r, _mm_set1_epi32(-32768)));
    const __m128i clamped =
        _mm_or_si128(_mm_andnot_si128(outside, r), _mm_and_si128(outside, _mm_set1_epi32(-32768)));
    return _mm_packs_epi32(clamped, _mm_setzero_si128());
}
inline uint32_t roundPairToInt16(__m128d values) {
    return static_cast<uint32_t>(_mm_cvtsi128_si32(roundPairToInt16Lanes(values)));
}
// x and y of a vector widened to double: exact.
inline __m128d widenXY(const Vector3f& v) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(&v))));
}
// The table position of a normal's (x, y) in double, both lanes at once: x * 255 + 255 and
// y * 255 + 255, each product and sum rounded as in scalar double arithmetic.
inline __m128d tablePosition(__m128d xy) {
    const __m128d scale = _mm_set1_pd(255.0);
    return _mm_add_pd(_mm_mul_pd(xy, scale), scale);
}
inline TableCoord pairToTable(__m128d xy) {
    const uint32_t packed = roundPairToInt16(tablePosition(xy));
    return {static_cast<int16_t>(packed & 0xFFFFu), static_cast<int16_t>(packed >> 16)};
}

// Lookup-table position of a normal's x and y: column = x * 255 + 255, row = y * 255 + 255,
// each rounded by roundToInt16. The same pair is a corner's EnvCoord (column first).
inline TableCoord normalToTable(double nx, double ny) {
    return pairToTable(_mm_setr_pd(nx, ny));
}

// Index of a table position in a 512 x 512 table; wrapped so that no position leaves the table.
inline uint32_t tableIndex(TableCoord c) {
    // Unsigned, so that the -32768 of a NaN or huge normal wraps instead of overflowing.
    const uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(c.row));
    const uint32_t column = static_cast<uint32_t>(static_cast<int32_t>(c.column));
    return (row * TableSize + column) & (TableEntries - 1u);
}

// What a mode's corners carry besides screen x and y.
enum CornerNeeds : unsigned {
    NeedDepth = 1,      // 16-bit integer depth
    NeedFloatDepth = 2, // float depth (the modes whose depth format is Float)
    NeedShade = 4,      // blue, green, red of ShadeColour
    NeedTexCoord = 8,   // u, v from VertexTexCoords
    NeedEnv = 16,       // envU, envV = EnvCoord
    NeedEnvAsTex = 32,  // u, v = EnvCoord (mode 2)
};

// Writes one corner; shade is its ShadeColour, for the modes that need it (looked up
// beforehand). Fields the mode does not use are 0. The corner takes two stores, its eight
// 16-bit fields (x, y, depth, blue, green, red, u, v) as one vector and envU, envV and the float
// depth as one 64-bit value, not a store per field: each store needs a store-buffer entry, and
// while a masked-store program draws, that buffer is mostly full of slowly draining byte-masked
// stores (a store per field cost those programs a twentieth of the Gouraud frame).
static_assert(offsetof(ScreenVertex, depth) == 4 && offsetof(ScreenVertex, blue) == 6 &&
              offsetof(ScreenVertex, u) == 12 && offsetof(ScreenVertex, envU) == 16 &&
              offsetof(ScreenVertex, floatDepth) == 20 && sizeof(ScreenVertex) == 24);
template <unsigned Needs>
inline void writeCorner(ScreenVertex& out, uint16_t vertex, uint32_t shade = 0) {
    const Vector3f& p = RotatedVertices[vertex];
    // Each product of two floats is exact in double; the sum is the one rounding before the
    // conversion to an integer (or to float for the float depth).
    __m128i head = roundPairToInt16Lanes(_mm_add_pd(_mm_mul_pd(widenXY(p), _mm_set1_pd(FrameZoom)),
                                                    _mm_setr_pd(ScreenCentreX, ScreenCentreY)));
    __m128i tail = _mm_setzero_si128();
    if constexpr ((Needs & NeedDepth) != 0)
        head = _mm_insert_epi16(head, roundToInt16(p.z * FrameZoom + 1000.0), 2);
    if constexpr ((Needs & NeedFloatDepth) != 0) {
        const float depth = static_cast<float>(p.z * FrameZoom + 1000.0);
        tail = _mm_slli_si128(_mm_castps_si128(_mm_set_ss(depth)), 4);
    }
    if constexpr ((Needs & NeedShade) != 0) {
        // Blue, green, red widened to 16 bits, into lanes 3, 4, 5.
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(shade & 0xFFFFFFu));
        head = _mm_or_si128(head, _mm_slli_si128(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), 6));
    }
    if constexpr ((Needs & (NeedEnv | NeedEnvAsTex)) != 0) {
        // Column and row of the table position in lanes 0 and 1.
        const __m128i t = roundPairToInt16Lanes(tablePosition(widenXY(RotatedNormals[vertex])));
        if constexpr ((Needs & NeedEnv) != 0) tail = _mm_or_si128(tail, t);
        if constexpr ((Needs & NeedEnvAsTex) != 0) head = _mm_or_si128(head, _mm_slli_si128(t, 12));
    }
    if constexpr ((Needs & NeedTexCoord) != 0) {
        const __m128i uv = _mm_cvtsi32_si128(std::bit_cast<int>(VertexTexCoords[vertex]));
        head = _mm_or_si128(head, _mm_slli_si128(uv, 12));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&out), head);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(&out.envU), tail);
}
template <unsigned Needs>
inline ScreenVertex corner(uint16_t vertex, uint32_t shade = 0) {
    ScreenVertex c;
    writeCorner<Needs>(c, vertex, shade);
    return c;
}

// ShadeMap index of the face's mean normal (not renormalised).
inline uint32_t faceColourIndex(const Face& f) {
    const Vector3f& a = RotatedNormals[f.a];
    const Vector3f& b = RotatedNormals[f.b];
    const Vector3f& c = RotatedNormals[f.c];
    // (x, y) of the three summed and divided by 3 in double, both lanes at once.
    const __m128d sum = _mm_add_pd(_mm_add_pd(widenXY(a), widenXY(b)), widenXY(c));
    return tableIndex(pairToTable(_mm_div_pd(sum, _mm_set1_pd(3.0))));
}

// The rotation of a step (RotationStep): step x AngleStep is exact in double; cos and sin are
// rounded to float once.
struct Rotation {
    float co, si;
};
inline Rotation rotationAt(int32_t step) {
    const double theta = static_cast<double>(step) * std::bit_cast<float>(AngleStepBits);
    return {static_cast<float>(std::cos(theta)), static_cast<float>(std::sin(theta))};
}
// Vertices and normals begin .. end - 1.
inline void rotateVertices(int begin, int end, Rotation r) {
    for (int i = begin; i < end; ++i) RotatedVertices[i] = rotatePoint(ModelVertices[i], r.co, r.si);
    for (int i = begin; i < end; ++i) RotatedNormals[i] = rotatePoint(VertexNormals[i], r.co, r.si);
}
