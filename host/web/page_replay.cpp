/*
 * Plays a recorded log's keys into the run through one index that only moves forward, and runs the
 * frames before a chosen one undrawn. Both key calls first check for a key of the page's; once one
 * is seen the log is left for good, and just the schedule, if there is one, still supplies keys
 * here. In each frame the kbhit call comes first and leaves that frame's getch events for the
 * getch call.
 */
#include "page_replay.h"

namespace host::web {

BranchingReplay::BranchingReplay(const host::Replay& replay, const PageYield& yield, std::uint64_t from,
                                 std::unique_ptr<host::ScheduleInput> schedule, std::uint64_t covers)
    : events_(replay.events), end_(replay.end), yield_(yield), schedule_(std::move(schedule)), covers_(covers) {
    // With from 5, frame 5's kbhit keys are skipped too, but its getch keys stay due.
    while (next_ < events_.size() &&
           (events_[next_].frame() < from || (events_[next_].frame() == from && !events_[next_].in_getch())))
        ++next_;
}

bool BranchingReplay::branched() {
    if (!live_) live_ = yield_.keys_waiting();
    return live_;
}

bool BranchingReplay::over(std::uint64_t n) const { return next_ >= events_.size() && end_ && n > *end_; }

host::ScheduleInput* BranchingReplay::schedule_at(std::uint64_t n) {
    if (!schedule_) return nullptr;
    if (!scheduled_) {
        // With covers_ 100 and no branch, frame 100 gets null and frame 101 starts the schedule,
        // skipped to 100.
        if (n <= covers_ && !live_) return nullptr;
        // Its keys before n came with the log.
        schedule_->skip_to(n - 1);
        scheduled_ = true;
    }
    return schedule_.get();
}

void BranchingReplay::at_kbhit(std::uint64_t n, host::KeyQueue& queue) {
    if (!branched()) {
        for (; next_ < events_.size() && events_[next_].frame() <= n; ++next_) {
            const host::KeyEvent& e = events_[next_];
            if (e.in_getch() && e.frame() == n) break;  // its getch comes after this kbhit
            // An earlier frame's unused getch key is dropped, so that it cannot hold up the events
            // behind it.
            if (!e.in_getch()) host::push_key_event(e, queue);
        }
        // Only into an empty queue, so that stop keys do not pile up over repeated kbhits.
        if (over(n) && queue.waiting() == 0) queue.push(host::kStopKey);
    }
    if (host::ScheduleInput* schedule = schedule_at(n)) schedule->at_kbhit(n, queue);
}

bool BranchingReplay::at_getch(std::uint64_t n, host::KeyQueue& queue) {
    if (branched()) {
        host::ScheduleInput* schedule = schedule_at(n);
        return schedule && schedule->at_getch(n, queue);
    }
    bool played = false;
    for (; next_ < events_.size() && events_[next_].frame() <= n && events_[next_].in_getch(); ++next_) {
        host::push_key_event(events_[next_], queue);
        played = true;
    }
    if (!played && over(n)) {
        queue.push(host::kStopKey);
        played = true;
    }
    if (!played) {
        host::ScheduleInput* schedule = schedule_at(n);
        played = schedule && schedule->at_getch(n, queue);
    }
    return played;
}

void ReplayPage::frame(const host::Frame& frame) {
    if (frame.number < stop_at_) {
        if (yield_.due_unpaced()) {
            yield_.page().progress(frame.number);
            yield_.until(0, frame.number);
        }
        return;
    }
    // Held before the frame is passed on, so that the backend finds the run paused and keeps this
    // frame; each later yield rereads the pause from the page.
    if (frame.number == stop_at_) {
        yield_.page().reached(frame.number);
        yield_.hold();
    }
    page_.frame(frame);
}

}  // namespace host::web
