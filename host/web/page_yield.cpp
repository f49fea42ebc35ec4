#include "page_yield.h"

namespace host::web {

void PageYield::stop_work(std::uint64_t frame) {
    if (!working_) return;
    working_ = false;
    busy_ += now() - resumed_;
    busy_frame_ = frame;
}

void PageYield::until(double wake_at, std::uint64_t frame, bool in_getch) {
    stop_work(frame);
    if (busy_frame_ > reported_frame_) {
        page_.work(static_cast<double>(busy_frame_ - reported_frame_), busy_);
        reported_frame_ = busy_frame_;
    }
    busy_ = 0;
    page_.yield(wake_at, frame, in_getch);
    ++count_;
    look();
    last_yield_ = resumed_ = now();
    working_ = true;
}

double PageYield::now() { return last_now_ = page_.now(); }

bool PageYield::due_unpaced() {
    if (!stride_.due()) return false;
    stride_.looked(now());
    return overdue();
}

void PageYield::take_keys(host::KeyQueue& queue) {
    for (std::uint8_t k : keys_) queue.push(k);
    keys_.clear();
}

// Pause and pace as the page holds them, and the keys it queued. Each is a call out to
// JavaScript, so they are read once after each yield rather than at every frame.
void PageYield::look() {
    paused_ = page_.paused();
    fps_ = page_.fps();
    for (int k; (k = page_.take_key()) >= 0;) keys_.push_back(static_cast<std::uint8_t>(k));
}

}  // namespace host::web
