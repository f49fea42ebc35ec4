#include "input.h"

#include <string>

#include "pc.h"

namespace host {

namespace {

[[noreturn]] void left_the_log(std::uint64_t frame) {
    pc::fail(2, "the run left the log at frame " + std::to_string(frame));
}

void play(const KeyEvent& e, KeyQueue& queue) {
    for (std::uint8_t c : e.codes) queue.push(c);
}

}  // namespace

void ScheduleInput::at_kbhit(std::uint64_t n, KeyQueue& queue) {
    // Nothing waiting once the schedule is over means every scripted key has been read.
    if (schedule_.key_at(n) || (schedule_.exhausted() && queue.waiting() == 0)) queue.push(' ');
}

bool ScheduleInput::at_getch(std::uint64_t, KeyQueue& queue) {
    if (!schedule_.exhausted()) return false;
    queue.push(' ');
    return true;
}

void ReplayInput::at_kbhit(std::uint64_t n, KeyQueue& queue) {
    for (; next_ < events_.size() && events_[next_].frame <= n; ++next_) {
        const KeyEvent& e = events_[next_];
        if (e.in_getch) {
            // Its getch comes after kbhit e.frame: one more kbhit means the program went on without it.
            if (e.frame < n) left_the_log(e.frame);
            break;
        }
        play(e, queue);
    }
    if (over(n)) {
        if (queue.waiting() == 0) queue.push(kStopKey);
    } else if (next_ >= events_.size() && n - last_key_ > kWindDown) {
        pc::fail(2, "the run left the log at frame " + std::to_string(n) + " (its end lies more than " +
                        std::to_string(kWindDown) + " frames past its last key)");
    }
}

bool ReplayInput::at_getch(std::uint64_t n, KeyQueue& queue) {
    bool played = false;
    for (; next_ < events_.size() && events_[next_].frame <= n && events_[next_].in_getch; ++next_) {
        play(events_[next_], queue);
        played = true;
    }
    if (played) return true;
    if (!over(n)) left_the_log(n);
    queue.push(kStopKey);
    return true;
}

bool ReplayInput::over(std::uint64_t n) const { return next_ >= events_.size() && (!end_ || n > *end_); }

}  // namespace host
