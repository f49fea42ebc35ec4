// The dump of a frame (--dump): 64000 bytes of video memory, then the DAC as 256 x r, g, b.
#pragma once

#include <cstdio>
#include <string>

#include "frame.h"
#include "output_file.h"

namespace host {

// Writes the 64768 bytes of the frame's dump to f. Returns false (errno set) when a write
// fails; f is left open.
bool write_dump(std::FILE* f, const Frame& frame);

// --dump FILE: the file is checked and opened before the program starts, and written whole
// at the end (or not at all, the old file then left as it was).
class DumpFile {
public:
    // Opens path for the dump. False with "cannot create PATH: reason".
    bool open(const std::string& path, std::string& error) { return out_.open(path, error); }
    // Writes the frame's dump and gives the file its name: empty, or the one-line message
    // "cannot write PATH: reason". Nothing (and empty) when it was not opened.
    std::string write(const Frame& frame);

private:
    outfile::OutputFile out_;
};

}  // namespace host
