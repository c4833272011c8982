// The screen both the rasterizers and the frame driver draw into: its size, the colour and depth
// buffers, and the values the depth buffer is cleared to. Everything above it (the rasterizers,
// the frame driver, the shell) reads these; nothing here knows how a frame is drawn.
#pragma once

#include <cstdint>

inline constexpr int FrameWidth = 800;
inline constexpr int FrameHeight = 450;
inline constexpr int FramePixels = FrameWidth * FrameHeight; // 360000
// The projection puts the model's origin at the screen's centre.
inline constexpr double ScreenCentreX = FrameWidth / 2;  // 400
inline constexpr double ScreenCentreY = FrameHeight / 2; // 225
// Screen pixels per model unit at start-up and after a model is loaded.
inline constexpr float DefaultZoomScale = 225.0f;

// Pixels are blue, green, red, alpha in memory order (0xAARRGGBB little-endian), rows top to bottom.
alignas(32) extern uint32_t FrameBuffer[FramePixels];
// Smaller is nearer. 16.16 fixed point in mode 0, 24.8 in modes 1 to 8, float bits in mode 9.
alignas(32) extern int32_t DepthBuffer[FramePixels];

inline constexpr int32_t FixedDepthClear = 0x13880000;      // 5000 in 16.16, 1280000 in 24.8
inline constexpr uint32_t FloatDepthClearBits = 0x45BB80CD; // 6000.10009765625f
