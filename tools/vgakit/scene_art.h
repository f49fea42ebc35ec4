// The art of the sprite programs' data, drawn procedurally: one palette for both files,
// the spinning satellite of anim.spr and the lunar landscape of lunar.pcx.
//
// Everything here uses only operations that IEEE arithmetic rounds exactly (+, -, *, /,
// sqrt) and integer hashing: no libm sin/cos/pow/exp, whose last bits differ between
// libraries. So make-data writes the same bytes on every machine, which the programs'
// recorded frame hashes rely on.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vgakit::scene {

// One 6-bit palette entry.
struct Rgb6 {
    std::uint8_t r, g, b;
};

// Where the colour ramps of the shared palette lie: first index and number of entries.
struct Ramp {
    int first, count;
    // The entry for a brightness 0..1 (clamped), never index 0 (the transparent colour).
    std::uint8_t at(double brightness) const;
};
inline constexpr Ramp kGrey{1, 63};       // neutral grey 1..63: the moon, metal, stars
inline constexpr Ramp kGold{64, 32};      // the satellite's foil
inline constexpr Ramp kPanel{96, 32};     // solar cells
inline constexpr Ramp kOcean{128, 32};    // the Earth's seas
inline constexpr Ramp kLand{160, 32};     // the Earth's continents
inline constexpr Ramp kCloud{192, 32};    // clouds and the blue rim of the atmosphere
inline constexpr Ramp kBeacon{224, 16};   // the satellite's blinking red light
inline constexpr Ramp kBlueStar{240, 8};  // tinted stars
inline constexpr Ramp kWarmStar{248, 8};

// The palette of both files: index 0 black (transparent in sprites, the night sky).
std::array<Rgb6, 256> palette();

// A picture of palette indices, row-major.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

inline constexpr int kFrames = 30;
// Image `frame` (0..29) of one turn of the satellite, cropped to its pixels: colour 0
// around it; the size changes over the turn.
Picture satellite(int frame);

// The 320 x 200 background: stars, the Earth, hills, mountains and craters.
Picture landscape();

// --- Exactly rounded helpers shared by both pictures ---------------------------------

inline constexpr double kPi = 3.14159265358979323846;
double sine(double x);
double cosine(double x);
double clamp01(double v);
double smoothstep(double edge0, double edge1, double x);
// A hash of integer coordinates and a seed, as 0..1.
double hash01(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed);
// Value noise in 0..1 with smooth interpolation, in two and three dimensions.
double noise2(double x, double y, std::uint32_t seed);
double noise3(double x, double y, double z, std::uint32_t seed);
// Sums of octaves of value noise, normalised to 0..1.
double fbm2(double x, double y, int octaves, std::uint32_t seed);
double fbm3(double x, double y, double z, int octaves, std::uint32_t seed);

}  // namespace vgakit::scene
