#include "input_chain.h"

#include <atomic>

#include "session.h"

namespace host {

namespace {

// The stop request, beside the input it makes alone (read at every kbhit).
std::atomic<int> stop_status{0};
static_assert(std::atomic<int>::is_always_lock_free, "request_stop runs in signal handlers");

}  // namespace

void request_stop(int status) {
    int none = 0;
    stop_status.compare_exchange_strong(none, status, std::memory_order_relaxed);
}

int stop_requested() { return stop_status.load(std::memory_order_relaxed); }

void clear_stop() { stop_status.store(0, std::memory_order_relaxed); }

void StopInput::at_kbhit(std::uint64_t, KeyQueue& queue) {
    if (alone() && queue.waiting() == 0) queue.push(kStopKey);
}

bool StopInput::at_getch(std::uint64_t, KeyQueue& queue) {
    if (!alone()) return false;
    queue.push(kStopKey);
    return true;
}

bool StopInput::alone() const { return stop_requested() != 0; }

InputChain::InputChain(std::unique_ptr<Input> script, Input* device) : script_(std::move(script)), device_(device) {}

Input* InputChain::alone_one() {
    if (stop_.alone()) return &stop_;
    if (script_ && script_->alone()) return script_.get();
    if (device_ && device_->alone()) return device_;
    return nullptr;
}

void InputChain::at_kbhit(std::uint64_t n, KeyQueue& queue) {
    // As alone_one() has it, but with no script (a window's own run) the device is asked
    // once: whether it is alone is its own business then.
    if (stop_.alone()) return stop_.at_kbhit(n, queue);
    if (script_) {
        if (Input* only = alone_one()) return only->at_kbhit(n, queue);
        script_->at_kbhit(n, queue);
    }
    if (device_) device_->at_kbhit(n, queue);
}

bool InputChain::at_getch(std::uint64_t n, KeyQueue& queue) {
    for (;;) {
        if (Input* only = alone_one()) return only->at_getch(n, queue);
        if (script_ && script_->at_getch(n, queue)) return true;
        const std::uint64_t follows = follows_;
        if (device_ && device_->at_getch(n, queue)) return true;
        // A device that waited may come back empty-handed because the script was replaced
        // meanwhile (follow): the new one is asked.
        if (follows_ == follows) return false;
    }
}

}  // namespace host
