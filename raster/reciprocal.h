// The processor's fast reciprocal estimate, used by the edge steps of the modes whose line in
// frame/modes.def says Estimate: rcpss on x86, within 1.5 x 2^-12 of 1 / d but with bits that
// differ between processor makers (and the images of those modes with them); on ARM frecpe, whose
// 8 bits the architecture defines, refined once so that it keeps within the same bound.
#pragma once

#if defined(__aarch64__)
#include <arm_neon.h>
#else
#include <xmmintrin.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstring>

float reciprocalEstimate(float value);

// The processor check, compiled for the baseline set, prints the fingerprint too: so what
// follows has internal linkage and is compiled with each including unit's own flags.
namespace {

// The estimate's family: FNV-1a 64 over the estimate of every float x in [1, 2), the four bytes
// of each result low first. The estimate of other binades is this one scaled by a power of two,
// so two processors with one fingerprint draw the estimate's modes alike. About 2^23 estimates,
// some 30 ms: computed when asked for, once. The 32-bit processor check is built for processors
// without SSE, so the loop asks for SSE itself, and is only run where the processor has it.
#if defined(__aarch64__)
// frecpe alone is within 2^-8.45 of 1 / d: one Newton-Raphson step, e0 x (2 - d x e0), brings it
// within 2^-16.8. The step is a multiply, a subtract and a multiply, each rounded by itself
// (frecps would fuse the first two, and -ffp-contract=off keeps the compiler from fusing them),
// so its bits are IEEE's and the architecture's, the same on every ARM processor.
inline float processorEstimate(float d) {
    const float e0 = vrecpes_f32(d);
    const float residual = 2.0f - d * e0;
    return e0 * residual;
}
#else
[[gnu::target("sse")]] inline float processorEstimate(float x) {
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(x)));
}
[[gnu::target("sse")]]
#endif
inline uint64_t fingerprintOfEstimate() {
    uint64_t hash = 0xcbf29ce484222325u; // the FNV-1a 64 offset basis
    for (uint32_t bits = 0x3f800000u; bits < 0x40000000u; ++bits) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const float estimate = processorEstimate(x);
        uint32_t result;
        std::memcpy(&result, &estimate, sizeof result);
        for (int byte = 0; byte < 4; ++byte) {
            hash ^= (result >> (8 * byte)) & 0xffu;
            hash *= 0x100000001b3u; // the FNV-1a 64 prime
        }
    }
    return hash;
}
inline uint64_t reciprocalFingerprint() {
    static const uint64_t fingerprint = fingerprintOfEstimate();
    return fingerprint;
}

// The fingerprint as sixteen hexadecimal digits, as --version, the bench and the image table
// write it.
struct FingerprintText {
    char text[17];
};
inline FingerprintText reciprocalFingerprintText() {
    FingerprintText t = {"none (no SSE)"};
#if defined(__i386__)
    if (!__builtin_cpu_supports("sse")) return t;
#endif
    std::snprintf(t.text, sizeof t.text, "%016llx", static_cast<unsigned long long>(reciprocalFingerprint()));
    return t;
}

} // namespace
