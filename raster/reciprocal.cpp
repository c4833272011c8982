#include "raster/reciprocal.h"

#include <xmmintrin.h>

// rcpss: relative error at most 1.5 * 2^-12, bits depend on the processor maker.
float reciprocalEstimate(float value) {
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(value)));
}
