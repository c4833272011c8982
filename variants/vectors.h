// The 128-bit vector operations the shared code is written in: SSE2's intrinsics, by their
// Intel names. On x86 they are the processor's own. On AArch64 SIMD Everywhere (Debian's
// libsimde-dev) implements them in NEON, lane for lane the results of x86, so that the skeleton
// and the rasterizers stay one source; the variant points (variants/variant.h) are NEON code of
// their own there.
#pragma once

#if defined(__aarch64__)
#include <arm_neon.h>

#include <cstdint>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/sse2.h>

// Where SIMDe's conversions to int32 differ from x86's, these take their place. x86 rounds by
// the MXCSR mode (nearest, ties to even: nothing here changes it) or truncates, and gives
// 0x80000000 for NaN and for every result outside the int32 range. SIMDe 0.7.4 rounds the
// double conversions half away from zero (round()) and takes a result of exactly INT32_MAX
// for one outside the range; its float conversion is exact but goes lane by lane.
// fcvtns and fcvtzs round to nearest even and truncate, and saturate, so the range is tested
// on the wider result: int64 for doubles, the magnitude below 2^31 for floats.
inline int32x2_t narrowInt32OrIndefinite(float64x2_t value, int64x2_t converted) {
    const uint64x2_t inRange =
        vandq_u64(vcgeq_s64(converted, vdupq_n_s64(INT32_MIN)), vcleq_s64(converted, vdupq_n_s64(INT32_MAX)));
    // NaN converts to 0 and fails this test instead.
    const uint64x2_t number = vceqq_f64(value, value);
    return vmovn_s64(vbslq_s64(vandq_u64(inRange, number), converted, vdupq_n_s64(INT32_MIN)));
}
inline simde__m128i convertDoublesRounded(simde__m128d a) {
    const float64x2_t value = simde__m128d_to_neon_f64(a);
    return simde__m128i_from_neon_i32(
        vcombine_s32(narrowInt32OrIndefinite(value, vcvtnq_s64_f64(value)), vdup_n_s32(0)));
}
inline simde__m128i convertDoublesTruncated(simde__m128d a) {
    const float64x2_t value = simde__m128d_to_neon_f64(a);
    return simde__m128i_from_neon_i32(
        vcombine_s32(narrowInt32OrIndefinite(value, vcvtq_s64_f64(value)), vdup_n_s32(0)));
}
inline int32_t convertDoubleRounded(simde__m128d a) {
    return vgetq_lane_s32(simde__m128i_to_neon_i32(convertDoublesRounded(a)), 0);
}
inline simde__m128i convertFloatsRounded(simde__m128 a) {
    const float32x4_t value = simde__m128_to_neon_f32(a);
    const uint32x4_t inRange = vcaltq_f32(value, vdupq_n_f32(2147483648.0f)); // false for NaN
    return simde__m128i_from_neon_i32(vbslq_s32(inRange, vcvtnq_s32_f32(value), vdupq_n_s32(INT32_MIN)));
}
#undef _mm_cvtpd_epi32
#undef _mm_cvttpd_epi32
#undef _mm_cvtsd_si32
#undef _mm_cvtps_epi32
#define _mm_cvtpd_epi32(a) convertDoublesRounded(a)
#define _mm_cvttpd_epi32(a) convertDoublesTruncated(a)
#define _mm_cvtsd_si32(a) convertDoubleRounded(a)
#define _mm_cvtps_epi32(a) convertFloatsRounded(a)

#else
#include <emmintrin.h>
#endif
