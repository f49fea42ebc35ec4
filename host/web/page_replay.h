// A key log played on the page: its keys at their frames until the visitor presses a key
// of their own (a new branch of the run from there), and the page's "go to frame": every
// frame before the one asked for run unseen and unpaced, that one shown paused.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "backend.h"
#include "input.h"
#include "page_backend.h"
#include "replay.h"

namespace host::web {

// The log's keys until the page has a key of its own waiting; from then on none (the
// page's keys come from the PageBackend this is the script of). Past the end of a finished
// run's log the stop key is always waiting, as natively, so that its replay ends as the run
// did; a log cut short (a run still going when it was taken) goes on with the page's keys.
class BranchingReplay : public host::Input {
public:
    // The replay must outlive this input.
    explicit BranchingReplay(const host::Replay& replay) : events_(replay.events), end_(replay.end) {}
    void at_kbhit(std::uint64_t n, host::KeyQueue& queue) override;
    // The log's getch keys after kbhit n; false when it has none (the page's keys then).
    bool at_getch(std::uint64_t n, host::KeyQueue& queue) override;

private:
    // True once the page has had a key of its own: the log is left behind.
    bool branched();
    bool over(std::uint64_t n) const;

    const std::vector<host::KeyEvent>& events_;
    std::optional<std::uint64_t> end_;
    std::size_t next_ = 0;
    bool live_ = false;
    std::uint64_t looked_at_ = ~std::uint64_t{0};  // page_yields() when the page was last looked at
};

// Shows a run on the page as `page` does, except that the frames before stop_at are run
// without drawing or pacing (the browser still gets the thread now and then, to show the
// progress and take a cancel), and frame stop_at is shown paused.
class ReplayPage : public host::Backend {
public:
    ReplayPage(PageBackend& page, std::uint64_t stop_at) : page_(page), stop_at_(stop_at) {}

    void execute(void (*body)()) override { page_.execute(body); }
    void frame(const host::Frame& frame) override;
    host::Input* input() override { return page_.input(); }
    void mode_changed(int mode) override { page_.mode_changed(mode); }

private:
    PageBackend& page_;
    std::uint64_t stop_at_;
    double last_yield_ = 0;
    ClockStride stride_;  // the clock is a call out to JavaScript: not read at every frame
};

}  // namespace host::web
