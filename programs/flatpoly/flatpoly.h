// flatpoly: random triangles, each filled with one random palette index, through a
// per-row span table and the screen core's horizontal_line.
#pragma once

#include <cstdint>

namespace flatpoly {

// One vertex, in screen pixels.
struct point {
    std::int16_t x, y;
};

// A span-table entry that no edge has written.
inline constexpr std::int16_t marker = -16000;
inline constexpr int rows = 200;

// The program's vertex array; it writes and draws entries 0..2.
extern point poly[10];
// The span table, one entry per screen row, in edge order (not left to right): the
// first edge to reach a row writes startx, every later one endx.
extern std::int16_t startx[rows];
extern std::int16_t endx[rows];

// Walks the edge (x1, y1)-(x2, y2) downwards into the span table: every row below the
// upper end, down to and including the lower end's row, gets the edge's x there (8.8 fixed
// point, one step per row, floored); the upper end's own row is never written, rows
// outside 0..199 are skipped. A horizontal edge writes
// nothing. Any coordinates are accepted: differences are taken in 16 bits, as they wrap.
void polyline(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// Fills the closed polygon vertexlist[0 .. numvertex-1] with krogfx::currentcolor, one
// horizontal_line per touched row (so clipped to the screen core's tx..bx). The top row
// of the polygon is not filled, its bottom row is. vertexlist must hold numvertex
// entries; with fewer than two vertices nothing is filled and no vertex is read.
// Needs krogfx::setvga256 first.
void filledpoly(const point* vertexlist, std::int16_t numvertex);
// The program: a triangle per frame until a key, then text mode.
void main();

// Back to the state at program start (poly and the span table all zero). For tests.
void reset();

}  // namespace flatpoly
