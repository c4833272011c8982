// The processor's fast reciprocal estimate (rcpss), used by the edge steps of modes 3 and 6.
// Its exact bits differ between processor makers, and the images of those modes with them.
#pragma once

float reciprocalEstimate(float value);
