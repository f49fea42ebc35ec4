// krosavepcx256 then kroloadpcx256 on pictures made from the input: the first two words
// choose the width and height (any block up to the size limit), the next 768 bytes the
// palette, the rest (repeated) the pixels. Checks:
// - the file written is byte for byte what the format's encoding rules give, with the
//   writer's start header;
// - it loads back as the same block, and the palette as its low 6 bits;
// - a second save, after that load, writes the same file again (the header buffer now
//   holds the loaded file's header, which is the one written).
#include <cstdint>
#include <cstring>
#include <vector>

#include "harness.h"
#include "kro.h"
#include "kro_testing.h"

namespace {

void put(std::vector<std::uint8_t>& out, std::size_t at, std::int32_t v) {
    out[at] = static_cast<std::uint8_t>(v & 0xFF);
    out[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

std::vector<std::uint8_t> model_file(const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                     const kro::color* palette) {
    std::vector<std::uint8_t> out(128, 0);
    out[0] = 10, out[1] = 5, out[2] = 1, out[3] = 8;
    put(out, 8, width - 1);
    put(out, 10, height - 1);
    put(out, 12, 75);
    put(out, 14, 75);
    out[64] = 0x13, out[65] = 1;
    put(out, 66, width);
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* p = pixels + static_cast<std::size_t>(r) * width;
        std::int32_t i = 0;
        while (i < width) {
            std::int32_t j = 0;
            for (std::int32_t k = i; k + 1 < width && p[k] == p[k + 1] && j < 63; ++k) ++j;
            if (j >= 1) {
                out.push_back(static_cast<std::uint8_t>(0xC0 + j));
                out.push_back(p[i]);
                i += j;
            } else {
                if (p[i] >= 0xC0) out.push_back(0xC1);
                out.push_back(p[i]);
                ++i;
            }
        }
    }
    out.push_back(12);
    for (int i = 0; i < 256; ++i) {
        out.push_back(static_cast<std::uint8_t>(palette[i].r << 2));
        out.push_back(static_cast<std::uint8_t>(palette[i].g << 2));
        out.push_back(static_cast<std::uint8_t>(palette[i].b << 2));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemFile file("pcx-roundtrip");
    if (size < 4) return 0;
    const std::int32_t w16 = data[0] | (data[1] << 8), h16 = data[2] | (data[3] << 8);
    const std::int32_t width = 1 + w16 % 32767;
    const std::int32_t most_rows = (kro::kMaxBlockBytes - 4) / width;
    const std::int32_t height = 1 + h16 % (most_rows < 32767 ? most_rows : 32767);
    std::size_t at = 4;

    kro::color palette[256]{};
    for (int i = 0; i < 256; ++i) {
        std::uint8_t* c[3] = {&palette[i].r, &palette[i].g, &palette[i].b};
        for (auto* p : c) *p = at < size ? data[at++] : 0;
    }
    std::vector<std::uint8_t> block(static_cast<std::size_t>(width) * height + 4, 0);
    block[0] = static_cast<std::uint8_t>(width & 0xFF), block[1] = static_cast<std::uint8_t>(width >> 8);
    block[2] = static_cast<std::uint8_t>(height & 0xFF), block[3] = static_cast<std::uint8_t>(height >> 8);
    if (at < size)
        for (std::size_t i = 4, k = at; i < block.size(); ++i, k = k + 1 < size ? k + 1 : at) block[i] = data[k];

    kro::reset();
    const long live = kro::testing::live_blocks();
    FUZZ_CHECK(kro::krosavepcx256(file.path(), block.data(), palette));
    const std::vector<std::uint8_t> written = file.contents();
    FUZZ_CHECK(written == model_file(block.data() + 4, width, height, palette));

    kro::color loaded_palette[256];
    kro::block loaded;
    {
        fuzz::Scribble scribble;
        loaded = kro::kroloadpcx256(file.path(), loaded_palette);
    }
    FUZZ_CHECK(loaded != nullptr);
    FUZZ_CHECK(std::memcmp(loaded, block.data(), block.size()) == 0);
    for (int i = 0; i < 256; ++i)
        FUZZ_CHECK(loaded_palette[i].r == (palette[i].r & 63) && loaded_palette[i].g == (palette[i].g & 63) &&
                   loaded_palette[i].b == (palette[i].b & 63));

    FUZZ_CHECK(kro::krosavepcx256(file.path(), loaded, loaded_palette));
    FUZZ_CHECK(file.contents() == written);
    kro::krofreeblock(loaded);
    FUZZ_CHECK(kro::testing::live_blocks() == live);
    return 0;
}
