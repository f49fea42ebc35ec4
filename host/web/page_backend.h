// The browser backend: the program runs on the page's thread and, at its kbhit calls,
// gives the thread back to the browser about once per display refresh, or at each
// frame's deadline when paced. The pace is kept by the host's one Pacer, whose wait on
// the page is a yield; Pause and Step are the page's.
#pragma once

#include <cstdint>

#include "backend.h"
#include "canvas.h"
#include "input.h"
#include "pace.h"
#include "page_yield.h"

namespace host::web {

// The pacer's clock on the page: the page's milliseconds as the steady clock's time points.
host::PaceClock::time_point page_time(double ms);
double page_ms(host::PaceClock::time_point t);

class PageBackend : public host::Backend {
public:
    PageBackend(PageYield& yield, Canvas& canvas);
    void execute(void (*body)()) override { body(); }
    // Pauses, paces and draws.
    void frame(const host::Frame& frame) override;
    void mode_changed(int) override {}
    void counts(std::uint64_t frame, const pc::Counts& row) override { canvas_.counts(frame, row); }

    // The pace the deadlines count in now (frames per second, 0: unlimited).
    double pace() const { return control_.fps(); }

private:
    // Draws the frame being shown (once) and yields until wake_at; the pace then follows the page's.
    void show_and_yield(double wake_at);

    PageYield& yield_;
    Canvas& canvas_;
    host::PaceControl control_;
    host::Pacer pacer_;
    bool begun_ = false;
    const host::Frame* current_ = nullptr;  // the frame of the kbhit in progress
    std::uint64_t drawn_ = ~std::uint64_t{0};
    bool drawn_paused_ = false;  // the page was paused when it was drawn (and heard so)
};

// The page's keys: those it queued before the last yield, at each kbhit. A getch with none
// waiting shows the current frame and yields until the page queues one. The run's device
// input: the keys of the options or a replay come before it in the run's chain.
class PageKeys : public host::Input {
public:
    PageKeys(PageYield& yield, Canvas& canvas) : yield_(yield), canvas_(canvas) {}
    void at_kbhit(std::uint64_t n, host::KeyQueue& queue) override;
    // True with the page's key; false, with none, when interrupt() came during the wait.
    bool at_getch(std::uint64_t n, host::KeyQueue& queue) override;
    // The chain's script was replaced during a yield (a log followed from a snapshot put
    // back): a getch waiting here returns at once, for the chain to ask the new one.
    void interrupt() { interrupted_ = true; }

private:
    PageYield& yield_;
    Canvas& canvas_;
    bool interrupted_ = false;
};

}  // namespace host::web
