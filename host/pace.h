// The pace of a run: the host, not the program, decides how fast frames may come. The
// programs run "as fast as the machine allows"; a paced run makes the n-th kbhit return
// no earlier than its deadline, and measures what the program could reach unpaced.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace host {

// The speed steps of every host (a window's F9/F10, the page's Slower/Faster): each step
// divides or multiplies the pace by kPaceFactor; slower stops at kMinFps, faster past
// kMaxFps is unlimited (0), and slower from unlimited is kMaxFps. The web build writes
// these three for the page's JavaScript (web/pace-steps.js.in), with the rule below.
inline constexpr double kMinFps = 1;
inline constexpr double kMaxFps = 10000;
inline constexpr double kPaceFactor = 2;
// The pace one step slower and one step faster than fps (0: unlimited).
double slower_pace(double fps);
double faster_pace(double fps);

// What the program's thread and the window's thread share about the pace: the pace the
// window asks for (written by the window, read at every paced kbhit) and the program's
// own time per frame (written at every paced kbhit, read for the title). A paced wait
// (wait_until) ends early when the pace changes or the wait is released.
class PaceControl {
public:
    using Clock = std::chrono::steady_clock;
    explicit PaceControl(double fps = 0) : fps_(fps) {}

    // Any thread: the pace in frames per second, 0 for unlimited. Ends a wait in progress.
    void set_fps(double fps) {
        {
            std::lock_guard lock(m_);
            fps_.store(fps, std::memory_order_relaxed);
        }
        cv_.notify_all();
    }
    double fps() const { return fps_.load(std::memory_order_relaxed); }

    // Any thread (not a signal handler): no more waits, from now on (a closed window).
    void release() {
        {
            std::lock_guard lock(m_);
            released_.store(true, std::memory_order_relaxed);
        }
        cv_.notify_all();
    }
    bool released() const { return released_.load(std::memory_order_relaxed); }

    // Program's thread: waits until deadline, or less: until the pace is no longer
    // fps_seen, or release(), or at most poll (so that a flag a signal handler set, which
    // cannot notify, is seen within it).
    void wait_until(Clock::time_point deadline, double fps_seen, Clock::duration poll = kPoll) {
        auto now = Clock::now();
        auto until = deadline - now > poll ? now + poll : deadline;
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
        // No other thread can change anything meanwhile: a plain sleep.
        (void)fps_seen;
        std::this_thread::sleep_until(until);
#else
        std::unique_lock lock(m_);
        waiting_.fetch_add(1, std::memory_order_relaxed);
        cv_.wait_until(lock, until, [&] { return fps() != fps_seen || released(); });
        waiting_.fetch_sub(1, std::memory_order_relaxed);
#endif
    }
    // Waits in progress (for tests: counted under the wait's lock, so a change made after
    // this reads 1 finds the wait asleep and must wake it).
    int waiting() const { return waiting_.load(std::memory_order_relaxed); }
    static constexpr std::chrono::milliseconds kPoll{50};

    // Any thread: the steady figure of what the program could reach unpaced, as the run's
    // trials measure it (see could_run.h); 0 until the first.
    void set_could_run(double fps) { could_run_.store(fps, std::memory_order_relaxed); }
    double could_run() const { return could_run_.load(std::memory_order_relaxed); }

    // Program thread, in a counted run: the bytes the last frame wrote to video memory.
    void set_video_written(std::uint64_t bytes) {
        video_written_.store(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
    }
    // Any thread: that figure, or -1 when the run is not counted (or before its first frame).
    std::int64_t video_written() const { return video_written_.load(std::memory_order_relaxed); }

private:
    std::atomic<double> fps_;
    std::atomic<double> could_run_{0};
    std::atomic<std::int64_t> video_written_{-1};
    std::atomic<bool> released_{false};
    std::atomic<int> waiting_{0};
    std::mutex m_;
    std::condition_variable cv_;
};

// What a pacer reads the time with and waits with: the steady clock and
// PaceControl::wait_until for a run, a fake clock in tests.
struct PaceClock {
    using time_point = std::chrono::steady_clock::time_point;
    std::function<time_point()> now;
    // Waits until the deadline or less (it may return early: the pacer looks again).
    std::function<void(time_point deadline, double fps_seen)> wait_until;
};

// The real clock, waiting on control.
inline PaceClock steady_pace_clock(PaceControl& control) {
    return {[] { return std::chrono::steady_clock::now(); },
            [&control](PaceClock::time_point deadline, double fps_seen) { control.wait_until(deadline, fps_seen); }};
}

// The program's side of the pace, called at every kbhit while a pace is set.
class Pacer {
public:
    using Clock = std::chrono::steady_clock;
    explicit Pacer(PaceControl& control) : Pacer(control, steady_pace_clock(control)) {}
    Pacer(PaceControl& control, PaceClock clock) : control_(control), clock_(std::move(clock)) {}

    // At the n-th kbhit: waits (never spins) until its deadline,
    // n frames after the start at the current pace. A program that falls more than a
    // frame behind is not made to catch up: the deadlines start afresh from now. Returns
    // early when stop() turns true, when the pace changes (the next frame starts the new
    // pace) or when the control is released.
    template <typename Stop>
    void frame(std::uint64_t n, Stop stop);

    // The start of the run.
    void begin();

private:
    // The time `frames` frames take at the pace, to the nanosecond (rounded, so that the
    // deadlines of a whole-nanosecond period are exact).
    Clock::duration after(std::uint64_t frames) const {
        double ns = std::min(static_cast<double>(frames) * 1e9 / fps_, 4e18);
        return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(std::llround(ns)));
    }

    PaceControl& control_;
    PaceClock clock_;
    bool begun_ = false;
    double fps_ = 0;             // the pace the deadlines are on
    Clock::time_point start_{};  // deadline of frame anchor_
    std::uint64_t anchor_ = 0;
};

template <typename Stop>
void Pacer::frame(std::uint64_t n, Stop stop) {
    double fps = control_.fps();
    // Unlimited costs one load: no clock is read.
    if (fps <= 0 && fps_ <= 0) return;
    auto now = clock_.now();
    if (fps_ <= 0 || !begun_) {
        // A pace starts (at the start of the run, or from unlimited): its deadlines count
        // from the frame before this one.
        begun_ = true;
        fps_ = fps;
        anchor_ = n > 0 ? n - 1 : 0;
        start_ = now;
    } else {
        if (fps != fps_) {
            fps_ = fps;
            anchor_ = n > 0 ? n - 1 : 0;
            start_ = now;
        }
    }
    if (fps_ > 0) {
        auto deadline = start_ + after(n - anchor_);
        if (now > deadline + after(1)) {
            // Behind by more than a frame: no burst, the next deadlines count from now.
            anchor_ = n;
            start_ = now;
        } else {
            while (now < deadline && !stop() && control_.fps() == fps_ && !control_.released()) {
                clock_.wait_until(deadline, fps_);
                now = clock_.now();
            }
        }
    }
}

// Starts the deadlines at the start of the run (before the program's own start-up), so
// that frame n returns no earlier than n / fps seconds after it.
inline void Pacer::begin() {
    double fps = control_.fps();
    if (fps <= 0) return;
    begun_ = true;
    fps_ = fps;
    anchor_ = 0;
    start_ = clock_.now();
}

}  // namespace host
