// The browser backend: the program runs on the page's thread and, at its kbhit calls,
// gives the thread back to the browser about once per display refresh, or at each
// frame's deadline when paced. Drawing goes through the host's one DAC conversion.
#pragma once

#include <cstdint>

#include "backend.h"
#include "clock_stride.h"

namespace host::web {

class PageBackend : public host::Backend, public host::Input {
public:
    // script: the options' keys, given before the page's (null: none).
    explicit PageBackend(host::Input* script = nullptr) : script_(script) {}
    void execute(void (*body)()) override { body(); }
    // Pauses, paces and draws.
    void frame(const host::Frame& frame) override;
    host::Input* input() override { return this; }
    // The script's keys, then the page's.
    void at_kbhit(std::uint64_t n, host::KeyQueue& queue) override;
    // The script's key, or else shows the current frame and yields until the page queues a key.
    bool at_getch(std::uint64_t n, host::KeyQueue& queue) override;
    void mode_changed(int) override {}
    // Draws frame on the canvas now (the final frame, once the run has ended).
    void show(const host::Frame& frame) { draw(frame); }

private:
    void take_keys(host::KeyQueue& queue);
    void look_at_page();
    void draw(const host::Frame& frame);
    void yield_until(double wake_at);

    host::Input* script_;
    std::uint8_t rgba_[pc::kVideoBytes * 4]{};
    std::uint32_t colors_[256]{};    // r g b a in memory order
    std::uint8_t dac_bytes_[768]{};  // the DAC as a dump stores it
    std::uint64_t dac_version_ = 0;
    // What the page asked for when it last had the thread: its handlers run only while
    // the program yields, so nothing here (nor its key queue) changes between two yields.
    bool looked_ = false;
    bool keys_due_ = true;  // a yield since the page's keys were last taken
    bool paused_ = false;
    double page_fps_ = 0;
    double fps_ = -1;       // the pace the deadlines below count in
    double base_time_ = 0;  // the pace's origin: frame base_frame_ at base_time_
    std::uint64_t base_frame_ = 0;
    double last_yield_ = 0;
    ClockStride stride_;
    // The program's own time since the page last heard it (the waits left out).
    double resumed_ = 0;
    double busy_ = 0;
    std::uint64_t busy_frames_ = 0;
};

}  // namespace host::web
