/*
 * Draws textured polygons in two passes that meet in the global span table. texturedpoly empties
 * the table, sends every edge through tpolyline to record where it crosses each row, then hands
 * each touched row to tmapline, which copies texels from textureimage into krogfx::abuf. The
 * emptying must come first, because tpolyline tells a row's first crossing from a later one only
 * by the marker. Both pointers must be set before a span is drawn, as neither is tested here.
 */
#include "tline.h"

#include <bit>
#include <cstring>

#include "krogfx.h"

namespace tline {

// Two texels go out as one 16-bit store, the first at the lower address.
static_assert(std::endian::native == std::endian::little, "the paired texel store assumes a little-endian host");

const std::uint8_t* textureimage = nullptr;
// Starts as zeros, and zero is not kEmpty: before the first texturedpoly, tpolyline would take
// every row as already having a first crossing.
texturerow texturepoint[200];

namespace {

constexpr std::int32_t kWidth = 320;
constexpr std::int32_t kHeight = 200;

// Texture row = bits 24..31 of the accumulator, texture column = bits 8..15.
inline std::uint32_t texel_index(std::uint32_t p) { return ((p >> 16) & 0xFF00u) | ((p >> 8) & 0x00FFu); }

}  // namespace

void tmapline(std::int16_t x1, std::int16_t tmapx1, std::int16_t tmapy1, std::int16_t x2, std::int16_t tmapx2,
              std::int16_t tmapy2, std::int16_t y) {
    if (x1 > x2) {
        std::int16_t t = x1;
        x1 = x2;
        x2 = t;
        t = tmapx1;
        tmapx1 = tmapx2;
        tmapx2 = t;
        t = tmapy1;
        tmapy1 = tmapy2;
        tmapy2 = t;
    }
    // The cast keeps the length in 16 bits: from -20000 to 20000 it is 40001, which wraps to
    // -25535 and draws nothing.
    std::int32_t length = static_cast<std::int16_t>(x2 - x1 + 1);
    if (length <= 0) return;
    std::int32_t deltax = static_cast<std::int16_t>(tmapx2 - tmapx1 + 1);
    std::int32_t deltay = static_cast<std::int16_t>(tmapy2 - tmapy1 + 1);
    // Texels 0 to 63 over 64 pixels give 64 * 256 / 64 = 256, one texel per pixel; 63 down to 0
    // gives -62 * 256 / 64 = -248. A negative step wraps to 16 bits, and adding it then counts
    // down.
    std::uint16_t xincr = static_cast<std::uint16_t>((deltax * 256) / length);
    std::uint16_t yincr = static_cast<std::uint16_t>((deltay * 256) / length);
    std::uint16_t xpos = static_cast<std::uint16_t>(tmapx1 * 256);
    std::uint16_t ypos = static_cast<std::uint16_t>(tmapy1 * 256);
    std::uint32_t p = (std::uint32_t{ypos} << 16) | xpos;
    const std::uint32_t s = (std::uint32_t{yincr} << 16) | xincr;

    // Clipping is per span, never per pixel. Skipping k pixels on the left advances the
    // accumulator by k steps at once (k * S mod 2^32 is k additions of S), so what stays
    // visible shows exactly the texels of the unclipped span.
    if (y < 0 || y >= kHeight) return;
    std::int32_t left = x1;
    if (left < 0) {
        std::int32_t skip = -left;
        if (skip >= length) return;
        p += s * static_cast<std::uint32_t>(skip);
        length -= skip;
        left = 0;
    }
    if (left >= kWidth) return;
    if (left + length > kWidth) length = kWidth - left;

    std::uint8_t* dest = krogfx::abuf + y * kWidth + left;
    const std::uint8_t* tex = textureimage;
    for (std::uint32_t pairs = static_cast<std::uint32_t>(length) >> 1; pairs != 0; --pairs) {
        std::uint8_t first = tex[texel_index(p)];
        p += s;
        std::uint8_t second = tex[texel_index(p)];
        p += s;
        std::uint16_t both = static_cast<std::uint16_t>(first | second << 8);
        // memcpy because dest may be an odd address, where a direct 16-bit store is not allowed.
        std::memcpy(dest, &both, 2);
        dest += 2;
    }
    if (length & 1) *dest = tex[texel_index(p)];
}

void tpolyline(std::int16_t x1, std::int16_t y1, std::int16_t tx1, std::int16_t ty1, std::int16_t x2, std::int16_t y2,
               std::int16_t tx2, std::int16_t ty2) {
    // Also keeps h below from being zero as a divisor.
    if (y1 == y2) return;
    if (y2 < y1) {
        std::int16_t t = x1;
        x1 = x2;
        x2 = t;
        t = y1;
        y1 = y2;
        y2 = t;
        t = tx1;
        tx1 = tx2;
        tx2 = t;
        t = ty1;
        ty1 = ty2;
        ty2 = t;
    }
    // Nothing here can overflow 32 bits: |x| stays below 2^15 * 256 plus two steps of at
    // most 2^16 * 256.
    const std::int32_t h = std::int32_t{y2} - y1;
    std::int32_t x = std::int32_t{x1} * 256;
    // Division drops the remainder: 10 columns over 3 rows step by 853, reaching 2559 and thus
    // column 9, not 10.
    const std::int32_t m = ((std::int32_t{x2} - x1) * 256) / h;
    std::int32_t xcoord = std::int32_t{tx1} * 256;
    const std::int32_t xstep = ((std::int32_t{tx2} - tx1) * 256) / h;
    std::int32_t ycoord = std::int32_t{ty1} * 256;
    const std::int32_t ystep = ((std::int32_t{ty2} - ty1) * 256) / h;

    x += m;
    // The counter is 32 bits wide so that it can pass a y2 of 32767 and end the loop.
    for (std::int32_t y = std::int32_t{y1} + 1; y <= y2; ++y) {
        if (y >= 0 && y < kHeight) {
            texturerow& row = texturepoint[y];
            std::int16_t sx = static_cast<std::int16_t>(x >> 8);
            std::int16_t u = static_cast<std::int16_t>(xcoord >> 8);
            std::int16_t v = static_cast<std::int16_t>(ycoord >> 8);
            // The first crossing need not be the left one; tmapline swaps the ends if necessary.
            // Later crossings overwrite each other, so only the last recorded one counts.
            if (row.startx == kEmpty) {
                row.startx = sx;
                row.x1 = u;
                row.y1 = v;
            } else {
                row.endx = sx;
                row.x2 = u;
                row.y2 = v;
            }
        }
        x += m;
        xcoord += xstep;
        ycoord += ystep;
    }
}

void texturedpoly(const tpoint* vertexlist, std::int16_t numvertex) {
    for (auto& row : texturepoint) row.startx = row.endx = kEmpty;
    if (numvertex >= 1) {
        for (std::int16_t i = 1; i < numvertex; ++i) {
            const tpoint& a = vertexlist[i - 1];
            const tpoint& b = vertexlist[i];
            tpolyline(a.x, a.y, a.sx, a.sy, b.x, b.y, b.sx, b.sy);
        }
        const tpoint& last = vertexlist[numvertex - 1];
        const tpoint& first = vertexlist[0];
        tpolyline(last.x, last.y, last.sx, last.sy, first.x, first.y, first.sx, first.sy);
    }
    for (std::int16_t row = 0; row < kHeight; ++row) {
        texturerow& r = texturepoint[row];
        if (r.startx == kEmpty) continue;
        // x2 and y2 may be left from an earlier polygon, but a one-pixel span reads only its
        // starting texel, so they do not show.
        if (r.endx == kEmpty) r.endx = r.startx;
        tmapline(r.startx, r.x1, r.y1, r.endx, r.x2, r.y2, row);
    }
}

void reset() {
    textureimage = nullptr;
    for (auto& row : texturepoint) row = texturerow{};
}

}  // namespace tline
