// A key log played on the page: its keys at their frames until the visitor presses a key
// of their own (a new branch of the run from there), and the page's "go to frame": every
// frame before the one asked for run unseen and unpaced, that one shown paused.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "backend.h"
#include "input.h"
#include "page_backend.h"
#include "page_yield.h"
#include "replay.h"

namespace host::web {

// The log's keys until the page has a key of its own waiting; from then on none (the
// page's keys come from the PageKeys this is the script of). Past the end of a finished
// run's log the stop key is always waiting, as natively, so that its replay ends as the run
// did; a log cut short (a run still going when it was taken) goes on with the page's keys.
// A run with a schedule of its own (--keys, --frames) gets its keys past the frames the log
// covers (its keys up to there are in the log), or from a branch on.
class BranchingReplay : public host::Input {
public:
    // The replay must outlive this input. from: the kbhit in progress when it takes over
    // (a run put back from a snapshot), whose own keys have come already; 0 at the start.
    // schedule (or null): the run's own, from its start; covers: the last frame the log
    // holds the run's keys for.
    BranchingReplay(const host::Replay& replay, const PageYield& yield, std::uint64_t from = 0,
                    std::unique_ptr<host::ScheduleInput> schedule = nullptr, std::uint64_t covers = 0);
    void at_kbhit(std::uint64_t n, host::KeyQueue& queue) override;
    // The log's getch keys after kbhit n; false when it has none (the page's keys then).
    bool at_getch(std::uint64_t n, host::KeyQueue& queue) override;

private:
    // True once the page has had a key of its own: the log is left behind.
    bool branched();
    bool over(std::uint64_t n) const;
    // The run's schedule when its keys are due at kbhit n (past the log, or branched), else null.
    host::ScheduleInput* schedule_at(std::uint64_t n);

    const std::vector<host::KeyEvent>& events_;
    std::optional<std::uint64_t> end_;
    const PageYield& yield_;
    std::size_t next_ = 0;
    bool live_ = false;
    std::unique_ptr<host::ScheduleInput> schedule_;
    std::uint64_t covers_;
    bool scheduled_ = false;  // the schedule's keys are due (from the frame it took over)
};

// Shows a run on the page as `page` does, except that the frames before stop_at are run
// without drawing or pacing (the browser still gets the thread now and then, to show the
// progress and take a cancel), and frame stop_at is shown paused.
class ReplayPage : public host::Backend {
public:
    ReplayPage(PageBackend& page, PageYield& yield, std::uint64_t stop_at)
        : page_(page), yield_(yield), stop_at_(stop_at) {}
    // Goes to frame stop_at from here (0: shows every frame, as `page` does).
    void go_to(std::uint64_t stop_at) { stop_at_ = stop_at; }

    void execute(void (*body)()) override { page_.execute(body); }
    void frame(const host::Frame& frame) override;
    void mode_changed(int mode) override { page_.mode_changed(mode); }
    void counts(std::uint64_t frame, const pc::Counts& row) override { page_.counts(frame, row); }

private:
    PageBackend& page_;
    PageYield& yield_;
    std::uint64_t stop_at_;
};

}  // namespace host::web
