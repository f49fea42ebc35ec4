// vgakit's indexed-PNG readers on any bytes. Beyond not crashing or leaking (libpng's
// error path is a longjmp):
// - a failure comes with a one-line message naming the file;
// - a picture read has a positive size within the pixel limit, one byte a pixel, at most
//   256 palette entries and zeros past them;
// - the file reader and the memory reader agree, and reading twice gives the same;
// - what write_indexed_png writes from it reads back the same;
// - read_picture_memory, which takes every kind of PNG, gives 4 bytes a pixel within the
//   limit, and for an indexed PNG the indexed reader's size and answer.
// Every input is read as it is and again with the CRC of each whole chunk made right, so
// that mutations get past libpng's checksums to the decoding behind them.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "png_io.h"

namespace {

constexpr std::size_t kLimit = std::size_t{1} << 24;  // the readers' default

bool same(const vgakit::IndexedImage& a, const vgakit::IndexedImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels && a.palette == b.palette &&
           a.palette_size == b.palette_size;
}

bool one_line_naming(const std::string& error, const std::string& name) {
    return !error.empty() && error.find('\n') == std::string::npos && error.find(name) != std::string::npos;
}

std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The input with the CRC of every chunk that lies wholly inside it recomputed.
std::vector<std::uint8_t> with_right_crcs(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> out(data, data + size);
    std::size_t at = 8;
    while (at + 12 <= size) {
        const std::uint32_t length = big_endian(data + at);
        if (length > size - at - 12) break;
        const auto crc = static_cast<std::uint32_t>(crc32(0, out.data() + at + 4, static_cast<uInt>(length + 4)));
        for (int i = 0; i < 4; ++i) out[at + 8 + length + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
        at += 12 + length;
    }
    return out;
}

void check_one(const std::uint8_t* data, std::size_t size) {
    static fuzz::MemFile file("png");
    static fuzz::MemFile written("png-written");
    file.fill(data, size);

    vgakit::IndexedImage image;
    std::string error;
    bool ok;
    {
        fuzz::Scribble scribble;
        ok = vgakit::read_indexed_png_memory(data, size, "input.png", image, error);
    }
    vgakit::IndexedImage from_file;
    std::string file_error;
    bool file_ok;
    {
        fuzz::Scribble scribble;
        file_ok = vgakit::read_indexed_png(file.path(), from_file, file_error);
    }
    FUZZ_CHECK(ok == file_ok);
    {
        fuzz::Scribble scribble;
        vgakit::Picture picture;
        std::string picture_error;
        if (vgakit::read_picture_memory(data, size, "input.png", picture, picture_error)) {
            const std::size_t n = std::size_t{picture.rgba.width} * picture.rgba.height;
            FUZZ_CHECK(n >= 1 && n <= kLimit && picture.rgba.rgba.size() == 4 * n);
            if (picture.indexed)
                FUZZ_CHECK(ok && picture.index.width == picture.rgba.width &&
                           picture.index.height == picture.rgba.height);
        } else {
            FUZZ_CHECK(one_line_naming(picture_error, "input.png"));
        }
    }
    if (!ok) {
        FUZZ_CHECK(one_line_naming(error, "input.png"));
        FUZZ_CHECK(one_line_naming(file_error, file.path()));
        return;
    }
    FUZZ_CHECK(same(image, from_file));
    FUZZ_CHECK(image.width >= 1 && image.height >= 1);
    const std::size_t pixels = std::size_t{image.width} * image.height;
    FUZZ_CHECK(pixels <= kLimit && image.pixels.size() == pixels);
    FUZZ_CHECK(image.palette_size >= 0 && image.palette_size <= 256);
    for (int i = image.palette_size; i < 256; ++i)
        FUZZ_CHECK(image.palette[i][0] == 0 && image.palette[i][1] == 0 && image.palette[i][2] == 0);

    // Writing compresses every pixel; keep the round trip to pictures a fuzzer's
    // iteration can afford.
    if (pixels > (std::size_t{1} << 20)) return;
    FUZZ_CHECK(vgakit::write_indexed_png(written.path(), image, false, error));
    vgakit::IndexedImage back;
    FUZZ_CHECK(vgakit::read_indexed_png(written.path(), back, error));
    FUZZ_CHECK(back.width == image.width && back.height == image.height && back.pixels == image.pixels);
    FUZZ_CHECK(back.palette == image.palette && back.palette_size == 256);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_one(data, size);
    const std::vector<std::uint8_t> fixed = with_right_crcs(data, size);
    if (size > 0 && std::memcmp(fixed.data(), data, size) != 0) check_one(fixed.data(), fixed.size());
    return 0;
}
