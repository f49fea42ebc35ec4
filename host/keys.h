// Scripted keys (--keys, --frames): which kbhit calls find one more key waiting.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

class KeySchedule {
public:
    KeySchedule() = default;
    // calls: kbhit call numbers from 1, ascending; every: a key at each every-th call (0: none).
    KeySchedule(std::vector<std::uint64_t> calls, std::uint64_t every);
    // Call number n (from 1, each call once, in order): true when a scripted key arrives now.
    bool key_at(std::uint64_t n);
    // True once every listed key has arrived (never with every > 0).
    bool exhausted() const;
    bool active() const { return active_; }

private:
    std::vector<std::uint64_t> calls_;
    std::size_t next_ = 0;
    std::uint64_t every_ = 0;
    bool active_ = false;
};

}  // namespace host
