/*
 * Draws four textured triangles around a shared apex until a key is pressed. Each pass draws
 * mypoly first, then turns rotatectr into a new apex through the texstart tables, so both texture
 * and tables must be ready before the loop.
 */
#include "pyramid.h"

#include "krogfx.h"
#include "pc.h"
#include "texstart.h"

namespace pyramid {

namespace {

// Constant copy of the starting vertices; main overwrites the apexes in mypoly, so reset restores
// from here.
constexpr tline::tpoint kStart[4][3] = {
    {{96, 36, 0, 0}, {159, 99, 127, 127}, {224, 36, 255, 0}},
    {{224, 36, 255, 0}, {159, 99, 127, 127}, {224, 164, 255, 255}},
    {{224, 164, 255, 255}, {159, 99, 127, 127}, {96, 164, 0, 255}},
    {{96, 164, 0, 255}, {159, 99, 127, 127}, {96, 36, 0, 0}},
};

}  // namespace

tline::tpoint mypoly[4][3] = {
    {{96, 36, 0, 0}, {159, 99, 127, 127}, {224, 36, 255, 0}},
    {{224, 36, 255, 0}, {159, 99, 127, 127}, {224, 164, 255, 255}},
    {{224, 164, 255, 255}, {159, 99, 127, 127}, {96, 164, 0, 255}},
    {{96, 164, 0, 255}, {159, 99, 127, 127}, {96, 36, 0, 0}},
};
std::int16_t rotatectr = 0;

void main() {
    krogfx::setvga256();
    texstart::load_pic();
    tline::textureimage = texstart::thepic;
    texstart::make_tables();

    do {
        for (auto& triangle : mypoly) tline::texturedpoly(triangle, 3);
        // 7 and 360 share no factor, so all 360 angles come up before one repeats.
        rotatectr = static_cast<std::int16_t>((rotatectr + 7) % 360);
        // Multiplying before dividing keeps the fraction: at 7 degrees, 254 * 20 / 256 gives 19,
        // so x is 179.
        std::int16_t apexx = static_cast<std::int16_t>(texstart::icos[rotatectr] * 20 / 256 + 160);
        std::int16_t apexy = static_cast<std::int16_t>(texstart::isin[rotatectr] * 20 / 256 + 100);
        for (auto& triangle : mypoly) {
            triangle[1].x = apexx;
            triangle[1].y = apexy;
        }
    } while (!pc::kbhit());
    pc::getch();
    krogfx::setvideomode(3);
}

void reset() {
    for (int t = 0; t < 4; ++t)
        for (int v = 0; v < 3; ++v) mypoly[t][v] = kStart[t][v];
    rotatectr = 0;
}

}  // namespace pyramid
