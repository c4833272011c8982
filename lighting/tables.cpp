#include "lighting/tables.h"

#include <algorithm>
#include <cmath>

#include "model/vector.h"

alignas(32) uint32_t ShadeMap[TableEntries];
alignas(32) uint32_t SpotMap[TableEntries];

namespace {

constexpr int GridCentre = TableSize / 2;
// The float nearest 1.05 (1.0499999523162842), widened exactly to double.
constexpr double SpotGain = static_cast<double>(1.05f);

// Per-channel maximum of two 0x00RRGGBB colours; lights are combined this way, never added.
uint32_t channelMax(uint32_t a, uint32_t b) {
    uint32_t result = 0;
    for (int shift = 0; shift < 24; shift += 8)
        result |= std::max((a >> shift) & 0xFFu, (b >> shift) & 0xFFu) << shift;
    return result;
}

} // namespace

// q = t^8 (or t^64) by repeated squaring; each channel is rounded to nearest even from double.
uint32_t shadeLight(double t, const LightSource& light) {
    const int squarings = light.exponentSelector == 255 ? 6 : 3;
    double q = t;
    for (int i = 0; i < squarings; ++i) q = q * q;
    uint32_t colour = 0;
    for (int c = 0; c < 3; ++c) {
        const double s = light.specular[c];
        const double d = light.diffuse[c];
        const double a = light.ambient[c];
        const int weight = light.diffuse[c] + light.ambient[c] + light.specular[c];
        const double value = ((s * q + d * t) + a) * s / weight;
        colour |= static_cast<uint32_t>(std::lrint(value)) << (8 * c);
    }
    return colour;
}

// Row r, column k stand for the normal (x / 256, y / 256, -sqrt|x^2 + y^2 - 1|), x = k - 256,
// y = r - 256; its z is stored as a float. A light counts only for 0 < t < 1.
void buildShadeMap() {
    for (int r = 0; r < TableSize; ++r) {
        for (int k = 0; k < TableSize; ++k) {
            const double nx = (k - GridCentre) / 256.0;
            const double ny = (r - GridCentre) / 256.0;
            const Vector3f normal = {static_cast<float>(nx), static_cast<float>(ny),
                                     static_cast<float>(-std::sqrt(std::fabs(nx * nx + ny * ny - 1.0)))};
            uint32_t colour = 0;
            for (const LightSource& light : LightSet) {
                const double t = dotProduct(light.direction, normal);
                if (t > 0.0 && t < 1.0) colour = channelMax(colour, shadeLight(t, light));
            }
            ShadeMap[r * TableSize + k] = colour;
        }
    }
}

// One soft spot per light centred on (256 x_L, 256 y_L): full intensity near the centre, fading
// linearly to the ambient floor at distance 256, nothing outside the 513 x 513 square.
void buildSpotMap() {
    for (int r = 0; r < TableSize; ++r) {
        for (int k = 0; k < TableSize; ++k) {
            uint32_t colour = 0;
            for (const LightSource& light : LightSet) {
                const long dx = std::lrint((k - GridCentre) - 256.0 * light.direction.x);
                const long dy = std::lrint((r - GridCentre) - 256.0 * light.direction.y);
                if (dx < -256 || dy < -256 || dx > 256 || dy > 256) continue;
                const double distance = std::sqrt(static_cast<double>(dx * dx + dy * dy));
                double t = (256.0 - distance) * SpotGain / 256.0;
                if (t >= 1.0) t = 1.0;
                if (t <= 0.0) t = 0.0;
                colour = channelMax(colour, shadeLight(t, light));
            }
            SpotMap[r * TableSize + k] = 0xFF000000u | colour;
        }
    }
}
