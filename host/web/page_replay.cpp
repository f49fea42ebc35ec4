#include "page_replay.h"

#include <emscripten.h>

#include "page.h"

// Outside any namespace: EM_JS defines C functions, imported by these names.
EM_JS(int, js_page_keys_waiting, (), { return Module['page'].keys.length > 0 ? 1 : 0; });

EM_JS(void, js_page_progress, (double frame), { Module['page'].progress(frame); });

EM_JS(void, js_page_reached, (double frame), { Module['page'].reached(frame); });

namespace host::web {

namespace {

// While going to a frame unseen, the browser still gets the thread this often
// (milliseconds).
constexpr double kYieldEvery = 16;

}  // namespace

bool BranchingReplay::branched() {
    if (!live_ && page_yields() != looked_at_) {
        looked_at_ = page_yields();
        live_ = js_page_keys_waiting() != 0;
    }
    return live_;
}

bool BranchingReplay::over(std::uint64_t n) const { return next_ >= events_.size() && end_ && n > *end_; }

void BranchingReplay::at_kbhit(std::uint64_t n, host::KeyQueue& queue) {
    if (branched()) return;
    for (; next_ < events_.size() && events_[next_].frame() <= n; ++next_) {
        const host::KeyEvent& e = events_[next_];
        if (e.in_getch() && e.frame() == n) break;  // its getch comes after this kbhit
        if (!e.in_getch()) host::push_key_event(e, queue);
    }
    if (over(n) && queue.waiting() == 0) queue.push(host::kStopKey);
}

bool BranchingReplay::at_getch(std::uint64_t n, host::KeyQueue& queue) {
    if (branched()) return false;
    bool played = false;
    for (; next_ < events_.size() && events_[next_].frame() <= n && events_[next_].in_getch(); ++next_) {
        host::push_key_event(events_[next_], queue);
        played = true;
    }
    if (!played && over(n)) {
        queue.push(host::kStopKey);
        played = true;
    }
    return played;
}

void ReplayPage::frame(const host::Frame& frame) {
    if (frame.number < stop_at_) {
        if (!stride_.due()) return;
        double now = page_now();
        stride_.looked(now);
        if (now - last_yield_ >= kYieldEvery) {
            js_page_progress(static_cast<double>(frame.number));
            page_yield(0);
            last_yield_ = page_now();
        }
        return;
    }
    if (frame.number == stop_at_) js_page_reached(static_cast<double>(frame.number));
    page_.frame(frame);
}

}  // namespace host::web
