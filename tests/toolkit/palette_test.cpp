// Palette and mode operations: their port traffic and BIOS requests.
#include <cstring>

#include "toolkit_fixture.h"

namespace {

// Checks how palette calls move colours between a caller's array and the emulated DAC, and how
// mode calls affect the display state. The fixture fills pal_ with a known pattern; the tests then
// call the toolkit and compare the DAC's access counters and entries with what the range should
// cause. The counters and entries live in the shared pc::dac() object, so a test clears them
// before the call it measures.
class Palette : public kitest::Kit {
protected:
    void SetUp() override {
        Kit::SetUp();
        // No two entries are equal, and red and blue always differ because they add up to 63, so a
        // shifted range or swapped components show. Entry 70 is (6, 17, 57).
        for (int i = 0; i < 256; ++i)
            pal_[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>((i >> 2) & 63),
                       static_cast<std::uint8_t>(63 - (i & 63))};
    }
    // Zeroes the counters but leaves the DAC's colours, so a read can be measured after a palette
    // was set.
    static void clear_counts() { pc::dac().index_writes = pc::dac().data_writes = pc::dac().data_reads = 0; }
    kro::color pal_[256];
};

TEST_F(Palette, SetPaletteSendsTheRangeAfterOneIndexWrite) {
    struct Case {
        int start, finish;
        std::uint64_t index_writes, data_writes;
    };
    // Each entry costs three data writes: 16..31 is 16 entries and 48 writes. A reversed range
    // sends nothing, not even the index. 255..255 checks that a range ending at the highest index
    // terminates.
    for (const Case c : {Case{0, 255, 1, 768}, Case{16, 31, 1, 48}, Case{10, 10, 1, 3}, Case{20, 10, 0, 0},
                         Case{255, 0, 0, 0}, Case{255, 255, 1, 3}}) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.finish);
        pc::dac().reset();
        clear_counts();
        kro::krosetpalette(static_cast<std::uint8_t>(c.start), static_cast<std::uint8_t>(c.finish), pal_);
        EXPECT_EQ(pc::dac().index_writes, c.index_writes);
        EXPECT_EQ(pc::dac().data_writes, c.data_writes);
        const pc::Rgb* e = pc::dac().entries();
        for (int i = 0; i < 256; ++i) {
            const bool sent = i >= c.start && i <= c.finish;
            ASSERT_EQ(e[i].r, sent ? pal_[i].r : 0) << i;
            ASSERT_EQ(e[i].b, sent ? pal_[i].b : 0) << i;
        }
    }
}

TEST_F(Palette, ClampingIsOnlyInSetRgb) {
    kro::krosetrgb(5, 70, 63, 200, pal_);
    EXPECT_EQ(pal_[5].r, 63);
    EXPECT_EQ(pal_[5].g, 63);
    EXPECT_EQ(pal_[5].b, 63);
    kro::krosetrgb(6, 0, 64, 255, pal_);
    EXPECT_EQ(pal_[6].g, 63);
    EXPECT_EQ(pal_[6].r, 0);
    // krosetrgb changes the array alone; the colours reach the DAC through krosetpalette.
    EXPECT_EQ(pc::dac().index_writes + pc::dac().data_writes, 0u);
    // A stored 64 or more goes to the port unchanged (the DAC keeps its low 6 bits).
    pal_[7] = {64, 65, 200};
    kro::krosetpalette(7, 7, pal_);
    EXPECT_EQ(pc::dac().data_writes, 3u);
    EXPECT_EQ(pc::dac().entries()[7].r, 0);
    EXPECT_EQ(pc::dac().entries()[7].b, 200 & 63);
}

TEST_F(Palette, ReadPaletteAlwaysSelectsTheIndex) {
    kro::krosetpalette(0, 255, pal_);
    kro::color got[256]{};
    clear_counts();
    kro::kroreadpalette(20, 10, got);
    // Unlike krosetpalette, a reversed range still writes the index here, though it reads no data.
    EXPECT_EQ(pc::dac().index_writes, 1u);
    EXPECT_EQ(pc::dac().data_reads, 0u);
    for (auto& c : got) ASSERT_EQ(c.r + c.g + c.b, 0);
    clear_counts();
    kro::kroreadpalette(16, 31, got);
    EXPECT_EQ(pc::dac().index_writes, 1u);
    EXPECT_EQ(pc::dac().data_reads, 48u);
    for (int i = 0; i < 256; ++i) {
        const bool read = i >= 16 && i <= 31;
        ASSERT_EQ(got[i].r, read ? pal_[i].r : 0) << i;
        ASSERT_EQ(got[i].b, read ? pal_[i].b : 0) << i;
    }
    kro::kroreadpalette(0, 255, got);
    EXPECT_EQ(0, std::memcmp(got, pal_, sizeof got));
}

TEST_F(Palette, ModesAndDisplay) {
    kro::krosetcolor(77);
    kro::tx = 3;
    kro::vga256();
    EXPECT_EQ(kro::krogetmode(), 0x13);
    EXPECT_EQ(kro::abuf, pc::video_memory());
    EXPECT_EQ(kro::currentcolor, 77);
    EXPECT_EQ(kro::tx, 3);
    // A block header for 320 x 200 (64 + 1 * 256 = 320), followed by room for its 64000 pixels.
    std::uint8_t screen[64004] = {64, 1, 200, 0};
    kro::krosetscreen(screen);
    kro::krosetmode(3);
    EXPECT_EQ(kro::krogetmode(), 3);
    // krosetmode must leave drawing directed at the caller's screen, whereas vga256 above pointed
    // abuf at video memory.
    EXPECT_EQ(kro::abuf, screen + 4);
    kro::krosetmode(0x13);
    EXPECT_EQ(kro::krogetmode(), 0x13);
    EXPECT_EQ(kro::vgadetected(), 1);
}

}  // namespace
