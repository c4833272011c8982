// The lanes of the blocks technique: one vector type RowVector of BlockLanes 32-bit lanes, its
// lane mask RowMask and the few operations the block walk needs, written once per width (the
// program's block lanes: 4 with 128-bit vectors, 8 with AVX2, 16 with AVX-512), so that the walk
// is written once. A row vector holds one value of BlockLanes rows, lane r row r, while the rows
// are set up; a block holds BlockColumns adjacent pixels (a part) of each of BlockRows rows, part q
// row q of the block, the shape of the program's row (rows x columns).
//
// The quotients are exact: a truncating quotient is the double quotient truncated (the argument
// at divTruncLanes in raster/skeleton.h holds for every int32 numerator and divisor), a rounded one
// the correctly rounded single-precision quotient rounded to nearest even, each lane as the
// scalar code computes it.
#pragma once

#include <cstdint>

#include "variants/groups.h"

// A block: BlockColumns adjacent pixels (its part) of each of BlockRows rows; the pixel colours
// of the modes are formed four at a time (a quarter).
inline constexpr int QuarterLanes = 4;
// Log2 of BlockColumns, so that a lane index shifted right by it gives the row within the block.
// With 4 columns the shift is 2, and lane 6 lies in row 6 >> 2 = 1. A width other than 16 or 8 is
// taken as 4.
inline constexpr int BlockColumnShift = BlockColumns == 16 ? 4 : BlockColumns == 8 ? 3 : 2;

#if FACETLAB_BLOCK_LANES == 16
using RowVector = __m512i;
using RowMask = __mmask16;
inline RowVector rowSet1(int32_t v) {
    return _mm512_set1_epi32(v);
}
inline RowVector rowIota() {
    return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
}
// Lane i of every part: i.
inline RowVector rowPartIota() {
    // The mask works because BlockColumns is a power of two: with 4 columns the lanes read 0, 1,
    // 2, 3, 0, 1, 2, 3 and so on, with 8 columns they count 0 to 7 twice.
    return _mm512_and_si512(rowIota(), _mm512_set1_epi32(BlockColumns - 1));
}
inline RowVector rowLoad(const int32_t* p) {
    // An aligned load: p must lie on a 64-byte boundary, or the instruction faults. Pixels, which
    // may start at any column, go through partLoad instead.
    return _mm512_load_si512(p);
}
inline void rowStore(int32_t* p, RowVector v) {
    // Needs the same 64-byte alignment as rowLoad.
    _mm512_store_si512(p, v);
}
inline RowVector rowAdd(RowVector a, RowVector b) {
    return _mm512_add_epi32(a, b);
}
inline RowVector rowSub(RowVector a, RowVector b) {
    return _mm512_sub_epi32(a, b);
}
inline RowVector rowMul(RowVector a, RowVector b) {
    // Keeps the low 32 bits of each product, so an overflowing lane wraps instead of saturating.
    return _mm512_mullo_epi32(a, b);
}
template <int N>
inline RowVector rowSra(RowVector a) {
    // An arithmetic shift rounds towards minus infinity, unlike a truncating quotient: -5 shifted
    // by 1 gives -3, where rowDivTrunc by 2 gives -2.
    return _mm512_srai_epi32(a, N);
}
template <int N>
inline RowVector rowSll(RowVector a) {
    return _mm512_slli_epi32(a, N);
}
inline RowVector rowMin(RowVector a, RowVector b) {
    return _mm512_min_epi32(a, b);
}
inline RowVector rowMax(RowVector a, RowVector b) {
    return _mm512_max_epi32(a, b);
}
inline RowMask rowGreater(RowVector a, RowVector b) {
    return _mm512_cmpgt_epi32_mask(a, b);
}
inline RowMask rowNotEqual(RowVector a, RowVector b) {
    return _mm512_cmpneq_epi32_mask(a, b);
}
// The operands are float bits carried in integer lanes; the casts relabel them and convert
// nothing. A lane with a NaN on either side compares false.
inline RowMask rowGreaterFloat(RowVector a, RowVector b) {
    return _mm512_cmp_ps_mask(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b), _CMP_GT_OQ);
}
inline RowMask rowMaskAnd(RowMask a, RowMask b) {
    return a & b;
}
inline bool rowAny(RowMask m) {
    return m != 0;
}
// Bit r of the result is lane r, in each of the widths, so callers can scan or shift the bits
// without knowing the mask's type.
inline int rowBits(RowMask m) {
    return m;
}
// Lane of a where m is set, lane of b elsewhere. The blend intrinsic takes the operand for clear
// bits first, hence the swapped order.
inline RowVector rowSelect(RowMask m, RowVector a, RowVector b) {
    return _mm512_mask_blend_epi32(m, b, a);
}
// The two halves of the lanes as doubles: of int32 lanes, of float lanes (their bits in the
// lanes); and back, truncating to int32 or rounding to float.
using RowDoubles = __m512d;
// A double holds any int32 exactly, so widening loses nothing. Twice as many bits per lane means
// one row vector needs two RowDoubles, which is why these conversions come in low and high pairs.
inline RowDoubles lowIntDoubles(RowVector v) {
    return _mm512_cvtepi32_pd(_mm512_castsi512_si256(v));
}
inline RowDoubles highIntDoubles(RowVector v) {
    return _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(v, 1));
}
inline RowDoubles lowFloatDoubles(RowVector floats) {
    return _mm512_cvtps_pd(_mm512_castps512_ps256(_mm512_castsi512_ps(floats)));
}
inline RowDoubles highFloatDoubles(RowVector floats) {
    // The upper 256 bits are extracted as four doubles and relabelled as eight floats; only the
    // last step, cvtps_pd, converts values.
    return _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castsi512_pd(floats), 1)));
}
// Inverse of the low and high split: low fills the first half of the lanes, high the second. A
// value outside the int32 range, an infinity or a NaN becomes 0x80000000 in its lane.
inline RowVector truncatedInts(RowDoubles low, RowDoubles high) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(_mm512_cvttpd_epi32(low)), _mm512_cvttpd_epi32(high), 1);
}
inline RowVector roundedFloats(RowDoubles low, RowDoubles high) {
    return _mm512_castps_si512(
        _mm512_insertf32x8(_mm512_castps256_ps512(_mm512_cvtpd_ps(low)), _mm512_cvtpd_ps(high), 1));
}
// float(n) / float(d), correctly rounded, then to the nearest integer (ties to even).
inline RowVector rowDivRound(RowVector n, RowVector d) {
    // The conversion back rounds by the current rounding mode, to nearest even unless it was
    // changed: 5 / 2 = 2.5 gives 2, and 7 / 2 = 3.5 gives 4. Operands beyond 2^24 in magnitude may
    // already be rounded on the way to float, as 16777217 becomes 16777216.
    return _mm512_cvtps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(n), _mm512_cvtepi32_ps(d)));
}
// Single-precision lane arithmetic on float bits.
inline RowVector rowAddFloat(RowVector a, RowVector b) {
    return _mm512_castps_si512(_mm512_add_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b)));
}
inline RowVector rowMulFloat(RowVector a, RowVector b) {
    return _mm512_castps_si512(_mm512_mul_ps(_mm512_castsi512_ps(a), _mm512_castsi512_ps(b)));
}
inline RowVector rowToFloat(RowVector a) {
    return _mm512_castps_si512(_mm512_cvtepi32_ps(a));
}
// The rows of one block are BlockRows adjacent lanes: the largest and the smallest of them, in
// every lane of them.
inline RowVector rowMaxOfBlockRows(RowVector v) {
    // Each step compares the vector with a copy whose neighbours are swapped, first single lanes,
    // then pairs. With 4 rows per block, lanes 3, 9, 1, 4 become 9, 9, 4, 4 and then 9, 9, 9, 9.
    // With one row per block the vector is returned as it is. The shuffles stay within groups of
    // four lanes, so blocks never mix.
    if constexpr (BlockRows >= 2) v = _mm512_max_epi32(v, _mm512_shuffle_epi32(v, _MM_PERM_CDAB));
    if constexpr (BlockRows >= 4) v = _mm512_max_epi32(v, _mm512_shuffle_epi32(v, _MM_PERM_BADC));
    return v;
}
inline RowVector rowMinOfBlockRows(RowVector v) {
    // The same two swaps as in rowMaxOfBlockRows: 3, 9, 1, 4 become 3, 3, 1, 1 and then 1, 1, 1,
    // 1.
    if constexpr (BlockRows >= 2) v = _mm512_min_epi32(v, _mm512_shuffle_epi32(v, _MM_PERM_CDAB));
    if constexpr (BlockRows >= 4) v = _mm512_min_epi32(v, _mm512_shuffle_epi32(v, _MM_PERM_BADC));
    return v;
}
// Lane (q, i) of the blocks of block row B (q the row, i the column) from the rows' lanes: lane
// B * BlockRows + q of rows.
template <int B>
inline RowVector rowSpreadRows(RowVector rows) {
    // The shift turns a lane index into its row q within the block, and the sum selects that row's
    // lane. With 4 rows of 4 columns and B = 2, lane 6 reads lane 2 * 4 + (6 >> 2) = 9, as do
    // lanes 4, 5 and 7. The permute uses just the low four bits of an index, so a B past the last
    // block row would wrap round to earlier rows.
    const __m512i index =
        _mm512_add_epi32(_mm512_set1_epi32(B * BlockRows), _mm512_srli_epi32(rowIota(), BlockColumnShift));
    return _mm512_permutexvar_epi32(index, rows);
}
#if FACETLAB_BLOCK_COLUMNS == 16
// A part is one row's BlockColumns lanes of a block, with its mask.
using BlockPart = __m512i;
using PartMask = __mmask16;
inline BlockPart partLoad(const int32_t* p) {
    return _mm512_loadu_si512(p);
}
// A block of 16 columns has a single row, so its one part is the whole vector; for the same reason
// blockPart and partMask below ignore Q.
inline RowVector blockFromParts(const BlockPart* p) {
    return p[0];
}
template <int Q>
inline BlockPart blockPart(RowVector v) {
    return v;
}
template <int Q>
inline PartMask partMask(RowMask m) {
    return m;
}
inline void writePart(uint32_t* colour, int32_t* depth, PartMask m, BlockPart colours, BlockPart depths) {
    // A masked store leaves the pixels of clear lanes unwritten and does not fault on them, so a
    // part may reach past the row's end as long as m is clear there. Both buffers take the same
    // mask, which keeps colour and depth in step.
    _mm512_mask_storeu_epi32(colour, m, colours);
    _mm512_mask_storeu_epi32(depth, m, depths);
}
inline BlockPart partFromQuarters(const __m128i* q) {
    // The cast leaves the upper 384 bits undefined; the three inserts define them before the
    // vector is used.
    const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(q[0]), q[1], 1);
    return _mm512_inserti32x4(_mm512_inserti32x4(low, q[2], 2), q[3], 3);
}
template <int I>
inline __m128i partQuarter(BlockPart v) {
    return _mm512_extracti32x4_epi32(v, I);
}
#elif FACETLAB_BLOCK_COLUMNS == 8
using BlockPart = __m256i;
using PartMask = __mmask8;
inline BlockPart partLoad(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline RowVector blockFromParts(const BlockPart* p) {
    return _mm512_inserti64x4(_mm512_castsi256_si512(p[0]), p[1], 1);
}
template <int Q>
inline BlockPart blockPart(RowVector v) {
    return _mm512_extracti64x4_epi64(v, Q);
}
template <int Q>
inline PartMask partMask(RowMask m) {
    // Row Q owns eight adjacent bits, and the cast drops those of the rows above: m = 0xA53C gives
    // 0x3C for Q = 0 and 0xA5 for Q = 1.
    return static_cast<PartMask>(m >> (8 * Q));
}
inline void writePart(uint32_t* colour, int32_t* depth, PartMask m, BlockPart colours, BlockPart depths) {
    _mm256_mask_storeu_epi32(colour, m, colours);
    _mm256_mask_storeu_epi32(depth, m, depths);
}
inline BlockPart partFromQuarters(const __m128i* q) {
    // The intrinsic takes the high half first, so q[1] precedes q[0] although q[0] holds the
    // leftmost pixels.
    return _mm256_set_m128i(q[1], q[0]);
}
template <int I>
inline __m128i partQuarter(BlockPart v) {
    return _mm256_extracti128_si256(v, I);
}
#else
using BlockPart = __m128i;
using PartMask = __mmask8;
inline BlockPart partLoad(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline RowVector blockFromParts(const BlockPart* p) {
    // Part q lands in lanes 4q to 4q + 3, the layout that blockPart and partMask take apart and
    // rowSpreadRows fills.
    const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(p[0]), p[1], 1);
    return _mm512_inserti32x4(_mm512_inserti32x4(low, p[2], 2), p[3], 3);
}
template <int Q>
inline BlockPart blockPart(RowVector v) {
    return _mm512_extracti32x4_epi32(v, Q);
}
template <int Q>
inline PartMask partMask(RowMask m) {
    // Four lanes use half of the 8-bit mask. Without the & 15 the next row's bits would stay in it
    // and show up in partBits: m = 0xF3 with Q = 0 has to give 3.
    return static_cast<PartMask>((m >> (4 * Q)) & 15u);
}
inline void writePart(uint32_t* colour, int32_t* depth, PartMask m, BlockPart colours, BlockPart depths) {
    _mm_mask_storeu_epi32(colour, m, colours);
    _mm_mask_storeu_epi32(depth, m, depths);
}
inline BlockPart partFromQuarters(const __m128i* q) {
    return q[0];
}
template <int I>
inline __m128i partQuarter(BlockPart v) {
    return v;
}
#endif
// Bit i is column i of the part, so a result of 0 means that no pixel of this row passes.
inline int partBits(PartMask m) {
    return m;
}

#elif FACETLAB_BLOCK_LANES == 8
using RowVector = __m256i;
using RowMask = __m256i;
inline RowVector rowSet1(int32_t v) {
    return _mm256_set1_epi32(v);
}
inline RowVector rowIota() {
    return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
}
inline RowVector rowPartIota() {
    return _mm256_and_si256(rowIota(), _mm256_set1_epi32(BlockColumns - 1));
}
inline RowVector rowLoad(const int32_t* p) {
    // An aligned load again, here with a 32-byte boundary.
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}
inline void rowStore(int32_t* p, RowVector v) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), v);
}
inline RowVector rowAdd(RowVector a, RowVector b) {
    return _mm256_add_epi32(a, b);
}
inline RowVector rowSub(RowVector a, RowVector b) {
    return _mm256_sub_epi32(a, b);
}
inline RowVector rowMul(RowVector a, RowVector b) {
    return _mm256_mullo_epi32(a, b);
}
template <int N>
inline RowVector rowSra(RowVector a) {
    return _mm256_srai_epi32(a, N);
}
template <int N>
inline RowVector rowSll(RowVector a) {
    return _mm256_slli_epi32(a, N);
}
inline RowVector rowMin(RowVector a, RowVector b) {
    return _mm256_min_epi32(a, b);
}
inline RowVector rowMax(RowVector a, RowVector b) {
    return _mm256_max_epi32(a, b);
}
inline RowMask rowGreater(RowVector a, RowVector b) {
    return _mm256_cmpgt_epi32(a, b);
}
inline RowMask rowNotEqual(RowVector a, RowVector b) {
    // AVX2 has an equality compare but no inequality one, so the equal lanes are found and the
    // bits inverted. Lanes stay all ones or all zeros, as the other mask operations expect.
    return _mm256_xor_si256(_mm256_cmpeq_epi32(a, b), _mm256_set1_epi32(-1));
}
inline RowMask rowGreaterFloat(RowVector a, RowVector b) {
    return _mm256_castps_si256(_mm256_cmp_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b), _CMP_GT_OQ));
}
inline RowMask rowMaskAnd(RowMask a, RowMask b) {
    return _mm256_and_si256(a, b);
}
inline bool rowAny(RowMask m) {
    // testz yields 1 when m & m is zero, which is when no lane is set; the negation turns that
    // into "some lane passes".
    return !_mm256_testz_si256(m, m);
}
inline int rowBits(RowMask m) {
    // Collects the sign bit of each lane, giving the same bit order as the mask registers of the
    // 16-lane form.
    return _mm256_movemask_ps(_mm256_castsi256_ps(m));
}
inline RowVector rowSelect(RowMask m, RowVector a, RowVector b) {
    // The blend decides byte by byte on each byte's top bit, so m must hold lanes of all ones or
    // all zeros; a lane with just its sign bit set would take one byte of a and three of b.
    return _mm256_blendv_epi8(b, a, m);
}
using RowDoubles = __m256d;
inline RowDoubles lowIntDoubles(RowVector v) {
    return _mm256_cvtepi32_pd(_mm256_castsi256_si128(v));
}
inline RowDoubles highIntDoubles(RowVector v) {
    return _mm256_cvtepi32_pd(_mm256_extracti128_si256(v, 1));
}
inline RowDoubles lowFloatDoubles(RowVector floats) {
    return _mm256_cvtps_pd(_mm_castsi128_ps(_mm256_castsi256_si128(floats)));
}
inline RowDoubles highFloatDoubles(RowVector floats) {
    return _mm256_cvtps_pd(_mm_castsi128_ps(_mm256_extracti128_si256(floats, 1)));
}
inline RowVector truncatedInts(RowDoubles low, RowDoubles high) {
    // High half first in the argument list, so that low still ends up in lanes 0 to 3.
    return _mm256_set_m128i(_mm256_cvttpd_epi32(high), _mm256_cvttpd_epi32(low));
}
inline RowVector roundedFloats(RowDoubles low, RowDoubles high) {
    return _mm256_set_m128i(_mm_castps_si128(_mm256_cvtpd_ps(high)), _mm_castps_si128(_mm256_cvtpd_ps(low)));
}
inline RowVector rowDivRound(RowVector n, RowVector d) {
    return _mm256_cvtps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(n), _mm256_cvtepi32_ps(d)));
}
inline RowVector rowAddFloat(RowVector a, RowVector b) {
    return _mm256_castps_si256(_mm256_add_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
}
inline RowVector rowMulFloat(RowVector a, RowVector b) {
    return _mm256_castps_si256(_mm256_mul_ps(_mm256_castsi256_ps(a), _mm256_castsi256_ps(b)));
}
inline RowVector rowToFloat(RowVector a) {
    return _mm256_castps_si256(_mm256_cvtepi32_ps(a));
}
inline RowVector rowMaxOfBlockRows(RowVector v) {
    // Eight lanes with at least four columns leave two rows per block at most, so one swap of
    // neighbours is enough: lanes 5, 8 become 8, 8.
    if constexpr (BlockRows >= 2) v = _mm256_max_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return v;
}
inline RowVector rowMinOfBlockRows(RowVector v) {
    if constexpr (BlockRows >= 2) v = _mm256_min_epi32(v, _mm256_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return v;
}
template <int B>
inline RowVector rowSpreadRows(RowVector rows) {
    // With 2 rows of 4 columns and B = 3, lanes 0 to 3 read row 3 * 2 + 0 = 6 and lanes 4 to 7
    // read row 7.
    const __m256i index =
        _mm256_add_epi32(_mm256_set1_epi32(B * BlockRows), _mm256_srli_epi32(rowIota(), BlockColumnShift));
    // The operands come in the opposite order to the 512-bit permute: first the data, then the
    // index.
    return _mm256_permutevar8x32_epi32(rows, index);
}
#if FACETLAB_BLOCK_COLUMNS == 8
using BlockPart = __m256i;
using PartMask = __m256i;
inline BlockPart partLoad(const int32_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
inline RowVector blockFromParts(const BlockPart* p) {
    return p[0];
}
template <int Q>
inline BlockPart blockPart(RowVector v) {
    return v;
}
template <int Q>
inline PartMask partMask(RowMask m) {
    return m;
}
inline int partBits(PartMask m) {
    return _mm256_movemask_ps(_mm256_castsi256_ps(m));
}
// Lane-masked stores (vpmaskmovd).
inline void writePart(uint32_t* colour, int32_t* depth, PartMask m, BlockPart colours, BlockPart depths) {
    // The store looks at the top bit of each mask lane and leaves the memory of the other lanes
    // alone, so pixels beyond the row are not touched while their lanes are clear.
    _mm256_maskstore_epi32(reinterpret_cast<int*>(colour), m, colours);
    _mm256_maskstore_epi32(depth, m, depths);
}
inline BlockPart partFromQuarters(const __m128i* q) {
    return _mm256_set_m128i(q[1], q[0]);
}
template <int I>
inline __m128i partQuarter(BlockPart v) {
    return _mm256_extracti128_si256(v, I);
}
#else
using BlockPart = __m128i;
using PartMask = __m128i;
inline BlockPart partLoad(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline RowVector blockFromParts(const BlockPart* p) {
    return _mm256_set_m128i(p[1], p[0]);
}
template <int Q>
inline BlockPart blockPart(RowVector v) {
    return _mm256_extracti128_si256(v, Q);
}
template <int Q>
inline PartMask partMask(RowMask m) {
    // The mask is a vector like the values, so a row's mask is cut out the same way as its pixels
    // in blockPart.
    return _mm256_extracti128_si256(m, Q);
}
inline int partBits(PartMask m) {
    return _mm_movemask_ps(_mm_castsi128_ps(m));
}
inline void writePart(uint32_t* colour, int32_t* depth, PartMask m, BlockPart colours, BlockPart depths) {
    _mm_maskstore_epi32(reinterpret_cast<int*>(colour), m, colours);
    _mm_maskstore_epi32(depth, m, depths);
}
inline BlockPart partFromQuarters(const __m128i* q) {
    return q[0];
}
template <int I>
inline __m128i partQuarter(BlockPart v) {
    return v;
}
#endif

#elif FACETLAB_BLOCK_LANES == 4
// 128-bit lanes, with SSE4.1 where the program has it and SSE2 forms of its operations elsewhere;
// on ARM the SSE2 vocabulary of the shared code, with NEON's own instruction where SSE2 has none.
#if FACETLAB_HAS_NEON
inline int32x4_t rowLanes(__m128i v) {
    // Reinterprets the same 128 bits as NEON's type; together with rowFromLanes it lets single
    // operations use NEON while the rest of the code keeps the __m128i type.
    return simde__m128i_to_neon_i32(v);
}
inline __m128i rowFromLanes(int32x4_t v) {
    return simde__m128i_from_neon_i32(v);
}
#endif
using RowVector = __m128i;
using RowMask = __m128i;
inline RowVector rowSet1(int32_t v) {
    return _mm_set1_epi32(v);
}
inline RowVector rowIota() {
    return _mm_setr_epi32(0, 1, 2, 3);
}
inline RowVector rowPartIota() {
    // Four lanes of four columns make one row, so the column index equals the lane index and needs
    // no masking.
    return rowIota();
}
inline RowVector rowLoad(const int32_t* p) {
    // Needs a 16-byte boundary, as does rowStore.
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
}
inline void rowStore(int32_t* p, RowVector v) {
    _mm_store_si128(reinterpret_cast<__m128i*>(p), v);
}
inline RowVector rowAdd(RowVector a, RowVector b) {
    return _mm_add_epi32(a, b);
}
inline RowVector rowSub(RowVector a, RowVector b) {
    return _mm_sub_epi32(a, b);
}
inline RowVector rowSelect(RowMask m, RowVector a, RowVector b) {
#if FACETLAB_HAS_NEON
    return rowFromLanes(vbslq_s32(simde__m128i_to_neon_u32(m), rowLanes(a), rowLanes(b)));
#elif FACETLAB_HAS_SSE41
    return _mm_blendv_epi8(b, a, m);
#else
    // andnot inverts its first operand, so this is (m & a) | (~m & b). It gives whole lanes only
    // if m holds all ones or all zeros per lane. rowMin and rowMax build on it where SSE4.1 is
    // missing.
    return _mm_or_si128(_mm_and_si128(m, a), _mm_andnot_si128(m, b));
#endif
}
// The low 32 bits of each lane's product (SSE2: the even and the odd lanes' 64-bit products).
inline RowVector rowMul(RowVector a, RowVector b) {
#if FACETLAB_HAS_NEON
    return rowFromLanes(vmulq_s32(rowLanes(a), rowLanes(b)));
#elif FACETLAB_HAS_SSE41
    return _mm_mullo_epi32(a, b);
#else
    // Multiplies lanes 0 and 2 as unsigned numbers to 64 bits. The low 32 bits do not depend on
    // the sign: -3 * 5 gives 0xFFFFFFF1 there, which read as signed is -15.
    const __m128i even = _mm_mul_epu32(a, b);
    // The shift moves lanes 1 and 3 to the even places, the only ones this multiply reads.
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    // Each shuffle brings the low halves of its two products to the front, and the unpack
    // interleaves them into lane order 0, 1, 2, 3.
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
#endif
}
template <int N>
inline RowVector rowSra(RowVector a) {
    return _mm_srai_epi32(a, N);
}
template <int N>
inline RowVector rowSll(RowVector a) {
    return _mm_slli_epi32(a, N);
}
inline RowMask rowGreater(RowVector a, RowVector b) {
    return _mm_cmpgt_epi32(a, b);
}
inline RowVector rowMin(RowVector a, RowVector b) {
#if FACETLAB_HAS_NEON
    return rowFromLanes(vminq_s32(rowLanes(a), rowLanes(b)));
#elif FACETLAB_HAS_SSE41
    return _mm_min_epi32(a, b);
#else
    // SSE2 has no signed 32-bit minimum, so the comparison picks b where a is larger. Equal lanes
    // take a, which is the same value.
    return rowSelect(_mm_cmpgt_epi32(a, b), b, a);
#endif
}
inline RowVector rowMax(RowVector a, RowVector b) {
#if FACETLAB_HAS_NEON
    return rowFromLanes(vmaxq_s32(rowLanes(a), rowLanes(b)));
#elif FACETLAB_HAS_SSE41
    return _mm_max_epi32(a, b);
#else
    return rowSelect(_mm_cmpgt_epi32(a, b), a, b);
#endif
}
inline RowMask rowNotEqual(RowVector a, RowVector b) {
    return _mm_xor_si128(_mm_cmpeq_epi32(a, b), _mm_set1_epi32(-1));
}
inline RowMask rowGreaterFloat(RowVector a, RowVector b) {
    return _mm_castps_si128(_mm_cmpgt_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}
inline RowMask rowMaskAnd(RowMask a, RowMask b) {
    return _mm_and_si128(a, b);
}
inline bool rowAny(RowMask m) {
#if FACETLAB_HAS_NEON
    // NEON has no movemask; the largest lane is non-zero exactly when some lane is set.
    return vmaxvq_u32(simde__m128i_to_neon_u32(m)) != 0;
#else
    return _mm_movemask_epi8(m) != 0;
#endif
}
inline int rowBits(RowMask m) {
    return _mm_movemask_ps(_mm_castsi128_ps(m));
}
using RowDoubles = __m128d;
inline RowDoubles lowIntDoubles(RowVector v) {
    // Converts lanes 0 and 1 and ignores the upper two, so no extraction is needed for the low
    // half.
    return _mm_cvtepi32_pd(v);
}
inline RowDoubles highIntDoubles(RowVector v) {
    // Copies lanes 2 and 3 to the bottom first, because the conversion reads only the two lowest
    // lanes.
    return _mm_cvtepi32_pd(_mm_unpackhi_epi64(v, v));
}
inline RowDoubles lowFloatDoubles(RowVector floats) {
    return _mm_cvtps_pd(_mm_castsi128_ps(floats));
}
inline RowDoubles highFloatDoubles(RowVector floats) {
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_unpackhi_epi64(floats, floats)));
}
inline RowVector truncatedInts(RowDoubles low, RowDoubles high) {
    // Each conversion leaves its two results in the lower 64 bits; the unpack joins these halves
    // as lanes 0, 1 and 2, 3.
    return _mm_unpacklo_epi64(_mm_cvttpd_epi32(low), _mm_cvttpd_epi32(high));
}
inline RowVector roundedFloats(RowDoubles low, RowDoubles high) {
    return _mm_castps_si128(_mm_movelh_ps(_mm_cvtpd_ps(low), _mm_cvtpd_ps(high)));
}
inline RowVector rowDivRound(RowVector n, RowVector d) {
    return _mm_cvtps_epi32(_mm_div_ps(_mm_cvtepi32_ps(n), _mm_cvtepi32_ps(d)));
}
inline RowVector rowAddFloat(RowVector a, RowVector b) {
    return _mm_castps_si128(_mm_add_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}
inline RowVector rowMulFloat(RowVector a, RowVector b) {
    return _mm_castps_si128(_mm_mul_ps(_mm_castsi128_ps(a), _mm_castsi128_ps(b)));
}
inline RowVector rowToFloat(RowVector a) {
    return _mm_castps_si128(_mm_cvtepi32_ps(a));
}
inline RowVector rowMaxOfBlockRows(RowVector v) {
    // A block is one row here, so each lane is already the largest, and likewise the smallest, of
    // its block.
    return v;
}
inline RowVector rowMinOfBlockRows(RowVector v) {
    return v;
}
template <int B>
inline RowVector rowSpreadRows(RowVector rows) {
    // 0x55 is the two-bit selector 1 repeated four times, so B * 0x55 repeats selector B: B = 2
    // gives 0xAA, which copies row 2 into all four lanes. B must be 0 to 3.
    return _mm_shuffle_epi32(rows, B * 0x55);
}
using BlockPart = __m128i;
using PartMask = __m128i;
inline BlockPart partLoad(const int32_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline RowVector blockFromParts(const BlockPart* p) {
    return p[0];
}
template <int Q>
inline BlockPart blockPart(RowVector v) {
    return v;
}
template <int Q>
inline PartMask partMask(RowMask m) {
    return m;
}
inline int partBits(PartMask m) {
    return _mm_movemask_ps(_mm_castsi128_ps(m));
}
// The program's grouped writes (variants/groups.h).
inline void writePart(uint32_t* colour, int32_t* depth, PartMask m, BlockPart colours, BlockPart depths) {
    // In its blend and select forms writeGroup loads and rewrites the whole group, also where m is
    // clear. All four pixels must then be accessible memory that no other thread writes meanwhile,
    // a stricter demand than that of the masked stores at the other widths.
    writeGroup(colour, depth, m, colours, depths);
}
inline BlockPart partFromQuarters(const __m128i* q) {
    return q[0];
}
template <int I>
inline __m128i partQuarter(BlockPart v) {
    return v;
}

#else
#error "no block lanes for this program's block width"
#endif

// Truncating quotients, each lane on its own divisor. (The vector types' operators are the
// lane-wise IEEE operations, each rounded once.)
inline RowVector rowDivTrunc(RowVector n, RowVector d) {
    // Converting the double quotient to int32 drops its fraction towards zero: -7 / 2 = -3.5 gives
    // -3. Double is needed because a float quotient could round up to the next integer before the
    // truncation. The divisor has to be non-zero for a lane to be meaningful.
    return truncatedInts(lowIntDoubles(n) / lowIntDoubles(d), highIntDoubles(n) / highIntDoubles(d));
}
// Float lanes: float((double(right) - double(left)) / d), and float(double(left) + double(step)
// * n), each product, sum and quotient in double.
inline RowVector rowFloatStep(RowVector left, RowVector right, RowVector d) {
    // left and right hold float bits, d holds integers, hence the different conversions. Lanes
    // with left 1.0, right 2.0 and d = 4 give a step of 0.25, rounded to float once at the end.
    return roundedFloats((lowFloatDoubles(right) - lowFloatDoubles(left)) / lowIntDoubles(d),
                         (highFloatDoubles(right) - highFloatDoubles(left)) / highIntDoubles(d));
}
inline RowVector rowFloatAdvance(RowVector left, RowVector step, RowVector n) {
    // Goes n steps from left in one go instead of adding step n times, so rounding errors do not
    // pile up from row to row: left 1.0, step 0.25 and n = 3 give 1.75. n holds integers, left and
    // step float bits.
    return roundedFloats(lowFloatDoubles(left) + lowFloatDoubles(step) * lowIntDoubles(n),
                         highFloatDoubles(left) + highFloatDoubles(step) * highIntDoubles(n));
}
