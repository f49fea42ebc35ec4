/*
 * Steps one state round a cycle, idle to wanted to ready and back: request, offer and take each
 * make one step, or return false at once when it is not their turn.
 */
#include "mailbox.h"

#include <cstring>

namespace host {

bool FrameMailbox::request() {
    // A failed exchange writes the state it found in here, so it needs a variable.
    std::uint8_t idle = kIdle;
    return state_.compare_exchange_strong(idle, kWanted, std::memory_order_acq_rel, std::memory_order_acquire);
}

bool FrameMailbox::offer(const Frame& f) {
    if (state_.load(std::memory_order_acquire) != kWanted) return false;
    std::memcpy(slot_.pixels, f.pixels, pc::kVideoBytes);
    std::memcpy(slot_.dac, f.dac, sizeof slot_.dac);
    slot_.dac_version = f.dac_version;
    slot_.number = f.number;
    if (fill_hook_) fill_hook_();
    // Must come after the copies: take reads the slot as soon as it sees kReady.
    state_.store(kReady, std::memory_order_release);
    return true;
}

bool FrameMailbox::take(Picture& out) {
    if (state_.load(std::memory_order_acquire) != kReady) return false;
    // Picture holds its arrays by value, so out no longer depends on the slot.
    std::memcpy(&out, &slot_, sizeof out);
    state_.store(kIdle, std::memory_order_release);
    return true;
}

}  // namespace host
