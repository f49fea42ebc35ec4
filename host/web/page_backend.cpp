#include "page_backend.h"

#include <cstring>

#include "page.h"

namespace host::web {

namespace {

// The browser gets the thread back at least this often (milliseconds), so that the
// page draws and takes input however fast the program runs.
constexpr double kYieldEvery = 16;
// A paced run that falls this far behind its deadlines starts counting afresh
// rather than racing to catch up.
constexpr double kMaxLate = 100;

}  // namespace

void PageBackend::take_keys(host::KeyQueue& queue) {
    for (int k; (k = page_take_key()) >= 0;) queue.push(static_cast<std::uint8_t>(k));
    keys_due_ = false;
}

void PageBackend::at_kbhit(std::uint64_t n, host::KeyQueue& queue) {
    if (script_) script_->at_kbhit(n, queue);
    if (keys_due_) take_keys(queue);
}

bool PageBackend::at_getch(std::uint64_t n, host::KeyQueue& queue) {
    if (script_ && script_->at_getch(n, queue)) return true;
    draw(host::current_frame());
    take_keys(queue);
    while (queue.waiting() == 0) {
        yield_until(page_now() + kYieldEvery);
        take_keys(queue);
    }
    fps_ = -1;
    return true;
}

// Pause and pace as the page holds them. Each is a call out to JavaScript, so they are
// read once after each yield rather than at every frame.
void PageBackend::look_at_page() {
    paused_ = page_paused();
    page_fps_ = page_fps();
    looked_ = true;
}

void PageBackend::draw(const host::Frame& frame) {
    if (frame.dac_version != dac_version_) {
        std::uint32_t argb[256];
        host::dac_to_argb(frame.dac, argb);
        for (int i = 0; i < 256; ++i) {
            std::uint8_t bytes[4] = {static_cast<std::uint8_t>(argb[i] >> 16), static_cast<std::uint8_t>(argb[i] >> 8),
                                     static_cast<std::uint8_t>(argb[i]), static_cast<std::uint8_t>(argb[i] >> 24)};
            std::memcpy(&colors_[i], bytes, 4);
        }
        host::pack_dac(frame.dac, dac_bytes_);
        dac_version_ = frame.dac_version;
    }
    std::uint8_t* out = rgba_;
    for (int i = 0; i < pc::kVideoBytes; ++i, out += 4) std::memcpy(out, &colors_[frame.pixels[i]], 4);
    page_draw(rgba_, frame.pixels, dac_bytes_, frame.number);
}

void PageBackend::yield_until(double wake_at) {
    if (busy_frames_ > 0) page_work(static_cast<double>(busy_frames_), busy_);
    busy_ = 0;
    busy_frames_ = 0;
    page_yield(wake_at);
    keys_due_ = true;
    look_at_page();
    last_yield_ = resumed_ = page_now();
}

void PageBackend::frame(const host::Frame& frame) {
    if (!looked_) {
        // The first frame is shown at once, not a refresh or a paced frame later.
        look_at_page();
        draw(frame);
        yield_until(0);
    }
    if (paused_) {
        draw(frame);
        // A step lets this frame through; paused_ stays true, so the next one stops again.
        while (page_paused() && !page_take_step()) yield_until(page_now() + kYieldEvery);
        fps_ = -1;  // the pace starts again from here
    }
    const double fps = page_fps_;
    if (fps > 0) {
        double now = page_now();
        busy_ += now - resumed_;
        ++busy_frames_;
        resumed_ = now;
        if (fps != fps_) {
            fps_ = fps;
            base_time_ = now;
            base_frame_ = frame.number;
        }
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
        if (now - last_yield_ >= kYieldEvery) {
            draw(frame);
            yield_until(0);
        }
        return;
    }
    fps_ = fps;
    ++busy_frames_;
    if (!stride_.due()) return;
    double now = page_now();
    stride_.looked(now);
    if (now - last_yield_ >= kYieldEvery) {
        busy_ += now - resumed_;
        draw(frame);
        yield_until(0);
    }
}

}  // namespace host::web
