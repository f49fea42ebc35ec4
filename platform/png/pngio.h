// Writing 8-bit indexed PNG files (libpng): the screenshots of the host and the pictures
// of vgakit go through this one writer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace pngio {

// One palette entry, 8 bits a component.
struct Rgb8 {
    std::uint8_t r, g, b;
};

// Chunks besides IHDR, PLTE and IDAT. Zeros leave a chunk out.
struct Extras {
    // sBIT: the significant bits of red, green and blue (1..8), e.g. 6 for palettes that
    // came from 6-bit DAC values.
    int sbit = 0;
    // pHYs with unit "unknown": the pixel aspect ratio as x : y pixels a unit (6 : 5 for
    // mode 13h on a 4:3 screen). Both must be non-zero to be written.
    std::uint32_t phys_x = 0, phys_y = 0;
    // tRNS: when true, palette entry 0 is fully transparent and every other entry opaque
    // (sprites, whose colour 0 the programs leave undrawn).
    bool transparent_0 = false;
};

// Writes a non-interlaced 8-bit indexed PNG of width x height pixels to f, and flushes
// it: rows[y] points at the width palette indices of row y. The PLTE chunk holds the first
// palette_count entries of palette (1..256). False with "cannot write PATH: reason" in error
// (path: how the messages name the file) when the arguments are inconsistent or writing
// fails. f is left open.
bool write_indexed(std::FILE* f, const std::string& path, std::uint32_t width, std::uint32_t height,
                   const std::uint8_t* const* rows, const Rgb8 (&palette)[256], int palette_count, const Extras& extras,
                   std::string& error);

// The same written whole to the file path, or not at all: a file that fails part way, or
// cannot be created ("cannot create PATH: reason"), leaves the old one as it was.
bool write_indexed(const std::string& path, std::uint32_t width, std::uint32_t height, const std::uint8_t* const* rows,
                   const Rgb8 (&palette)[256], int palette_count, const Extras& extras, std::string& error);

}  // namespace pngio
