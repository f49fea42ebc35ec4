// The browser backend: the program runs on the page's thread and, at its kbhit calls,
// gives the thread back to the browser about once per display refresh, or at each
// frame's deadline when paced. Drawing goes through the host's one DAC conversion.
#pragma once

#include <cstdint>

#include "backend.h"

namespace webhost {

class PageBackend : public pc::Backend {
public:
    void execute(void (*body)()) override { body(); }
    // Takes the page's keys, pauses, paces and draws.
    void frame(const pc::Frame& frame) override;
    // Shows the current frame and yields until the page queues a key.
    void wait_for_key() override;
    void mode_changed(int) override {}
    // Draws frame on the canvas now (the final frame, once the run has ended).
    void show(const pc::Frame& frame) { draw(frame); }

private:
    void take_keys();
    void draw(const pc::Frame& frame);
    // Gives the browser the thread until wake_at, then takes the page's keys unless told not to.
    void yield_until(double wake_at, bool take = true);

    std::uint8_t rgba_[pc::kVideoBytes * 4]{};
    std::uint32_t colors_[256]{};    // r g b a in memory order
    std::uint8_t dac_bytes_[768]{};  // the DAC as a dump stores it
    std::uint64_t dac_version_ = 0;
    double fps_ = -1;       // the pace the deadlines below count in
    double base_time_ = 0;  // the pace's origin: frame base_frame_ at base_time_
    std::uint64_t base_frame_ = 0;
    double last_yield_ = 0;
};

}  // namespace webhost
