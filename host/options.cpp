#include "options.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>

#include "pace.h"

namespace pc {


namespace {

template <typename T>
bool parse_number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && !text.empty();
}

bool parse_keys(const std::string& text, std::vector<std::uint64_t>& out, std::string& error) {
    std::size_t pos = 0;
    while (pos <= text.size()) {
        std::size_t comma = text.find(',', pos);
        std::string word = text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
        std::uint64_t n = 0;
        if (!parse_number(word, n) || n == 0) {
            error = "--keys takes frame numbers from 1, separated by commas (got \"" + word + "\")";
            return false;
        }
        if (!out.empty() && n <= out.back()) {
            error = "--keys frame numbers must rise (" + std::to_string(n) + " follows " + std::to_string(out.back()) + ")";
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
    return "usage: " + p + " [options]\n"
           "Runs " + p + " on the emulated PC, in a window unless --headless.\n"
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
           "  --data DIR           where data files are read (default: the current directory)\n"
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
            if (!take()) return false;
            if (!parse_number(value, o.frames_every) || o.frames_every == 0) {
                error = "--frames takes a whole number of frames from 1 (got \"" + value + "\")";
                return false;
            }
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
            if (!parse_number(value, seconds)) {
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
            if (!take()) return false;
            if (!parse_number(value, o.every) || o.every == 0) {
                error = "--every takes a whole number from 1 (got \"" + value + "\")";
                return false;
            }
        } else if (arg == "--gif-fps") {
            if (!take()) return false;
            char* end = nullptr;
            errno = 0;
            double f = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !(f > 0) || f > 1000) {
                error = "--gif-fps takes a number of frames per second above 0 and up to 1000 (got \"" + value + "\")";
                return false;
            }
            o.gif_fps = f;
        } else if (arg == "--fps") {
            if (!take()) return false;
            char* end = nullptr;
            errno = 0;
            double f = std::strtod(value.c_str(), &end);
            if (value.empty() || *end != '\0' || errno != 0 || !(f >= 0) || f > kMaxFps) {
                error = "--fps takes frames per second from 0 (unlimited) up to " + std::to_string(static_cast<int>(kMaxFps)) +
                        " (got \"" + value + "\")";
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
    return true;
}

}  // namespace pc
