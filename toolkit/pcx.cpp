// 256-colour PCX pictures: the loader of the sprite programs' background and its writer.
#include <array>
#include <cstdio>
#include <cstring>

#include "kro.h"
#include "kro_internal.h"

namespace kro {

namespace {

constexpr int kHeaderBytes = 128;

using Header = std::array<std::uint8_t, kHeaderBytes>;

constexpr Header start_header() {
    Header h{};
    h[0] = 10;                             // manufacturer
    h[1] = 5;                              // version
    h[2] = 1;                              // encoding
    h[3] = 8;                              // bits per pixel
    h[8] = 319 & 0xFF, h[9] = 319 >> 8;    // xmax
    h[10] = 199;                           // ymax
    h[12] = 75, h[14] = 75;                // resolution
    h[64] = 0x13;                          // reserved
    h[65] = 1;                             // colour planes
    h[66] = 320 & 0xFF, h[67] = 320 >> 8;  // bytes per line
    return h;
}

// The header the writer sends out: these start contents until a load replaces them
// with the header of a file it accepted.
Header header = start_header();

// A byte of the file; past the end the stream gives FFh, as the format's readers expect.
inline std::uint8_t next(std::FILE* f) {
    const int c = std::fgetc(f);
    return c == EOF ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(c);
}

// Decodes height rows of row_bytes each into pixels, keeping the first width of each row.
void decode_rows(std::FILE* f, std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::int32_t row_bytes) {
    std::uint8_t* out = pixels;
    for (std::int32_t r = 0; r < height; ++r, out += width) {
        std::int32_t x = 0;
        while (x < row_bytes) {
            if (std::feof(f)) {
                // Past the end every code is FFh with value FFh: all that is left of the
                // picture is 255. Filling it at once keeps huge padded rows of a short
                // file from being walked 63 bytes at a time.
                const std::int32_t done = r * width + (x < width ? x : width);
                std::memset(pixels + done, 0xFF, static_cast<std::size_t>(width * height - done));
                return;
            }
            const std::uint8_t code = next(f);
            if (code >= 0xC0) {
                std::int32_t count = code - 0xC0;
                const std::uint8_t value = next(f);
                if (count > row_bytes - x) count = row_bytes - x;
                const std::int32_t kept = x >= width ? 0 : (x + count > width ? width - x : count);
                if (kept > 0) std::memset(out + x, value, static_cast<std::size_t>(kept));
                x += count;
            } else {
                if (x < width) out[x] = code;
                ++x;
            }
        }
    }
}

}  // namespace

namespace detail {
void reset_pcx_header() { header = start_header(); }
}  // namespace detail

block kroloadpcx256(const char* name, color* palette) {
    std::FILE* f = std::fopen(name, "rb");
    if (!f) return nullptr;
    std::uint8_t h[kHeaderBytes];
    const bool whole = std::fread(h, 1, kHeaderBytes, f) == kHeaderBytes;
    // Extents in 32 bits: reversed ones and pictures beyond a block are refused rather
    // than wrapped into a small size.
    const std::int32_t width = whole ? detail::get_word(h + 8) - detail::get_word(h + 4) + 1 : 0;
    const std::int32_t height = whole ? detail::get_word(h + 10) - detail::get_word(h + 6) + 1 : 0;
    if (!whole || h[0] != 10 || h[3] != 8 || h[65] != 1 || !detail::block_size_ok(width, height)) {
        std::fclose(f);
        return nullptr;
    }
    std::memcpy(header.data(), h, kHeaderBytes);
    block b = detail::allocate_block(width, height);
    if (!b) {
        std::fclose(f);
        return nullptr;
    }
    // Rows padded past the width (bytes per line above it, as writers do for odd widths)
    // are decoded in full and only their first width bytes kept.
    const std::int32_t per_line = static_cast<std::uint16_t>(detail::get_word(h + 66));
    const std::int32_t row_bytes = per_line > width ? per_line : width;
    decode_rows(f, b + 4, width, height, row_bytes);
    (void)std::fgetc(f);  // the palette marker, not tested
    for (int i = 0; i < 256; ++i) {
        // A component past the end of the file is stored as 255, not shifted.
        const int r = std::fgetc(f), g = std::fgetc(f), bl = std::fgetc(f);
        palette[i].r = r == EOF ? std::uint8_t{255} : static_cast<std::uint8_t>(r >> 2);
        palette[i].g = g == EOF ? std::uint8_t{255} : static_cast<std::uint8_t>(g >> 2);
        palette[i].b = bl == EOF ? std::uint8_t{255} : static_cast<std::uint8_t>(bl >> 2);
    }
    std::fclose(f);
    return b;
}

bool krosavepcx256(const char* name, block b, const color* palette) {
    if (!b || !palette) return false;
    const std::int32_t width = krogetblockwidth(b), height = krogetblockheight(b);
    if (!detail::block_size_ok(width, height)) return false;
    std::FILE* f = std::fopen(name, "wb");
    if (!f) return false;
    detail::put_word(header.data() + 4, 0);
    detail::put_word(header.data() + 6, 0);
    detail::put_word(header.data() + 8, width - 1);
    detail::put_word(header.data() + 10, height - 1);
    detail::put_word(header.data() + 66, width);
    bool ok = std::fwrite(header.data(), 1, kHeaderBytes, f) == kHeaderBytes;
    const std::uint8_t* row = b + 4;
    for (std::int32_t r = 0; r < height && ok; ++r, row += width) {
        std::int32_t i = 0;
        while (i < width) {
            std::int32_t j = 0;
            while (j < 63 && i + j + 1 < width && row[i + j] == row[i + j + 1]) ++j;
            if (j >= 1) {
                std::fputc(0xC0 + j, f);
                std::fputc(row[i], f);
                i += j;
            } else {
                if (row[i] >= 0xC0) std::fputc(0xC1, f);
                std::fputc(row[i], f);
                ++i;
            }
        }
        ok = !std::ferror(f);
    }
    std::fputc(12, f);
    for (int i = 0; i < 256; ++i) {
        std::fputc(static_cast<std::uint8_t>(palette[i].r << 2), f);
        std::fputc(static_cast<std::uint8_t>(palette[i].g << 2), f);
        std::fputc(static_cast<std::uint8_t>(palette[i].b << 2), f);
    }
    ok = ok && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

}  // namespace kro
