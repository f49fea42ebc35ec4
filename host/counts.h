// A counted run's figures (a counted build: pc::counted_build()): the work of each frame,
// as --record-counts writes it, --bench sums it up and the window and the page show it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <string>

#include "bus.h"
#include "output_file.h"
#include "pc.h"

namespace host {

// The counts frame by frame. Frame n's row is what the program did after kbhit call n - 1
// returned, up to call n (frame 1: from the start of the run).
class FrameCounts {
public:
    // At kbhit call n: takes frame n's row from the machine's counts.
    void at_kbhit(std::uint64_t n);
    // The row of the last frame (zero before the first kbhit).
    const pc::Counts& row() const { return row_; }
    // Its number (0 before the first kbhit).
    std::uint64_t frame() const { return frame_; }
    // Everything up to the last kbhit.
    const pc::Counts& total() const { return seen_; }

private:
    pc::Counts seen_{}, row_{};
    std::uint64_t frame_ = 0;
};

// The header of the counts file, without its newline:
// frame,video_written,video_read,port_writes,port_reads,bios_calls,library_calls
const char* counts_header();
// One row of it, without its newline.
std::string counts_line(std::uint64_t frame, const pc::Counts& row);

// --record-counts FILE: the header, then one row a frame, written as the run goes to a
// temporary file beside its name, which it takes at close(). One destroyed unclosed (a
// failed run) is dropped, the old file left as it was.
class CountsLog {
public:
    // Creates path's temporary file and writes the header. False with a one-line message
    // when it cannot.
    bool open(const std::string& path, std::string& error);
    // Writes frame n's row.
    void row(std::uint64_t n, const pc::Counts& counts);
    // Finishes the file, which takes its name; error() then says whether anything failed.
    void close();
    // Empty, or "cannot write PATH: reason".
    const std::string& error() const { return error_; }

private:
    outfile::OutputFile out_;
    std::FILE* file_ = nullptr;  // out_'s stream
    std::string path_, error_;
};

// The --bench lines of a counted run of `name`: the means per frame over `frames` frames,
// then what the video-memory traffic takes on each bus (a model of the bus alone). Each
// line ends in a newline.
std::string counts_bench_lines(const char* name, const pc::Counts& total, std::uint64_t frames,
                               std::span<const Bus> buses);

}  // namespace host
