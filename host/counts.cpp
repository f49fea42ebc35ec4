/*
 * Turns running totals of the machine's work into counts for each frame, log rows and a summary of
 * means. The difference between two successive snapshots is a frame's share. The log is opened,
 * given its rows and then closed; a failed row is remembered, stops further rows and makes closing
 * discard the output instead of committing it.
 */
#include "counts.h"

#include <cerrno>
#include <cstring>

namespace host {

namespace {

pc::Counts minus(const pc::Counts& a, const pc::Counts& b) {
    // The values are matched to the fields of pc::Counts by position, so their order here must
    // follow its declaration.
    return {a.video_written - b.video_written, a.video_read - b.video_read, a.port_writes - b.port_writes,
            a.port_reads - b.port_reads,       a.bios_calls - b.bios_calls, a.library_calls - b.library_calls};
}

}  // namespace

void FrameCounts::at_kbhit(std::uint64_t n) {
    const pc::Counts now = pc::counts();
    // The difference has to be taken before seen_ moves on: totals of 64000 and then 128000 give a
    // row of 64000.
    row_ = minus(now, seen_);
    seen_ = now;
    frame_ = n;
}

// The column order must stay that of the values in counts_line.
const char* counts_header() { return "frame,video_written,video_read,port_writes,port_reads,bios_calls,library_calls"; }

std::string counts_line(std::uint64_t frame, const pc::Counts& c) {
    // Seven numbers of at most 20 digits, six commas and the terminator need 147 bytes.
    char line[200];
    std::snprintf(line, sizeof line, "%llu,%llu,%llu,%llu,%llu,%llu,%llu", static_cast<unsigned long long>(frame),
                  static_cast<unsigned long long>(c.video_written), static_cast<unsigned long long>(c.video_read),
                  static_cast<unsigned long long>(c.port_writes), static_cast<unsigned long long>(c.port_reads),
                  static_cast<unsigned long long>(c.bios_calls), static_cast<unsigned long long>(c.library_calls));
    return line;
}

bool CountsLog::open(const std::string& path, std::string& error) {
    path_ = path;
    if (!out_.open(path, error)) return false;
    file_ = out_.stream();
    if (!file_ || std::fprintf(file_, "%s\n", counts_header()) < 0) {
        // A missing stream is reported as ENOMEM, without relying on errno. Clearing file_ below
        // turns later calls of row and close into no-ops.
        error = "cannot write " + path + ": " + std::strerror(file_ ? errno : ENOMEM);
        out_.discard();
        file_ = nullptr;
        return false;
    }
    return true;
}

void CountsLog::row(std::uint64_t n, const pc::Counts& counts) {
    // Stopping at the first failure keeps its message from being overwritten by a later one.
    if (!file_ || !error_.empty()) return;
    if (std::fprintf(file_, "%s\n", counts_line(n, counts).c_str()) < 0)
        error_ = "cannot write " + path_ + ": " + std::strerror(errno);
}

void CountsLog::close() {
    if (!file_) return;
    // Cleared before the output is settled, so a second close does nothing.
    file_ = nullptr;
    if (error_.empty()) out_.commit(error_);
    else out_.discard();
}

std::string counts_bench_lines(const char* name, const pc::Counts& total, std::uint64_t frames,
                               std::span<const Bus> buses) {
    if (frames == 0) return std::string(name) + ": no frame to count\n";
    const double f = static_cast<double>(frames);
    auto mean = [&](std::uint64_t v) { return static_cast<double>(v) / f; };
    char line[400];
    std::snprintf(line, sizeof line,
                  "%s: per frame %.1f bytes written to video memory, %.1f read, %.1f port writes, %.1f port reads, "
                  "%.2f BIOS calls, %.1f library calls\n",
                  name, mean(total.video_written), mean(total.video_read), mean(total.port_writes),
                  mean(total.port_reads), mean(total.bios_calls), mean(total.library_calls));
    // Reads and writes both cross the bus, so their sum is what is timed.
    return line + std::string(name) + ": the bus alone (a model of the bus, not of the CPU): " +
           bus_figures(mean(total.video_written + total.video_read), buses) + "\n";
}

}  // namespace host
