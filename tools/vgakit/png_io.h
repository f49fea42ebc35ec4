// Indexed (palette) PNG images for vgakit's converters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vgakit {

// An 8-bit indexed picture: one palette index per pixel, row-major, and its palette as
// 8-bit r, g, b (entries past palette_size are 0).
struct IndexedImage {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::array<std::array<std::uint8_t, 3>, 256> palette{};
    int palette_size = 0;
};

// 6-bit DAC value to 8 bits by bit replication, and 8 bits to 6 by dropping the low two.
inline std::uint8_t six_to_eight(std::uint8_t v) { return static_cast<std::uint8_t>(((v & 63) << 2) | ((v & 63) >> 4)); }
inline std::uint8_t eight_to_six(std::uint8_t v) { return static_cast<std::uint8_t>(v >> 2); }

// Reads an indexed PNG (bit depth 1, 2, 4 or 8; smaller depths are unpacked to one byte
// a pixel). Any other kind of PNG, a damaged file, or one larger than max_pixels fails
// with a one-line message naming the file.
bool read_indexed_png(const std::string& path, IndexedImage& image, std::string& error,
                      std::size_t max_pixels = 1u << 24);
// The same from bytes in memory; name is used in messages.
bool read_indexed_png_memory(const std::uint8_t* data, std::size_t size, const std::string& name,
                             IndexedImage& image, std::string& error, std::size_t max_pixels = 1u << 24);
// Writes an 8-bit indexed PNG with a 256-entry palette; with sbit6, an sBIT chunk of 6
// (palettes that came from 6-bit DAC values).
bool write_indexed_png(const std::string& path, const IndexedImage& image, bool sbit6, std::string& error);

}  // namespace vgakit
