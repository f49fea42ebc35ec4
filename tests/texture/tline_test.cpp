// The texture mapper: span drawing (packing, carries, wrapping, odd lengths), edge walking
// into the span table, polygons, and clipping of spans that reach off the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "krogfx.h"
#include "pyramid.h"
#include "texstart.h"
#include "tline.h"

namespace {

using tline::tpoint;

constexpr int kGuard = 4096;
constexpr std::uint8_t kUntouched = 0xEE;

// A drawing buffer with guard bytes on both sides, and two textures that tell a texel's
// column (texel = column) or row (texel = row) from its value.
class Mapper : public ::testing::Test {
protected:
    void SetUp() override {
        tline::reset();
        krogfx::reset();
        memory.assign(64000 + 2 * kGuard, kUntouched);
        krogfx::abuf = memory.data() + kGuard;
        for (int v = 0; v < 256; ++v)
            for (int u = 0; u < 256; ++u) {
                columns[v * 256 + u] = static_cast<std::uint8_t>(u);
                rows[v * 256 + u] = static_cast<std::uint8_t>(v);
            }
        tline::textureimage = columns;
    }
    void TearDown() override {
        for (int i = 0; i < kGuard; ++i) {
            ASSERT_EQ(memory[i], kUntouched) << "written before the buffer at " << i - kGuard;
            ASSERT_EQ(memory[kGuard + 64000 + i], kUntouched) << "written past the buffer at " << i;
        }
        tline::reset();
        krogfx::reset();
    }
    std::uint8_t at(int x, int y) const { return krogfx::abuf[y * 320 + x]; }
    // Row y from x0 to x1 inclusive.
    std::vector<int> row(int y, int x0, int x1) const {
        std::vector<int> out;
        for (int x = x0; x <= x1; ++x) out.push_back(at(x, y));
        return out;
    }
    // Draws the span once over the column texture and once over the row texture.
    void span(int x1, int u1, int v1, int x2, int u2, int v2, int y, std::vector<int>& cols, std::vector<int>& rws,
              int from, int to) {
        tline::textureimage = columns;
        tline::tmapline(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(u1), static_cast<std::int16_t>(v1),
                        static_cast<std::int16_t>(x2), static_cast<std::int16_t>(u2), static_cast<std::int16_t>(v2),
                        static_cast<std::int16_t>(y));
        cols = row(y, from, to);
        tline::textureimage = rows;
        tline::tmapline(static_cast<std::int16_t>(x1), static_cast<std::int16_t>(u1), static_cast<std::int16_t>(v1),
                        static_cast<std::int16_t>(x2), static_cast<std::int16_t>(u2), static_cast<std::int16_t>(v2),
                        static_cast<std::int16_t>(y));
        rws = row(y, from, to);
        tline::textureimage = columns;
    }
    bool row_untouched(int y) const {
        for (int x = 0; x < 320; ++x)
            if (at(x, y) != kUntouched) return false;
        return true;
    }

    std::vector<std::uint8_t> memory;
    std::uint8_t columns[65536];
    std::uint8_t rows[65536];
};

std::vector<int> repeat(int value, int n) { return std::vector<int>(static_cast<std::size_t>(n), value); }

// --- Spans ---------------------------------------------------------------------------------------

struct SpanCase {
    const char* what;
    int x1, u1, v1, x2, u2, v2;
    std::vector<int> cols, rows;  // the texels from x1 (or x2 if smaller) on, one per pixel
};

TEST_F(Mapper, SpansSampleTheWrittenTexels) {
    std::vector<int> twice;
    for (int k = 0; k < 2; ++k)
        for (int c = 0; c < 256; c += 2) twice.push_back(c);
    std::vector<int> last_row_one = repeat(0, 256);
    last_row_one.back() = 1;
    const SpanCase cases[] = {
        // Reversed ends draw the same pixels; the negative step carries into the row's
        // fraction on every step (rows 0, 43, 86, ... / 256 stay on row 0).
        {"reversed", 10, 0, 0, 5, 5, 0, {5, 4, 3, 3, 2, 1}, repeat(0, 6)},
        {"forward", 5, 5, 0, 10, 0, 0, {5, 4, 3, 3, 2, 1}, repeat(0, 6)},
        // Length 1: the start texel, whatever the end says.
        {"one pixel", 7, 33, 44, 7, 99, 200, {33}, {44}},
        {"odd length", 0, 10, 20, 2, 12, 22, {10, 11, 12}, {20, 21, 22}},
        {"even length", 0, 10, 20, 3, 13, 23, {10, 11, 12, 13}, {20, 21, 22, 23}},
        // Coordinates wrap every 256 texels, negative ones too.
        {"column 256", 3, 256, 0, 3, 0, 0, {0}, {0}},
        {"column -1", 3, -1, -1, 3, 0, 0, {255}, {255}},
        // Two texels per pixel: columns 0, 2, ..., 254 twice; the row takes 255 steps of
        // 1/256 plus one carry when the column wraps, so only the last pixel is on row 1.
        {"double speed", 0, 0, 0, 255, 511, 0, twice, last_row_one},
    };
    int y = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int from = std::min(c.x1, c.x2), to = std::max(c.x1, c.x2);
        std::vector<int> cols, rws;
        span(c.x1, c.u1, c.v1, c.x2, c.u2, c.v2, y, cols, rws, from, to);
        EXPECT_EQ(cols, c.cols);
        EXPECT_EQ(rws, c.rows);
        // Nothing beside the span.
        if (from > 0) {
            EXPECT_EQ(at(from - 1, y), kUntouched);
        }
        if (to < 319) {
            EXPECT_EQ(at(to + 1, y), kUntouched);
        }
        ++y;
    }
}

TEST_F(Mapper, FullWidthSpanStopsShortOfTheEndColumn) {
    std::vector<int> cols, rws;
    span(0, 0, 0, 319, 255, 0, 50, cols, rws, 0, 319);
    // xincr = 65536 / 320 = 204: pixel k shows column k * 204 / 256.
    for (int k = 0; k < 320; ++k) ASSERT_EQ(cols[k], k * 204 >> 8) << k;
    EXPECT_EQ(cols.back(), 254);
}

TEST_F(Mapper, SameRowSpanWithNegativeStepDriftsOntoTheNextRow) {
    // deltay = 1 gives yincr = 256 / 320 = 0, but every one of the 319 steps carries out of
    // the column half, so the row climbs from 10 * 256 by 1 a step and reaches row 11 at
    // pixel 256.
    std::vector<int> cols, rws;
    span(0, 255, 10, 319, 0, 10, 60, cols, rws, 0, 319);
    EXPECT_EQ(rws[255], 10);
    EXPECT_EQ(rws[256], 11);
    EXPECT_EQ(rws[319], 11);
    EXPECT_EQ(cols[0], 255);
}

TEST_F(Mapper, EmptyWhenTheLengthIsNotPositiveIn16Bits) {
    // 32767 - (-32768) + 1 wraps to 0, and -20000..20000 to a negative length.
    tline::tmapline(-32768, 0, 0, 32767, 255, 0, 10);
    tline::tmapline(-20000, 0, 0, 20000, 255, 0, 11);
    EXPECT_TRUE(row_untouched(10));
    EXPECT_TRUE(row_untouched(11));
}

// --- Clipping ------------------------------------------------------------------------------------

TEST_F(Mapper, SpansReachingOffTheScreenAreClippedKeepingTheirTexels) {
    // Each clipped span is compared with the same span drawn on the screen: the visible
    // pixels must show the texels they show there. Odd and even skips, both ends.
    struct Clip {
        int x1, x2;      // the span as asked
        int shown_from;  // where the same span drawn from x 0 puts the first visible pixel
    };
    const Clip clips[] = {{-10, 9, 10}, {-7, 12, 7}, {-1, 0, 1}, {310, 329, 0}, {315, 322, 0}};
    int y = 100;
    for (const auto& c : clips) {
        SCOPED_TRACE(testing::Message() << c.x1 << ".." << c.x2);
        int length = c.x2 - c.x1 + 1;
        for (auto* tex : {columns, rows}) {
            tline::textureimage = tex;
            tline::tmapline(0, 3, 250, static_cast<std::int16_t>(length - 1), 77, 5, static_cast<std::int16_t>(y));
            int visible_from = std::max(c.x1, 0), visible_to = std::min(c.x2, 319);
            std::vector<int> want = row(y, c.shown_from, c.shown_from + visible_to - visible_from);
            std::fill(memory.begin() + kGuard + y * 320, memory.begin() + kGuard + y * 320 + 320, kUntouched);
            tline::tmapline(static_cast<std::int16_t>(c.x1), 3, 250, static_cast<std::int16_t>(c.x2), 77, 5,
                            static_cast<std::int16_t>(y));
            EXPECT_EQ(row(y, visible_from, visible_to), want);
            if (visible_from > 0) {
                EXPECT_EQ(at(visible_from - 1, y), kUntouched);
            }
            if (visible_to < 319) {
                EXPECT_EQ(at(visible_to + 1, y), kUntouched);
            }
        }
        ++y;
    }
}

TEST_F(Mapper, LongSpanClippedAtBothEndsSkipsTheRightNumberOfSteps) {
    // x -20000..12000 over 32001 columns: one column a pixel, so the pixel at x shows column
    // (20000 + x) mod 256; the skipped 20000 steps carry into the row only 78 times.
    std::vector<int> cols, rws;
    span(-20000, 0, 0, 12000, 32000, 0, 7, cols, rws, 0, 319);
    for (int x = 0; x < 320; ++x) ASSERT_EQ(cols[x], (20000 + x) & 255) << x;
    EXPECT_EQ(rws, repeat(0, 320));
}

TEST_F(Mapper, WhollyOffScreenSpansAndRowsDrawNothing) {
    tline::tmapline(-50, 0, 0, -1, 9, 9, 20);
    tline::tmapline(320, 0, 0, 400, 9, 9, 21);
    tline::tmapline(0, 0, 0, 319, 9, 9, -1);
    tline::tmapline(0, 0, 0, 319, 9, 9, 200);
    tline::tmapline(0, 0, 0, 319, 9, 9, -32768);
    for (int y = 0; y < 200; ++y) ASSERT_TRUE(row_untouched(y)) << y;
}

TEST_F(Mapper, PolygonsWithVerticesOffTheScreenStayInTheBuffer) {
    const tpoint quad[] = {{-100, -30, 0, 0}, {420, -30, 255, 0}, {420, 230, 255, 255}, {-100, 230, 0, 255}};
    tline::texturedpoly(quad, 4);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) ASSERT_NE(at(x, y), kUntouched) << x << "," << y;
}

// --- Edges and polygons --------------------------------------------------------------------------

TEST_F(Mapper, FullScreenQuadSkipsItsTopRow) {
    const tpoint quad[] = {{0, 0, 0, 0}, {319, 0, 255, 0}, {319, 199, 255, 255}, {0, 199, 0, 255}};
    tline::texturedpoly(quad, 4);
    EXPECT_TRUE(row_untouched(0));
    for (int y = 1; y < 200; ++y) {
        ASSERT_EQ(at(0, y), 0) << y;
        ASSERT_EQ(at(319, y), 254) << y;  // 0..255 over 320 pixels stops short
    }
}

TEST_F(Mapper, TwoVertexPolygonDrawsOnePixelPerRowOfItsEdge) {
    const tpoint edge[] = {{10, 10, 5, 6}, {20, 20, 50, 60}};
    tline::texturedpoly(edge, 2);
    EXPECT_TRUE(row_untouched(10));
    for (int y = 11; y <= 20; ++y) {
        SCOPED_TRACE(y);
        // Screen x one step ahead, texture one step behind: 45 * 256 / 10 = 1152 a row.
        EXPECT_EQ(row(y, y - 1, y + 1), (std::vector<int>{kUntouched, (5 * 256 + (y - 11) * 1152) >> 8, kUntouched}));
    }
    EXPECT_TRUE(row_untouched(21));
    tline::textureimage = rows;
    tline::texturedpoly(edge, 2);
    // The last row stops one step short of the lower vertex's texel (50, 60).
    EXPECT_EQ(at(20, 20), (6 * 256 + 9 * (54 * 256 / 10)) >> 8);
}

TEST_F(Mapper, RowCrossedManyTimesRunsFromTheFirstCrossingToTheLast) {
    // A notched outline: row 20 is crossed by the edge into the notch (x 40), the edge out
    // of it (x 160), the right side (x 190) and the closing left side (x 10), in that order.
    // The span runs from the first recorded crossing to the last, so 10..40 only.
    const tpoint notched[] = {{10, 10, 0, 0}, {100, 40, 0, 0}, {190, 10, 0, 0}, {190, 60, 0, 0}, {10, 60, 0, 0}};
    tline::texturedpoly(notched, 5);
    EXPECT_EQ(tline::texturepoint[20].startx, 40);
    EXPECT_EQ(tline::texturepoint[20].endx, 10);
    EXPECT_EQ(at(9, 20), kUntouched);
    EXPECT_NE(at(10, 20), kUntouched);
    EXPECT_NE(at(40, 20), kUntouched);
    EXPECT_EQ(at(41, 20), kUntouched);
    EXPECT_EQ(at(190, 20), kUntouched);
    // Below the notch the row runs from the closing edge to the right side.
    EXPECT_NE(at(10, 50), kUntouched);
    EXPECT_NE(at(190, 50), kUntouched);
}

TEST_F(Mapper, EdgesStepThroughRowsAboveTheScreen) {
    // The right edge starts 50 rows above the screen; at row 0 it has moved 50 steps of
    // 290 * 256 / 150 = 494: (10 * 256 + 50 * 494) >> 8 = 106.
    const tpoint tall[] = {{10, -50, 0, 0}, {300, 100, 0, 0}, {10, 250, 0, 0}};
    tline::texturedpoly(tall, 3);
    EXPECT_EQ(row(0, 9, 11), (std::vector<int>{kUntouched, 0, 0}));
    EXPECT_NE(at(106, 0), kUntouched);
    EXPECT_EQ(at(107, 0), kUntouched);
    EXPECT_NE(at(10, 199), kUntouched);
}

TEST_F(Mapper, DegeneratePolygonsDrawNothing) {
    const tpoint one[] = {{50, 50, 0, 0}};
    const tpoint flat[] = {{10, 80, 0, 0}, {200, 80, 9, 9}, {300, 80, 0, 0}};
    tline::texturedpoly(nullptr, 0);
    tline::texturedpoly(one, 1);
    tline::texturedpoly(one, -3);
    tline::texturedpoly(flat, 3);
    for (int y = 0; y < 200; ++y) ASSERT_TRUE(row_untouched(y)) << y;
    for (const auto& r : tline::texturepoint) ASSERT_EQ(r.startx, tline::kEmpty);
}

TEST_F(Mapper, PinchedHexagonRowRunsBetweenTheMovingVertices) {
    // twirl's last phase at depth 156: row 99 spans only x 155..163.
    const tpoint hexagon[] = {{0, 0, 0, 0},         {319, 0, 255, 0}, {163, 99, 255, 127},
                              {319, 199, 255, 255}, {0, 199, 0, 255}, {156, 99, 0, 127}};
    tline::texturedpoly(hexagon, 6);
    EXPECT_EQ(at(154, 99), kUntouched);
    EXPECT_NE(at(155, 99), kUntouched);
    EXPECT_NE(at(163, 99), kUntouched);
    EXPECT_EQ(at(164, 99), kUntouched);
}

TEST_F(Mapper, PyramidTrianglesLeaveNoGapAtAnyApexAngle) {
    // Every apex on the circle: the four triangles repaint all of rows 37..164, x 96..224,
    // and never touch row 36 or anything outside the square.
    texstart::make_tables();
    std::uint8_t solid[65536];
    std::memset(solid, 1, sizeof solid);
    tline::textureimage = solid;
    tpoint tris[4][3];
    std::memcpy(tris, pyramid::mypoly, sizeof tris);
    for (int angle = 0; angle < 360; ++angle) {
        SCOPED_TRACE(angle);
        std::fill(memory.begin() + kGuard, memory.begin() + kGuard + 64000, kUntouched);
        auto ax = static_cast<std::int16_t>(texstart::icos[angle] * 20 / 256 + 160);
        auto ay = static_cast<std::int16_t>(texstart::isin[angle] * 20 / 256 + 100);
        for (auto& t : tris) {
            t[1].x = ax;
            t[1].y = ay;
            tline::texturedpoly(t, 3);
        }
        int painted = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                bool inside = y >= 37 && y <= 164 && x >= 96 && x <= 224;
                if (inside) {
                    ASSERT_EQ(at(x, y), 1) << x << "," << y;
                } else {
                    ASSERT_EQ(at(x, y), kUntouched) << x << "," << y;
                }
                painted += inside;
            }
        ASSERT_EQ(painted, 128 * 129);
    }
    texstart::reset();
}

}  // namespace
