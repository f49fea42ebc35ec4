// The one-slot hand-over of frames from the program's thread to the window's thread.
//
// One atomic state owns the slot: while a frame is wanted only the program's thread
// writes it, while one is ready only the window's thread reads it, and each side hands
// the slot over with a single release store that the other side's acquire load sees.
// There is no moment at which both may touch it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "frame.h"

namespace host {

// A copy of one frame, owned by whoever holds it.
struct Picture {
    std::uint8_t pixels[pc::kVideoBytes]{};
    pc::Rgb dac[256]{};
    std::uint64_t dac_version = 0;
    std::uint64_t number = 0;

    Frame frame() const { return Frame{pixels, dac, dac_version, number}; }
};

class FrameMailbox {
public:
    // wanted: whether the first frame is asked for from the start.
    explicit FrameMailbox(bool wanted = true) : state_(wanted ? kWanted : kIdle) {}

    // Window's thread: asks for the next frame. False when one is already asked for or
    // still waiting to be taken (nothing changes then).
    bool request();

    // Program's thread: whether a frame is asked for (the slot is the program's to fill).
    bool wanted() const { return state_.load(std::memory_order_acquire) == kWanted; }

    // Program's thread: when a frame is asked for, copies f into the slot and hands it to
    // the window; returns whether it did.
    bool offer(const Frame& f);

    // Window's thread: whether a frame is waiting to be taken.
    bool ready() const { return state_.load(std::memory_order_acquire) == kReady; }

    // Window's thread: when a frame is waiting, copies it into out, frees the slot and
    // returns true; else false, out untouched.
    bool take(Picture& out);

    // For tests: runs between filling the slot and handing it over (program's thread).
    void set_fill_hook(std::function<void()> hook) { fill_hook_ = std::move(hook); }

private:
    enum State : std::uint8_t { kIdle, kWanted, kReady };
    std::atomic<std::uint8_t> state_;
    Picture slot_;
    std::function<void()> fill_hook_;
};

}  // namespace host
