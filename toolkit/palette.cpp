// Palette and video mode: thin layers over the DAC ports and the BIOS video service.
#include "kro.h"
#include "pc.h"

namespace kro {

namespace {
// Moves palette entries between memory and the DAC ports and sends mode requests to BIOS interrupt
// 10h. The BIOS calls share one helper that loads AX and hands back the registers, from which the
// queries pick their answer.
pc::Regs video_service(std::uint16_t ax) {
    pc::Regs regs;
    regs.ax = ax;
    pc::intr(0x10, &regs);
    return regs;
}
}  // namespace

void krosetrgb(std::uint8_t index, std::uint8_t r, std::uint8_t g, std::uint8_t b, color* palette) {
    palette[index] = {r > 63 ? std::uint8_t{63} : r, g > 63 ? std::uint8_t{63} : g, b > 63 ? std::uint8_t{63} : b};
}

void krosetcolor(std::uint8_t colour) { currentcolor = colour; }

void krosetpalette(std::uint8_t start, std::uint8_t finish, const color* palette) {
    int count = finish - start + 1;
    if (count <= 0) return;
    pc::outportb(pc::kDacWriteIndex, start);
    // The DAC advances to the next entry after three data bytes, so start 10 and finish 12 need
    // one index write and nine data writes.
    for (const color* p = palette + start; count > 0; --count, ++p) {
        pc::outportb(pc::kDacData, p->r);
        pc::outportb(pc::kDacData, p->g);
        pc::outportb(pc::kDacData, p->b);
    }
}

void kroreadpalette(std::uint8_t start, std::uint8_t finish, color* palette) {
    pc::outportb(pc::kDacReadIndex, start);
    // The int counter can reach 256, so a finish of 255 still ends the loop.
    for (int i = start; i <= finish; ++i) {
        palette[i].r = pc::inportb(pc::kDacData);
        palette[i].g = pc::inportb(pc::kDacData);
        palette[i].b = pc::inportb(pc::kDacData);
    }
}

void vga256() {
    abuf = pc::video_memory();
    video_service(0x0013);
}

void krosetmode(std::int16_t mode) { video_service(static_cast<std::uint16_t>(mode)); }

int krogetmode() { return video_service(0x0F00).al(); }

int vgadetected() {
    const std::uint8_t code = video_service(0x1A00).bl();
    return code == 0x08 || code == 0x0C ? 1 : 0;
}

}  // namespace kro
