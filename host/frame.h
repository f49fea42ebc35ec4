// The seam between the machine and everything that shows or records it: one indexed
// frame (video memory and the DAC) and the one conversion of DAC entries to colours.
#pragma once

#include <cstdint>

#include "pc.h"

namespace host {

// What every backend and recorder sees at a kbhit and at the switch back to text mode.
struct Frame {
    const std::uint8_t* pixels;  // the 64000 bytes of video memory
    const pc::Rgb* dac;          // the 256 DAC entries, 6-bit
    std::uint64_t dac_version;   // Dac::version() at this moment
    std::uint64_t number;        // kbhit calls so far
};

// The machine's frame as it stands now (views into the machine, valid until it changes).
Frame current_frame();

// 0xAARRGGBB for each DAC entry (alpha 0xFF, colours by dac_to_8bit): the one RGB
// conversion every backend uses.
void dac_to_argb(const pc::Rgb* dac, std::uint32_t out[256]);

// The DAC as the dump and raw formats store it: r, g, b of entries 0..255, 6-bit, 768 bytes.
void pack_dac(const pc::Rgb* dac, std::uint8_t out[768]);

// Bytes of a dump: 64000 of video memory, then the packed DAC.
inline constexpr int kDumpBytes = pc::kVideoBytes + 768;

}  // namespace host
