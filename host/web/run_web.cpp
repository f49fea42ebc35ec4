// The browser host's run(): the same options as the native executable. On a page the
// program draws on its canvas and the page hears how the run ended; under node (no
// page) it runs headless, with --dump written through node's file system.
#include <emscripten.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "canvas.h"
#include "dump.h"
#include "input_chain.h"
#include "message.h"
#include "node_backend.h"
#include "output_file.h"
#include "page.h"
#include "page_backend.h"
#include "page_replay.h"
#include "page_yield.h"
#include "run.h"
#include "session.h"

// The page's snapshots of the run (web/snapshot.js): Module.snapshot() and Module.restore().
extern "C" void mode13_offer_snapshots();

// The path of the log a run put back from a snapshot follows (Module.followPath), into
// out; 0 when there is none or it does not fit.
// The body is JavaScript, which clang-format would take for C++ ("== =").
// clang-format off
EM_JS(int, js_follow_path, (char* out, int size), {
    var bytes = new TextEncoder().encode(Module['followPath'] || "");
    if (bytes.length === 0 || bytes.length >= size) return 0;
    HEAPU8.set(bytes, out);
    HEAPU8[out + bytes.length] = 0;
    return 1;
});
// clang-format on

namespace host {

namespace {

// The frame a run ended on, as a dump lays it out.
struct FinalFrame {
    std::uint8_t bytes[kDumpBytes]{};
    pc::Rgb dac[256]{};
    std::uint64_t number = 0;
    bool captured = false;

    void take(const Frame& frame) {
        std::memcpy(bytes, frame.pixels, pc::kVideoBytes);
        pack_dac(frame.dac, bytes + pc::kVideoBytes);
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
    explicit EndCapture(FinalFrame& keep) : keep_(keep) {}
    // Opens the dump's file, if one is asked for. False with a one-line message.
    bool open(const std::string& dump, std::string& error) { return dump.empty() || dump_.open(dump, error); }
    bool wants_frames() const override { return false; }
    void finish(const Frame& frame) override {
        keep_.take(frame);
        error_ = dump_.write(frame);
    }
    std::string error() const override { return error_; }

private:
    DumpFile dump_;
    std::string error_;
    FinalFrame& keep_;
};

// A run that ends before the program starts: the message, and the page told.
int refuse(const char* name, const std::string& error, int status) {
    print_message(name, error);
    if (web::page_present()) {
        static std::uint8_t nothing[kDumpBytes];
        web::page_hooks().finished(status, nothing, kDumpBytes);
    }
    return status;
}

// What a run on the page is made of. A replay gives way to the visitor's keys (a new
// branch of the run), and may go to a frame first (--at, or a log followed from a
// snapshot put back: mode13_page_follow).
struct OnPage {
    explicit OnPage(const char* program) : name(program) {}
    const char* name;
    web::PageYield yield{web::page_hooks()};
    web::Canvas canvas{web::page_hooks()};
    web::PageBackend backend{yield, canvas};
    web::ReplayPage seeking{backend, yield, 0};
    web::PageKeys keys{yield, canvas};
    InputChain* inputs = nullptr;  // the run's, whose script a followed log replaces
    Replay followed;               // the log a snapshot put back follows (mode13_page_follow)
    // The run's own schedule (--keys, --frames) as it starts, for a followed log to go on with
    // past the frames it covers.
    std::optional<KeySchedule> schedule;
};

// The run on the page in progress (null: none).
OnPage* active_page = nullptr;

// The page has put a snapshot of the run back (web/snapshot.js) while it is yielded at a
// kbhit: from there it follows the log at Module.followPath (its keys after that frame,
// until the visitor's own; a run with a schedule of its own has that schedule's keys past
// frame covers, the last the log holds the run's keys for), and goes to frame stop_at
// unseen (0: shows every frame).
// Returns 0, or 2 with the log's refusal (or the frame's: past its end, or further past its
// last key than a replay waits) printed as the host prints it.
int follow_log(std::uint64_t stop_at, std::uint64_t covers) {
    OnPage* run = active_page;
    if (!run) return 1;
    char path[1024];
    std::string error;
    Replay replay;
    if (!js_follow_path(path, sizeof path)) error = "no log to follow";
    else if (read_replay(path, replay, error) && replay.program != run->name)
        error = std::string(path) + ": recorded from " + replay.program + ", not from " + run->name;
    // The frame to go to is held to the log's bounds, as --at is: a seek always ends.
    else if (error.empty() && stop_at != 0 && !at_refusal(replay, stop_at).empty())
        error = "frame " + std::to_string(stop_at) + " " + at_refusal(replay, stop_at);
    if (!error.empty()) {
        print_message(run->name, error);
        return 2;
    }
    // The script following the old log goes before the log it reads is replaced.
    run->inputs->follow(nullptr);
    run->followed = std::move(replay);
    std::unique_ptr<ScheduleInput> schedule;
    if (run->schedule) schedule = std::make_unique<ScheduleInput>(*run->schedule);
    run->inputs->follow(std::make_unique<web::BranchingReplay>(run->followed, run->yield, pc::frame_count(),
                                                               std::move(schedule), covers));
    run->keys.interrupt();
    run->seeking.go_to(stop_at);
    return 0;
}

int run_host(int argc, char** argv, const char* name, void (*program)()) {
    Options options;
    std::string error;
    const bool page = web::page_present();
    // The page reads the key log as the run goes, from a table of files of its own.
    if (page) outfile::write_in_place();
    if (!parse_options(argc, argv, options, error, HostFamily{true, page})) return refuse(name, error, 2);
    if (options.help || options.help_markdown) {
        print_out(options.help ? usage(name, HostFamily{true, page}) : options_markdown());
        return 0;
    }
    if (counting(options) && !pc::counted_build())
        error = std::string("cannot count: this is not the counted module (") + name + "-counted.js counts)";
    else if (!page && !options.headless)
        error = "there is no page to draw on under node: add --headless with --keys or --frames";
    if (!error.empty()) return refuse(name, error, 2);
    Replay replay;
    if (!options.replay.empty() && !load_replay(options, name, replay, error)) return refuse(name, error, 2);
    // On the page the backend keeps the pace, as the page sets it, giving the browser the
    // thread while it waits; headless under node the host's pacer may block as natively.
    PaceControl pace(pace_of(options));
    // Under node a replay opened at a frame (--at, or its at line) ends there, as natively
    // headless. The page goes to the frame that --at names: its player reads the log's at
    // line itself, and passes --at when it means to go there.
    const bool page_run = page && !options.headless;
    const std::uint64_t at = options.replay.empty() ? 0 : page_run ? options.at : opening_frame(options, replay);
    std::unique_ptr<Input> script = scripted_input(options, options.replay.empty() ? nullptr : &replay, at);
    std::unique_ptr<OnPage> on_page;
    std::unique_ptr<Backend> headless;
    if (page_run) {
        on_page = std::make_unique<OnPage>(name);
        if (!options.keys.keys.empty() || options.frames_every > 0)
            on_page->schedule.emplace(options.keys, options.frames_every);
        if (!options.replay.empty()) {
            script = std::make_unique<web::BranchingReplay>(replay, on_page->yield);
            on_page->seeking.go_to(at);
        }
    } else if (page) {
        headless = std::make_unique<HeadlessBackend>();
    } else {
        // Under node: stopped by a signal as natively.
        web::watch_node_signals();
        headless = std::make_unique<web::NodeBackend>();
    }

    static FinalFrame final_frame;  // 64 KB: off the small wasm stack
    final_frame.captured = false;
    RunParts parts;
    parts.backend = on_page ? static_cast<Backend*>(&on_page->seeking) : headless.get();
    auto end_capture = std::make_unique<EndCapture>(final_frame);
    if (!end_capture->open(options.dump, error)) return refuse(name, error, 1);
    parts.recorders.push_back(std::move(end_capture));
    parts.pace = (on_page || pace.fps() <= 0) ? nullptr : &pace;
    InputChain inputs(std::move(script), on_page ? &on_page->keys : nullptr);
    parts.input = &inputs;
    if (on_page) on_page->inputs = &inputs;
    if (!options.replay.empty()) parts.clock = replay.clock;
    if (!page_run) parts.end_at = at;
    active_page = on_page.get();
    if (on_page) mode13_offer_snapshots();
    int status = run_session(options, name, program, std::move(parts));
    active_page = nullptr;
    // A failed run makes no end capture: the page gets the machine as the failure left it.
    if (!final_frame.captured) final_frame.take(current_frame());
    if (on_page) on_page->canvas.draw(final_frame.frame());
    if (page) web::page_hooks().finished(status, final_frame.bytes, kDumpBytes);
    else web::set_node_status(status);
    return status;
}

}  // namespace

}  // namespace host

// Called by the page's JavaScript (web/snapshot.js), only while the run is yielded.
extern "C" EMSCRIPTEN_KEEPALIVE int mode13_page_follow(double stop_at, double covers) {
    auto frame = [](double f) { return f > 0 ? static_cast<std::uint64_t>(f) : std::uint64_t{0}; };
    return host::follow_log(frame(stop_at), frame(covers));
}

namespace host {

MODE13_RUNS_ONCE int run(int argc, char** argv, const char* name, void (*program)()) {
    return with_memory_guard(name, [&] { return run_host(argc, argv, name, program); });
}

}  // namespace host
