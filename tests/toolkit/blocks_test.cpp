// Blocks, the drawing screen, clipped block drawing and screen copies.
#include <cstring>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using kitest::make_record;

// Checks the kro block toolkit on a 320 x 200 screen of one byte per pixel. Each test puts known
// pixels into video memory, a heap screen or a hand-made record, makes the kro call, and compares
// the bytes left behind with what is expected, the drawing and copying cases through the per-pixel
// models expect_put and expect_copy. A block is four header bytes (width, then height, low byte
// first) followed by its rows without padding, hence the + 4 throughout. Calls share the drawing
// screen kro::abuf and the inclusive clip rectangle tx, ty, bx, by, so a test sets both before it
// draws.
std::uint8_t screen_pattern(int x, int y) { return static_cast<std::uint8_t>((x * 7 + y * 13) % 251 + 1); }
// Gives 1 to 200, so a drawn pixel is never 0 and never the 0xEE (238) fill. That is what makes
// the changed-pixel counts in expect_put exact.
std::uint8_t block_pattern(int x, int y) { return static_cast<std::uint8_t>(1 + (x + y * 17) % 200); }

class Blocks : public kitest::Kit {
protected:
    // kronormscreen has to come before kronewblock, which copies from the drawing screen and
    // returns null when there is none.
    void SetUp() override {
        Kit::SetUp();
        kro::kronormscreen();
        screen_ = kro::kronewblock(0, 0, 319, 199);
        ASSERT_NE(screen_, nullptr);
    }
    // The fixture owns screen_, so tests must not free it. This also runs when SetUp fails its
    // assertion, which is harmless because krofreeblock accepts null.
    void TearDown() override {
        kro::krofreeblock(screen_);
        Kit::TearDown();
    }
    // A heap 320 x 200 screen as drawing screen, so that a stray write is caught by the
    // address sanitizer, filled with `fill`.
    std::uint8_t* use_screen(std::uint8_t fill) {
        // Redirects abuf to the pixels of screen_. Every call refills them, so a loop that calls
        // this per case starts each one from a uniform screen; the returned pointer is good until
        // TearDown.
        kro::krosetscreen(screen_);
        std::memset(screen_ + 4, fill, 64000);
        return screen_ + 4;
    }
    kro::block screen_ = nullptr;
};

TEST_F(Blocks, NewBlockCopiesTheRectangleWhateverTheCornerOrder) {
    std::uint8_t* vm = pc::video_memory();
    // SetUp left video memory as the drawing screen, so the pattern written here is what
    // kronewblock reads.
    for (int i = 0; i < 64000; ++i) vm[i] = screen_pattern(i % 320, i / 320);
    kro::block a = kro::kronewblock(0, 0, 319, 199), b = kro::kronewblock(319, 199, 0, 0);
    ASSERT_TRUE(a && b);
    // 64004 is the 4 header bytes plus 320 * 200 pixels, so the header must not depend on the
    // corner order either.
    EXPECT_EQ(0, std::memcmp(a, b, 64004));
    EXPECT_EQ(0, std::memcmp(a + 4, vm, 64000));
    kro::krofreeblock(a);
    kro::krofreeblock(b);

    kro::block one = kro::kronewblock(5, 5, 5, 5);
    ASSERT_NE(one, nullptr);
    // Width 1 and height 1 as 16-bit values, then the single pixel: (5 * 7 + 5 * 13) % 251 + 1 =
    // 101.
    const std::uint8_t want[] = {1, 0, 1, 0, screen_pattern(5, 5)};
    EXPECT_EQ(0, std::memcmp(one, want, 5));
    kro::krofreeblock(one);

    kro::block tall = kro::kronewblock(120, 199, 101, 0);  // 20 x 200, corners mixed
    ASSERT_NE(tall, nullptr);
    EXPECT_EQ(kro::krogetblockwidth(tall), 20);
    EXPECT_EQ(kro::krogetblockheight(tall), 200);
    // 120 - 101 + 1 = 20 = 0x14 columns and 199 - 0 + 1 = 200 = 0xC8 rows.
    const std::uint8_t header[] = {0x14, 0x00, 0xC8, 0x00};
    EXPECT_EQ(0, std::memcmp(tall, header, 4));
    // The block's column 0 is the smaller x of the two corners, 101, although 120 was passed
    // first.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 20; ++x) ASSERT_EQ(tall[4 + y * 20 + x], screen_pattern(101 + x, y)) << x << "," << y;
    kro::krofreeblock(tall);
}

TEST_F(Blocks, NewBlockRefusesRectanglesOffTheScreen) {
    // Each case has at least one coordinate outside 0..319 or 0..199. Such a rectangle is refused
    // whole, not clipped to the part on the screen. For 0..32767 the width would be 32768, which
    // no longer fits in a signed 16-bit value.
    const std::int16_t cases[][4] = {{-1, 0, 5, 5},      {0, -1, 5, 5},     {0, 0, 320, 5},       {0, 0, 5, 200},
                                     {319, 199, 320, 0}, {-32768, 0, 0, 0}, {0, 0, 32767, 32767}, {5, 5, -300, 5}};
    for (const auto& c : cases)
        EXPECT_EQ(kro::kronewblock(c[0], c[1], c[2], c[3]), nullptr)
            << c[0] << "," << c[1] << "," << c[2] << "," << c[3];
    kro::reset();  // abuf null: there is no screen to copy from
    EXPECT_EQ(kro::kronewblock(0, 0, 1, 1), nullptr);
}

TEST_F(Blocks, NullBlockIsEmpty) {
    std::uint8_t* s = use_screen(9);
    EXPECT_EQ(kro::krogetblockwidth(nullptr), 0);
    EXPECT_EQ(kro::krogetblockheight(nullptr), 0);
    kro::kroputblock(0, 0, nullptr, 0);
    kro::kroputblock(0, 0, nullptr, 1);
    kro::krofreeblock(nullptr);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(s[i], 9);
}

// Positions are held as int and narrowed only for the call, so the model's own arithmetic cannot
// wrap near the 16-bit limits.
struct PutCase {
    int x, y, w, h;
    long drawn;  // pixels expected to change; -1: not counted
};

// The pixels kroputblock must write: the block's rectangle intersected with the clip
// rectangle (itself taken within the screen); everything else keeps `fill`.
void expect_put(const std::uint8_t* s, const PutCase& c, const std::vector<std::uint8_t>& rec, int mode,
                std::uint8_t fill) {
    // Both ends of the clip rectangle are inclusive. Clamping it here lets the model accept a
    // rectangle such as -100..1000 without expecting writes off the screen.
    const int l = kro::tx < 0 ? 0 : kro::tx, t = kro::ty < 0 ? 0 : kro::ty;
    const int r = kro::bx > 319 ? 319 : kro::bx, b = kro::by > 199 ? 199 : kro::by;
    long changed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Position within the block. With c.x = -32768 and x = 319 this is 33087, beyond 16
            // bits but fine in int, so the block counts as far off to the left.
            const int bxp = x - c.x, byp = y - c.y;
            std::uint8_t want = fill;
            if (x >= l && x <= r && y >= t && y <= b && bxp >= 0 && bxp < c.w && byp >= 0 && byp < c.h) {
                // Rows of the record are c.w bytes apart, not 320, and reading starts after the
                // header.
                const std::uint8_t v = rec[4 + static_cast<std::size_t>(byp) * c.w + bxp];
                // Mode 0 writes zeros as well; in transparent mode a zero leaves the fill in
                // place.
                if (mode == 0 || v != 0) want = v;
            }
            // A pixel drawn with the fill's own value would not be counted, so cases whose block
            // may hold zeros or the fill pass -1 for drawn.
            if (s[y * 320 + x] != fill) ++changed;
            ASSERT_EQ(s[y * 320 + x], want) << "at " << x << "," << y;
        }
    if (c.drawn >= 0) {
        EXPECT_EQ(changed, c.drawn);
    }
}

TEST_F(Blocks, PutBlockClipsOnEveryEdge) {
    // The count is visible columns times visible rows: at (-3, -2) a 10 x 10 block keeps 7 * 8 =
    // 56, at (310, -5) it keeps 10 * 5 = 50. Blocks larger than the screen are cut on opposite
    // sides at once. At x 32760 the right edge passes 32767, so edge sums kept in 16 bits would
    // wrap to negative and make the block look visible.
    const PutCase cases[] = {
        {0, 0, 10, 10, 100},   {-3, -2, 10, 10, 56},        {315, 195, 10, 10, 25}, {320, 0, 10, 10, 0},
        {-10, 0, 10, 10, 0},   {-9, 0, 10, 10, 10},         {0, 200, 10, 10, 0},    {0, -10, 10, 10, 0},
        {0, -9, 10, 10, 10},   {310, -5, 10, 10, 50},       {-5, 195, 10, 10, 25},  {319, 199, 10, 10, 1},
        {32760, 0, 10, 10, 0}, {-32768, -32768, 10, 10, 0}, {0, 32760, 10, 10, 0},  {-40, 3, 400, 1, 320},
        {7, -50, 1, 300, 200}, {-1, -1, 322, 202, 64000},   {100, 100, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "block " << c.w << "x" << c.h << " at " << c.x << "," << c.y);
        auto rec = make_record(c.w, c.h, block_pattern);
        std::uint8_t* s = use_screen(0xEE);
        kro::kroputblock(static_cast<std::int16_t>(c.x), static_cast<std::int16_t>(c.y), rec.data(), 0);
        expect_put(s, c, rec, 0, 0xEE);
    }
}

TEST_F(Blocks, PutBlockHonoursAClipRectangleSetByHand) {
    auto rec = make_record(50, 40, block_pattern);
    // With inclusive ends, 10..30 is 21 columns and 20..35 is 16 rows, all of them covered by the
    // 50 x 40 block, hence 21 * 16 below.
    kro::tx = 10;
    kro::ty = 20;
    kro::bx = 30;
    kro::by = 35;
    std::uint8_t* s = use_screen(0xEE);
    kro::kroputblock(0, 0, rec.data(), 0);
    expect_put(s, {0, 0, 50, 40, 21 * 16}, rec, 0, 0xEE);
    // A rectangle beyond the screen still keeps every write inside it.
    kro::tx = -100;
    kro::ty = -100;
    kro::bx = 1000;
    kro::by = 1000;
    s = use_screen(0xEE);
    kro::kroputblock(300, 180, rec.data(), 0);
    // From (300, 180) only 320 - 300 = 20 columns and 200 - 180 = 20 rows are on the screen.
    expect_put(s, {300, 180, 50, 40, 20 * 20}, rec, 0, 0xEE);
}

TEST_F(Blocks, TransparentModeKeepsPixelsUnderZeroAndOtherModesDrawNothing) {
    auto rec = make_record(
        12, 9, [](int x, int y) -> std::uint8_t { return (x + y) % 3 ? 0 : static_cast<std::uint8_t>(x + 1); });
    std::uint8_t* s = use_screen(0x55);
    // Cuts the block at the left and the bottom together: its columns 4..11 land on x 0..7 and its
    // rows 0..4 on y 195..199.
    kro::kroputblock(-4, 195, rec.data(), 1);
    expect_put(s, {-4, 195, 12, 9, -1}, rec, 1, 0x55);
    EXPECT_EQ(s[199 * 320 + 0], 0x55);  // block pixel (4, 4) is 0
    EXPECT_EQ(s[195 * 320 + 2], 7);     // block pixel (6, 0) is 7

    auto solid = make_record(5, 5, [](int, int) -> std::uint8_t { return 9; });
    // 256 has a zero low byte, so a mode narrowed to 8 bits would pass for mode 0 and draw.
    for (std::int16_t mode : {2, -1, 256}) {
        s = use_screen(0x55);
        kro::kroputblock(10, 10, solid.data(), mode);
        for (int i = 0; i < 64000; ++i) ASSERT_EQ(s[i], 0x55) << "mode " << mode;
    }
}

// Transparent rows go in wide pieces with an overlapping last one; every row length
// around the piece sizes, whole and cut by the left edge, must give what the per-byte
// rule gives.
TEST_F(Blocks, TransparentRowsOfEveryLengthKeepTheScreenUnderZeros) {
    const auto holes = [](int x, int y) -> std::uint8_t {
        return (x * 5 + y) % 3 ? static_cast<std::uint8_t>(1 + (x + 3 * y) % 250) : 0;
    };
    // The last position, 320 - w + 3, pushes the block three columns past the right edge, so rows
    // are cut there as well; the narrowest blocks then lie wholly off the screen.
    for (int w : {1, 3, 4, 7, 8, 9, 15, 16, 17, 31, 32, 33, 54, 319, 320})
        for (int x : {2, -1, -5, 320 - w + 3}) {
            SCOPED_TRACE(testing::Message() << "width " << w << " at " << x);
            auto rec = make_record(w, 3, holes);
            std::uint8_t* s = use_screen(0x55);
            kro::kroputblock(static_cast<std::int16_t>(x), 100, rec.data(), 1);
            expect_put(s, {x, 100, w, 3, -1}, rec, 1, 0x55);
        }
}

// The drawing screen drawn onto itself, shifted: a later source byte is then one the call
// has already written, and the result is the per-byte rule's, front to back.
TEST_F(Blocks, TransparentBlockDrawnOntoItselfFollowsTheRuleByteByByte) {
    std::uint8_t* s = use_screen(0);
    for (int i = 0; i < 64000; ++i) s[i] = i % 4 ? static_cast<std::uint8_t>(i % 251) : 0;
    // The model starts as a copy of the screen and is updated in place, so it too reads bytes it
    // has already changed.
    std::vector<std::uint8_t> want(s, s + 64000);
    // x must rise for the order to match. On row 0, pixel 4 starts as 0 and takes the 1 from pixel
    // 1; pixel 7 then takes that 1 from pixel 4, where the original 0 would have left it at 7.
    for (int y = 0; y < 200; ++y)
        for (int x = 3; x < 320; ++x) {
            const std::uint8_t v = want[static_cast<std::size_t>(y) * 320 + x - 3];
            if (v) want[static_cast<std::size_t>(y) * 320 + x] = v;
        }
    kro::kroputblock(3, 0, screen_, 1);
    EXPECT_EQ(std::vector<std::uint8_t>(s, s + 64000), want);
}

TEST_F(Blocks, SetScreenTakesOnlyFullScreenBlocks) {
    kro::block short_one = kro::kronewblock(0, 0, 319, 198);
    // Also 64000 pixels, so checking the total size would not be enough: width and height must
    // each match. A refused block leaves abuf as it was.
    auto narrow = make_record(200, 320, [](int, int) -> std::uint8_t { return 0; });
    kro::krosetscreen(screen_);
    EXPECT_EQ(kro::abuf, screen_ + 4);
    kro::krosetscreen(short_one);
    kro::krosetscreen(narrow.data());
    EXPECT_EQ(kro::abuf, screen_ + 4);
    kro::krosetscreen(nullptr);
    EXPECT_EQ(kro::abuf, pc::video_memory());
    kro::krosetscreen(screen_);
    kro::kronormscreen();
    EXPECT_EQ(kro::abuf, pc::video_memory());
    kro::krofreeblock(short_one);
}

TEST_F(Blocks, ClsFillsTheWholeDrawingScreen) {
    kro::tx = 100;  // the clip rectangle does not apply
    kro::by = 10;
    std::uint8_t* s = use_screen(0);
    kro::krocls(7);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(s[i], 7);
    kro::kronormscreen();
    kro::krocls(200);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(pc::video_memory()[i], 200);
    // The second fill went to video memory, so the heap screen must still hold the first one.
    EXPECT_EQ(s[0], 7);
}

struct CopyCase {
    int x1, y1, x2, y2, destx, desty;
    long copied;
};

// What krocopyscreen must leave in dest (which starts as `before`): every destination
// pixel inside the clip rectangle (when (x1, y1) is on the screen) whose source position lies inside both the rectangle
// and the source screen takes the source pixel of `from`.
void expect_copy(const std::uint8_t* dest, const std::uint8_t* from, const std::uint8_t* before, const CopyCase& c) {
    // The rectangle's size comes from the distance between the corners, but it always extends
    // right and down from (x1, y1). Corners (10, 10) and (0, 0) give 11 x 11 pixels read from
    // 10..20, not from 0..10.
    const int w = (c.x1 > c.x2 ? c.x1 - c.x2 : c.x2 - c.x1) + 1, h = (c.y1 > c.y2 ? c.y1 - c.y2 : c.y2 - c.y1) + 1;
    const bool corner_on_screen = c.x1 >= 0 && c.x1 < 320 && c.y1 >= 0 && c.y1 < 200;
    long changed = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            // Maps a destination pixel back to its source, so clipping on either side becomes a
            // plain range test.
            const int sx = c.x1 + x - c.destx, sy = c.y1 + y - c.desty;
            const bool inside = corner_on_screen && x >= kro::tx && x <= kro::bx && y >= kro::ty && y <= kro::by &&
                                sx >= c.x1 && sx < c.x1 + w && sy >= c.y1 && sy < c.y1 + h && sx >= 0 && sx < 320 &&
                                sy >= 0 && sy < 200;
            const std::uint8_t want = inside ? from[sy * 320 + sx] : before[y * 320 + x];
            // Counts the pixels the model expects, so c.copied checks the model against a
            // hand-worked number while the assertion below checks the call.
            if (inside) ++changed;
            ASSERT_EQ(dest[y * 320 + x], want) << "at " << x << "," << y;
        }
    if (c.copied >= 0) {
        EXPECT_EQ(changed, c.copied);
    }
}

TEST_F(Blocks, CopyScreenClipsAtTheDestinationAndNeverReadsOffTheSource) {
    // Source and destination limits both shorten a copy: 310..330 has only 10 columns on the
    // source, times 11 rows = 110, and a 10 x 10 copy to (-3, -4) keeps 7 * 6 = 42. The 32768-wide
    // copy to -32768 ends at x = -1, just off the screen.
    const CopyCase cases[] = {
        {0, 0, 319, 199, 0, 0, 64000},
        {310, 10, 330, 20, 310, 10, 110},
        {320, 0, 330, 10, 0, 0, 0},
        {0, -1, 10, 10, 0, 0, 0},
        {10, 10, 0, 0, 10, 10, 121},
        {5, 5, 14, 14, -3, -4, 42},
        {5, 5, 14, 14, 315, 196, 20},
        {0, 0, 9, 9, 320, 0, 0},
        {0, 0, 9, 9, 0, 200, 0},
        {0, 0, 9, 9, -10, 0, 0},
        {300, 190, 319, 199, 0, 0, 200},
        {300, 190, 330, 230, 0, 0, 200},
        {0, 0, 319, 199, 100, 50, 220 * 150},
        {100, 50, 319, 199, 0, 0, 220 * 150},
        {0, 0, 0, 0, 32767, 32767, 0},
        {0, 0, 32767, 32767, -32768, -32768, 0},
        {319, 199, 319, 199, 0, 0, 1},
        // Row lengths around the copy's piece sizes (4, 8, 16 bytes).
        {0, 0, 2, 0, 7, 7, 3},
        {5, 5, 9, 9, 40, 40, 25},
        {3, 3, 18, 4, 100, 100, 32},
        {0, 0, 16, 2, 100, 100, 51},
        {1, 1, 47, 1, 200, 1, 47},
    };
    std::vector<std::uint8_t> source = make_record(320, 200, screen_pattern);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "copy " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2 << " to "
                                        << c.destx << "," << c.desty);
        std::uint8_t* d = use_screen(0);
        const std::vector<std::uint8_t> before(d, d + 64000);
        kro::krocopyscreen(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
                           static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2), source.data(),
                           static_cast<std::int16_t>(c.destx), static_cast<std::int16_t>(c.desty), screen_);
        expect_copy(d, source.data() + 4, before.data(), c);
    }
}

TEST_F(Blocks, CopyScreenWantsFullScreensAndLeavesAbufAlone) {
    // The 11 x 11 rectangle asked for lies inside both of these blocks, yet they are refused
    // because their dimensions are not 320 x 200.
    std::vector<std::uint8_t> small = make_record(320, 199, screen_pattern);
    std::vector<std::uint8_t> wide = make_record(400, 100, screen_pattern);
    std::uint8_t* d = use_screen(0);
    kro::krocopyscreen(0, 0, 10, 10, small.data(), 0, 0, screen_);
    kro::krocopyscreen(0, 0, 10, 10, wide.data(), 0, 0, screen_);
    for (int i = 0; i < 64000; ++i) ASSERT_EQ(d[i], 0);
    // Nor does a dest block that is not a screen: it would be written past its end.
    std::vector<std::uint8_t> tiny = make_record(2, 2, [](int, int) -> std::uint8_t { return 0; });
    kro::krocopyscreen(0, 0, 319, 199, screen_, 0, 0, tiny.data());
    kro::krocopyscreen(0, 0, 319, 199, screen_, 0, 0, small.data());
    EXPECT_EQ(tiny, make_record(2, 2, [](int, int) -> std::uint8_t { return 0; }));
    EXPECT_EQ(small, make_record(320, 199, screen_pattern));

    // Video memory on either side, whatever the drawing screen is.
    std::uint8_t* vm = pc::video_memory();
    for (int i = 0; i < 64000; ++i) d[i] = screen_pattern(i % 320, i / 320);
    // Null names video memory, for the source here and the destination alike, even though screen_
    // is the drawing screen at this point.
    kro::krocopyscreen(0, 0, 319, 199, screen_, 0, 0, nullptr);
    EXPECT_EQ(0, std::memcmp(vm, d, 64000));
    std::memset(d, 0, 64000);
    kro::krocopyscreen(20, 30, 40, 50, nullptr, 20, 30, screen_);
    EXPECT_EQ(d[30 * 320 + 20], screen_pattern(20, 30));
    EXPECT_EQ(d[50 * 320 + 40], screen_pattern(40, 50));
    // Row 51 is the first below the copied rectangle, whose corner (40, 50) is itself included.
    EXPECT_EQ(d[51 * 320 + 40], 0);
    EXPECT_EQ(kro::abuf, screen_ + 4);
}

TEST_F(Blocks, CopyWithinOneScreenActsAsThroughATemporary) {
    // The rectangles overlap in every direction, by one pixel or by many. Copying 10 to 11 front
    // to back would smear the first pixel along the row, and the opposite shift would fail back to
    // front, so no single fixed order passes them all.
    const CopyCase cases[] = {
        {10, 10, 109, 59, 11, 10, -1}, {10, 10, 109, 59, 9, 10, -1},  {10, 10, 109, 59, 10, 11, -1},
        {10, 10, 109, 59, 10, 9, -1},  {10, 10, 109, 59, 60, 40, -1}, {60, 40, 159, 89, 10, 10, -1},
        {0, 0, 319, 199, 1, 1, -1},    {0, 0, 319, 199, -1, -1, -1},  {0, 1, 319, 199, 0, 0, -1},
        {300, 0, 319, 100, 0, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "copy " << c.x1 << "," << c.y1 << " to " << c.destx << "," << c.desty);
        std::uint8_t* d = use_screen(0);
        for (int i = 0; i < 64000; ++i) d[i] = screen_pattern(i % 320, i / 320);
        const std::vector<std::uint8_t> before(d, d + 64000);
        kro::krocopyscreen(static_cast<std::int16_t>(c.x1), static_cast<std::int16_t>(c.y1),
                           static_cast<std::int16_t>(c.x2), static_cast<std::int16_t>(c.y2), screen_,
                           static_cast<std::int16_t>(c.destx), static_cast<std::int16_t>(c.desty), screen_);
        // The snapshot serves as both source and background, because the call overwrites part of
        // its own source. This differs from transparent drawing above, where rereading written
        // bytes is the expected result.
        expect_copy(d, before.data(), before.data(), c);
    }
}

TEST_F(Blocks, ForcedAllocationFailureGivesNullAndLeavesNothing) {
    // The argument counts allocations from here: the second fails, and the setting is then used
    // up.
    kro::testing::fail_allocation(2);
    kro::block first = kro::kronewblock(0, 0, 9, 9);
    kro::block second = kro::kronewblock(0, 0, 9, 9);
    kro::block third = kro::kronewblock(0, 0, 9, 9);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_NE(third, nullptr);  // one failure only
    kro::krofreeblock(first);
    kro::krofreeblock(third);
    kro::testing::fail_allocation(1);
    // Zero cancels the failure set on the line before, so the next block must succeed.
    kro::testing::fail_allocation(0);
    kro::block fourth = kro::kronewblock(0, 0, 9, 9);
    EXPECT_NE(fourth, nullptr);
    kro::krofreeblock(fourth);
}

}  // namespace
