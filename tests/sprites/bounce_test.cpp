// The bounce rules of both programs on the four edges: fullpage tests with the size of
// image 0 for the whole run, dirtyrect with the size of the image drawn in the frame.
#include <gtest/gtest.h>

#include "dirtyrect.h"
#include "fullpage.h"
#include "scene_fixture.h"

namespace {

using namespace sprtest;

// Image 0 is 20 x 10, every other image 8 x 6; the step shows image 1.
struct Case {
    const char* what;
    int x, y, dx, dy;        // before the step
    int full_dx, full_dy;    // after it, fullpage (box 20 x 10)
    int dirty_dx, dirty_dy;  // after it, dirtyrect (box 8 x 6)
};

const Case cases[] = {
    {"right: only the image-0 box reaches column 319", 296, 50, 4, 4, -4, 4, 4, 4},
    {"right: both boxes reach it", 308, 50, 4, 4, -4, 4, -4, 4},
    {"right: the image-0 box one column short of the edge", 295, 50, 4, 4, 4, 4, 4, 4},
    {"right: the small box one column short of the edge", 307, 50, 4, 4, -4, 4, 4, 4},
    {"bottom: only the image-0 box reaches row 199", 50, 186, 4, 4, 4, -4, 4, 4},
    {"bottom: both boxes reach it", 50, 190, 4, 4, 4, -4, 4, -4},
    {"left: moved past column 0", 3, 50, -4, 4, 4, 4, 4, 4},
    {"left: on column 0 is not past it", 4, 50, -4, 4, -4, 4, -4, 4},
    {"top: moved past row 0", 50, 3, 4, -4, 4, 4, 4, 4},
    {"top: on row 0 is not past it", 50, 4, 4, -4, 4, -4, 4, -4},
    {"corner: right and bottom at once", 308, 190, 4, 4, -4, -4, -4, -4},
    {"corner: left and top at once", 2, 1, -4, -4, 4, 4, 4, 4},
    {"partly left of and above the screen keeps moving in", -30, -20, 4, 4, 4, 4, 4, 4},
};

class Bounce : public Scene {
protected:
    void TearDown() override {
        fullpage::reset();
        dirtyrect::reset();
        Scene::TearDown();
    }
};

TEST_F(Bounce, FourEdgesWithEachProgramsSizeRule) {
    const std::string dir = make_files([] {
        auto sizes = thirty({{8, 6}});
        sizes[0] = {20, 10};
        return sizes;
    }());
    InDirectory in(dir);
    kro::vga256();
    fullpage::load_graphics();
    fullpage::initialize_sprites();
    dirtyrect::load_graphics();
    dirtyrect::initialize_sprites();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto& f = fullpage::objects[0];
        auto& d = dirtyrect::objects[0];
        f.x = d.x = static_cast<std::int16_t>(c.x);
        f.y = d.y = static_cast<std::int16_t>(c.y);
        f.dx = d.dx = static_cast<std::int16_t>(c.dx);
        f.dy = d.dy = static_cast<std::int16_t>(c.dy);
        f.num = d.num = 0;
        fullpage::draw_and_move_sprites();
        dirtyrect::draw_and_move_sprites();
        // The turn waits for the next frame: the position is the plain step.
        EXPECT_EQ(f.x, c.x + c.dx);
        EXPECT_EQ(f.y, c.y + c.dy);
        EXPECT_EQ(d.x, c.x + c.dx);
        EXPECT_EQ(d.y, c.y + c.dy);
        EXPECT_EQ(f.width, 20);
        EXPECT_EQ(f.height, 10);
        EXPECT_EQ(d.width, 8);
        EXPECT_EQ(d.height, 6);
        EXPECT_EQ(f.dx, c.full_dx);
        EXPECT_EQ(f.dy, c.full_dy);
        EXPECT_EQ(d.dx, c.dirty_dx);
        EXPECT_EQ(d.dy, c.dirty_dy);
    }
}

}  // namespace
