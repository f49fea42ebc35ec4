// dirtyrect driven frame by frame in-process: video memory against the work screen after
// every frame, erasing and copying at the screen edges, and the same frames as fullpage
// when every image has one size.
#include <gtest/gtest.h>

#include "dirtyrect.h"
#include "fullpage.h"
#include "scene_fixture.h"

namespace {

using namespace sprtest;

class Dirtyrect : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        dirtyrect::reset();
    }
    void TearDown() override {
        dirtyrect::reset();
        fullpage::reset();
        Scene::TearDown();
    }
    void start(const std::string& dir) {
        InDirectory in(dir);
        kro::vga256();
        dirtyrect::load_graphics();
        dirtyrect::initialize_sprites();
    }
    void frame() {
        dirtyrect::erase_sprites();
        dirtyrect::draw_and_move_sprites();
        dirtyrect::copy_sprites();
    }
    std::vector<Placed> placed() const {
        std::vector<Placed> out;
        for (const auto& s : dirtyrect::objects) out.push_back({s.x, s.y, dirtyrect::sprite_images[s.num]});
        return out;
    }
};

TEST_F(Dirtyrect, StartRectangleIsTheOldOneAndTheFirstFrameBringsEveryObject) {
    start(testsupport::data_dir());
    for (const auto& s : dirtyrect::objects) {
        EXPECT_EQ(s.ox, s.x);
        EXPECT_EQ(s.oy, s.y);
        EXPECT_EQ(s.ox2, s.x + s.width - 1);
        EXPECT_EQ(s.oy2, s.y + s.height - 1);
    }
    frame();
    for (const auto& s : dirtyrect::objects) EXPECT_EQ(s.num, 1);
    EXPECT_EQ(video(), compose(dirtyrect::backgroundscreen, placed()));
}

// Sizes that change a lot from image to image, so that a stale size would leave traces.
const std::vector<Size> kJumpy = {{40, 30}, {6, 4}, {25, 9}, {3, 33}, {52, 2}, {17, 17}};

TEST_F(Dirtyrect, AfterEveryFrameVideoMemoryIsTheWorkScreenWithNoTraceLeft) {
    for (const std::string& dir : {testsupport::data_dir(), make_files(thirty(kJumpy))}) {
        SCOPED_TRACE(dir);
        pc::reset();
        kro::reset();
        dirtyrect::reset();
        start(dir);
        for (int f = 1; f <= 600; ++f) {
            frame();
            ASSERT_EQ(video(), pixels(dirtyrect::workscreen)) << "frame " << f;
            ASSERT_EQ(pixels(dirtyrect::workscreen), compose(dirtyrect::backgroundscreen, placed())) << "frame " << f;
        }
    }
}

TEST_F(Dirtyrect, OverlappingObjectsAreCopiedWhole) {
    start(make_files(thirty(kJumpy)));
    for (int i = 0; i < dirtyrect::kObjects; ++i) {
        auto& s = dirtyrect::objects[i];
        s.x = s.ox = static_cast<std::int16_t>(120 + 2 * i);
        s.y = s.oy = static_cast<std::int16_t>(90 - 2 * i);
        s.ox2 = static_cast<std::int16_t>(s.x + s.width - 1);
        s.oy2 = static_cast<std::int16_t>(s.y + s.height - 1);
    }
    for (int f = 1; f <= 12; ++f) {
        frame();
        ASSERT_EQ(video(), compose(dirtyrect::backgroundscreen, placed())) << "frame " << f;
    }
}

struct Expand {
    int rx, ry, rx2, ry2;  // before
    int x, y, x2, y2;      // the rectangle taken in
    int ex, ey, ex2, ey2;  // after
};

TEST_F(Dirtyrect, ExpandTakesTheUnionThenPullsOnlyTheOuterEdgesOntoTheScreen) {
    const Expand cases[] = {
        {10, 20, 30, 40, 5, 25, 28, 50, 5, 20, 30, 50},                // union inside the screen
        {300, 190, 323, 203, 296, 186, 319, 199, 296, 186, 319, 199},  // lower right, moving (+4, +4)
        {-3, -2, 10, 8, -7, -6, 6, 4, 0, 0, 10, 8},                    // upper left
        {330, 10, 340, 20, 325, 15, 335, 18, 325, 10, 319, 20},        // left edge beyond 319 stays
        {-20, 10, -8, 20, -24, 12, -12, 18, 0, 10, -8, 20},            // right edge left of 0 stays
        {5, 210, 9, 215, 6, 205, 8, 212, 5, 205, 9, 199},              // top edge below 199 stays
    };
    for (const Expand& c : cases) {
        dirtyrect::rx = static_cast<std::int16_t>(c.rx);
        dirtyrect::ry = static_cast<std::int16_t>(c.ry);
        dirtyrect::rx2 = static_cast<std::int16_t>(c.rx2);
        dirtyrect::ry2 = static_cast<std::int16_t>(c.ry2);
        dirtyrect::expand_dirty_rectangle(7, static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y),
                                          static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2));
        EXPECT_EQ(dirtyrect::rx, c.ex) << c.rx << "," << c.ry;
        EXPECT_EQ(dirtyrect::ry, c.ey) << c.rx << "," << c.ry;
        EXPECT_EQ(dirtyrect::rx2, c.ex2) << c.rx << "," << c.ry;
        EXPECT_EQ(dirtyrect::ry2, c.ey2) << c.rx << "," << c.ry;
    }
}

TEST_F(Dirtyrect, EraseRestoresOldRectanglesUpToTheScreenEdges) {
    start(make_files(thirty({{12, 8}})));
    struct Rect {
        int ox, oy, ox2, oy2;          // the stored old rectangle
        int left, top, right, bottom;  // what is restored
    };
    const Rect rects[] = {
        {-5, -3, 10, 8, 0, 0, 10, 8},              // from column 0 and row 0
        {310, 195, 322, 203, 310, 195, 319, 199},  // up to column 319 and row 199
        {100, 50, 111, 57, 100, 50, 111, 57},      // wholly inside
        // Ending left of column 0: the corner moves to column 0 and the copy still takes
        // |x1 - x2| + 1 columns, here 2 (harmless: every object is drawn again after).
        {-12, 60, -1, 67, 0, 60, 1, 67},
    };
    for (const Rect& r : rects) {
        SCOPED_TRACE(r.ox);
        for (auto& s : dirtyrect::objects) {
            s.ox = static_cast<std::int16_t>(r.ox);
            s.oy = static_cast<std::int16_t>(r.oy);
            s.ox2 = static_cast<std::int16_t>(r.ox2);
            s.oy2 = static_cast<std::int16_t>(r.oy2);
        }
        std::uint8_t* work = dirtyrect::workscreen + 4;
        std::fill(work, work + pc::kVideoBytes, 0xEE);
        dirtyrect::erase_sprites();
        const std::uint8_t* back = dirtyrect::backgroundscreen + 4;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                const bool inside = x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
                ASSERT_EQ(work[y * 320 + x], inside ? back[y * 320 + x] : 0xEE) << x << "," << y;
            }
    }
}

TEST_F(Dirtyrect, CopyAtTheLowerRightClampsTheUnionButKeepsTheStoredRectangle) {
    start(make_files(thirty({{20, 10}})));
    auto& s = dirtyrect::objects[9];  // copied last, so rx..ry2 are its rectangle afterwards
    s.x = s.ox = 300;
    s.y = s.oy = 190;
    s.ox2 = 319;
    s.oy2 = 199;
    s.dx = s.dy = 4;
    frame();
    EXPECT_EQ(s.x, 304);
    EXPECT_EQ(s.y, 194);
    EXPECT_EQ(dirtyrect::rx, 300);
    EXPECT_EQ(dirtyrect::ry, 190);
    EXPECT_EQ(dirtyrect::rx2, 319);
    EXPECT_EQ(dirtyrect::ry2, 199);
    EXPECT_EQ(s.ox2, 323);
    EXPECT_EQ(s.oy2, 203);
    EXPECT_EQ(video(), compose(dirtyrect::backgroundscreen, placed()));
    frame();  // the overshooting old rectangle is erased up to the edge
    EXPECT_EQ(video(), compose(dirtyrect::backgroundscreen, placed()));
}

// With images of one size both programs move alike and show the same frames; with the
// made data's changing sizes their paths part.
TEST_F(Dirtyrect, SameFramesAsFullpageExactlyWhenAllImagesHaveOneSize) {
    auto run_both = [&](const std::string& dir, int frames) {
        std::vector<std::vector<std::uint8_t>> shown;
        {
            pc::reset();
            kro::reset();
            InDirectory in(dir);
            kro::vga256();
            fullpage::load_graphics();
            fullpage::initialize_sprites();
            for (int f = 0; f < frames; ++f) {
                fullpage::copypage(fullpage::backgroundscreen, fullpage::workscreen);
                fullpage::draw_and_move_sprites();
                fullpage::copypage(fullpage::workscreen, nullptr);
                shown.push_back(video());
            }
            fullpage::free_graphics();
        }
        pc::reset();
        kro::reset();
        start(dir);
        int first_difference = -1;
        for (int f = 0; f < frames; ++f) {
            frame();
            if (first_difference < 0 && video() != shown[static_cast<std::size_t>(f)]) first_difference = f + 1;
        }
        dirtyrect::free_graphics();
        return first_difference;
    };
    EXPECT_EQ(run_both(make_files(thirty({{14, 11}})), 300), -1);
    EXPECT_NE(run_both(testsupport::data_dir(), 300), -1);
}

}  // namespace
