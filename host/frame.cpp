/*
 * Takes views of the machine's video memory and DAC, and repacks DAC entries as 32-bit colours or
 * as plain bytes.
 */
#include "frame.h"

namespace host {

Frame current_frame() { return Frame{pc::video_memory(), pc::dac().entries(), pc::dac().version(), pc::frame_count()}; }

void dac_to_argb(const pc::Rgb* dac, std::uint32_t out[256]) {
    for (int i = 0; i < 256; ++i)
        out[i] = 0xFF000000u | (std::uint32_t{pc::dac_to_8bit(dac[i].r)} << 16) |
                 (std::uint32_t{pc::dac_to_8bit(dac[i].g)} << 8) | pc::dac_to_8bit(dac[i].b);
}

void pack_dac(const pc::Rgb* dac, std::uint8_t out[768]) {
    // Entry 255 fills bytes 765 to 767, the last of out.
    for (int i = 0; i < 256; ++i) {
        out[i * 3] = dac[i].r;
        out[i * 3 + 1] = dac[i].g;
        out[i * 3 + 2] = dac[i].b;
    }
}

}  // namespace host
