// Palette cycling: the picture is drawn once, and from then on only the DAC changes.
// Every frame the 255 colours of entries 1..255 move up one place, so the bands of the
// picture seem to flow outwards although not one pixel of video memory is written again.
// A frame costs 766 port writes, whatever the size of the picture.
#include <mode13/krogfx.h>
#include <mode13/pc.h>
#include <mode13/run.h>

#include <cstdint>

namespace palettecycle {
namespace {

constexpr int kCycled = 255;  // entries 1..255 turn; entry 0 stays black

// One 6-bit intensity of a smooth cycle: up from 0 to 63 and back over kCycled steps.
std::uint8_t ramp(int t) {
    t %= kCycled;
    int v = t * 126 / kCycled;  // 0..125
    return static_cast<std::uint8_t>(v < 63 ? v : 126 - v);
}

// The three colour components a third of a cycle apart: a rainbow that closes on itself.
krogfx::color cycle[kCycled];

void make_cycle() {
    for (int i = 0; i < kCycled; ++i) cycle[i] = {ramp(i), ramp(i + 85), ramp(i + 170)};
}

// A zone plate: the colour index grows with the squared distance from the centre (rows
// counted 6/5 tall, as the monitor shows them), so the rings narrow outwards.
void draw_picture() {
    std::uint8_t* screen = pc::video_memory();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 320; ++x) {
            int dx = x - 160, dy = (y - 100) * 6 / 5;
            screen[y * 320 + x] = static_cast<std::uint8_t>(1 + ((dx * dx + dy * dy) >> 5) % kCycled);
        }
    }
}

// Entries 1..255 from the cycle, turned by shift: one index write to 3C8h, then red,
// green and blue of each entry to 3C9h, as the DAC takes them.
void upload(int shift) {
    pc::outportb(0x3C8, 1);
    for (int i = 0; i < kCycled; ++i) {
        const krogfx::color& c = cycle[(i + shift) % kCycled];
        pc::outportb(0x3C9, c.r);
        pc::outportb(0x3C9, c.g);
        pc::outportb(0x3C9, c.b);
    }
}

}  // namespace

// Mode 13h, the picture, then one turn of the palette a frame until a key other than Up
// (the rings flow outwards, as they start) or Down (inwards).
void main() {
    krogfx::setvga256();
    make_cycle();
    draw_picture();
    int shift = 0;
    int turn = kCycled - 1;  // each colour one entry further out
    for (;;) {
        upload(shift);
        shift = (shift + turn) % kCycled;
        if (!pc::kbhit()) continue;
        // An arrow key reads as two codes: 0, then its scan code.
        if (pc::getch() != pc::kExtendedKey) break;
        const int scan = pc::getch();
        if (scan == pc::kScanUp) turn = kCycled - 1;
        else if (scan == pc::kScanDown) turn = 1;
        else break;
    }
    krogfx::setvideomode(3);
}

}  // namespace palettecycle

int main(int argc, char** argv) { return host::run(argc, argv, "palettecycle", palettecycle::main); }
