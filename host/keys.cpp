#include "keys.h"

#include <utility>

namespace host {

KeySchedule::KeySchedule(std::vector<std::uint64_t> calls, std::uint64_t every)
    : calls_(std::move(calls)), every_(every), active_(!calls_.empty() || every > 0) {}

bool KeySchedule::key_at(std::uint64_t n) {
    if (every_ > 0) return n % every_ == 0;
    if (next_ < calls_.size() && calls_[next_] == n) {
        ++next_;
        return true;
    }
    return false;
}

bool KeySchedule::exhausted() const { return active_ && every_ == 0 && next_ >= calls_.size(); }

}  // namespace host
