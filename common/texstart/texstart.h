// The start-up of the texture programs (twirl, pyramid): the texture and palette from
// tmap.raw, and the integer sine and cosine tables.
//
// tmap.raw has no header: 768 palette bytes (256 entries of r, g, b, 6-bit DAC values)
// then 256 rows of 256 texels, top row first. Only the first 768 + 65535 bytes are read:
// the last texel (column 255, row 255) is never read and stays 0, and anything after it
// is ignored. A shorter file fills what it reaches; the rest stays as it was (0 at start).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "krogfx.h"

namespace texstart {

inline constexpr std::size_t kPaletteBytes = 768;
inline constexpr std::size_t kTextureBytes = 65536;
// What load_pic reads at most: the palette and all texels but the last.
inline constexpr std::size_t kReadBytes = kPaletteBytes + kTextureBytes - 1;  // 66303

// The palette of the texture, as loaded (0 at start).
extern krogfx::color pal[256];
// The texture, texel (u, v) at v * 256 + u (0 at start). Byte 65535 is never written.
extern std::uint8_t thepic[kTextureBytes];
// Sine and cosine of whole degrees 0..359 scaled by 256, truncated toward zero.
extern std::int16_t isin[360];
extern std::int16_t icos[360];

// Fills pal then thepic from the first min(size, 66303) bytes of data, byte by byte;
// what size does not reach is left untouched. Any bytes and any size (data may be null
// when size is 0) are accepted: palette bytes are stored unchanged, not masked.
void fill_pic(const std::uint8_t* data, std::size_t size);

// Reads at most 66303 bytes from f (open, binary) as fill_pic would take them. Does not
// close f. A short file fills only what it holds; false when the stream reports a read
// error (what arrived before it is kept).
bool read_pic(std::FILE* f);

// What a tmap.raw of size bytes lacks, for its warning, or empty when it holds a whole
// texture file (66304 bytes; more is fine, the rest is ignored).
std::string shortfall(std::uintmax_t size);

// Warns through pc::warn when the regular file at path is shorter than a texture file
// (see shortfall; the line ends with the directory it was read from). Anything that is
// not a regular file is left to load_pic.
void check_pic(const std::string& path);

// Runs check_pic, then opens pc::data_path("tmap.raw") ("rb"), reads it with read_pic, closes it and uploads
// all 256 palette entries with krogfx::setpalette(0, 255, pal). When the file cannot be
// opened, or reading it fails (not merely ends early), it ends the program through
// pc::fail_data_file: "tmap.raw: cannot open: <reason> (looked in <dir>)" or "cannot
// read: ...". It never reads through an unopened file.
void load_pic();

// Fills isin[i] then icos[i] for i = 0..359: 256 * sin and cos of (i / 180) * 3.1415,
// all in double, truncated toward zero. Only icos[0] reaches 256.
void make_tables();

// Zeroes pal, thepic and the tables, as at program start. For tests.
void reset();

}  // namespace texstart
