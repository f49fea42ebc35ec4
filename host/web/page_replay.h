// The page's backend for a run that plays a key log: the log's keys at their frames, an
// optional frame to go to unseen and unpaced before showing it paused, and the page's own
// keys from the first one pressed on (a new branch of the run from there).
#pragma once

#include <cstdint>
#include <vector>

#include "backend.h"
#include "page_backend.h"
#include "replay.h"

namespace webhost {

class ReplayPage : public pc::Backend {
public:
    // Plays replay (which must outlive the run) on page. stop_at: the frame to show paused
    // first, every frame before it run without drawing or pacing (0: none).
    ReplayPage(PageBackend& page, const pc::Replay& replay, std::uint64_t stop_at);

    void execute(void (*body)()) override { page_.execute(body); }
    void frame(const pc::Frame& frame) override;
    void wait_for_key() override;
    void mode_changed(int mode) override { page_.mode_changed(mode); }

private:
    // Gives the program the log's keys for kbhit n (or the getch wait after it), until the
    // page has a key of its own waiting: from then on the log is left behind.
    void play(std::uint64_t n, bool in_getch);

    PageBackend& page_;
    pc::ReplayKeys keys_;
    bool ends_;  // the log has an end line: past it a key is always waiting, as natively
    bool replaying_ = true;
    std::uint64_t stop_at_;
    double last_yield_ = 0;
    std::vector<std::uint8_t> codes_;
};

}  // namespace webhost
