// Indexed PNG pictures of a frame (--screenshot, F12).
#pragma once

#include <string>

#include "frame.h"
#include "output_file.h"

namespace host {

// Writes an 8-bit indexed PNG of the frame, whole or not at all: the DAC by bit
// replication as its palette, pHYs 6:5 (the 4:3 shape of the mode), sBIT 6. Returns false
// with a one-line message on failure, the old file then left as it was.
bool write_png(const std::string& path, const Frame& frame, std::string& error);

// The same to out, opened before (--screenshot at the end of a run), which then takes its
// name; a failure discards it.
bool write_png(outfile::OutputFile& out, const Frame& frame, std::string& error);

}  // namespace host
