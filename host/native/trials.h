// The could-run trials of a native run: a fork of the program's process at a kbhit, which
// goes on with the same program, unpaced and unseen, for a short time, and reports its
// frames/s through a pipe. The trial has no input, no recorders, no backend and writes no
// file: it only ever leaves through _exit(), so that not even a buffer of the run's is
// flushed twice.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "could_run.h"
#include "pace.h"

namespace host {

class ForkTrials : public CouldRun {
public:
    using Clock = std::chrono::steady_clock;
    struct Timing {
        Clock::duration every = std::chrono::seconds(2);          // from one trial's start to the next
        Clock::duration warm_up = std::chrono::milliseconds(10);  // untimed frames first
        Clock::duration length = std::chrono::milliseconds(50);   // then the timed frames
        std::size_t keep = 5;                                     // the trials the median is of
    };

    // pace: where the figure goes (PaceControl::set_could_run), and whose pace says
    // whether trials are wanted (only while one is set).
    explicit ForkTrials(PaceControl& pace);
    ForkTrials(PaceControl& pace, Timing timing);
    // Ends a trial still running and reaps it.
    ~ForkTrials() override;
    ForkTrials(const ForkTrials&) = delete;
    ForkTrials& operator=(const ForkTrials&) = delete;

    bool trial_kbhit() override;
    void after_kbhit() override;
    void leave() override;
    void settle() override;
    double whole_run(std::uint64_t frames) const override;

    // Every trial's figure so far, with the run's frame it started at.
    const std::vector<TrialFigure>& figures() const { return history_; }

private:
    void start(Clock::time_point now);
    // Takes the figure of the trial in flight: waits up to `wait` for it.
    void collect(Clock::duration wait);
    [[noreturn]] void report_and_exit(Clock::time_point now);

    PaceControl& pace_;
    Timing timing_;
    std::vector<TrialFigure> history_;  // every trial's figure (the title's is of the last `keep`)
    std::uint64_t run_frames_ = 0;      // the run's kbhits so far
    std::uint64_t started_at_ = 0;      // the run's frame the trial in flight started at

    // The run's side: the trial in flight, and when the next may start.
    pid_t child_ = -1;
    int from_child_ = -1;
    Clock::time_point started_{}, next_{};

    // The trial's side.
    bool in_trial_ = false;
    int to_parent_ = -1;
    std::uint64_t frames_ = 0;        // since the fork
    std::uint64_t timed_frames_ = 0;  // since the timing began (0: warming up)
    Clock::time_point forked_{}, timed_from_{};
};

}  // namespace host
