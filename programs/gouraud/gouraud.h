// gouraud: random Gouraud-shaded triangles on the screen, the palette index of each
// vertex interpolated along the edges and across every row.
#pragma once

#include <cstdint>

namespace gouraud {

// One vertex, in screen pixels, with its palette index.
struct gpoint {
    std::int16_t x, y;
    std::uint8_t col;
};

// A startx or endx entry that no edge has written.
inline constexpr std::int16_t marker = -16000;
inline constexpr int rows = 200;

// The program's vertex array; it writes and draws entries 0..2.
extern gpoint poly[10];
// The span table, one entry per screen row, in edge order (not left to right): the first
// edge to reach a row writes startx/startcol, every later one endx/endcol. Only the x
// arrays are preset to the marker for each polygon; the colours keep old values.
extern std::int16_t startx[rows];
extern std::int16_t startcol[rows];
extern std::int16_t endx[rows];
extern std::int16_t endcol[rows];

// Walks the edge (x1, y1, index c1)-(x2, y2, index c2) downwards into the span table:
// every row below the upper end, down to and including the lower end's row, gets the
// edge's x there and the index of one row earlier (8.8 fixed point, floored), so the first
// row gets exactly the upper end's index and the last row one step short of the lower
// end's. The upper end's own row is never written, rows outside 0..199 are skipped, a
// horizontal edge writes nothing. Differences are taken in 16 bits, as they wrap.
void gpolyline(std::int16_t x1, std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2, std::int16_t c2);
// Draws the closed polygon vertexlist[0 .. numvertex-1], one gouraudline per touched row.
// The top row of the polygon is not drawn, its bottom row is. vertexlist must hold
// numvertex entries; with fewer than two vertices nothing is drawn and no vertex is read.
// Needs krogfx::setvga256 first; vertices are expected on the screen (nothing is clipped).
void gouraudpoly(const gpoint* vertexlist, std::int16_t numvertex);
// Draws row y from x1 with index c1 to x2 with index c2 (either order; each index stays
// at its own end), left to right: indices step by (c2 - c1 + 1) * 256 / length in 8.8
// fixed point, wrapping modulo 256. No clipping: x1 > 319 runs on into the next row. A run
// that would reach outside the 320 x 200 buffer at krogfx::abuf is not drawn at all.
void gouraudline(std::int16_t x1, std::int16_t c1, std::int16_t x2, std::int16_t c2, std::int16_t y);
// The program: a triangle per frame until a key, then text mode.
void main();

// Back to the state at program start (poly and all four span arrays zero). For tests.
void reset();

}  // namespace gouraud
