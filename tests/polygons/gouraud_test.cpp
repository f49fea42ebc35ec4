// The Gouraud rasterisers of gouraud and gouraudclip: edge walking with the colour one
// row behind, the shaded run, and gouraudclip's clipping of runs to columns 0..319.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gouraud.h"
#include "gouraudclip.h"
#include "krogfx.h"
#include "pc.h"

namespace {

struct Vertex {
    std::int16_t x, y;
    std::uint8_t col;
};

// One program's rasteriser, seen through plain vertices.
struct Rasteriser {
    const char* name;
    void (*line)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t);
    void (*poly)(const std::vector<Vertex>&);
    void (*walk)(std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t, std::int16_t);
    std::int16_t *startx, *startcol, *endx, *endcol;
    void (*reset)();
};

void PrintTo(const Rasteriser& r, std::ostream* os) { *os << r.name; }

template <typename GPoint, void (*Poly)(const GPoint*, std::int16_t)>
void draw_poly(const std::vector<Vertex>& v) {
    GPoint p[10]{};
    for (std::size_t i = 0; i < v.size(); ++i) p[i] = GPoint{v[i].x, v[i].y, v[i].col};
    Poly(p, static_cast<std::int16_t>(v.size()));
}

const Rasteriser kGouraud{"gouraud",           &gouraud::gouraudline, &draw_poly<gouraud::gpoint, gouraud::gouraudpoly>,
                          &gouraud::gpolyline, gouraud::startx,       gouraud::startcol,
                          gouraud::endx,       gouraud::endcol,       &gouraud::reset};
const Rasteriser kGouraudclip{
    "gouraudclip",           &gouraudclip::gouraudline, &draw_poly<gouraudclip::gpoint, gouraudclip::gouraudpoly>,
    &gouraudclip::gpolyline, gouraudclip::startx,       gouraudclip::startcol,
    gouraudclip::endx,       gouraudclip::endcol,       &gouraudclip::reset};

std::uint8_t at(int x, int y) { return pc::video_memory()[y * 320 + x]; }

// Indices of row y, x0..x1.
std::vector<int> row(int y, int x0, int x1) {
    std::vector<int> out;
    for (int x = x0; x <= x1; ++x) out.push_back(at(x, y));
    return out;
}

// Positions of the pixels that differ from the fill value, as "x,y" (at most a few).
std::vector<std::string> touched(std::uint8_t fill) {
    std::vector<std::string> out;
    for (int i = 0; i < pc::kVideoBytes && out.size() < 8; ++i)
        if (pc::video_memory()[i] != fill) out.push_back(std::to_string(i % 320) + "," + std::to_string(i / 320));
    return out;
}

void fill_screen(std::uint8_t v) { std::fill(pc::video_memory(), pc::video_memory() + pc::kVideoBytes, v); }

class Shared : public ::testing::TestWithParam<Rasteriser> {
protected:
    void SetUp() override {
        pc::reset();
        krogfx::reset();
        GetParam().reset();
        krogfx::setvga256();
        fill_screen(1);  // so that index 0 shows as drawn
    }
    void TearDown() override {
        GetParam().reset();
        krogfx::reset();
        pc::reset();
    }
    void clear_table() {
        for (int y = 0; y < 200; ++y) GetParam().startx[y] = GetParam().endx[y] = gouraud::marker;
    }
};

TEST_P(Shared, TriangleRowsRunFromTheSecondRowToTheBottom) {
    GetParam().poly({{0, 0, 0}, {10, 10, 100}, {0, 10, 200}});
    EXPECT_EQ(row(0, 0, 12), std::vector<int>(13, 1)) << "the apex row is not drawn";
    EXPECT_EQ(row(1, 0, 2), (std::vector<int>{0, 0, 1}));
    // From x 0 with 180 (one row behind 200) to x 10 with 90: step -2071.
    EXPECT_EQ(row(10, 0, 11), (std::vector<int>{180, 171, 163, 155, 147, 139, 131, 123, 115, 107, 99, 1}));
    for (int y = 11; y < 200; ++y) ASSERT_EQ(row(y, 0, 319), std::vector<int>(320, 1)) << y;
}

TEST_P(Shared, EdgeColourRunsOneRowBehindThePosition) {
    struct Case {
        const char* what;
        Vertex a, b;
        std::vector<int> rows, x, col;
    };
    const Case cases[] = {
        {"vertical", {0, 0, 0}, {0, 10, 200}, {1, 2, 3, 10}, {0, 0, 0, 0}, {0, 20, 40, 180}},
        {"given bottom-up", {0, 10, 200}, {0, 0, 0}, {1, 2, 10}, {0, 0, 0}, {0, 20, 180}},
        {"one row", {0, 0, 0}, {10, 1, 200}, {1}, {10}, {0}},
        // -2560 / 3 = -853 per row: positions floored, colours falling 240 -> 226, 212.
        {"left and falling", {0, 0, 240}, {-10, 3, 200}, {1, 2, 3}, {-4, -7, -10}, {240, 226, 213}},
    };
    for (const auto& c : cases) {
        clear_table();
        GetParam().walk(c.a.x, c.a.y, c.a.col, c.b.x, c.b.y, c.b.col);
        EXPECT_EQ(GetParam().startx[c.a.y < c.b.y ? c.a.y : c.b.y], gouraud::marker) << c.what;
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(GetParam().startx[c.rows[i]], c.x[i]) << c.what << " row " << c.rows[i];
            EXPECT_EQ(GetParam().startcol[c.rows[i]], c.col[i]) << c.what << " row " << c.rows[i];
        }
        // A second edge into the same rows goes to the end fields.
        GetParam().walk(c.a.x, c.a.y, c.a.col, c.b.x, c.b.y, c.b.col);
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(GetParam().endx[c.rows[i]], c.x[i]) << c.what << " row " << c.rows[i];
            EXPECT_EQ(GetParam().endcol[c.rows[i]], c.col[i]) << c.what << " row " << c.rows[i];
        }
    }
    clear_table();
    GetParam().walk(0, 5, 0, 50, 5, 200);
    for (int y = 0; y < 200; ++y) ASSERT_EQ(GetParam().startx[y], gouraud::marker) << "horizontal edge wrote row " << y;
}

TEST_P(Shared, RunsSpreadTheIndicesFromLeftToRight) {
    struct Case {
        const char* what;
        std::int16_t x1, c1, x2, c2;
        int from;                     // first x checked
        std::vector<int> head, tail;  // indices at from.. and ending at the run's right end
    };
    const Case cases[] = {
        // span -99 over 101 pixels: step -250, ends at 102, not 100.
        {"falling", 0, 200, 100, 100, 0, {200, 199, 198}, {103, 102}},
        {"given right to left", 100, 100, 0, 200, 0, {200, 199, 198}, {103, 102}},
        {"one pixel shows its start index", 5, 7, 5, 30, 5, {7}, {7}},
        // span 256 over 320: step 204; the accumulator passes 32768 and still gives its high byte.
        {"full row to 255", 0, 0, 319, 255, 0, {0, 0, 1, 2, 3}, {252, 253, 254}},
        {"flat", 10, 77, 60, 77, 10, {77, 77}, {77, 77}},
        // Ends given beyond 255: span 51 over 2 pixels, step 6528; the index wraps to 19.
        {"index wraps past 255", 20, 250, 21, 300, 20, {250}, {19}},
    };
    std::int16_t y = 0;
    for (const auto& c : cases) {
        GetParam().line(c.x1, c.c1, c.x2, c.c2, y);
        int right = std::max(c.x1, c.x2);
        EXPECT_EQ(row(y, c.from, c.from + static_cast<int>(c.head.size()) - 1), c.head) << c.what;
        EXPECT_EQ(row(y, right - static_cast<int>(c.tail.size()) + 1, right), c.tail) << c.what;
        EXPECT_EQ(at(right + 1, y), 1) << c.what << ": wrote past the right end";
        if (c.from > 0) {
            EXPECT_EQ(at(c.from - 1, y), 1) << c.what << ": wrote before the left end";
        }
        y = static_cast<std::int16_t>(y + 1);
    }
}

TEST_P(Shared, RunsOutsideTheBufferDrawNothing) {
    // The programs never pass these rows; they must not write outside video memory.
    GetParam().line(0, 5, 319, 5, 200);
    GetParam().line(0, 5, 319, 5, -1);
    GetParam().line(0, 5, 100, 5, 32767);
    EXPECT_EQ(touched(1), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Polygons, Shared, ::testing::Values(kGouraud, kGouraudclip),
                         [](const auto& info) { return std::string(info.param.name); });

class Gouraudclip : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        krogfx::reset();
        gouraudclip::reset();
        krogfx::setvga256();
        fill_screen(1);
    }
    void TearDown() override {
        gouraudclip::reset();
        krogfx::reset();
        pc::reset();
    }
};

TEST_F(Gouraudclip, ClippedRunsKeepTheIndicesOfTheUnclippedRun) {
    struct Case {
        const char* what;
        std::int16_t x1, c1, x2, c2;
        int first, last;              // drawn columns
        std::vector<int> head, tail;  // indices at first.. and ..last
    };
    const Case cases[] = {
        // span 201 over 201 pixels: step 256; 100 hidden pixels put x 0 at index 100.
        {"left end off", -100, 0, 100, 200, 0, 100, {100, 101}, {199, 200}},
        {"given right to left", 100, 200, -100, 0, 0, 100, {100, 101}, {199, 200}},
        // span 201 over 101 pixels: step 509; columns 300..319 are pixels 0..19.
        {"right end off", 300, 0, 400, 200, 300, 319, {0, 1, 3}, {37}},
        // span 960 over 960 pixels from -320: step 256, column x has index (x + 320) mod 256.
        {"both ends off", -320, 0, 639, 959, 0, 319, {64, 65}, {126, 127}},
        // step -127 is 65409 in 16 bits: 300 hidden pixels add 300 * 65409 mod 65536, which
        // must come to 300 steps back: 51200 - 38100 = 13100, index 51.
        {"falling, negative step", -300, 200, 99, 0, 0, 99, {51, 50}, {2, 2}},
    };
    std::int16_t y = 0;
    for (const auto& c : cases) {
        gouraudclip::gouraudline(c.x1, c.c1, c.x2, c.c2, y);
        EXPECT_EQ(row(y, c.first, c.first + static_cast<int>(c.head.size()) - 1), c.head) << c.what;
        EXPECT_EQ(row(y, c.last - static_cast<int>(c.tail.size()) + 1, c.last), c.tail) << c.what;
        if (c.first > 0) {
            EXPECT_EQ(at(c.first - 1, y), 1) << c.what;
        }
        if (c.last < 319) {
            EXPECT_EQ(at(c.last + 1, y), 1) << c.what;
        }
        y = static_cast<std::int16_t>(y + 1);
    }
}

TEST_F(Gouraudclip, RunsWhollyOffTheColumnsDrawNothing) {
    const std::int16_t runs[][4] = {
        {320, 0, 400, 200}, {400, 0, 320, 200},     {-50, 0, -1, 200},
        {-1, 9, -300, 9},   {32767, 0, 32000, 255}, {-32768, 0, -32768, 255},
    };
    for (const auto& r : runs) gouraudclip::gouraudline(r[0], r[1], r[2], r[3], 50);
    EXPECT_EQ(touched(1), std::vector<std::string>{});
}

TEST_F(Gouraudclip, AScreenInsideATriangleIsCoveredExactly) {
    // Vertices beyond every edge of the screen, one index: rows above and below are walked
    // but dropped, runs are clipped on both sides, and every pixel gets the index.
    const gouraudclip::gpoint v[] = {{-320, -200, 77}, {639, -200, 77}, {160, 399, 77}};
    gouraudclip::gouraudpoly(v, 3);
    EXPECT_EQ(touched(77), std::vector<std::string>{});
}

TEST_F(Gouraudclip, TrianglesOffTheScreenDrawNothing) {
    const std::vector<std::vector<gouraudclip::gpoint>> triangles = {
        {{-320, -200, 5}, {639, -200, 6}, {100, -1, 7}},  // above: its bottom row is -1
        {{-320, 200, 5}, {639, 200, 6}, {100, 399, 7}},   // below
        {{-320, -200, 5}, {-1, 100, 6}, {-300, 399, 7}},  // left
        {{320, -200, 5}, {639, 100, 6}, {400, 399, 7}},   // right
    };
    for (const auto& t : triangles) gouraudclip::gouraudpoly(t.data(), 3);
    EXPECT_EQ(touched(1), std::vector<std::string>{});
}

TEST(GouraudUnclipped, RunsPastColumn319ContinueOnTheNextRow) {
    pc::reset();
    krogfx::reset();
    krogfx::setvga256();
    gouraud::gouraudline(315, 40, 324, 40, 0);
    EXPECT_EQ(row(0, 314, 319), (std::vector<int>{0, 40, 40, 40, 40, 40}));
    EXPECT_EQ(row(1, 0, 5), (std::vector<int>{40, 40, 40, 40, 40, 0}));
    pc::reset();
    krogfx::reset();
}

}  // namespace
