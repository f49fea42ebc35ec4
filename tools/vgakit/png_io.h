// PNG pictures for vgakit's converters: indexed ones exactly as they are, any kind as
// RGBA, and writing indexed ones (through the shared writer).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgakit {

// 256 entries of 8-bit r, g, b.
using Palette8 = std::array<std::array<std::uint8_t, 3>, 256>;

// An 8-bit indexed picture: one palette index per pixel, row-major, and its palette as
// 8-bit r, g, b (entries past palette_size are 0).
struct IndexedImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    Palette8 palette{};
    int palette_size = 0;
};

// A picture as 8-bit sRGB red, green, blue and alpha (straight, not premultiplied), four
// bytes a pixel, row-major.
struct RgbaImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;
};

// A PNG of any kind as read: always as RGBA, and also as its indices and palette when the
// file is an indexed PNG (so that a picture that already fits a palette converts exactly).
struct Picture {
    RgbaImage rgba;
    bool indexed = false;
    IndexedImage index;
};

// 8 bits to the 6 of a DAC value by dropping the low two (the way back is pc::dac_to_8bit).
inline std::uint8_t eight_to_six(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 2); }

// The 8-bit colours the screen shows for a palette of 768 6-bit DAC values (r, g, b of
// entries 0..255, as the data files, kro::color arrays and the DAC hold them), each value
// widened with pc::dac_to_8bit.
Palette8 shown_palette(const std::uint8_t* dac);

// Reads an indexed PNG (bit depth 1, 2, 4 or 8; smaller depths are unpacked to one byte
// a pixel). Any other kind of PNG, a damaged file, or one larger than max_pixels fails
// with a one-line message naming the file.
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error,
                      std::size_t max_pixels = 1u << 24);
// The same from bytes in memory; name is used in messages.
bool read_indexed_png_memory(const std::uint8_t* data, std::size_t size, const std::string& name, IndexedImage& image,
                             std::string& error, std::size_t max_pixels = 1u << 24);
// Reads a PNG of any colour type and bit depth (grey, grey+alpha, RGB, RGBA, indexed with
// or without transparency; 16-bit ones are reduced to 8). Failures as read_indexed_png.
bool read_picture(const std::string& path, Picture& picture, std::string& error, std::size_t max_pixels = 1u << 24);
// The same from bytes in memory; name is used in messages.
bool read_picture_memory(const std::uint8_t* data, std::size_t size, const std::string& name, Picture& picture,
                         std::string& error, std::size_t max_pixels = 1u << 24);
// Writes an 8-bit indexed PNG with a 256-entry palette; with sbit6, an sBIT chunk of 6
// (palettes that came from 6-bit DAC values); with transparent_0, a tRNS chunk that makes
// entry 0 transparent (a sprite's colour 0).
bool write_indexed_png(const std::string& path, const IndexedImage& image, bool sbit6, std::string& error,
                       bool transparent_0 = false);

}  // namespace vgakit
