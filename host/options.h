// The host's options: every program's executable takes these (the program itself none).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace pc {

struct Options {
    bool headless = false;
    std::vector<std::uint64_t> keys;  // --keys: kbhit call numbers, ascending
    std::uint64_t frames_every = 0;   // --frames N: a key at every N-th call
    std::string dump;                 // --dump FILE
    std::string screenshot;           // --screenshot FILE.png
    std::optional<long> clock;        // --clock SECONDS
    std::string data;                 // --data DIR (empty: the default places)
    bool bench = false;               // --bench
    int scale = 0;                    // --scale N (0: fit to the desktop)
    bool fullscreen = false;          // --fullscreen
    bool square_pixels = false;       // --square-pixels
    std::string record_gif;           // --record FILE.gif
    std::string record_raw;           // --record-raw FILE ("-": stdout)
    std::uint64_t every = 1;          // --every K
    double gif_fps = 0;               // --gif-fps F (0: 70, the mode's refresh rate)
    std::optional<double> fps;        // --fps N (0: unlimited; unset: 70 in a window, unlimited headless)
    std::string record_keys;          // --record-keys FILE
    std::string replay;               // --replay FILE
    bool help = false;
};

// Parses argv[1..]. On a mistake returns false with a one-line message in error.
bool parse_options(int argc, char** argv, Options& options, std::string& error);

// The pace a window runs at unless --fps says otherwise: the refresh rate of mode 13h.
inline constexpr double kWindowFps = 70;

// The pace these options ask for (0: unlimited).
inline double pace_of(const Options& o) { return o.fps ? *o.fps : (o.headless ? 0.0 : kWindowFps); }

// The help text that --help prints.
std::string usage(const char* program);

}  // namespace pc
