/// \file
/// The screen core: the drawing state and primitives that the line, polygon and
/// texture programs share. State is module-level and public: rasterisers elsewhere
/// write the frame buffer through abuf themselves.
#pragma once

#include <cstdint>

namespace krogfx {

/// One palette entry: 6-bit DAC intensities.
struct color {
    /// red, green and blue, 0..63
    ///@{
    std::uint8_t r, g, b;
    ///@}
};

/// First byte of the current drawing buffer (320 x 200, pixel (x, y) at y * 320 + x).
/// Null until setvga256.
extern std::uint8_t* abuf;
/// Clip rectangle, inclusive. Only tx and bx are used (by horizontal_line).
///@{
extern std::int16_t tx, ty, bx, by;
///@}
/// The palette index horizontal_line fills with.
extern std::uint8_t currentcolor;

/// Sets the BIOS video mode (interrupt 10h, function 00h, AL = mode).
void setvideomode(std::int16_t mode);
/// Stores the clip rectangle unchanged: no ordering, no bounds.
void setclipping(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
/// currentcolor = col.
void drawcolor(std::uint8_t col);
/// Mode 13h, abuf = video memory, clip rectangle 0, 0, 319, 199.
void setvga256();
/// Fills row y from x1 to x2 (either order) with currentcolor, clipped to tx..bx; an
/// empty or wholly clipped run draws nothing. y is not tested: callers pass 0..199
/// (rows outside are ignored here rather than written outside the buffer).
void horizontal_line(std::int16_t x1, std::int16_t x2, std::int16_t y);
/// Stores col at abuf + y * 320 + x; no clipping (a position outside the buffer is ignored).
void drawpixel(std::int16_t x, std::int16_t y, std::uint8_t col);
/// Uploads entries start..finish of pal to the same DAC entries: one index write, then
/// r, g, b of each entry unchanged. Nothing happens when finish is below start.
void setpalette(std::uint8_t start, std::uint8_t finish, const color* pal);

/// Back to the state at program start (null abuf, zero clip rectangle and colour). For tests.
void reset();

}  // namespace krogfx
