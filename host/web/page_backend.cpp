#include "page_backend.h"

#include <chrono>
#include <utility>

namespace host::web {

host::PaceClock::time_point page_time(double ms) {
    return host::PaceClock::time_point(std::chrono::duration_cast<host::PaceClock::time_point::duration>(
        std::chrono::duration<double, std::milli>(ms)));
}

double page_ms(host::PaceClock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

PageBackend::PageBackend(PageYield& yield, Canvas& canvas)
    : yield_(yield), canvas_(canvas),
      pacer_(control_, host::PaceClock{[this] { return page_time(yield_.now()); },
                                       [this](host::PaceClock::time_point deadline, double) {
                                           show_and_yield(page_ms(deadline));
                                       }}) {}

void PageBackend::show_and_yield(double wake_at) {
    if (drawn_ != current_->number) {
        yield_.stop_work(current_->number);
        canvas_.draw(*current_);
        drawn_ = current_->number;
        drawn_paused_ = yield_.paused();
    }
    yield_.until(wake_at, current_->number);
    control_.set_fps(yield_.fps());
}

void PageBackend::frame(const host::Frame& frame) {
    current_ = &frame;
    if (!begun_) {
        // The first frame is shown at once, not a refresh or a paced frame later.
        begun_ = true;
        yield_.begin();
        show_and_yield(0);
    }
    // A wait ends early when the page pauses; the pace restarts from the frame after a
    // pause or a getch, as the pacer's catch-up rule has it.
    pacer_.frame(frame.number, [this] { return yield_.paused(); });
    if (control_.fps() > 0 ? yield_.overdue() : yield_.due_unpaced()) show_and_yield(0);
    // Paused at this frame's last yield (or before it): this frame is the one shown, and it
    // is held, not the next. Drawn before the page paused, it is drawn again as the hold
    // starts: the page hears which frame it holds. A step lets it through (one asked for
    // already, at once: k steps show the k-th frame on); the next one stops again. Let go,
    // the pace starts afresh from it (it is late by the whole pause).
    if (yield_.paused() && !yield_.take_step()) {
        if (!drawn_paused_) drawn_ = ~std::uint64_t{0};
        do show_and_yield(yield_.now() + PageYield::kEvery);
        while (yield_.paused() && !yield_.take_step());
        pacer_.frame(frame.number, [this] { return yield_.paused(); });
    }
}

void PageKeys::at_kbhit(std::uint64_t, host::KeyQueue& queue) { yield_.take_keys(queue); }

bool PageKeys::at_getch(std::uint64_t n, host::KeyQueue& queue) {
    interrupted_ = false;
    yield_.take_keys(queue);
    if (queue.waiting() > 0) return true;
    host::Frame frame = host::current_frame();
    yield_.stop_work(n);
    canvas_.draw(frame);
    bool drawn_paused = yield_.paused();
    while (queue.waiting() == 0) {
        yield_.until(yield_.now() + PageYield::kEvery, n, true);
        // A run put back from a snapshot may follow a log from here: the chain asks it.
        if (std::exchange(interrupted_, false)) return false;
        yield_.take_keys(queue);
        if (queue.waiting() == 0 && yield_.paused() && !drawn_paused) {
            // Paused while it waits: drawn again, so that the page hears which frame it holds.
            yield_.stop_work(n);
            canvas_.draw(frame);
            drawn_paused = true;
        }
    }
    return true;
}

}  // namespace host::web
