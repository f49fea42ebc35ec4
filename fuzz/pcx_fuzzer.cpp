// kroloadpcx256 on any bytes. Beyond not crashing:
// - it accepts exactly the files whose header passes the three tests and whose extents
//   make a block (reversed extents may be refused), and the block has the header's size;
// - the pixels and palette are those the format's decoding rules give (checked against
//   the model below whenever the rows are no longer than the width);
// - a second load of the same bytes gives the same block and palette;
// - a refused file, or a load whose block cannot be allocated, leaves the palette as it
//   was and no block behind.
#include <cstdint>
#include <cstring>
#include <vector>

#include "harness.h"
#include "kro.h"
#include "kro_testing.h"
#include "palettes.h"

namespace {

using fuzz::fill_pattern;
using fuzz::same_palette;

std::int32_t word(const std::uint8_t* p) { return static_cast<std::int16_t>(p[0] | (p[1] << 8)); }

// The decoding rules: rows of width bytes, count bytes C0h..FFh with the excess of a
// count dropped at the end of a row, FFh for every byte past the end of the file, then
// a marker byte and 768 components shifted right by 2 (255 when past the end).
void model_decode(const std::uint8_t* data, std::size_t size, std::int32_t width, std::int32_t height,
                  std::vector<std::uint8_t>& pixels, kro::color* palette) {
    std::size_t at = 128;
    auto next = [&]() -> int { return at < size ? data[at++] : (at++, -1); };
    pixels.assign(static_cast<std::size_t>(width) * height, 0);
    for (std::int32_t r = 0; r < height; ++r) {
        std::int32_t x = 0;
        while (x < width) {
            int b = next();
            if (b < 0) b = 0xFF;
            if (b >= 0xC0) {
                int v = next();
                if (v < 0) v = 0xFF;
                for (int n = b - 0xC0; n > 0 && x < width; --n)
                    pixels[static_cast<std::size_t>(r) * width + x++] = static_cast<std::uint8_t>(v);
            } else {
                pixels[static_cast<std::size_t>(r) * width + x++] = static_cast<std::uint8_t>(b);
            }
        }
    }
    next();
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* c[3] = {&palette[i].r, &palette[i].g, &palette[i].b};
        for (auto* p : c) {
            const int v = next();
            *p = v < 0 ? 255 : static_cast<std::uint8_t>(v >> 2);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemFile file("pcx");
    file.fill(data, size);
    kro::reset();
    const long live = kro::testing::live_blocks();

    kro::color before[256], pal[256];
    fill_pattern(before);
    std::memcpy(pal, before, sizeof pal);
    kro::block b;
    {
        fuzz::Scribble scribble;
        b = kro::kroloadpcx256(file.path(), pal);
    }

    const bool header_ok = size >= 128 && data[0] == 10 && data[3] == 8 && data[65] == 1;
    const std::int32_t w32 = header_ok ? word(data + 8) - word(data + 4) + 1 : 0;
    const std::int32_t h32 = header_ok ? word(data + 10) - word(data + 6) + 1 : 0;
    // Width and height are positive 16-bit words of the block header.
    const bool fits =
        w32 >= 1 && h32 >= 1 && w32 <= 32767 && h32 <= 32767 && std::int64_t{w32} * h32 + 4 <= kro::kMaxBlockBytes;

    // The walk the programs' and vgakit's messages come from accepts what the loader does,
    // at the same size, and where it finds the rows whole its palette facts match the bytes.
    const kro::pcx_facts facts = kro::kroexaminepcx(data, size);
    FUZZ_CHECK(facts.loads == (b != nullptr));
    if (b) FUZZ_CHECK(facts.width == kro::krogetblockwidth(b) && facts.height == kro::krogetblockheight(b));
    if (facts.loads && facts.whole_rows == facts.height) {
        FUZZ_CHECK(facts.data_end >= 128 && facts.data_end <= size);
        FUZZ_CHECK(facts.marker == (facts.data_end < size && data[facts.data_end] == 12));
        FUZZ_CHECK(facts.whole_palette == (size - facts.data_end >= 769));
    }

    if (!b) {
        FUZZ_CHECK(!(header_ok && fits));  // a usable picture was refused
        FUZZ_CHECK(same_palette(pal, before));
        FUZZ_CHECK(kro::testing::live_blocks() == live);
        return 0;
    }
    FUZZ_CHECK(header_ok);
    FUZZ_CHECK(kro::testing::live_blocks() == live + 1);
    const std::int32_t width = kro::krogetblockwidth(b), height = kro::krogetblockheight(b);
    // The extents in 16 bits, as the format's words are: accepted reversed extents must
    // still give this size.
    FUZZ_CHECK(width == static_cast<std::int16_t>(w32) && height == static_cast<std::int16_t>(h32));
    FUZZ_CHECK(width >= 1 && height >= 1 && std::int64_t{width} * height + 4 <= kro::kMaxBlockBytes);
    const std::size_t bytes = static_cast<std::size_t>(width) * height + 4;

    const std::int32_t per_line = static_cast<std::uint16_t>(data[66] | (data[67] << 8));
    if (per_line <= width) {
        std::vector<std::uint8_t> pixels;
        kro::color model_pal[256];
        model_decode(data, size, width, height, pixels, model_pal);
        FUZZ_CHECK(std::memcmp(b + 4, pixels.data(), pixels.size()) == 0);
        FUZZ_CHECK(same_palette(pal, model_pal));
    }

    kro::color again[256];
    fill_pattern(again);
    kro::block b2;
    {
        fuzz::Scribble scribble;
        b2 = kro::kroloadpcx256(file.path(), again);
    }
    FUZZ_CHECK(b2 != nullptr);
    FUZZ_CHECK(std::memcmp(b, b2, bytes) == 0);
    FUZZ_CHECK(same_palette(pal, again));
    kro::krofreeblock(b2);

    kro::color untouched[256];
    fill_pattern(untouched);
    kro::testing::fail_allocation(1);
    kro::block b3 = kro::kroloadpcx256(file.path(), untouched);
    kro::testing::fail_allocation(0);
    FUZZ_CHECK(b3 == nullptr);
    FUZZ_CHECK(same_palette(untouched, before));

    kro::krofreeblock(b);
    FUZZ_CHECK(kro::testing::live_blocks() == live);
    return 0;
}
