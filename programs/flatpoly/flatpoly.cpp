#include "flatpoly.h"

#include <utility>

#include "krogfx.h"
#include "pc.h"

namespace flatpoly {

point poly[10];
std::int16_t startx[rows];
std::int16_t endx[rows];

namespace {

// Edge positions advance modulo 2^32: only edges tens of thousands of rows long with
// wrapped 16-bit differences ever get there, and they must not overflow a signed add.
std::int32_t add32(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

void polyline(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (y1 == y2) return;
    if (y2 < y1) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    std::int32_t x = std::int32_t{x1} * 256;
    std::int16_t dx = static_cast<std::int16_t>(x2 - x1);
    std::int16_t dy = static_cast<std::int16_t>(y2 - y1);
    std::int32_t m = std::int32_t{dx} * 256 / std::int32_t{dy};
    x = add32(x, m);  // one step ahead: the upper end's row is not written
    for (std::int32_t y = std::int32_t{y1} + 1; y <= y2; ++y) {
        if (y >= 0 && y < rows) {
            std::int16_t pos = static_cast<std::int16_t>(x >> 8);
            if (startx[y] == marker) startx[y] = pos;
            else endx[y] = pos;
        }
        x = add32(x, m);
    }
}

void filledpoly(const point* vertexlist, std::int16_t numvertex) {
    for (int row = 0; row < rows; ++row) {
        startx[row] = marker;
        endx[row] = marker;
    }
    // With fewer than two vertices the only edge would run from v[0] to itself.
    if (numvertex >= 2) {
        for (std::int16_t i = 1; i < numvertex; ++i)
            polyline(vertexlist[i - 1].x, vertexlist[i - 1].y, vertexlist[i].x, vertexlist[i].y);
        const point& last = vertexlist[numvertex - 1];
        polyline(last.x, last.y, vertexlist[0].x, vertexlist[0].y);
    }
    for (std::int16_t row = 0; row < rows; ++row) {
        if (startx[row] == marker) continue;
        if (endx[row] == marker) endx[row] = startx[row];
        krogfx::horizontal_line(startx[row], endx[row], row);
    }
}

void main() {
    krogfx::setvga256();
    do {
        for (int i = 0; i < 3; ++i) {
            poly[i].x = static_cast<std::int16_t>(pc::rand() % 320);
            poly[i].y = static_cast<std::int16_t>(pc::rand() % 200);
        }
        krogfx::drawcolor(static_cast<std::uint8_t>(pc::rand() % 256));
        filledpoly(poly, 3);
    } while (!pc::kbhit());
    pc::getch();
    krogfx::setvideomode(3);
}

void reset() {
    for (auto& p : poly) p = point{};
    for (int row = 0; row < rows; ++row) {
        startx[row] = 0;
        endx[row] = 0;
    }
}

}  // namespace flatpoly
