// Per-program techniques of the grouped span paths: how a group of four pixels whose depth
// test passed in some lanes is written, and how four texels are fetched into one vector.
#pragma once

#include <cstdint>

#include "variants/variant.h"

// Writes colours and depths of the lanes whose mask is all ones; the other lanes of both
// buffers keep what they hold. Blend writes (SSE4.1) read, blend and rewrite the whole group;
// masked writes store only the passing bytes with the (non-temporal) byte-masked store, also
// when all four lanes pass: the cost of that store is what the SSE2 and SSE3 programs are there
// to measure. The lane-masked programs draw groups of four only where a span takes them
// (product lanes 4), and blend them as the AVX program does. The ARM programs select per lane
// (bsl, on the mask's bits), reading and rewriting the whole group as the blend does.
inline void writeGroup(uint32_t* colour, int32_t* depth, __m128i pass, __m128i colours, __m128i depths) {
#if defined(FACETLAB_GROUP_WRITES_SELECT)
    const uint32x4_t mask = simde__m128i_to_neon_u32(pass);
    vst1q_u32(colour, vbslq_u32(mask, simde__m128i_to_neon_u32(colours), vld1q_u32(colour)));
    vst1q_s32(depth, vbslq_s32(mask, simde__m128i_to_neon_i32(depths), vld1q_s32(depth)));
#elif defined(FACETLAB_GROUP_WRITES_BLEND) || defined(FACETLAB_GROUP_WRITES_LANEMASK)
    __m128i* c = reinterpret_cast<__m128i*>(colour);
    __m128i* d = reinterpret_cast<__m128i*>(depth);
    _mm_storeu_si128(c, _mm_blendv_epi8(_mm_loadu_si128(c), colours, pass));
    _mm_storeu_si128(d, _mm_blendv_epi8(_mm_loadu_si128(d), depths, pass));
#else
    _mm_maskmoveu_si128(colours, pass, reinterpret_cast<char*>(colour));
    _mm_maskmoveu_si128(depths, pass, reinterpret_cast<char*>(depth));
#endif
}

// Four independent table reads, one per lane of index. SSE4.1 and NEON insert them lane by
// lane; SSE2 collects them in a 16-byte aligned scratch block on the stack (so each thread that
// draws a band has its own, and a span that gathers from two tables keeps both).
template <int Slot = 0>
inline __m128i gatherTexels(const uint32_t* table, __m128i index) {
#if FACETLAB_HAS_NEON
    const uint32x4_t i = simde__m128i_to_neon_u32(index);
    uint32x4_t v = vld1q_dup_u32(table + vgetq_lane_u32(i, 0));
    v = vld1q_lane_u32(table + vgetq_lane_u32(i, 1), v, 1);
    v = vld1q_lane_u32(table + vgetq_lane_u32(i, 2), v, 2);
    v = vld1q_lane_u32(table + vgetq_lane_u32(i, 3), v, 3);
    return simde__m128i_from_neon_u32(v);
#elif FACETLAB_HAS_SSE41
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(table[static_cast<uint32_t>(_mm_cvtsi128_si32(index))]));
    v = _mm_insert_epi32(v, static_cast<int>(table[static_cast<uint32_t>(_mm_extract_epi32(index, 1))]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(table[static_cast<uint32_t>(_mm_extract_epi32(index, 2))]), 2);
    v = _mm_insert_epi32(v, static_cast<int>(table[static_cast<uint32_t>(_mm_extract_epi32(index, 3))]), 3);
    return v;
#else
    alignas(16) uint32_t lanes[4];
    alignas(16) uint32_t scratch[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), index);
    scratch[0] = table[lanes[0]];
    scratch[1] = table[lanes[1]];
    scratch[2] = table[lanes[2]];
    scratch[3] = table[lanes[3]];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(scratch));
#endif
}

#if FACETLAB_MASKED_TAIL
// Groups of GroupLanes pixels for the AVX2 and AVX-512 programs: one vector type GroupVector of
// 32-bit lanes, a lane mask GroupMask (a vector of all-ones lanes with AVX2, a mask register with
// AVX-512) and the few operations the span fills need, written once per width so that the fills
// are written once. Every operation works lane by lane or within each 128-bit quarter (the packs
// and unpacks), so a quarter holds four adjacent pixels exactly as a 128-bit group does.
//
// Full groups are written with lane-masked stores, which keep the cache (unlike the byte-masked
// store of the SSE2 programs) and leave the failing lanes untouched; a measurement build
// (-DFACETLAB_MEASURE_BLEND) reads, blends and rewrites them instead. The last group of a span,
// full or not, always goes through the masks: a masked load reads no depth beyond the span's end
// and a masked store writes none, so nothing outside the span (the next row may be another
// thread's band, or lie past the buffers) is touched.
#if defined(FACETLAB_MEASURE_BLEND)
inline constexpr bool UsesGroupBlend = true;
#else
inline constexpr bool UsesGroupBlend = false;
#endif

// GroupLanes as a shift: lane values advance by step << GroupShift per group.
inline constexpr int GroupShift = GroupLanes == 16 ? 4 : GroupLanes == 8 ? 3 : 2;

#if FACETLAB_HAS_AVX512 && FACETLAB_GROUP_LANES == 16
using GroupVector = __m512i;
using GroupFloats = __m512;
using GroupMask = __mmask16;
inline GroupVector groupSet1(int32_t v) {
    return _mm512_set1_epi32(v);
}
inline GroupFloats groupSet1f(float v) {
    return _mm512_set1_ps(v);
}
inline GroupVector groupIota() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
inline GroupFloats groupIotaf() {
    return _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
inline GroupMask groupFirstLanes(int n) {
    return static_cast<GroupMask>((1u << n) - 1u);
}
inline bool groupAny(GroupMask m) {
    return m != 0;
}
inline int groupBits(GroupMask m) {
    return m;
}
inline GroupVector groupAdd(GroupVector a, GroupVector b) {
    return _mm512_add_epi32(a, b);
}
inline GroupFloats groupAddf(GroupFloats a, GroupFloats b) {
    return _mm512_add_ps(a, b);
}
inline GroupFloats groupMulf(GroupFloats a, GroupFloats b) {
    return _mm512_mul_ps(a, b);
}
inline GroupVector groupMul(GroupVector a, GroupVector b) {
    return _mm512_mullo_epi32(a, b);
}
inline GroupVector groupAnd(GroupVector a, GroupVector b) {
    return _mm512_and_si512(a, b);
}
template <int N>
inline GroupVector groupSll(GroupVector a) {
    return _mm512_slli_epi32(a, N);
}
template <int N>
inline GroupVector groupSra(GroupVector a) {
    return _mm512_srai_epi32(a, N);
}
inline GroupVector groupLoad(const void* p) {
    return _mm512_loadu_si512(p);
}
inline GroupFloats groupLoadf(const void* p) {
    return _mm512_loadu_ps(p);
}
inline GroupVector groupLoadMasked(const void* p, GroupMask m) {
    return _mm512_maskz_loadu_epi32(m, p);
}
inline GroupFloats groupLoadMaskedf(const void* p, GroupMask m) {
    return _mm512_maskz_loadu_ps(m, p);
}
inline void groupStore(void* p, GroupVector v) {
    _mm512_storeu_si512(p, v);
}
inline void groupStoreMasked(void* p, GroupMask m, GroupVector v) {
    _mm512_mask_storeu_epi32(p, m, v);
}
inline GroupVector groupBlend(GroupVector old, GroupVector v, GroupMask m) {
    return _mm512_mask_blend_epi32(m, old, v);
}
inline GroupMask groupGreater(GroupVector a, GroupVector b) {
    return _mm512_cmpgt_epi32_mask(a, b);
}
inline GroupMask groupGreaterf(GroupFloats a, GroupFloats b) {
    return _mm512_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
inline GroupMask groupAndMask(GroupMask a, GroupMask b) {
    return a & b;
}
inline GroupVector groupFromFloats(GroupFloats v) {
    return _mm512_castps_si512(v);
}
// The texels of the lanes of m (the others 0) in a group whose first `lanes` lanes lie within the
// span (m holds none beyond them); every index lies within the table. A gather costs about as
// much per lane whether the lane is masked or not, so where the span has only 8 lanes left the
// 256-bit gather runs (groupTexels reads four or fewer one by one). The width follows the span's
// lanes, known as soon as its columns are, not the depth test's mask: a mispredicted choice then
// costs a short restart instead of everything issued after the depth loads.
inline GroupVector groupGather(const uint32_t* table, GroupVector index, GroupMask m, int lanes) {
    if (lanes <= 8)
        return _mm512_zextsi256_si512(_mm256_mmask_i32gather_epi32(
            _mm256_setzero_si256(), static_cast<__mmask8>(m), _mm512_castsi512_si256(index), table, 4));
    return _mm512_mask_i32gather_epi32(_mm512_setzero_si512(), m, index, table, 4);
}
// The first four lanes as a 128-bit vector, and a 128-bit vector as the first four lanes (the
// others 0).
inline __m128i groupLowQuarter(GroupVector v) {
    return _mm512_castsi512_si128(v);
}
inline GroupVector groupFromLowQuarter(__m128i v) {
    return _mm512_zextsi128_si512(v);
}
inline GroupVector groupPacks32(GroupVector a, GroupVector b) {
    return _mm512_packs_epi32(a, b);
}
inline GroupVector groupPackus16(GroupVector a, GroupVector b) {
    return _mm512_packus_epi16(a, b);
}
inline GroupVector groupUnpackLo16(GroupVector a, GroupVector b) {
    return _mm512_unpacklo_epi16(a, b);
}
inline GroupVector groupUnpackHi16(GroupVector a, GroupVector b) {
    return _mm512_unpackhi_epi16(a, b);
}
inline GroupVector groupUnpackLo32(GroupVector a, GroupVector b) {
    return _mm512_unpacklo_epi32(a, b);
}
inline GroupVector groupUnpackHi32(GroupVector a, GroupVector b) {
    return _mm512_unpackhi_epi32(a, b);
}
inline GroupVector groupUnpackLo8(GroupVector a, GroupVector b) {
    return _mm512_unpacklo_epi8(a, b);
}
inline GroupVector groupUnpackHi8(GroupVector a, GroupVector b) {
    return _mm512_unpackhi_epi8(a, b);
}
inline GroupVector groupMul16(GroupVector a, GroupVector b) {
    return _mm512_mullo_epi16(a, b);
}
template <int N>
inline GroupVector groupSrl16(GroupVector a) {
    return _mm512_srli_epi16(a, N);
}
inline GroupVector groupZero() {
    return _mm512_setzero_si512();
}

#elif FACETLAB_HAS_AVX512 && FACETLAB_GROUP_LANES == 4
// 128-bit groups with AVX-512's mask registers: only for the measurement build.
using GroupVector = __m128i;
using GroupFloats = __m128;
using GroupMask = __mmask8;
inline GroupVector groupSet1(int32_t v) {
    return _mm_set1_epi32(v);
}
inline GroupFloats groupSet1f(float v) {
    return _mm_set1_ps(v);
}
inline GroupVector groupIota() {
    return _mm_setr_epi32(0, 1, 2, 3);
}
inline GroupFloats groupIotaf() {
    return _mm_setr_ps(0, 1, 2, 3);
}
inline GroupMask groupFirstLanes(int n) {
    return static_cast<GroupMask>((1u << n) - 1u);
}
inline bool groupAny(GroupMask m) {
    return m != 0;
}
inline int groupBits(GroupMask m) {
    return m;
}
inline GroupVector groupAdd(GroupVector a, GroupVector b) {
    return _mm_add_epi32(a, b);
}
inline GroupFloats groupAddf(GroupFloats a, GroupFloats b) {
    return _mm_add_ps(a, b);
}
inline GroupFloats groupMulf(GroupFloats a, GroupFloats b) {
    return _mm_mul_ps(a, b);
}
inline GroupVector groupMul(GroupVector a, GroupVector b) {
    return _mm_mullo_epi32(a, b);
}
inline GroupVector groupAnd(GroupVector a, GroupVector b) {
    return _mm_and_si128(a, b);
}
template <int N>
inline GroupVector groupSll(GroupVector a) {
    return _mm_slli_epi32(a, N);
}
template <int N>
inline GroupVector groupSra(GroupVector a) {
    return _mm_srai_epi32(a, N);
}
inline GroupVector groupLoad(const void* p) {
    return _mm_loadu_si128(static_cast<const __m128i*>(p));
}
inline GroupFloats groupLoadf(const void* p) {
    return _mm_loadu_ps(static_cast<const float*>(p));
}
inline GroupVector groupLoadMasked(const void* p, GroupMask m) {
    return _mm_maskz_loadu_epi32(m, p);
}
inline GroupFloats groupLoadMaskedf(const void* p, GroupMask m) {
    return _mm_maskz_loadu_ps(m, p);
}
inline void groupStore(void* p, GroupVector v) {
    _mm_storeu_si128(static_cast<__m128i*>(p), v);
}
inline void groupStoreMasked(void* p, GroupMask m, GroupVector v) {
    _mm_mask_storeu_epi32(p, m, v);
}
inline GroupVector groupBlend(GroupVector old, GroupVector v, GroupMask m) {
    return _mm_mask_blend_epi32(m, old, v);
}
inline GroupMask groupGreater(GroupVector a, GroupVector b) {
    return _mm_cmpgt_epi32_mask(a, b);
}
inline GroupMask groupGreaterf(GroupFloats a, GroupFloats b) {
    return _mm_cmp_ps_mask(a, b, _CMP_GT_OQ);
}
inline GroupMask groupAndMask(GroupMask a, GroupMask b) {
    return a & b;
}
inline GroupVector groupFromFloats(GroupFloats v) {
    return _mm_castps_si128(v);
}
inline GroupVector groupGather(const uint32_t* table, GroupVector index, GroupMask m, int) {
    return _mm_mmask_i32gather_epi32(_mm_setzero_si128(), m, index, table, 4);
}
inline __m128i groupLowQuarter(GroupVector v) {
    return v;
}
inline GroupVector groupFromLowQuarter(__m128i v) {
    return v;
}
inline GroupVector groupPacks32(GroupVector a, GroupVector b) {
    return _mm_packs_epi32(a, b);
}
inline GroupVector groupPackus16(GroupVector a, GroupVector b) {
    return _mm_packus_epi16(a, b);
}
inline GroupVector groupUnpackLo16(GroupVector a, GroupVector b) {
    return _mm_unpacklo_epi16(a, b);
}
inline GroupVector groupUnpackHi16(GroupVector a, GroupVector b) {
    return _mm_unpackhi_epi16(a, b);
}
inline GroupVector groupUnpackLo32(GroupVector a, GroupVector b) {
    return _mm_unpacklo_epi32(a, b);
}
inline GroupVector groupUnpackHi32(GroupVector a, GroupVector b) {
    return _mm_unpackhi_epi32(a, b);
}
inline GroupVector groupUnpackLo8(GroupVector a, GroupVector b) {
    return _mm_unpacklo_epi8(a, b);
}
inline GroupVector groupUnpackHi8(GroupVector a, GroupVector b) {
    return _mm_unpackhi_epi8(a, b);
}
inline GroupVector groupMul16(GroupVector a, GroupVector b) {
    return _mm_mullo_epi16(a, b);
}
template <int N>
inline GroupVector groupSrl16(GroupVector a) {
    return _mm_srli_epi16(a, N);
}
inline GroupVector groupZero() {
    return _mm_setzero_si128();
}

#elif FACETLAB_HAS_AVX2 && FACETLAB_GROUP_LANES == 8
// AVX2: the mask is a vector whose passing lanes are all ones (vpmaskmovd, vpgatherdd and the
// byte blend read the top bit of each lane).
using GroupVector = __m256i;
using GroupFloats = __m256;
using GroupMask = __m256i;
inline GroupVector groupSet1(int32_t v) {
    return _mm256_set1_epi32(v);
}
inline GroupFloats groupSet1f(float v) {
    return _mm256_set1_ps(v);
}
inline GroupVector groupIota() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
}
inline GroupFloats groupIotaf() {
    return _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
}
inline GroupMask groupFirstLanes(int n) {
    return _mm256_cmpgt_epi32(_mm256_set1_epi32(n), groupIota());
}
inline bool groupAny(GroupMask m) {
    return !_mm256_testz_si256(m, m);
}
inline int groupBits(GroupMask m) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(m));
}
inline GroupVector groupAdd(GroupVector a, GroupVector b) {
    return _mm256_add_epi32(a, b);
}
inline GroupFloats groupAddf(GroupFloats a, GroupFloats b) {
    return _mm256_add_ps(a, b);
}
inline GroupFloats groupMulf(GroupFloats a, GroupFloats b) {
    return _mm256_mul_ps(a, b);
}
inline GroupVector groupMul(GroupVector a, GroupVector b) {
    return _mm256_mullo_epi32(a, b);
}
inline GroupVector groupAnd(GroupVector a, GroupVector b) {
    return _mm256_and_si256(a, b);
}
template <int N>
inline GroupVector groupSll(GroupVector a) {
    return _mm256_slli_epi32(a, N);
}
template <int N>
inline GroupVector groupSra(GroupVector a) {
    return _mm256_srai_epi32(a, N);
}
inline GroupVector groupLoad(const void* p) {
    return _mm256_loadu_si256(static_cast<const __m256i*>(p));
}
inline GroupFloats groupLoadf(const void* p) {
    return _mm256_loadu_ps(static_cast<const float*>(p));
}
inline GroupVector groupLoadMasked(const void* p, GroupMask m) {
    return _mm256_maskload_epi32(static_cast<const int*>(p), m);
}
inline GroupFloats groupLoadMaskedf(const void* p, GroupMask m) {
    return _mm256_maskload_ps(static_cast<const float*>(p), m);
}
inline void groupStore(void* p, GroupVector v) {
    _mm256_storeu_si256(static_cast<__m256i*>(p), v);
}
inline void groupStoreMasked(void* p, GroupMask m, GroupVector v) {
    _mm256_maskstore_epi32(static_cast<int*>(p), m, v);
}
inline GroupVector groupBlend(GroupVector old, GroupVector v, GroupMask m) {
    return _mm256_blendv_epi8(old, v, m);
}
inline GroupMask groupGreater(GroupVector a, GroupVector b) {
    return _mm256_cmpgt_epi32(a, b);
}
inline GroupMask groupGreaterf(GroupFloats a, GroupFloats b) {
    return _mm256_castps_si256(_mm256_cmp_ps(a, b, _CMP_GT_OQ));
}
inline GroupMask groupAndMask(GroupMask a, GroupMask b) {
    return _mm256_and_si256(a, b);
}
inline GroupVector groupFromFloats(GroupFloats v) {
    return _mm256_castps_si256(v);
}
// (groupTexels reads the texels of four or fewer lanes one by one.)
inline GroupVector groupGather(const uint32_t* table, GroupVector index, GroupMask m, int) {
    return _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), reinterpret_cast<const int*>(table), index, m,
                                       4);
}
inline __m128i groupLowQuarter(GroupVector v) {
    return _mm256_castsi256_si128(v);
}
inline GroupVector groupFromLowQuarter(__m128i v) {
    return _mm256_zextsi128_si256(v);
}
inline GroupVector groupPacks32(GroupVector a, GroupVector b) {
    return _mm256_packs_epi32(a, b);
}
inline GroupVector groupPackus16(GroupVector a, GroupVector b) {
    return _mm256_packus_epi16(a, b);
}
inline GroupVector groupUnpackLo16(GroupVector a, GroupVector b) {
    return _mm256_unpacklo_epi16(a, b);
}
inline GroupVector groupUnpackHi16(GroupVector a, GroupVector b) {
    return _mm256_unpackhi_epi16(a, b);
}
inline GroupVector groupUnpackLo32(GroupVector a, GroupVector b) {
    return _mm256_unpacklo_epi32(a, b);
}
inline GroupVector groupUnpackHi32(GroupVector a, GroupVector b) {
    return _mm256_unpackhi_epi32(a, b);
}
inline GroupVector groupUnpackLo8(GroupVector a, GroupVector b) {
    return _mm256_unpacklo_epi8(a, b);
}
inline GroupVector groupUnpackHi8(GroupVector a, GroupVector b) {
    return _mm256_unpackhi_epi8(a, b);
}
inline GroupVector groupMul16(GroupVector a, GroupVector b) {
    return _mm256_mullo_epi16(a, b);
}
template <int N>
inline GroupVector groupSrl16(GroupVector a) {
    return _mm256_srli_epi16(a, N);
}
inline GroupVector groupZero() {
    return _mm256_setzero_si256();
}
#else
#error "no group operations for this program's group width"
#endif

// Four texels read one by one from lanes i .. i + 3 of a stored index vector, inserted lane by lane.
inline __m128i quarterTexels(const uint32_t* table, const uint32_t* index) {
    __m128i v = _mm_cvtsi32_si128(static_cast<int>(table[index[0]]));
    v = _mm_insert_epi32(v, static_cast<int>(table[index[1]]), 1);
    v = _mm_insert_epi32(v, static_cast<int>(table[index[2]]), 2);
    return _mm_insert_epi32(v, static_cast<int>(table[index[3]]), 3);
}
#if defined(FACETLAB_MEASURE_LANE_TEXELS)
inline constexpr bool UsesTexelGather = false;
#else
inline constexpr bool UsesTexelGather = true;
#endif
// The texels of a group whose first `lanes` lanes lie within the span (m, the lanes whose texels
// are wanted, among them). Where the span has four lanes or fewer left, as in most spans, the four
// texels of the first quarter are read one by one and inserted lane by lane (gatherTexels): on
// the host of these notes that measured faster than the 128-bit gather, which is one instruction
// but many operations. Every index lies within the table, so the lanes beyond the span or
// failing the depth test read texels that are never written. Wider groups are gathered
// (groupGather), or (the measurement build) read one by one as well, four lanes at a time and
// only as many quarters as hold a lane of m.
inline GroupVector groupTexels(const uint32_t* table, GroupVector index, GroupMask m, int lanes) {
    if (lanes <= 4) return groupFromLowQuarter(gatherTexels(table, groupLowQuarter(index)));
    if constexpr (UsesTexelGather) {
        return groupGather(table, index, m, lanes);
    } else {
        alignas(64) uint32_t indices[GroupLanes];
        groupStore(indices, index);
        const unsigned bits = static_cast<unsigned>(groupBits(m));
        __m128i quarters[GroupLanes / 4];
        quarters[0] = quarterTexels(table, indices);
        for (int q = 1; q < GroupLanes / 4; ++q)
            quarters[q] = bits >> (4 * q) ? quarterTexels(table, indices + 4 * q) : _mm_setzero_si128();
#if FACETLAB_GROUP_LANES == 16
        return _mm512_inserti64x4(_mm512_castsi256_si512(_mm256_set_m128i(quarters[1], quarters[0])),
                                  _mm256_set_m128i(quarters[3], quarters[2]), 1);
#elif FACETLAB_GROUP_LANES == 8
        return _mm256_set_m128i(quarters[1], quarters[0]);
#else
        return quarters[0];
#endif
    }
}

// Writes colours and depths of the passing lanes of a full group: lane-masked stores, or (the
// measurement build) the whole group read, blended and written back; stored holds the group's
// depths as read for the test.
inline void writeFullGroup(uint32_t* colour, int32_t* depth, GroupMask pass, GroupVector colours,
                           GroupVector depths, GroupVector stored) {
    if constexpr (UsesGroupBlend) {
        groupStore(colour, groupBlend(groupLoad(colour), colours, pass));
        groupStore(depth, groupBlend(stored, depths, pass));
    } else {
        groupStoreMasked(colour, pass, colours);
        groupStoreMasked(depth, pass, depths);
    }
}
// The last group of a span: only the lanes of pass, which lie within the span, are touched.
inline void writeLastGroup(uint32_t* colour, int32_t* depth, GroupMask pass, GroupVector colours,
                           GroupVector depths) {
    groupStoreMasked(colour, pass, colours);
    groupStoreMasked(depth, pass, depths);
}
#endif
