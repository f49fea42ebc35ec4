// The native host's run(): options, the window or headless backend, the recorders, and
// SIGINT, SIGTERM and SIGHUP ending the program through its normal exit.
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>

#include "input_chain.h"
#include "message.h"
#include "recorders.h"
#include "run.h"
#include "session.h"
#include "trials.h"
#include "window.h"

namespace host {

namespace {

// The signals that end a run: the first asks the program to end as a closed window does,
// so that every recording is finished, with the status 128 + the signal.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};
// The signals of a failed write (a reader gone from a pipe, a file past `ulimit -f`):
// ignored, so that the write fails, says why, and the other recordings are finished.
constexpr int kIgnoredSignals[] = {SIGPIPE, SIGXFSZ};

// How long a second stop signal lets the run finish its recordings before it ends the
// process all the same (a program stuck in a read never gets there).
constexpr long kGraceNs = 500'000'000;

// The stop signals seen in this run, and the one that ends the process (the second).
std::atomic<int> signals_seen{0};
std::atomic<int> ending_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handlers use them");
// Fires kGraceNs after the second signal (SIGALRM).
timer_t grace_timer{};
bool have_grace_timer = false;

// Ends the process by sig, as the default action of the signal does.
void end_by(int sig) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
}

// The first stop signal asks the program to end through its exit. The second, the same or
// another, ends the process by that signal as soon as the run has finished its
// recordings (run() then raises it), and at the latest kGraceNs later; from then on the
// stop signals are back to their default, so a third ends it at once. They are all blocked
// while a handler runs.
extern "C" void on_stop_signal(int sig) {
    if (signals_seen.fetch_add(1, std::memory_order_relaxed) == 0) {
        request_stop(128 + sig);
        return;
    }
    ending_signal.store(sig, std::memory_order_relaxed);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    for (int s : kStopSignals) sigaction(s, &dfl, nullptr);
    itimerspec grace{};
    grace.it_value.tv_nsec = kGraceNs;
    if (!have_grace_timer || timer_settime(grace_timer, 0, &grace, nullptr) != 0) end_by(sig);
}

// The grace of the second signal is over.
extern "C" void on_grace_over(int) { end_by(ending_signal.load(std::memory_order_relaxed)); }

// The stop signals' handler, with interrupted system calls restarted or not.
void handle_stop_signals(bool restart, struct sigaction* old = nullptr) {
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    for (int s : kStopSignals) sigaddset(&sa.sa_mask, s);
    sa.sa_flags = restart ? SA_RESTART : 0;
    for (std::size_t i = 0; i < std::size(kStopSignals); ++i) sigaction(kStopSignals[i], &sa, old ? &old[i] : nullptr);
}

// While the host opens and reads its inputs, before the program starts: a stop signal
// interrupts the call (an open of a FIFO that no one writes waits for ever), and the
// run is stopped.
class InterruptibleInputs {
public:
    InterruptibleInputs() { handle_stop_signals(false); }
    // (Unless a second signal has put the default back.)
    ~InterruptibleInputs() {
        if (signals_seen.load(std::memory_order_relaxed) < 2) handle_stop_signals(true);
    }
    InterruptibleInputs(const InterruptibleInputs&) = delete;
    InterruptibleInputs& operator=(const InterruptibleInputs&) = delete;
};

// The line of a run stopped before its program started, and its status.
int stopped_before_start(const char* name) {
    const int status = stop_requested();
    print_message(name, std::string("stopped by a signal (") + strsignal(status - 128) + ") before the run started");
    return status;
}

// Installs the handlers for one run and puts the old ones back after it. Interrupted
// system calls restart (but see InterruptibleInputs), so that a program reading its data
// file at that moment reads on and reaches its exit.
class StopSignals {
public:
    StopSignals() {
        // Held back while the handlers go in, so that none comes to a half-made set.
        sigset_t stops, before;
        sigemptyset(&stops);
        for (int s : kStopSignals) sigaddset(&stops, s);
        pthread_sigmask(SIG_BLOCK, &stops, &before);
        handle_stop_signals(true, old_stop_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (std::size_t i = 0; i < std::size(kIgnoredSignals); ++i)
            sigaction(kIgnoredSignals[i], &ignore, &old_ignored_[i]);
        struct sigaction grace {};
        grace.sa_handler = on_grace_over;
        sigemptyset(&grace.sa_mask);
        sigaction(SIGALRM, &grace, &old_alarm_);
        sigevent ev{};
        ev.sigev_notify = SIGEV_SIGNAL;
        ev.sigev_signo = SIGALRM;
        have_grace_timer = timer_create(CLOCK_MONOTONIC, &ev, &grace_timer) == 0;
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
    }
    ~StopSignals() {
        if (have_grace_timer) timer_delete(grace_timer);
        have_grace_timer = false;
        sigaction(SIGALRM, &old_alarm_, nullptr);
        signals_seen.store(0, std::memory_order_relaxed);
        ending_signal.store(0, std::memory_order_relaxed);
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
    struct sigaction old_alarm_ {};
};

// The directory of the running executable (its data is found from there), or empty when
// the system does not say.
std::string executable_directory() {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

// A run that counts its work is the counted build's, beside this executable with
// "-counted" after its name: the run goes on there, with the same command line. Returns
// only when it cannot, with the message.
std::string hand_to_counted_build(char** argv) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "cannot count: where this program is cannot be found (" + ec.message() + ")";
    const std::string counted = exe.string() + "-counted";
    ::execv(counted.c_str(), argv);
    return "cannot count: no counted build of the program (" + counted + ": " + std::strerror(errno) + ")";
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
    if (counting(options) && !pc::counted_build()) {
        print_message(name, hand_to_counted_build(argv));
        return 2;
    }
    Replay replay;
    if (!options.replay.empty()) {
        InterruptibleInputs interruptible;
        const bool loaded = load_replay(options, name, replay, error);
        if (stop_requested() != 0) return stopped_before_start(name);
        if (!loaded) {
            print_message(name, error);
            return 2;
        }
    }
    // The frame it opens at, --at's or its at line's, for the window too.
    if (!options.replay.empty()) options.at = opening_frame(options, replay);
    PaceControl pace(pace_of(options));
    const std::string program_dir = executable_directory();
    std::unique_ptr<Input> script = scripted_input(options, options.replay.empty() ? nullptr : &replay, options.at);
    std::unique_ptr<Backend> backend;
    if (options.headless) {
        backend = std::make_unique<HeadlessBackend>();
    } else {
        backend = make_window_backend(options, name, pace, program_dir, error);
        if (!backend) {
            print_message(name, error);
            return 2;
        }
    }
    std::vector<std::unique_ptr<Recorder>> recorders;
    std::vector<std::string> errors;
    if (!add_recorders(options, recorders, errors)) {
        for (const auto& e : errors) print_message(name, e);
        return 1;
    }
    RunParts parts;
    parts.backend = backend.get();
    parts.recorders = std::move(recorders);
    // Unlimited and headless: nothing on the kbhit path for the pace.
    parts.pace = (options.headless && pace.fps() <= 0) ? nullptr : &pace;
    InputChain inputs(std::move(script), backend->input());
    parts.input = &inputs;
    if (!options.replay.empty()) parts.clock = replay.clock;
    // Opened at a frame: headless the run ends there; a window shows it paused, after the
    // frames before it run unseen, and then goes on live.
    (options.headless ? parts.end_at : parts.unseen_until) = options.at;
    parts.program_dir = program_dir;
    // What the program could run at, measured while a pace is set (see could_run.h).
    ForkTrials trials(pace);
    parts.could_run = parts.pace ? &trials : nullptr;
    int status = run_session(options, name, program, std::move(parts));
    // A second signal came: the recordings are finished, the process ends by it now.
    if (int sig = ending_signal.load(std::memory_order_relaxed)) end_by(sig);
    backend.reset();
    return status;
}

}  // namespace

int run(int argc, char** argv, const char* name, void (*program)()) {
    // First of all, so that a signal at any moment of the run ends it whole.
    StopSignals signals;
    return with_memory_guard(name, [&] { return run_host(argc, argv, name, program); });
}

}  // namespace host
