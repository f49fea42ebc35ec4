#include "page_replay.h"

#include <emscripten.h>

#include "page.h"
#include "session.h"

// Outside any namespace: EM_JS defines C functions, imported by these names.
EM_JS(int, js_page_keys_waiting, (), { return Module['page'].keys.length > 0 ? 1 : 0; });

EM_JS(void, js_page_progress, (double frame), { Module['page'].progress(frame); });

EM_JS(void, js_page_reached, (double frame), { Module['page'].reached(frame); });

namespace webhost {

namespace {

// While going to a frame unseen, the browser still gets the thread this often
// (milliseconds), to show the progress and take a cancel.
constexpr double kYieldEvery = 16;

}  // namespace

ReplayPage::ReplayPage(PageBackend& page, const pc::Replay& replay, std::uint64_t stop_at)
    : page_(page), keys_(replay.events, replay.end), ends_(replay.end.has_value()), stop_at_(stop_at) {}

void ReplayPage::play(std::uint64_t n, bool in_getch) {
    if (!replaying_) return;
    if (js_page_keys_waiting()) {
        replaying_ = false;
        return;
    }
    codes_.clear();
    if (in_getch) keys_.in_getch(n, codes_);
    else keys_.at_kbhit(n, codes_);
    for (std::uint8_t c : codes_) pc::push_key(c);
    // As natively, past the end of a finished run's log a key is always waiting, so that
    // the replay ends as the run did; a log without an end goes on with the page's keys.
    if (codes_.empty() && ends_ && keys_.over(n) && (in_getch || pc::keys_waiting() == 0)) pc::push_key(pc::kStopKey);
}

void ReplayPage::frame(const pc::Frame& frame) {
    play(frame.number, false);
    if (frame.number < stop_at_) {
        double now = page_now();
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

void ReplayPage::wait_for_key() {
    play(pc::frame_count(), true);
    if (pc::keys_waiting() == 0) page_.wait_for_key();
}

}  // namespace webhost
