#include "input.h"

#include <string>

#include "message.h"
#include "pc.h"

namespace host {

namespace {

[[noreturn]] void left_the_log(std::uint64_t frame) {
    pc::fail(2, "the run left the log at frame " + std::to_string(frame));
}

}  // namespace

void ScheduleInput::at_kbhit(std::uint64_t n, KeyQueue& queue) {
    if (const ScheduledKey* key = schedule_.key_at(n)) {
        if (key->extended) queue.push(pc::kExtendedKey);
        queue.push(key->code);
    } else if (schedule_.exhausted()) {
        // Nothing waiting once the schedule is over means every scripted key has been read.
        if (!schedule_.ends() && queue.waiting() == 0) queue.push(pc::kKeySpace);
        if (schedule_.ends() && bound_ != 0 && n - schedule_.last_frame() > bound_)
            pc::fail(2, "the run went on more than " + frames(bound_) +
                            " after the last key (at frame " + std::to_string(schedule_.last_frame()) +
                            ") of a list that ends with nothing waiting");
    }
}

bool ScheduleInput::at_getch(std::uint64_t, KeyQueue& queue) {
    if (!schedule_.exhausted() || schedule_.ends()) return false;
    queue.push(pc::kKeySpace);
    return true;
}

void ReplayInput::at_kbhit(std::uint64_t n, KeyQueue& queue) {
    if (stop_at_ != 0 && n > stop_at_) return;
    const auto& events = replay_.events;
    for (; next_ < events.size() && events[next_].frame() <= n; ++next_) {
        const KeyEvent& e = events[next_];
        if (e.in_getch()) {
            // Its getch comes after kbhit e.frame: one more kbhit means the program went on without it.
            if (e.frame() < n) left_the_log(e.frame());
            break;
        }
        push_key_event(e, queue);
    }
    if (over(n) && queue.waiting() == 0) queue.push(kStopKey);
}

bool ReplayInput::at_getch(std::uint64_t n, KeyQueue& queue) {
    if (stop_at_ != 0 && n > stop_at_) return false;
    const auto& events = replay_.events;
    bool played = false;
    for (; next_ < events.size() && events[next_].frame() <= n && events[next_].in_getch(); ++next_) {
        push_key_event(events[next_], queue);
        played = true;
    }
    if (played) return true;
    // Opened at a frame: from there on a getch the log does not hold is the next input's.
    if (stop_at_ != 0 && n >= stop_at_) return false;
    if (!over(n)) left_the_log(n);
    queue.push(kStopKey);
    return true;
}

bool ReplayInput::over(std::uint64_t n) const {
    // Opened at a frame, the run is the log's up to that frame, however long after its last key.
    return stop_at_ == 0 && next_ >= replay_.events.size() && (!replay_.end || n > *replay_.end);
}

}  // namespace host
