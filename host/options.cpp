#include "options.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>

#include "pace.h"

namespace pc {

namespace {

enum class Number { ok, bad, too_large };

// A whole number in text, told apart from one that is well written but does not fit T.
template <typename T>
Number read_number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || p != end) return Number::bad;
    if (ec == std::errc::result_out_of_range) return Number::too_large;
    return ec == std::errc() ? Number::ok : Number::bad;
}

template <typename T>
bool parse_number(const std::string& text, T& value) {
    return read_number(text, value) == Number::ok;
}

// For a number that read_number found too large: "<what> <text> is too large (at most <max>)".
// A real number that is all of text (false for junk, overflow or an empty text).
bool read_real(const std::string& text, double& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && *end == '\0' && errno == 0;
}

template <typename T>
std::string too_large(const std::string& what, const std::string& text) {
    return what + " " + text + " is too large (at most " + std::to_string(std::numeric_limits<T>::max()) + ")";
}

// name ends in another format's extension than the one wanted (a name without one is
// taken as it is, as /dev/stdout is).
bool names_other_format(const std::string& name, const std::string& wanted) {
    std::string ext = std::filesystem::path(name).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return !ext.empty() && ext != wanted;
}

bool parse_keys(const std::string& text, std::vector<std::uint64_t>& out, std::string& error) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string word = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::uint64_t n = 0;
        Number got = read_number(word, n);
        if (got == Number::too_large) {
            error = too_large<std::uint64_t>("--keys frame number", word);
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

}  // namespace

std::string usage(const char* program) {
    std::string p = program;
    return "usage: " + p +
           " [options]\n"
           "Runs " +
           p +
           " on the emulated PC, in a window unless --headless.\n"
           "\n"
           "  --headless           no window; needs --keys, --frames or --replay\n"
           "  --keys F1,F2,...     a key (space) becomes waiting at the Fi-th frame (kbhit call)\n"
           "  --frames N           a key at every N-th frame (the same as --keys N,2N,3N,...)\n"
           "  --dump FILE          at the end write video memory and the DAC: 64768 bytes\n"
           "  --screenshot F.png   at the end write an indexed PNG of the screen\n"
           "  --record F.gif       record the run as an animated GIF\n"
           "  --record-raw FILE    record the run as 64768-byte frames (- for stdout)\n"
           "  --every K            record every K-th frame (default 1)\n"
           "  --gif-fps F          frames per second of the GIF's timeline (default 70)\n"
           "  --clock SECONDS      the calendar time that time() reports (default: real time)\n"
           "  --fps N              the pace: frame n comes no earlier than n/N s after the start\n"
           "                       (0: unlimited; default 70 in a window, unlimited headless)\n"
           "  --record-keys FILE   write the run's keys, their frames and the clock (a replay)\n"
           "  --replay FILE        run with the keys and clock of a --record-keys file\n"
           "  --data DIR           where data files are read (default: here, then the program's own)\n"
           "  --bench              at exit print frames, seconds and frames/s on stdout\n"
           "  --scale N            window size: N times 320 x 240 (default: fit the desktop)\n"
           "  --fullscreen         start in fullscreen (Alt+Enter toggles)\n"
           "  --square-pixels      show 320 x 200 square pixels instead of the 4:3 picture\n"
           "  --help               this text\n"
           "\n"
           "In the window: any key goes to the program except the window's own: F9 half the pace,\n"
           "F10 double the pace (up to unlimited), Pause pauses (F11 then steps one frame),\n"
           "F12 screenshot, Alt+Enter fullscreen.\n";
}

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    bool have_keys = false, have_frames = false;
    std::set<std::string> given;  // the options seen so far
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                value = arg.substr(eq + 1);
                arg = arg.substr(0, eq);
                inline_value = true;
            }
        }
        if (arg != "--help" && arg != "-h" && !given.insert(arg).second) {
            error = arg + " is given twice";
            return false;
        }
        auto flag = [&]() {
            if (inline_value) {
                error = arg + " takes no value";
                return false;
            }
            return true;
        };
        auto take = [&]() {
            if (inline_value) return true;
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        // A count from 1 for this option (value); what: how --help would describe it.
        auto read_count = [&](std::uint64_t& out, const char* what) {
            Number got = read_number(value, out);
            if (got == Number::too_large) error = too_large<std::uint64_t>(arg, value);
            else if (got != Number::ok || out == 0) error = arg + " takes " + what + " (got \"" + value + "\")";
            else return true;
            return false;
        };
        if (arg == "--headless") {
            if (!flag()) return false;
            o.headless = true;
        } else if (arg == "--bench") {
            if (!flag()) return false;
            o.bench = true;
        } else if (arg == "--fullscreen") {
            if (!flag()) return false;
            o.fullscreen = true;
        } else if (arg == "--square-pixels") {
            if (!flag()) return false;
            o.square_pixels = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--keys") {
            if (!take()) return false;
            o.keys.clear();
            if (!parse_keys(value, o.keys, error)) return false;
            have_keys = true;
        } else if (arg == "--frames") {
            if (!take() || !read_count(o.frames_every, "a whole number of frames from 1")) return false;
            have_frames = true;
        } else if (arg == "--dump" || arg == "--screenshot" || arg == "--record" || arg == "--record-raw" ||
                   arg == "--data") {
            if (!take()) return false;
            if (value.empty()) {
                error = arg + " needs a file or directory name";
                return false;
            }
            if (arg == "--dump") o.dump = value;
            else if (arg == "--screenshot") o.screenshot = value;
            else if (arg == "--record") o.record_gif = value;
            else if (arg == "--record-raw") o.record_raw = value;
            else o.data = value;
        } else if (arg == "--clock") {
            if (!take()) return false;
            long seconds = 0;
            Number got = read_number(value, seconds);
            if (got == Number::too_large) {
                error = "--clock " + value + " is out of range (from " +
                        std::to_string(std::numeric_limits<long>::min()) + " to " +
                        std::to_string(std::numeric_limits<long>::max()) + ")";
                return false;
            }
            if (got != Number::ok) {
                error = "--clock takes whole seconds since 1970 (got \"" + value + "\")";
                return false;
            }
            o.clock = seconds;
        } else if (arg == "--scale") {
            if (!take()) return false;
            if (!parse_number(value, o.scale) || o.scale < 1 || o.scale > 16) {
                error = "--scale takes a whole number from 1 to 16 (got \"" + value + "\")";
                return false;
            }
        } else if (arg == "--every") {
            if (!take() || !read_count(o.every, "a whole number from 1")) return false;
        } else if (arg == "--gif-fps") {
            if (!take()) return false;
            double f = 0;
            if (!read_real(value, f) || !(f > 0) || f > 1000) {
                error = "--gif-fps takes a number of frames per second above 0 and up to 1000 (got \"" + value + "\")";
                return false;
            }
            o.gif_fps = f;
        } else if (arg == "--fps") {
            if (!take()) return false;
            double f = 0;
            if (!read_real(value, f) || !(f >= 0) || f > kMaxFps) {
                error = "--fps takes frames per second from 0 (unlimited) up to " +
                        std::to_string(static_cast<int>(kMaxFps)) + " (got \"" + value + "\")";
                return false;
            }
            o.fps = f;
        } else if (arg == "--record-keys" || arg == "--replay") {
            if (!take()) return false;
            if (value.empty()) {
                error = arg + " needs a file name";
                return false;
            }
            (arg == "--replay" ? o.replay : o.record_keys) = value;
        } else {
            error = "unknown option \"" + std::string(argv[i]) + "\" (--help lists the options)";
            return false;
        }
    }
    if (have_keys && have_frames) {
        error = "--keys and --frames cannot be combined";
        return false;
    }
    if (o.help) return true;
    if (!o.replay.empty() && (have_keys || have_frames || o.clock)) {
        error = "--replay brings its own keys and clock: it cannot be combined with --keys, --frames or --clock";
        return false;
    }
    if (o.headless && !have_keys && !have_frames && o.replay.empty()) {
        error = "--headless needs --keys, --frames or --replay, or it would never end (try --headless --frames 100)";
        return false;
    }
    // Options that would be accepted and then do nothing, or something else than asked.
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
    if (o.headless) {
        for (const char* window_only : {"--scale", "--fullscreen", "--square-pixels"})
            if (given.count(window_only)) {
                error = std::string(window_only) + " is about the window: there is none with --headless";
                return false;
            }
    }
    return true;
}

}  // namespace pc
