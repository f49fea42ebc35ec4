// Scripted keys (--keys, --frames): which kbhit calls find one more key waiting, and which.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

// One key of a schedule: at the frame-th kbhit call (from 1), this key becomes waiting.
struct ScheduledKey {
    std::uint64_t frame = 0;
    std::uint8_t code = 32;  // the character, or an extended key's scan code (Space by default)
    bool extended = false;   // it is read as 0, then code
    bool operator==(const ScheduledKey&) const = default;
};

// A schedule as --keys gives it: its keys, frames rising, and whether it ends with "end"
// (nothing waiting after its last key) or goes on with a Space always waiting.
struct KeyList {
    std::vector<ScheduledKey> keys;
    bool ends = false;
    bool operator==(const KeyList&) const = default;
};

// Reads --keys' value: items separated by commas, each a frame number from 1 to kMaxFrame
// (a Space), or a frame, a colon and a key's name from the machine's kNamedKeys ("100:Up",
// letters in either case), frames rising; the last item may be "end". False with a
// one-line message (naming the item) otherwise.
bool parse_key_list(const std::string& text, KeyList& out, std::string& error);

class KeySchedule {
public:
    KeySchedule() = default;
    // list: --keys' schedule; every: a Space at each every-th call (0: none, --frames).
    KeySchedule(KeyList list, std::uint64_t every);
    // Call number n (from 1, each call once, in order): the scripted key that arrives now,
    // or null.
    const ScheduledKey* key_at(std::uint64_t n);
    // Calls up to n are over without being asked (their keys came another way): key_at
    // goes on from call n + 1.
    void skip_to(std::uint64_t n);
    // True once every listed key has arrived (never with every > 0).
    bool exhausted() const;
    // Nothing is to wait after the last key (the list ended with "end").
    bool ends() const { return list_.ends; }
    // The frame of the last listed key (0 for none).
    std::uint64_t last_frame() const { return list_.keys.empty() ? 0 : list_.keys.back().frame; }
    bool active() const { return active_; }

private:
    KeyList list_;
    std::size_t next_ = 0;
    std::uint64_t every_ = 0;
    bool active_ = false;
    ScheduledKey space_;  // what --frames hands over
};

}  // namespace host
