// The native host's run(): options, the window or headless backend, the recorders, and
// SIGINT, SIGTERM and SIGHUP ending the program through its normal exit.
#include <signal.h>

#include <csignal>
#include <filesystem>
#include <iterator>

#include "message.h"
#include "recorders.h"
#include "run.h"
#include "session.h"
#include "trials.h"
#include "window.h"

namespace pc {

namespace {

// The signals that end a run: the first asks the program to end as a closed window does,
// so that every recording is finished, with the status 128 + the signal.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The signals of a failed write (a reader gone from a pipe, a file past `ulimit -f`):
// ignored, so that the write fails, says why, and the other recordings are finished.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// From the first stop signal on, any stop signal ends the process at once (whichever it
// is): the handler puts them all back to their default before it asks the program to end.
// They are all blocked while it runs, so that a second one waits for that.
extern "C" void on_stop_signal(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : kStopSignals) sigaction(s, &dfl, nullptr);
    request_stop(128 + sig);
}

// Installs the handlers for one run and puts the old ones back after it. Interrupted
// system calls restart, so that a program reading its data file at that moment reads
// on and reaches its exit.
class StopSignals {
public:
    StopSignals() {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
        sa.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, &old_stop_[i]);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < std::size(kIgnoredSignals); ++i)
            sigaction(kIgnoredSignals[i], &ignore, &old_ignored_[i]);
    }
    ~StopSignals() {
        for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &old_stop_[i], nullptr);
        for (std::size_t i = 0; i < std::size(kIgnoredSignals); ++i)
            sigaction(kIgnoredSignals[i], &old_ignored_[i], nullptr);
        clear_stop();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old_stop_[std::size(kStopSignals)]{};
    struct sigaction old_ignored_[std::size(kIgnoredSignals)]{};
};

// The directory of the running executable (its data is found from there), or empty when
// the system does not say.
std::string executable_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

namespace {

int run_host(int argc, char** argv, const char* name, void (*program)()) {
    Options options;
    std::string error;
    if (!parse_options(argc, argv, options, error)) {
        print_message(name, error);
        return 2;
    }
    if (options.help || options.help_markdown) {
        print_out(options.help ? usage(name) : options_markdown());
        return 0;
    }
    Replay replay;
    if (!options.replay.empty() && !load_replay(options, name, replay, error)) {
        print_message(name, error);
        return 2;
    }
    PaceControl pace(pace_of(options));
    const std::string program_dir = executable_directory();
    std::unique_ptr<Input> script = scripted_input(options, options.replay.empty() ? nullptr : &replay);
    std::unique_ptr<Backend> backend;
    if (options.headless) {
        backend = std::make_unique<HeadlessBackend>();
    } else {
        backend = make_window_backend(options, name, pace, script.get(), program_dir, error);
        if (!backend) {
            print_message(name, error);
            return 2;
        }
    }
    std::vector<std::unique_ptr<Recorder>> recorders;
    if (!add_recorders(options, recorders, error)) {
        print_message(name, error);
        return 1;
    }
    RunParts parts;
    parts.backend = backend.get();
    parts.recorders = std::move(recorders);
    // Unlimited and headless: nothing on the kbhit path for the pace.
    parts.pace = (options.headless && pace.fps() <= 0) ? nullptr : &pace;
    parts.input = backend->input() ? backend->input() : script.get();
    if (!options.replay.empty()) parts.clock = replay.clock;
    parts.program_dir = program_dir;
    // What the program could run at, measured while a pace is set (see could_run.h).
    ForkTrials trials(pace);
    parts.could_run = parts.pace ? &trials : nullptr;
    int status = run_session(options, name, program, std::move(parts));
    backend.reset();
    return status;
}

}  // namespace

int run(int argc, char** argv, const char* name, void (*program)()) {
    // First of all, so that a signal at any moment of the run ends it whole.
    StopSignals signals;
    return with_memory_guard(name, [&] { return run_host(argc, argv, name, program); });
}

}  // namespace pc
