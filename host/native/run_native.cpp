// The native host's run(): options, the window or headless backend, the recorders, and
// SIGINT/SIGTERM ending the program through its normal exit.
#include <csignal>
#include <iostream>

#include "recorders.h"
#include "run.h"
#include "session.h"
#include "window.h"

namespace pc {

namespace {

// The first signal asks the program to end as a closed window does, so that every
// recording is finished; a second one ends the process at once.
extern "C" void on_stop_signal(int sig) {
    request_stop(128 + sig);
    std::signal(sig, SIG_DFL);
}

// Installs the handlers for one run and puts the old ones back after it.
class StopSignals {
public:
    StopSignals() {
        old_int_ = std::signal(SIGINT, on_stop_signal);
        old_term_ = std::signal(SIGTERM, on_stop_signal);
    }
    ~StopSignals() {
        std::signal(SIGINT, old_int_);
        std::signal(SIGTERM, old_term_);
        clear_stop();
    }
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    void (*old_int_)(int);
    void (*old_term_)(int);
};

}  // namespace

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
    std::vector<std::unique_ptr<Recorder>> recorders;
    if (!add_recorders(options, recorders, error)) {
        std::cerr << name << ": " << error << "\n";
        return 1;
    }
    StopSignals signals;
    int status = run_session(options, name, program, *backend, std::move(recorders));
    backend.reset();
    return status;
}

}  // namespace pc
