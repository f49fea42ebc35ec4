// The dump of a frame (--dump): 64000 bytes of video memory, then the DAC as 256 x r, g, b.
#pragma once

#include <string>

#include "frame.h"

namespace host {

// Writes the 64768 bytes of the frame's dump to path. Returns false (errno set) when the
// file cannot be written completely.
bool write_dump(const std::string& path, const Frame& frame);

// --dump at the end of a run: writes the frame's dump to path (nothing when path is
// empty); empty, or the one-line message "cannot write PATH: reason".
std::string dump_at_end(const std::string& path, const Frame& frame);

}  // namespace host
