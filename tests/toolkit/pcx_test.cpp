// The PCX loader and writer.
#include <cstring>
#include <string>
#include <vector>

#include "kro_testing.h"
#include "support.h"
#include "toolkit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low 16 bits of v, low byte first. Negative values come out in two's complement: -2
// becomes FEh, FFh.
void put_word(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}
// Reads the word back as unsigned, 0 to 65535.
int get_word(const Bytes& b, std::size_t at) { return b[at] | (b[at + 1] << 8); }

// A valid 8-bit one-plane header for a w x h picture at (0, 0), bytes per line `per_line`.
Bytes header(int w, int h, int per_line) {
    Bytes b(128, 0);
    b[0] = 10;
    b[1] = 5;
    b[2] = 1;
    b[3] = 8;
    // The extents are inclusive and the minimums stay 0, so a width of 4 is stored as xmax 3.
    put_word(b, 8, w - 1);
    put_word(b, 10, h - 1);
    b[65] = 1;
    put_word(b, 66, per_line);
    return b;
}

// header + body + marker + palette with entry i = (4i, 4i + 1, 4i + 3) mod 256.
Bytes pcx_file(const Bytes& head, const Bytes& body) {
    Bytes f = head;
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(12);
    for (int i = 0; i < 256; ++i) {
        f.push_back(static_cast<std::uint8_t>(4 * i));
        f.push_back(static_cast<std::uint8_t>(4 * i + 1));
        f.push_back(static_cast<std::uint8_t>(4 * i + 3));
    }
    return f;
}

// Gives the tests one temporary file, one palette and one loaded block. load and save share path_,
// so each call replaces the file of the previous one.
class Pcx : public kitest::Kit {
protected:
    // Loads bytes through a file; the block goes into loaded_ (freed at the end).
    kro::block load(const Bytes& file) {
        testsupport::write_file(path_, file);
        // Frees the block of the previous load, so a pointer from an earlier call is dead after
        // the next one. On the first call loaded_ is null.
        kro::krofreeblock(loaded_);
        loaded_ = kro::kroloadpcx256(path_.c_str(), palette_);
        return loaded_;
    }
    // What krosavepcx256 writes for b.
    Bytes save(const Bytes& record, const kro::color* pal) {
        // The writer's parameter is not const, hence the cast on the caller's record.
        EXPECT_TRUE(kro::krosavepcx256(path_.c_str(), const_cast<std::uint8_t*>(record.data()), pal));
        return testsupport::read_file(path_);
    }
    void TearDown() override {
        kro::krofreeblock(loaded_);
        Kit::TearDown();
    }
    // dir_ has to be declared before path_, whose initializer calls it.
    testsupport::TempDir dir_;
    std::string path_ = dir_.file("test.pcx");
    kro::color palette_[256]{};
    kro::block loaded_ = nullptr;
};

// Builds a toolkit block by hand: two size words, then the pixels. The caller must pass w * h of
// them, since nothing here checks it.
Bytes record(int w, int h, const Bytes& pixels) {
    Bytes r(4 + pixels.size());
    put_word(r, 0, w);
    put_word(r, 2, h);
    for (std::size_t i = 0; i < pixels.size(); ++i) r[4 + i] = pixels[i];
    return r;
}

TEST_F(Pcx, EncoderWritesCountsOfEqualNeighbours) {
    struct Case {
        const char* what;
        Bytes row, code;
    };
    // A count byte is C0h plus a length of at most 63, and the last pixel of a run is written on
    // its own. So 320 equal pixels give five runs of 63 (315), one of 4 and a single 03h. A pixel
    // of C0h or more needs the prefix C1h even when alone, because a reader would take it for a
    // count.
    Bytes flat320(320, 0x03), code320;
    for (int i = 0; i < 5; ++i) code320.insert(code320.end(), {0xFF, 0x03});
    code320.insert(code320.end(), {0xC4, 0x03, 0x03});
    Bytes flat64(64, 0xAA), flat65(65, 0xAA);
    const Case cases[] = {
        {"run of three", {5, 5, 5, 7}, {0xC2, 5, 5, 7}},
        {"320 equal", flat320, code320},
        {"lone C8h", {0xC8}, {0xC1, 0xC8}},
        {"C8 C8 at the end", {1, 0xC8, 0xC8}, {1, 0xC1, 0xC8, 0xC1, 0xC8}},
        {"BFh and C0h", {0xBF, 0xC0, 0xFF}, {0xBF, 0xC1, 0xC0, 0xC1, 0xFF}},
        {"pair", {9, 9}, {0xC1, 9, 9}},
        {"64 equal", flat64, {0xFF, 0xAA, 0xAA}},
        {"65 equal", flat65, {0xFF, 0xAA, 0xC1, 0xAA, 0xAA}},
        {"one pixel", {0}, {0}},
    };
    const kro::color pal[256]{};
    for (const auto& c : cases) {
        const int w = static_cast<int>(c.row.size());
        const Bytes file = save(record(w, 1, c.row), pal);
        // 128 header bytes, the encoded row, then the marker byte and 768 palette bytes.
        ASSERT_EQ(file.size(), 128 + c.code.size() + 769) << c.what;
        EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), c.code) << c.what;
    }
    // Each row by itself: no run reaches into the next row.
    const Bytes file = save(record(2, 3, Bytes(6, 4)), pal);
    // Encoding the six pixels as one stretch would have given C5h, 4, 4 instead.
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), (Bytes{0xC1, 4, 4, 0xC1, 4, 4, 0xC1, 4, 4}));
}

TEST_F(Pcx, SmallPictureFileIsExactAndLoadsBack) {
    const kro::color zero[256]{};
    const Bytes file = save(record(4, 1, {5, 5, 5, 7}), zero);
    ASSERT_EQ(file.size(), 901u);
    Bytes want = header(4, 1, 4);
    // The writer's start header differs from header() in three places: 75 in the words at 12 and
    // 14, and 13h in byte 64.
    put_word(want, 12, 75);
    put_word(want, 14, 75);
    want[64] = 0x13;
    want.insert(want.end(), {0xC2, 5, 5, 7, 12});
    // The resize appends the all-zero palette: 128 + 5 + 768 = 901.
    want.resize(901, 0);
    EXPECT_EQ(file, want);

    // Non-zero values first, so that the zeros checked below must come from the file.
    for (auto& c : palette_) c = {1, 2, 3};
    kro::block b = load(file);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b, b + 8), (Bytes{4, 0, 1, 0, 5, 5, 5, 7}));
    for (auto& c : palette_) ASSERT_EQ(c.r + c.g + c.b, 0);
}

TEST_F(Pcx, DecoderCountRules) {
    struct Case {
        const char* what;
        int w, h, per_line;
        Bytes body, pixels;
    };
    // The width decides what is stored, and bytes per line only adds padding to skip. In the
    // second case C6h, 1 fills the four pixels of the row and its other two repeats are dropped,
    // so row two starts at 2. With width 3 and 4 bytes per line, C4h, 7 covers three pixels and
    // the padding byte. With width 1 and 2 bytes per line, C5h, 7 covers one pixel and one padding
    // byte and loses three repeats.
    const Case cases[] = {
        {"count 0 stores nothing", 8, 1, 8, {0xC0, 0x55, 0xC5, 7, 1, 2, 3}, {7, 7, 7, 7, 7, 1, 2, 3}},
        {"a run ends with its row", 4, 2, 4, {0xC6, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 2, 3, 4, 5}},
        {"padded rows keep the width", 3, 2, 4, {1, 2, 3, 9, 4, 5, 6, 9}, {1, 2, 3, 4, 5, 6}},
        {"a run over the padding", 3, 2, 4, {0xC4, 7, 0xC3, 8, 0xC1, 0}, {7, 7, 7, 8, 8, 8}},
        {"a run past the padding", 1, 2, 2, {0xC5, 7, 0xC2, 8}, {7, 8}},
        {"bytes per line below the width", 4, 2, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"bytes per line 0", 2, 1, 0, {0xC2, 0xC9}, {0xC9, 0xC9}},
    };
    // A run must stop at the width even in the last row, where nothing after it would
    // cover a spill: the guard after each block shows one without the address sanitizer.
    kro::testing::guard_allocations(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The palette is placed straight after the body, so a decoder that consumes a byte too
        // many or too few loads shifted colours, which the palette checks below catch.
        kro::block b = load(pcx_file(header(c.w, c.h, c.per_line), c.body));
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(kro::testing::guard_intact(b));
        ASSERT_EQ(kro::krogetblockwidth(b), c.w);
        ASSERT_EQ(kro::krogetblockheight(b), c.h);
        EXPECT_EQ(Bytes(b + 4, b + 4 + c.pixels.size()), c.pixels);
        // The palette follows the rows directly.
        EXPECT_EQ(palette_[1].r, 1);
        // Entry 1 is stored as 4, 5 and 7, and all three become 1 when the low two bits go.
        EXPECT_EQ(palette_[1].g, 1);
        EXPECT_EQ(palette_[1].b, 1);
        EXPECT_EQ(palette_[63].r, 63);
        // Entry 64 would be 256, which wraps to 0 in a byte.
        EXPECT_EQ(palette_[64].r, 0);
    }
}

TEST_F(Pcx, LoaderTakesExtentsAndCopesWithShortFiles) {
    Bytes head = header(1, 200, 320);
    // With xmin 10 and xmax 329 the width is 329 - 10 + 1 = 320; the maximum alone would give 330.
    put_word(head, 4, 10);
    put_word(head, 8, 329);
    Bytes body;
    // Each row is five runs of 63 (315 pixels), four of value 6 and a single 7. That puts 6 at
    // column 318 and 7 at column 319, the two spots checked below.
    for (int r = 0; r < 200; ++r) body.insert(body.end(), {0xFF, 1, 0xFF, 2, 0xFF, 3, 0xFF, 4, 0xFF, 5, 0xC4, 6, 7});
    kro::block b = load(pcx_file(head, body));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(kro::krogetblockwidth(b), 320);
    EXPECT_EQ(kro::krogetblockheight(b), 200);
    EXPECT_EQ(b[4 + 319], 7);
    EXPECT_EQ(b[4 + 199 * 320 + 318], 6);

    // 8-bit palette bytes lose their low two bits.
    Bytes pal_file = pcx_file(header(1, 1, 1), {0});
    // With one body byte at 128 and the marker at 129, the palette starts at 130, so these two
    // lines set red and green of entry 0.
    pal_file[128 + 2] = 0xFC;
    pal_file[128 + 3] = 0x03;
    ASSERT_NE(load(pal_file), nullptr);
    EXPECT_EQ(palette_[0].r, 63);
    EXPECT_EQ(palette_[0].g, 0);

    // Cut off in the image data: missing pixels 255, every palette component 255.
    b = load(pcx_file(header(4, 2, 4), {1, 2}));
    // Here the marker and the first palette bytes are taken for the six missing pixels, so the
    // test asks just for a block. The next file really ends after two pixels.
    ASSERT_NE(b, nullptr);
    Bytes cut = header(4, 2, 4);
    cut.insert(cut.end(), {1, 2});
    b = load(cut);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b + 4, b + 12), (Bytes{1, 2, 255, 255, 255, 255, 255, 255}));
    for (auto& c : palette_) ASSERT_TRUE(c.r == 255 && c.g == 255 && c.b == 255);
    // Cut inside a row's padding, and inside a run's value.
    Bytes padded = header(3, 3, 4);
    // The 4 is the first row's padding. The file ends after 7, where the second row's padding
    // would be, so the third row is 255 throughout.
    padded.insert(padded.end(), {1, 2, 3, 4, 5, 6, 7});
    b = load(padded);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b + 4, b + 13), (Bytes{1, 2, 3, 5, 6, 7, 255, 255, 255}));
    Bytes run = header(5, 1, 5);
    // C2h announces two pixels but its value byte is missing, so nothing of the run is stored and
    // the four pixels after 9 become 255.
    run.insert(run.end(), {9, 0xC2});
    b = load(run);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(Bytes(b + 4, b + 9), (Bytes{9, 255, 255, 255, 255}));
}

TEST_F(Pcx, RejectedHeadersGiveNullAndNeverReachTheWriter) {
    // One change to a valid header: value goes to offset at, as a word or a single byte.
    struct Case {
        const char* what;
        std::size_t at;
        int value;
        bool word;
    };
    // Traced against the 4 x 220 start: ymin 220 exceeds ymax 219, and xmax 299 makes 300 * 220 =
    // 66000 pixels, more than a block holds. The last case spans 65536 columns, a width that would
    // wrap to 0 in 16 bits.
    const Case cases[] = {
        {"bits per pixel 1", 3, 1, false}, {"colour planes 3", 65, 3, false},
        {"manufacturer 0", 0, 0, false},   {"xmax below xmin", 4, 5, true},
        {"ymax below ymin", 6, 220, true}, {"beyond a block", 8, 299, true},
        {"wider than 32767", 4, -2, true}, {"xmin -32768, xmax 32767", 4, -32768, true},
    };
    const kro::color pal[256]{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes head = header(4, 220, 4);  // valid until changed
        if (c.word) {
            put_word(head, c.at, c.value);
            // For the negative xmin cases xmax becomes 32767 and the height 1, which leaves the
            // width as the reason for refusal: -2 to 32767 is 32770 columns.
            if (c.at == 4 && c.value < 0) put_word(head, 8, 32767), put_word(head, 10, 0);
        } else {
            head[c.at] = static_cast<std::uint8_t>(c.value);
        }
        head[1] = 2;  // marks a header the writer must not copy
        for (auto& p : palette_) p = {9, 9, 9};
        EXPECT_EQ(load(pcx_file(head, Bytes(880, 1))), nullptr);
        // A refused file must leave the caller's palette as it was.
        EXPECT_EQ(palette_[7].g, 9);
        const Bytes written = save(record(1, 1, {0}), pal);
        EXPECT_EQ(written[0], 10);
        // The writer reuses the header of the last file loaded. Finding 5 instead of the 2 planted
        // above shows that the refused header was not kept.
        EXPECT_EQ(written[1], 5);
    }
    // A header cut short, and no file at all.
    const Bytes head = header(1, 1, 1);
    EXPECT_EQ(load(Bytes(head.begin(), head.begin() + 100)), nullptr);
    EXPECT_EQ(kro::kroloadpcx256(dir_.file("missing.pcx").c_str(), palette_), nullptr);
}

TEST_F(Pcx, WriterPassesOnTheFieldsOfTheFileLoadedLast) {
    Bytes head = header(2, 2, 2);
    head[1] = 3;  // version
    head[2] = 0;  // encoding (rows are decoded regardless)
    put_word(head, 4, 100);
    put_word(head, 6, 50);
    put_word(head, 8, 101);
    put_word(head, 10, 51);
    put_word(head, 12, 300);
    head[16] = 0x77;  // 16-colour palette
    head[64] = 0;
    put_word(head, 68, 1);
    head[127] = 0x5A;
    // This load is what hands the header to the writer, so it has to come before the save.
    ASSERT_NE(load(pcx_file(head, {1, 2, 3, 4})), nullptr);
    const kro::color pal[256]{};
    Bytes written = save(record(3, 1, {1, 2, 3}), pal);
    Bytes want = head;
    // The writer recomputes the extents and bytes per line for the new 3 x 1 block, starting at
    // (0, 0). The other header bytes must come through as loaded, including the unusual version,
    // encoding and byte 127.
    put_word(want, 4, 0);
    put_word(want, 6, 0);
    put_word(want, 8, 2);
    put_word(want, 10, 0);
    put_word(want, 66, 3);
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 128), want);
    kro::reset();  // back to the start header
    written = save(record(3, 1, {1, 2, 3}), pal);
    EXPECT_EQ(written[1], 5);
    EXPECT_EQ(get_word(written, 12), 75);
}

TEST_F(Pcx, EveryBlockAndPaletteWrittenLoadsBackUnchanged) {
    std::uint32_t state = 12345;
    auto next = [&](std::uint32_t n) {
        state = state * 1103515245u + 12345u;
        return (state >> 8) % n;
    };
    // 3449 x 19 is the largest block there is (65531 pixels and the 4-byte header).
    const int sizes[][2] = {{1, 1},   {320, 200}, {3, 1},   {1, 5},    {17, 9},    {255, 256}, {3449, 19}, {63, 65},
                            {64, 64}, {65, 3},    {321, 7}, {1023, 1}, {32767, 1}, {2, 32765}, {99, 101}};
    for (int round = 0; round < 40; ++round) {
        int w, h;
        // The listed sizes run first and the remaining rounds use random ones.
        if (round < static_cast<int>(std::size(sizes))) {
            w = sizes[round][0], h = sizes[round][1];
        } else {
            // The height is limited to 65531 / w, so a random size always fits a block: at w = 400
            // it is at most 163.
            w = 1 + static_cast<int>(next(400)), h = 1 + static_cast<int>(next(65531 / w < 300 ? 65531 / w : 300));
        }
        SCOPED_TRACE(testing::Message() << w << "x" << h << " round " << round);
        ASSERT_LE(long{w} * h + 4, 65535) << "larger than a block";
        // Runs of random lengths and values, high values included.
        Bytes pixels(static_cast<std::size_t>(w) * h);
        for (std::size_t i = 0; i < pixels.size();) {
            // A quarter of the draws is forced into C0h..FFh, the values that need a count byte
            // even when single.
            const std::uint8_t v = static_cast<std::uint8_t>(next(4) == 0 ? 0xC0 + next(64) : next(256));
            for (std::size_t n = 1 + next(next(3) == 0 ? 100 : 3); n > 0 && i < pixels.size(); --n) pixels[i++] = v;
        }
        kro::color pal[256];
        // Components stay below 64, the range that survives the file's 8-bit form and the loader's
        // shift by 2.
        for (auto& c : pal)
            c = {static_cast<std::uint8_t>(next(64)), static_cast<std::uint8_t>(next(64)),
                 static_cast<std::uint8_t>(next(64))};
        save(record(w, h, pixels), pal);
        kro::block b = load(testsupport::read_file(path_));
        ASSERT_NE(b, nullptr);
        // Compares the 4-byte size header together with the pixels.
        ASSERT_EQ(Bytes(b, b + 4 + pixels.size()), record(w, h, pixels));
        ASSERT_EQ(0, std::memcmp(pal, palette_, sizeof pal));
    }
}

TEST_F(Pcx, WriterFailures) {
    const kro::color pal[256]{};
    const Bytes rec = record(2, 1, {1, 2});
    EXPECT_FALSE(kro::krosavepcx256(dir_.file("no/such/dir.pcx").c_str(), const_cast<std::uint8_t*>(rec.data()), pal));
    EXPECT_FALSE(kro::krosavepcx256(path_.c_str(), nullptr, pal));
    // path_ has not been written before in this test, so an empty result shows that the refused
    // null block left no data there.
    EXPECT_TRUE(testsupport::read_file(path_).empty());
    // On Linux writes to /dev/full fail for lack of space. Buffered output may notice this as late
    // as its flush or close, so the writer has to report errors up to the end. Where the device
    // cannot be opened, this part is left out.
    if (FILE* full = std::fopen("/dev/full", "wb")) {
        std::fclose(full);
        const Bytes big = record(300, 200, Bytes(60000, 0x42));
        EXPECT_FALSE(kro::krosavepcx256("/dev/full", const_cast<std::uint8_t*>(big.data()), pal));
    }
}

TEST_F(Pcx, ForcedAllocationFailureGivesNullAndKeepsThePalette) {
    const Bytes file = pcx_file(header(4, 2, 4), {1, 2, 3, 4, 5, 6, 7, 8});
    for (auto& p : palette_) p = {9, 9, 9};
    // Makes the next block allocation fail, once. The palette must still hold 9 afterwards, so the
    // loader may not store colours before it has its block.
    kro::testing::fail_allocation(1);
    EXPECT_EQ(load(file), nullptr);
    EXPECT_EQ(palette_[5].r, 9);
    EXPECT_NE(load(file), nullptr);  // the next allocation succeeds
    // Entry 5 has red 20 in the file, and 20 >> 2 is 5.
    EXPECT_EQ(palette_[5].r, 5);
}

}  // namespace
