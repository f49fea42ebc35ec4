#include "trials.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "pc.h"

namespace host {

namespace {

// The first frames of a trial are not timed (at least these, and Timing::warm_up): they pay
// for the fork (the first writes to each page copy it) and for a processor woken from
// the run's sleep.
constexpr std::uint64_t kUntimedFrames = 3;

}  // namespace

ForkTrials::ForkTrials(PaceControl& pace) : ForkTrials(pace, Timing{}) {}

ForkTrials::ForkTrials(PaceControl& pace, Timing timing) : pace_(pace), timing_(timing) {}

ForkTrials::~ForkTrials() {
    if (in_trial_) return;  // never, as a trial leaves through _exit; but never reap there
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (from_child_ >= 0) ::close(from_child_);
}

bool ForkTrials::trial_kbhit() {
    if (!in_trial_) return false;
    ++frames_;
    auto now = Clock::now();
    if (timed_frames_ == 0) {
        // Still warming up.
        if (frames_ >= kUntimedFrames && now - forked_ >= timing_.warm_up) {
            timed_from_ = now;
            timed_frames_ = 1;
        }
        return true;
    }
    ++timed_frames_;
    if (now - timed_from_ >= timing_.length) report_and_exit(now);
    return true;
}

void ForkTrials::after_kbhit() {
    ++run_frames_;
    if (pace_.fps() <= 0) return;
    auto now = Clock::now();
    if (child_ > 0) {
        // Its figure comes when it has had its time, or when the program left its frames;
        // a trial that never reports (a program stuck in one frame) is given up after a
        // second.
        collect(Clock::duration::zero());
        if (child_ > 0 && now - started_ > std::chrono::seconds(1)) {
            ::kill(child_, SIGKILL);
            collect(std::chrono::milliseconds(100));
        }
        return;
    }
    // Keys waiting would be the trial's to read, and lead it elsewhere: the next frame then.
    if (now >= next_ && pc::keys_waiting() == 0) start(now);
}

void ForkTrials::start(Clock::time_point now) {
    next_ = now + timing_.every;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return;
    }
    if (pid == 0) {
        // The trial: the program's thread alone, which goes on from this kbhit.
        ::close(fds[0]);
        to_parent_ = fds[1];
        in_trial_ = true;
        child_ = -1;
        from_child_ = -1;
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Signals are the run's: the trial ends by itself, and SIGALRM (by default) ends it
        // if the program never comes back to a kbhit.
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::signal(sig, SIG_IGN);
        ::signal(SIGALRM, SIG_DFL);
        ::alarm(2);
        // Whatever way the trial might end through exit() (its thread returning in a window,
        // say), it leaves at once: the run's buffered files are the parent's to write.
        std::atexit([] { std::_Exit(0); });
        frames_ = 0;
        timed_frames_ = 0;
        forked_ = Clock::now();
        return;
    }
    ::close(fds[1]);
    child_ = pid;
    started_at_ = run_frames_;
    from_child_ = fds[0];
    started_ = now;
}

void ForkTrials::collect(Clock::duration wait) {
    pollfd p{from_child_, POLLIN, 0};
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
    if (::poll(&p, 1, ms) <= 0) return;  // not yet
    double figure = 0;
    ssize_t n = ::read(from_child_, &figure, sizeof figure);
    ::close(from_child_);
    from_child_ = -1;
    ::waitpid(child_, nullptr, 0);
    child_ = -1;
    if (n != static_cast<ssize_t>(sizeof figure) || !(figure > 0)) return;  // it ended without one
    history_.push_back({started_at_, figure});
    std::vector<double> last;
    for (std::size_t i = history_.size() > timing_.keep ? history_.size() - timing_.keep : 0; i < history_.size(); ++i)
        last.push_back(history_[i].fps);
    pace_.set_could_run(median_figure(last));
}

void ForkTrials::leave() {
    if (in_trial_) report_and_exit(Clock::now());
}

void ForkTrials::settle() {
    if (child_ > 0) collect(std::chrono::seconds(1));
}

double ForkTrials::whole_run(std::uint64_t frames) const { return whole_run_figure(history_, frames); }

void ForkTrials::report_and_exit(Clock::time_point now) {
    double seconds = std::chrono::duration<double>(now - timed_from_).count();
    // Timed frames count from the second: the first marks the start.
    if (timed_frames_ > 1 && seconds > 0) {
        double figure = static_cast<double>(timed_frames_ - 1) / seconds;
        [[maybe_unused]] ssize_t n = ::write(to_parent_, &figure, sizeof figure);
    }
    ::_exit(0);
}

}  // namespace host
