// The native host's run(): options, the window or headless backend, the recorders, and
// SIGINT/SIGTERM ending the program through its normal exit.
#include <signal.h>

#include <csignal>
#include <filesystem>

#include "message.h"
#include "recorders.h"
#include "run.h"
#include "session.h"
#include "window.h"

namespace pc {

namespace {

// The first signal asks the program to end as a closed window does, so that every
// recording is finished; a second one ends the process at once (SA_RESETHAND).
extern "C" void on_stop_signal(int sig) { request_stop(128 + sig); }

// Installs the handlers for one run and puts the old ones back after it. Interrupted
// system calls restart, so that a program reading its data file at that moment reads
// on and reaches its exit.
class StopSignals {
public:
    StopSignals() {
        struct sigaction sa {};
        sa.sa_handler = on_stop_signal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART | SA_RESETHAND;
        sigaction(SIGINT, &sa, &old_int_);
        sigaction(SIGTERM, &sa, &old_term_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &old_int_, nullptr);
        sigaction(SIGTERM, &old_term_, nullptr);
        clear_stop();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction old_int_ {};
    struct sigaction old_term_ {};
};

// The directory of the running executable (its data is found from there), or empty when
// the system does not say.
std::string executable_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

}  // namespace

int run(int argc, char** argv, const char* name, void (*program)()) {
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
    std::unique_ptr<Input> script = scripted_input(options, options.replay.empty() ? nullptr : &replay);
    std::unique_ptr<Backend> backend;
    if (options.headless) {
        backend = std::make_unique<HeadlessBackend>();
    } else {
        backend = make_window_backend(options, name, pace, script.get(), error);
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
    StopSignals signals;
    RunParts parts;
    parts.backend = backend.get();
    parts.recorders = std::move(recorders);
    // Unlimited and headless: nothing on the kbhit path for the pace.
    parts.pace = (options.headless && pace.fps() <= 0) ? nullptr : &pace;
    parts.input = backend->input() ? backend->input() : script.get();
    if (!options.replay.empty()) parts.clock = replay.clock;
    parts.program_dir = executable_directory();
    int status = run_session(options, name, program, std::move(parts));
    backend.reset();
    return status;
}

}  // namespace pc
