/*
 * Holds the one tally that counting passes add to.
 */
#include "raster/pass.h"

// Static storage starts every count at zero.
Workload FrameWorkload;
