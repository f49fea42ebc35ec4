// The host's options: every program's executable takes these (the program itself none).
// They are listed once, in option_table(): each row with its value's kind, the hosts that
// take it and what it needs or excludes; the parser, --help and the README's table are
// all made from the rows. Adding an option is a field in Options and a row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "keys.h"

namespace host {

// The longest a replay may go without a key, in frames, unless --max-gap says more: a run
// ends within a few frames of the key that ends it, and 100,000 frames are 24 minutes at 70/s.
inline constexpr std::uint64_t kMaxGap = 100000;

struct Options {
    bool headless = false;
    KeyList keys;                       // --keys: the keys with their kbhit calls, ascending
    std::uint64_t frames_every = 0;     // --frames N: a key at every N-th call
    std::string dump;                   // --dump FILE
    std::string screenshot;             // --screenshot FILE.png
    std::optional<std::int64_t> clock;  // --clock SECONDS
    std::string data;                   // --data DIR (empty: the default places)
    bool bench = false;                 // --bench
    int scale = 0;                      // --scale N (0: fit to the desktop)
    bool fullscreen = false;            // --fullscreen
    bool square_pixels = false;         // --square-pixels
    std::string caption;                // --caption TEXT: added to the window's title
    std::string record_gif;             // --record FILE.gif
    std::string record_raw;             // --record-raw FILE ("-": stdout)
    std::uint64_t every = 1;            // --every K
    double gif_fps = 0;                 // --gif-fps F (0: unset)
    std::optional<double> fps;          // --fps N (0: unlimited; unset: 70 in a window, unlimited headless)
    std::string record_keys;            // --record-keys FILE
    std::string replay;                 // --replay FILE
    std::uint64_t at = 0;               // --at N: the frame a replay opens at (0: its at line's, or none)
    std::uint64_t max_gap = kMaxGap;    // --max-gap N: the longest a replay goes without a key
    bool counts = false;                // --counts (see counting())
    std::string record_counts;          // --record-counts FILE
    std::string bus;                    // --bus NAME or MHZ:BITS:CLOCKS:WAITS (empty: the named machines)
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

// What an option's value is, which says how it is read and where it is kept.
enum class Kind {
    flag,               // no value (bool)
    keys,               // frames from 1, rising, each with a key's name or a Space, maybe "end" (KeyList)
    count,              // a whole number from 1 up to kMaxFrame (uint64)
    frame,              // a frame number from 1 up to kMaxFrame (uint64)
    whole,              // a whole number within the row's min and max (int)
    seconds,            // whole seconds since 1970, negative too, up to kMaxClock either way (optional<int64>)
    pace,               // frames per second within the speed keys' range (double)
    pace_or_unlimited,  // the same, or 0 for unlimited (optional<double>)
    text,               // any text (string)
    bus,                // a bus of the bus model, as parse_bus() reads it (string)
    output,             // a file the run writes (string, not empty)
    input,              // a file the run reads (string, not empty)
    directory,          // a directory (string, not empty)
};

// Where a row keeps its value in Options; the alternative goes with the row's kind.
using Field = std::variant<bool Options::*, KeyList Options::*, std::uint64_t Options::*, int Options::*,
                           std::optional<std::int64_t> Options::*, double Options::*, std::optional<double> Options::*,
                           std::string Options::*>;

// Other options named by a rule, and why, as the message says it ("--every chooses the
// recorded frames: it needs --record or --record-raw").
struct Rule {
    std::array<const char*, 4> options{};  // the first null ends the list
    const char* why = nullptr;
};

// Traits of an option.
enum Trait : unsigned {
    kPrints = 1,        // a flag whose option prints on standard output (--bench)
    kDashIsStdout = 2,  // an output that takes "-" for standard output
};

// One option: how it is written, read and kept, the hosts that take it, what it needs or
// excludes, and its text for --help and the README.
struct OptionRow {
    const char* name;
    const char* value;  // the value's name in --help (null for a flag)
    Kind kind;
    Field field;
    unsigned hosts;
    const char* help;                 // null: not listed (--help-markdown)
    const char* meaning;              // Markdown
    Rule needs{};                     // at least one of these with it
    Rule excludes{};                  // none of these with it
    int min = 0, max = 0;             // Kind::whole: the range
    const char* extension = nullptr;  // Kind::output: the format's extension (".png"), if one
    const char* format = nullptr;     // ... and its name ("a PNG")
    unsigned traits = 0;
    const char* may_rewrite = nullptr;  // Kind::output: an input option whose file it may write over
    unsigned chooses = 0;               // the hosts this option chooses (--headless), whose refusals it lists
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
// The largest clock, either way from 1970, that an option or a key log may name: the same.
inline constexpr std::int64_t kMaxClock = (std::int64_t{1} << 53) - 1;

// Whether these options ask to count the run's work: --counts, --record-counts or --bus.
inline bool counting(const Options& o) { return o.counts || !o.record_counts.empty() || !o.bus.empty(); }

// The pace these options ask for (0: unlimited).
inline double pace_of(const Options& o) { return o.fps ? *o.fps : (o.headless ? 0.0 : kWindowFps); }

// The help text that --help prints (for the native family or the browser's).
std::string usage(const char* program, HostFamily family = {});

// The README's table of options: one Markdown row an option, with the hosts that take it.
std::string options_markdown();

}  // namespace host
