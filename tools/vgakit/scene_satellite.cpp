// The satellite of anim.spr: a gold-foil bus with two solar wings, a dish and a blinking
// beacon, turning once about its own axis over the 30 images. Ray cast orthographically
// with 3 x 3 samples a pixel, lit by a sun at the upper left (the landscape's sun).
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "scene_art.h"

namespace vgakit::scene {

namespace {

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// The vector must not be zero, or this divides by zero.
Vec normalize(Vec a) { return a * (1.0 / std::sqrt(dot(a, a))); }
double get(Vec v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }
// The sign need not be 1 or -1: hit_cylinder passes the components of a normal here and adds the
// two results.
Vec unit(int axis, double sign) { return {axis == 0 ? sign : 0.0, axis == 1 ? sign : 0.0, axis == 2 ? sign : 0.0}; }

struct Mat {
    double m[3][3];
    Vec apply(Vec v) const {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    // For a rotation the transpose is the inverse, so this takes view space back to object space.
    // The rays are moved this way instead of turning the model.
    Vec apply_transposed(Vec v) const {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    }
};
// In a product the right-hand matrix acts first on a vector.
Mat operator*(const Mat& a, const Mat& b) {
    Mat r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}
Mat rot_x(double a) { return {{{1, 0, 0}, {0, cosine(a), -sine(a)}, {0, sine(a), cosine(a)}}}; }
Mat rot_y(double a) { return {{{cosine(a), 0, sine(a)}, {0, 1, 0}, {-sine(a), 0, cosine(a)}}}; }
Mat rot_z(double a) { return {{{cosine(a), -sine(a), 0}, {sine(a), cosine(a), 0}, {0, 0, 1}}}; }

enum class Material { none, foil, wing, metal, dish, beacon };

// One Hit is passed through all the hit_ functions for a ray. Its t is the nearest distance so
// far, and a surface replaces it only when strictly nearer, so the order of the shapes matters
// only for ties, where the earlier one stays.
struct Hit {
    double t = 1e30;
    Vec normal{};  // object space
    Material material = Material::none;
};

struct Box {
    Vec lo, hi;
    Material material;
};
// The other coordinates follow cyclically after the axis: for axis 2 (z), a is x and b is y.
struct Cylinder {  // axis along `axis`, through (a, b) of the two other coordinates
    int axis;
    double a, b, radius, lo, hi;
    Material material;
};
struct Ball {
    Vec centre;
    double radius;
    Material material;
};

// Clips the ray against the three pairs of parallel faces; the box is hit where the ray has
// entered all of them and left none. A ray from (0, 0, 60) along -z meets the foil box at t = 55
// and leaves at 65, with normal +z.
void hit_box(const Box& box, Vec o, Vec d, Hit& hit) {
    double tnear = -1e30, tfar = 1e30;
    int axis_near = 0;
    double sign_near = 1;
    for (int a = 0; a < 3; ++a) {
        const double oa = get(o, a), da = get(d, a), lo = get(box.lo, a), hi = get(box.hi, a);
        // A ray parallel to this pair of faces cannot cross them: it misses if it starts outside
        // them, and otherwise they set no limit. This also avoids dividing by zero.
        if (std::fabs(da) < 1e-12) {
            if (oa < lo || oa > hi) return;
            continue;
        }
        double t1 = (lo - oa) / da, t2 = (hi - oa) / da;
        // A ray going up the axis enters through the lo face, whose normal points down; a swap
        // means it came from the hi side.
        double sign = -1;
        if (t1 > t2) {
            std::swap(t1, t2);
            sign = 1;
        }
        if (t1 > tnear) {
            tnear = t1;
            axis_near = a;
            sign_near = sign;
        }
        if (t2 < tfar) tfar = t2;
    }
    // A negative tnear means that the origin is inside the box or past its entry face, which
    // counts as a miss.
    if (tnear > tfar || tnear < 0 || tnear >= hit.t) return;
    hit = {tnear, unit(axis_near, sign_near), box.material};
}

void hit_cylinder(const Cylinder& c, Vec o, Vec d, Hit& hit) {
    const int u = (c.axis + 1) % 3, v = (c.axis + 2) % 3;
    const double ou = get(o, u) - c.a, ov = get(o, v) - c.b, du = get(d, u), dv = get(d, v);
    const double oa = get(o, c.axis), da = get(d, c.axis);
    // The round side.
    const double qa = du * du + dv * dv, qb = 2 * (ou * du + ov * dv), qc = ou * ou + ov * ov - c.radius * c.radius;
    // A ray parallel to the axis has no quadratic to solve and can meet only the flat ends.
    if (qa > 1e-12) {
        const double disc = qb * qb - 4 * qa * qc;
        if (disc >= 0) {
            // The smaller root is where the ray enters. The far root is not tried, so the inside
            // of the wall is not drawn.
            const double t = (-qb - std::sqrt(disc)) / (2 * qa);
            const double along = oa + t * da;
            if (t > 0 && t < hit.t && along >= c.lo && along <= c.hi) {
                Vec n{};
                // The point lies on the circle, so dividing by the radius already gives a normal
                // of unit length.
                const double nu = (ou + t * du) / c.radius, nv = (ov + t * dv) / c.radius;
                n = unit(u, nu) + unit(v, nv);
                hit = {t, n, c.material};
            }
        }
    }
    // The two flat ends.
    if (std::fabs(da) > 1e-12) {
        // Both ends are tried, and the comparison with hit.t leaves the nearer one, or the round
        // side if that came first.
        for (double end : {c.lo, c.hi}) {
            const double t = (end - oa) / da;
            if (t <= 0 || t >= hit.t) continue;
            const double pu = ou + t * du, pv = ov + t * dv;
            if (pu * pu + pv * pv > c.radius * c.radius) continue;
            hit = {t, unit(c.axis, end == c.hi ? 1.0 : -1.0), c.material};
        }
    }
}

void hit_ball(const Ball& s, Vec o, Vec d, Hit& hit) {
    const Vec oc = o - s.centre;
    const double b = dot(oc, d), c = dot(oc, oc) - s.radius * s.radius;
    const double disc = b * b - c;  // d is a unit vector
    if (disc < 0) return;
    // With a unit direction and b as half the usual coefficient, the roots are -b plus or minus
    // the square root; the minus gives the near side.
    const double t = -b - std::sqrt(disc);
    if (t <= 0 || t >= hit.t) return;
    hit = {t, normalize(oc + d * t), s.material};
}

// The satellite in its own frame: y up along the antenna, wings along x, dish facing +z.
struct Model {
    std::vector<Box> boxes;
    std::vector<Cylinder> cylinders;
    std::vector<Ball> balls;
};

// Sizes are in pixels, as kUnitsPerPixel is 1. The farthest points are the wing corners, about
// 27.4 from the centre, so the model fits the 84-pixel canvas (42 each way) at any angle and stays
// in front of ray origins 60 away. Check both limits when enlarging a part.
Model build_model() {
    Model m;
    m.boxes.push_back({{-5, -6, -5}, {5, 6, 5}, Material::foil});
    m.boxes.push_back({{-5.6, 6, -5.6}, {5.6, 6.9, 5.6}, Material::metal});
    m.boxes.push_back({{-5.6, -6.9, -5.6}, {5.6, -6, 5.6}, Material::metal});
    for (double s : {1.0, -1.0}) {
        // The bounds are chosen by side rather than multiplied by s, because hit_box needs lo
        // below hi: the left strut runs from -8.2 to -5.
        m.boxes.push_back({{s > 0 ? 5.0 : -8.2, -0.5, -0.5}, {s > 0 ? 8.2 : -5.0, 0.5, 0.5}, Material::metal});
        m.boxes.push_back({{s > 0 ? 8.2 : -27.0, -4.6, -0.3}, {s > 0 ? 27.0 : -8.2, 4.6, 0.3}, Material::wing});
    }
    m.boxes.push_back({{-0.25, 6.9, -0.25}, {0.25, 11.2, 0.25}, Material::metal});
    m.balls.push_back({{0, 11.9, 0}, 0.95, Material::beacon});
    m.cylinders.push_back({2, 0, 0, 0.6, 5, 7.2, Material::metal});
    m.cylinders.push_back({2, 0, 0, 4.4, 7.2, 7.8, Material::dish});
    m.cylinders.push_back({2, 0, 0, 0.35, 7.8, 9.6, Material::metal});
    m.balls.push_back({{0, 0, 9.8}, 0.6, Material::metal});
    return m;
}

double frac(double v) { return v - std::floor(v); }

double power(double v, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= v;
    return r;
}

struct Sample {
    Material material = Material::none;
    double brightness = 0;
};

// Brightness of one surface point, and which ramp it takes.
Sample shade(const Hit& hit, Vec p, const Mat& turn, bool beacon_on) {
    const Vec light = normalize({-0.55, 0.6, 0.6});
    // Halfway between the light and the viewer, who looks along -z; the highlights peak where the
    // normal points this way.
    const Vec half = normalize(light + Vec{0, 0, 1});
    // The normal is turned into view space, where the light stands still. The point p stays in
    // object space, so the foil pattern and the cells turn with the satellite.
    const Vec n = turn.apply(hit.normal);
    const double diffuse = dot(n, light) > 0 ? dot(n, light) : 0;
    const double facing = dot(n, half) > 0 ? dot(n, half) : 0;
    Sample s{hit.material, 0};
    switch (hit.material) {
        case Material::foil: {
            // Crumpled foil: the brightness wanders from facet to facet.
            const double crinkle = 0.6 + 0.8 * noise3(p.x * 1.4, p.y * 1.4, p.z * 1.4, 71);
            s.brightness = 0.12 + 0.75 * diffuse * crinkle + 0.5 * power(facing, 12);
            break;
        }
        case Material::wing: {
            // Tested in object space, so it picks the same face of the wing whatever the turn.
            if (hit.normal.z > 0.5) {
                // A wing is 18.8 by 9.2, which gives 8 columns and about 3 rows of cells. The
                // point (10, 0) has cx = 0.77 and cy = 1.50, so it is in column 0, row 1, clear of
                // the gaps.
                const double cx = (std::fabs(p.x) - 8.2) / 2.35, cy = (p.y + 4.6) / 3.07;
                const double ex = frac(cx), ey = frac(cy);
                const bool gap = ex < 0.12 || ex > 0.94 || ey < 0.1 || ey > 0.92;
                // The 50 gives the left wing other hash inputs than the right, so the cell shades,
                // 0.85 to 1.15, are not a mirror image.
                const double cell = 0.85 + 0.3 * hash01(static_cast<std::int32_t>(std::floor(cx)) + (p.x < 0 ? 50 : 0),
                                                        static_cast<std::int32_t>(std::floor(cy)), 0, 5);
                s.brightness = gap ? 0.08 + 0.15 * diffuse : (0.18 + 0.55 * diffuse) * cell + 0.7 * power(facing, 20);
            } else {
                // The back and the rims of the wings are bare metal.
                s.material = Material::metal;
                s.brightness = 0.3 + 0.6 * diffuse + 0.3 * power(facing, 12);
            }
            break;
        }
        case Material::metal: s.brightness = 0.18 + 0.6 * diffuse + 0.4 * power(facing, 16); break;
        case Material::dish: {
            double b = 0.3 + 0.6 * diffuse;
            if (hit.normal.z > 0.5) {
                // The bowl: darker towards the lit rim, as a concave face turns from the light.
                const double r = std::sqrt(p.x * p.x + p.y * p.y) / 4.4;
                // With diffuse at 1 this is 1.05 in the centre and 0.675 at the rim. Values above
                // 1 are allowed in shade(), because Ramp::at clamps them.
                b = 0.45 + 0.45 * diffuse * (1.0 - 0.5 * r) + 0.15 * (1 - r);
            }
            s.brightness = b;
            break;
        }
        case Material::beacon: s.brightness = beacon_on ? 0.85 + 0.15 * diffuse : 0.1 + 0.3 * diffuse; break;
        case Material::none: break;
    }
    return s;
}

// Metal and dish share the grey ramp, which is why satellite() counts its votes by ramp and not by
// material.
Ramp ramp_of(Material m) {
    switch (m) {
        case Material::foil: return kGold;
        case Material::wing: return kPanel;
        case Material::beacon: return kBeacon;
        default: return kGrey;
    }
}

}  // namespace

Picture satellite(int frame) {
    static const Model model = build_model();
    constexpr int kCanvas = 84;
    constexpr int kSub = 3;
    constexpr double kUnitsPerPixel = 1.0;
    // The spin is applied first, in the satellite's own frame, and the two tilts after it, so its
    // axis keeps the same slant on screen. A step is 12 degrees, and frame 30 would equal frame 0,
    // so the images loop.
    const Mat turn = rot_z(0.3) * rot_x(0.5) * rot_y(2 * kPi * frame / kFrames);
    // The beacon is lit in frames 0-2, 10-12 and 20-22.
    const bool beacon_on = frame % 10 < 3;
    const Vec dir = turn.apply_transposed({0, 0, -1});

    std::vector<std::uint8_t> canvas(kCanvas * kCanvas, 0);
    for (int py = 0; py < kCanvas; ++py) {
        for (int px = 0; px < kCanvas; ++px) {
            Sample samples[kSub * kSub];
            // Counts the samples that met the model. Five of the nine are needed to draw the
            // pixel; with four it stays 0, transparent.
            int hits = 0;
            for (int sy = 0; sy < kSub; ++sy) {
                for (int sx = 0; sx < kSub; ++sx) {
                    // The samples sit at 1/6, 1/2 and 5/6 of the pixel, measured from the canvas
                    // centre. In v the sign is reversed because rows run downwards while y points
                    // up.
                    const double u = (px + (sx + 0.5) / kSub - kCanvas / 2.0) * kUnitsPerPixel;
                    const double v = (kCanvas / 2.0 - py - (sy + 0.5) / kSub) * kUnitsPerPixel;
                    const Vec origin = turn.apply_transposed({u, v, 60});
                    Hit hit;
                    for (const Box& b : model.boxes) hit_box(b, origin, dir, hit);
                    for (const Cylinder& c : model.cylinders) hit_cylinder(c, origin, dir, hit);
                    for (const Ball& b : model.balls) hit_ball(b, origin, dir, hit);
                    if (hit.material == Material::none) continue;
                    samples[hits++] = shade(hit, origin + dir * hit.t, turn, beacon_on);
                }
            }
            // A pixel is the object's when most of it is covered; it takes the colour ramp
            // most of its samples show and their mean brightness.
            if (hits * 2 <= kSub * kSub) continue;
            // Finds the sample whose ramp has the most votes; on a tie the earliest stays, because
            // only a larger count replaces it. With two foil, two metal and one dish sample, grey
            // wins by 3 to 2.
            int best = 0, best_count = 0;
            for (int i = 0; i < hits; ++i) {
                int count = 0;
                for (int j = 0; j < hits; ++j)
                    count += ramp_of(samples[j].material).first == ramp_of(samples[i].material).first;
                if (count > best_count) {
                    best = i;
                    best_count = count;
                }
            }
            const Ramp ramp = ramp_of(samples[best].material);
            double sum = 0;
            for (int j = 0; j < hits; ++j)
                if (ramp_of(samples[j].material).first == ramp.first) sum += samples[j].brightness;
            // best_count is exactly the number of samples summed, so this is their mean. Ramp::at
            // does not return 0, so a drawn pixel cannot turn transparent and the cropping below
            // can test for nonzero.
            canvas[static_cast<std::size_t>(py * kCanvas + px)] = ramp.at(sum / best_count);
        }
    }

    // The bounds start inverted so that the first coloured pixel sets all four. An empty canvas
    // would give negative sizes, but the bus covers the centre in any position.
    int left = kCanvas, right = -1, top = kCanvas, bottom = -1;
    for (int y = 0; y < kCanvas; ++y)
        for (int x = 0; x < kCanvas; ++x)
            if (canvas[static_cast<std::size_t>(y * kCanvas + x)]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    Picture pic;
    pic.width = right - left + 1;
    pic.height = bottom - top + 1;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) pic.pixels.push_back(canvas[static_cast<std::size_t>(y * kCanvas + x)]);
    return pic;
}

}  // namespace vgakit::scene
