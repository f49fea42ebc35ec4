// Fitting any picture to 256 colours: mapping onto a given palette, and choosing a
// palette for pictures that come without one (libimagequant).
//
// Every palette here is as the data files hold it, 6-bit DAC values; colours are compared
// as the screen shows them, each value widened with pc::dac_to_8bit. A chosen 8-bit
// colour becomes 6-bit by dropping its low two bits (>> 2).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "png_io.h"

namespace vgakit {

// 256 entries of r, g, b, each 0..63.
using Palette6 = std::array<std::array<std::uint8_t, 3>, 256>;

// How a picture without a fitting palette is brought to 256 colours.
struct Fitting {
    // A sprite: pixels with alpha below 128 become colour 0, which the sprite programs
    // leave transparent, and no other pixel maps to it. Otherwise alpha is composited on
    // black and every entry may be used.
    bool sprite = false;
    // Floyd-Steinberg error diffusion instead of the plain nearest colour.
    bool dither = false;
    // A chosen palette leaves entry 0 black and chooses its colours in 1..255 (pixels may
    // still map to the black of entry 0): pyramid shows entry 0 of the texture's palette
    // around the pyramid.
    bool keep_black = false;
};

// The distance of two 8-bit colours that mapping minimises: squared differences weighted
// by the mean red ("redmean"), a cheap approximation of how far apart the eye sees them.
int colour_distance(const std::uint8_t a[3], const std::uint8_t b[3]);

// Each pixel of image as an index into palette: the entry at the least colour_distance
// (the lowest such index on ties), with fitting.dither the error of each pixel carried
// to its unvisited neighbours. Sprites search entries 1..255 only.
std::vector<std::uint8_t> map_to_palette(const RgbaImage& image, const Palette6& palette, const Fitting& fitting);

// A palette for all the pictures together, from their pixels (for sprites only the
// opaque ones). Sprites get at most 255 colours in entries 1..255 and entry 0 black;
// other pictures up to 256 from entry 0. Unused entries are black. False with a message
// when the quantizer fails.
bool choose_palette(const std::vector<const RgbaImage*>& pictures, const Fitting& fitting, Palette6& palette,
                    std::string& error);

// One palette for a scene of the sprite programs, whose background is shown with the
// sprites' palette: the frames' opaque pixels and the background (alpha laid on black)
// counted together, at most 255 colours in entries 1..255 and entry 0 black, which the
// frames' transparent pixels take (the background may map to it too). False with a
// message when the quantizer fails.
bool choose_scene_palette(const std::vector<const RgbaImage*>& frames, const RgbaImage& background, Palette6& palette,
                          std::string& error);

// Whether an indexed picture already is in palette: every entry its pixels use holds the
// same colour in 6 bits (its 8-bit value >> 2), so its indices can be kept as they are.
bool uses_palette(const IndexedImage& image, const Palette6& palette);

// An indexed PNG's palette as 6-bit values (>> 2).
Palette6 palette_of(const IndexedImage& image);

}  // namespace vgakit

namespace vgakit {

// What the converters' --palette FILE and --dither ask for.
struct FitOptions {
    bool has_palette = false;
    Palette6 palette{};  // with has_palette: the palette to map onto
    bool dither = false;
    bool keep_black = false;  // --keep-black: entry 0 black (see Fitting)
};

// Brings pictures to one 256-colour palette, choosing for them all together:
// - with options.has_palette, that palette; a picture that uses_palette keeps its indices,
//   any other is mapped onto it;
// - else, when every picture is indexed and each defines the same colours as the first
//   in the entries both define (and, with keep_black, its entry 0 is black), the first
//   one's palette and every index as it is;
// - else a palette chosen for all of them (choose_palette), and each mapped onto it.
// indices gets each picture's pixels in order. False with a message when no palette can
// be chosen.
bool fit_pictures(const std::vector<Picture>& pictures, const FitOptions& options, bool sprite, Palette6& palette,
                  std::vector<std::vector<std::uint8_t>>& indices, std::string& error);

}  // namespace vgakit
