// The browser host's run(): the same options as the native executable. On a page the
// program draws on its canvas and the page hears how the run ended; under node (no
// page) it runs headless, with --dump written through node's file system.
#include <cerrno>
#include <charconv>
#include <cstring>
#include <iostream>
#include <vector>

#include "dump.h"
#include "page.h"
#include "page_backend.h"
#include "page_replay.h"
#include "run.h"
#include "session.h"

namespace pc {

namespace {

// The frame a run ended on, as a dump lays it out.
struct FinalFrame {
    std::uint8_t bytes[kDumpBytes]{};
    Rgb dac[256]{};
    std::uint64_t number = 0;
    bool captured = false;

    void take(const Frame& frame) {
        std::memcpy(bytes, frame.pixels, kVideoBytes);
        pack_dac(frame.dac, bytes + kVideoBytes);
        std::memcpy(dac, frame.dac, sizeof dac);
        number = frame.number;
        captured = true;
    }
    // The kept frame, for drawing (its DAC version is new to every backend).
    Frame frame() const { return Frame{bytes, dac, ~std::uint64_t{0}, number}; }
};

// --dump, and the final frame kept for the page.
class EndCapture : public Recorder {
public:
    EndCapture(std::string dump, FinalFrame& keep) : dump_(std::move(dump)), keep_(keep) {}
    bool wants_frames() const override { return false; }
    void finish(const Frame& frame) override {
        keep_.take(frame);
        error_ = dump_at_end(dump_, frame);
    }
    std::string error() const override { return error_; }

private:
    std::string dump_, error_;
    FinalFrame& keep_;
};

// What only a desktop can do.
std::string unavailable(const Options& options) {
    if (!options.screenshot.empty()) return "--screenshot is not available here (the page has a Screenshot button)";
    if (!options.record_gif.empty()) return "--record is not available here";
    if (!options.record_raw.empty()) return "--record-raw is not available here";
    return {};
}

// A run that ends before the program starts: the message, and the page told.
int refuse(const char* name, const std::string& error, int status) {
    std::cerr << name << ": " << error << "\n";
    if (webhost::page_present()) {
        static std::uint8_t nothing[kDumpBytes];
        webhost::page_finished(status, nothing, kDumpBytes);
    }
    return status;
}

// The page's own option, taken out before the host's options are read: --stop-at N goes
// to frame N of a replay unseen and unpaced and shows it paused (the page's "go to frame").
// Empty, or a one-line message.
std::string take_page_options(std::vector<char*>& args, std::uint64_t& stop_at) {
    stop_at = 0;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (std::strcmp(args[i], "--stop-at") != 0) continue;
        if (i + 1 >= args.size()) return "--stop-at needs a frame number";
        const char* text = args[i + 1];
        const char* end = text + std::strlen(text);
        auto [p, ec] = std::from_chars(text, end, stop_at);
        if (ec != std::errc() || p != end || stop_at == 0)
            return std::string("--stop-at takes a frame number from 1 (got \"") + text + "\")";
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return {};
}

}  // namespace

int run(int argc, char** argv, const char* name, void (*program)()) {
    Options options;
    std::vector<char*> args(argv, argv + argc);
    std::uint64_t stop_at = 0;
    std::string error = take_page_options(args, stop_at);
    if (!error.empty()) return refuse(name, error, 2);
    if (!parse_options(static_cast<int>(args.size()), args.data(), options, error)) return refuse(name, error, 2);
    if (options.help) {
        std::cout << usage(name);
        return 0;
    }
    error = unavailable(options);
    const bool page = webhost::page_present();
    if (error.empty() && !page && !options.headless)
        error = "there is no page to draw on under node: add --headless with --keys or --frames";
    if (error.empty() && stop_at != 0 && (!page || options.headless || options.replay.empty()))
        error = "--stop-at goes to a frame of a --replay on the page";
    if (!error.empty()) return refuse(name, error, 2);
    Replay replay;
    if (!options.replay.empty() && !load_replay(options, name, replay, error)) return refuse(name, error, 2);
    // On the page the backend keeps the pace itself, giving the browser the thread while it
    // waits; headless under node the host's pacer may block as it does natively.
    PaceControl pace(pace_of(options));
    std::unique_ptr<webhost::PageBackend> canvas;
    std::unique_ptr<Backend> headless;
    std::unique_ptr<webhost::ReplayPage> replaying;
    if (page && !options.headless) canvas = std::make_unique<webhost::PageBackend>();
    else headless = std::make_unique<HeadlessBackend>();
    // On the page a replay is played by its backend, so that the visitor's keys can take
    // over from it; the run keeps the replay's clock.
    if (canvas && !options.replay.empty()) {
        replaying = std::make_unique<webhost::ReplayPage>(*canvas, replay, stop_at);
        options.clock = replay.clock;
    }

    static FinalFrame final_frame;  // 64 KB: off the small wasm stack
    final_frame.captured = false;
    RunParts parts;
    parts.backend = replaying ? static_cast<Backend*>(replaying.get())
                    : canvas  ? static_cast<Backend*>(canvas.get())
                              : headless.get();
    parts.recorders.push_back(std::make_unique<EndCapture>(options.dump, final_frame));
    parts.pace = (canvas || pace.fps() <= 0) ? nullptr : &pace;
    parts.replay = (options.replay.empty() || replaying) ? nullptr : &replay;
    int status = run_session(options, name, program, std::move(parts));
    // A failed run makes no end capture: the page gets the machine as the failure left it.
    if (!final_frame.captured) final_frame.take(current_frame());
    if (canvas) canvas->show(final_frame.frame());
    if (page) webhost::page_finished(status, final_frame.bytes, kDumpBytes);
    return status;
}

}  // namespace pc
