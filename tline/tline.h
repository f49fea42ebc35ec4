/// \file
/// The texture mapper: polygons whose vertices carry texture coordinates, drawn by
/// walking every edge into a per-row span table (texturepoint) and filling each row's
/// span with texels interpolated linearly between its ends (no perspective). It writes
/// through krogfx::abuf, which must point at a 320 x 200 drawing buffer.
///
/// Fixed point: edges hold screen x and both texture coordinates as 32-bit values with 8
/// fraction bits; spans hold texture column and row as 16-bit 8.8 values packed into one
/// 32-bit accumulator, so the texture wraps every 256 texels in both directions.
///
/// Bounds: the texture programs only pass vertices with x in 0..319. For anything else
/// the mapper still never writes outside the 64000-byte buffer: rows outside 0..199 are
/// skipped, and a span reaching left of column 0 or right of column 319 is clipped to the
/// screen, each pixel that remains showing the texel it would show on the unclipped span.
///
/// Not re-entrant: the span table and the texture pointer are module globals.
#pragma once

#include <cstdint>

namespace tline {

/// One polygon vertex: screen position in pixels (x right, y down) and the texture column
/// and row it shows, in whole texels (only the low 8 bits choose the texel).
struct tpoint {
    /// screen x and y, texture column and row
    ///@{
    std::int16_t x, y, sx, sy;
    ///@}
};

/// One row of the span table: the screen x of the first edge crossing recorded for the
/// row (startx) and of the latest later one (endx), each with the texture column and row
/// there. kEmpty in startx/endx means no crossing yet.
struct texturerow {
    /// both ends' x, texture column and row at each
    ///@{
    std::int16_t startx, endx, x1, y1, x2, y2;
    ///@}
};

/// The row-empty marker (bit pattern 0xC180).
inline constexpr std::int16_t kEmpty = -16000;

/// The texture: 256 rows of 256 palette indices, texel (column c, row r) at r * 256 + c.
/// All 65536 bytes may be read. Borrowed: the caller sets it before the first polygon and
/// keeps it alive; the mapper never frees it.
extern const std::uint8_t* textureimage;

/// The span table, record i for screen row i. texturedpoly resets only startx and endx of
/// every row; the texture fields keep what an earlier polygon left until overwritten.
extern texturerow texturepoint[200];

/// Draws one polygon of numvertex vertices (read only) in boundary order, either winding:
/// resets the span table, records the edges 0-1, 1-2, ..., then the closing edge back to
/// vertex 0, and draws every touched row 0..199 as one span from its first to its last
/// crossing. A row with one crossing draws one pixel. The top row of a polygon is never
/// drawn, its bottom row is. Fewer than two vertices (or numvertex <= 0), or all vertices
/// on one row, draw nothing.
void texturedpoly(const tpoint* vertexlist, std::int16_t numvertex);

/// Records the edge from (x1, y1) with texel (tx1, ty1) to (x2, y2) with texel (tx2, ty2)
/// into texturepoint, walking it downwards: it owns the rows strictly below its upper end
/// down to and including its lower end, skipping (but still stepping through) rows outside
/// 0..199. Screen x is advanced one step before the first row, the texture coordinates are
/// not, so they run one row behind. A horizontal edge records nothing.
void tpolyline(std::int16_t x1, std::int16_t y1, std::int16_t tx1, std::int16_t ty1, std::int16_t x2, std::int16_t y2,
               std::int16_t tx2, std::int16_t ty2);

/// Draws the span of row y from screen x x1 to x2 inclusive (either order), its texture
/// running from (tmapx1, tmapy1) at x1 towards (tmapx2, tmapy2) at x2. Both steps divide
/// (end - start + 1) * 256 by the length, the +1 taken whatever the sign, and one 32-bit
/// addition advances both coordinates, so a carry out of the column's half nudges the row.
/// A length that is not positive in 16 bits draws nothing; a row outside 0..199 draws
/// nothing; columns outside 0..319 are clipped as described above.
void tmapline(std::int16_t x1, std::int16_t tmapx1, std::int16_t tmapy1, std::int16_t x2, std::int16_t tmapx2,
              std::int16_t tmapy2, std::int16_t y);

/// Back to the state at program start: no texture, every span table field 0. For tests.
void reset();

}  // namespace tline
