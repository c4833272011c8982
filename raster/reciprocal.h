// The processor's fast reciprocal estimate (rcpss), used by the edge steps of modes 3 and 6.
// Its exact bits differ between processor makers; tests that need results independent of the
// processor switch to the correctly rounded reciprocal.
#pragma once

extern bool UseExactReciprocal;

float reciprocalEstimate(float value);
