// The window program's frame-rate line, in the manner of the classic OpenGL demos: every five
// seconds, at every change of mode, technique or trail (for the frames before it) and once at the
// end, one line on standard output with the mode, the technique, the trail, the frames
// of the interval, frames per second and the median milliseconds of drawFrame alone (the
// presentation and the sleep of the main loop left out).
#pragma once

#include <chrono>

using FrameClock = std::chrono::steady_clock;

inline constexpr double FrameRateInterval = 5.0; // seconds between two lines

// Starts the first interval.
void startFrameRate(FrameClock::time_point now);
// One frame whose drawFrame ran from drawStart to drawEnd; prints the line once the interval is
// over. Nothing is allocated.
void countFrame(FrameClock::time_point drawStart, FrameClock::time_point drawEnd);
// The line of the interval so far (at the end of the program), if it drew any frame.
void printFrameRate(FrameClock::time_point now);
