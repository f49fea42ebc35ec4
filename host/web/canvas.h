// The page's canvas: a frame drawn as RGBA through the host's one DAC conversion, handed
// to the page with its colour indices and DAC.
#pragma once

#include <cstdint>

#include "frame.h"
#include "page.h"

namespace host::web {

class Canvas {
public:
    explicit Canvas(Page& page) : page_(page) {}
    // Draws frame on the page now.
    void draw(const host::Frame& frame);
    // Tells the page a counted frame's counts.
    void counts(std::uint64_t frame, const pc::Counts& row) { page_.counts(frame, row); }

private:
    Page& page_;
    std::uint8_t rgba_[pc::kVideoBytes * 4]{};
    std::uint32_t colors_[256]{};    // r g b a in memory order
    std::uint8_t dac_bytes_[768]{};  // the DAC as a dump stores it
    std::uint64_t dac_version_ = 0;
};

}  // namespace host::web
