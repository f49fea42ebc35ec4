// make-data's half for the sprite programs: anim.spr and lunar.pcx, written through the
// sprite toolkit's own writers so that the files are exactly what the toolkit reads.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "commands.h"
#include "kro.h"
#include "scene_art.h"

namespace vgakit {

namespace scene {

// Rounds to the nearest of count entries, so both ends are reachable: kGrey at 0.5 gives step
// floor(31.5) = 31 and index 32, at 1 it gives 63. Clamping keeps the result inside the ramp.
std::uint8_t Ramp::at(double brightness) const {
    const int step = static_cast<int>(std::floor(clamp01(brightness) * (count - 1) + 0.5));
    return static_cast<std::uint8_t>(first + step);
}

namespace {

struct Key {
    double t;
    int r, g, b;
};

// Fills ramp with the colours between the keys (t from 0 to 1, in order).
void fill(std::array<Rgb6, 256>& pal, Ramp ramp, std::vector<Key> keys) {
    // Needs at least two keys with strictly rising t, as it divides by their distance. For
    // kBeacon, i = 3 gives t = 0.2, a third of the way from (10, 0, 0) to (63, 10, 4), so entry
    // 227 becomes (28, 3, 1).
    for (int i = 0; i < ramp.count; ++i) {
        // A single entry takes the last key's colour instead of dividing by zero.
        const double t = ramp.count == 1 ? 1.0 : static_cast<double>(i) / (ramp.count - 1);
        std::size_t k = 1;
        while (k + 1 < keys.size() && t > keys[k].t) ++k;
        const Key& a = keys[k - 1];
        const Key& b = keys[k];
        const double f = clamp01((t - a.t) / (b.t - a.t));
        auto mix = [f](int u, int v) { return static_cast<std::uint8_t>(std::floor(u + (v - u) * f + 0.5)); };
        pal[static_cast<std::size_t>(ramp.first + i)] = {mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
    }
}

// Each step can be undone in 32-bit arithmetic, so different inputs never collide here; 0 stays 0.
std::uint32_t mix_bits(std::uint32_t h) {
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

// Slope 0 at both ends lets neighbouring noise cells meet without a crease.
double smooth(double t) { return t * t * (3.0 - 2.0 * t); }

}  // namespace

// The ramps fill 1..255 without gaps or overlap; index 0 keeps its zero from the initialiser.
std::array<Rgb6, 256> palette() {
    std::array<Rgb6, 256> pal{};
    for (int i = 1; i < 64; ++i)
        pal[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                                            static_cast<std::uint8_t>(i)};
    fill(pal, kGold, {{0, 6, 3, 0}, {0.45, 40, 24, 4}, {0.8, 58, 46, 14}, {1, 63, 62, 44}});
    fill(pal, kPanel, {{0, 1, 2, 7}, {0.5, 10, 20, 46}, {0.85, 28, 42, 63}, {1, 52, 58, 63}});
    fill(pal, kOcean, {{0, 0, 1, 5}, {0.6, 5, 16, 40}, {1, 22, 40, 60}});
    fill(pal, kLand, {{0, 2, 3, 1}, {0.4, 14, 20, 7}, {0.75, 34, 32, 16}, {1, 50, 46, 30}});
    fill(pal, kCloud, {{0, 3, 5, 10}, {0.4, 20, 28, 44}, {1, 63, 63, 63}});
    fill(pal, kBeacon, {{0, 10, 0, 0}, {0.6, 63, 10, 4}, {1, 63, 50, 40}});
    fill(pal, kBlueStar, {{0, 10, 12, 20}, {1, 44, 52, 63}});
    fill(pal, kWarmStar, {{0, 20, 14, 8}, {1, 63, 58, 44}});
    return pal;
}

double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// The edges may run downwards but must differ: with 30 and 0, as draw_stars uses, x = 30 gives 0,
// 15 gives 0.5 and 0 gives 1.
double smoothstep(double edge0, double edge1, double x) { return smooth(clamp01((x - edge0) / (edge1 - edge0))); }

double sine(double x) {
    const double turn = 2.0 * kPi;
    double r = x - std::floor(x / turn + 0.5) * turn;  // -pi..pi
    // Folds the outer quarters back through sin(pi - r) = sin(r), to keep the series short: x = 4
    // reduces to -2.283 and then to -0.858, whose sine is that of 4.
    if (r > kPi / 2) r = kPi - r;
    if (r < -kPi / 2) r = -kPi - r;
    // Taylor series to x^13: below 1e-9 off on -pi/2..pi/2.
    const double r2 = r * r;
    double term = r, sum = r;
    for (int n = 1; n <= 6; ++n) {
        term = -term * r2 / ((2.0 * n) * (2.0 * n + 1));
        sum += term;
    }
    return sum;
}

double cosine(double x) { return sine(x + kPi / 2); }

double hash01(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    std::uint32_t h = mix_bits(seed * 0x9E3779B9u + static_cast<std::uint32_t>(x));
    h = mix_bits(h ^ (static_cast<std::uint32_t>(y) * 0x85EBCA6Bu));
    h = mix_bits(h ^ (static_cast<std::uint32_t>(z) * 0xC2B2AE35u));
    // The top 24 bits over 2^24 are exact in a double and stay below 1.
    return (h >> 8) * (1.0 / 16777216.0);
}

double noise2(double x, double y, std::uint32_t seed) { return noise3(x, y, 0.0, seed); }

double noise3(double x, double y, double z, std::uint32_t seed) {
    // floor, not truncation, keeps cells even below zero: -0.25 lies in cell -1 at fraction 0.75.
    const double fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy),
               iz = static_cast<std::int32_t>(fz);
    const double u = smooth(x - fx), v = smooth(y - fy), w = smooth(z - fz);
    auto lerp = [](double a, double b, double t) { return a + (b - a) * t; };
    auto at = [&](int dx, int dy, int dz) { return hash01(ix + dx, iy + dy, iz + dz, seed); };
    const double x00 = lerp(at(0, 0, 0), at(1, 0, 0), u), x10 = lerp(at(0, 1, 0), at(1, 1, 0), u);
    const double x01 = lerp(at(0, 0, 1), at(1, 0, 1), u), x11 = lerp(at(0, 1, 1), at(1, 1, 1), u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

double fbm2(double x, double y, int octaves, std::uint32_t seed) { return fbm3(x, y, 0.0, octaves, seed); }

double fbm3(double x, double y, double z, int octaves, std::uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    // octaves must be at least 1, or total stays 0. Three octaves weigh 1, 0.5 and 0.25, and
    // dividing by 1.75 brings the sum back to 0..1.
    for (int o = 0; o < octaves; ++o) {
        sum += weight * noise3(x, y, z, seed + static_cast<std::uint32_t>(o) * 1013u);
        total += weight;
        weight *= 0.5;
        // With a factor of exactly 2 and no shift, lattice points of successive octaves would
        // coincide. The shift also moves z off 0 for fbm2.
        x = x * 2.03 + 17.1;
        y = y * 2.03 + 3.7;
        z = z * 2.03 + 11.3;
    }
    return sum / total;
}

}  // namespace scene

namespace {

// A block record (width, height, pixels) in memory: the toolkit's writers only read it.
std::vector<std::uint8_t> as_block(const scene::Picture& p) {
    std::vector<std::uint8_t> rec(4 + p.pixels.size());
    // Low byte first: a width of 320 is stored as 64, 1.
    rec[0] = static_cast<std::uint8_t>(p.width & 0xFF);
    rec[1] = static_cast<std::uint8_t>(p.width >> 8);
    rec[2] = static_cast<std::uint8_t>(p.height & 0xFF);
    rec[3] = static_cast<std::uint8_t>(p.height >> 8);
    std::copy(p.pixels.begin(), p.pixels.end(), rec.begin() + 4);
    return rec;
}

}  // namespace

bool make_scene(const std::string& dir, std::string& error) {
    const auto shared = scene::palette();
    kro::color pal[256];
    for (int i = 0; i < 256; ++i) pal[i] = {shared[i].r, shared[i].g, shared[i].b};

    std::vector<std::vector<std::uint8_t>> records;
    kro::block images[scene::kFrames];
    for (int f = 0; f < scene::kFrames; ++f) records.push_back(as_block(scene::satellite(f)));
    // The pointers lead into records, which must outlive save_sprites.
    for (int f = 0; f < scene::kFrames; ++f) images[f] = records[static_cast<std::size_t>(f)].data();
    // Version 4: sprites are numbered from 0, as the programs ask for images 0..29.
    const std::string spr = dir + "/anim.spr";
    if (!save_sprites(spr, pal, images, 0, scene::kFrames - 1, 4, error)) return false;

    auto background = as_block(scene::landscape());
    const std::string pcx = dir + "/lunar.pcx";
    // A failure here leaves the finished anim.spr in place.
    return save_pcx(pcx, background.data(), pal, error);
}

}  // namespace vgakit
