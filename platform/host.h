// The host around every program: like an emulator around a DOS program, it parses
// the executable's options, picks the backend (window or headless) and the recorders,
// runs the program on the emulated PC and reports. A program's executable is
//
//   int main(int argc, char** argv) { return pc::run(argc, argv, "twirl", twirl::main); }
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc.h"

namespace pc {

// What every backend and recorder sees at a kbhit and at the switch back to text mode.
struct Frame {
    const std::uint8_t* pixels;  // the 64000 bytes of video memory
    const Rgb* dac;              // the 256 DAC entries, 6-bit
    std::uint64_t dac_version;   // Dac::version() at this moment
    std::uint64_t number;        // kbhit calls so far
};

// 0xAARRGGBB for each DAC entry (alpha 0xFF), the one RGB conversion every backend uses.
void dac_to_argb(const Rgb* dac, std::uint32_t out[256]);

// Gets the same frames whichever backend runs: at every kbhit, and once at the end
// (the switch back to text mode, or the program returning without one).
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual void frame(const Frame&) {}
    virtual void finish(const Frame&) {}
    // After the run: empty, or a one-line message on what could not be written.
    virtual std::string error() const { return {}; }
};

// One way of showing the machine. frame() runs on the program's thread at every kbhit
// and must stay cheap; it may move waiting input into the key FIFO (pc::push_key).
class Backend {
public:
    virtual ~Backend() = default;
    // Runs body (the program) to its end; a window runs it on a second thread while
    // the calling thread owns the window. Exceptions from body reach the caller.
    virtual void execute(void (*body)()) = 0;
    virtual void frame(const Frame&) = 0;
    // getch found the FIFO empty: wait until a key is in it (window), or fail (headless).
    virtual void wait_for_key() = 0;
    // Mode 13h entered, or left for text mode.
    virtual void mode_changed(int mode) = 0;
};

// The host's options (every program's executable takes these; the program none).
struct Options {
    bool headless = false;
    std::vector<std::uint64_t> keys;   // --keys: kbhit call numbers, ascending
    std::uint64_t frames_every = 0;    // --frames N: a key at every N-th call
    std::string dump;                  // --dump FILE
    std::string screenshot;            // --screenshot FILE.png
    std::optional<long> clock;         // --clock SECONDS
    std::string data = ".";            // --data DIR
    bool bench = false;                // --bench
    int scale = 0;                     // --scale N (0: fit to the desktop)
    bool fullscreen = false;           // --fullscreen
    bool square_pixels = false;        // --square-pixels
    std::string record_gif;            // --record FILE.gif
    std::string record_raw;            // --record-raw FILE ("-": stdout)
    std::uint64_t every = 1;           // --every K
    double gif_fps = 0;                // --gif-fps F (0: 70, the mode's refresh rate)
    bool help = false;
};

// Parses argv[1..]. On a mistake returns false with a one-line message in error.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The help text that --help prints.
std::string usage(const char* program);

// Scripted keys: decides at each kbhit call whether one more key becomes waiting.
class KeySchedule {
public:
    KeySchedule() = default;
    KeySchedule(std::vector<std::uint64_t> calls, std::uint64_t every);
    // Call number n (from 1): true when a scripted key arrives at this call.
    bool key_at(std::uint64_t n);
    // True once every listed key has arrived (never with --frames).
    bool exhausted() const;
    bool active() const { return active_; }

private:
    std::vector<std::uint64_t> calls_;
    std::size_t next_ = 0;
    std::uint64_t every_ = 0;
    bool active_ = false;
};

// Writes 64000 bytes of video memory and 768 DAC bytes (r, g, b per entry): 64768 bytes.
// Returns false (errno set) when the file cannot be written completely.
bool write_dump(const std::string& path, const Frame& frame);

// Writes an 8-bit indexed PNG of the frame: the DAC by bit replication as its palette,
// pHYs 6:5 (the 4:3 shape of the mode), sBIT 6. Returns false with a message on failure.
bool write_png(const std::string& path, const Frame& frame, std::string& error);

// Makes the backend for these options; null with a message when none can be had
// (no display without --headless).
std::unique_ptr<Backend> make_window_backend(const Options& options, const char* name, std::string& error);

// Adds the recorders that the options ask for (GIF, raw stream). Returns false with a
// message when one cannot start (a file that cannot be created).
bool add_recorders(const Options& options, std::vector<std::unique_ptr<Recorder>>& out, std::string& error);

// Runs one program under the host; returns the exit status (0, 1 for a program
// failure, 2 for a usage mistake).
int run(int argc, char** argv, const char* name, void (*program)());

// The host's view of the current frame (video memory, DAC, frame count).
Frame current_frame();

}  // namespace pc
