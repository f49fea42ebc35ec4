/*
 * Draws 200 shrinking colour ramps per frame until a key is pressed. main picks one end index per
 * frame, and shadeline steps a fixed-point index across each row straight into krogfx::abuf.
 */
#include "shadeline3.h"

#include "krogfx.h"
#include "pc.h"

namespace shadeline3 {

void shadeline(std::int16_t x1, std::int16_t c1, std::int16_t x2, std::int16_t c2, std::int16_t y) {
    std::int16_t length = static_cast<std::int16_t>(x2 - x1 + 1);
    if (length <= 0) return;
    std::int16_t span = static_cast<std::int16_t>(c2 - c1 + 1);
    std::uint16_t acc = static_cast<std::uint16_t>(c1 * 256);
    // A falling ramp has a negative step, which works because the 16-bit sum wraps. For 0 to 255
    // over 320 pixels the step is 204, so the last pixel gets 254.
    std::uint16_t step = static_cast<std::uint16_t>((std::int32_t{span} * 256) / length);
    std::uint8_t* p = krogfx::abuf + std::int32_t{y} * 320 + x1;
    // Accumulator, pointer and count stay in registers; the store takes the high byte.
    for (std::uint16_t count = static_cast<std::uint16_t>(length); count != 0; --count) {
        *p++ = static_cast<std::uint8_t>(acc >> 8);
        acc = static_cast<std::uint16_t>(acc + step);
    }
}

void main() {
    krogfx::setvga256();
    do {
        std::int16_t col = static_cast<std::int16_t>(pc::rand() % 256);
        for (std::int16_t i = 0; i < 200; ++i) shadeline(0, 0, static_cast<std::int16_t>(319 - i), col, i);
    } while (!pc::kbhit());
    pc::getch();
    krogfx::setvideomode(3);
}

}  // namespace shadeline3
