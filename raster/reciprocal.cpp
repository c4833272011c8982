#include "raster/reciprocal.h"

// rcpss: relative error at most 1.5 * 2^-12, bits depend on the processor maker; frecpe: 8 bits,
// the same on every ARM processor.
float reciprocalEstimate(float value) {
    return processorEstimate(value);
}
