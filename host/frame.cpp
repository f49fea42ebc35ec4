/*
 * Wraps the machine's live memory and DAC in a Frame without copying, and converts DAC entries to
 * 32-bit colours or packed bytes.
 */
#include "frame.h"

namespace pc {

Frame current_frame() { return Frame{video_memory(), dac().entries(), dac().version(), frame_count()}; }

void dac_to_argb(const Rgb* dac, std::uint32_t out[256]) {
    for (int i = 0; i < 256; ++i)
        out[i] = 0xFF000000u | (std::uint32_t{dac_to_8bit(dac[i].r)} << 16) |
                 (std::uint32_t{dac_to_8bit(dac[i].g)} << 8) | dac_to_8bit(dac[i].b);
}

void pack_dac(const Rgb* dac, std::uint8_t out[768]) {
    // Values stay unscaled, unlike in dac_to_argb; entry 255 fills bytes 765 to 767.
    for (int i = 0; i < 256; ++i) {
        out[i * 3] = dac[i].r;
        out[i * 3 + 1] = dac[i].g;
        out[i * 3 + 2] = dac[i].b;
    }
}

}  // namespace pc
