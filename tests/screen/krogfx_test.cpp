// The screen core: mode switch, clipping of horizontal runs, pixels, palette upload.
#include <gtest/gtest.h>

#include <cstring>

#include "krogfx.h"
#include "pc.h"

namespace {

// Drives the drawing core in-process and reads the result back from the emulated machine's video
// memory, video mode and DAC counters. SetUp resets the machine and the drawing globals before
// each test, so a test starts with a null buffer pointer and a clip rectangle of zeros. The
// drawing tests therefore call setvga256 first, which points the buffer at video memory and opens
// the clip rectangle to the full screen, and only then narrow it, pick a colour and draw.
class ScreenCore : public ::testing::Test {
protected:
    void SetUp() override {
        pc::reset();
        krogfx::reset();
    }
    // The filled columns of row y as a string of '#' and '.' for x0..x1.
    static std::string row(int y, int x0, int x1, std::uint8_t colour) {
        std::string s;
        for (int x = x0; x <= x1; ++x) s += pc::video_memory()[y * 320 + x] == colour ? '#' : '.';
        return s;
    }
    // Counting over the whole row catches pixels drawn outside the expected run, which checking
    // its two ends would miss.
    static int filled(int y, std::uint8_t colour) {
        int n = 0;
        for (int x = 0; x < 320; ++x) n += pc::video_memory()[y * 320 + x] == colour;
        return n;
    }
};

TEST_F(ScreenCore, StartsZeroAndSetvga256SetsModeBufferAndClip) {
    EXPECT_EQ(krogfx::abuf, nullptr);
    EXPECT_EQ(krogfx::bx, 0);
    krogfx::setvga256();
    EXPECT_EQ(pc::current_mode(), 0x13);
    EXPECT_EQ(krogfx::abuf, pc::video_memory());
    EXPECT_EQ(krogfx::tx, 0);
    EXPECT_EQ(krogfx::ty, 0);
    EXPECT_EQ(krogfx::bx, 319);
    EXPECT_EQ(krogfx::by, 199);
    krogfx::setvideomode(3);
    EXPECT_EQ(pc::current_mode(), 3);
}

TEST_F(ScreenCore, HorizontalLineOrdersAndClipsItsEnds) {
    struct Case {
        std::int16_t x1, x2;
        int first, count;  // the filled run, or count 0
    };
    // Ends may come in either order: 10..5 fills columns 5..10, six pixels. A run wholly off one
    // side must vanish, not shrink to an edge pixel: -20..-1 fills nothing, while -3..0 leaves
    // column 0.
    const Case cases[] = {
        {10, 5, 5, 6},   {5, 10, 5, 6},    {7, 7, 7, 1},       {-5, 400, 0, 320},
        {-20, -1, 0, 0}, {320, 330, 0, 0}, {319, 400, 319, 1}, {-3, 0, 0, 1},
    };
    krogfx::setvga256();
    krogfx::drawcolor(9);
    std::int16_t y = 0;
    for (const auto& c : cases) {
        krogfx::horizontal_line(c.x1, c.x2, y);
        EXPECT_EQ(filled(y, 9), c.count) << c.x1 << ".." << c.x2;
        if (c.count) {
            EXPECT_EQ(pc::video_memory()[y * 320 + c.first], 9);
            EXPECT_EQ(pc::video_memory()[y * 320 + c.first + c.count - 1], 9);
        }
        // Each case has a row of its own, so earlier runs cannot add to its count.
        ++y;
    }
}

TEST_F(ScreenCore, ReversedClipRectangleFillsNothing) {
    krogfx::setvga256();
    krogfx::setclipping(300, 0, 20, 199);
    krogfx::drawcolor(4);
    // The run covers both clip edges, so cutting it gives 300..20; that must count as empty and
    // not be swapped into 20..300.
    for (std::int16_t y = 0; y < 200; ++y) krogfx::horizontal_line(-100, 500, y);
    for (int i = 0; i < pc::kVideoBytes; ++i) ASSERT_EQ(pc::video_memory()[i], 0);
}

TEST_F(ScreenCore, ClipRectangleBoundsAreInclusive) {
    krogfx::setvga256();
    krogfx::setclipping(10, 0, 20, 199);
    krogfx::drawcolor(1);
    krogfx::horizontal_line(0, 319, 3);
    EXPECT_EQ(row(3, 8, 22, 1), "..###########..");
}

TEST_F(ScreenCore, RowsOffTheBufferAreIgnored) {
    krogfx::setvga256();
    krogfx::drawcolor(1);
    krogfx::horizontal_line(0, 319, -1);
    krogfx::horizontal_line(0, 319, 200);
    krogfx::drawpixel(0, 200, 1);
    krogfx::drawpixel(-1, 0, 1);
    for (int i = 0; i < pc::kVideoBytes; ++i) ASSERT_EQ(pc::video_memory()[i], 0);
}

TEST_F(ScreenCore, DrawpixelStoresAtRowTimes320PlusColumn) {
    krogfx::setvga256();
    krogfx::drawpixel(319, 199, 200);
    krogfx::drawpixel(5, 1, 7);
    EXPECT_EQ(pc::video_memory()[63999], 200);
    EXPECT_EQ(pc::video_memory()[325], 7);
}

TEST_F(ScreenCore, SetpaletteUploadsTheAddressedRangeOnly) {
    krogfx::color pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i + 1) & 63),
                  static_cast<std::uint8_t>((i + 2) & 63)};
    struct Case {
        std::uint8_t start, finish;
        std::uint64_t index_writes, data_writes;
    };
    // A range costs one index write and three data writes per entry, so 16..31 takes 16 * 3 = 48.
    // A reversed range must not even write the index.
    const Case cases[] = {{5, 5, 1, 3}, {0, 255, 1, 768}, {10, 5, 0, 0}, {16, 31, 1, 48}, {255, 0, 0, 0}};
    for (const auto& c : cases) {
        // The reset zeroes the DAC, so entries outside the range must still read 0.
        pc::reset();
        krogfx::setpalette(c.start, c.finish, pal);
        EXPECT_EQ(pc::dac().index_writes, c.index_writes) << int(c.start) << ".." << int(c.finish);
        EXPECT_EQ(pc::dac().data_writes, c.data_writes) << int(c.start) << ".." << int(c.finish);
        const pc::Rgb* e = pc::dac().entries();
        for (int i = 0; i < 256; ++i) {
            bool in = c.data_writes && i >= c.start && i <= c.finish;
            ASSERT_EQ(e[i].r, in ? pal[i].r : 0) << i;
            ASSERT_EQ(e[i].b, in ? pal[i].b : 0) << i;
        }
    }
}

}  // namespace
