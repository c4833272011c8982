#include "raster/reciprocal.h"

// rcpss: relative error at most 1.5 * 2^-12, bits depend on the processor maker; frecpe refined
// once: within 2^-16.8, the same on every ARM processor.
float reciprocalEstimate(float value) {
    return processorEstimate(value);
}
