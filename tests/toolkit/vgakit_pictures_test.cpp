// vgakit's converters on pictures made elsewhere: Pillow's RGB, RGBA, grey and
// foreign-palette PNGs mapped onto a given palette, ImageMagick's gradients, plasma and
// RGBA sprites brought to a palette of their own, and data made that way run by the
// programs. Each test skips when its tool is not installed (scripts/setup installs them).
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "pc.h"
#include "png_io.h"
#include "pngio.h"
#include "support.h"
#include "toolkit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::run;

std::string pillow_python() {
    for (const std::string& p : {std::string("/usr/bin/python3"), testsupport::on_path("python3")}) {
        if (p.empty() || access(p.c_str(), X_OK) != 0) continue;
        if (run(p, {"-c", "import PIL.Image"}, 60).status == 0) return p;
    }
    return "";
}

// ImageMagick's command (magick, or convert of version 6), or empty.
std::string imagemagick() {
    for (const char* name : {"magick", "convert"}) {
        const std::string path = testsupport::on_path(name);
        if (path.empty()) continue;
        const auto r = run(path, {"-version"}, 60);
        if (r.status == 0 && r.out.find("ImageMagick") != std::string::npos) return path;
    }
    return "";
}

void magick(const std::string& im, const std::vector<std::string>& args) {
    const auto r = run(im, args, 120);
    ASSERT_EQ(r.status, 0) << r.err;
}

// The 27 colours of a 3 x 3 x 3 grid, as 6-bit values; entry k holds colour k % 27, so
// every colour appears from its lowest entry up and, past 27, again.
kro::color grid(int k) {
    k %= 27;
    auto level = [](int v) { return static_cast<std::uint8_t>(v == 0 ? 0 : v == 1 ? 31 : 63); };
    return {level(k / 9), level(k / 3 % 3), level(k % 3)};
}

// The screen's 8-bit colour of a 6-bit one.
std::array<int, 3> shown(const kro::color& c) {
    return {pc::dac_to_8bit(c.r), pc::dac_to_8bit(c.g), pc::dac_to_8bit(c.b)};
}

class Pictures : public kitest::Kit {
protected:
    std::string palette_file() {
        kro::color pal[256];
        for (int i = 0; i < 256; ++i) pal[i] = grid(i);
        Bytes rec = kitest::make_record(1, 1, [](int, int) -> std::uint8_t { return 0; });
        const std::string path = dir_.file("grid.pcx");
        EXPECT_TRUE(kro::krosavepcx256(path.c_str(), rec.data(), pal));
        return path;
    }
    testsupport::TempDir dir_;
};

// Mode, whether it keeps alpha, whether it holds only greys, whether pixels may stray from
// the grid colours (an adaptive palette could move them).
struct Mode {
    const char* name;
    bool alpha, grey, noise;
};

TEST_F(Pictures, PillowPicturesMapOntoTheNearestColoursOfAGivenPalette) {
    const std::string python = pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    const std::string pal = palette_file();
    constexpr int w = 40, h = 30;
    for (const Mode& m : {Mode{"RGB", false, false, true}, Mode{"RGBA", true, false, true},
                          Mode{"L", false, true, true}, Mode{"LA", true, true, true}, Mode{"P", false, false, false}}) {
        SCOPED_TRACE(m.name);
        // Pixel (x, y): grid colour k, moved by up to 20 in each component (half the grid's
        // spacing is 62, so k stays the nearest by any sensible measure); every seventh
        // pixel transparent.
        std::vector<int> colour(w * h);
        std::vector<bool> clear(w * h);
        Bytes rgba(4 * w * h);
        std::uint32_t seed = 7;
        for (int i = 0; i < w * h; ++i) {
            seed = seed * 1103515245u + 12345u;
            int k = static_cast<int>((seed >> 16) % 27);
            if (m.grey) k = (k % 3) * 13;  // black, grey, white
            colour[i] = k;
            clear[i] = i % 7 == 3;
            const auto c = shown(grid(k));
            for (int ch = 0; ch < 3; ++ch) {
                const int noise = m.noise ? static_cast<int>((seed >> (4 + 8 * ch)) % 41) - 20 : 0;
                rgba[4 * i + ch] =
                    static_cast<std::uint8_t>(std::clamp(c[m.grey ? 0 : ch] + (m.grey ? (noise / 2) : noise), 0, 255));
            }
            if (m.grey) rgba[4 * i + 1] = rgba[4 * i + 2] = rgba[4 * i];
            rgba[4 * i + 3] = clear[i] ? 0 : 255;
        }
        ASSERT_TRUE(testsupport::write_file(dir_.file("in.rgba"), rgba));
        const std::string png = dir_.file("in.png");
        const auto made = run(python, {testsupport::source_dir() + "/tests/toolkit/pil_png.py", m.name,
                                       std::to_string(w), std::to_string(h), dir_.file("in.rgba"), png});
        ASSERT_EQ(made.status, 0) << made.err;

        // A picture: transparent pixels composited on black; a sprite: colour 0, and no
        // drawn pixel maps to entry 0 (grid colour 0 comes from entry 27 instead).
        auto r = run("vgakit", {"png2pcx", png, dir_.file("o.pcx"), "--palette", pal});
        ASSERT_EQ(r.status, 0) << r.err;
        r = run("vgakit", {"png2spr", dir_.file("o.spr"), png, "--palette", pal});
        ASSERT_EQ(r.status, 0) << r.err;
        kro::color got_pal[256];
        kro::block picture = kro::kroloadpcx256(dir_.file("o.pcx").c_str(), got_pal);
        kro::block sprites[1] = {nullptr};
        ASSERT_EQ(kro::kroloadsprites(got_pal, dir_.file("o.spr").c_str(), sprites, 0, 0), 0);
        ASSERT_TRUE(picture && sprites[0]);
        for (int i = 0; i < 256; ++i) ASSERT_EQ(shown(got_pal[i]), shown(grid(i))) << i;
        for (int i = 0; i < w * h; ++i) {
            const bool transparent = m.alpha && clear[i];
            const int want = transparent ? 0 : colour[i];
            ASSERT_EQ(picture[4 + i], want) << "pixel " << i;
            ASSERT_EQ(sprites[0][4 + i], transparent ? 0 : want == 0 ? 27 : want) << "pixel " << i;
        }
        kro::krofreeblock(picture);
        kro::krofreesprites(sprites, 0, 0);
    }
}

// A flat colour between two palette colours: the nearest colour alone is off by the gap;
// dithering mixes the two so that the area's mean comes close.
TEST_F(Pictures, DitheringKeepsTheMeanColourOfAnArea) {
    const std::string pal = palette_file();
    constexpr int side = 64;
    Bytes rgba(4 * side * side);
    for (int i = 0; i < side * side; ++i) rgba[4 * i] = rgba[4 * i + 1] = rgba[4 * i + 2] = 100, rgba[4 * i + 3] = 255;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = image.height = side;
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, dir_.file("grey.png").c_str(), 0, rgba.data(), 0, nullptr));
    for (const bool dither : {false, true}) {
        SCOPED_TRACE(dither);
        std::vector<std::string> args = {"png2pcx", dir_.file("grey.png"), dir_.file("o.pcx"), "--palette", pal};
        if (dither) args.push_back("--dither");
        const auto r = run("vgakit", args);
        ASSERT_EQ(r.status, 0) << r.err;
        kro::color got[256];
        kro::block b = kro::kroloadpcx256(dir_.file("o.pcx").c_str(), got);
        ASSERT_TRUE(b);
        double sum = 0;
        for (int i = 0; i < side * side; ++i) sum += shown(got[b[4 + i]])[1];
        kro::krofreeblock(b);
        const double mean = sum / (side * side);
        if (dither) EXPECT_NEAR(mean, 100, 4);
        else EXPECT_NEAR(mean, 125, 0.5);  // the grid's middle grey, 31 as 8 bits
    }
}

// The mean difference per component between a PNG and the colours its conversion shows.
double mean_error(const std::string& png, const std::uint8_t* indices, const kro::color* palette) {
    vgakit::Picture original;
    std::string error;
    EXPECT_TRUE(vgakit::read_picture(png, original, error)) << error;
    const std::size_t n = std::size_t{original.rgba.width} * original.rgba.height;
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const auto c = shown(palette[indices[i]]);
        for (int ch = 0; ch < 3; ++ch) sum += std::abs(c[ch] - original.rgba.rgba[4 * i + ch]);
    }
    return sum / (3.0 * static_cast<double>(n));
}

TEST_F(Pictures, ImageMagickPicturesGetAPaletteOfTheirOwn) {
    const std::string im = imagemagick();
    if (im.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    magick(im, {"-size", "320x200", "gradient:red-blue", dir_.file("gradient.png")});  // 16-bit RGB
    magick(im, {"-size", "256x256", "-seed", "5", "plasma:fractal", dir_.file("plasma.png")});
    magick(im, {"-size", "320x200", "gradient:", "-colorspace", "Gray", dir_.file("grey.png")});

    for (const char* name : {"gradient.png", "grey.png"}) {
        SCOPED_TRACE(name);
        const auto r = run("vgakit", {"png2pcx", dir_.file(name), dir_.file("o.pcx")});
        ASSERT_EQ(r.status, 0) << r.err;
        kro::color pal[256];
        kro::block b = kro::kroloadpcx256(dir_.file("o.pcx").c_str(), pal);
        ASSERT_TRUE(b);
        EXPECT_LT(mean_error(dir_.file(name), b + 4, pal), 2.0);
        kro::krofreeblock(b);
    }
    for (const bool dither : {false, true}) {
        std::vector<std::string> args = {"png2raw", dir_.file("plasma.png"), dir_.file("t.raw")};
        if (dither) args.push_back("--dither");
        const auto r = run("vgakit", args);
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes raw = testsupport::read_file(dir_.file("t.raw"));
        ASSERT_EQ(raw.size(), 66304u);
        kro::color pal[256];
        for (int i = 0; i < 256; ++i) pal[i] = {raw[3 * i], raw[3 * i + 1], raw[3 * i + 2]};
        EXPECT_LT(mean_error(dir_.file("plasma.png"), raw.data() + 768, pal), dither ? 9.0 : 7.0) << dither;
    }
}

TEST_F(Pictures, RgbaSpritesFromImageMagickShareOnePaletteWithColourZeroTransparent) {
    const std::string im = imagemagick();
    if (im.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    // Two unrelated frames: an antialiased yellow disc and a shaded square, each on none.
    magick(im, {"-size", "32x32", "xc:none", "-fill", "yellow", "-draw", "circle 16,16 16,3", dir_.file("a.png")});
    magick(im,
           {"-size", "24x24", "gradient:#204080-#80ff40", "-bordercolor", "none", "-border", "4", dir_.file("b.png")});
    std::vector<std::string> frames = {dir_.file("a.png"), dir_.file("b.png")};
    for (const bool own_palette : {true, false}) {
        SCOPED_TRACE(own_palette ? "a palette of their own" : "--palette");
        std::vector<std::string> args = {"png2spr", dir_.file("s.spr"), frames[0], frames[1]};
        if (!own_palette) args.insert(args.end(), {"--palette", palette_file()});
        const auto r = run("vgakit", args);
        ASSERT_EQ(r.status, 0) << r.err;
        kro::color pal[256];
        kro::block s[2] = {nullptr, nullptr};
        struct Free {
            kro::block* s;
            ~Free() { kro::krofreesprites(s, 0, 1); }
        } release{s};
        ASSERT_EQ(kro::kroloadsprites(pal, dir_.file("s.spr").c_str(), s, 0, 1), 0);
        for (int k = 0; k < 2; ++k) {
            ASSERT_TRUE(s[k]);
            vgakit::Picture original;
            std::string error;
            ASSERT_TRUE(vgakit::read_picture(frames[k], original, error)) << error;
            ASSERT_EQ(kro::krogetblockwidth(s[k]), static_cast<int>(original.rgba.width));
            int drawn = 0, clear = 0;
            for (std::size_t i = 0; i < std::size_t{original.rgba.width} * original.rgba.height; ++i) {
                const std::uint8_t* p = original.rgba.rgba.data() + 4 * i;
                const std::uint8_t index = s[k][4 + i];
                if (p[3] < 128) {
                    ASSERT_EQ(index, 0) << "frame " << k << " pixel " << i;
                    ++clear;
                    continue;
                }
                ASSERT_NE(index, 0) << "frame " << k << " pixel " << i;
                ++drawn;
                // Its own palette holds these few colours all but exactly; the grid only
                // comes within half its spacing.
                const auto c = shown(pal[index]);
                for (int ch = 0; ch < 3; ++ch) ASSERT_LE(std::abs(c[ch] - p[ch]), own_palette ? 8 : 64) << i;
            }
            EXPECT_GT(drawn, 100);
            EXPECT_GT(clear, 100);
        }
    }
}

// Pictures from ImageMagick made into the three data files by the recipe of docs/vgakit.md:
// the programs run on them without a word, and the background shows close to its colours.
TEST_F(Pictures, ImageMagickPicturesBecomeDataTheProgramsRun) {
    const std::string im = imagemagick();
    if (im.empty()) GTEST_SKIP() << "ImageMagick is not installed";
    const std::string data = dir_.file("data");
    ASSERT_TRUE(std::filesystem::create_directory(data));
    magick(im, {"-size", "256x256", "-seed", "9", "plasma:fractal", dir_.file("texture.png")});
    ASSERT_EQ(run("vgakit", {"png2raw", dir_.file("texture.png"), data + "/tmap.raw", "--dither"}).status, 0);
    std::vector<std::string> args = {"png2spr", data + "/anim.spr"};
    for (int k = 0; k < 30; ++k) {
        const std::string frame = dir_.file("frame" + std::to_string(k) + ".png");
        const std::string hue = "hsl(" + std::to_string(k * 12) + ",100%," + std::to_string(30 + k) + "%)";
        magick(im, {"-size", "24x24", "xc:none", "-fill", hue, "-draw", "circle 12,12 12," + std::to_string(2 + k % 8),
                    frame});
        args.push_back(frame);
    }
    // One frame holds the background's colours too, so that the shared palette has them.
    magick(im, {"-size", "64x40", "gradient:orange-navy", dir_.file("strip.png")});
    args.push_back(dir_.file("strip.png"));
    auto r = run("vgakit", args);
    ASSERT_EQ(r.status, 0) << r.err;
    magick(im, {"-size", "320x200", "gradient:orange-navy", dir_.file("background.png")});
    r = run("vgakit",
            {"png2pcx", dir_.file("background.png"), data + "/lunar.pcx", "--palette", data + "/anim.spr", "--dither"});
    ASSERT_EQ(r.status, 0) << r.err;

    for (const char* program : {"twirl", "fullpage", "dirtyrect"}) {
        SCOPED_TRACE(program);
        const std::string dump = dir_.file(std::string(program) + ".dump");
        r = run(program, {"--headless", "--keys", "3", "--data", data, "--dump", dump});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        if (std::string(program) == "twirl") continue;
        // Blocks of 8 x 8 as shown against the original's: most are the background alone.
        const Bytes shot = testsupport::read_file(dump);
        ASSERT_EQ(shot.size(), 64768u);
        vgakit::Picture original;
        std::string error;
        ASSERT_TRUE(vgakit::read_picture(dir_.file("background.png"), original, error)) << error;
        int close = 0, blocks = 0;
        for (int by = 0; by < 200; by += 8)
            for (int bx = 0; bx < 320; bx += 8, ++blocks) {
                double diff[3] = {0, 0, 0};
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const std::uint8_t* dac = shot.data() + 64000 + 3 * shot[y * 320 + x];
                        const std::uint8_t* want = original.rgba.rgba.data() + 4 * (y * 320 + x);
                        for (int ch = 0; ch < 3; ++ch) diff[ch] += pc::dac_to_8bit(dac[ch]) - want[ch];
                    }
                bool ok = true;
                for (double d : diff) ok = ok && std::abs(d / 64) <= 12;
                close += ok;
            }
        EXPECT_GT(close, blocks * 3 / 4) << close << " of " << blocks << " blocks";
    }
}

// An RGBA PNG of width x height pixels, pixel(x, y, rgba) giving each, written by libpng
// itself (so that the test needs no picture tool).
template <typename Pixel>
void write_rgba(const std::string& path, int width, int height, Pixel pixel) {
    Bytes rgba(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixel(x, y, rgba.data() + 4 * (std::size_t(y) * width + x));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr)) << image.message;
}

// Sprite frames with soft edges and a gradient background through png2scene: one palette
// for both, in which the background keeps its colours (every 8 x 8 block within 12 of
// 255 on average) and the frames their transparency; the sprite programs run on it.
TEST_F(Pictures, SceneGivesTheBackgroundAndTheFramesOnePalette) {
    std::vector<std::string> args = {"png2scene", dir_.file("scene"), "--background", dir_.file("bg.png")};
    for (int k = 0; k < 30; ++k) {
        const std::string frame = dir_.file("frame" + std::to_string(k) + ".png");
        const double radius = 6 + k % 6;
        write_rgba(frame, 24, 24, [&](int x, int y, std::uint8_t* p) {
            const double d = std::hypot(x - 11.5, y - 11.5);
            p[0] = static_cast<std::uint8_t>(255 - 6 * k);
            p[1] = static_cast<std::uint8_t>(40 + 7 * k);
            p[2] = static_cast<std::uint8_t>(x * 10);
            p[3] = static_cast<std::uint8_t>(std::clamp((radius - d) * 255.0, 0.0, 255.0));
        });
        if (HasFatalFailure()) return;
        args.push_back(frame);
    }
    write_rgba(dir_.file("bg.png"), 320, 200, [](int x, int y, std::uint8_t* p) {
        p[0] = static_cast<std::uint8_t>(255 - y * 255 / 199);
        p[1] = static_cast<std::uint8_t>(165 * (199 - y) / 199 + x / 8);
        p[2] = static_cast<std::uint8_t>(128 * y / 199 + x * 60 / 319);
        p[3] = 255;
    });
    if (HasFatalFailure()) return;
    auto r = run("vgakit", args);
    ASSERT_EQ(r.status, 0) << r.err;

    kro::color spr_pal[256], pcx_pal[256];
    kro::block frames[30] = {};
    struct Free {
        kro::block* s;
        ~Free() { kro::krofreesprites(s, 0, 29); }
    } release{frames};
    ASSERT_EQ(kro::kroloadsprites(spr_pal, dir_.file("scene/anim.spr").c_str(), frames, 0, 29), 0);
    kro::block bg = kro::kroloadpcx256(dir_.file("scene/lunar.pcx").c_str(), pcx_pal);
    ASSERT_NE(bg, nullptr);
    struct FreeBlock {
        kro::block b;
        ~FreeBlock() { kro::krofreeblock(b); }
    } release_bg{bg};
    ASSERT_EQ(kro::krogetblockwidth(bg), 320);
    ASSERT_EQ(kro::krogetblockheight(bg), 200);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE(spr_pal[i].r == pcx_pal[i].r && spr_pal[i].g == pcx_pal[i].g && spr_pal[i].b == pcx_pal[i].b) << i;

    vgakit::Picture original;
    std::string error;
    ASSERT_TRUE(vgakit::read_picture(dir_.file("bg.png"), original, error)) << error;
    for (int by = 0; by < 200; by += 8)
        for (int bx = 0; bx < 320; bx += 8) {
            double diff[3] = {0, 0, 0};
            for (int y = by; y < by + 8; ++y)
                for (int x = bx; x < bx + 8; ++x) {
                    const auto shown_colour = shown(spr_pal[bg[4 + y * 320 + x]]);
                    const std::uint8_t* want = original.rgba.rgba.data() + 4 * (y * 320 + x);
                    for (int ch = 0; ch < 3; ++ch) diff[ch] += shown_colour[ch] - want[ch];
                }
            for (double d : diff) ASSERT_LE(std::abs(d / 64), 12) << "block at " << bx << "," << by;
        }
    for (int k = 0; k < 30; ++k) {
        ASSERT_NE(frames[k], nullptr) << k;
        ASSERT_TRUE(vgakit::read_picture(args[4 + k], original, error)) << error;
        for (int i = 0; i < 24 * 24; ++i)
            ASSERT_EQ(frames[k][4 + i] == 0, original.rgba.rgba[4 * i + 3] < 128) << "frame " << k << " pixel " << i;
    }
    for (const char* program : {"fullpage", "dirtyrect"}) {
        r = run(program, {"--headless", "--keys", "3", "--data", dir_.file("scene")});
        EXPECT_EQ(r.status, 0) << program;
        EXPECT_EQ(r.err, "") << program;
    }

    // What the scene cannot be made of, each in one line.
    write_rgba(dir_.file("big.png"), 640, 400, [](int, int, std::uint8_t* p) { p[0] = p[1] = p[2] = p[3] = 255; });
    const struct {
        std::vector<std::string> args;
        std::string message;
    } refusals[] = {
        {{"png2scene", dir_.file("s2"), "--background", dir_.file("bg.png"), args[4]},
         "vgakit: 1 frame; the sprite programs animate 30 (images 0..29)\n"},
        {{"png2scene", dir_.file("s2"), "--background", dir_.file("big.png")},
         "vgakit: " + dir_.file("big.png") + ": 640 x 400 pixels; the background is a whole screen, 320 x 200\n"},
    };
    for (const auto& c : refusals) {
        std::vector<std::string> a = c.args;
        if (a.size() == 4) a.insert(a.end(), args.begin() + 4, args.end());
        r = run("vgakit", a);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.message);
    }
}

// The shared writer writes what the host's screenshots are, byte for byte.
TEST(SharedPngWriter, WritesTheHostsScreenshotExactly) {
    testsupport::TempDir dir;
    const auto r =
        run("flatpoly", {"--headless", "--keys", "20", "--dump", dir.file("d"), "--screenshot", dir.file("s.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    const Bytes dump = testsupport::read_file(dir.file("d"));
    ASSERT_EQ(dump.size(), 64768u);
    pngio::Rgb8 palette[256];
    for (int i = 0; i < 256; ++i)
        palette[i] = {pc::dac_to_8bit(dump[64000 + 3 * i]), pc::dac_to_8bit(dump[64001 + 3 * i]),
                      pc::dac_to_8bit(dump[64002 + 3 * i])};
    std::vector<const std::uint8_t*> rows;
    for (int y = 0; y < 200; ++y) rows.push_back(dump.data() + 320 * y);
    pngio::Extras extras;
    extras.sbit = 6;
    extras.phys_x = 6;
    extras.phys_y = 5;
    std::string error;
    ASSERT_TRUE(pngio::write_indexed(dir.file("w.png"), 320, 200, rows.data(), palette, 256, extras, error)) << error;
    EXPECT_EQ(testsupport::read_file(dir.file("w.png")), testsupport::read_file(dir.file("s.png")));
    // Inconsistent arguments and unwritable places fail with one line naming the file.
    EXPECT_FALSE(pngio::write_indexed(dir.file("x.png"), 0, 200, rows.data(), palette, 256, extras, error));
    EXPECT_NE(error.find("x.png"), std::string::npos);
    EXPECT_FALSE(pngio::write_indexed(dir.file("x.png"), 320, 200, rows.data(), palette, 257, extras, error));
    EXPECT_FALSE(pngio::write_indexed(dir.file("no/x.png"), 320, 200, rows.data(), palette, 256, extras, error));
    EXPECT_EQ(error.rfind("cannot create " + dir.file("no/x.png") + ": ", 0), 0u) << error;
}

}  // namespace
