#include "page_backend.h"

#include <cstring>

#include "page.h"

namespace webhost {

namespace {

// The browser gets the thread back at least this often (milliseconds), so that the
// page draws and takes input however fast the program runs.
constexpr double kYieldEvery = 16;
// A paced run that falls this far behind its deadlines starts counting afresh
// rather than racing to catch up.
constexpr double kMaxLate = 100;

}  // namespace

void PageBackend::take_keys(pc::KeyQueue& queue) {
    for (int k; (k = page_take_key()) >= 0;)
        if (page_keys_) queue.push(static_cast<std::uint8_t>(k));
}

void PageBackend::at_kbhit(std::uint64_t n, pc::KeyQueue& queue) {
    if (script_) script_->at_kbhit(n, queue);
    take_keys(queue);
}

bool PageBackend::at_getch(std::uint64_t n, pc::KeyQueue& queue) {
    if (script_ && script_->at_getch(n, queue)) return true;
    draw(pc::current_frame());
    take_keys(queue);
    while (queue.waiting() == 0) {
        yield_until(page_now() + kYieldEvery);
        take_keys(queue);
    }
    fps_ = -1;
    return true;
}

void PageBackend::draw(const pc::Frame& frame) {
    if (frame.dac_version != dac_version_) {
        std::uint32_t argb[256];
        pc::dac_to_argb(frame.dac, argb);
        for (int i = 0; i < 256; ++i) {
            std::uint8_t bytes[4] = {static_cast<std::uint8_t>(argb[i] >> 16), static_cast<std::uint8_t>(argb[i] >> 8),
                                     static_cast<std::uint8_t>(argb[i]), static_cast<std::uint8_t>(argb[i] >> 24)};
            std::memcpy(&colors_[i], bytes, 4);
        }
        pc::pack_dac(frame.dac, dac_bytes_);
        dac_version_ = frame.dac_version;
    }
    std::uint8_t* out = rgba_;
    for (int i = 0; i < pc::kVideoBytes; ++i, out += 4) std::memcpy(out, &colors_[frame.pixels[i]], 4);
    page_draw(rgba_, frame.pixels, dac_bytes_, frame.number);
}

void PageBackend::yield_until(double wake_at) {
    page_yield(wake_at);
    last_yield_ = page_now();
}

void PageBackend::frame(const pc::Frame& frame) {
    if (page_paused()) {
        draw(frame);
        while (page_paused() && !page_take_step()) yield_until(page_now() + kYieldEvery);
        fps_ = -1;  // the pace starts again from here
        return;
    }
    double now = page_now();
    double fps = page_fps();
    if (fps != fps_) {
        fps_ = fps;
        base_time_ = now;
        base_frame_ = frame.number;
    }
    if (fps > 0) {
        double deadline = base_time_ + static_cast<double>(frame.number - base_frame_) * 1000.0 / fps;
        if (now < deadline) {
            draw(frame);
            yield_until(deadline);
            return;
        }
        if (now - deadline > kMaxLate) {
            base_time_ = now;
            base_frame_ = frame.number;
        }
    }
    if (now - last_yield_ >= kYieldEvery) {
        draw(frame);
        yield_until(0);
    }
}

}  // namespace webhost
