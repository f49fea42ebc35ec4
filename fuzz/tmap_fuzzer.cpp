// The tmap.raw reader of the texture programs (texstart::read_pic, through a real FILE)
// on any bytes, and on those bytes repeated to a length near the 66303-byte limit (so
// that every input also exercises the end of the texture). The palette receives bytes
// 0..767, the texture bytes 768..66302, each as far as the file reaches; everything the
// file does not reach keeps its value, texel 65535 is never written, and texstart's
// fill_pic gives the same from the bytes in memory.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "harness.h"
#include "texstart.h"

namespace {

constexpr std::uint8_t kPalFill = 0xC3, kPicFill = 0x3C;

void prefill() {
    std::memset(texstart::pal, kPalFill, sizeof texstart::pal);
    std::memset(texstart::thepic, kPicFill, sizeof texstart::thepic);
}

void check(const std::uint8_t* data, std::size_t size) {
    static_assert(sizeof texstart::pal == texstart::kPaletteBytes);
    static std::uint8_t pal[texstart::kPaletteBytes], pic[texstart::kTextureBytes];
    std::memset(pal, kPalFill, sizeof pal);
    std::memset(pic, kPicFill, sizeof pic);
    const std::size_t pal_bytes = std::min(size, texstart::kPaletteBytes);
    if (pal_bytes > 0) std::memcpy(pal, data, pal_bytes);
    if (size > texstart::kPaletteBytes)
        std::memcpy(pic, data + texstart::kPaletteBytes,
                    std::min(size, texstart::kReadBytes) - texstart::kPaletteBytes);
    FUZZ_CHECK(std::memcmp(texstart::pal, pal, sizeof pal) == 0);
    FUZZ_CHECK(std::memcmp(texstart::thepic, pic, sizeof pic) == 0);
    FUZZ_CHECK(texstart::thepic[texstart::kTextureBytes - 1] == kPicFill);
}

void read_and_check(fuzz::MemFile& file, const std::uint8_t* data, std::size_t size) {
    file.fill(data, size);
    prefill();
    std::FILE* f = std::fopen(file.path(), "rb");
    FUZZ_CHECK(f != nullptr);
    FUZZ_CHECK(texstart::read_pic(f));  // a memory file has no read errors
    std::fclose(f);
    check(data, size);

    prefill();
    texstart::fill_pic(data, size);
    check(data, size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemFile file("tmap");
    read_and_check(file, data, size);
    if (size == 0) return 0;
    std::vector<std::uint8_t> long_file(texstart::kReadBytes - 8 + size % 17);
    for (std::size_t i = 0; i < long_file.size(); ++i) long_file[i] = data[i % size];
    read_and_check(file, long_file.data(), long_file.size());
    return 0;
}
