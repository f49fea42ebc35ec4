// The sprite file loader and writer.
#include <cstring>
#include <string>
#include <vector>

#include "support.h"
#include "toolkit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds sprite files byte by byte, as the format lays them out.
struct SpriteFile {
    Bytes bytes;
    void word(int v) {
        bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }
    // Version, signature and a palette whose entry i is (i & 63, (i + 1) & 63, (i + 2) & 63).
    SpriteFile(int version, const char* signature = " Sprite File ") {
        word(version);
        bytes.insert(bytes.end(), signature, signature + 13);
        for (int i = 0; i < 256; ++i)
            for (int k = 0; k < 3; ++k) bytes.push_back(static_cast<std::uint8_t>((i + k) & 63));
    }
    void absent(int flag = 0) { word(flag); }
    // A present sprite w x h whose pixel i is (tag + i) & 255.
    void sprite(int w, int h, int tag) {
        word(1);
        word(w);
        word(h);
        for (long i = 0; i < long{w} * h; ++i) bytes.push_back(static_cast<std::uint8_t>((tag + i) & 0xFF));
    }
};

class Sprites : public kitest::Kit {
protected:
    void TearDown() override {
        kro::krofreesprites(sprites_, 0, 39);
        Kit::TearDown();
    }
    std::int16_t load(const Bytes& file, std::int16_t start, std::int16_t end) {
        testsupport::write_file(path_, file);
        return kro::kroloadsprites(palette_, path_.c_str(), sprites_, start, end);
    }
    // The entry holds a w x h block made by `sprite(w, h, tag)`.
    static void expect_sprite(kro::block b, int w, int h, int tag) {
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(kro::krogetblockwidth(b), w);
        ASSERT_EQ(kro::krogetblockheight(b), h);
        for (long i = 0; i < long{w} * h; ++i) ASSERT_EQ(b[4 + i], static_cast<std::uint8_t>((tag + i) & 0xFF)) << i;
    }
    void expect_palette_from_file() {
        for (int i = 0; i < 256; ++i) {
            ASSERT_EQ(palette_[i].r, i & 63);
            ASSERT_EQ(palette_[i].b, (i + 2) & 63);
        }
    }
    testsupport::TempDir dir_;
    std::string path_ = dir_.file("test.spr");
    kro::color palette_[256]{};
    kro::block sprites_[40]{};
};

TEST_F(Sprites, FirstNumberFollowsTheVersion) {
    struct Case {
        int version, first;
    };
    for (const Case c : {Case{3, 1}, Case{4, 0}, Case{-5, 1}, Case{0, 1}, Case{32767, 0}}) {
        SCOPED_TRACE(c.version);
        SpriteFile f(c.version);
        f.word(c.first + 1);  // two records
        f.sprite(3, 2, 10);
        f.sprite(1, 4, 20);
        ASSERT_EQ(load(f.bytes, 0, 29), 0);
        expect_palette_from_file();
        for (int n = 0; n < 30; ++n) {
            if (n == c.first) expect_sprite(sprites_[n], 3, 2, 10);
            else if (n == c.first + 1) expect_sprite(sprites_[n], 1, 4, 20);
            else EXPECT_EQ(sprites_[n], nullptr) << n;
        }
        kro::krofreesprites(sprites_, 0, 29);
    }
}

TEST_F(Sprites, SignatureIgnoresCaseAndAWrongOneChangesNothing) {
    SpriteFile upper(4, " SPRITE FILE ");
    upper.word(0);
    upper.sprite(2, 2, 1);
    ASSERT_EQ(load(upper.bytes, 0, 29), 0);
    expect_sprite(sprites_[0], 2, 2, 1);
    kro::krofreesprites(sprites_, 0, 29);

    // Entries start..end hold stale handles the loader must neither free nor clear.
    std::uint8_t stale[1];
    kro::block held[30];
    for (auto& s : held) s = stale;
    kro::color pal[256]{};
    const auto load_into_held = [&](const Bytes& file) {
        testsupport::write_file(path_, file);
        return kro::kroloadsprites(pal, path_.c_str(), held, 0, 29);
    };
    for (const char* wrong : {" Sprite Film ", "Sprite File  ", " Sprite_File "}) {
        SpriteFile f(4, wrong);
        f.word(0);
        f.sprite(2, 2, 1);
        ASSERT_EQ(load_into_held(f.bytes), 0) << wrong;
        for (auto& s : held) ASSERT_EQ(s, stale);
        for (auto& c : pal) ASSERT_EQ(c.r + c.g + c.b, 0);
    }
    // One byte wrong anywhere in it.
    for (int at = 0; at < 13; ++at) {
        char wrong[] = " Sprite File ";
        wrong[at] = '#';
        SpriteFile f(4, wrong);
        f.word(0);
        f.sprite(2, 2, 1);
        ASSERT_EQ(load_into_held(f.bytes), 0) << wrong;
        for (auto& s : held) ASSERT_EQ(s, stale);
    }
    // Too short for a signature, and no file at all (-1).
    ASSERT_EQ(load_into_held(Bytes{4, 0, ' ', 'S'}), 0);
    EXPECT_EQ(kro::kroloadsprites(pal, dir_.file("missing.spr").c_str(), held, 0, 29), -1);
    for (auto& s : held) ASSERT_EQ(s, stale);
}

TEST_F(Sprites, KeepsTheRequestedRangeAndPassesOverTheRest) {
    // Sprites 0..4 are 40000 pixels each: passing over them takes counts above 32767.
    SpriteFile f(4);
    f.word(11);
    for (int n = 0; n < 5; ++n) f.sprite(200, 200, n);
    f.sprite(7, 3, 5);
    f.absent(0);   // 6: a 2-byte record
    f.absent(2);   // 7: any flag but 1 is absent
    f.absent(-1);  // 8
    f.sprite(4, 4, 9);
    f.sprite(1, 1, 10);
    f.sprite(2, 1, 11);
    std::uint8_t stale[1];
    sprites_[4] = sprites_[10] = stale;
    const std::int16_t result = load(f.bytes, 5, 9);
    EXPECT_EQ(sprites_[4], stale);  // outside the range: untouched
    EXPECT_EQ(sprites_[10], stale);
    sprites_[4] = sprites_[10] = nullptr;
    ASSERT_EQ(result, 0);
    expect_sprite(sprites_[5], 7, 3, 5);
    expect_sprite(sprites_[9], 4, 4, 9);
    for (int n : {6, 7, 8}) EXPECT_EQ(sprites_[n], nullptr) << n;
    for (int n : {0, 1, 2, 3, 11}) EXPECT_EQ(sprites_[n], nullptr);

    // A negative start touches no entry below 0 and loads from 0 on.
    kro::krofreesprites(sprites_, 0, 39);
    ASSERT_EQ(load(f.bytes, -3, 0), 0);
    expect_sprite(sprites_[0], 200, 200, 0);
    EXPECT_EQ(sprites_[1], nullptr);
}

TEST_F(Sprites, AShortFileLoadsWhatItHolds) {
    SpriteFile whole(4);
    whole.word(2);
    whole.sprite(5, 5, 1);
    whole.sprite(6, 6, 2);
    whole.sprite(3, 3, 3);

    // Only version, signature and palette: palette loaded, entries nulled, 0.
    std::uint8_t stale[1];
    sprites_[3] = stale;
    const std::int16_t result = load(Bytes(whole.bytes.begin(), whole.bytes.begin() + 783), 0, 29);
    EXPECT_EQ(sprites_[3], nullptr);
    sprites_[3] = nullptr;
    ASSERT_EQ(result, 0);
    expect_palette_from_file();

    // A palette cut short: entries the file lacks keep their values.
    for (auto& c : palette_) c = {60, 61, 62};
    ASSERT_EQ(load(Bytes(whole.bytes.begin(), whole.bytes.begin() + 15 + 300), 0, 29), 0);
    EXPECT_EQ(palette_[99].b, (99 + 2) & 63);
    EXPECT_EQ(palette_[100].r, 60);
    EXPECT_EQ(palette_[255].b, 62);

    // Cut inside sprite 1: sprite 0 whole, sprite 1's missing pixels 0, no sprite 2.
    const std::size_t cut = 785 + (6 + 25) + 6 + 10;
    ASSERT_EQ(load(Bytes(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(cut)), 0, 29), 0);
    expect_sprite(sprites_[0], 5, 5, 1);
    ASSERT_NE(sprites_[1], nullptr);
    for (int i = 0; i < 36; ++i) ASSERT_EQ(sprites_[1][4 + i], i < 10 ? 2 + i : 0) << i;
    EXPECT_EQ(sprites_[2], nullptr);
}

TEST_F(Sprites, ASizeNoBlockCanHaveEndsTheLoading) {
    struct Case {
        int w, h;
    };
    for (const Case c : {Case{0, 5}, Case{5, 0}, Case{-1, 5}, Case{5, -300}, Case{256, 256}, Case{32767, 2}}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        for (std::int16_t start : {0, 2}) {  // the bad record kept or passed over
            SpriteFile f(4);
            f.word(2);
            f.sprite(2, 2, 1);
            f.word(1);
            f.word(c.w);
            f.word(c.h);
            f.sprite(3, 3, 7);  // looks like pixels of the bad record, and a sprite after it
            ASSERT_EQ(load(f.bytes, start, 29), 0);
            if (start == 0) expect_sprite(sprites_[0], 2, 2, 1);
            EXPECT_EQ(sprites_[1], nullptr);
            EXPECT_EQ(sprites_[2], nullptr);
            kro::krofreesprites(sprites_, 0, 29);
        }
    }
    // The largest sizes a block allows still load.
    SpriteFile f(4);
    f.word(1);
    f.sprite(32765, 2, 0);
    f.sprite(1, 1, 4);
    ASSERT_EQ(load(f.bytes, 0, 29), 0);
    expect_sprite(sprites_[0], 32765, 2, 0);
    expect_sprite(sprites_[1], 1, 1, 4);
}

TEST_F(Sprites, ASpriteThatCannotBeAllocatedStaysNullAndIsPassedOver) {
    SpriteFile f(4);
    f.word(2);
    f.sprite(4, 3, 1);
    f.sprite(5, 2, 2);
    f.sprite(2, 6, 3);
    kro::testing::fail_allocation(2);
    ASSERT_EQ(load(f.bytes, 0, 29), 0);
    expect_palette_from_file();
    expect_sprite(sprites_[0], 4, 3, 1);
    EXPECT_EQ(sprites_[1], nullptr);
    expect_sprite(sprites_[2], 2, 6, 3);
    EXPECT_EQ(kro::testing::live_blocks(), 2);
}

TEST_F(Sprites, FreeSpritesFreesAndNullsTheRangeOnly) {
    kro::kronormscreen();
    kro::krofreesprites(sprites_, 0, 29);  // all null: nothing happens
    for (int n : {2, 3, 8}) sprites_[n] = kro::kronewblock(0, 0, 3, 3);
    kro::krofreesprites(sprites_, 3, 7);
    EXPECT_NE(sprites_[2], nullptr);
    EXPECT_EQ(sprites_[3], nullptr);
    EXPECT_NE(sprites_[8], nullptr);
    kro::krofreesprites(sprites_, 3, 7);  // a second call does nothing
    kro::krofreesprites(sprites_, -5, 39);
    for (auto& s : sprites_) EXPECT_EQ(s, nullptr);
}

TEST_F(Sprites, SaveWritesTheFormatTheLoaderReads) {
    struct Case {
        int version, first;
    };
    for (const Case c : {Case{3, 1}, Case{4, 0}}) {
        SCOPED_TRACE(c.version);
        // The file the format describes, built by hand...
        SpriteFile want(c.version);
        want.word(c.first + 3);
        want.sprite(3, 2, 10);
        want.absent();
        want.sprite(300, 200, 20);
        want.sprite(1, 1, 30);
        ASSERT_EQ(load(want.bytes, 0, 29), 0);
        ASSERT_EQ(sprites_[c.first + 1], nullptr);
        // ...is what the writer writes from what the loader made of it.
        const std::string out = dir_.file("out.spr");
        ASSERT_TRUE(kro::krosavesprites(out.c_str(), palette_, sprites_, static_cast<std::int16_t>(c.first),
                                        static_cast<std::int16_t>(c.first + 3), static_cast<std::int16_t>(c.version)));
        EXPECT_EQ(testsupport::read_file(out), want.bytes);
        kro::krofreesprites(sprites_, 0, 29);
    }
    // Wrong first numbers, and a file that cannot be created.
    const std::string out = dir_.file("bad.spr");
    EXPECT_FALSE(kro::krosavesprites(out.c_str(), palette_, sprites_, 0, 3, 3));
    EXPECT_FALSE(kro::krosavesprites(out.c_str(), palette_, sprites_, 1, 3, 4));
    EXPECT_TRUE(testsupport::read_file(out).empty());
    EXPECT_FALSE(kro::krosavesprites(dir_.file("no/such/dir.spr").c_str(), palette_, sprites_, 0, 3, 4));
    // No records at all.
    ASSERT_TRUE(kro::krosavesprites(out.c_str(), palette_, sprites_, 1, 0, 1));
    EXPECT_EQ(testsupport::read_file(out).size(), 785u);
}

}  // namespace
