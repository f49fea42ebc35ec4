// The one place the program gives the page's thread back: the yield, and everything that
// can change only across it. The page's handlers (keys, buttons, timers) run only while
// the program is yielded, so what they set (the keys they queued, Pause, the pace, a
// step) is read once after each yield and held here until the next.
#pragma once

#include <cstdint>
#include <vector>

#include "clock_stride.h"
#include "input.h"
#include "page.h"

namespace host::web {

class PageYield {
public:
    // The browser gets the thread back at least this often (milliseconds) however fast
    // the program runs, so that the page draws and takes input.
    static constexpr double kEvery = 16;

    explicit PageYield(Page& page) : page_(page) {}

    // The program stops working until it has the thread back (it draws, then yields):
    // the time since it last had the thread is its own, for the frames up to `frame`.
    void stop_work(std::uint64_t frame);
    // Gives the browser the thread until wake_at (the page's milliseconds; at once when
    // it has passed), having told the page what the program did (stop_work, when not
    // called since the last yield, is called now). Then reads the page. in_getch: the
    // program waits in a getch for a key.
    void until(double wake_at, std::uint64_t frame, bool in_getch = false);

    // The page's clock, read now (each read is a call out to JavaScript).
    double now();
    // The clock as last read (by now()), without reading it again.
    double last_now() const { return last_now_; }
    // True when the browser has been without the thread for kEvery since the last yield,
    // by the clock as last read.
    bool overdue() const { return last_now_ - last_yield_ >= kEvery; }
    // At an unpaced frame: reads the clock only every stride frames, and is true when it
    // is time to yield.
    bool due_unpaced();

    // Reads the page as it stands now (before the first yield; after it, each yield does).
    void begin() { look(); }
    // The page as it stood at the last yield, or at begin().
    bool paused() const { return paused_; }
    double fps() const { return fps_; }
    // The page holds the run from now on (it has been told: reached()).
    void hold() { paused_ = true; }
    // Takes a step request of the page's (asked now: a step ends the wait at once).
    bool take_step() { return page_.take_step(); }

    // Keys the page queued before the last yield that are not handed on yet.
    bool keys_waiting() const { return !keys_.empty(); }
    // Hands them on, in order.
    void take_keys(host::KeyQueue& queue);

    // Yields so far.
    std::uint64_t count() const { return count_; }
    Page& page() { return page_; }

private:
    void look();

    Page& page_;
    bool paused_ = false;
    double fps_ = 0;
    std::vector<std::uint8_t> keys_;
    std::uint64_t count_ = 0;
    double last_now_ = 0;
    double last_yield_ = 0;
    ClockStride stride_;
    // The program's own time since the page last heard it.
    double resumed_ = 0;    // when the program last got the thread
    bool working_ = false;  // counting its time (not before the first yield: start-up)
    double busy_ = 0;
    std::uint64_t reported_frame_ = 0;  // the frame the page last heard of
    std::uint64_t busy_frame_ = 0;      // the frame stop_work() counted to
};

}  // namespace host::web
