// lunar.pcx: a view across the lunar surface under a low sun from the left. Stars and a
// faint band of the Milky Way, the Earth as a gibbous disc with seas, continents and
// clouds, then the ground: a height field of rolling plains, hills, far mountains and
// craters, rendered column by column from near to far with cast shadows.
#include <algorithm>
#include <cmath>
#include <vector>

#include "scene_art.h"

namespace vgakit::scene {

namespace {

constexpr int kW = 320, kH = 200;

// --- The ground ----------------------------------------------------------------------

struct Crater {
    double x, z, radius, depth, rim;
};

// Craters are bucketed on a grid so that a height sample looks only at the few nearby.
class Ground {
public:
    Ground() {
        std::uint32_t n = 0;
        auto place = [&](int count, double rmin, double rmax, double zmin, double zmax) {
            for (int i = 0; i < count; ++i, ++n) {
                const double z = zmin + (zmax - zmin) * hash01(static_cast<std::int32_t>(n), 1, 0, 404);
                const double spread = 0.9 * z + 30;
                const double x = -spread + 2 * spread * hash01(static_cast<std::int32_t>(n), 2, 0, 404);
                const double k = hash01(static_cast<std::int32_t>(n), 3, 0, 404);
                const double r = rmin + (rmax - rmin) * k * k;
                add({x, z, r, 0.28 * r, 0.1 * r});
            }
        };
        place(3, 22, 40, 70, 220);
        place(30, 4, 14, 18, 320);
        place(140, 1.2, 4.5, 10, 160);
    }

    double height(double x, double z) const {
        double h = 5.0 * fbm2(x / 45.0, z / 45.0, 5, 11) - 2.5;
        h += 16.0 * smoothstep(90, 260, z) * (fbm2(x / 80.0 + 40, z / 80.0, 4, 12) - 0.35);
        // Far mountains: broad massifs rising with the distance.
        const double massif = smoothstep(0.3, 0.75, fbm2(x / 210.0 + 9, z / 210.0, 3, 13));
        h += 150.0 * smoothstep(340, 640, z) * massif * (0.85 + 0.15 * noise2(x / 40.0, z / 40.0, 14));
        const auto cell = bucket_of(x, z);
        if (cell >= 0)
            for (const Crater& c : buckets_[static_cast<std::size_t>(cell)]) h += crater(c, x, z);
        return h;
    }

private:
    static constexpr double kCell = 24;
    static constexpr double kMinX = -700, kMinZ = -20;
    static constexpr int kCols = 60, kRows = 30;
    std::vector<std::vector<Crater>> buckets_ = std::vector<std::vector<Crater>>(kCols * kRows);

    static int bucket_of(double x, double z) {
        const int cx = static_cast<int>(std::floor((x - kMinX) / kCell));
        const int cz = static_cast<int>(std::floor((z - kMinZ) / kCell));
        if (cx < 0 || cz < 0 || cx >= kCols || cz >= kRows) return -1;
        return cz * kCols + cx;
    }

    void add(const Crater& c) {
        const double reach = 1.7 * c.radius;
        for (double z = c.z - reach; z < c.z + reach + kCell; z += kCell)
            for (double x = c.x - reach; x < c.x + reach + kCell; x += kCell) {
                const double bx = std::min(x, c.x + reach), bz = std::min(z, c.z + reach);
                const int b = bucket_of(bx, bz);
                if (b < 0) continue;
                auto& list = buckets_[static_cast<std::size_t>(b)];
                bool present = false;
                for (const Crater& o : list) present = present || (o.x == c.x && o.z == c.z && o.radius == c.radius);
                if (!present) list.push_back(c);
            }
    }

    // A bowl inside the radius, a raised rim at it, falling off outside.
    static double crater(const Crater& c, double x, double z) {
        const double dx = x - c.x, dz = z - c.z;
        const double d2 = (dx * dx + dz * dz) / (c.radius * c.radius);
        if (d2 >= 2.89) return 0;
        if (d2 < 1) return c.depth * (d2 - 1) + c.rim;
        const double t = (std::sqrt(d2) - 1) / 0.7;
        return c.rim * (1 - t) * (1 - t);
    }
};

// Sun low in the west (the left of the view) and a little beyond the horizon.
const double kSunX = -0.9, kSunY = 0.3, kSunZ = 0.3;

bool in_shadow(const Ground& g, double x, double z, double h) {
    const double flat = std::sqrt(kSunX * kSunX + kSunZ * kSunZ);
    const double ux = kSunX / flat, uz = kSunZ / flat, rise = kSunY / flat;
    double t = 0.6;
    while (t < 140) {
        if (g.height(x + ux * t, z + uz * t) > h + rise * t) return true;
        t += 0.5 + 0.05 * t;
    }
    return false;
}

double ground_brightness(const Ground& g, double x, double z, double h, double step) {
    const double e = step < 0.3 ? 0.3 : step;
    const double hx = (g.height(x + e, z) - g.height(x - e, z)) / (2 * e);
    const double hz = (g.height(x, z + e) - g.height(x, z - e)) / (2 * e);
    const double len = std::sqrt(hx * hx + 1 + hz * hz);
    const double sun_len = std::sqrt(kSunX * kSunX + kSunY * kSunY + kSunZ * kSunZ);
    double lambert = (-hx * kSunX + kSunY - hz * kSunZ) / (len * sun_len);
    if (lambert < 0) lambert = 0;
    if (lambert > 0 && in_shadow(g, x, z, h + 0.05)) lambert = 0;
    // Darker maria, brighter highlands, and fine grain.
    const double albedo = 0.5 + 0.35 * fbm2(x / 120.0 + 3, z / 120.0, 3, 21) + 0.12 * noise2(x * 1.7, z * 1.7, 22);
    return albedo * (0.09 + 1.2 * lambert);
}

constexpr double kEye = 9.0;        // camera height
constexpr double kFocal = 190.0;    // pixels per unit at distance 1
constexpr double kHorizon = 100.0;  // screen row of the horizon

void draw_ground(std::vector<std::uint8_t>& pix) {
    const Ground g;
    static const int bayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    for (int col = 0; col < kW; ++col) {
        double top = kH;  // lowest row not yet drawn, from below
        const double sx = (col + 0.5 - kW / 2.0) / kFocal;
        for (double z = 4.0; z < 900 && top > 0;) {
            const double step = 0.004 * z + 0.05;
            const double x = sx * z;
            const double h = g.height(x, z);
            const double row = kHorizon - (h - kEye) * kFocal / z;
            const int from = row < 0 ? 0 : static_cast<int>(std::ceil(row));
            if (from < top) {
                const double b = ground_brightness(g, x, z, h, step);
                for (int r = from; r < static_cast<int>(top) && r < kH; ++r) {
                    const double d = (bayer[r & 3][col & 3] + 0.5) / 16.0 - 0.5;
                    pix[static_cast<std::size_t>(r * kW + col)] = kGrey.at(b + d / 62.0);
                }
                top = from;
            }
            z += step;
        }
    }
}

// --- The sky -------------------------------------------------------------------------

void draw_stars(std::vector<std::uint8_t>& pix) {
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // A band of faint stars running across the sky.
            const double band = std::fabs((y - 20) - (x - 160) * 0.35);
            const double density = 0.009 + 0.05 * smoothstep(30, 0, band) * noise2(x / 14.0, y / 14.0, 31);
            if (hash01(x, y, 0, 32) >= density) continue;
            const double b = hash01(x, y, 1, 32);
            const double tint = hash01(x, y, 2, 32);
            const double level = 0.08 + 0.9 * b * b * b;
            std::uint8_t c = kGrey.at(level * 0.8);
            if (level > 0.5 && tint < 0.2) c = kBlueStar.at(level);
            else if (level > 0.5 && tint > 0.85) c = kWarmStar.at(level);
            pix[static_cast<std::size_t>(y * kW + x)] = c;
        }
}

void draw_earth(std::vector<std::uint8_t>& pix) {
    constexpr double cx = 252.5, cy = 40.5, radius = 21.0;
    const double lx = -0.9, ly = 0.3, lz = 0.3;  // the sun seen from the Earth: left
    constexpr int kSub = 4;
    for (int y = static_cast<int>(cy - radius - 3); y <= static_cast<int>(cy + radius + 3); ++y)
        for (int x = static_cast<int>(cx - radius - 3); x <= static_cast<int>(cx + radius + 3); ++x) {
            double sum = 0;
            int inside = 0;
            Ramp ramp = kOcean;
            double glow = 0;
            int votes[3] = {0, 0, 0};
            for (int sy = 0; sy < kSub; ++sy)
                for (int sx = 0; sx < kSub; ++sx) {
                    const double u = (x + (sx + 0.5) / kSub - cx) / radius;
                    const double v = (cy - y - (sy + 0.5) / kSub) / radius;
                    const double r2 = u * u + v * v;
                    if (r2 >= 1) {
                        // The thin lit rim of the atmosphere.
                        const double r = std::sqrt(r2);
                        const double lit = (u * lx + v * ly) / r;
                        if (r < 1.1 && lit > 0) glow += (1.1 - r) / 0.1 * lit;
                        continue;
                    }
                    ++inside;
                    const double w = std::sqrt(1 - r2);
                    const double light = u * lx + v * ly + w * lz;
                    const double day = smoothstep(-0.08, 0.35, light);
                    // The globe turned a little so that the continents sit off the centre.
                    const double gx = u * 0.94 + w * 0.34, gz = -u * 0.34 + w * 0.94, gy = v;
                    const double landness = fbm3(gx * 2.2, gy * 2.2, gz * 2.2, 5, 41);
                    const double cloud = fbm3(gx * 3.1 + 5, gy * 5.0, gz * 3.1, 5, 42);
                    const double ice = smoothstep(0.78, 0.9, std::fabs(gy));
                    int kind = landness > 0.55 ? 1 : 0;
                    double b = day * (kind ? 0.45 + 0.5 * (landness - 0.55) / 0.45 : 0.55 + 0.3 * w);
                    if (cloud > 0.57 || ice > 0.5) {
                        kind = 2;
                        b = day * (0.55 + 0.45 * clamp01((cloud - 0.57) / 0.2 + ice));
                    }
                    ++votes[kind];
                    sum += b;
                }
            const std::size_t at = static_cast<std::size_t>(y * kW + x);
            if (inside == 0) {
                if (glow > 0.2) pix[at] = kCloud.at(0.25 * glow / (kSub * kSub) * 4);
                continue;
            }
            const int kind = votes[2] >= votes[1] && votes[2] >= votes[0] ? 2 : votes[1] >= votes[0] ? 1 : 0;
            ramp = kind == 2 ? kCloud : kind == 1 ? kLand : kOcean;
            // Edge pixels fade into the black sky by their coverage.
            const double b = sum / inside * inside / (kSub * kSub);
            pix[at] = b < 0.02 ? 0 : ramp.at(b);
        }
}

}  // namespace

Picture landscape() {
    Picture pic;
    pic.width = kW;
    pic.height = kH;
    pic.pixels.assign(kW * kH, 0);
    draw_stars(pic.pixels);
    draw_earth(pic.pixels);
    draw_ground(pic.pixels);
    return pic;
}

}  // namespace vgakit::scene
