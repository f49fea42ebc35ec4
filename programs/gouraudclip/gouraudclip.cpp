#include "gouraudclip.h"

#include <utility>

#include "krogfx.h"
#include "pc.h"

namespace gouraudclip {

gpoint poly[10];
std::int16_t startx[rows];
std::int16_t startcol[rows];
std::int16_t endx[rows];
std::int16_t endcol[rows];

namespace {

// Edge attributes advance modulo 2^32: only edges tens of thousands of rows long with
// wrapped 16-bit differences ever get there, and they must not overflow a signed add.
std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void gpolyline(std::int16_t x1, std::int16_t y1, std::int16_t c1, std::int16_t x2, std::int16_t y2, std::int16_t c2) {
    if (y1 == y2) return;
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(c1, c2);
    }
    std::int32_t dy = static_cast<std::int16_t>(y2 - y1);
    std::int32_t x = std::int32_t{x1} * 256;
    std::int32_t mx = std::int32_t{static_cast<std::int16_t>(x2 - x1)} * 256 / dy;
    std::int32_t col = std::int32_t{c1} * 256;
    std::int32_t mc = std::int32_t{static_cast<std::int16_t>(c2 - c1)} * 256 / dy;
    x = add32(x, mx);  // the position leads; the colour stays one row behind
    for (std::int32_t y = std::int32_t{y1} + 1; y <= y2; ++y) {
        if (y >= 0 && y < rows) {
            std::int16_t pos = static_cast<std::int16_t>(x >> 8);
            std::int16_t index = static_cast<std::int16_t>(col >> 8);
            if (startx[y] == marker) {
                startx[y] = pos;
                startcol[y] = index;
            } else {
                endx[y] = pos;
                endcol[y] = index;
            }
        }
        x = add32(x, mx);
        col = add32(col, mc);
    }
}

void gouraudpoly(const gpoint* vertexlist, std::int16_t numvertex) {
    for (int row = 0; row < rows; ++row) {
        startx[row] = marker;
        endx[row] = marker;
    }
    // With fewer than two vertices the only edge would run from v[0] to itself.
    if (numvertex >= 2) {
        for (std::int16_t i = 1; i < numvertex; ++i) {
            const gpoint& a = vertexlist[i - 1];
            const gpoint& b = vertexlist[i];
            gpolyline(a.x, a.y, a.col, b.x, b.y, b.col);
        }
        const gpoint& last = vertexlist[numvertex - 1];
        const gpoint& first = vertexlist[0];
        gpolyline(last.x, last.y, last.col, first.x, first.y, first.col);
    }
    for (std::int16_t row = 0; row < rows; ++row) {
        if (startx[row] == marker) continue;
        // endcol stays stale here: a one-pixel run shows only its start index.
        if (endx[row] == marker) endx[row] = startx[row];
        gouraudline(startx[row], startcol[row], endx[row], endcol[row], row);
    }
}

void gouraudline(std::int16_t x1, std::int16_t c1, std::int16_t x2, std::int16_t c2, std::int16_t y) {
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(c1, c2);
    }
    // The step comes from the unclipped run. 32 bits so that no pair of 16-bit ends can
    // make the length wrap to 0 before the division.
    std::int32_t length = std::int32_t{x2} - x1 + 1;
    std::int16_t span = static_cast<std::int16_t>(c2 - c1 + 1);
    std::uint16_t acc = static_cast<std::uint16_t>(c1 * 256);
    std::uint16_t step = static_cast<std::uint16_t>(std::int32_t{span} * 256 / length);
    if (x2 > 319) x2 = 319;
    if (x1 < 0) {
        // One multiplication skips the hidden pixels; only its low 16 bits matter.
        std::uint32_t hidden = static_cast<std::uint32_t>(-std::int32_t{x1});
        acc = static_cast<std::uint16_t>(acc + static_cast<std::uint16_t>(hidden * step));
        x1 = 0;
    }
    length = std::int32_t{x2} - x1 + 1;
    if (length <= 0) return;
    std::int32_t start = std::int32_t{y} * 320 + x1;
    if (start < 0 || start + length > pc::kVideoBytes) return;
    std::uint8_t* p = krogfx::abuf + start;
    for (std::int32_t count = length; count != 0; --count) {
        *p++ = static_cast<std::uint8_t>(acc >> 8);
        acc = static_cast<std::uint16_t>(acc + step);
    }
}

void main() {
    krogfx::setvga256();
    do {
        for (int i = 0; i < 3; ++i) {
            poly[i].x = static_cast<std::int16_t>(pc::rand() % 960 - 320);
            poly[i].y = static_cast<std::int16_t>(pc::rand() % 600 - 200);
            poly[i].col = static_cast<std::uint8_t>(pc::rand() % 256);
        }
        gouraudpoly(poly, 3);
    } while (!pc::kbhit());
    pc::getch();
    krogfx::setvideomode(3);
}

void reset() {
    for (auto& p : poly) p = gpoint{};
    for (int row = 0; row < rows; ++row) {
        startx[row] = 0;
        startcol[row] = 0;
        endx[row] = 0;
        endcol[row] = 0;
    }
}

}  // namespace gouraudclip
