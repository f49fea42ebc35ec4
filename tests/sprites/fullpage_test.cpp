// fullpage driven frame by frame in-process: placement, the first frame, the composition
// of every frame, and overlapping objects.
#include <gtest/gtest.h>

#include "fullpage.h"
#include "scene_fixture.h"

namespace {

using namespace sprtest;

// Plays the animation one frame at a time and compares video memory with a picture composed
// separately from the background and the object list. A test calls start once to load the files
// and place the objects, then frame repeatedly; placed turns the objects' current state into the
// list that compose draws. The objects and screens are globals of the program, so they are reset
// before and after each test.
class Fullpage : public Scene {
protected:
    void SetUp() override {
        Scene::SetUp();
        fullpage::reset();
    }
    void TearDown() override {
        fullpage::reset();
        Scene::TearDown();
    }
    // What main does before its first frame.
    void start(const std::string& dir) {
        InDirectory in(dir);
        kro::vga256();
        fullpage::load_graphics();
        fullpage::initialize_sprites();
    }
    void frame() {
        // The background copy wipes the previous frame's objects, so it must come before the
        // drawing. A null destination in the last copy means the display.
        fullpage::copypage(fullpage::backgroundscreen, fullpage::workscreen);
        fullpage::draw_and_move_sprites();
        fullpage::copypage(fullpage::workscreen, nullptr);
    }
    std::vector<Placed> placed() const {
        std::vector<Placed> out;
        // Position and image number advance before an object is drawn, so their values after a
        // frame describe what is on screen.
        for (const auto& s : fullpage::objects) out.push_back({s.x, s.y, fullpage::sprite_images[s.num]});
        return out;
    }
};

TEST_F(Fullpage, StartsFromTheFixedPlacementAndShowsImageOneFirst) {
    start(testsupport::data_dir());
    const int w0 = kro::krogetblockwidth(fullpage::sprite_images[0]);
    const int h0 = kro::krogetblockheight(fullpage::sprite_images[0]);
    Lcg rand;
    for (const auto& s : fullpage::objects) {
        // The generator must be drawn from in this order, x before y for each object. x lies in
        // -w0..319 - w0, so an object can start wholly left of the screen.
        const int x = rand() % 320 - w0, y = rand() % 200 - h0;
        EXPECT_EQ(s.x, x);
        EXPECT_EQ(s.y, y);
        EXPECT_EQ(s.num, 0);
        EXPECT_EQ(s.dx, 4);
        EXPECT_EQ(s.dy, 4);
        EXPECT_EQ(s.width, w0);
        EXPECT_EQ(s.height, h0);
    }
    // Loading shows the picture and the work screen starts as its copy.
    EXPECT_EQ(video(), pixels(fullpage::backgroundscreen));
    EXPECT_EQ(pixels(fullpage::workscreen), pixels(fullpage::backgroundscreen));
    // The display keeps the sprite file's palette, not the picture's.
    const auto spr = testsupport::read_file(testsupport::data_dir() + "/anim.spr");
    ASSERT_GE(spr.size(), 783u);
    // Bytes 15..782 of the file are the palette, 256 entries of 3 bytes.
    EXPECT_EQ(std::vector<std::uint8_t>(spr.begin() + 15, spr.begin() + 783),
              std::vector<std::uint8_t>(&pc::dac().entries()[0].r, &pc::dac().entries()[0].r + 768));

    fullpage::sprite before[fullpage::kObjects];
    std::copy(std::begin(fullpage::objects), std::end(fullpage::objects), before);
    frame();
    for (int i = 0; i < fullpage::kObjects; ++i) {
        EXPECT_EQ(fullpage::objects[i].num, 1);
        EXPECT_EQ(fullpage::objects[i].x, before[i].x + 4);
        EXPECT_EQ(fullpage::objects[i].y, before[i].y + 4);
    }
    EXPECT_EQ(video(), compose(fullpage::backgroundscreen, placed()));
    // Frame 1 shows image 1, so frame 29 shows image 29 and frame 30 wraps to image 0.
    for (int f = 2; f <= 30; ++f) frame();
    for (const auto& s : fullpage::objects) EXPECT_EQ(s.num, 0) << "image 0 is shown again in frame 30";
}

TEST_F(Fullpage, EveryFrameIsTheBackgroundWithTheObjectsInOrderAndTheyStayNearTheScreen) {
    start(testsupport::data_dir());
    bool in_x[fullpage::kObjects] = {}, in_y[fullpage::kObjects] = {};
    for (int f = 1; f <= 600; ++f) {
        frame();
        ASSERT_EQ(video(), compose(fullpage::backgroundscreen, placed())) << "frame " << f;
        for (int i = 0; i < fullpage::kObjects; ++i) {
            const auto& s = fullpage::objects[i];
            in_x[i] = in_x[i] || s.x >= 0;
            in_y[i] = in_y[i] || s.y >= 0;
            // The image-0 box overshoots right and bottom by at most 3, left and top by 4.
            if (in_x[i]) {
                // With width 20, x = 299 puts the right column at 318, which does not turn the
                // object yet; the next step reaches 303 = 323 - 20.
                ASSERT_TRUE(s.x >= -4 && s.x <= 323 - s.width) << "object " << i << " frame " << f;
            }
            if (in_y[i]) {
                ASSERT_TRUE(s.y >= -4 && s.y <= 203 - s.height) << "object " << i << " frame " << f;
            }
        }
    }
    // The bounds are tested only once an object has come in, so without this check one that stayed
    // outside would pass untested.
    for (int i = 0; i < fullpage::kObjects; ++i) EXPECT_TRUE(in_x[i] && in_y[i]) << "object " << i << " never came in";
}

TEST_F(Fullpage, OverlappingObjectsShowTheHigherIndexOnTopAndLeaveNoTrace) {
    start(make_files(thirty({{16, 12}, {10, 14}})));
    for (int i = 0; i < fullpage::kObjects; ++i) {
        // Steps of 3 columns and 2 rows are smaller than either image size, so neighbours overlap.
        fullpage::objects[i].x = static_cast<std::int16_t>(100 + 3 * i);
        fullpage::objects[i].y = static_cast<std::int16_t>(80 + 2 * i);
    }
    for (int f = 1; f <= 3; ++f) {
        frame();
        ASSERT_EQ(video(), compose(fullpage::backgroundscreen, placed())) << "frame " << f;
    }
    // Object 9's opaque top-left pixel covers all the others there.
    const auto& top = fullpage::objects[9];
    const kro::block image = fullpage::sprite_images[top.num];
    // Pixels follow a 4-byte header row by row, and 0 is transparent. In an image 10 wide, first =
    // 23 means row 2, column 3.
    int first = 0;
    while (image[4 + first] == 0) ++first;
    const int w = kro::krogetblockwidth(image);
    EXPECT_EQ(pc::video_memory()[(top.y + first / w) * 320 + top.x + first % w], image[4 + first]);
}

}  // namespace
