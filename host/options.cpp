#include "options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <set>
#include <string_view>

#include "data_lookup.h"
#include "pace.h"
#include "paths.h"
#include "pc.h"

namespace host {

namespace {

enum class Number { ok, bad, too_large };

// A whole number that is all of text, told apart from one that is well written but does
// not fit T (from_chars: no spaces, no sign but '-', no base prefix, no locale).
template <typename T>
Number read_number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || p != end) return Number::bad;
    if (ec == std::errc::result_out_of_range) return Number::too_large;
    return ec == std::errc() ? Number::ok : Number::bad;
}

// text is a plain decimal number: an optional '-', digits with at most one '.', at least one
// digit, and an optional exponent (no spaces, no '+', no hex, no inf or nan).
bool plain_decimal(const std::string& text) {
    std::size_t i = 0, digits = 0;
    auto run = [&] {
        std::size_t from = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        return i - from;
    };
    if (i < text.size() && text[i] == '-') ++i;
    digits += run();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += run();
    }
    if (digits == 0) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (run() == 0) return false;
    }
    return i == text.size();
}

#if !(defined(__cpp_lib_to_chars) || (defined(__GLIBCXX__) && __GNUC__ >= 11))
// For a standard library without from_chars for real numbers (the browser's), whose strtod
// would bring a long-double decimal reader into every module: text as plain_decimal
// checked it. When its significant digits make a whole number up to 2^53 (15 or 16
// digits) and its power of ten is within +-22 (every pace written by hand, or by the page's
// links) the value is correctly rounded, as from_chars gives it; otherwise (19 digits are
// kept, the rest only rounds) its last bits may differ.
double decimal_value(const std::string& text) {
    std::uint64_t digits = 0;
    int kept = 0, exponent = 0;
    bool dropped = false, point = false;
    std::size_t i = text[0] == '-' ? 1 : 0;
    for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
        if (text[i] == '.') {
            point = true;
            continue;
        }
        const int d = text[i] - '0';
        if (kept < 19 && (kept > 0 || d != 0)) {
            digits = digits * 10 + static_cast<std::uint64_t>(d);
            ++kept;
            if (point) --exponent;
        } else if (kept >= 19) {
            dropped = dropped || d != 0;
            if (!point) ++exponent;
        } else if (point) {
            --exponent;  // a leading zero after the point
        }
    }
    if (i < text.size()) {
        long e = 0;
        bool minus = text[++i] == '-';
        if (text[i] == '-' || text[i] == '+') ++i;
        for (; i < text.size(); ++i) e = std::min(e * 10 + (text[i] - '0'), 100000L);
        exponent += static_cast<int>(minus ? -e : e);
    }
    // The powers of ten that a double holds exactly.
    static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                         1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    double value = static_cast<double>(digits);
    if (digits == 0) value = 0;
    else if (!dropped && digits <= (std::uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands exact, so the one rounding is the correct one.
        value = exponent < 0 ? value / kPowers[-exponent] : value * kPowers[exponent];
    } else {
        // In steps of exact powers (not pow(), whose tables would outweigh this reader); past
        // +-400 the value is infinite or 0 whatever the digits.
        int left = std::clamp(exponent, -400, 400);
        for (; left > 22; left -= 22) value *= kPowers[22];
        for (; left < -22; left += 22) value /= kPowers[22];
        value = left < 0 ? value / kPowers[-left] : value * kPowers[left];
        // Too small to be told from 0 is out of range, as for from_chars.
        if (value == 0) value = std::numeric_limits<double>::quiet_NaN();
    }
    return text[0] == '-' ? -value : value;
}
#endif

// A finite real number that is all of text, written as plain_decimal says, read without
// regard to the locale.
bool read_real(const std::string& text, double& value) {
    if (!plain_decimal(text)) return false;
#if defined(__cpp_lib_to_chars) || (defined(__GLIBCXX__) && __GNUC__ >= 11)
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    bool whole = p == end && ec == std::errc();
#else
    value = decimal_value(text);
    bool whole = true;
#endif
    return whole && std::isfinite(value);
}

std::string too_large(const std::string& what, const std::string& text, std::uint64_t max) {
    return what + " " + text + " is too large (at most " + std::to_string(max) + ")";
}

// A frame number or count from 1 up to kMaxFrame; what: how --help would describe it.
bool read_count(const char* option, const std::string& value, std::uint64_t& out, const char* what,
                std::string& error) {
    Number got = read_number(value, out);
    if (got == Number::too_large || (got == Number::ok && out > kMaxFrame)) error = too_large(option, value, kMaxFrame);
    else if (got != Number::ok || out == 0) error = std::string(option) + " takes " + what + " (got \"" + value + "\")";
    else return true;
    return false;
}

// The extension of a file name, lower case, with its dot ("" when it has none).
std::string extension(const std::string& name) {
    std::size_t slash = name.rfind('/');
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) ||
        dot == (slash == std::string::npos ? 0 : slash + 1))
        return {};
    std::string ext = name.substr(dot);
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// name ends in another format's extension than the one wanted (a name without one is
// taken as it is, as /dev/stdout is).
bool names_other_format(const std::string& name, const std::string& wanted) {
    std::string ext = extension(name);
    return !ext.empty() && ext != wanted;
}

bool parse_keys(const std::string& text, std::vector<std::uint64_t>& out, std::string& error) {
    out.clear();
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string word = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::uint64_t n = 0;
        Number got = read_number(word, n);
        if (got == Number::too_large || (got == Number::ok && n > kMaxFrame)) {
            error = too_large("--keys frame number", word, kMaxFrame);
            return false;
        }
        if (got != Number::ok || n == 0) {
            error = "--keys takes frame numbers from 1, separated by commas (got \"" + word + "\")";
            return false;
        }
        if (!out.empty() && n <= out.back()) {
            error =
                "--keys frame numbers must rise (" + std::to_string(n) + " follows " + std::to_string(out.back()) + ")";
            return false;
        }
        out.push_back(n);
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return true;
}

bool set_name(const char* option, const std::string& value, std::string& field, std::string& error) {
    if (value.empty()) {
        error = std::string(option) + " needs a file or directory name";
        return false;
    }
    field = value;
    return true;
}

// A pace in frames per second within the speed keys' steps (0 too when zero_ok: unlimited).
bool read_pace(const char* option, const std::string& value, bool zero_ok, double& out, std::string& error) {
    double f = 0;
    if (read_real(value, f) && ((zero_ok && f == 0) || (f >= kMinFps && f <= kMaxFps))) {
        out = f;
        return true;
    }
    char range[96];
    std::snprintf(range, sizeof range, "%s%g to %g", zero_ok ? "0 (unlimited) or " : "", kMinFps, kMaxFps);
    error = std::string(option) + " takes frames per second: " + range + " (got \"" + value + "\")";
    return false;
}

static_assert(kMinFps == 1 && kMaxFps == 10000, "the texts below name the speed keys' range");

constexpr const char* kFpsMeaning =
    "the pace: the n-th `kbhit` returns no earlier than n / N seconds after the start (0: unlimited; "
    "otherwise from 1 to 10000, the speed keys' range; default 70 in a window, unlimited headless)";

const OptionRow kOptions[] = {
    {"--headless", nullptr, kHeadless | kNode, "no window; needs --keys, --frames or --replay",
     "no window (SDL video is not started); needs `--keys`, `--frames` or `--replay`, and takes none of the window's "
     "options",
     [](const char*, const std::string&, Options& o, std::string&) { return o.headless = true; }},
    {"--keys", "F1,F2,...", kEveryHost, "a key (space) becomes waiting at the Fi-th frame (kbhit call)",
     "a key (space) becomes waiting at the Fi-th `kbhit` call (counting from 1); once the last one is read, a key is "
     "waiting at every later call",
     [](const char*, const std::string& v, Options& o, std::string& e) { return parse_keys(v, o.keys, e); }},
    {"--frames", "N", kEveryHost, "a key at every N-th frame (the same as --keys N,2N,3N,...)",
     "the same as `--keys N,2N,3N,…`",
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         return read_count(n, v, o.frames_every, "a whole number of frames from 1", e);
     }},
    {"--dump", "FILE", kEveryHost, "at the end write video memory and the DAC: 64768 bytes",
     "when the program switches back to text mode (or returns), write video memory (64000 bytes) and the DAC (256 × r, "
     "g, b, 6-bit): 64768 bytes",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.dump, e); }},
    {"--screenshot", "F.png", kWindow | kHeadless, "at the end write an indexed PNG of the screen",
     "(a name ending in `.png`, or one without an extension such as `/dev/stdout`) the same moment as an 8-bit indexed "
     "PNG (palette by bit replication, pHYs 6:5, sBIT 6)",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.screenshot, e); }},
    {"--record", "F.gif", kWindow | kHeadless, "record the run as an animated GIF",
     "record the run as a GIF (see Capture)",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.record_gif, e); }},
    {"--record-raw", "FILE", kWindow | kHeadless, "record the run as 64768-byte frames (- for stdout)",
     "record the run as raw frames, `-` for standard output (see Capture)",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.record_raw, e); }},
    {"--every", "K", kWindow | kHeadless, "record every K-th frame (default 1)",
     "record the frames numbered K, 2K, 3K, … (default 1; see Capture)",
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         return read_count(n, v, o.every, "a whole number from 1", e);
     }},
    {"--gif-fps", "F", kWindow | kHeadless, "frames per second of the GIF's timeline (1 to 10000)",
     "frames per second of the GIF's timeline, from 1 to 10000 (see Capture)",
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         return read_pace(n, v, false, o.gif_fps, e);
     }},
    {"--clock", "SECONDS", kEveryHost, "the calendar time that time() reports (default: real time)",
     "the calendar time that `time()` reports (`twirl` seeds its random numbers from it)",
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         long seconds = 0;
         Number got = read_number(v, seconds);
         if (got == Number::too_large) {
             e = std::string(n) + " " + v + " is out of range (from " +
                 std::to_string(std::numeric_limits<long>::min()) + " to " +
                 std::to_string(std::numeric_limits<long>::max()) + ")";
             return false;
         }
         if (got != Number::ok) {
             e = std::string(n) + " takes whole seconds since 1970 (got \"" + v + "\")";
             return false;
         }
         o.clock = seconds;
         return true;
     }},
    {"--fps", "N", kEveryHost,
     "the pace: frame n comes no earlier than n/N s after the start\n"
     "(0: unlimited, else 1 to 10000; default 70 in a window, unlimited headless)",
     kFpsMeaning,
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         double f = 0;
         if (!read_pace(n, v, true, f, e)) return false;
         o.fps = f;
         return true;
     }},
    {"--record-keys", "FILE", kEveryHost, "write the run's keys, their frames and the clock (a replay)",
     "write the run's inputs as it goes: every key with the frame at which it became waiting, and the clock (see "
     "Replays)",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.record_keys, e); }},
    {"--replay", "FILE", kEveryHost, "run with the keys and clock of a --record-keys file",
     "run with exactly the keys, frames and clock of such a file, in a window or headless",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.replay, e); }},
    {"--stop-at", "N", kPage, "run a --replay unseen and unpaced to frame N, shown paused",
     "run the `--replay` to frame N unseen and unpaced, then show frame N paused (the page's go to frame)",
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         return read_count(n, v, o.stop_at, "a frame number from 1", e);
     }},
    {"--data", "DIR", kEveryHost, "where data files are read (default: here, then the program's own)",
     "where data files are read, alone (default: the current directory, then `build/data` or the installed data "
     "beside the program)",
     [](const char* n, const std::string& v, Options& o, std::string& e) { return set_name(n, v, o.data, e); }},
    {"--bench", nullptr, kEveryHost, "at exit print frames, seconds and frames/s on stdout",
     "at exit print `<program>: <frames> frames, <seconds> s, <fps> frames/s`; a paced run adds `, could run <fps> "
     "frames/s` (natively, where trials measure it), a window run `, shown <fps> frames/s`",
     [](const char*, const std::string&, Options& o, std::string&) { return o.bench = true; }},
    {"--scale", "N", kWindow, "window size: N times 320 x 240, N from 1 to 16 (default: fit the desktop)",
     "window size: N times 320 × 240, N from 1 to 16 (default: fit the desktop)",
     [](const char* n, const std::string& v, Options& o, std::string& e) {
         if (read_number(v, o.scale) == Number::ok && o.scale >= 1 && o.scale <= 16) return true;
         e = std::string(n) + " takes a whole number from 1 to 16 (got \"" + v + "\")";
         return false;
     }},
    {"--fullscreen", nullptr, kWindow, "start in fullscreen (Alt+Enter toggles)", "start in fullscreen",
     [](const char*, const std::string&, Options& o, std::string&) { return o.fullscreen = true; }},
    {"--square-pixels", nullptr, kWindow, "show 320 x 200 square pixels instead of the 4:3 picture",
     "320 × 200 square pixels instead of the 4:3 picture",
     [](const char*, const std::string&, Options& o, std::string&) { return o.square_pixels = true; }},
    {"--caption", "TEXT", kWindow, "text the window adds to its title", "a text the window adds to its title",
     [](const char*, const std::string& v, Options& o, std::string&) {
         o.caption = v;
         return true;
     }},
    {"--help", nullptr, kEveryHost, "this text", "the list of options",
     [](const char*, const std::string&, Options& o, std::string&) { return o.help = true; }},
    {"--help-markdown", nullptr, kEveryHost, nullptr, "this table, in Markdown",
     [](const char*, const std::string&, Options& o, std::string&) { return o.help_markdown = true; }},
};

const OptionRow* find_option(const std::string& name) {
    for (const auto& row : kOptions)
        if (name == row.name) return &row;
    return nullptr;
}

// Where a host is, for messages.
const char* where(Host host) {
    switch (host) {
        case kWindow: return "in a window";
        case kHeadless: return "with --headless";
        case kPage: return "on the page";
        case kNode: return "under node";
        default: return "here";
    }
}

std::string host_names(unsigned hosts) {
    if (hosts == kEveryHost) return "all";
    std::string s;
    for (auto [bit, name] : {std::pair{kWindow, "window"}, {kHeadless, "headless"}, {kPage, "page"}, {kNode, "node"}})
        if (hosts & bit) s += (s.empty() ? "" : ", ") + std::string(name);
    return s;
}

// One output file of a run, as the file system knows it: two outputs with the same
// identity would write over each other.
struct Output {
    std::string option;
    bool to_stdout = false;
    std::string identity;  // empty: none that could clash (a device such as /dev/null)
    std::string path;
};

std::string file_identity(const struct stat& file) {
    return std::to_string(file.st_dev) + ":" + std::to_string(file.st_ino);
}

// The identity of a file that does not exist yet: its directory's (whatever links lead
// there) and its name; a dangling link stands for the file it names.
std::string identity_of_new(const std::string& path, int links = 0) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat entry {};
    if (links < 8 && ::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
        std::string target(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n > 0 && static_cast<std::size_t>(n) < target.size()) {
            target.resize(static_cast<std::size_t>(n));
            if (target[0] != '/') target = dir + "/" + target;
            struct stat file {};
            if (::stat(target.c_str(), &file) == 0) return file_identity(file);
            return identity_of_new(target, links + 1);
        }
    }
    struct stat parent {};
    if (!name.empty() && name != "." && name != ".." && ::stat(dir.c_str(), &parent) == 0)
        return file_identity(parent) + "/" + name;
    // No such directory: the name as written may still come to one that is there ("sub/../x").
    std::string normal = normal_path(path);
    return normal != path && links < 8 ? identity_of_new(normal, links + 1) : normal;
}

// The identity of the directory that path is in, or empty.
std::string directory_identity(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 ? file_identity(st) : "";
}

// The last part of path is the name of a data file that a program reads.
bool is_data_file_name(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string_view names = MODE13_DATA_FILES;
    for (std::size_t at = 0; at <= names.size();) {
        std::size_t comma = std::min(names.find(',', at), names.size());
        if (!name.empty() && names.substr(at, comma - at) == name) return true;
        at = comma + 1;
    }
    return false;
}

Output output(const char* option, const std::string& path) {
    Output out{option, false, {}, path};
    static const std::set<std::string> stdout_names{"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"};
    if ((path == "-" && std::string(option) == "--record-raw") || stdout_names.count(normal_path(path))) {
        out.to_stdout = true;
        return out;
    }
    struct stat file {};
    if (::stat(path.c_str(), &file) == 0) {
        struct stat standard {};
        bool device = S_ISCHR(file.st_mode) || S_ISBLK(file.st_mode);
        if (!device && ::fstat(1, &standard) == 0 && standard.st_dev == file.st_dev && standard.st_ino == file.st_ino)
            out.to_stdout = true;
        else if (!device) out.identity = file_identity(file);
    } else {
        out.identity = identity_of_new(path);
    }
    return out;
}

// Two outputs on one file, or standard output shared by an output and other text.
bool outputs_apart(const Options& o, std::string& error) {
    std::vector<Output> outs;
    for (auto [option, path] : {std::pair{"--dump", &o.dump},
                                {"--screenshot", &o.screenshot},
                                {"--record", &o.record_gif},
                                {"--record-raw", &o.record_raw},
                                {"--record-keys", &o.record_keys}})
        if (!path->empty()) outs.push_back(output(option, *path));
    if (o.bench) outs.push_back(Output{"--bench", true, {}, {}});
    for (std::size_t i = 0; i < outs.size(); ++i)
        for (std::size_t j = i + 1; j < outs.size(); ++j) {
            if (outs[i].to_stdout && outs[j].to_stdout) {
                error = outs[i].option + " and " + outs[j].option + " would both write to standard output";
                return false;
            }
            if (!outs[i].identity.empty() && outs[i].identity == outs[j].identity) {
                error = outs[i].option + " and " + outs[j].option + " name the same file";
                return false;
            }
        }
    // Nor may an output destroy what the run reads: the key log it replays (writing the same
    // log again, --record-keys, comes out whole: the log is read first) or a data file where
    // the run reads it first (--data's directory, else the current one).
    struct stat file {};
    std::string replay = (!o.replay.empty() && ::stat(o.replay.c_str(), &file) == 0) ? file_identity(file) : "";
    const std::string first_place = o.data.empty() ? "." : o.data;
    std::string data = ::stat(first_place.c_str(), &file) == 0 ? file_identity(file) : "";
    for (const Output& out : outs) {
        if (!replay.empty() && out.identity == replay && out.option != "--record-keys") {
            error = out.option + " names the key log that --replay reads";
            return false;
        }
        if (!data.empty() && out.identity.find('/') == std::string::npos && !out.identity.empty() &&
            is_data_file_name(out.path) && directory_identity(out.path) == data) {
            error = out.option + " names a data file that the run reads (" + out.path + ")";
            return false;
        }
    }
    return true;
}

}  // namespace

std::span<const OptionRow> option_table() { return kOptions; }

Host host_of(const Options& options, HostFamily family) {
    if (!family.web) return options.headless ? kHeadless : kWindow;
    return family.page && !options.headless ? kPage : kNode;
}

std::string usage(const char* program, HostFamily family) {
    std::string p = program;
    std::string text = "usage: " + p + " [options]\nRuns " + p + " on the emulated PC, " +
                       (family.web ? "on the page, or under node with --headless" : "in a window unless --headless") +
                       ".\n\n";
    unsigned family_hosts = family.web ? (kPage | kNode) : (kWindow | kHeadless);
    for (const auto& row : kOptions) {
        if (!row.help || !(row.hosts & family_hosts)) continue;
        std::string head = std::string("  ") + row.name + (row.value ? std::string(" ") + row.value : "");
        std::string help = row.help;
        for (std::size_t at = 0; at <= help.size();) {
            std::size_t nl = help.find('\n', at);
            if (nl == std::string::npos) nl = help.size();
            if (head.size() < 23) head.resize(23, ' ');
            else head += ' ';
            text += head + help.substr(at, nl - at) + "\n";
            head.clear();
            at = nl + 1;
        }
    }
    text +=
        "\n"
        "Exit status: 0 after a normal run, 1 for a data file or an output that failed, 2 for a\n"
        "usage mistake or a replay the run left";
    text += family.web ? ".\n" : ", 3 when the window's Ctrl+Q quit, 128 + the signal\nfor a run ended by one.\n";
    if (!family.web)
        text +=
            "\n"
            "In the window: any key goes to the program except the window's own: F9 half the pace,\n"
            "F10 double the pace (up to unlimited), Pause pauses (F11 then steps one frame),\n"
            "F12 screenshot, Alt+Enter fullscreen, Ctrl+Q quit (exit status 3).\n";
    return text;
}

std::string options_markdown() {
    std::string text = "| option | meaning | hosts |\n|---|---|---|\n";
    for (const auto& row : kOptions) {
        std::string name = std::string(row.name) + (row.value ? std::string(" ") + row.value : "");
        text += "| `" + name + "` | " + row.meaning + " | " + host_names(row.hosts) + " |\n";
    }
    return text;
}

bool parse_options(int argc, char** argv, Options& o, std::string& error, HostFamily family) {
    std::set<std::string> given;  // the options seen so far
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        if (arg == "-h") arg = "--help";
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inline_value = true;
            }
        }
        const OptionRow* row = find_option(arg);
        if (!row) {
            error = "unknown option \"" + std::string(argv[i]) + "\" (--help lists the options)";
            return false;
        }
        if (arg != "--help" && !given.insert(arg).second) {
            error = arg + " is given twice";
            return false;
        }
        if (!row->value && inline_value) {
            error = arg + " takes no value";
            return false;
        }
        if (row->value && !inline_value) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        if (!row->set(row->name, value, o, error)) return false;
    }
    if (given.count("--keys") && given.count("--frames")) {
        error = "--keys and --frames cannot be combined";
        return false;
    }
    if (o.help || o.help_markdown) return true;
    bool scripted = given.count("--keys") || given.count("--frames");
    if (!o.replay.empty() && (scripted || o.clock)) {
        error = "--replay brings its own keys and clock: it cannot be combined with --keys, --frames or --clock";
        return false;
    }
    if (o.headless && !scripted && o.replay.empty()) {
        error = "--headless needs --keys, --frames or --replay, or it would never end (try --headless --frames 100)";
        return false;
    }
    Host host = host_of(o, family);
    for (const auto& name : given) {
        const OptionRow* row = find_option(name);
        if (row->hosts & host) continue;
        if (row->hosts == kWindow) error = name + " is about the window: there is none " + where(host);
        else error = name + " is not available " + where(host);
        return false;
    }
    // Options that would be accepted and then do nothing, or something else than asked.
    if (given.count("--stop-at") && o.replay.empty()) {
        error = "--stop-at goes to a frame of a replay: it needs --replay FILE";
        return false;
    }
    if (given.count("--every") && o.record_gif.empty() && o.record_raw.empty()) {
        error = "--every chooses the recorded frames: it needs --record or --record-raw";
        return false;
    }
    if (given.count("--gif-fps") && o.record_gif.empty()) {
        error = "--gif-fps sets the GIF's timeline: it needs --record F.gif";
        return false;
    }
    if (names_other_format(o.screenshot, ".png")) {
        error = "--screenshot writes a PNG, not \"" + o.screenshot + "\" (give a name ending in .png)";
        return false;
    }
    if (names_other_format(o.record_gif, ".gif")) {
        error = "--record writes a GIF, not \"" + o.record_gif + "\" (give a name ending in .gif, or use --record-raw)";
        return false;
    }
    return outputs_apart(o, error);
}

}  // namespace host
