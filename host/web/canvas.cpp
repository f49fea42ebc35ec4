/*
 * Turns a frame's colour indices into RGBA through a 256-entry table that is kept between frames
 * and rebuilt only when the DAC version changes.
 */
#include "canvas.h"

#include <cstring>

namespace host::web {

void Canvas::draw(const host::Frame& frame) {
    if (frame.dac_version != dac_version_) {
        std::uint32_t argb[256];
        host::dac_to_argb(frame.dac, argb);
        for (int i = 0; i < 256; ++i) {
            // Bytes are taken out by shifts, so their order in memory doesn't depend on
            // endianness: 0xFF102030 becomes 10 20 30 FF.
            std::uint8_t bytes[4] = {static_cast<std::uint8_t>(argb[i] >> 16), static_cast<std::uint8_t>(argb[i] >> 8),
                                     static_cast<std::uint8_t>(argb[i]), static_cast<std::uint8_t>(argb[i] >> 24)};
            std::memcpy(&colors_[i], bytes, 4);
        }
        host::pack_dac(frame.dac, dac_bytes_);
        dac_version_ = frame.dac_version;
    }
    std::uint8_t* out = rgba_;
    // Each index is one byte, so it can't run past the 256 colours.
    for (int i = 0; i < pc::kVideoBytes; ++i, out += 4) std::memcpy(out, &colors_[frame.pixels[i]], 4);
    page_.draw(rgba_, frame.pixels, dac_bytes_, frame.number);
}

}  // namespace host::web
