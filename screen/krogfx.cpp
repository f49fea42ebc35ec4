/*
 * Keeps one module-wide drawing state and writes pixels straight into the buffer behind abuf, so
 * setvga256 has to run before anything is drawn. Mode changes go through the BIOS interrupt and
 * palette entries through the DAC ports.
 */
#include "krogfx.h"

#include <cstring>

#include "pc.h"

namespace krogfx {

std::uint8_t* abuf = nullptr;
std::int16_t tx = 0, ty = 0, bx = 0, by = 0;
std::uint8_t currentcolor = 0;

void setvideomode(std::int16_t mode) {
    pc::Regs regs;
    regs.ax = static_cast<std::uint16_t>(mode);
    pc::intr(0x10, &regs);
}

void setclipping(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    tx = x1;
    ty = y1;
    bx = x2;
    by = y2;
}

void drawcolor(std::uint8_t col) { currentcolor = col; }

void setvga256() {
    setvideomode(0x13);
    abuf = pc::video_memory();
    setclipping(0, 0, 319, 199);
}

void horizontal_line(std::int16_t x1, std::int16_t x2, std::int16_t y) {
    if (x1 > x2) {
        std::int16_t t = x1;
        x1 = x2;
        x2 = t;
    }
    if (x1 < tx) x1 = tx;
    if (x2 > bx) x2 = bx;
    std::int16_t length = static_cast<std::int16_t>(x2 - x1 + 1);
    // Clipping a run that lies off one side leaves its ends crossed: 330..340 against bx = 319
    // becomes 330..319, length -10.
    if (length <= 0) return;
    // A clip rectangle wider than the screen, or a row off it, must not write outside the buffer.
    std::int32_t start = std::int32_t{y} * 320 + x1;
    if (start < 0 || start + length > pc::kVideoBytes) return;
    std::memset(abuf + start, currentcolor, static_cast<std::size_t>(length));
}

void drawpixel(std::int16_t x, std::int16_t y, std::uint8_t col) {
    std::int32_t offset = std::int32_t{y} * 320 + x;
    // The unsigned cast covers both bounds in one test, as a negative offset turns into a huge
    // number.
    if (static_cast<std::uint32_t>(offset) < static_cast<std::uint32_t>(pc::kVideoBytes)) abuf[offset] = col;
}

void setpalette(std::uint8_t start, std::uint8_t finish, const color* pal) {
    // Needs more than 8 bits: entries 0..255 make 256.
    std::int16_t count = static_cast<std::int16_t>(finish - start + 1);
    const color* p = pal + start;
    if (count <= 0) return;
    // The DAC steps to the next entry after three data bytes, so the index is written once.
    pc::outportb(pc::kDacWriteIndex, start);
    for (; count > 0; --count, ++p) {
        pc::outportb(pc::kDacData, p->r);
        pc::outportb(pc::kDacData, p->g);
        pc::outportb(pc::kDacData, p->b);
    }
}

void reset() {
    abuf = nullptr;
    tx = ty = bx = by = 0;
    currentcolor = 0;
}

}  // namespace krogfx
