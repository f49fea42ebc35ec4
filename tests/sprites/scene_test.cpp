// The sprite programs' data as make-data writes it: the same bytes on every run, images
// 0..29 cropped to a satellite on colour 0 whose size changes over the turn, and one
// palette shared by the sprite file and the picture.
#include <gtest/gtest.h>

#include <set>

#include "scene_fixture.h"

namespace {

using namespace sprtest;

TEST_F(Scene, MadeDataIsReproducibleAndFitsTheProgramsThatReadIt) {
    const auto run = testsupport::run(testsupport::bin("vgakit"), {"make-data", dir_.path()});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* name : {"anim.spr", "lunar.pcx"})
        EXPECT_EQ(testsupport::read_file(dir_.file(name)), testsupport::read_file(testsupport::data_dir() + "/" + name))
            << name << " differs from the build's copy";

    const auto spr = testsupport::read_file(dir_.file("anim.spr"));
    ASSERT_GE(spr.size(), 2u);
    EXPECT_GE(spr[0] | (spr[1] << 8), 4) << "images must be numbered from 0";

    kro::color sprite_pal[256], picture_pal[256];
    kro::block images[30] = {};
    ASSERT_EQ(kro::kroloadsprites(sprite_pal, dir_.file("anim.spr").c_str(), images, 0, 29), 0);
    std::set<std::pair<int, int>> sizes;
    for (int n = 0; n < 30; ++n) {
        SCOPED_TRACE(n);
        ASSERT_NE(images[n], nullptr);
        const int w = kro::krogetblockwidth(images[n]), h = kro::krogetblockheight(images[n]);
        sizes.insert({w, h});
        auto at = [&](int x, int y) { return images[n][4 + y * w + x]; };
        // Cropped: every edge row and column holds some of the object, and the corners
        // around it are transparent.
        bool top = false, bottom = false, left = false, right = false;
        for (int x = 0; x < w; ++x) {
            top = top || at(x, 0);
            bottom = bottom || at(x, h - 1);
        }
        for (int y = 0; y < h; ++y) {
            left = left || at(0, y);
            right = right || at(w - 1, y);
        }
        EXPECT_TRUE(top && bottom && left && right);
        EXPECT_TRUE(!at(0, 0) || !at(w - 1, 0) || !at(0, h - 1) || !at(w - 1, h - 1));
    }
    kro::krofreesprites(images, 0, 29);
    EXPECT_GE(sizes.size(), 10u) << "the size refresh of dirtyrect should matter";

    kro::block picture = kro::kroloadpcx256(dir_.file("lunar.pcx").c_str(), picture_pal);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(kro::krogetblockwidth(picture), 320);
    EXPECT_EQ(kro::krogetblockheight(picture), 200);
    kro::krofreeblock(picture);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(sprite_pal[i].r, picture_pal[i].r) << i;
        EXPECT_EQ(sprite_pal[i].g, picture_pal[i].g) << i;
        EXPECT_EQ(sprite_pal[i].b, picture_pal[i].b) << i;
    }
    EXPECT_EQ(sprite_pal[0].r + sprite_pal[0].g + sprite_pal[0].b, 0) << "colour 0 is black";
}

}  // namespace
