// The host's options: every program's executable takes these (the program itself none).
// They are listed once, in option_table(), with what each host can do with them; the
// parser, --help and the README's table are all made from it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace host {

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
    std::string caption;              // --caption TEXT: added to the window's title
    std::string record_gif;           // --record FILE.gif
    std::string record_raw;           // --record-raw FILE ("-": stdout)
    std::uint64_t every = 1;          // --every K
    double gif_fps = 0;               // --gif-fps F (0: unset)
    std::optional<double> fps;        // --fps N (0: unlimited; unset: 70 in a window, unlimited headless)
    std::string record_keys;          // --record-keys FILE
    std::string replay;               // --replay FILE
    std::uint64_t stop_at = 0;        // --stop-at N: the page's "go to frame" (0: none)
    bool help = false;
    bool help_markdown = false;  // --help-markdown: the options as the README's table
};

// The ways a program runs: a window or headless (the native executable), on a page or
// under node (the browser's module). Bits, so that an option says where it is taken.
enum Host : unsigned {
    kWindow = 1,
    kHeadless = 2,
    kPage = 4,
    kNode = 8,
    kEveryHost = kWindow | kHeadless | kPage | kNode,
};

// Which executable parses: the native one (window, or headless with --headless) or the
// browser's module (on a page when there is one and --headless is not given, else node).
struct HostFamily {
    bool web = false;
    bool page = false;  // the module runs in a page
};

// The host that options run on in that family.
Host host_of(const Options& options, HostFamily family);

// One option: its name, its value's name (null for a flag), the hosts that take it, a
// line (or lines, split at '\n') for --help, and its meaning for the README.
struct OptionRow {
    const char* name;
    const char* value;
    unsigned hosts;
    const char* help;     // null: not listed (--help-markdown)
    const char* meaning;  // Markdown
    // Stores value (empty for a flag) in options; false with a one-line message.
    bool (*set)(const char* name, const std::string& value, Options& options, std::string& error);
};

// Every option, in the order --help lists them.
std::span<const OptionRow> option_table();

// Parses argv[1..] for a host of family. On a mistake (including an option the host it
// runs on cannot honour, two outputs on one file, or an output to standard output beside
// other text there) returns false with a one-line message in error.
bool parse_options(int argc, char** argv, Options& options, std::string& error, HostFamily family = {});

// The pace a window runs at unless --fps says otherwise: the refresh rate of mode 13h.
inline constexpr double kWindowFps = 70;

// The largest frame number an option or a key log may name: the largest whole number a
// key log keeps exactly in every reader of it (2^53 - 1, a double's, as JavaScript reads it).
inline constexpr std::uint64_t kMaxFrame = (std::uint64_t{1} << 53) - 1;

// The pace these options ask for (0: unlimited).
inline double pace_of(const Options& o) { return o.fps ? *o.fps : (o.headless ? 0.0 : kWindowFps); }

// The help text that --help prints (for the native family or the browser's).
std::string usage(const char* program, HostFamily family = {});

// The README's table of options: one Markdown row an option, with the hosts that take it.
std::string options_markdown();

}  // namespace host
