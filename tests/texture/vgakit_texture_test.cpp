// vgakit's raw textures: the tmap.raw that make-data writes, and png2raw / raw2png.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pc.h"
#include "png_io.h"
#include "support.h"

namespace {

using testsupport::read_file;
using testsupport::run;
using testsupport::TempDir;

// One line on stderr beginning "vgakit: " and exit status 1 (2 for a usage error).
void expect_one_line_failure(const testsupport::RunResult& r, const std::string& mentions, int status = 1) {
    EXPECT_EQ(r.status, status);
    ASSERT_FALSE(r.err.empty());
    EXPECT_EQ(r.err.rfind("vgakit: ", 0), 0u) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
}

TEST(MakeTexture, IsDeterministicAndShowsTurnsAndMirrors) {
    // The build made its data with its own run of the same command: one more run here
    // must give the same bytes.
    TempDir a;
    ASSERT_EQ(run("vgakit", {"make-data", a.path()}).status, 0);
    std::vector<std::uint8_t> raw = read_file(a.file("tmap.raw"));
    ASSERT_EQ(raw.size(), 66304u);
    EXPECT_EQ(raw, read_file(testsupport::data_dir() + "/tmap.raw"));

    for (int k = 0; k < 768; ++k) ASSERT_LE(raw[k], 63) << "palette byte " << k << " is not a 6-bit value";
    // Most texels change under a quarter turn and under either mirror, so all of them show.
    const std::uint8_t* t = raw.data() + 768;
    int turned = 0, mirrored_u = 0, mirrored_v = 0;
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u) {
            std::uint8_t texel = t[v * 256 + u];
            turned += texel != t[u * 256 + (255 - v)];
            mirrored_u += texel != t[v * 256 + (255 - u)];
            mirrored_v += texel != t[(255 - v) * 256 + u];
        }
    EXPECT_GT(turned, 65536 / 2);
    EXPECT_GT(mirrored_u, 65536 / 2);
    EXPECT_GT(mirrored_v, 65536 / 2);
    // The texel the programs never load shows index 0; the texture agrees there.
    EXPECT_EQ(t[65535], 0);
}

TEST(RawPng, RoundTripKeepsEveryByte) {
    TempDir dir;
    std::string raw = testsupport::data_dir() + "/tmap.raw";
    ASSERT_EQ(run("vgakit", {"raw2png", raw, dir.file("t.png")}).status, 0);
    vgakit::IndexedImage image;
    std::string error;
    ASSERT_TRUE(vgakit::read_indexed_png(dir.file("t.png"), image, error)) << error;
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 256u);
    std::vector<std::uint8_t> bytes = read_file(raw);
    EXPECT_EQ(image.palette[1][0], pc::dac_to_8bit(bytes[3]));  // 8 bits by bit replication
    ASSERT_EQ(run("vgakit", {"png2raw", dir.file("t.png"), dir.file("back.raw")}).status, 0);
    EXPECT_EQ(read_file(dir.file("back.raw")), bytes);
}

TEST(RawPng, Png2rawTakesPalettesTo6BitsAndFillsAShortPaletteWithZeros) {
    TempDir dir;
    vgakit::IndexedImage image;
    image.width = image.height = 256;
    image.pixels.assign(65536, 1);
    image.palette[0] = {255, 128, 3};
    image.palette[1] = {4, 8, 252};
    image.palette_size = 256;
    std::string error;
    ASSERT_TRUE(vgakit::write_indexed_png(dir.file("in.png"), image, false, error)) << error;
    ASSERT_EQ(run("vgakit", {"png2raw", dir.file("in.png"), dir.file("out.raw")}).status, 0);
    std::vector<std::uint8_t> raw = read_file(dir.file("out.raw"));
    ASSERT_EQ(raw.size(), 66304u);
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.begin() + 6),
              (std::vector<std::uint8_t>{63, 32, 0, 1, 2, 63}));
    for (std::size_t k = 6; k < 768; ++k) ASSERT_EQ(raw[k], 0) << k;
    for (std::size_t k = 768; k < raw.size(); ++k) ASSERT_EQ(raw[k], 1) << k;
}

// pyramid shows the texture's entry 0 around the pyramid: --keep-black keeps it black,
// and the picture's colours, its own entry 0's included, go to other entries.
TEST(RawPng, KeepBlackLeavesEntryZeroBlack) {
    TempDir dir;
    vgakit::IndexedImage image;
    image.width = image.height = 256;
    for (int i = 0; i < 65536; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0 : 1));
    image.palette[0] = {252, 128, 0};
    image.palette[1] = {4, 8, 252};
    image.palette_size = 2;
    std::string error;
    ASSERT_TRUE(vgakit::write_indexed_png(dir.file("in.png"), image, false, error)) << error;
    const auto r = run("vgakit", {"png2raw", dir.file("in.png"), dir.file("out.raw"), "--keep-black"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::uint8_t> raw = read_file(dir.file("out.raw"));
    ASSERT_EQ(raw.size(), 66304u);
    EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.begin() + 3), (std::vector<std::uint8_t>{0, 0, 0}));
    for (int i = 0; i < 65536; ++i) {
        const std::uint8_t t = raw[768 + i];
        ASSERT_NE(t, 0) << i;
        // Within a DAC step of the colour the texel had.
        const auto& want = image.palette[image.pixels[i]];
        for (int c = 0; c < 3; ++c) ASSERT_LE(std::abs(pc::dac_to_8bit(raw[t * 3 + c]) - want[c]), 8) << i;
    }
    // A palette given with it must have a black entry 0 already.
    const auto refused = run(
        "vgakit", {"png2raw", dir.file("in.png"), dir.file("o.raw"), "--keep-black", "--palette", dir.file("in.png")});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "vgakit: " + dir.file("in.png") + ": entry 0 of its palette is not black, which --keep-black asks for\n");
}

TEST(RawPng, PicturesThatDoNotFitAreRefused) {
    TempDir dir;
    // An indexed PNG of the wrong size.
    vgakit::IndexedImage wrong;
    wrong.width = 255;
    wrong.height = 256;
    wrong.pixels.assign(255 * 256, 0);
    wrong.palette_size = 256;
    std::string error;
    ASSERT_TRUE(vgakit::write_indexed_png(dir.file("wrong.png"), wrong, false, error)) << error;
    // A true-colour PNG of the wrong size.
    png_image rgb{};
    rgb.version = PNG_IMAGE_VERSION;
    rgb.width = rgb.height = 200;
    rgb.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> pixels(200 * 200 * 3, 90);
    ASSERT_TRUE(png_image_write_to_file(&rgb, dir.file("rgb.png").c_str(), 0, pixels.data(), 0, nullptr));
    ASSERT_TRUE(testsupport::write_file(dir.file("junk.png"), {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'}));

    expect_one_line_failure(run("vgakit", {"png2raw", dir.file("wrong.png"), dir.file("o.raw")}), "256 x 256");
    expect_one_line_failure(run("vgakit", {"png2raw", dir.file("rgb.png"), dir.file("o.raw")}), "200 x 200");
    expect_one_line_failure(run("vgakit", {"png2raw", dir.file("junk.png"), dir.file("o.raw")}), "junk.png");
    expect_one_line_failure(run("vgakit", {"png2raw", dir.file("none.png"), dir.file("o.raw")}), "none.png");
    for (const char* command : {"png2raw", "raw2png", "make-data"})
        expect_one_line_failure(run("vgakit", {command}), std::string("usage: vgakit ") + command, 2);
    EXPECT_TRUE(read_file(dir.file("o.raw")).empty());
}

TEST(RawPng, Raw2pngRefusesFilesThatAreNotWholeTextures) {
    TempDir dir;
    for (std::size_t size : {0, 1000, 66303, 66305}) {
        SCOPED_TRACE(size);
        ASSERT_TRUE(testsupport::write_file(dir.file("t.raw"), std::vector<std::uint8_t>(size, 1)));
        expect_one_line_failure(run("vgakit", {"raw2png", dir.file("t.raw"), dir.file("o.png")}), "66304");
    }
    expect_one_line_failure(run("vgakit", {"raw2png", dir.file("none.raw"), dir.file("o.png")}), "none.raw");
    EXPECT_TRUE(read_file(dir.file("o.png")).empty());
}

}  // namespace
