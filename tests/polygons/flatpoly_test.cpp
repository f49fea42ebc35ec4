// The flat polygon rasteriser: edge walking into the span table and the row fill.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "flatpoly.h"
#include "krogfx.h"
#include "pc.h"

namespace {

constexpr std::uint8_t kColour = 9;

struct RowRun {
    int y, x1, x2;
    bool operator==(const RowRun&) const = default;
};

std::ostream& operator<<(std::ostream& os, const RowRun& r) {
    return os << "row " << r.y << ": " << r.x1 << ".." << r.x2;
}

// Every maximal run of kColour on the screen, top to bottom.
std::vector<RowRun> runs_on_screen() {
    std::vector<RowRun> out;
    const std::uint8_t* v = pc::video_memory();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            if (v[y * 320 + x] != kColour) continue;
            int start = x;
            while (x + 1 < 320 && v[y * 320 + x + 1] == kColour) ++x;
            out.push_back({y, start, x});
        }
    return out;
}

class FlatPoly : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        krogfx::reset();
        flatpoly::reset();
        krogfx::setvga256();
        krogfx::drawcolor(kColour);
    }
    void TearDown() override {
        flatpoly::reset();
        krogfx::reset();
        pc::reset();
    }
};

TEST_F(FlatPoly, FillsTheRowsBelowTheTopThroughTheBottom) {
    struct Case {
        const char* what;
        std::vector<flatpoly::point> v;
        std::vector<RowRun> runs;
    };
    auto rows_of = [](int from, int to, auto x1, auto x2) {
        std::vector<RowRun> r;
        for (int k = from; k <= to; ++k) r.push_back({k, x1(k), x2(k)});
        return r;
    };
    const Case cases[] = {
        {"apex on top, horizontal bottom edge",
         {{0, 0}, {10, 10}, {0, 10}},
         rows_of(
             1, 10, [](int) { return 0; }, [](int k) { return k; })},
        {"horizontal top edge writes nothing",
         {{0, 0}, {10, 0}, {10, 10}},
         rows_of(
             1, 10, [](int k) { return k; }, [](int) { return 10; })},
        // 2560 / 3 truncates to 853: the right-running edge reaches 9, not 10, at row 3.
        {"truncated step", {{0, 0}, {10, 3}, {20, 0}}, {{1, 3, 16}, {2, 6, 13}, {3, 9, 10}}},
        {"two vertices: one pixel per row", {{0, 0}, {10, 3}}, {{1, 3, 3}, {2, 6, 6}, {3, 9, 9}}},
        {"all vertices coincide", {{5, 5}, {5, 5}, {5, 5}}, {}},
        {"one vertex", {{5, 5}}, {}},
        {"no vertices", {}, {}},
        // Four edges cross rows 1..9: each later one overwrites endx, so the notch is bridged.
        {"third edge replaces the end",
         {{0, 0}, {10, 10}, {20, 0}, {30, 10}, {40, 0}},
         rows_of(
             1, 10, [](int k) { return k; }, [](int k) { return 40 - k; })},
        // Rows above 0 are skipped while the edges advance; runs clip to tx..bx.
        {"off the screen",
         {{-10, -10}, {400, -10}, {400, 5}, {-10, 5}},
         rows_of(
             0, 5, [](int) { return 0; }, [](int) { return 319; })},
        // The long edge steps 2560 / 70 = 36 per row.
        {"rows below 199 dropped",
         {{100, 190}, {100, 260}, {110, 260}},
         rows_of(
             191, 199, [](int) { return 100; }, [](int k) { return 100 + (k - 190) * 36 / 256; })},
    };
    for (const auto& c : cases) {
        std::fill(pc::video_memory(), pc::video_memory() + pc::kVideoBytes, 0);
        flatpoly::filledpoly(c.v.data(), static_cast<std::int16_t>(c.v.size()));
        EXPECT_EQ(runs_on_screen(), c.runs) << c.what;
    }
}

TEST_F(FlatPoly, EdgeWalkWritesStartThenEndAndFloorsNegativePositions) {
    for (int y = 0; y < flatpoly::rows; ++y) flatpoly::startx[y] = flatpoly::endx[y] = flatpoly::marker;
    // Left-running: -853 per row, floored (not truncated) to -4, -7 and exactly x2 = -10.
    flatpoly::polyline(0, 0, -10, 3);
    // Given bottom-up, walked top-down: the second edge into rows 1..3 writes the ends.
    flatpoly::polyline(30, 3, 0, 0);
    EXPECT_EQ(flatpoly::startx[0], flatpoly::marker);
    EXPECT_EQ(flatpoly::endx[0], flatpoly::marker);
    const std::int16_t start[] = {-4, -7, -10}, end[] = {10, 20, 30};
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(flatpoly::startx[k], start[k - 1]) << "row " << k;
        EXPECT_EQ(flatpoly::endx[k], end[k - 1]) << "row " << k;
    }
    EXPECT_EQ(flatpoly::startx[4], flatpoly::marker);
}

TEST_F(FlatPoly, ExtremeCoordinatesStayInsideTheTable) {
    // A 16-bit difference that wraps, and edges running the whole 16-bit range: rows are
    // still tested one by one and nothing outside the screen is touched.
    // The diagonal's differences wrap to -1 and -1: step +256, so row y is at x = y.
    const std::vector<flatpoly::point> v = {{-32768, -32768}, {32767, 32767}, {-32768, 32767}};
    flatpoly::filledpoly(v.data(), 3);
    std::vector<RowRun> expected;
    for (int y = 0; y < 200; ++y) expected.push_back({y, 0, y});
    EXPECT_EQ(runs_on_screen(), expected);
}

}  // namespace
