// Raw textures: our own tmap.raw, and conversion to and from indexed PNG.
//
// A raw texture is a 768-byte palette (256 entries of r, g, b, 6-bit DAC values) and
// 256 rows of 256 texels, 66304 bytes, no header.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "png_io.h"

namespace vgakit {

namespace {

constexpr int kSide = 256;
constexpr std::size_t kPaletteBytes = 768;
constexpr std::size_t kRawBytes = kPaletteBytes + kSide * kSide;  // 66304

// Palette layout of our texture. Three ramps of the same 72 hues (red through yellow,
// green, cyan and blue to violet) at three brightnesses, a grey ramp, and black and white.
constexpr int kHues = 72;
constexpr int kBright = 1;             // 1..72
constexpr int kMid = kBright + kHues;  // 73..144
constexpr int kDark = kMid + kHues;    // 145..216
constexpr int kGreys = kDark + kHues;  // 217..240, white down to mid grey
constexpr int kGreyCount = 24;
constexpr int kBlack = 0;                    // also what texel (255, 255) always shows
constexpr int kWhite = kGreys + kGreyCount;  // 241
constexpr int kOutline = kWhite + 1;         // 242, a blue-black

struct Rgb6 {
    int r, g, b;
};

// Hue k of kHues, spread over 300 degrees of the colour wheel, at full value, in integers
// only so that every build writes the same bytes.
Rgb6 hue(int k) {
    int h = k * 300 / (kHues - 1);  // 0..300 degrees
    int f = (h % 60) * 63 / 60;
    switch (h / 60) {
        case 0: return {63, f, 0};
        case 1: return {63 - f, 63, 0};
        case 2: return {0, 63, f};
        case 3: return {0, 63 - f, 63};
        case 4: return {f, 0, 63};
        default: return {63, 0, 63 - f};
    }
}

// Scales a full-value colour to num/den of the way from black, after lifting it off pure
// saturation a little so the ramps look softer.
Rgb6 shade(Rgb6 c, int num, int den) {
    auto one = [&](int v) { return (10 + v * 53 / 63) * num / den; };
    return {one(c.r), one(c.g), one(c.b)};
}

int isqrt(int n) {
    int r = 0;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// The letter F, bold, upright: it shows at a glance whether the texture is turned,
// mirrored or tiled.
bool in_f(int u, int v) {
    bool stem = u >= 72 && u < 110 && v >= 48 && v < 208;
    bool top = u >= 72 && u < 190 && v >= 48 && v < 84;
    bool middle = u >= 72 && u < 166 && v >= 112 && v < 144;
    return stem || top || middle;
}

void build_texture(std::uint8_t palette[kPaletteBytes], std::vector<std::uint8_t>& texels) {
    std::vector<Rgb6> pal(256, Rgb6{0, 0, 0});
    for (int k = 0; k < kHues; ++k) {
        Rgb6 c = hue(k);
        pal[kBright + k] = shade(c, 1, 1);
        pal[kMid + k] = shade(c, 5, 8);
        pal[kDark + k] = shade(c, 2, 7);
    }
    for (int k = 0; k < kGreyCount; ++k) {
        int g = 63 - k * 24 / (kGreyCount - 1);
        pal[kGreys + k] = {g, g, g - k / 4};
    }
    pal[kWhite] = {63, 63, 63};
    pal[kOutline] = {2, 3, 10};
    for (int i = 0; i < 256; ++i) {
        palette[i * 3] = static_cast<std::uint8_t>(pal[i].r);
        palette[i * 3 + 1] = static_cast<std::uint8_t>(pal[i].g);
        palette[i * 3 + 2] = static_cast<std::uint8_t>(pal[i].b);
    }

    // The F, grown by 3 texels for its outline.
    auto in_outline = [](int u, int v) {
        for (int dv = -3; dv <= 3; ++dv)
            for (int du = -3; du <= 3; ++du)
                if (in_f(u + du, v + dv)) return true;
        return false;
    };

    texels.assign(kSide * kSide, 0);
    for (int v = 0; v < kSide; ++v) {
        for (int u = 0; u < kSide; ++u) {
            int index;
            if (u < 8 || u >= kSide - 8 || v < 8 || v >= kSide - 8) {
                // Checker border: the tile edges show wherever the texture repeats. The
                // corner squares are black, like the last texel that is never loaded.
                index = ((u / 8 + v / 8) & 1) ? kWhite : kBlack;
            } else if (in_f(u, v)) {
                index = kGreys + (v - 48) * (kGreyCount - 1) / 159;
            } else if (in_outline(u, v)) {
                index = kOutline;
            } else {
                // A diagonal rainbow under concentric rings; the F casts a shadow.
                int k = (u + v - 16) * (kHues - 1) / (2 * (kSide - 17));
                int du = u - 128, dv = v - 128;
                int ring = isqrt(du * du + dv * dv) / 12;
                bool shadow = in_outline(u - 7, v - 7);
                index = (shadow ? kDark : (ring & 1) ? kMid : kBright) + k;
            }
            texels[static_cast<std::size_t>(v) * kSide + u] = static_cast<std::uint8_t>(index);
        }
    }
}

bool write_bytes(const std::string& path, const std::uint8_t* data, std::size_t size, std::string& error) {
    return write_whole(
        path,
        [&](outfile::OutputFile& out, std::string& e) {
            std::FILE* f = out.stream();
            if (f && std::fwrite(data, 1, size, f) == size) return true;
            e = "cannot write " + path + ": " + std::strerror(f ? errno : ENOMEM);
            return false;
        },
        error);
}

}  // namespace

bool make_texture(const std::string& dir, std::string& error) {
    std::vector<std::uint8_t> raw(kRawBytes);
    std::vector<std::uint8_t> texels;
    build_texture(raw.data(), texels);
    std::memcpy(raw.data() + kPaletteBytes, texels.data(), texels.size());
    return write_bytes(dir + "/tmap.raw", raw.data(), raw.size(), error);
}

int cmd_png2raw(const Args& args) {
    const char* text = "png2raw IN.png OUT.raw [--palette FILE] [--dither] [--keep-black]";
    Args words = args;
    FitOptions options;
    if (const int status = take_fit_options(words, options); status != 0) return status == 2 ? usage(text) : status;
    if (words.size() != 2) return usage(text);
    std::vector<Picture> pictures(1);
    std::string error;
    if (!read_picture(words[0], pictures[0], error)) return failure(error);
    const RgbaImage& image = pictures[0].rgba;
    if (image.width != kSide || image.height != kSide)
        return failure(words[0] + ": " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " pixels; a texture must be 256 x 256");
    Palette6 palette;
    std::vector<std::vector<std::uint8_t>> indices;
    if (!fit_pictures(pictures, options, false, palette, indices, error)) return failure(words[0] + ": " + error);
    std::vector<std::uint8_t> raw(kRawBytes);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) raw[i * 3 + c] = palette[i][c];
    std::memcpy(raw.data() + kPaletteBytes, indices[0].data(), kSide * kSide);
    if (!write_bytes(words[1], raw.data(), raw.size(), error)) return failure(error);
    return 0;
}

int cmd_raw2png(const Args& args) {
    if (args.size() != 2) return usage("raw2png IN.raw OUT.png");
    std::FILE* f = std::fopen(args[0].c_str(), "rb");
    if (!f) return failure("cannot open " + args[0] + ": " + std::strerror(errno));
    // One byte more than a texture holds tells a longer file from an exact one.
    std::vector<std::uint8_t> raw(kRawBytes + 1);
    std::size_t got = std::fread(raw.data(), 1, raw.size(), f);
    bool read_error = std::ferror(f);
    const int read_errno = errno;
    std::fclose(f);
    if (read_error) return failure("cannot read " + args[0] + ": " + std::strerror(read_errno));
    if (got != kRawBytes)
        return failure(args[0] + ": " + (got > kRawBytes ? "more than 66304" : std::to_string(got)) +
                       " bytes; a raw texture is 66304 (768 palette bytes, 256 x 256 texels)");
    IndexedImage image;
    image.width = kSide;
    image.height = kSide;
    image.palette_size = 256;
    image.palette = shown_palette(raw.data());
    image.pixels.assign(raw.begin() + kPaletteBytes, raw.begin() + kRawBytes);
    std::string error;
    if (!write_indexed_png(args[1], image, true, error)) return failure(error);
    return 0;
}

}  // namespace vgakit
