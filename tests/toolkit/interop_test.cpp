// PCX files shared with tools nobody here wrote: netpbm's pcxtoppm / ppmtopcx and Pillow.
// Each test skips when its tool is not installed (scripts/setup installs them).
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "support.h"
#include "toolkit_fixture.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A python3 that can import Pillow: the system one first (where python3-pil lives).
std::string pillow_python() {
    // The fixed path comes before whatever python3 the search path gives. on_path may return an
    // empty string, which the next line skips along with paths that cannot be executed.
    for (const std::string& p : {std::string("/usr/bin/python3"), testsupport::on_path("python3")}) {
        if (p.empty() || access(p.c_str(), X_OK) != 0) continue;
        // An executable python3 may still lack Pillow, so a trial import decides: status 0 accepts
        // this candidate, anything else moves on to the next.
        if (testsupport::run(p, {"-c", "import PIL.Image"}, 60).status == 0) return p;
    }
    // The empty string means no usable interpreter, and the Pillow tests turn it into a skip.
    return "";
}

std::string script() { return testsupport::source_dir() + "/tests/toolkit/pil_pcx.py"; }

// An indexed picture: pixels holds w * h palette indices row by row, and palette8 holds RGB
// triples, so the colour of pixel i starts at palette8[3 * pixels[i]].
struct Picture {
    int w, h;
    Bytes pixels;
    Bytes palette8;  // 768 bytes
};

// Deterministic pictures with runs, lone pixels and values of C0h and more.
Picture make_picture(int w, int h, std::uint32_t seed, bool six_bit_palette) {
    Picture p{w, h, Bytes(static_cast<std::size_t>(w) * h), Bytes(768)};
    // A linear congruential generator whose state is the by-value seed, so equal arguments give
    // equal pictures. The shift drops the lowest bits, which repeat after short periods in a
    // generator modulo a power of two.
    auto next = [&](std::uint32_t n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    for (std::size_t i = 0; i < p.pixels.size();) {
        const auto v = static_cast<std::uint8_t>(next(256));
        // About one draw in four gives a run of 1 to 90 pixels, the others 1 or 2. Lengths above
        // 63 need more than one PCX count byte. The bound on i clips the last run at the end of
        // the picture.
        for (std::size_t n = 1 + next(next(4) == 0 ? 90 : 2); n > 0 && i < p.pixels.size(); --n) p.pixels[i++] = v;
    }
    // With six_bit_palette the values are multiples of 4 from 0 to 252, so a shift right by 2 and
    // a multiplication by 4 restores them exactly. Without it the low two bits are random too.
    for (auto& c : p.palette8) c = static_cast<std::uint8_t>(six_bit_palette ? next(64) << 2 : next(256));
    return p;
}

// Lays the picture out as a toolkit block: width and height as little-endian words, then the
// pixels. A width of 320 becomes the bytes 40h, 01h.
Bytes record(const Picture& p) {
    Bytes r(4 + p.pixels.size());
    r[0] = static_cast<std::uint8_t>(p.w & 0xFF);
    r[1] = static_cast<std::uint8_t>(p.w >> 8);
    r[2] = static_cast<std::uint8_t>(p.h & 0xFF);
    r[3] = static_cast<std::uint8_t>(p.h >> 8);
    for (std::size_t i = 0; i < p.pixels.size(); ++i) r[4 + i] = p.pixels[i];
    return r;
}

// Writes p through the toolkit. The palette goes from 8 to 6 bits per component, so a picture made
// with six_bit_palette loses nothing here. The function returns void because ASSERT_TRUE needs
// that.
void save_ours(const Picture& p, const std::string& path) {
    kro::color pal[256];
    for (int i = 0; i < 256; ++i)
        pal[i] = {static_cast<std::uint8_t>(p.palette8[3 * i] >> 2),
                  static_cast<std::uint8_t>(p.palette8[3 * i + 1] >> 2),
                  static_cast<std::uint8_t>(p.palette8[3 * i + 2] >> 2)};
    Bytes rec = record(p);
    ASSERT_TRUE(kro::krosavepcx256(path.c_str(), rec.data(), pal));
}

// A binary PPM (P6, maxval 255): width, height and RGB bytes.
bool parse_ppm(const std::string& text, int& w, int& h, Bytes& rgb) {
    std::size_t pos = 0;
    // Skips whitespace and # comments, then collects characters up to the next whitespace and
    // leaves pos on it. At the end of the text it returns an empty string, which fails the
    // comparisons below and which atoi turns into 0.
    auto token = [&]() {
        while (pos < text.size()) {
            if (text[pos] == '#') {
                while (pos < text.size() && text[pos] != '\n') ++pos;
            } else if (std::isspace(static_cast<unsigned char>(text[pos]))) {
                ++pos;
            } else {
                break;
            }
        }
        std::string t;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos]))) t += text[pos++];
        return t;
    };
    if (token() != "P6") return false;
    w = std::atoi(token().c_str());
    h = std::atoi(token().c_str());
    if (token() != "255") return false;
    ++pos;  // the one whitespace byte before the raster
    // An exact match refuses both a short raster and trailing bytes. It also lets a caller that
    // has checked w and h index rgb up to w * h * 3.
    if (text.size() - pos != static_cast<std::size_t>(w) * h * 3) return false;
    rgb.assign(text.begin() + static_cast<long>(pos), text.end());
    return true;
}

// Single pixels, rows and columns, plus a full 320 x 200 screen. The widths other than 320 are
// odd, which matters because PCX rows are commonly padded to an even number of bytes that a reader
// must drop.
const int kSizes[][2] = {{1, 1}, {3, 2}, {37, 23}, {255, 1}, {1, 255}, {320, 200}, {101, 7}};

class Interop : public kitest::Kit {
protected:
    testsupport::TempDir dir_;
};

TEST_F(Interop, OurPicturesDecodeIdenticallyInNetpbm) {
    const std::string pcxtoppm = testsupport::on_path("pcxtoppm");
    if (pcxtoppm.empty()) GTEST_SKIP() << "netpbm's pcxtoppm is not installed";
    // Each size takes the next seed. The four tests start at 1, 100, 200 and 300, so with seven
    // sizes they never share one.
    std::uint32_t seed = 1;
    for (const auto& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        const Picture p = make_picture(s[0], s[1], seed++, true);
        const std::string pcx = dir_.file("ours.pcx");
        save_ours(p, pcx);
        const auto r = testsupport::run(pcxtoppm, {pcx});
        ASSERT_EQ(r.status, 0) << r.err;
        int w = 0, h = 0;
        Bytes rgb;
        ASSERT_TRUE(parse_ppm(r.out, w, h, rgb));
        ASSERT_EQ(w, p.w);
        ASSERT_EQ(h, p.h);
        // pcxtoppm gives colours, not indices, so each expected value is looked up through the
        // palette. The size checks above keep the index into rgb in range.
        for (std::size_t i = 0; i < p.pixels.size(); ++i)
            for (int k = 0; k < 3; ++k) ASSERT_EQ(rgb[3 * i + k], p.palette8[3 * p.pixels[i] + k]) << "pixel " << i;
    }
}

TEST_F(Interop, OurPicturesDecodeIdenticallyInPillow) {
    const std::string python = pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    std::uint32_t seed = 100;
    for (const auto& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        const Picture p = make_picture(s[0], s[1], seed++, true);
        const std::string pcx = dir_.file("ours.pcx"), raw = dir_.file("pillow.raw");
        save_ours(p, pcx);
        const auto r = testsupport::run(python, {script(), "read", pcx, raw});
        ASSERT_EQ(r.status, 0) << r.err;
        const Bytes got = testsupport::read_file(raw);
        const std::string head = std::to_string(p.w) + " " + std::to_string(p.h) + " P\n";
        // The script's output is a text line, the indices and 768 palette bytes: for 320 x 200
        // that is 10 + 64000 + 768 = 64778. This has to be an ASSERT, since the iterator
        // arithmetic below relies on the size.
        ASSERT_EQ(got.size(), head.size() + p.pixels.size() + 768);
        EXPECT_EQ(std::string(got.begin(), got.begin() + static_cast<long>(head.size())), head);
        EXPECT_EQ(Bytes(got.begin() + static_cast<long>(head.size()), got.end() - 768), p.pixels);
        EXPECT_EQ(Bytes(got.end() - 768, got.end()), p.palette8);
    }
}

TEST_F(Interop, NetpbmPicturesLoadIdentically) {
    const std::string ppmtopcx = testsupport::on_path("ppmtopcx");
    if (ppmtopcx.empty()) GTEST_SKIP() << "netpbm's ppmtopcx is not installed";
    std::uint32_t seed = 200;
    for (const auto& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        // Colours in multiples of 4, so that the 6-bit palette holds them exactly.
        const Picture p = make_picture(s[0], s[1], seed++, true);
        std::string ppm = "P6\n" + std::to_string(p.w) + " " + std::to_string(p.h) + "\n255\n";
        for (std::uint8_t i : p.pixels)
            for (int k = 0; k < 3; ++k) ppm += static_cast<char>(p.palette8[3 * i + k]);
        const std::string in = dir_.file("in.ppm"), pcx = dir_.file("netpbm.pcx");
        ASSERT_TRUE(testsupport::write_file(in, Bytes(ppm.begin(), ppm.end())));
        // ppmtopcx writes to standard output, so a shell redirects it into the file. The paths
        // travel as $0, $1 and $2 rather than inside the command text, so their characters need no
        // escaping. -8bit asks for the 256-colour form even for pictures with few colours, such as
        // 1 x 1.
        const auto r = testsupport::run("/bin/sh", {"-c", "\"$0\" -8bit \"$1\" > \"$2\"", ppmtopcx, in, pcx});
        ASSERT_EQ(r.status, 0) << r.err;
        kro::color pal[256];
        kro::block b = kro::kroloadpcx256(pcx.c_str(), pal);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(kro::krogetblockwidth(b), p.w);
        EXPECT_EQ(kro::krogetblockheight(b), p.h);
        // netpbm numbers the colours its own way: compare what each pixel shows.
        bool same = kro::krogetblockwidth(b) == p.w && kro::krogetblockheight(b) == p.h;
        // Starting from the size comparison keeps the loop out of a block of the wrong size, and
        // the first wrong pixel ends it, so a bad picture reports one pixel.
        for (std::size_t i = 0; same && i < p.pixels.size(); ++i) {
            const kro::color c = pal[b[4 + i]];
            const std::uint8_t* want = &p.palette8[3 * p.pixels[i]];
            same = c.r * 4 == want[0] && c.g * 4 == want[1] && c.b * 4 == want[2];
            // An EXPECT rather than an ASSERT, so that a mismatch still reaches krofreeblock
            // below.
            EXPECT_TRUE(same) << "pixel " << i;
        }
        kro::krofreeblock(b);
    }
}

TEST_F(Interop, PillowPicturesLoadIdentically) {
    const std::string python = pillow_python();
    if (python.empty()) GTEST_SKIP() << "python3 with Pillow is not installed";
    std::uint32_t seed = 300;
    for (const auto& s : kSizes) {
        SCOPED_TRACE(testing::Message() << s[0] << "x" << s[1]);
        // Full 8-bit colours this time: the loader has to cut them to 6 bits, for example 203 to
        // 50.
        const Picture p = make_picture(s[0], s[1], seed++, false);
        Bytes raw = p.pixels;
        raw.insert(raw.end(), p.palette8.begin(), p.palette8.end());
        const std::string in = dir_.file("in.raw"), pcx = dir_.file("pillow.pcx");
        ASSERT_TRUE(testsupport::write_file(in, raw));
        const auto r = testsupport::run(python, {script(), "write", in, std::to_string(p.w), std::to_string(p.h), pcx});
        ASSERT_EQ(r.status, 0) << r.err;
        kro::color pal[256];
        kro::block b = kro::kroloadpcx256(pcx.c_str(), pal);
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(kro::krogetblockwidth(b), p.w);
        ASSERT_EQ(kro::krogetblockheight(b), p.h);
        // Pillow keeps the palette order it was given, so the indices themselves can be compared,
        // unlike those from netpbm.
        EXPECT_EQ(Bytes(b + 4, b + 4 + p.pixels.size()), p.pixels);
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(pal[i].r, p.palette8[3 * i] >> 2) << i;
            EXPECT_EQ(pal[i].b, p.palette8[3 * i + 2] >> 2) << i;
        }
        kro::krofreeblock(b);
    }
}

}  // namespace
