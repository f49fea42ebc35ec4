// The host: options, backend and recorder selection, the run of one program.
#include "host.h"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>

#include "host_internal.h"

namespace pc {

// Entry i becomes alpha 0xFF, then red, green and blue from the high byte down: channels that
// dac_to_8bit() gives as 0x12, 0x34 and 0x56 make 0xFF123456.
void dac_to_argb(const Rgb* dac, std::uint32_t out[256]) {
    for (int i = 0; i < 256; ++i)
        out[i] = 0xFF000000u | (std::uint32_t{dac_to_8bit(dac[i].r)} << 16) |
                 (std::uint32_t{dac_to_8bit(dac[i].g)} << 8) | dac_to_8bit(dac[i].b);
}

// The Frame points at the live video memory and DAC rather than holding a copy, so its picture
// changes as the program draws. Whoever needs it after the call must copy the bytes.
Frame current_frame() { return Frame{video_memory(), dac().entries(), dac().version(), frame_count()}; }

// --- Scripted keys --------------------------------------------------------------------------

KeySchedule::KeySchedule(std::vector<std::uint64_t> calls, std::uint64_t every)
    : calls_(std::move(calls)), every_(every), active_(!calls_.empty() || every > 0) {}

// With every_ set the answer comes from n alone: 3 gives keys at 3, 6 and 9. Otherwise a match
// moves next_ on, so this has to be asked once for each frame, in rising order. A skipped number
// would leave next_ standing on it, and no later one would match.
bool KeySchedule::key_at(std::uint64_t n) {
    if (every_ > 0) return n % every_ == 0;
    if (next_ < calls_.size() && calls_[next_] == n) {
        ++next_;
        return true;
    }
    return false;
}

// A repeating schedule never runs out, and an empty one doesn't count as exhausted, since active_
// is false for it.
bool KeySchedule::exhausted() const { return active_ && every_ == 0 && next_ >= calls_.size(); }

// --- Options ------------------------------------------------------------------------------------

namespace {

// from_chars takes no leading space or plus sign and reports a number too large for T as an error.
// Comparing p with end turns down trailing text: "12x" stops at the x, and value has then been
// written although the result is false.
template <typename T>
bool parse_number(const std::string& text, T& value) {
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && p == end && !text.empty();
}

// The numbers must rise because KeySchedule::key_at() walks the list forwards only. For "3,5" the
// first word ends at the comma, pos becomes 2, and the second word has no comma after it, which
// ends the loop.
bool parse_keys(const std::string& text, std::vector<std::uint64_t>& out, std::string& error) {
    std::size_t pos = 0;
    // pos may equal the size: an empty text, or one ending in a comma such as "3,", then gives an
    // empty word, which parse_number() rejects.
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
           "  --headless           no window; needs --keys or --frames\n"
           "  --keys F1,F2,...     a key (space) becomes waiting at the Fi-th frame (kbhit call)\n"
           "  --frames N           a key at every N-th frame (the same as --keys N,2N,3N,...)\n"
           "  --dump FILE          at the end write video memory and the DAC: 64768 bytes\n"
           "  --screenshot F.png   at the end write an indexed PNG of the screen\n"
           "  --record F.gif       record the run as an animated GIF\n"
           "  --record-raw FILE    record the run as 64768-byte frames (- for stdout)\n"
           "  --every K            record every K-th frame (default 1)\n"
           "  --gif-fps F          frames per second of the GIF's timeline (default 70)\n"
           "  --clock SECONDS      the calendar time that time() reports (default: real time)\n"
           "  --data DIR           where data files are read (default: the current directory)\n"
           "  --bench              at exit print frames, seconds and frames/s on stdout\n"
           "  --scale N            window size: N times 320 x 240 (default: fit the desktop)\n"
           "  --fullscreen         start in fullscreen (Alt+Enter toggles)\n"
           "  --square-pixels      show 320 x 200 square pixels instead of the 4:3 picture\n"
           "  --help               this text\n"
           "\n"
           "In the window: any key goes to the program; Alt+Enter fullscreen, F12 screenshot,\n"
           "Pause pauses (F11 then steps one frame).\n";
}

// Writes into o as it goes, so o may be partly filled when this fails. Rules that involve more
// than one option wait until after the loop, which makes them independent of the order of the
// arguments.
bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    bool have_keys = false, have_frames = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inline_value = false;
        if (arg.rfind("--", 0) == 0) {
            std::size_t eq = arg.find('=');
            if (eq != std::string::npos) {
                // Only the first equals sign splits the argument, so --dump=a=b gives the value
                // a=b.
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
            // take() lets an empty value through, as in --dump=, but an empty capture name in
            // Options means that none was asked for, so it is refused here.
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
            // The form !(f > 0) is also true for NaN, which f <= 0 would let through; infinity
            // fails the upper limit.
            if (value.empty() || *end != '\0' || errno != 0 || !(f > 0) || f > 1000) {
                error = "--gif-fps takes a number of frames per second above 0 and up to 1000 (got \"" + value + "\")";
                return false;
            }
            o.gif_fps = f;
        } else {
            error = "unknown option \"" + std::string(argv[i]) + "\" (--help lists the options)";
            return false;
        }
    }
    if (have_keys && have_frames) {
        error = "--keys and --frames cannot be combined";
        return false;
    }
    // Help is answered before the headless rule, so --headless --help prints the text instead of
    // asking for keys.
    if (o.help) return true;
    if (o.headless && !have_keys && !have_frames) {
        error = "--headless needs --keys or --frames, or it would never end (try --headless --frames 100)";
        return false;
    }
    return true;
}

// --- Dump and screenshot ----------------------------------------------------------------------

bool write_dump(const std::string& path, const Frame& frame) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::uint8_t dac_bytes[768];
    for (int i = 0; i < 256; ++i) {
        dac_bytes[i * 3] = frame.dac[i].r;
        dac_bytes[i * 3 + 1] = frame.dac[i].g;
        dac_bytes[i * 3 + 2] = frame.dac[i].b;
    }
    bool ok = std::fwrite(frame.pixels, 1, kVideoBytes, f) == static_cast<std::size_t>(kVideoBytes) &&
              std::fwrite(dac_bytes, 1, sizeof dac_bytes, f) == sizeof dac_bytes;
    // The errno of a failed write has to outlive a successful fclose(), because
    // EndCapture::finish() puts it in its message. When fclose() itself fails, its own errno
    // stands.
    int saved = errno;
    if (std::fclose(f) != 0) ok = false;
    else errno = saved;
    return ok;
}

namespace {

// The end-of-run captures that --dump and --screenshot ask for.
class EndCapture : public Recorder {
public:
    EndCapture(std::string dump, std::string screenshot) : dump_(std::move(dump)), screenshot_(std::move(screenshot)) {}
    void finish(const Frame& frame) override {
        if (!dump_.empty() && !write_dump(dump_, frame))
            error_ = "cannot write " + dump_ + ": " + std::strerror(errno);
        std::string png_error;
        // One error is kept: after a failed dump the screenshot isn't tried, so the dump's message
        // stays.
        if (error_.empty() && !screenshot_.empty() && !write_png(screenshot_, frame, png_error)) error_ = png_error;
    }
    std::string error() const override { return error_; }

private:
    std::string dump_, screenshot_, error_;
};

class HeadlessBackend : public Backend {
public:
    void execute(void (*body)()) override { body(); }
    void frame(const Frame&) override {}
    void wait_for_key() override {}
    void mode_changed(int) override {}
};

// The host of the running program.
struct HostState {
    Options options;
    KeySchedule schedule;
    std::uint64_t scripted_listed = 0;
    std::uint64_t keys_read = 0;
    Backend* backend = nullptr;
    std::vector<std::unique_ptr<Recorder>> recorders;  // frame() at every kbhit
    std::unique_ptr<EndCapture> end_capture;            // only at the end
    bool finished = false;
    std::string data_dir;

    // Every scripted key has come and been read: from now on a key is always waiting.
    bool keys_run_out() const { return schedule.exhausted() && keys_read >= scripted_listed; }

    // Reached from mode_changed() at the switch back to text and from run() after the program
    // returns. The flag lets only the first call through, so the captures are made once. run()
    // also sets the flag itself to keep a failed run from being captured.
    void finish() {
        if (finished) return;
        finished = true;
        Frame f = current_frame();
        end_capture->finish(f);
        for (auto& r : recorders) r->finish(f);
    }
};

// Points at run()'s local state while the program runs, so it must be cleared before that state
// goes out of scope. The functions that read it test it for null first.
HostState* host = nullptr;

}  // namespace

namespace detail {

// The key goes in before the frame is handed on, so it's already waiting while the recorders and
// the backend handle this frame. Once the listed keys have run out, a space is added only when
// none waits, which keeps the queue from growing at each kbhit.
void on_kbhit(std::uint64_t n) {
    if (!host) return;
    if (host->schedule.active()) {
        if (host->schedule.key_at(n)) push_key(' ');
        else if (host->keys_run_out() && keys_waiting() == 0)
            push_key(' ');
    }
    if (!host->recorders.empty() || host->backend) {
        Frame f = current_frame();
        for (auto& r : host->recorders) r->frame(f);
        if (host->backend) host->backend->frame(f);
    }
}

// Only the step from another mode to text makes the captures; setting text mode again doesn't.
// They are made before the backend hears of the change.
void mode_changed(int before, int after) {
    if (!host) return;
    if (after == kModeText && before != kModeText) host->finish();
    if (host->backend && before != after) host->backend->mode_changed(after);
}

// A list that has run out can't supply the key being waited for, so a space is put in at once.
// With --frames the schedule is never exhausted, and the wait goes to the backend if there is one.
void wait_for_key() {
    if (!host) return;
    if (host->keys_run_out()) {
        push_key(' ');
        return;
    }
    if (host->backend) host->backend->wait_for_key();
}

void key_read() {
    if (host) ++host->keys_read;
}

// The test is whether --clock was given, not its value, so --clock 0 reports 0. A given clock
// stands still: each call returns the same second.
long clock_value() {
    if (host && host->options.clock) return *host->options.clock;
    return static_cast<long>(std::time(nullptr));
}

void detach() { host = nullptr; }

}  // namespace detail

std::string data_path(const char* name) {
    if (!host) return name;
    return host->options.data + "/" + name;
}

std::string data_directory() {
    if (!host) return std::filesystem::current_path().string();
    return host->data_dir;
}

// Doesn't return. The exception has to pass through the backend's execute() to the handler in
// run(), which turns it into the exit status and message, so code in between must not swallow it.
void fail(int status, const std::string& message) { throw ProgramExit(status, message); }

void fail_data_file(const char* name, const std::string& problem) {
    fail(1, std::string(name) + ": " + problem + " (looked in " + data_directory() + ")");
}

// --- Running a program ------------------------------------------------------------------------------

namespace {

void (*current_program)() = nullptr;

// Reads current_program when it is called, so run() has to set that before execute().
void program_body() { current_program(); }

// Back to text mode whatever the program left, as the end of a run must.
void restore_text_mode() {
    if (current_mode() != kModeText) {
        Regs r;
        r.ax = kModeText;
        intr(0x10, &r);
    }
}

}  // namespace

// Returns 2 for bad options or a missing backend, 1 for a recorder, capture or internal error, and
// otherwise the program's own status. Errors in the set-up return before host is set, so those
// paths have nothing to detach.
int run(int argc, char** argv, const char* name, void (*program)()) {
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        std::cerr << name << ": " << error << "\n";
        return 2;
    }
    if (options.help) {
        std::cout << usage(name);
        return 0;
    }

    HostState state;
    state.options = options;
    state.schedule = KeySchedule(options.keys, options.frames_every);
    state.scripted_listed = options.keys.size();
    {
        std::error_code ec;
        auto abs = std::filesystem::absolute(options.data, ec);
        state.data_dir = ec ? options.data : abs.lexically_normal().string();
        // lexically_normal() leaves a slash at the end of a path that ended in a dot: "." in
        // /games becomes /games/. and then /games/. The size test keeps the root itself as a
        // single slash.
        if (state.data_dir.size() > 1 && state.data_dir.back() == '/') state.data_dir.pop_back();
    }

    std::unique_ptr<Backend> backend;
    if (options.headless) {
        backend = std::make_unique<HeadlessBackend>();
    } else {
        backend = make_window_backend(options, name, error);
        if (!backend) {
            std::cerr << name << ": " << error << "\n";
            return 2;
        }
    }
    state.end_capture = std::make_unique<EndCapture>(options.dump, options.screenshot);
    if (!add_recorders(options, state.recorders, error)) {
        std::cerr << name << ": " << error << "\n";
        return 1;
    }
    // The headless backend does nothing per frame: leave it off the kbhit path.
    state.backend = options.headless ? nullptr : backend.get();
    Backend* outer = backend.get();

    // The reset comes before host is set, so a hook reached from it would find null and neither
    // capture nor draw.
    reset();
    host = &state;
    current_program = program;
    int status = 0;
    std::string message;
    auto start = std::chrono::steady_clock::now();
    try {
        outer->execute(program_body);
        state.finish();
    } catch (const ProgramExit& e) {
        status = e.status;
        message = e.what();
    } catch (const std::exception& e) {
        status = 1;
        message = std::string("internal error: ") + e.what();
    }
    auto stop = std::chrono::steady_clock::now();
    if (status != 0) state.finished = true;  // no end captures of a failed run
    // This has to follow the flag above, since a switch to text can call finish(), and to come
    // before host is cleared, so that the backend can still hear of the change.
    restore_text_mode();
    if (status == 0) {
        // The end captures' error is looked at first, then the recorders', and the first one found
        // becomes the message. A failed run skips both and keeps its own message.
        message = state.end_capture->error();
        if (!message.empty()) status = 1;
    }
    if (status == 0) {
        for (auto& r : state.recorders) {
            std::string e = r->error();
            if (!e.empty()) {
                status = 1;
                message = e;
                break;
            }
        }
    }
    // This destroys the recorders, so their error() has to be read before it.
    state.recorders.clear();  // closes the recorders' files
    // Cleared ahead of the backend, since the hooks could otherwise still reach a destroyed object
    // through state.backend.
    host = nullptr;
    backend.reset();

    if (!message.empty()) std::cerr << name << ": " << message << "\n";
    if (options.bench) {
        // The time runs to after state.finish(), so captures written there count in it. For 700
        // frames in 10 s the rate printed is 70.0; a time of zero prints 0.0 instead of dividing
        // by it.
        double seconds = std::chrono::duration<double>(stop - start).count();
        std::uint64_t frames = frame_count();
        std::printf("%s: %llu frames, %.3f s, %.1f frames/s\n", name, static_cast<unsigned long long>(frames),
                    seconds, seconds > 0 ? static_cast<double>(frames) / seconds : 0.0);
        std::fflush(stdout);
    }
    return status;
}

}  // namespace pc
