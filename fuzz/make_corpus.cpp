// Writes the fuzzers' seed files into DIR/<harness>/: small valid files made by our own
// writers, the same files cut at the offsets where the readers change state, and headers
// with each field the readers test set wrong, and cuts of the build's own data files
// from DATA (what `vgakit make-data` writes). Usage: make_corpus DIR DATA
#include <png.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "kro.h"
#include "png_io.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace fs = std::filesystem;

std::string root;
int written = 0;

// A file that cannot be opened gives an empty result, the same as an empty file. Callers that read
// the optional data files test for that and skip their cuts.
Bytes slurp(const std::string& path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        int c;
        while ((c = std::fgetc(f)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
        std::fclose(f);
    }
    return out;
}

// The root must be set before the first call. An existing seed of the same name is overwritten,
// yet still counted again in the total.
void seed(const std::string& harness, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root + "/" + harness);
    const std::string path = root + "/" + harness + "/" + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The close is checked too, because buffered bytes may reach the file only then and a full
    // disk would show up there.
    if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_corpus: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    ++written;
}

// A negative offset counts from the end: -1 on a 1000-byte file keeps 999 bytes. One that reaches
// back past the start wraps to a huge unsigned length, so the size test drops it along with
// offsets at or beyond the end. The seed is named by the resulting length, so two offsets that
// meet at one length write one file.
void cuts(const std::string& harness, const std::string& name, const Bytes& bytes, std::initializer_list<long> at) {
    for (long n : at) {
        const std::size_t len = n < 0 ? bytes.size() + static_cast<std::size_t>(n) : static_cast<std::size_t>(n);
        if (len < bytes.size())
            seed(harness, name + "-cut" + std::to_string(len),
                 Bytes(bytes.begin(), bytes.begin() + static_cast<long>(len)));
    }
}

std::string scratch() { return (fs::temp_directory_path() / ("make_corpus." + std::to_string(getpid()))).string(); }

// Words are stored low byte first, whatever the host's order. Negative values come out in two's
// complement: -2 becomes FE FF.
void put(Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Components stay within 0..63, the DAC's 6-bit range. Green steps once every four entries, so
// entries that share red and blue still differ.
void palette_ramp(kro::color* pal) {
    for (int i = 0; i < 256; ++i)
        pal[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i / 4) % 64),
                  static_cast<std::uint8_t>(63 - i % 64)};
}

// A block of w x h with pixels from f(x, y).
template <class F>
Bytes make_block(int w, int h, F f) {
    // The four extra bytes hold the width and height words, and the pixels follow row by row
    // without padding. Sizes are not checked against the word range here, so callers must keep
    // them within 16 bits.
    Bytes b(static_cast<std::size_t>(w) * h + 4);
    put(b, 0, w);
    put(b, 2, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b[4 + static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(f(x, y));
    return b;
}

// Every call reuses the same scratch file, so the result is read back before the next save
// replaces it. The block is taken by value because the writer is handed a pointer to its bytes.
Bytes save_pcx(const std::string& dir, Bytes block, const kro::color* pal) {
    kro::reset();
    const std::string path = dir + "/p.pcx";
    if (!kro::krosavepcx256(path.c_str(), block.data(), pal)) std::exit(1);
    return slurp(path);
}

void pcx_seeds(const std::string& dir, const std::string& data) {
    kro::color zero[256]{}, ramp[256];
    palette_ramp(ramp);
    seed("pcx_fuzzer", "4x1", save_pcx(dir, make_block(4, 1, [](int x, int) { return x < 3 ? 5 : 7; }), zero));
    // PCX marks a run code by its two top bits, so a pixel of 0xC8 cannot stand as a plain byte:
    // even a single one needs a code and a value.
    seed("pcx_fuzzer", "1x1-high", save_pcx(dir, make_block(1, 1, [](int, int) { return 0xC8; }), ramp));
    // A PCX run code counts to 63 at most, so this row needs at least six codes: five of 63 make
    // 315, and 5 pixels remain.
    seed("pcx_fuzzer", "320x1-run", save_pcx(dir, make_block(320, 1, [](int, int) { return 3; }), ramp));
    // The first two rows are solid and give runs, while the other six change from pixel to pixel,
    // so one file exercises both kinds of code.
    const Bytes mixed =
        save_pcx(dir, make_block(16, 8, [](int x, int y) { return y < 2 ? 9 : (x * 37 + y * 11) % 256; }), ramp);
    seed("pcx_fuzzer", "16x8", mixed);
    // Every offset where the reader moves on: header, first code, mid-body, marker, palette.
    cuts("pcx_fuzzer", "16x8", mixed, {0, 1, 64, 127, 128, 129, 150, -770, -769, -768, -400, -1});

    Bytes shifted = mixed;  // xmin 10, xmax 25: still 16 wide
    put(shifted, 4, 10);
    put(shifted, 8, 25);
    seed("pcx_fuzzer", "xmin10", shifted);
    Bytes padded = save_pcx(dir, make_block(3, 2, [](int x, int) { return x + 1; }), zero);
    put(padded, 66, 4);  // bytes per line above the width, as writers pad odd widths
    // Each row is 1, 2, 3, which encodes as three plain bytes after the 128-byte header. The first
    // zero goes in at 131 and pushes the second row to 132..134, so that row's padding belongs at
    // 135, which is 128 + 7. In the other order, the offsets would have to change.
    padded.insert(padded.begin() + 128 + 3, 0);
    padded.insert(padded.begin() + 128 + 7, 0);
    seed("pcx_fuzzer", "3x2-padded", padded);
    // Each entry is a header offset and the value to put there. The rest of the file stays valid,
    // so a rejection can come from that one byte alone.
    const std::pair<const char*, std::pair<int, int>> wrong[] = {
        {"manufacturer0", {0, 0}}, {"bpp1", {3, 1}}, {"planes3", {65, 3}}};
    for (const auto& [name, field] : wrong) {
        Bytes b = mixed;
        b[static_cast<std::size_t>(field.first)] = static_cast<std::uint8_t>(field.second);
        seed("pcx_fuzzer", name, b);
    }
    // These seeds hold the header and no body, with xmin, ymin, xmax and ymax at offsets 4, 6, 8
    // and 10. Both limits are inclusive, so a width is xmax - xmin + 1.
    auto header_only = [&](const char* name, int xmin, int ymin, int xmax, int ymax) {
        Bytes b(mixed.begin(), mixed.begin() + 128);
        put(b, 4, xmin), put(b, 6, ymin), put(b, 8, xmax), put(b, 10, ymax);
        seed("pcx_fuzzer", name, b);
    };
    header_only("reversed-x", 20, 0, 10, 0);
    header_only("reversed-y", 0, 5, 0, 4);
    header_only("too-big", 0, 0, 255, 255);           // 65536 pixels: over a block
    header_only("at-limit", 0, 0, 180, 361);          // 181 x 362 + 4 = 65526 bytes
    header_only("wraps", -30000, 0, 30000, 0);        // 60001 wide
    header_only("wraps-small", 32767, 0, -32767, 0);  // 3 wide only in 16 bits
    const Bytes lunar = slurp(data + "/lunar.pcx");
    if (!lunar.empty()) cuts("pcx_fuzzer", "lunar", lunar, {129, 1000, 3000});

    // Pictures for the round trip: width word, height word, palette, pixels.
    auto picture = [](int w, int h, Bytes tail) {
        // The size words hold one less than the size: 320 is stored as 319, the bytes 3F 01. The
        // tail need not match w * h; the 320 x 2 picture brings a single pixel byte.
        Bytes b(4 + 768);
        put(b, 0, w - 1);
        put(b, 2, h - 1);
        for (std::size_t i = 4; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7);
        b.insert(b.end(), tail.begin(), tail.end());
        return b;
    };
    seed("pcx_roundtrip_fuzzer", "4x1", picture(4, 1, {5, 5, 5, 7}));
    // The values sit on both sides of 0xC0, where PCX run codes begin: a repeated high byte, the
    // lowest and highest high bytes, and a low one.
    seed("pcx_roundtrip_fuzzer", "high-pairs", picture(2, 3, {0xC8, 0xC8, 0xC0, 0xFF, 0x3F}));
    seed("pcx_roundtrip_fuzzer", "320x2-run", picture(320, 2, {3}));
    seed("pcx_roundtrip_fuzzer", "widest", picture(32767, 1, {1, 1, 2, 0xC1}));
    Bytes varied;
    // Five equal bytes at a time make short runs, and since 17 is no multiple of 5, runs straddle
    // the row ends. The 300 bytes are more than the 187 pixels of the picture.
    for (int i = 0; i < 300; ++i) varied.push_back(static_cast<std::uint8_t>((i / 5) * 0x31));
    seed("pcx_roundtrip_fuzzer", "17x11", picture(17, 11, varied));
}

// Blocks take consecutive slots from first on, and slots below it stay null. An empty block
// becomes a null handle, which is how a gap in the numbering is asked for. The handles borrow the
// bytes of the blocks parameter, which must stay unchanged until the save returns.
Bytes save_sprites(const std::string& dir, std::vector<Bytes> blocks, int first, int version) {
    kro::color pal[256];
    palette_ramp(pal);
    std::vector<kro::block> handles(static_cast<std::size_t>(first) + blocks.size(), nullptr);
    for (std::size_t i = 0; i < blocks.size(); ++i)
        handles[static_cast<std::size_t>(first) + i] = blocks[i].empty() ? nullptr : blocks[i].data();
    const std::string path = dir + "/s.spr";
    if (!kro::krosavesprites(path.c_str(), pal, handles.data(), static_cast<std::int16_t>(first),
                             static_cast<std::int16_t>(handles.size() - 1), static_cast<std::int16_t>(version)))
        std::exit(1);
    return slurp(path);
}

void sprite_seeds(const std::string& dir, const std::string& data) {
    // Colour 0 falls on the diagonals where x + y is a multiple of 3. A 3 x 2 sprite of colour 7
    // has the rows 0 7 7 and 7 7 0.
    auto sprite = [](int w, int h, int c) {
        return make_block(w, h, [c](int x, int y) { return (x + y) % 3 ? c : 0; });
    };
    const Bytes v4 = save_sprites(dir, {sprite(3, 2, 7), sprite(2, 2, 9)}, 0, 4);
    seed("sprites_fuzzer", "v4-two", v4);
    seed("sprites_fuzzer", "v3-two", save_sprites(dir, {sprite(3, 2, 7), sprite(2, 2, 9)}, 1, 3));
    seed("sprites_fuzzer", "v4-gaps", save_sprites(dir, {sprite(1, 1, 1), {}, {}, sprite(4, 1, 2), {}}, 0, 4));
    std::vector<Bytes> thirty;
    for (int i = 0; i < 30; ++i) thirty.push_back(sprite(2 + i % 3, 2, i + 1));
    const Bytes full = save_sprites(dir, thirty, 0, 4);
    seed("sprites_fuzzer", "v4-thirty", full);
    // The offsets crowd around the joints of the format: the signature's end at 15, the palette's
    // end at 783 (15 + 768), the word at 783, and the first record at 785.
    cuts("sprites_fuzzer", "v4-two", v4, {0, 1, 2, 14, 15, 16, 782, 783, 784, 785, 786, 787, 790, 793, -1});
    cuts("sprites_fuzzer", "v4-thirty", full, {-12, -3});

    Bytes upper = v4;
    // Bytes 2 to 14 are the signature text, and toupper leaves anything that is not a letter as it
    // was, so this seed differs from the valid file in letter case alone.
    for (int i = 2; i < 15; ++i)
        upper[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::toupper(upper[static_cast<std::size_t>(i)]));
    seed("sprites_fuzzer", "upper-signature", upper);
    Bytes unsigned_file = v4;
    unsigned_file[9] = '_';
    seed("sprites_fuzzer", "wrong-signature", unsigned_file);
    // The first 785 bytes come from the valid file, then one record is forged: three words, with
    // width at 787 and height at 789, and eight pixels of colour 5. A size of 2 x 4 matches those
    // eight pixels exactly, so the seeds that use it are wrong in the highest number alone.
    auto with_record = [&](const char* name, int highest, int w, int h) {
        Bytes b(v4.begin(), v4.begin() + 785);
        put(b, 783, highest);
        b.resize(785 + 6 + 8, 5);
        put(b, 785, 1), put(b, 787, w), put(b, 789, h);
        seed("sprites_fuzzer", name, b);
    };
    with_record("width0", 0, 0, 4);
    with_record("negative-height", 0, 4, -2);
    with_record("over-block", 1, 200, 400);
    with_record("highest-max", 32767, 2, 4);
    with_record("highest-negative", -5, 2, 4);
    const Bytes anim = slurp(data + "/anim.spr");
    if (!anim.empty()) cuts("sprites_fuzzer", "anim", anim, {800, 2500});
}

Bytes png_file(const std::string& dir, int w, int h, int depth, int type, bool interlace) {
    const std::string path = dir + "/i.png";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The order of the tests matters: the jump buffer belongs to the png structure, so setjmp may
    // run only once that is known to exist. A later libpng error jumps back here with a non-zero
    // value and ends the program, so no local is used after a jump.
    if (!f || !png || !info || setjmp(png_jmpbuf(png))) std::exit(1);
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), depth, type,
                 interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color plte[16];
    for (int i = 0; i < 16; ++i) plte[i] = {static_cast<png_byte>(i * 16), static_cast<png_byte>(255 - i * 16), 80};
    // The palette gets as many entries as the depth can index, but no more than 16: 2 at depth 1,
    // 4 at depth 2, and 16 at depths 4 and 8.
    if (type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, plte, 1 << (depth < 4 ? depth : 4));
    png_write_info(png, info);
    const int channels = type == PNG_COLOR_TYPE_RGB ? 3 : 1;
    // Rows are packed and rounded up to whole bytes: 13 pixels at depth 1 take 2 bytes, and 11 at
    // depth 4 are 44 bits and take 6.
    const std::size_t row_bytes = static_cast<std::size_t>(w * channels * depth + 7) / 8;
    std::vector<png_byte> pixels(row_bytes * static_cast<std::size_t>(h));
    std::vector<png_bytep> rows;
    for (int y = 0; y < h; ++y) {
        png_bytep row = pixels.data() + row_bytes * static_cast<std::size_t>(y);
        for (std::size_t i = 0; i < row_bytes; ++i)
            row[i] = static_cast<png_byte>((i + static_cast<std::size_t>(y)) * 0x5B);
        // At depth 8 a byte could name an entry beyond the 16 in the palette, so it is reduced to
        // 0..15. At the lower depths any bit pattern is a valid index.
        if (type == PNG_COLOR_TYPE_PALETTE && depth == 8)
            for (std::size_t i = 0; i < row_bytes; ++i) row[i] &= 15;
        // The row pointers lead into the pixel buffer, which has its full size from the start;
        // growing it after this would leave them dangling.
        rows.push_back(row);
    }
    png_set_interlace_handling(png);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the buffered output, so it has to come before the file is read back.
    std::fclose(f);
    return slurp(path);
}

void png_seeds(const std::string& dir) {
    vgakit::IndexedImage image;
    image.width = 9;
    image.height = 5;
    for (int i = 0; i < 45; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 5));
    for (int i = 0; i < 256; ++i)
        image.palette[i] = {static_cast<std::uint8_t>(i), 0, static_cast<std::uint8_t>(255 - i)};
    std::string error;
    const std::string path = dir + "/v.png";
    if (!vgakit::write_indexed_png(path, image, true, error)) std::exit(1);
    // The bytes are read back rather than built in memory, so the seed is exactly what the
    // project's PNG writer puts on disk.
    const Bytes ours = slurp(path);
    seed("png_fuzzer", "9x5-sbit6", ours);
    // Signature, IHDR, PLTE (768 bytes), sBIT, IDAT, IEND.
    cuts("png_fuzzer", "9x5-sbit6", ours, {7, 8, 16, 33, 100, 800, 815, -30, -12, -1});
    seed("png_fuzzer", "depth1", png_file(dir, 13, 3, 1, PNG_COLOR_TYPE_PALETTE, false));
    seed("png_fuzzer", "depth2", png_file(dir, 7, 4, 2, PNG_COLOR_TYPE_PALETTE, false));
    seed("png_fuzzer", "depth4-interlaced", png_file(dir, 11, 9, 4, PNG_COLOR_TYPE_PALETTE, true));
    seed("png_fuzzer", "depth8-interlaced", png_file(dir, 10, 10, 8, PNG_COLOR_TYPE_PALETTE, true));
    seed("png_fuzzer", "grey", png_file(dir, 4, 4, 8, PNG_COLOR_TYPE_GRAY, false));
    seed("png_fuzzer", "rgb", png_file(dir, 3, 3, 8, PNG_COLOR_TYPE_RGB, false));
}

void tmap_seeds(const std::string& data) {
    const Bytes tmap = slurp(data + "/tmap.raw");
    if (tmap.empty()) return;
    cuts("tmap_fuzzer", "tmap", tmap, {0, 1, 767, 768, 769, 2048});
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_corpus DIR DATA\n");
        return 2;
    }
    // This has to precede the seed functions, which build their output paths from it.
    root = argv[1];
    const std::string data = argv[2];
    // A missing data file is reported but does not stop the run, since the generated seeds do not
    // need it.
    for (const char* name : {"tmap.raw", "anim.spr", "lunar.pcx"})
        if (!fs::exists(data + "/" + name))
            std::fprintf(stderr, "make_corpus: no %s in %s; its cuts are left out\n", name, data.c_str());
    // The process id in the name keeps two runs at the same time from overwriting each other's
    // scratch files.
    const std::string dir = scratch();
    fs::create_directories(dir);
    pcx_seeds(dir, data);
    sprite_seeds(dir, data);
    png_seeds(dir);
    tmap_seeds(data);
    // vgakit's commands take every kind of file: a few of each, whole and cut.
    const std::pair<const char*, const char*> for_vgakit[] = {
        {"pcx_fuzzer", "16x8"},        {"pcx_fuzzer", "16x8-cut250"},       {"pcx_fuzzer", "3x2-padded"},
        {"pcx_fuzzer", "wraps"},       {"sprites_fuzzer", "v4-thirty"},     {"sprites_fuzzer", "v3-two"},
        {"sprites_fuzzer", "v4-gaps"}, {"sprites_fuzzer", "v4-two-cut790"}, {"png_fuzzer", "9x5-sbit6"},
        {"png_fuzzer", "depth1"},      {"png_fuzzer", "depth4-interlaced"}, {"png_fuzzer", "9x5-sbit6-cut800"},
    };
    // This reads back seeds written above, so it must run last. The part of the harness name
    // before the underscore becomes a prefix: pcx_fuzzer and 16x8 give pcx-16x8. Names with a cut
    // length depend on encoded sizes: 16x8-cut250 comes from an offset counted from the end, so a
    // change in the PCX encoding would rename it and leave an empty seed here.
    for (const auto& [harness, name] : for_vgakit)
        seed("vgakit_fuzzer", std::string(harness).substr(0, std::string(harness).find('_')) + "-" + name,
             slurp(root + "/" + harness + "/" + name));
    fs::remove_all(dir);
    std::printf("make_corpus: %d files in %s\n", written, root.c_str());
    return 0;
}
