/*
 * Runs four texture-mapping loops in turn, each drawing a frame before it first polls for a key.
 * The first three draw the quad in rotatepoly, while mypoly holds what it is worked out from:
 * screen corners, texture targets or the unturned square. The fourth draws mypoly itself. The
 * phases pass state on through the globals, so their order matters, and a second run in one
 * process needs reset first.
 */
#include "twirl.h"

#include "krogfx.h"
#include "pc.h"
#include "texstart.h"

namespace twirl {

namespace {

constexpr tline::tpoint kFullScreen[6] = {
    {0, 0, 0, 0}, {319, 0, 255, 0}, {319, 199, 255, 255}, {0, 199, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0},
};

constexpr tline::tpoint kHexagon[6] = {
    {0, 0, 0, 0}, {319, 0, 255, 0}, {319, 99, 255, 127}, {319, 199, 255, 255}, {0, 199, 0, 255}, {0, 99, 0, 127},
};

// (px, py) turned by rot degrees about (160, 100), in the table's 8-bit fixed point.
void rotate(std::int16_t px, std::int16_t py, std::int16_t rot, std::int16_t& outx, std::int16_t& outy) {
    // px and py come by value, so rotate_polygon_source may pass one vertex as both input and
    // output. With c = 0 and s = 256, (319, 0) becomes (159, -100) about the centre, turns to
    // (100, 159) and comes out as (260, 259).
    std::int16_t x = static_cast<std::int16_t>(px - 160);
    std::int16_t y = static_cast<std::int16_t>(py - 100);
    std::int32_t c = texstart::icos[rot];
    std::int32_t s = texstart::isin[rot];
    std::int16_t x2 = static_cast<std::int16_t>((x * c - y * s) >> 8);
    std::int16_t y2 = static_cast<std::int16_t>((x * s + y * c) >> 8);
    outx = static_cast<std::int16_t>(x2 + 160);
    outy = static_cast<std::int16_t>(y2 + 100);
}

// A target coordinate of phase 2: -2560..2540 on a grid of 20.
std::int16_t random_target() { return static_cast<std::int16_t>((pc::rand() % 256) * 20 - 2560); }

// Takes the reported code off the queue, so that it does not end the next phase as well.
bool key_pressed() {
    if (!pc::kbhit()) return false;
    pc::getch();
    return true;
}

}  // namespace

tline::tpoint mypoly[6] = {
    {0, 0, 0, 0}, {319, 0, 255, 0}, {319, 199, 255, 255}, {0, 199, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0},
};
tline::tpoint rotatepoly[6];
std::int16_t rotatectr = 0;
std::int16_t distancectr = 0;
std::int16_t distancedir = 10;

// d = 0 spans the texture's 0..255 and d = 100 spans -100..355, so the picture shrinks as d grows.
// Below -127, lo lies above hi and both axes run backwards.
void rotate_polygon_source(std::int16_t rot, std::int16_t d) {
    std::int16_t lo = static_cast<std::int16_t>(-d);
    std::int16_t hi = static_cast<std::int16_t>(d + 255);
    const std::int16_t corners[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    for (int v = 0; v < 4; ++v) {
        rotatepoly[v].sx = corners[v][0];
        rotatepoly[v].sy = corners[v][1];
    }
    for (int v = 0; v < 4; ++v) rotate(rotatepoly[v].sx, rotatepoly[v].sy, rot, rotatepoly[v].sx, rotatepoly[v].sy);
}

// Starts from the unturned corners in mypoly each time, so rounding does not build up from frame
// to frame.
void rotate_polygon_dest(std::int16_t rot) {
    for (int v = 0; v < 4; ++v) rotate(mypoly[v].x, mypoly[v].y, rot, rotatepoly[v].x, rotatepoly[v].y);
}

void main() {
    krogfx::setvga256();
    texstart::load_pic();
    tline::textureimage = texstart::thepic;
    pc::srand(static_cast<unsigned>(pc::time(nullptr)) & 0xFFFFu);
    texstart::make_tables();

    for (int v = 0; v < 4; ++v) {
        rotatepoly[v].x = mypoly[v].x;
        rotatepoly[v].y = mypoly[v].y;
    }

    // Phase 1: rotate and zoom the texture under the full-screen quad.
    do {
        rotate_polygon_source(rotatectr, distancectr);
        tline::texturedpoly(rotatepoly, 4);
        rotatectr = static_cast<std::int16_t>((rotatectr + 3) % 360);
        distancectr = static_cast<std::int16_t>(distancectr + distancedir);
        // The direction turns one step past each limit: in steps of 10 from 0, distancectr swings
        // between 2050 and -1030.
        if (distancectr > 2048) distancedir = -10;
        if (distancectr < -1024) distancedir = 10;
    } while (!key_pressed());

    // Phase 2: each texture corner walks towards its own random target.
    for (int i = 0; i < 4; ++i) {
        mypoly[i].sx = random_target();
        mypoly[i].sy = random_target();
    }
    // 240 rather than 255 keeps the corners on the targets' grid of 20. From 255 towards 260, the
    // tests below would add 20 and take it off again, never meeting the target.
    const std::int16_t square240[4][2] = {{0, 0}, {240, 0}, {240, 240}, {0, 240}};
    for (int v = 0; v < 4; ++v) {
        rotatepoly[v].sx = square240[v][0];
        rotatepoly[v].sy = square240[v][1];
    }
    do {
        for (int i = 0; i < 4; ++i) {
            tline::tpoint& p = rotatepoly[i];
            const tline::tpoint& target = mypoly[i];
            if (p.sx < target.sx) p.sx = static_cast<std::int16_t>(p.sx + 20);
            if (p.sx > target.sx) p.sx = static_cast<std::int16_t>(p.sx - 20);
            if (p.sy < target.sy) p.sy = static_cast<std::int16_t>(p.sy + 20);
            if (p.sy > target.sy) p.sy = static_cast<std::int16_t>(p.sy - 20);
            // An axis that arrives first waits for the other; only then is a new pair picked.
            if (p.sx == target.sx && p.sy == target.sy) {
                mypoly[i].sx = random_target();
                mypoly[i].sy = random_target();
            }
        }
        tline::texturedpoly(rotatepoly, 4);
    } while (!key_pressed());

    // Phase 3: the whole texture on a square spinning about the screen centre.
    const std::int16_t square[4][2] = {{96, 36}, {224, 36}, {224, 164}, {96, 164}};
    const std::int16_t texture[4][2] = {{0, 0}, {255, 0}, {255, 255}, {0, 255}};
    for (int v = 0; v < 4; ++v) {
        mypoly[v].x = square[v][0];
        mypoly[v].y = square[v][1];
        rotatepoly[v].sx = texture[v][0];
        rotatepoly[v].sy = texture[v][1];
    }
    do {
        rotate_polygon_dest(rotatectr);
        rotatectr = static_cast<std::int16_t>((rotatectr + 5) % 360);
        tline::texturedpoly(rotatepoly, 4);
    } while (!key_pressed());

    // Phase 4: the hexagon's middle vertices move in and out.
    for (int v = 0; v < 6; ++v) mypoly[v] = kHexagon[v];
    distancectr = 0;
    distancedir = 4;
    do {
        distancectr = static_cast<std::int16_t>(distancectr + distancedir);
        // Steps of 4 run from 0 to 156 and back, so vertex 2 comes in no further than 319 - 156 =
        // 163 and does not cross vertex 5.
        if (distancectr > 155) distancedir = -4;
        if (distancectr < 4) distancedir = 4;
        mypoly[5].x = distancectr;
        mypoly[2].x = static_cast<std::int16_t>(319 - distancectr);
        tline::texturedpoly(mypoly, 6);
    } while (!key_pressed());

    krogfx::setvideomode(3);
}

void reset() {
    for (int v = 0; v < 6; ++v) {
        mypoly[v] = kFullScreen[v];
        rotatepoly[v] = tline::tpoint{};
    }
    rotatectr = 0;
    distancectr = 0;
    distancedir = 10;
}

}  // namespace twirl
