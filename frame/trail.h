// The trail background, drawn over the previous frame by the frame driver.
#pragma once

// Replaces the black clear of FrameBuffer with the blurred, darkened previous frame.
void drawTrailBackground();
