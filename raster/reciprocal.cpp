// Not written yet: draws nothing.
#include "raster/reciprocal.h"

bool UseExactReciprocal = false;
float reciprocalEstimate(float value) { return 1.0f / value; }
