// vgakit's picture converters and info, run as the built command.
#include <filesystem>
#include <string>
#include <vector>

#include "pc.h"
#include "png_io.h"
#include "support.h"
#include "toolkit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::run;

// Builds a picture in the layout the library calls take: width and height as two low-byte-first
// 16-bit numbers, then w * h colour indices row by row. A width of 300 is stored as 44, 1. Tests
// reach the pixels by skipping the first four bytes.
Bytes block_record(int w, int h, std::uint32_t seed) {
    Bytes r(4 + static_cast<std::size_t>(w) * h);
    r[0] = static_cast<std::uint8_t>(w & 0xFF);
    r[1] = static_cast<std::uint8_t>(w >> 8);
    r[2] = static_cast<std::uint8_t>(h & 0xFF);
    r[3] = static_cast<std::uint8_t>(h >> 8);
    for (std::size_t i = 4; i < r.size(); ++i) {
        // The unsigned arithmetic wraps by definition, so a given seed yields the same picture on
        // every run.
        seed = seed * 1103515245u + 12345u;
        // About one pixel in five is forced to colour 0, so the transparency check in the sprite
        // test meets both kinds of pixel.
        r[i] = static_cast<std::uint8_t>((seed >> 16) % 5 == 0 ? 0 : seed >> 24);
    }
    return r;
}

class Vgakit : public kitest::Kit {
protected:
    // Components stay within 0..63, the range of a VGA DAC. The palette repeats after 64 entries:
    // colours 6 and 70 are both (6, 57, 42). A round trip therefore comes back the same only if
    // the commands carry indices through, since the colour alone can't tell which index was used.
    void SetUp() override {
        Kit::SetUp();
        for (int i = 0; i < 256; ++i)
            pal_[i] = {static_cast<std::uint8_t>(i & 63), static_cast<std::uint8_t>(63 - (i & 63)),
                       static_cast<std::uint8_t>((i * 7) & 63)};
    }
    // The command failed with one "vgakit: ..." line naming `mentions`.
    static void expect_error(const testsupport::RunResult& r, int status, const std::string& mentions) {
        EXPECT_EQ(r.status, status) << r.err;
        // Searching backwards from position 0 can match only at the very start, which makes this a
        // prefix test. It also rejects empty output, which the next check would let through
        // because both of its sides become npos.
        EXPECT_EQ(r.err.rfind("vgakit: ", 0), 0u) << r.err;
        // The first newline must also be the last character, so a second line of output fails
        // here.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    }
    // Saves `frames` as consecutive sprites and returns the path. Numbering starts at 1 up to
    // version 3 and at 0 from version 4. With `gap`, the number after the first frame is left out:
    // three frames in version 4 become sprites 0, 2 and 3.
    std::string sprite_file(const std::string& name, const std::vector<Bytes>& frames, int version, bool gap) {
        // Two spare slots cover the worst case, a start at 1 plus a gap. Slots left null stand for
        // absent records.
        std::vector<kro::block> s(frames.size() + 2, nullptr);
        const int first = version <= 3 ? 1 : 0;
        int n = first;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (gap && k == 1) ++n;  // an absent record
            // Only the pointer is stored, so the frames have to stay alive until the save below
            // has finished.
            s[static_cast<std::size_t>(n++)] = const_cast<std::uint8_t*>(frames[k].data());
        }
        const std::string path = dir_.file(name);
        EXPECT_TRUE(kro::krosavesprites(path.c_str(), pal_, s.data(), static_cast<std::int16_t>(first),
                                        static_cast<std::int16_t>(n - 1), static_cast<std::int16_t>(version)));
        return path;
    }
    // The last test counts the entries in this directory, so anything added to the fixture that
    // leaves a file here changes that count.
    testsupport::TempDir dir_;
    kro::color pal_[256];
};

// Each direction is checked on its own terms: the PNG against the source record and palette, then
// the rebuilt PCX against the first one byte for byte.
TEST_F(Vgakit, PcxToPngAndBack) {
    Bytes rec = block_record(37, 11, 5);
    const std::string pcx = dir_.file("a.pcx"), png = dir_.file("a.png"), back = dir_.file("b.pcx");
    ASSERT_TRUE(kro::krosavepcx256(pcx.c_str(), rec.data(), pal_));
    auto r = run("vgakit", {"pcx2png", pcx, png});
    ASSERT_EQ(r.status, 0) << r.err;
    vgakit::IndexedImage image;
    std::string error;
    ASSERT_TRUE(vgakit::read_indexed_png(png, image, error)) << error;
    EXPECT_EQ(image.width, 37u);
    EXPECT_EQ(image.height, 11u);
    EXPECT_EQ(image.pixels, Bytes(rec.begin() + 4, rec.end()));
    for (int i = 0; i < 256; ++i) {
        // The fixture palette holds 6-bit components and the PNG 8-bit ones, so the expected value
        // goes through the same conversion.
        ASSERT_EQ(image.palette[i][0], pc::dac_to_8bit(pal_[i].r));
        ASSERT_EQ(image.palette[i][2], pc::dac_to_8bit(pal_[i].b));
    }
    r = run("vgakit", {"png2pcx", png, back});
    ASSERT_EQ(r.status, 0) << r.err;
    // Comparing whole files also covers the header, the row encoding and all three palette
    // components, so the widening to 8 bits has to be reversible.
    EXPECT_EQ(testsupport::read_file(back), testsupport::read_file(pcx));

    r = run("vgakit", {"info", pcx});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("PCX picture, version 5, 37 x 11"), std::string::npos) << r.out;
}

// Damages one field at a time in a small valid PCX, so that each message can be tied to a single
// cause. Exit status 1 means a file could not be used, 2 that the command line was wrong.
TEST_F(Vgakit, PcxErrors) {
    // The file is left in place because the usage and output-path checks at the end need a valid
    // input.
    Bytes good = testsupport::read_file([&] {
        Bytes rec = block_record(5, 4, 1);
        const std::string p = dir_.file("good.pcx");
        kro::krosavepcx256(p.c_str(), rec.data(), pal_);
        return p;
    }());
    struct Case {
        const char* what;
        Bytes bytes;
        const char* mentions;
    };
    // 130 bytes are the 128-byte header and just two bytes of row data, too few for 5 x 4 pixels.
    Bytes four_bit = good, reversed = good, short_rows(good.begin(), good.begin() + 130), no_palette = good,
          marker = good, huge = good;
    // Byte 3 of a PCX header is the number of bits per pixel.
    four_bit[3] = 4;
    reversed[8] = 0xFF, reversed[9] = 0xFF;  // xmax -1
    // The rows stay whole; only the 769-byte palette block at the end loses 100 bytes.
    no_palette.resize(good.size() - 100);
    // The palette is 256 * 3 = 768 bytes at the end of the file, with its marker byte just before
    // it.
    marker[good.size() - 769] = 0;
    // xmax and ymax become 511 while the row data still covers only 5 x 4. The expected message is
    // about size, so the dimensions have to be judged before the rows are found too short.
    huge[8] = 0xFF, huge[9] = 0x01, huge[10] = 0xFF, huge[11] = 0x01;  // 512 x 512
    const Case cases[] = {
        {"not a PCX", {'h', 'e', 'l', 'l', 'o'}, "not a PCX"},
        {"4 bits", four_bit, "only 256-colour"},
        {"reversed", reversed, "reversed"},
        {"larger than a block", huge, "more than a block"},
        {"cut inside the rows", short_rows, "ends inside the picture data"},
        {"no palette", no_palette, "no 256-colour palette"},
        {"wrong marker", marker, "palette marker"},
        {"cut inside the header", Bytes(good.begin(), good.begin() + 10),
         "10 bytes, shorter than the 128-byte header of a PCX picture"},
        {"empty", Bytes{}, "0 bytes, shorter than the 128-byte header of a PCX picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_.file("bad.pcx");
        ASSERT_TRUE(testsupport::write_file(in, c.bytes));
        const auto r = run("vgakit", {"pcx2png", in, dir_.file("out.png")});
        expect_error(r, 1, c.mentions);
        EXPECT_NE(r.err.find(in), std::string::npos);
        // `info` has to fail on the same bytes, but only the path is required in its message,
        // since it may word the reason differently.
        expect_error(run("vgakit", {"info", in}), 1, in);
    }
    expect_error(run("vgakit", {"pcx2png", dir_.file("missing.pcx"), dir_.file("o.png")}), 1, "missing.pcx");
    // A directory where a file belongs, for the reader that opens it and the one that reads it whole.
    const std::string folder = dir_.file("folder");
    std::filesystem::create_directory(folder);
    expect_error(run("vgakit", {"raw2png", folder, dir_.file("o.png")}), 1, folder + ": Is a directory");
    expect_error(run("vgakit", {"pcx2png", folder, dir_.file("o.png")}), 1, folder + " is a directory");
    expect_error(run("vgakit", {"pcx2png", dir_.file("good.pcx")}), 2, "usage");
    // The input is valid here, so the failure comes from the output's missing parent directory.
    expect_error(run("vgakit", {"pcx2png", dir_.file("good.pcx"), dir_.file("no/dir/o.png")}), 1, "o.png");
}

TEST_F(Vgakit, PngToPcxErrors) {
    vgakit::IndexedImage big;
    // 300 * 300 = 90000 pixels, over the limit of 65531, which is 65535 less the four bytes of
    // width and height.
    big.width = 300;
    big.height = 300;
    big.pixels.assign(90000, 1);
    big.palette_size = 256;
    std::string error;
    const std::string png = dir_.file("big.png"), text = dir_.file("text.png");
    ASSERT_TRUE(vgakit::write_indexed_png(png, big, false, error)) << error;
    ASSERT_TRUE(testsupport::write_file(text, Bytes{'n', 'o', 't'}));
    // Too large: the message says how large a picture may be.
    expect_error(run("vgakit", {"png2pcx", png, dir_.file("o.pcx")}), 1,
                 "big.png: 300 x 300 pixels is too large: a picture holds at most 65531 pixels");
    expect_error(run("vgakit", {"png2pcx", text, dir_.file("o.pcx")}), 1, "text.png");
    // A picture where one of our files belongs is named for what it is.
    expect_error(run("vgakit", {"pcx2png", png, dir_.file("o.png")}), 1, "big.png: a PNG picture, not a PCX picture");
    expect_error(run("vgakit", {"spr2png", png, dir_.file("o")}), 1, "big.png: a PNG picture, not a sprite file");
    expect_error(run("vgakit", {"info", png}), 1, "big.png: a PNG picture, not a raw texture");
    expect_error(run("vgakit", {"png2pcx", dir_.file("none.png"), dir_.file("o.pcx")}), 1, "none.png");
    expect_error(run("vgakit", {"png2pcx", png, dir_.file("o.pcx"), "extra"}), 2, "usage");
    // 65531 pixels fit a block, but not in one row; the largest two rows do.
    big.width = 65531;
    // Width, height and the pixel count are changed together before each write, and the same PNG
    // path is overwritten.
    big.height = 1;
    big.pixels.assign(65531, 2);
    ASSERT_TRUE(vgakit::write_indexed_png(png, big, false, error));
    // The pixel count passes, so the message must come from the limit on a single side, the
    // largest signed 16-bit number.
    expect_error(run("vgakit", {"png2pcx", png, dir_.file("o.pcx")}), 1, "32767");
    // 2 * 32765 = 65530 fits under 65531, while 2 * 32766 = 65532 would not.
    big.width = 32765;
    big.height = 2;
    big.pixels.assign(65530, 2);
    ASSERT_TRUE(vgakit::write_indexed_png(png, big, false, error));
    EXPECT_EQ(run("vgakit", {"png2pcx", png, dir_.file("o.pcx")}).status, 0);
}

// Covers a full round trip in both numbering schemes, then a file with an absent sprite, written
// as separate PNGs and as one sheet.
TEST_F(Vgakit, SpritesToPngAndBack) {
    const std::vector<Bytes> frames = {block_record(7, 5, 1), block_record(3, 9, 2), block_record(12, 1, 3)};
    for (int version : {3, 4}) {
        SCOPED_TRACE(version);
        const int first = version <= 3 ? 1 : 0;
        // Both passes write to the same folder. sprite-03.png from version 3 is still there during
        // version 4, which does no harm because only the names collected in `pngs` are read.
        const std::string spr = sprite_file("a.spr", frames, version, false), out = dir_.file("frames");
        auto r = run("vgakit", {"spr2png", spr, out});
        ASSERT_EQ(r.status, 0) << r.err;
        std::vector<std::string> pngs;
        for (int k = 0; k < 3; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "/sprite-%02d.png", first + k);
            pngs.push_back(out + name);
            vgakit::IndexedImage image;
            std::string error;
            ASSERT_TRUE(vgakit::read_indexed_png(pngs.back(), image, error)) << error;
            // The low byte is the whole width here, as every frame is narrower than 256.
            EXPECT_EQ(image.width, static_cast<std::uint32_t>(frames[k][0]));
            EXPECT_EQ(image.pixels, Bytes(frames[k].begin() + 4, frames[k].end()));
            EXPECT_EQ(image.palette[9][1], pc::dac_to_8bit(pal_[9].g));
        }
        std::vector<std::string> args = {"png2spr", dir_.file("b.spr")};
        args.insert(args.end(), pngs.begin(), pngs.end());
        // The version has to be passed again, because it decides whether the rebuilt file numbers
        // its sprites from 1 or 0.
        args.insert(args.end(), {"--version", std::to_string(version)});
        r = run("vgakit", args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(testsupport::read_file(dir_.file("b.spr")), testsupport::read_file(spr));
    }

    // Absent records make no PNG; the sheet holds every image on a grid of the largest cell.
    const std::string gappy = sprite_file("gap.spr", frames, 4, true), out = dir_.file("gap");
    ASSERT_EQ(run("vgakit", {"spr2png", gappy, out}).status, 0);
    // An absent file is recognised by `read_file` returning nothing for it.
    EXPECT_TRUE(testsupport::read_file(out + "/sprite-01.png").empty());
    EXPECT_FALSE(testsupport::read_file(out + "/sprite-03.png").empty());
    // --sheet names the file it writes.
    const std::string sheet_file = dir_.file("gap-sheet.png");
    auto r = run("vgakit", {"spr2png", gappy, "--sheet", sheet_file});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(std::filesystem::is_regular_file(sheet_file));
    vgakit::IndexedImage sheet;
    std::string error;
    ASSERT_TRUE(vgakit::read_indexed_png(sheet_file, sheet, error)) << error;
    // The cell takes its width from the third frame and its height from the second. Three images
    // fill a 2 x 2 grid, giving 24 x 18.
    EXPECT_EQ(sheet.width, 24u);  // 2 cells of 12 x 9
    EXPECT_EQ(sheet.height, 18u);
    EXPECT_EQ(sheet.pixels[0], frames[0][4]);
    // Column 12 begins the second cell. It holds sprite 2, so the absent sprite 1 takes up no
    // cell.
    EXPECT_EQ(sheet.pixels[12], frames[1][4]);
    // Row 9 begins the lower cells. Column 11 is the last pixel of the 12 x 1 frame, and column
    // 12, checked next, lies in the unused fourth cell, which is filled with colour 0.
    EXPECT_EQ(sheet.pixels[9 * 24 + 11], frames[2][4 + 11]);
    EXPECT_EQ(sheet.pixels[9 * 24 + 12], 0);
    // Colour 0 is transparent in what spr2png writes, every other colour opaque.
    for (const std::string& png : {sheet_file, out + "/sprite-03.png"}) {
        SCOPED_TRACE(png);
        vgakit::Picture picture;
        ASSERT_TRUE(vgakit::read_picture(png, picture, error)) << error;
        // Four bytes for each index must hold before the loop reads the alpha byte at 4 * i + 3.
        ASSERT_EQ(picture.index.pixels.size() * 4, picture.rgba.rgba.size());
        for (std::size_t i = 0; i < picture.index.pixels.size(); ++i)
            ASSERT_EQ(picture.rgba.rgba[4 * i + 3], picture.index.pixels[i] == 0 ? 0 : 255) << "pixel " << i;
    }

    r = run("vgakit", {"info", gappy});
    EXPECT_EQ(r.status, 0);
    // The text is compared from the first colon on, which drops the path; this works as long as
    // the path itself has no colon.
    EXPECT_EQ(r.out.substr(r.out.find(':')),
              ": sprite file, version 4, sprite numbers 0..3, 3 images\n  sprite 0: 7 x 5\n  sprite 2: 3 x 9\n"
              "  sprite 3: 12 x 1\n");
}

// Corrupts a two-sprite version 4 file, then turns to the command lines of `spr2png` and
// `png2spr`.
TEST_F(Vgakit, SpriteErrors) {
    const std::string spr = sprite_file("a.spr", {block_record(4, 4, 1), block_record(2, 2, 2)}, 4, false);
    const Bytes good = testsupport::read_file(spr);
    Bytes signature = good, cut = good, sized = good, no_records = good;
    signature[5] = 'x';
    // The last byte of the file is the last pixel of sprite 1, so losing one byte is enough.
    cut.resize(good.size() - 1);
    sized[787] = 0, sized[788] = 0;                  // sprite 0 0 pixels wide
    no_records[783] = 0xFF, no_records[784] = 0xFF;  // highest -1
    // Cutting to the 785-byte header makes the file consistent with a highest number of -1, so it
    // is reported as empty of images and not as cut short.
    no_records.resize(785);
    struct Case {
        const char* what;
        Bytes bytes;
        const char* mentions;
    };
    const Case cases[] = {
        {"signature", signature, "not a sprite file"},
        {"cut short", cut, "ends inside the pixels of sprite 1"},
        {"zero width", sized, "sprite 0 is 0 x 4"},
        {"short palette", Bytes(good.begin(), good.begin() + 400), "palette"},
        {"no images", no_records, "no images"},
        {"cut inside the signature", Bytes(good.begin(), good.begin() + 10),
         "10 bytes, shorter than the 785-byte header of a sprite file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = dir_.file("bad.spr");
        ASSERT_TRUE(testsupport::write_file(in, c.bytes));
        expect_error(run("vgakit", {"spr2png", in, dir_.file("out")}), 1, c.mentions);
    }
    expect_error(run("vgakit", {"spr2png", spr}), 2, "usage");
    expect_error(run("vgakit", {"spr2png", spr, dir_.file("o"), "--grid"}), 2, "usage");
    expect_error(run("vgakit", {"spr2png", dir_.file("none.spr"), dir_.file("o")}), 1, "none.spr");

    // png2spr: bad versions, palette options without a palette, no frames.
    ASSERT_EQ(run("vgakit", {"spr2png", spr, dir_.file("f")}).status, 0);
    ASSERT_TRUE(testsupport::write_file(dir_.file("text.bin"), Bytes{'n', 'o', 't'}));
    expect_error(run("vgakit", {"png2spr", dir_.file("b.spr"), dir_.file("f/sprite-00.png"), "--palette"}), 2, "usage");
    expect_error(run("vgakit",
                     {"png2spr", dir_.file("b.spr"), dir_.file("f/sprite-00.png"), "--palette", dir_.file("text.bin")}),
                 1, "text.bin: no palette to take");
    expect_error(run("vgakit",
                     {"png2pcx", dir_.file("f/sprite-00.png"), dir_.file("o.pcx"), "--palette", dir_.file("none.spr")}),
                 1, "none.spr");
    // Not a number, a number beyond the 16-bit signed maximum of 32767, and an empty value are all
    // usage errors, not file errors.
    for (const char* v : {"x", "40000", ""})
        expect_error(run("vgakit", {"png2spr", dir_.file("b.spr"), dir_.file("f/sprite-00.png"), "--version", v}), 2,
                     "usage");
    expect_error(run("vgakit", {"png2spr", dir_.file("b.spr"), dir_.file("f/sprite-00.png"), "--version"}), 2, "usage");
    expect_error(run("vgakit", {"png2spr", dir_.file("b.spr")}), 2, "usage");
    expect_error(run("vgakit", {"png2spr", dir_.file("b.spr"), dir_.file("gone.png")}), 1, "gone.png");
}

// A raw texture is told by its exact length: 256 * 256 texels plus 768 palette bytes is 66304. One
// byte fewer or more must be refused.
TEST_F(Vgakit, InfoTellsTheKinds) {
    const std::string raw = dir_.file("t.raw"), other = dir_.file("t.bin");
    ASSERT_TRUE(testsupport::write_file(raw, Bytes(66304, 3)));
    auto r = run("vgakit", {"info", raw});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, raw + ": raw texture, 256 x 256 texels, 768-byte palette\n");
    for (const Bytes& b : {Bytes{}, Bytes(66303, 3), Bytes(66305, 3)}) {
        ASSERT_TRUE(testsupport::write_file(other, b));
        expect_error(run("vgakit", {"info", other}), 1, "not a raw texture");
    }
    expect_error(run("vgakit", {"info", dir_.path()}), 1, "directory");
    expect_error(run("vgakit", {"info"}), 2, "usage");
}

// An output is never one of the command's inputs, by any name of it; and one that cannot
// be finished (here past a file-size limit) leaves the old file as it was.
TEST_F(Vgakit, OutputsAreWholeAndNeverAnInput) {
    const std::string raw = testsupport::data_dir() + "/tmap.raw";
    const std::string png = dir_.file("t.png"), spr = sprite_file("s.spr", {block_record(8, 8, 1)}, 4, false);
    const std::string small = dir_.file("small.png");
    ASSERT_EQ(run("vgakit", {"raw2png", raw, png}).status, 0);
    ASSERT_EQ(run("vgakit", {"spr2png", spr, "--sheet", small}).status, 0);
    // Gives small.png a second name that no comparison of path strings could match.
    std::filesystem::create_symlink(small, dir_.file("link.png"));
    // The same file is reached by an equal path, through "/./", through the link, and as the file
    // given to `--palette`, which counts as an input too.
    const std::vector<std::string> cases[] = {
        {"png2raw", png, png},
        {"png2raw", png, dir_.path() + "/./t.png"},
        {"png2pcx", small, dir_.file("link.png")},
        {"png2pcx", small, small},
        {"png2raw", png, spr, "--palette", spr},
        {"png2spr", small, small},
        {"spr2png", spr, "--sheet", spr},
    };
    for (const auto& words : cases) {
        SCOPED_TRACE(words[0] + " " + words[2]);
        // Taken before each run, so a command that damaged a file is caught in the case that did
        // it.
        const Bytes png_before = testsupport::read_file(png), spr_before = testsupport::read_file(spr),
                    small_before = testsupport::read_file(small);
        expect_error(run("vgakit", words), 1, "is one of the command's inputs");
        EXPECT_EQ(testsupport::read_file(png), png_before);
        EXPECT_EQ(testsupport::read_file(spr), spr_before);
        EXPECT_EQ(testsupport::read_file(small), small_before);
    }
    // 64 KB of a raw texture past a limit of 512 bytes.
    const std::string old = dir_.file("old.raw");
    ASSERT_TRUE(testsupport::write_file(old, {'o', 'l', 'd'}));
    auto r =
        run("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\" \"$@\"", testsupport::bin("vgakit"), "png2raw", png, old});
    expect_error(r, 1, "cannot write " + old + ": File too large");
    EXPECT_EQ(testsupport::read_file(old), (Bytes{'o', 'l', 'd'}));
    // The five are t.png, s.spr, small.png, link.png and old.raw. A test file added above has to
    // be counted here as well.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), std::filesystem::directory_iterator()), 5)
        << "a temporary file was left behind";
}

}  // namespace
