/*
 * Reads a command line into Options and writes the help texts, both from one constant table with a
 * row for each option. A row tells which member of Options holds the value, how the value is read,
 * which hosts accept it and which other options it needs or excludes; a compile-time check keeps
 * the rows consistent. parse_options stores the values from left to right, and only then checks
 * hosts, rules between options and file names, so the order of the arguments does not matter to
 * those checks. The first mistake ends the parse with false and one line in error. usage and
 * options_markdown walk the same table, so a new row shows up in them by itself.
 */
#include "options.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "bus.h"
#include "clashes.h"
#include "host_keys.h"
#include "number.h"
#include "pace.h"
#include "pc.h"

namespace host {

namespace {

// Quotes the number as it was typed, since one that overflowed its type has no value to print.
std::string too_large(const std::string& what, const std::string& text, std::uint64_t max) {
    return what + " " + text + " is too large (at most " + std::to_string(max) + ")";
}

// A frame number or count from 1 up to kMaxFrame; what: how --help would describe it.
bool read_count(const char* option, const std::string& value, std::uint64_t& out, const char* what,
                std::string& error) {
    // The number goes straight into out, so a refused 0 or one over the limit is left there: after
    // false the caller must not use it.
    Number got = read_number(value, out);
    // One message for two cases: a number that does not fit 64 bits, and one that fits but is over
    // kMaxFrame. A 0, a sign or stray text goes to the next branch, which says what the option
    // takes.
    if (got == Number::too_large || (got == Number::ok && out > kMaxFrame)) error = too_large(option, value, kMaxFrame);
    else if (got != Number::ok || out == 0) error = std::string(option) + " takes " + what + " (got \"" + value + "\")";
    else return true;
    // Only the two branches that set error come here.
    return false;
}

// The extension of a file name, lower case, with its dot ("" when it has none).
std::string extension(const std::string& name) {
    // Both searches go from the end, so only the last dot of the last path component counts:
    // "a.tar.PNG" gives ".png".
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    // A dot in a directory's name ("out.d/file": dot 3, slash 5) or at the very start of the
    // file's name ("dir/.png": dot 4, slash 3) does not begin an extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return {};
    std::string ext = name.substr(dot);
    // tolower takes only values of unsigned char (or EOF), and a plain char beyond ASCII may be
    // negative, hence the cast.
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// name ends in another format's extension than the one wanted (a name without one is
// taken as it is, as /dev/stdout is).
bool names_other_format(const std::string& name, const std::string& wanted) {
    // wanted must be in lower case with its dot, as extension returns it. A name that ends in a
    // bare dot has the extension "." and so counts as another format.
    std::string ext = extension(name);
    return !ext.empty() && ext != wanted;
}

// A pace in frames per second within the speed keys' steps (0 too when zero_ok: unlimited).
bool read_pace(const char* option, const std::string& value, bool zero_ok, double& out, std::string& error) {
    // Read into a local first, so that out keeps its value when the text is refused.
    double f = 0;
    // With zero_ok the accepted values are 0 and the range, not what lies between them: 0.5 is
    // refused, as it is below kMinFps.
    if (read_real(value, f) && ((zero_ok && f == 0) || (f >= kMinFps && f <= kMaxFps))) {
        out = f;
        return true;
    }
    char range[96];
    // The text comes from the constants: "0 (unlimited) or 1 to 10000" with zero_ok, else "1 to
    // 10000".
    std::snprintf(range, sizeof range, "%s%g to %g", zero_ok ? "0 (unlimited) or " : "", kMinFps, kMaxFps);
    error = std::string(option) + " takes frames per second: " + range + " (got \"" + value + "\")";
    return false;
}

// The option texts hold these numbers as plain words. Changing a constant stops the build here
// until the texts are changed with it.
static_assert(kMinFps == 1 && kMaxFps == 10000, "the texts below name the speed keys' range");
// The same guard for --max-gap, whose help and meaning both say 100000.
static_assert(kMaxGap == 100000, "--max-gap's text names its default");

constexpr const char* kFpsMeaning =
    "the pace: the n-th `kbhit` returns no earlier than n / N seconds after the start (0: unlimited; "
    "otherwise from 1 to 10000, the speed keys' range; default 70 in a window, unlimited headless)";

// The order of the rows is the order of the options in both help texts. An exclusion is written on
// one row only (--frames names --keys, not the other way round), and the texts show it on both.
// The options of one needs list are alternatives: any one of them is enough. A row whose help is
// null, as --help-markdown, is left out of the usage text but not out of the Markdown table.
constexpr OptionRow kOptions[] = {
    {.name = "--headless",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::headless,
     .hosts = kHeadless | kNode,
     .help = "no window",
     .meaning = "no window (SDL video is not started)",
     .needs = {{"--keys", "--frames", "--replay"}, "would never end without keys"},
     .chooses = kHeadless | kNode},
    {.name = "--keys",
     .value = "F1,F2:KEY,...",
     .kind = Kind::keys,
     .field = &Options::keys,
     .hosts = kEveryHost,
     .help = "a key becomes waiting at the Fi-th frame (kbhit call): a Space, or the\n"
             "key named (100:Up,140:Escape; the names are below); once the last one\n"
             "is read a Space is always waiting, unless the list ends with \"end\"\n"
             "(100:Escape,end): then none is",
     .meaning = "a key becomes waiting at the Fi-th `kbhit` call (counting from 1): a Space for a plain number, or "
                "the key named after a colon, as the machine names its keys (`100:Up,140:Up,200:Escape`; an "
                "extended key arrives as getch reads it, 0 and its scan code); once the last one is read a Space is "
                "waiting at every later call, unless the list ends with `end` (`100:Escape,end`): then nothing is, "
                "and a headless run that goes on 100000 frames past the last key is stopped with one line"},
    {.name = "--frames",
     .value = "N",
     .kind = Kind::count,
     .field = &Options::frames_every,
     .hosts = kEveryHost,
     .help = "a key at every N-th frame (the same as --keys N,2N,3N,...)",
     .meaning = "the same as `--keys N,2N,3N,…`",
     .excludes = {{"--keys"}, "is a schedule of keys as --keys is"}},
    {.name = "--dump",
     .value = "FILE",
     .kind = Kind::output,
     .field = &Options::dump,
     .hosts = kEveryHost,
     .help = "at the end write video memory and the DAC: 64768 bytes",
     .meaning = "when the program switches back to text mode (or returns), write video memory (64000 bytes) and the "
                "DAC (256 × r, g, b, 6-bit): 64768 bytes"},
    {.name = "--screenshot",
     .value = "F.png",
     .kind = Kind::output,
     .field = &Options::screenshot,
     .hosts = kWindow | kHeadless,
     .help = "at the end write an indexed PNG of the screen",
     .meaning = "(a name ending in `.png`, or one without an extension such as `/dev/stdout`) the same moment as an "
                "8-bit indexed PNG (palette by bit replication, pHYs 6:5, sBIT 6)",
     .extension = ".png",
     .format = "a PNG"},
    {.name = "--record",
     .value = "F.gif",
     .kind = Kind::output,
     .field = &Options::record_gif,
     .hosts = kWindow | kHeadless,
     .help = "record the run as an animated GIF",
     .meaning = "record the run as a GIF (see Capture in docs/recording.md)",
     .extension = ".gif",
     .format = "a GIF"},
    {.name = "--record-raw",
     .value = "FILE",
     .kind = Kind::output,
     .field = &Options::record_raw,
     .hosts = kWindow | kHeadless,
     .help = "record the run as 64768-byte frames (- for stdout)",
     .meaning = "record the run as raw frames, `-` for standard output (see Capture in docs/recording.md)",
     .traits = kDashIsStdout},
    {.name = "--every",
     .value = "K",
     .kind = Kind::count,
     .field = &Options::every,
     .hosts = kWindow | kHeadless,
     .help = "record every K-th frame (default 1)",
     .meaning = "record the frames numbered K, 2K, 3K, … (default 1; see Capture)",
     .needs = {{"--record", "--record-raw"}, "chooses the recorded frames"}},
    {.name = "--gif-fps",
     .value = "F",
     .kind = Kind::pace,
     .field = &Options::gif_fps,
     .hosts = kWindow | kHeadless,
     .help = "frames per second of the GIF's timeline (1 to 10000)",
     .meaning = "frames per second of the GIF's timeline, from 1 to 10000 (see Capture in docs/recording.md)",
     .needs = {{"--record"}, "sets the GIF's timeline"}},
    {.name = "--clock",
     .value = "SECONDS",
     .kind = Kind::seconds,
     .field = &Options::clock,
     .hosts = kEveryHost,
     .help = "the calendar time that time() reports (default: real time)",
     .meaning = "the calendar time that `time()` reports (`twirl` seeds its random numbers from it): whole seconds "
                "from 1970, up to 2⁵³ − 1 either way, the same in every build"},
    {.name = "--fps",
     .value = "N",
     .kind = Kind::pace_or_unlimited,
     .field = &Options::fps,
     // On the page the page sets the pace, its one way (Module.page's fps hook).
     .hosts = kWindow | kHeadless | kNode,
     .help = "the pace: frame n comes no earlier than n/N s after the start\n"
             "(0: unlimited, else 1 to 10000; default 70 in a window, unlimited headless)",
     .meaning = kFpsMeaning},
    {.name = "--record-keys",
     .value = "FILE",
     .kind = Kind::output,
     .field = &Options::record_keys,
     .hosts = kEveryHost,
     .help = "write the run's keys, their frames and the clock (a replay)",
     .meaning = "write the run's inputs as it goes: every key with the frame at which it became waiting, and the "
                "clock (see Replays in docs/recording.md)",
     .may_rewrite = "--replay"},
    {.name = "--replay",
     .value = "FILE",
     .kind = Kind::input,
     .field = &Options::replay,
     .hosts = kEveryHost,
     .help = "run with the keys and clock of a --record-keys file",
     .meaning = "run with exactly the keys, frames and clock of such a file, in a window or headless",
     .excludes = {{"--keys", "--frames", "--clock"}, "brings its own keys and clock"}},
    {.name = "--at",
     .value = "N",
     .kind = Kind::frame,
     .field = &Options::at,
     .hosts = kEveryHost,
     .help = "open the --replay at frame N (instead of its at line's): headless the\n"
             "run ends there; in a window or on the page it is run unseen, shown paused,\n"
             "and then goes on live",
     .meaning = "open the `--replay` at frame N, instead of the frame its `at` line names: headless (and under node) "
                "the run ends at frame N, its recordings finished there (`--dump` is frame N); in a window (and on "
                "the page, its go to frame) the frames before N are run unseen and unpaced, frame N is shown paused, "
                "and the run then goes on with the window's keys",
     .needs = {{"--replay"}, "opens a replay at a frame"}},
    {.name = "--max-gap",
     .value = "N",
     .kind = Kind::count,
     .field = &Options::max_gap,
     .hosts = kEveryHost,
     .help = "the longest a --replay may go without a key (default 100000 frames)",
     .meaning = "the longest, in frames, that the `--replay` may go without a key: from the start to its first key, "
                "between keys, and from its last key to its end or `at` frame (default 100000, 24 minutes at 70 "
                "frames/s; a log with a longer gap is refused, naming the line, so that no replay runs for ever)",
     .needs = {{"--replay"}, "bounds the gaps of a replay"}},
    {.name = "--data",
     .value = "DIR",
     .kind = Kind::directory,
     .field = &Options::data,
     .hosts = kEveryHost,
     .help = "where data files are read (default: here, then the program's own)",
     .meaning = "where data files are read, alone (default: the current directory, then `build/data` or the "
                "installed data beside the program)"},
    {.name = "--bench",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::bench,
     .hosts = kEveryHost,
     .help = "at exit print frames, seconds and frames/s on stdout",
     .meaning = "at exit print `<program>: <frames> frames, <seconds> s, <fps> frames/s`; a paced run adds `, could "
                "run <fps> frames/s` (natively, where trials measure it), a window run `, shown <fps> frames/s`",
     .traits = kPrints},
    {.name = "--counts",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::counts,
     .hosts = kEveryHost,
     .help = "count each frame's work (runs the program's counted build)",
     .meaning = "count each frame's work: the bytes written to and read from video memory, the DAC port accesses, "
                "the BIOS calls and the library calls (see Counted runs in docs/recording.md); the run is the program's counted build, "
                "`NAME-counted`"},
    {.name = "--record-counts",
     .value = "FILE",
     .kind = Kind::output,
     .field = &Options::record_counts,
     .hosts = kEveryHost,
     .help = "write each frame's counts as CSV (implies --counts)",
     .meaning = "write one CSV row of counts a frame, after the header "
                "`frame,video_written,video_read,port_writes,port_reads,bios_calls,library_calls` (implies "
                "`--counts`)"},
    {.name = "--bus",
     .value = "BUS",
     .kind = Kind::bus,
     .field = &Options::bus,
     .hosts = kEveryHost,
     .help = "the bus --bench models: isa8, isa16, vlb or MHZ:BITS:CLOCKS:WAITS",
     .meaning = "the bus that `--bench` models a counted run's video-memory traffic on, instead of the three named "
                "machines: `isa8`, `isa16`, `vlb` or your own as `MHZ:BITS:CLOCKS:WAITS` (implies `--counts`; see "
                "Counted runs)",
     .needs = {{"--bench"}, "chooses the bus that --bench models"}},
    {.name = "--scale",
     .value = "N",
     .kind = Kind::whole,
     .field = &Options::scale,
     .hosts = kWindow,
     .help = "window size: N times 320 x 240, N from 1 to 16 (default: fit the desktop)",
     .meaning = "window size: N times 320 × 240, N from 1 to 16 (default: fit the desktop)",
     .min = 1,
     .max = 16},
    {.name = "--fullscreen",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::fullscreen,
     .hosts = kWindow,
     .help = "start in fullscreen (Alt+Enter toggles)",
     .meaning = "start in fullscreen"},
    {.name = "--square-pixels",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::square_pixels,
     .hosts = kWindow,
     .help = "show 320 x 200 square pixels instead of the 4:3 picture",
     .meaning = "320 × 200 square pixels instead of the 4:3 picture"},
    {.name = "--caption",
     .value = "TEXT",
     .kind = Kind::text,
     .field = &Options::caption,
     .hosts = kWindow,
     .help = "text the window adds to its title",
     .meaning = "a text the window adds to its title"},
    {.name = "--help",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::help,
     .hosts = kEveryHost,
     .help = "this text",
     .meaning = "the list of options"},
    {.name = "--help-markdown",
     .value = nullptr,
     .kind = Kind::flag,
     .field = &Options::help_markdown,
     .hosts = kEveryHost,
     .help = nullptr,
     .meaning = "this table, in Markdown"},
};

// The field's alternative that a kind keeps its value in.
constexpr std::size_t field_of(Kind kind) {
    // The numbers are positions in the Field variant, so they must follow the order of its
    // alternatives. The default stands for the kinds kept as a string: text, bus, output, input
    // and directory.
    switch (kind) {
        case Kind::flag: return 0;
        case Kind::keys: return 1;
        case Kind::count:
        case Kind::frame: return 2;
        case Kind::whole: return 3;
        case Kind::seconds: return 4;
        case Kind::pace: return 5;
        case Kind::pace_or_unlimited: return 6;
        default: return 7;
    }
}

// Compares the characters, not the pointers, as two equal literals need not share an address.
// Neither name may be null: callers skip the empty slots of a rule first.
constexpr bool same_name(const char* a, const char* b) { return std::string_view(a) == std::string_view(b); }

// Every row keeps its value where its kind says, names only rows that are there, and says
// why when it names any; a flag has no value's name and every other kind one.
constexpr bool rows_are_sound() {
    // Runs at compile time only, through the static_assert below, so a bad row stops the build and
    // costs nothing at run time.
    for (const OptionRow& row : kOptions) {
        // store picks the member with std::get by the row's kind, which would throw at run time if
        // the row pointed to a member of another type.
        if (row.field.index() != field_of(row.kind)) return false;
        // parse_options decides by value alone whether an option takes an argument, so a flag must
        // have none and the other kinds must have one.
        if ((row.value == nullptr) != (row.kind == Kind::flag)) return false;
        // A whole-number row must have a range of more than one number, and no other kind may have
        // one.
        if ((row.kind == Kind::whole) != (row.min < row.max)) return false;
        // The message about a wrong file name uses the two together, so a row has both or neither.
        if ((row.extension == nullptr) != (row.format == nullptr)) return false;
        for (const Rule* rule : {&row.needs, &row.excludes}) {
            // Later code looks at options[0] alone to see whether there is a rule, so the names
            // must start in the first slot. The reason is joined into messages, so it may not be
            // null then.
            if ((rule->options[0] != nullptr) != (rule->why != nullptr)) return false;
            for (const char* name : rule->options) {
                if (!name) continue;
                bool found = false;
                for (const OptionRow& other : kOptions) found = found || same_name(other.name, name);
                // Catches a misspelt name, and a row that names itself: needing itself would
                // always hold, and excluding itself would make the option unusable.
                if (!found || same_name(name, row.name)) return false;
            }
        }
        // Only an output may be allowed to write over something, and only over a file that the run
        // reads: --record-keys may rewrite the --replay file.
        if (row.may_rewrite) {
            bool found = false;
            for (const OptionRow& other : kOptions)
                found = found || (same_name(other.name, row.may_rewrite) && other.kind == Kind::input);
            if (!found || row.kind != Kind::output) return false;
        }
    }
    return true;
}
static_assert(rows_are_sound(), "an option row does not hold together");

// Only the full name matches, so "--frame" is unknown rather than short for --frames. The pointer
// is into the constant table, one address for each option, which lets parse_options compare
// pointers to find repeats.
const OptionRow* find_option(std::string_view name) {
    for (const auto& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

// Reads value as row's kind says and keeps it in options; false with a one-line message.
bool store(const OptionRow& row, const std::string& value, Options& o, std::string& error) {
    // Some kinds write into o directly and others only after their checks, so after false o may be
    // partly changed.
    const char* n = row.name;
    auto& field = row.field;
    switch (row.kind) {
        case Kind::flag: o.*std::get<bool Options::*>(field) = true; return true;
        case Kind::keys: return parse_key_list(value, o.*std::get<KeyList Options::*>(field), error);
        case Kind::count:
            return read_count(n, value, o.*std::get<std::uint64_t Options::*>(field), "a whole number from 1", error);
        case Kind::frame:
            return read_count(n, value, o.*std::get<std::uint64_t Options::*>(field), "a frame number from 1", error);
        // Read into a local and kept only when in range. A number too big for int gets the same
        // message as one just outside: --scale 17 and --scale 99999999999 are both told 1 to 16.
        case Kind::whole: {
            int got = 0;
            if (read_number(value, got) == Number::ok && got >= row.min && got <= row.max) {
                o.*std::get<int Options::*>(field) = got;
                return true;
            }
            error = std::string(n) + " takes a whole number from " + std::to_string(row.min) + " to " +
                    std::to_string(row.max) + " (got \"" + value + "\")";
            return false;
        }
        // The member is optional so that a clock of 0, the start of 1970, differs from no --clock
        // at all, which means real time.
        case Kind::seconds: {
            std::int64_t seconds = 0;
            Number got = read_number(value, seconds);
            // Seconds may be negative, so the limit holds both ways, and a number beyond 64 bits
            // on either side gets this message too.
            if (got == Number::too_large || (got == Number::ok && (seconds < -kMaxClock || seconds > kMaxClock))) {
                error = std::string(n) + " " + value + " is out of range (from -" + std::to_string(kMaxClock) + " to " +
                        std::to_string(kMaxClock) + ")";
                return false;
            }
            if (got != Number::ok) {
                error = std::string(n) + " takes whole seconds since 1970 (got \"" + value + "\")";
                return false;
            }
            o.*std::get<std::optional<std::int64_t> Options::*>(field) = seconds;
            return true;
        }
        // A GIF's timeline cannot be unlimited, so 0 is refused here.
        case Kind::pace: return read_pace(n, value, false, o.*std::get<double Options::*>(field), error);
        // An optional again: 0 asks for an unlimited pace, while an option not given leaves the
        // default to the host. read_pace fills a plain double, hence the local.
        case Kind::pace_or_unlimited: {
            double f = 0;
            if (!read_pace(n, value, true, f, error)) return false;
            o.*std::get<std::optional<double> Options::*>(field) = f;
            return true;
        }
        case Kind::text: o.*std::get<std::string Options::*>(field) = value; return true;
        // Parsed here only so that a mistake is reported with the other usage errors; the text is
        // what is kept, and the parsed bus is dropped.
        case Kind::bus: {
            Bus bus;
            if (!parse_bus(value, bus, error)) return false;
            o.*std::get<std::string Options::*>(field) = value;
            return true;
        }
        case Kind::output:
        case Kind::input:
        case Kind::directory:
            // An empty value can come from "--dump=" or from an empty argument. --caption has a
            // kind of its own, which accepts an empty text.
            if (value.empty()) {
                error =
                    std::string(n) + (row.kind == Kind::directory ? " needs a directory name" : " needs a file name");
                return false;
            }
            o.*std::get<std::string Options::*>(field) = value;
            return true;
    }
    // Each kind used in the table returns from the switch, so no row comes here; the line gives
    // the function an end.
    return false;
}

// The names of a rule's list, or of names, as a sentence says them: "a", "a or b", "a, b or c".
std::string one_of(const std::vector<std::string>& names, const char* quote = "") {
    std::string s;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The last name is joined with "or", the ones before it with commas: of three names, the
        // second gets ", " and the third " or ".
        if (i > 0) s += i + 1 == names.size() ? " or " : ", ";
        s += quote + names[i] + quote;
    }
    return s;
}

// A rule's list has a fixed number of slots; the unused ones are null and are left out.
std::vector<std::string> names_of(const Rule& rule) {
    std::vector<std::string> names;
    for (const char* name : rule.options)
        if (name) names.push_back(name);
    return names;
}

// The options that row may not be given with: those it excludes and those that exclude it.
std::vector<std::string> kept_apart(const OptionRow& row) {
    // Exclusions are written on one side only, so both directions are looked at. --keys excludes
    // nothing itself, yet gets --frames and --replay, since those two rows name it. The result is
    // in table order.
    std::vector<std::string> names;
    for (const OptionRow& other : kOptions) {
        std::vector<std::string> theirs = names_of(other.excludes);
        bool mine = false;
        for (const char* name : row.excludes.options) mine = mine || (name && same_name(name, other.name));
        if (mine || std::find(theirs.begin(), theirs.end(), row.name) != theirs.end()) names.push_back(other.name);
    }
    return names;
}

// The rules of row as a text adds them to a description ("; needs --a or --b").
std::string rules_text(const OptionRow& row, const char* quote) {
    // Each part starts with "; " so that it can follow a description directly; usage cuts off the
    // first two characters when it puts the rules on a line of their own. The result is empty for
    // an option without rules.
    std::string s;
    if (row.needs.options[0]) s += "; needs " + one_of(names_of(row.needs), quote);
    std::vector<std::string> apart = kept_apart(row);
    if (!apart.empty()) s += "; not with " + one_of(apart, quote);
    return s;
}

// Where a host is, for messages.
const char* where(Host host) {
    // Takes a single host, not a set of them.
    switch (host) {
        case kWindow: return "in a window";
        case kHeadless: return "with --headless";
        case kPage: return "on the page";
        case kNode: return "under node";
        default: return "here";
    }
}

// hosts is a set of bits, written in a fixed order: --fps gives "window, headless, node".
std::string host_names(unsigned hosts) {
    if (hosts == kEveryHost) return "all";
    std::string s;
    for (auto [bit, name] : {std::pair{kWindow, "window"}, {kHeadless, "headless"}, {kPage, "page"}, {kNode, "node"}})
        if (hosts & bit) s += (s.empty() ? "" : ", ") + std::string(name);
    return s;
}

// True as soon as one of the rule's options was given: --every is content with --record or with
// --record-raw.
bool given_one_of(const Rule& rule, const std::vector<const OptionRow*>& given) {
    for (const OptionRow* row : given)
        for (const char* name : rule.options)
            if (name && same_name(name, row->name)) return true;
    return false;
}

}  // namespace

// The span looks into the constant table, so it stays valid for the whole run.
std::span<const OptionRow> option_table() { return kOptions; }

// Needs the finished options, as --headless may come last on the command line. In a web build the
// page is the host only when the family says so and --headless is absent; otherwise it is node,
// with or without --headless.
Host host_of(const Options& options, HostFamily family) {
    if (!family.web) return options.headless ? kHeadless : kWindow;
    return family.page && !options.headless ? kPage : kNode;
}

std::string usage(const char* program, HostFamily family) {
    std::string p = program;
    std::string text = "usage: " + p + " [options]\nRuns " + p + " on the emulated PC, " +
                       (family.web ? "on the page, or under node with --headless" : "in a window unless --headless") +
                       ".\n\n";
    // An option is listed when at least one host of this build's family accepts it, so the web
    // text leaves out window options such as --scale.
    unsigned family_hosts = family.web ? (kPage | kNode) : (kWindow | kHeadless);
    // The help texts start in column 23, and lines are kept to 90 characters where the code does
    // the wrapping; the line breaks inside a row's help are the row's own.
    constexpr std::size_t kColumn = 23, kWidth = 90;
    for (const auto& row : kOptions) {
        if (!row.help || !(row.hosts & family_hosts)) continue;
        std::string head = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
        std::string help = row.help;
        // The rules end the last line, or take one of their own when that would be too long.
        std::string rules = rules_text(row, "");
        // The start of the help's last line, since the rules are added there and only that line's
        // length matters.
        std::size_t last = help.rfind('\n') == std::string::npos ? 0 : help.rfind('\n') + 1;
        // For --every: 23 + 35 + 32 = 90, which just fits, so the rules stay on the line. For
        // --bus: 23 + 65 + 15 = 103, so they move to a new line as "(needs --bench)".
        if (!rules.empty())
            help += kColumn + help.size() - last + rules.size() > kWidth ? "\n(" + rules.substr(2) + ")" : rules;
        // One pass for each line of the help. After the last line, at is one past the size, which
        // ends the loop.
        for (std::size_t at = 0; at <= help.size();) {
            std::size_t nl = help.find('\n', at);
            if (nl == std::string::npos) nl = help.size();
            // Padded only when shorter, because resize would cut a longer head; such a head gets
            // one space before its help.
            if (head.size() < kColumn) head.resize(kColumn, ' ');
            else head += ' ';
            text += head + help.substr(at, nl - at) + "\n";
            // An empty head is padded to blanks on the next pass, which lines up the following
            // lines under the first.
            head.clear();
            at = nl + 1;
        }
    }
    // The key names, from the machine's one list of them, wrapped as the options' lines are.
    std::string names = "\nKeys by name, for --keys F:KEY:";
    std::size_t line_start = 0;
    for (const pc::NamedKey& key : pc::kNamedKeys) {
        // The 2 is for the space before the name and the comma or full stop after it.
        if (names.size() - line_start + std::strlen(key.name) + 2 > kWidth) {
            // The space added here and the one before each name indent the new line by two, as the
            // options are. line_start is the index of that first space.
            names += "\n ";
            line_start = names.size() - 1;
        }
        // The last key is known by its address, as the list is walked by reference, and it ends
        // the sentence.
        names += std::string(" ") + key.name + (&key == std::end(pc::kNamedKeys) - 1 ? "." : ",");
    }
    text += names + "\n";
    text +=
        "\n"
        "Exit status: 0 after a normal run, 1 for a data file or an output that failed, 2 for a\n"
        "usage mistake or a replay the run left";
    // Ends the sentence begun above: the statuses for Ctrl+Q and for signals are told only in the
    // native build.
    text += family.web ? ".\n" : ", 3 when the window's Ctrl+Q quit, 128 + the signal\nfor a run ended by one.\n";
    if (!family.web) text += "\n" + host_keys_text();
    return text;
}

std::string options_markdown() {
    std::string text = "| option | meaning | hosts |\n|---|---|---|\n";
    // Rows without a help text are listed here too, and no row is filtered by host: the last
    // column names the hosts instead.
    for (const auto& row : kOptions) {
        std::string name = std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
        std::string meaning = row.meaning;
        // The key names come from the machine's own list, so the table follows it when a key is
        // added.
        if (row.kind == Kind::keys) {
            meaning += " (the names: ";
            for (const pc::NamedKey& key : pc::kNamedKeys)
                meaning += std::string(&key == pc::kNamedKeys ? "`" : ", `") + key.name + "`";
            meaning += ")";
        }
        meaning += rules_text(row, "`");
        // Only for a row that picks the host, which is --headless. The options that none of its
        // hosts accept are worked out from the table: --scale, --fullscreen, --square-pixels and
        // --caption.
        if (row.chooses) {
            std::vector<std::string> refused;
            for (const OptionRow& other : kOptions)
                if (other.help && !(other.hosts & row.chooses)) refused.push_back(other.name);
            std::string list;
            for (const auto& r : refused) list += (list.empty() ? "`" : ", `") + r + "`";
            if (!refused.empty()) meaning += "; takes none of " + list;
        }
        text += "| `" + name + "` | " + meaning + " | " + host_names(row.hosts) + " |\n";
    }
    return text;
}

// o should come in with its defaults, since only the options given are written. After false it
// holds whatever was read before the mistake and is not to be run with.
bool parse_options(int argc, char** argv, Options& o, std::string& error, HostFamily family) {
    // Kept as rows, not names, so that the checks after the loop need no second lookup.
    std::vector<const OptionRow*> given;  // the options seen so far, in their order
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        // Done before the lookup, so -h and --help are the same option from here on.
        if (arg == "-h") arg = "--help";
        if (arg.rfind("--", 0) == 0) {
            // Only the first "=" splits, so "--caption=a=b" has the value "a=b".
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                // Needed besides value, because "--caption=" gives an empty value that must not be
                // taken for a missing one.
                inline_value = true;
            }
        }
        // There are no positional arguments: a bare word ends up here as well and is reported as
        // an unknown option.
        const OptionRow* row = find_option(arg);
        if (!row) {
            error = "unknown option \"" + std::string(argv[i]) + "\" (--help lists the options)";
            return false;
        }
        if (std::find(given.begin(), given.end(), row) != given.end()) {
            // Only --help may be repeated, as in "-h --help". Another option given twice is
            // refused, even with the same value, rather than letting the last one win.
            if (row->field != Field{&Options::help}) {
                error = arg + " is given twice";
                return false;
            }
        } else {
            given.push_back(row);
        }
        // Refuses "--headless=0", which would otherwise turn the flag on.
        if (!row->value && inline_value) {
            error = arg + " takes no value";
            return false;
        }
        if (row->value && !inline_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            // The next argument is taken whatever it looks like, which is what lets "--clock -5"
            // and "--record-raw -" work. It also means that "--caption --fullscreen" sets the
            // caption to "--fullscreen".
            value = argv[++i];
        }
        if (!store(*row, value, o, error)) return false;
    }
    // Help is given even when the options do not go together, as in "--help --at 5". A mistake
    // found in the loop above still fails, even after --help.
    if (o.help || o.help_markdown) return true;
    // What the host cannot honour, then what each option says of the others.
    Host host = host_of(o, family);
    // Runs after the whole line is read, so "--scale 2 --headless" is refused just as "--headless
    // --scale 2" is.
    for (const OptionRow* row : given) {
        if (row->hosts & host) continue;
        // An option for the window alone gets a message that says why; one that some other host
        // also takes is only called not available.
        if (row->hosts == kWindow)
            error = std::string(row->name) + " is about the window: there is none " + where(host);
        else error = std::string(row->name) + " is not available " + where(host);
        return false;
    }
    for (const OptionRow* row : given) {
        // Collects all the clashes for one message: --replay with --keys and --clock ends in
        // "cannot be combined with --keys or --clock". The row that names the exclusion reports
        // it, wherever it stands on the line.
        std::vector<std::string> clash;
        for (const OptionRow* other : given)
            for (const char* name : row->excludes.options)
                if (name && same_name(name, other->name)) clash.push_back(name);
        if (!clash.empty()) {
            error = std::string(row->name) + " " + row->excludes.why + ": it cannot be combined with " + one_of(clash);
            return false;
        }
        // --at alone gives "--at opens a replay at a frame: it needs --replay". Checked after the
        // same row's exclusions, so a clash is reported first.
        if (row->needs.options[0] && !given_one_of(row->needs, given)) {
            error = std::string(row->name) + " " + row->needs.why + ": it needs " + one_of(names_of(row->needs));
            return false;
        }
    }
    // An output for a format by a name of another's, and outputs that would write over each
    // other or over what the run reads.
    RunFiles files;
    for (const OptionRow* row : given) {
        // An option that prints has no file name, so it is noted apart from the files, by its name
        // alone.
        if (row->traits & kPrints) files.printers.push_back(row->name);
        // Other kinds must be skipped before the std::get below, which throws for a member that is
        // not a string. --data is a string too, but names a directory and takes no part.
        if (row->kind != Kind::output && row->kind != Kind::input) continue;
        const std::string& path = o.*std::get<std::string Options::*>(row->field);
        // "--record a.png" is refused, while "a.GIF" and "/dev/stdout" pass: case does not matter,
        // and a name without an extension is accepted.
        if (row->extension && names_other_format(path, row->extension)) {
            error = std::string(row->name) + " writes " + row->format + ", not \"" + path +
                    "\" (give a name ending in " + row->extension + ")";
            return false;
        }
        // Whether "-" means standard output goes along with each file, as only --record-raw reads
        // it so. An empty last field means that the file may not rewrite any input.
        NamedFile named{row->name, path, (row->traits & kDashIsStdout) != 0, row->may_rewrite ? row->may_rewrite : ""};
        (row->kind == Kind::output ? files.outputs : files.inputs).push_back(named);
    }
    // The last check, made once all files and printers are collected, since a clash is between two
    // of them. Its answer is the answer of the whole parse.
    return files_apart(files, error);
}

}  // namespace host
