// Indexed PNG pictures of a frame (--screenshot, F12).
#pragma once

#include <string>

#include "frame.h"

namespace host {

// Writes an 8-bit indexed PNG of the frame: the DAC by bit replication as its palette,
// pHYs 6:5 (the 4:3 shape of the mode), sBIT 6. Returns false with a message on failure.
bool write_png(const std::string& path, const Frame& frame, std::string& error);

}  // namespace host
